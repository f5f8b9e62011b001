// Bounded printf-style formatting of texts and integers, the same on every
// platform and without the C library's printf (the module must not carry
// its floating-point conversions). Understood: %s %c %d %i %u %x %X and %%,
// the flags '-' and '0', a decimal width, a decimal precision (most bytes of
// a %s, fewest digits of a number) and the length letters hh h l ll z j t.
// Anything else after a '%' is copied as it stands and takes no argument.
// A null %s argument shows "(null)".
#pragma once
#include <cstdarg>
#include <cstddef>

// The compiler checks the arguments against literal formats (C99 printf
// rules, which these are, also where the system's printf differs).
#if defined(__clang__)
#define KX_FORMAT_CHECK(formatIndex, firstArgument) __attribute__((format(printf, formatIndex, firstArgument)))
#else
#define KX_FORMAT_CHECK(formatIndex, firstArgument) __attribute__((format(gnu_printf, formatIndex, firstArgument)))
#endif

// Writes at most size - 1 bytes and a terminating zero into out (nothing
// when size is 0). Returns the length of the whole formatted text, so a
// result >= size means it was cut.
int formatText(char* out, size_t size, const char* format, ...) KX_FORMAT_CHECK(3, 4);
int formatTextList(char* out, size_t size, const char* format, va_list args);

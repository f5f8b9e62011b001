/*
 * Formats printf-style text without the C library. formatTextList copies plain bytes through
 * Output. At each '%', readConversion parses flags, width, precision and length, the argument is
 * fetched at that length, and putNumber or putField writes it. Output stores a byte only while it
 * and the terminator still fit, but counts every byte, so the result is the full length even when
 * the text is cut. The arguments are read from a va_copy, so the caller's list is not advanced.
 */
#include "text/format_text.h"

#include <cstdint>

namespace {

// The output so far: bytes past size - 1 are only counted.
struct Output {
    char* out;
    size_t size;
    size_t length;

    void put(char c) {
        // length + 1 < size keeps the last byte for the terminator: with size 4, bytes 0 to 2 are
        // stored and any later byte is only counted.
        if (length + 1 < size) out[length] = c;
        length++;
    }
    // A zero or negative count writes nothing, which putField relies on when the body is wider
    // than the field.
    void repeat(char c, long count) {
        for (; count > 0; count--) put(c);
    }
    void finish() {
        // The terminator goes right after the text, or on the last byte when the text was cut;
        // size 0 writes nothing at all.
        if (size > 0) out[length < size ? length : size - 1] = 0;
    }
};

enum class Length { Int, Char, Short, Long, LongLong, Size };

struct Conversion {
    bool left = false;
    bool zero = false;
    long width = 0;
    long precision = -1;  // none
    Length length = Length::Int;
};

// A decimal number; stops growing past any sensible width.
long readNumber(const char*& p) {
    long value = 0;
    for (; *p >= '0' && *p <= '9'; p++)
        if (value < 100000) value = value * 10 + (*p - '0');
    return value;
}

// Flags, width, precision and length letters; p is left on the conversion
// letter.
Conversion readConversion(const char*& p) {
    Conversion conversion;
    for (;; p++) {
        if (*p == '-')
            conversion.left = true;
        else if (*p == '0')
            conversion.zero = true;
        else
            break;
    }
    conversion.width = readNumber(p);
    if (*p == '.') {
        p++;
        conversion.precision = readNumber(p);
    }
    if (*p == 'h' || *p == 'l') {
        // h, hh, l, ll: the letter once or twice.
        const char letter = *p++;
        const bool twice = *p == letter;
        if (twice) p++;
        if (letter == 'h')
            conversion.length = twice ? Length::Char : Length::Short;
        else
            conversion.length = twice ? Length::LongLong : Length::Long;
    } else if (*p == 'z' || *p == 'j' || *p == 't') {
        // j reads a 64-bit value; z and t share Size, which reads size_t when unsigned and
        // ptrdiff_t when signed.
        conversion.length = *p == 'j' ? Length::LongLong : Length::Size;
        p++;
    }
    return conversion;
}

uint64_t unsignedArgument(Length length, va_list& args) {
    switch (length) {
    // Char and short arguments arrive promoted to unsigned or int, so the promoted value is read
    // and then narrowed: hh of 300 gives 44.
    case Length::Char: return static_cast<unsigned char>(va_arg(args, unsigned));
    case Length::Short: return static_cast<unsigned short>(va_arg(args, unsigned));
    case Length::Long: return va_arg(args, unsigned long);
    case Length::LongLong: return va_arg(args, unsigned long long);
    case Length::Size: return va_arg(args, size_t);
    default: return va_arg(args, unsigned);
    }
}

int64_t signedArgument(Length length, va_list& args) {
    switch (length) {
    case Length::Char: return static_cast<signed char>(va_arg(args, int));
    case Length::Short: return static_cast<short>(va_arg(args, int));
    case Length::Long: return va_arg(args, long);
    case Length::LongLong: return va_arg(args, long long);
    case Length::Size: return va_arg(args, ptrdiff_t);
    default: return va_arg(args, int);
    }
}

// Sign, then zeros or blanks up to the width, then the body.
void putField(Output& o, const Conversion& conversion, const char* sign, const char* body, long bodyLength,
              long zeros) {
    long signLength = sign[0] != 0 ? 1 : 0;
    // Padding is what remains of the width after sign, leading zeros and body. For width 6, "-"
    // and the two digits of 42, pad is 3.
    long pad = conversion.width - signLength - zeros - bodyLength;
    // Zero padding needs '0', no '-' and no precision, as in C. It goes after the sign, so %05d of
    // -42 gives -0042.
    if (!conversion.left && !(conversion.zero && conversion.precision < 0)) o.repeat(' ', pad);
    if (signLength) o.put(sign[0]);
    if (!conversion.left && conversion.zero && conversion.precision < 0) o.repeat('0', pad);
    o.repeat('0', zeros);
    for (long i = 0; i < bodyLength; i++) o.put(body[i]);
    if (conversion.left) o.repeat(' ', pad);
}

void putNumber(Output& o, const Conversion& conversion, const char* sign, uint64_t value, unsigned base, bool upper) {
    const char* digitSet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char digits[24];
    long count = 0;
    // Precision 0 and value 0: no digits at all, as in C.
    if (value != 0 || conversion.precision != 0) {
        do {
            // Digits are written backwards from the end of the buffer; 24 bytes hold the 20
            // decimal digits of the largest 64-bit value.
            digits[sizeof digits - 1 - count++] = digitSet[value % base];
            value /= base;
        } while (value != 0);
    }
    // Precision is the least number of digits: %.5u of 42 has count 2 and gets 3 leading zeros.
    long zeros = conversion.precision > count ? conversion.precision - count : 0;
    putField(o, conversion, sign, digits + sizeof digits - count, count, zeros);
}

}  // namespace

int formatTextList(char* out, size_t size, const char* format, va_list args) {
    Output o{out, size, 0};
    va_list list;
    va_copy(list, args);
    for (const char* p = format; *p != 0; p++) {
        if (*p != '%') {
            o.put(*p);
            continue;
        }
        const char* start = p++;
        Conversion conversion = readConversion(p);
        switch (*p) {
        case '%':
            o.put('%');
            break;
        case 's': {
            const char* text = va_arg(list, const char*);
            if (text == nullptr) text = "(null)";
            long length = 0;
            while (text[length] != 0 && (conversion.precision < 0 || length < conversion.precision)) length++;
            // '0' does not apply to text, so %05s pads with blanks.
            conversion.zero = false;
            putField(o, conversion, "", text, length, 0);
            break;
        }
        case 'c': {
            char c = static_cast<char>(va_arg(list, int));
            conversion.zero = false;
            putField(o, conversion, "", &c, 1, 0);
            break;
        }
        case 'd':
        case 'i': {
            int64_t value = signedArgument(conversion.length, list);
            // Negating as unsigned avoids signed overflow: the most negative 64-bit value becomes
            // a magnitude of 2^63, exactly.
            uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
            putNumber(o, conversion, value < 0 ? "-" : "", magnitude, 10, false);
            break;
        }
        case 'u':
        case 'x':
        case 'X':
            putNumber(o, conversion, "", unsignedArgument(conversion.length, list), *p == 'u' ? 10 : 16, *p == 'X');
            break;
        default:
            // Not understood: the text as it stands, no argument taken.
            if (*p == 0) p--;
            for (const char* q = start; q <= p; q++) o.put(*q);
            break;
        }
    }
    va_end(list);
    o.finish();
    // Very long counts are clamped so the result stays a positive int.
    return o.length > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(o.length);
}

int formatText(char* out, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int length = formatTextList(out, size, format, args);
    va_end(args);
    return length;
}

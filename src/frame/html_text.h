// The text conversions of the text view: telling HTML from plain text,
// turning plain text into HTML for the browser, and turning HTML into plain
// text for the edit control that stands in when there is no browser.
#pragma once
#include <cstddef>

#include "common/grow_array.h"

// The style put in front of converted plain text.
extern const char kPlainTextStyle[];
extern const size_t kPlainTextStyleLength;

// True when somewhere a '<' is followed directly by '/' and a '>' stands 2
// to 19 characters after the '<'.
bool hasClosingTag(const char* text);

// The buffer size textToHtml needs for a text of `length` characters.
inline size_t htmlBufferSize(size_t length) { return 6 * length + 256; }

// In place (capacity >= htmlBufferSize(strlen(buffer))): kPlainTextStyle,
// then the text with each run of n >= 2 CR LF pairs as n - 1 "<br>" (a
// single CR LF stays, so the lines of a paragraph flow together) and each
// blank that follows a blank as "&nbsp;".
void textToHtml(char* buffer, size_t capacity);

// Plain text of HTML into out (zero-terminated; out.size() counts the zero):
// tags dropped, "</p>" as two line breaks and "<br>" as one, <style> blocks
// skipped, repeated blanks kept once. When the input holds a closing tag its
// own line breaks become blanks and entities ("&...;") are dropped.
void htmlToPlain(const char* html, GrowArray<char>& out);

/*
 * Converts between plain text and the HTML the text view shows. hasClosingTag is the test both
 * directions use to decide whether a text is already HTML. textToHtml expands plain text in place
 * for the browser, and htmlToPlain strips HTML into a growable array for the edit control. Each
 * function scans zero-terminated text once, from left to right, and keeps no state between calls.
 */
#include "frame/html_text.h"

#include <cstring>

#include "text/narrow_string.h"

const char kPlainTextStyle[] = "<style>body{font-family:\"Arial\";font-size:12;}</style>";
const size_t kPlainTextStyleLength = sizeof kPlainTextStyle - 1;

namespace {

// The text at p begins with word, case ignored.
bool startsWithNoCase(const char* p, const char* word) {
    // Checking the length first keeps compareNoCaseN from comparing beyond the end of a shorter
    // text.
    size_t n = std::strlen(word);
    return std::strlen(p) >= n && compareNoCaseN(p, word, n) == 0;
}

}  // namespace

bool hasClosingTag(const char* text) {
    for (const char* p = text; *p != 0; p++) {
        if (p[0] != '<' || p[1] != '/') continue;
        // Example "</b>": at i = 2 the 'b' is not '>', at i = 3 p[3] is '>', so the result is
        // true.
        for (int i = 2; i <= 19; i++) {
            if (p[i - 1] == 0) break;  // the text ended before reaching i
            if (p[i] == '>') return true;
        }
    }
    return false;
}

void textToHtml(char* buffer, size_t capacity) {
    size_t length = std::strlen(buffer);
    // If the buffer is too small, the text is left unchanged and nothing reports it.
    if (capacity < htmlBufferSize(length)) return;
    // The text moves to the far end of the buffer and is rewritten from the
    // front: the output never catches up with the unread input, since the
    // input starts at capacity - length - 1 and each character writes at
    // most six.
    char* source = buffer + capacity - length - 1;
    std::memmove(source, buffer, length + 1);
    size_t out = 0;
    auto put = [&](const char* s, size_t n) {
        std::memcpy(buffer + out, s, n);
        out += n;
    };
    put(kPlainTextStyle, kPlainTextStyleLength);
    for (const char* p = source; *p != 0;) {
        // Example: "a\r\n\r\n\r\nb" has three pairs and gives "a<br><br>b"; a single CR LF fails
        // this test and is copied byte by byte.
        if (p[0] == '\r' && p[1] == '\n' && p[2] == '\r' && p[3] == '\n') {
            size_t pairs = 0;
            while (p[0] == '\r' && p[1] == '\n') {
                pairs++;
                p += 2;
            }
            for (size_t i = 1; i < pairs; i++) put("<br>", 4);
            continue;
        }
        // p[-1] looks at the input, not the output, so three blanks become a blank and two
        // "&nbsp;"; the p > source check keeps the first character from reading before the text.
        if (p[0] == ' ' && p > source && p[-1] == ' ') {
            put("&nbsp;", 6);
            p++;
            continue;
        }
        put(p++, 1);
    }
    buffer[out] = 0;
}

void htmlToPlain(const char* html, GrowArray<char>& out) {
    out.setSize(0);
    bool isHtml = hasClosingTag(html);
    // True when the last character put out is a blank; the CR LF pairs appended for tags do not
    // count as one.
    auto endsWithBlank = [&] { return out.size() > 0 && out[out.size() - 1] == ' '; };
    for (const char* p = html; *p != 0;) {
        if (*p == '<') {
            if (startsWithNoCase(p, "</p>")) {
                out.append("\r\n\r\n", 4);
                p += 4;
            } else if (startsWithNoCase(p, "<br>")) {
                out.append("\r\n", 2);
                p += 4;
            } else if (startsWithNoCase(p, "<style>")) {
                const char* end = p + 7;
                while (*end != 0 && !startsWithNoCase(end, "</style>")) end++;
                // A <style> that is never closed swallows the rest of the text.
                p = *end != 0 ? end + 8 : end;
            } else {
                const char* end = std::strchr(p, '>');
                // A '<' with no '>' after it drops everything from there to the end.
                p = end != nullptr ? end + 1 : p + std::strlen(p);
            }
            continue;
        }
        // A CR LF pair gives one blank, because the second character sees the blank the first one
        // added.
        if (isHtml && (*p == '\r' || *p == '\n')) {
            if (!endsWithBlank()) out.append(" ", 1);
            p++;
            continue;
        }
        if (isHtml && *p == '&') {
            const char* semicolon = nullptr;
            // The ';' must be within 19 characters of the '&'; otherwise the '&' is kept as an
            // ordinary character.
            for (int i = 1; i <= 19 && p[i] != 0; i++)
                if (p[i] == ';') {
                    semicolon = p + i;
                    break;
                }
            if (semicolon != nullptr) {
                p = semicolon + 1;
                continue;
            }
        }
        if (*p == ' ' && endsWithBlank()) {
            p++;
            continue;
        }
        out.append(p++, 1);
    }
    // The terminating zero is appended as an element, so out.data() can be passed on directly as a
    // C string.
    out.append("", 1);
}

/*
 * Draws a single progress line that overwrites itself on a stream. update returns to the line
 * start with \r, writes the text, and erases leftovers with ESC [K, at most once every kRedrawNs.
 * clear erases the line, and the destructor calls it. start sets the total and the clock; update
 * calls it itself while startNs_ is zero. format builds the text from bytes done, the total and
 * elapsed seconds.
 */
#include "progress_line.h"

#include <ctime>

namespace {

constexpr uint64_t kRedrawNs = 100000000;  // ten times a second at most

uint64_t nowNs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    // CLOCK_MONOTONIC is used, so changes to the wall clock do not bend the rate or the spacing
    // between redraws.
    return uint64_t(t.tv_sec) * 1000000000u + uint64_t(t.tv_nsec);
}

std::string megabytes(uint64_t bytes) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f MB", double(bytes) / 1e6);
    return buffer;
}

std::string duration(double seconds) {
    // Rounds to whole seconds: 3725.4 s gives 1:02:05 and 90 s gives 1:30.
    const uint64_t s = uint64_t(seconds + 0.5);
    char buffer[32];
    if (s >= 3600)
        std::snprintf(buffer, sizeof buffer, "%llu:%02u:%02u", (unsigned long long)(s / 3600),
                      unsigned(s / 60 % 60), unsigned(s % 60));
    else
        std::snprintf(buffer, sizeof buffer, "%u:%02u", unsigned(s / 60), unsigned(s % 60));
    return buffer;
}

}  // namespace

// With no stream the line stays disabled, so update and clear never write to a null FILE.
ProgressLine::ProgressLine(FILE* out, bool enabled) : out_(out), enabled_(enabled && out != nullptr) {}

ProgressLine::~ProgressLine() { clear(); }

void ProgressLine::start(uint64_t total) {
    total_ = total;
    startNs_ = nowNs();
    drawnOnce_ = false;
}

double ProgressLine::elapsed() const { return double(nowNs() - startNs_) / 1e9; }

std::string ProgressLine::format(uint64_t done, uint64_t total, double seconds) {
    // Work that grew past what was announced shows as complete.
    if (total > 0 && done > total) done = total;
    std::string line = megabytes(done);
    if (total > 0) {
        line += " of " + megabytes(total);
        char percent[16];
        std::snprintf(percent, sizeof percent, "  %3u%%", unsigned(done * 100 / total));
        line += percent;
    }
    // The rate needs a quarter second of measurement and some progress, which keeps the division
    // off zero. For example, 50 MB of 200 MB after 10 s gives 25%, 5.0 MB/s and 0:30 left.
    if (seconds >= 0.25 && done > 0) {
        const double rate = double(done) / seconds;
        char speed[32];
        std::snprintf(speed, sizeof speed, "  %.1f MB/s", rate / 1e6);
        line += speed;
        if (total > 0) line += "  " + duration(double(total - done) / rate) + " left";
    }
    return line;
}

void ProgressLine::update(uint64_t done) {
    if (!enabled_) return;
    if (startNs_ == 0) start(total_);
    const uint64_t now = nowNs();
    // drawnOnce_ lets the first update after start draw at once.
    if (drawnOnce_ && now - lastDrawNs_ < kRedrawNs) return;
    drawnOnce_ = true;
    lastDrawNs_ = now;
    // Back to the start of the line, the text, then erase what an earlier,
    // longer text left to the right.
    std::fprintf(out_, "\r%s\x1b[K", format(done, total_, elapsed()).c_str());
    std::fflush(out_);
    shown_ = true;
}

void ProgressLine::clear() {
    if (!shown_) return;
    std::fputs("\r\x1b[K", out_);
    std::fflush(out_);
    shown_ = false;
}

// The progress of long work on one terminal line: bytes done, percent, speed
// and the time left, redrawn in place at most ten times a second. Shown only
// when enabled (the caller passes whether the stream is a terminal and the
// user did not ask for quiet); otherwise every call does nothing. Before
// other output goes to the same terminal the line is erased with `clear`; the
// next `update` draws it again.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

class ProgressLine {
public:
    ProgressLine(FILE* out, bool enabled);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    bool enabled() const { return enabled_; }
    // The amount the work will reach (0: unknown); the clock starts here.
    void start(uint64_t total);
    void setTotal(uint64_t total) { total_ = total; }
    // Bytes done so far; drawn when the last drawing is 100 ms old.
    void update(uint64_t done);
    // Erases the line when it is shown.
    void clear();

    // The text of the line: "12.3 MB of 45.6 MB  27%  8.1 MB/s  0:04 left";
    // without a total only the bytes and the speed; speed and time left only
    // once a quarter of a second has passed and something was done.
    static std::string format(uint64_t done, uint64_t total, double seconds);

private:
    double elapsed() const;

    FILE* out_;
    bool enabled_;
    bool shown_ = false;
    uint64_t total_ = 0;
    uint64_t startNs_ = 0;
    uint64_t lastDrawNs_ = 0;
    bool drawnOnce_ = false;
};

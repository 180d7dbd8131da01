#include "window/frame_pacing.h"

#include <algorithm>
#include <cmath>

FramePacer::FramePacer(double frames_per_second) : period_ms_(1000.0 / frames_per_second) {}

void FramePacer::schedule_next(double now_ms) {
    const bool stalled = !next_ms_ || now_ms > *next_ms_ + period_ms_;
    next_ms_ = stalled ? now_ms + period_ms_ : *next_ms_ + period_ms_;
}

bool FramePacer::due(double now_ms) {
    // A clock that reads no number runs no frame rather than poisoning the schedule.
    if (!std::isfinite(now_ms)) {
        return false;
    }
    if (next_ms_ && now_ms < *next_ms_ - JITTER_MS) {
        return false;
    }
    schedule_next(now_ms);
    return true;
}

double FramePacer::wait_after_frame(double now_ms) {
    if (!std::isfinite(now_ms)) {
        return 0.0;
    }
    // `next_ms_` is when the frame that has just ended was due to start. A frame that ends late
    // is followed at once and keeps the schedule, so the frames after it make up for at most a
    // period; anything later is a stall, and the schedule starts over from now.
    const bool stalled = !next_ms_ || now_ms > *next_ms_ + 2 * period_ms_;
    next_ms_ = stalled ? now_ms : *next_ms_ + period_ms_;
    return std::max(0.0, *next_ms_ - now_ms);
}

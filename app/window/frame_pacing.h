// Frame pacing from timestamps alone, shared by the desktop loop, which sleeps until the next
// deadline, and the browser, which runs a game frame only on the animation frames that reach one.
// All durations of the game are counted in frames, so both must keep to the same rate whatever
// the display's refresh rate is.
#pragma once

#include <optional>

// Deadlines accumulate, one period apart, so frames that start a little late or early still
// average out to the rate and never exceed it; after a stall of more than a period (a hidden
// tab, a suspended machine) the schedule starts over from the present instead of racing to catch
// up.
class FramePacer {
public:
    explicit FramePacer(double frames_per_second);

    // Browser: whether the animation frame at `now_ms` runs a game frame. Animation-frame times
    // jitter by a fraction of a millisecond, so a frame that comes just short of its deadline
    // still runs.
    bool due(double now_ms);
    // Desktop: a frame has just ended at `now_ms`; milliseconds to wait before the next starts.
    // A frame that ends after the next one was due is followed at once: a slow machine runs as
    // many frames as it can, up to the rate.
    double wait_after_frame(double now_ms);

    static constexpr double JITTER_MS = 2.0;

private:
    void schedule_next(double now_ms);

    double period_ms_;
    std::optional<double> next_ms_;
};

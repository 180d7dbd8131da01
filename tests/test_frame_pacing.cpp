#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "window/frame_pacing.h"

namespace {

// Animation frames of a display at `hz`, from 0 for `seconds`, each time moved by up to
// `jitter_ms` either way; the times of those that ran a game frame.
std::vector<double> frames_run(double hz, double seconds, double jitter_ms = 0.0,
                               unsigned seed = 1) {
    FramePacer pacer(60);
    std::mt19937 engine(seed);
    std::uniform_real_distribution<double> jitter(-jitter_ms, jitter_ms);
    std::vector<double> run;
    for (long k = 0; k < std::lround(hz * seconds); ++k) {
        const double now = k * 1000.0 / hz + (jitter_ms > 0 ? jitter(engine) : 0.0);
        if (pacer.due(now)) {
            run.push_back(now);
        }
    }
    return run;
}

// The most game frames that ran within any one second.
std::size_t most_in_a_second(const std::vector<double>& run) {
    std::size_t most = 0;
    std::size_t first = 0;
    for (std::size_t last = 0; last < run.size(); ++last) {
        while (run[last] - run[first] >= 1000.0) {
            ++first;
        }
        most = std::max(most, last - first + 1);
    }
    return most;
}

}  // namespace

TEST(FramePacer, SixtyFramesASecondOnEveryDisplayRate) {
    for (const double hz : {60.0, 75.0, 90.0, 120.0, 144.0, 165.0, 240.0}) {
        for (const double jitter : {0.0, 0.5}) {
            const std::vector<double> run = frames_run(hz, 10.0, jitter);
            EXPECT_NEAR(static_cast<double>(run.size()), 600.0, 1.0)
                << hz << " Hz, jitter " << jitter << " ms";
            EXPECT_LE(most_in_a_second(run), 61u) << hz << " Hz, jitter " << jitter << " ms";
        }
    }
}

TEST(FramePacer, SlowerDisplaysRunEveryAnimationFrame) {
    for (const double hz : {30.0, 50.0}) {
        EXPECT_EQ(frames_run(hz, 10.0).size(), static_cast<std::size_t>(hz * 10)) << hz << " Hz";
    }
}

TEST(FramePacer, AStallRestartsTheScheduleInsteadOfRacing) {
    FramePacer pacer(60);
    const double period = 1000.0 / 144;
    int run_before = 0;
    for (int k = 0; k < 144; ++k) {
        run_before += pacer.due(k * period);
    }
    // A hidden tab: no animation frames for five seconds, then 144 Hz again for a second.
    int run_after = 0;
    const double resumed = 144 * period + 5000.0;
    for (int k = 0; k < 144; ++k) {
        run_after += pacer.due(resumed + k * period);
    }
    EXPECT_NEAR(run_before, 60, 1);
    EXPECT_NEAR(run_after, 60, 1) << "the second after the stall does not catch up";
}

TEST(FramePacer, NonFiniteTimesRunNothingAndLeaveTheScheduleAlone) {
    FramePacer pacer(60);
    EXPECT_TRUE(pacer.due(0.0));
    EXPECT_FALSE(pacer.due(NAN));
    EXPECT_FALSE(pacer.due(INFINITY));
    EXPECT_FALSE(pacer.due(8.0));
    EXPECT_TRUE(pacer.due(16.7));
    EXPECT_EQ(pacer.wait_after_frame(NAN), 0.0);
}

TEST(FramePacer, DesktopWaitsOnlyWhatKeepsTheRate) {
    FramePacer pacer(60);
    const double period = 1000.0 / 60;
    // The first frame ends at 5 ms and sets the grid: frames are due at 5 + k periods. A frame
    // that takes 5 or 12 ms waits the rest of its period; one that takes longer waits nothing.
    struct Step {
        double frame_end;
        double wait;
    };
    const double late = 5.0 + 2 * period + 18.0;
    const double stalled = late + 10.0 + 2 * period + 400.0;
    const Step steps[] = {{5.0, 0.0},
                          {5.0 + 5.0, period - 5.0},
                          {5.0 + period + 12.0, period - 12.0},
                          // 18 ms from its start: the next was due 1.3 ms ago and starts now.
                          {late, 0.0},
                          // The grid is kept: the frame after this one is due at 5 + 4 periods.
                          {late + 10.0, 5.0 + 4 * period - (late + 10.0)},
                          // 400 ms late: the grid starts over from now, with no racing to catch up.
                          {stalled, 0.0},
                          {stalled + 4.0, period - 4.0}};
    for (const Step step : steps) {
        EXPECT_NEAR(pacer.wait_after_frame(step.frame_end), step.wait, 1e-9) << step.frame_end;
    }
}

// The desktop loop with frames that each take `work_ms`, for `seconds`: the start of every frame.
std::vector<double> desktop_frames(const std::vector<double>& work_ms, double seconds) {
    FramePacer pacer(60);
    std::vector<double> starts;
    double now = 0.0;
    for (std::size_t k = 0; now < seconds * 1000.0; ++k) {
        starts.push_back(now);
        now += work_ms[k % work_ms.size()];
        now += pacer.wait_after_frame(now);
    }
    return starts;
}

TEST(FramePacer, ASlowDesktopRunsAsManyFramesAsItCan) {
    struct Case {
        std::vector<double> work_ms;
        double per_second;
    };
    const Case cases[] = {
        {{2.0}, 60.0},
        {{16.0}, 60.0},
        // Slower than the rate: frames follow each other with no wait between them.
        {{18.0}, 1000.0 / 18.0},
        {{25.0}, 40.0},
        // Faster and slower in turn, 15 ms on average: the late ones are made up for.
        {{10.0, 20.0}, 60.0},
        // One frame in ten takes 100 ms: after it the schedule starts over, no burst follows.
        {{100.0, 5.0, 5.0, 5.0, 5.0, 5.0, 5.0, 5.0, 5.0, 5.0},
         10 * 1000.0 / (100.0 + 9 * 1000.0 / 60)},
    };
    for (const Case& c : cases) {
        const std::vector<double> starts = desktop_frames(c.work_ms, 10.0);
        EXPECT_NEAR(static_cast<double>(starts.size()) / 10.0, c.per_second, 0.3)
            << c.work_ms.front() << " ms frames";
        EXPECT_LE(most_in_a_second(starts), 61u) << c.work_ms.front() << " ms frames";
    }
}

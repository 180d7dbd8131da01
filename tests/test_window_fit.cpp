#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "constants.h"
#include "window/window_fit.h"

namespace {

// A common X window manager's frame (title bar and borders), and the one Windows draws at 96 DPI.
constexpr WindowDecorations X_FRAME{4, 4, 32, 4};
constexpr WindowDecorations WINDOWS_FRAME{8, 8, 31, 8};

DisplayMode frame_for(const Rect& display) {
    return get_optimal_screen_size(DisplayMode{display.w, display.h}, false);
}

WindowPlacement place(const Rect& display, const Rect& usable, const WindowDecorations& d) {
    const DisplayMode frame = frame_for(display);
    return fit_window(frame.w, frame.h, display, usable, d);
}

bool inside(const Rect& inner, const Rect& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.right() <= outer.right() &&
           inner.bottom() <= outer.bottom();
}

}  // namespace

TEST(WindowFit, PlacesTheWindowOnCommonAndOddDisplays) {
    struct Case {
        const char* name;
        Rect display;
        Rect usable;
        WindowDecorations decorations;
        Rect client;
        bool centred_on_display;
    };
    const Case cases[] = {
        // The day centre's laptop: 1306 x 740 and a title bar are taller than 768 less a panel.
        {"1366x768, 40 px panel below",
         {0, 0, 1366, 768},
         {0, 0, 1366, 728},
         X_FRAME,
         {72, 32, 1221, 692},
         false},
        {"1366x768, 40 px taskbar, Windows",
         {0, 0, 1366, 768},
         {0, 0, 1366, 728},
         WINDOWS_FRAME,
         {75, 31, 1215, 689},
         false},
        {"1366x768, 32 px panel above",
         {0, 0, 1366, 768},
         {0, 32, 1366, 736},
         X_FRAME,
         {65, 64, 1235, 700},
         false},
        {"1366x768 right of another display",
         {1920, 0, 1366, 768},
         {1920, 0, 1366, 728},
         X_FRAME,
         {1992, 32, 1221, 692},
         false},
        // Room enough: exactly as before, the frame's size centred on the display.
        {"1920x1080, 40 px panel",
         {0, 0, 1920, 1080},
         {0, 0, 1920, 1040},
         X_FRAME,
         {240, 90, 1440, 900},
         true},
        {"1920x1080, 40 px taskbar, Windows",
         {0, 0, 1920, 1080},
         {0, 0, 1920, 1040},
         WINDOWS_FRAME,
         {240, 90, 1440, 900},
         true},
        {"2560x1080, 64 px panel at the left",
         {0, 0, 2560, 1080},
         {64, 0, 2496, 1080},
         X_FRAME,
         {560, 90, 1440, 900},
         true},
        {"1600x900, 40 px panel",
         {0, 0, 1600, 900},
         {0, 0, 1600, 860},
         X_FRAME,
         {80, 45, 1440, 810},
         true},
        // The size fits but the centred window's frame would reach the taskbar: moved, not shrunk.
        {"1600x900, 40 px taskbar, Windows",
         {0, 0, 1600, 900},
         {0, 0, 1600, 860},
         WINDOWS_FRAME,
         {80, 36, 1440, 810},
         false},
        // Displays smaller than the smallest frame, 1100 x 740.
        {"1024x600, 40 px panel",
         {0, 0, 1024, 600},
         {0, 0, 1024, 560},
         X_FRAME,
         {123, 32, 778, 524},
         false},
        {"800x600, no panel",
         {0, 0, 800, 600},
         {0, 0, 800, 600},
         X_FRAME,
         {4, 48, 792, 532},
         false},
        // Odd proportions: an upright laptop (the width limits) and a low, wide display.
        {"768x1366 upright, 40 px panel",
         {0, 0, 768, 1366},
         {0, 0, 768, 1326},
         X_FRAME,
         {4, 366, 760, 621},
         false},
        {"1920x800, 40 px panel",
         {0, 0, 1920, 800},
         {0, 0, 1920, 760},
         X_FRAME,
         {256, 32, 1408, 724},
         false},
        // A usable area too small to be true: half the frame, its title bar at the area's corner.
        {"a 200x150 usable area",
         {0, 0, 1366, 768},
         {100, 50, 200, 150},
         X_FRAME,
         {104, 82, 653, 370},
         false},
        // Nothing frames the window (no window manager): every display of the size rule's table
        // whose mode is at least the frame keeps the frame's size, centred; the smaller ones
        // still shrink.
        {"1366x768, no frame", {0, 0, 1366, 768}, {0, 0, 1366, 768}, {}, {30, 14, 1306, 740}, true},
        {"1920x1080, no frame",
         {0, 0, 1920, 1080},
         {0, 0, 1920, 1080},
         {},
         {240, 90, 1440, 900},
         true},
        {"1600x900, no frame", {0, 0, 1600, 900}, {0, 0, 1600, 900}, {}, {80, 45, 1440, 810}, true},
        {"1280x1024, no frame",
         {0, 0, 1280, 1024},
         {0, 0, 1280, 1024},
         {},
         {30, 62, 1220, 900},
         true},
        {"1024x768, no frame", {0, 0, 1024, 768}, {0, 0, 1024, 768}, {}, {0, 40, 1024, 688}, false},
        {"800x600, no frame", {0, 0, 800, 600}, {0, 0, 800, 600}, {}, {0, 31, 800, 538}, false},
        // No usable area known: as before.
        {"an empty usable area",
         {0, 0, 1366, 768},
         {0, 0, 0, 0},
         X_FRAME,
         {30, 14, 1306, 740},
         true},
    };
    for (const Case& c : cases) {
        const WindowPlacement p = place(c.display, c.usable, c.decorations);
        EXPECT_EQ(p.client, c.client) << c.name << ": " << p.client.x << "," << p.client.y << " "
                                      << p.client.w << "x" << p.client.h;
        EXPECT_EQ(p.centred_on_display, c.centred_on_display) << c.name;
        const WindowDecorations& d = c.decorations;
        EXPECT_EQ(p.outer, (Rect{p.client.x - d.left, p.client.y - d.top,
                                 p.client.w + d.left + d.right, p.client.h + d.top + d.bottom}))
            << c.name;
    }
}

// Over a range of displays and panels: a window that is not the frame centred on the display lies
// with its decorations inside the usable area, keeps the frame's proportions to the pixel, is no
// larger than the frame, and could not be a pixel taller or wider and still fit.
TEST(WindowFit, AFittedWindowFillsTheUsableAreaWithTheFrameProportions) {
    int fitted = 0;
    for (int display_w = 640; display_w <= 2600; display_w += 37) {
        for (int display_h = 600; display_h <= 1500; display_h += 29) {
            for (int panel : {0, 24, 48}) {
                const Rect display{0, 0, display_w, display_h};
                const Rect usable{0, panel, display_w, display_h - 2 * panel};
                const DisplayMode frame = frame_for(display);
                const WindowPlacement p = place(display, usable, X_FRAME);
                const std::string where = std::to_string(display_w) + "x" +
                                          std::to_string(display_h) + " panel " +
                                          std::to_string(panel);
                if (p.centred_on_display) {
                    EXPECT_EQ(p.client.w, frame.w) << where;
                    EXPECT_EQ(p.client.h, frame.h) << where;
                    EXPECT_TRUE(inside(p.outer, usable)) << where;
                    continue;
                }
                ++fitted;
                ASSERT_TRUE(inside(p.outer, usable)) << where;
                EXPECT_LE(p.client.w, frame.w) << where;
                EXPECT_LE(p.client.h, frame.h) << where;
                // w / h equals frame.w / frame.h but for the rounding of one side.
                const long long cross = static_cast<long long>(p.client.w) * frame.h -
                                        static_cast<long long>(p.client.h) * frame.w;
                EXPECT_LT(std::llabs(cross), std::max(frame.w, frame.h)) << where;
                const bool frame_size = p.client.w == frame.w && p.client.h == frame.h;
                EXPECT_TRUE(frame_size || p.outer.w == usable.w || p.outer.h == usable.h) << where;
                // Centred in the usable area, to the pixel.
                EXPECT_LE(std::abs((p.outer.x - usable.x) - (usable.right() - p.outer.right())), 1)
                    << where;
                EXPECT_LE(std::abs((p.outer.y - usable.y) - (usable.bottom() - p.outer.bottom())),
                          1)
                    << where;
            }
        }
    }
    EXPECT_GT(fitted, 100);
}

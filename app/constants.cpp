/*
 * Sizes the levels, the window and the fonts with plain integer arithmetic.
 */
#include "constants.h"

#include <algorithm>

LevelConfig get_level_config(int level_index) {
    // The index counts from 0, so 6 is the seventh level.
    if (level_index <= 6) {
        return {2, 8};
    }
    if (level_index <= 13) {
        return {3, 12};
    }
    return {4, 12};
}

DisplayMode get_optimal_screen_size(std::optional<DisplayMode> display, bool is_web) {
    if (is_web || !display) {
        return {1440, 900};
    }
    // A 1366 by 768 display gives 1306 by 740: 768 - 90 is 678, below the floor.
    return {std::min(1440, std::max(1100, display->w - 60)),
            std::min(900, std::max(740, display->h - 90))};
}

DisplaySettings settings_for_screen(DisplayMode screen) {
    // Integer form of height * 0.075 (0.055, 0.038) truncated: exact for every height to 2000.
    const int h = screen.h;
    // A height of 900 gives 67, 49 and 34.
    return {screen.w, h, std::max(52, h * 75 / 1000), std::max(38, h * 55 / 1000),
            std::max(28, h * 38 / 1000)};
}

/*
 * Checks the sizing and difficulty rules of constants.h against fixed tables and one sweep over
 * heights. A display size becomes a window size in get_optimal_screen_size, and the window's
 * height becomes font sizes in settings_for_screen; one check chains the two. The level table is
 * tried separately, at its band edges and as a total over the whole game. The tests share no
 * state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "constants.h"

TEST(Constants, ScreenSizeFollowsTheDisplayMode) {
    struct Case {
        DisplayMode display;
        int w;
        int h;
    };
    // The rows fit width less 60, held to 1100..1440, and height less 90, held to 740..900. So
    // 1366x768 gives 1306 and, since 678 is too low, 740. The last four rows sit on each limit and
    // one pixel inside it.
    const Case cases[] = {
        {{1920, 1080}, 1440, 900}, {{1600, 900}, 1440, 810}, {{1366, 768}, 1306, 740},
        {{1280, 1024}, 1220, 900}, {{1024, 768}, 1100, 740}, {{800, 600}, 1100, 740},
        {{2560, 1440}, 1440, 900}, {{1160, 830}, 1100, 740}, {{1161, 831}, 1101, 741},
        {{1500, 990}, 1440, 900},  {{1499, 989}, 1439, 899},
    };
    for (const Case& c : cases) {
        const DisplayMode size = get_optimal_screen_size(c.display, false);
        EXPECT_EQ(size.w, c.w) << c.display.w << "x" << c.display.h;
        EXPECT_EQ(size.h, c.h) << c.display.w << "x" << c.display.h;
    }
}

TEST(Constants, NoDisplayModeOrBrowserGivesFullSize) {
    const DisplayMode none = get_optimal_screen_size(std::nullopt, false);
    EXPECT_EQ(none.w, 1440);
    EXPECT_EQ(none.h, 900);
    for (const DisplayMode mode : {DisplayMode{800, 600}, DisplayMode{1366, 768}}) {
        const DisplayMode web = get_optimal_screen_size(mode, true);
        EXPECT_EQ(web.w, 1440);
        EXPECT_EQ(web.h, 900);
    }
    const DisplayMode web_none = get_optimal_screen_size(std::nullopt, true);
    EXPECT_EQ(web_none.w, 1440);
    EXPECT_EQ(web_none.h, 900);
}

TEST(Constants, FontSizesFromScreenHeight) {
    struct Case {
        int h;
        int large;
        int medium;
        int small;
    };
    const Case cases[] = {{900, 67, 49, 34}, {810, 60, 44, 30}, {740, 55, 40, 28}};
    for (const Case& c : cases) {
        const DisplaySettings s = settings_for_screen({1306, c.h});
        EXPECT_EQ(s.SCREEN_WIDTH, 1306);
        EXPECT_EQ(s.SCREEN_HEIGHT, c.h);
        EXPECT_EQ(s.FONT_SIZE_LARGE, c.large) << c.h;
        EXPECT_EQ(s.FONT_SIZE_MEDIUM, c.medium) << c.h;
        EXPECT_EQ(s.FONT_SIZE_SMALL, c.small) << c.h;
    }
    EXPECT_EQ(settings_for_screen(get_optimal_screen_size(std::nullopt, true)),
              (DisplaySettings{1440, 900, 67, 49, 34}));
}

TEST(Constants, FontSizesMatchTheDoubleProductForEveryHeight) {
    // Low screens hit the minimums: at 690 the large size would be 51.75, so 52 is used. Elsewhere
    // the fraction is dropped: 900 * 0.075 is 67.5 and gives 67.
    for (int h = 0; h <= 2000; ++h) {
        const DisplaySettings s = settings_for_screen({1440, h});
        EXPECT_EQ(s.FONT_SIZE_LARGE, std::max(52, static_cast<int>(h * 0.075))) << h;
        EXPECT_EQ(s.FONT_SIZE_MEDIUM, std::max(38, static_cast<int>(h * 0.055))) << h;
        EXPECT_EQ(s.FONT_SIZE_SMALL, std::max(28, static_cast<int>(h * 0.038))) << h;
    }
}

TEST(Constants, LevelTableBands) {
    struct Case {
        int index;
        LevelConfig config;
    };
    // An index below zero gets the first band and one past the end gets the last. The bands change
    // between 6 and 7 and between 13 and 14.
    const Case cases[] = {{-1, {2, 8}},  {0, {2, 8}},   {6, {2, 8}},   {7, {3, 12}},
                          {13, {3, 12}}, {14, {4, 12}}, {19, {4, 12}}, {25, {4, 12}}};
    for (const Case& c : cases) {
        const LevelConfig config = get_level_config(c.index);
        EXPECT_EQ(config.steps, c.config.steps) << c.index;
        EXPECT_EQ(config.cell_count, c.config.cell_count) << c.index;
    }
}

TEST(Constants, WholeGameAsksForTwoHundredThirtySixPresses) {
    int presses = 0;
    for (int level = 0; level < TOTAL_LEVELS; ++level) {
        const LevelConfig config = get_level_config(level);
        EXPECT_LE(config.steps, static_cast<int>(ORDER_WORDS.size()));
        EXPECT_LE(config.cell_count, static_cast<int>(COLOR_WORDS.size() * THING_WORDS.size()));
        presses += TRIALS_PER_LEVEL * config.steps;
    }
    // 7 levels of 2 steps, 7 of 3 and 6 of 4 make 14 + 21 + 24 = 59 steps; four trials of each
    // give 236.
    EXPECT_EQ(presses, 236);
}

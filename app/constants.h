// Every setting of the game: palette, counts, timing, state names, word lists and the level
// table. Only the screen size and the font sizes depend on the display; they are computed once at
// start into `DisplaySettings` (by `load_display_settings`, which asks the platform) and handed to
// whatever lays out or draws. Nothing here touches SDL.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "geometry.h"

inline constexpr int FPS = 60;
inline constexpr int FEEDBACK_DURATION = 60;
// With the option "메시지를 천천히": three seconds, time for an older reader.
inline constexpr int SLOW_FEEDBACK_DURATION = 3 * FPS;
inline constexpr int TOTAL_LEVELS = 20;
// How long the settings' button waits for the press that confirms it: three seconds.
inline constexpr int SETTINGS_CONFIRM_FRAMES = 3 * FPS;
inline constexpr int TRIALS_PER_LEVEL = 4;

struct Palette {
    Color WHITE{255, 255, 255};
    Color BLACK{48, 52, 60};
    Color DARK_GRAY{112, 120, 132};
    Color LIGHT_GRAY{234, 239, 244};
    Color BACKGROUND{247, 250, 252};
    Color PANEL{228, 240, 246};
    Color PANEL_BORDER{146, 178, 198};
    Color SUCCESS{66, 162, 105};
    Color ERROR{211, 98, 92};
    Color ACCENT{250, 189, 92};
    Color HEADER{74, 132, 158};
    Color SOFT_BLUE{222, 238, 246};
};
inline constexpr Palette COLORS{};

struct GameStates {
    std::string_view MENU = "menu";
    std::string_view PLAYING = "playing";
    std::string_view FEEDBACK = "feedback";
    std::string_view LEVEL_COMPLETE = "level_complete";
    std::string_view GAME_COMPLETE = "game_complete";
    std::string_view LICENSE = "license";
};
inline constexpr GameStates GAME_STATES{};

inline constexpr std::array<std::string_view, 4> COLOR_WORDS{"빨간", "파란", "노란", "초록"};
inline constexpr std::array<std::string_view, 6> THING_WORDS{"컵",   "책",   "꽃",
                                                             "모자", "우산", "열쇠"};
inline constexpr std::array<std::string_view, 4> ORDER_WORDS{"먼저", "그다음", "세 번째로",
                                                             "마지막으로"};

struct LevelConfig {
    int steps = 0;
    int cell_count = 0;
    bool operator==(const LevelConfig&) const = default;
};

// Any integer is accepted: below 0 falls in the first band, above 19 in the last.
LevelConfig get_level_config(int level_index);

struct DisplayMode {
    int w = 0;
    int h = 0;
};

// The screen size and the three font sizes, fixed for the whole run.
struct DisplaySettings {
    int SCREEN_WIDTH = 1440;
    int SCREEN_HEIGHT = 900;
    int FONT_SIZE_LARGE = 67;
    int FONT_SIZE_MEDIUM = 49;
    int FONT_SIZE_SMALL = 34;
    bool operator==(const DisplaySettings&) const = default;
};

// The window size for a display mode; no mode (the query failed) or the browser build gives
// 1440 by 900.
DisplayMode get_optimal_screen_size(std::optional<DisplayMode> display, bool is_web);
DisplaySettings settings_for_screen(DisplayMode screen);

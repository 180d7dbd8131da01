// The carers' settings ("설정"): a row per option with its choice between two arrows and a line
// that says what it does, reached from the menu's top-right corner or the key S by two presses,
// so that a player's stray press does not open it. And the calm end of a game whose time is up.
// Desktop only: the page has its own settings dialog.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "geometry.h"
#include "records/options.h"

class UIRenderer;

inline constexpr std::string_view SETTINGS_STATE = "settings";
inline constexpr std::string_view DONE_FOR_TODAY_STATE = "done_for_today";

// One option on the settings screen. A new option is one more row here (and its field in
// `PlayerOptions`): the screen, its keys and presses, and the record follow from the table.
struct SettingRow {
    std::string_view label;
    // One line for the carer: what the option does.
    std::string_view explanation;
    // The choice shown for the options as they stand.
    std::string (*choice)(const PlayerOptions& options);
    // To the next choice (direction 1) or the one before (-1), stopping at either end.
    void (*step)(PlayerOptions& options, int direction);
};
std::span<const SettingRow> setting_rows();

// The page's settings dialog is drawn from the same rows. For the options an object holds (its
// JSON; an unreadable text counts as the defaults): the rows as
// [{"label":…,"explanation":…,"choice":…}, …], and the options after a row is stepped.
std::string settings_rows_json(std::string_view options);
std::string stepped_options_json(std::string_view options, int row, int direction);

// The menu's corner button, and its caption while it waits for the press that confirms it.
inline constexpr std::string_view SETTINGS_BUTTON_TEXT = "설정 (S)";
inline constexpr std::string_view SETTINGS_CONFIRM_TEXT = "설정: 한 번 더 누르세요";
Rect settings_menu_button(const UIRenderer& ui, bool armed);
void paint_settings_menu_button(UIRenderer& ui, bool armed);

struct SettingsRowPlaces {
    Rect row;
    Rect previous;  // the arrow to the choice before
    Rect choice;
    Rect next;  // the arrow to the next choice
};
struct SettingsScreenLayout {
    int title_y = 0;  // the title's middle
    int hint_y = 0;   // the line of keys' middle
    std::vector<SettingsRowPlaces> rows;
    Rect back_button;
    // The way to the page of sending to a centre's server, only where the game can send.
    Rect replication_button;
};
SettingsScreenLayout settings_screen_layout(const UIRenderer& ui);

// The summary of a game ended for today: its minutes and the instructions done.
inline constexpr std::string_view DONE_FOR_TODAY_TITLE = "오늘은 여기까지 하셨습니다";
std::vector<std::string> done_for_today_lines(long long minutes, int instructions);
// The line a level's summary adds when the levels follow the player.
std::string next_level_line(int level);

// Every fixed text the settings screen and the end for today can draw, for cutting the shipped
// font.
std::vector<std::string> settings_screen_texts();

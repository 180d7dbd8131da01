// What one screen of the game shows, as a plain value: composed from the game's state by
// `describe`, each state's screen filling in its part, and painted by that screen through the
// renderer's screen operations. Two frames that describe equal models show the same pixels and
// the same payload, so "nothing changed" is `model == shown`, and the difference of two models
// names the elements that changed.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "geometry.h"
#include "records/records.h"

class MultiSelectGame;

using ScreenLines = std::vector<std::string>;

// The top bar of the board: the level and question on the left, the task in the middle, the
// count of cards found on the right.
struct TopBarModel {
    ScreenLines left_lines;
    std::string center_line;
    ScreenLines right_lines;
    bool operator==(const TopBarModel&) const = default;
};

struct CardModel {
    Rect rect;
    std::string text;
    bool found = false;
    bool operator==(const CardModel&) const = default;
};

struct BoardModel {
    TopBarModel top_bar;
    Rect prompt_rect;
    std::string prompt;
    // The size the instruction is drawn in: fitted to its panel on the desktop, the medium size
    // in the browser, where the page fits it.
    int prompt_font_size = 0;
    std::vector<CardModel> cards;
    // The card under the focus ring.
    int focus_index = 0;
    bool operator==(const BoardModel&) const = default;
};

// The feedback message while its timer runs.
struct ToastModel {
    std::string text;
    Color color;
    bool operator==(const ToastModel&) const = default;
};

enum class DialogKind { none, level_complete, game_complete };

// The records screen's views, chosen by its tabs.
enum class RecordsView { fortnight, month, weeks, sessions, everyone };
inline constexpr int RECORDS_VIEWS = 5;

// Where the records screen stands: its view, the page of its sessions table and how many months
// back its month view is.
struct RecordsPlace {
    RecordsView view = RecordsView::fortnight;
    int page = 0;
    int months_back = 0;
    bool operator==(const RecordsPlace&) const = default;
};

// The records screen: what the logs held when it opened, as the view shown needs it (the month's
// days played, the page's sessions), and a line about the printable report once it was asked for.
struct RecordsModel {
    RecordsSummary summary;
    std::string note;
    RecordsPlace place;
    int pages = 1;
    std::string month;  // YYYY-MM of the month view
    std::vector<PlayerOverview> players;
    bool operator==(const RecordsModel&) const = default;
};

struct ScreenModel {
    // The game state the screen belongs to.
    std::string screen;
    // On the board's screens, once an instruction is laid out.
    std::optional<BoardModel> board;
    std::optional<ToastModel> toast;
    DialogKind dialog = DialogKind::none;
    ScreenLines summary_lines;
    // The guide's scroll position, in lines.
    int guide_offset = 0;
    // The desktop menu's additions: the level a continued game would start at, when there is a
    // game to continue, and the position of the switch "메시지를 천천히".
    std::optional<int> continue_level;
    bool slow_messages = false;
    std::optional<RecordsModel> records;
    bool operator==(const ScreenModel&) const = default;
};

ScreenModel describe(const MultiSelectGame& game);

// Where the elements of a screen lie, as the renderer places them.
struct ElementPlaces {
    Rect frame;
    std::function<Rect(const TopBarModel&)> top_bar;
    std::function<Rect(const TopBarModel&)> top_bar_right;
    std::function<Rect(const ToastModel&)> toast;
    // How far the focus ring reaches beyond its card.
    int focus_reach = 0;
};

// The areas of the frame whose pixels may differ between two screens, element by element: the
// cards, the top bar, the focus ring and the toast that changed on the same board, or the whole
// frame when the screens differ in anything else. Empty for equal screens.
std::vector<Rect> changed_areas(const ScreenModel& before, const ScreenModel& after,
                                const ElementPlaces& places);

// Room kept between the instruction and its panel's edges: the same breathing room the page
// gives the instruction's block.
inline constexpr int PROMPT_PADDING_X = 18;
inline constexpr int PROMPT_PADDING_Y = 8;

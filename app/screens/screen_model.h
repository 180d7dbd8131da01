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
#include "screens/replication_screen.h"

class Font;
class GameView;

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
    // "다시 듣기" in the top bar, while the board is read aloud.
    bool replay_button = false;
    bool operator==(const BoardModel&) const = default;
};

// The feedback message while its timer runs.
struct ToastModel {
    std::string text;
    Color color;
    bool operator==(const ToastModel&) const = default;
};

// The desktop menu's switch "소리로 듣기", where the computer has a voice service: its position,
// and whether it says that the computer has no Korean voice.
struct VoiceSwitchModel {
    bool on = false;
    bool no_korean_voice = false;
    bool operator==(const VoiceSwitchModel&) const = default;
};

enum class DialogKind { none, level_complete, game_complete, done_for_today };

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
// Where "모두 보기" reads from, where the game can read a centre's server: whether the centre's
// rows are shown, and the line that says where from (or that they are on their way, or why not).
struct CentreSource {
    bool shown = false;
    std::string line;
    bool operator==(const CentreSource&) const = default;
};

struct RecordsModel {
    RecordsSummary summary;
    std::string note;
    RecordsPlace place;
    int pages = 1;
    std::string month;  // YYYY-MM of the month view
    std::vector<PlayerOverview> players;
    std::optional<CentreSource> centre;
    bool operator==(const RecordsModel&) const = default;
};

// What a press on a player's card does on the players screen: choose the player, or, for the
// carers, rename or remove it.
enum class PlayersMode { choose, rename, remove };

// The players screen: every player's card and "새 사람" after them, and the player whose removal
// waits for a yes.
struct PlayersModel {
    std::vector<Player> players;
    std::string playing;  // the id of the player chosen now
    PlayersMode mode = PlayersMode::choose;
    int focus_index = 0;
    std::optional<Player> removing;
    bool operator==(const PlayersModel&) const = default;
};

// The name being typed for a new player, or for one renamed: what is typed, the syllable the
// input method is still composing, the sign picked and what is wrong with the name, if anything.
struct NameEntryModel {
    bool renaming = false;
    std::string typed;
    std::string composition;
    int sign = 0;
    std::string problem;
    bool operator==(const NameEntryModel&) const = default;
};

// The settings screen: each row's choice as it stands, and the row under the focus ring.
struct SettingsModel {
    std::vector<std::string> choices;
    int focus = 0;
    // Whether the game can send to a centre's server, and so shows the way to its page.
    bool replication = false;
    bool operator==(const SettingsModel&) const = default;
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
    // Who is playing, on the menu of a device with more than one player.
    std::optional<Player> playing;
    // Whether the settings' corner button waits for its confirming press.
    bool settings_armed = false;
    std::optional<VoiceSwitchModel> voice_switch;
    std::optional<RecordsModel> records;
    std::optional<PlayersModel> players;
    std::optional<NameEntryModel> name_entry;
    std::optional<SettingsModel> settings;
    std::optional<ReplicationModel> replication;
    bool operator==(const ScreenModel&) const = default;
};

ScreenModel describe(const GameView& game);

// Where the elements of a screen lie, as the renderer places them.
struct ElementPlaces {
    Rect frame;
    std::function<Rect(const TopBarModel&)> top_bar;
    std::function<Rect(const TopBarModel&)> top_bar_right;
    std::function<Rect(const ToastModel&)> toast;
    // Where a card's text is drawn on the frame.
    std::function<Rect(const CardModel&)> card_text;
    // How far the focus ring reaches beyond its card.
    int focus_reach = 0;
};

// The areas of the frame whose pixels may differ between two screens, element by element: the
// cards, the top bar, the focus ring and the toast that changed on the same board; when the next
// instruction takes a board laid out alike, its panel and the cards' old and new texts; the whole
// frame when the screens differ in anything else. Empty for equal screens.
std::vector<Rect> changed_areas(const ScreenModel& before, const ScreenModel& after,
                                const ElementPlaces& places);

// Where a card's text lies: its measured size centred on the card.
Rect card_text_rect(const Font& font, const CardModel& card);

// Room kept between the instruction and its panel's edges: the same breathing room the page
// gives the instruction's block.
inline constexpr int PROMPT_PADDING_X = 18;
inline constexpr int PROMPT_PADDING_Y = 8;

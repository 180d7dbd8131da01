// A screen of the game as one unit: what it shows (its part of the screen model), how it paints,
// and what a press or a key means there. The engine keeps one row per state and loops over them;
// a new screen is its row and the transitions its commands lead to.
#pragma once

#include <SDL.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "geometry.h"
#include "screens/screen_model.h"

class Canvas;
struct DisplaySettings;
class Font;
class GameView;
class UIRenderer;

// What an input asks of the game. The transitions' table says what each of the first commands
// does in each state; those from `press_card` on carry their card, distance, player, sign, row,
// view or step in `ScreenAction::amount`.
enum class Command {
    none,
    activate,
    tap,
    back,
    guide,
    continue_game,
    slow_messages,
    records,
    report,
    players,
    new_player,
    rename_players,
    remove_players,
    confirm,
    save_name,
    erase_letter,
    settings,
    replication,
    centre,
    read_aloud,
    replay,
    press_card,
    focus_card,
    scroll_guide,
    press_player,
    focus_player,
    pick_sign,
    // The settings' rows: the row focused, and a row's option stepped on or back.
    focus_setting,
    next_choice,
    previous_choice,
    records_view,
    records_step,
    // The replication page's rows: the row focused, and a row pressed (a field edited or its
    // editing ended, the switch, "지금 맞추기").
    focus_row,
    press_row,
};

struct ScreenAction {
    Command command = Command::none;
    // The card pressed or focused, the lines the guide moves, the player's card or the sign.
    long long amount = 0;
};

// A style value of a page's text block, as a screen gives it: an integer, a real, a text or an
// RGB colour.
using StyleInput = std::variant<int, double, std::string, Color>;
using BlockStyle = std::vector<std::pair<std::string, StyleInput>>;

// What a screen paints with.
struct ScreenPainter {
    UIRenderer& ui;
    Canvas& canvas;
    const DisplaySettings& settings;
    bool web_build;
    // The instruction font of a size.
    std::function<const Font&(int size)> prompt_font;
    // A text block the host page draws over the canvas in the browser build.
    std::function<void(const Rect& rect, const std::string& text, const BlockStyle& style)>
        add_text_block;
};

// What a screen is asked, seen from the game as it stands.
struct ScreenInput {
    const GameView& game;
    const UIRenderer& ui;
};

struct GameScreen {
    std::string_view state;
    // Fills in the model's fields that this screen shows.
    void (*describe)(const GameView& game, ScreenModel& model);
    // Paints the screen whole into the frame, over the background.
    void (*paint)(ScreenPainter& painter, const ScreenModel& model);
    // What a press at a frame position means here.
    ScreenAction (*press)(const ScreenInput& input, Point pos);
    // What a key means here, or nothing when it means what it means on every screen.
    std::optional<ScreenAction> (*key)(const ScreenInput& input, SDL_Keycode key);
    // What turning the mouse wheel by `lines` means here.
    ScreenAction (*wheel)(const ScreenInput& input, int lines);
};

// The screen of a state, or none for a state that has no screen of its own (the background alone,
// and no press means anything there).
const GameScreen* screen_for(std::string_view state);

// The inputs the rows share: one that means nothing, a plain tap, no keys of a screen's own and a
// wheel that does nothing.
ScreenAction press_nothing(const ScreenInput& input, Point pos);
ScreenAction press_taps(const ScreenInput& input, Point pos);
std::optional<ScreenAction> no_own_keys(const ScreenInput& input, SDL_Keycode key);
ScreenAction wheel_nothing(const ScreenInput& input, int lines);

extern const GameScreen MENU_SCREEN;
extern const GameScreen PLAYING_SCREEN;
extern const GameScreen FEEDBACK_SCREEN;
extern const GameScreen LEVEL_SUMMARY_SCREEN;
extern const GameScreen GAME_SUMMARY_SCREEN;
extern const GameScreen GUIDE_SCREEN;
extern const GameScreen RECORDS_SCREEN;
extern const GameScreen PLAYERS_SCREEN;
extern const GameScreen NAME_ENTRY_SCREEN;
extern const GameScreen SETTINGS_SCREEN;
extern const GameScreen REPLICATION_SCREEN;
extern const GameScreen DONE_FOR_TODAY_SCREEN;

// Renders the texts of `board` ahead of the frame that first shows it, where the canvas keeps
// renderings: that frame then only blends them.
void keep_board_texts(ScreenPainter& painter, const BoardModel& board);

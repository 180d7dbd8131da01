// The board, in "playing" and while a message shows in "feedback": the top bar, the instruction
// in its panel, the cards, the focus ring and the message. In the browser the page draws the
// texts over the canvas from the blocks the board gives it.
#include "constants.h"
#include "keyboard_nav.h"
#include "screens/game_view.h"
#include "screens/screen.h"
#include "senior_helpers.h"
#include "ui.h"

namespace {

// Copies what the board shows out of the game into a plain model, so that painting, text keeping
// and the replay button's hit test read the same values.
BoardModel describe_cards(const GameView& game, const Trial& trial) {
    const LanguageManager& lang = game.language_manager();
    const LevelInfo info = game.level_manager().get_level_info();
    BoardModel board;
    board.top_bar.left_lines = {lang.get_text("level") + " " + std::to_string(info.level),
                                lang.get_text("question") + " " + std::to_string(info.question) +
                                    " / " + std::to_string(info.total_questions)};
    board.top_bar.center_line = lang.get_text("find_all");
    // The replay button's area is worked out from these lines, so a change to them can move it.
    board.top_bar.right_lines = {std::to_string(info.found) + " / " + std::to_string(info.targets)};
    board.prompt_rect = game.prompt_rect();
    board.prompt = trial.prompt;
    board.prompt_font_size = game.prompt_font_size();
    const std::vector<Rect>& rects = game.cell_rects();
    // Cards and cells pair by index; the shorter list ends the loop, so a layout that does not
    // match the trial cannot read past either.
    for (std::size_t i = 0; i < rects.size() && i < trial.cells.size(); ++i) {
        board.cards.push_back({rects[i], trial.cells[i].text, trial.cells[i].found});
    }
    board.focus_index = game.keyboard_focus_index();
    board.replay_button = game.reading_aloud();
    return board;
}

// Without a current trial the board stays unset and paint_board skips it; the message is set
// independently.
void describe_board(const GameView& game, ScreenModel& model) {
    if (const Trial* trial = game.level_manager().get_current_trial()) {
        model.board = describe_cards(game, *trial);
    }
    if (game.feedback_showing()) {
        model.toast = ToastModel{game.feedback_text(), game.feedback_color()};
    }
}

// The instruction wraps inside the panel's padding, as the layout measured it.
Rect prompt_text_area(const BoardModel& board) {
    // This width has to match text_width in board_layout. Otherwise the text would break into
    // other lines than those the panel's height was worked out for.
    return board.prompt_rect.inflate(-2 * PROMPT_PADDING_X, -2 * PROMPT_PADDING_Y);
}

Color card_text_color(const CardModel& card) {
    return card.found ? COLORS.DARK_GRAY : COLORS.BLACK;
}

void paint_cards(ScreenPainter& painter, const BoardModel& board) {
    Canvas& canvas = painter.canvas;
    const TopBarModel& bar = board.top_bar;
    painter.ui.draw_top_bar(bar.left_lines, bar.center_line, bar.right_lines);
    if (board.replay_button) {
        painter.ui.paint_replay_button(bar.right_lines);
    }

    draw_panel(canvas, board.prompt_rect, COLORS.SOFT_BLUE, COLORS.PANEL_BORDER, 18);
    // In the browser the canvas carries only the panel; the text goes to the page as a block with
    // its size, weight and padding.
    if (painter.web_build) {
        painter.add_text_block(board.prompt_rect, board.prompt,
                               {{"fontSize", board.prompt_font_size},
                                {"fontWeight", 800},
                                {"color", COLORS.BLACK},
                                {"paddingX", PROMPT_PADDING_X},
                                {"paddingY", PROMPT_PADDING_Y},
                                {"lineHeight", 1.2}});
    } else {
        draw_wrapped_text(canvas, board.prompt, painter.prompt_font(board.prompt_font_size),
                          COLORS.BLACK, prompt_text_area(board));
    }

    const Font& card_font = *painter.ui.font_medium;
    for (const CardModel& card : board.cards) {
        // A found card changes its fill, its border and its text colour together; the text colour
        // is shared with keep_board_texts.
        draw_panel(canvas, card.rect, card.found ? COLORS.PANEL : COLORS.WHITE,
                   card.found ? COLORS.SUCCESS : COLORS.PANEL_BORDER, 14, 3);
        const Color text_color = card_text_color(card);
        if (painter.web_build) {
            painter.add_text_block(card.rect, card.text,
                                   {{"fontSize", painter.settings.FONT_SIZE_MEDIUM},
                                    {"fontWeight", 800},
                                    {"color", text_color},
                                    {"paddingX", 8},
                                    {"paddingY", 6},
                                    {"lineHeight", 1.1}});
        } else {
            const Rect text_rect = card_text_rect(card_font, card);
            canvas.draw_text(card_font, card.text, text_color, text_rect.x, text_rect.y);
        }
    }
    // Drawn after the cards so no later panel covers it. The ring reaches 6 pixels out and the
    // cards are laid 14 apart, so it stays clear of the neighbours. An index outside the cards,
    // such as -1, draws none.
    if (board.focus_index >= 0 && board.focus_index < static_cast<int>(board.cards.size())) {
        draw_rect_focus(canvas, board.cards[static_cast<std::size_t>(board.focus_index)].rect,
                        COLORS.ACCENT, FOCUS_RING_REACH);
    }
}

void paint_board(ScreenPainter& painter, const ScreenModel& model) {
    if (model.board) {
        paint_cards(painter, *model.board);
    }
    // The message comes last and so lies over the board.
    if (model.toast) {
        painter.ui.draw_feedback(model.toast->text, model.toast->color);
    }
}

bool on_replay_button(const ScreenInput& input, Point pos) {
    if (!input.game.reading_aloud()) {
        return false;
    }
    // The model is described anew because the button's place depends on the top bar's current
    // lines, the same ones paint_cards hands to paint_replay_button.
    const ScreenModel model = describe(input.game);
    return model.board &&
           input.ui.replay_button_area(model.board->top_bar.right_lines).contains(pos.x, pos.y);
}

// While a message shows, only "다시 듣기" takes a press.
ScreenAction press_replay(const ScreenInput& input, Point pos) {
    return on_replay_button(input, pos) ? ScreenAction{Command::replay} : ScreenAction{};
}

std::optional<ScreenAction> replay_key(const ScreenInput& /*input*/, SDL_Keycode key) {
    if (key == SDLK_v) {
        return ScreenAction{Command::replay};
    }
    // nullopt tells the caller that the screen has no use for the key; an empty ScreenAction, as
    // card_keys gives without cards, answers it with no command.
    return std::nullopt;
}

// A press on a card presses it; a press between the cards does nothing.
ScreenAction press_card(const ScreenInput& input, Point pos) {
    // The replay button is tried first, so it wins should it ever overlap a card.
    if (on_replay_button(input, pos)) {
        return {Command::replay};
    }
    const std::vector<Rect>& cards = input.game.cell_rects();
    for (std::size_t i = 0; i < cards.size(); ++i) {
        if (cards[i].contains(pos.x, pos.y)) {
            // The index is the card's place in cell_rects, the same order in which describe_cards
            // pairs the cells.
            return {Command::press_card, static_cast<long long>(i)};
        }
    }
    return {};
}

// The arrow keys move the focus ring among the cards; space and enter press the card under it.
std::optional<ScreenAction> card_keys(const ScreenInput& input, SDL_Keycode key) {
    const std::vector<Rect>& cards = input.game.cell_rects();
    const int focus = input.game.keyboard_focus_index();
    switch (key) {
        case SDLK_LEFT:
        case SDLK_RIGHT:
        case SDLK_UP:
        case SDLK_DOWN:
            // Without cards there is nothing to move to, so the key ends here with no command.
            if (cards.empty()) {
                return ScreenAction{};
            }
            return ScreenAction{Command::focus_card, move_rect_focus(cards, focus, key)};
        case SDLK_SPACE:
        case SDLK_RETURN:
            if (cards.empty()) {
                return ScreenAction{};
            }
            return ScreenAction{Command::press_card, focus};
        default:
            return replay_key(input, key);
    }
}

}  // namespace

// Passes the canvas the same lines, fonts and colours that paint_cards draws: the prompt wrapped
// to the same width, the cards in the medium font. A change to either function's text, font or
// colour belongs in both.
void keep_board_texts(ScreenPainter& painter, const BoardModel& board) {
    if (!board.prompt.empty()) {
        const Font& prompt_font = painter.prompt_font(board.prompt_font_size);
        for (const std::string& line :
             wrap_text(board.prompt, prompt_font, prompt_text_area(board).w)) {
            painter.canvas.keep_text(prompt_font, line, COLORS.BLACK);
        }
    }
    for (const CardModel& card : board.cards) {
        painter.canvas.keep_text(*painter.ui.font_medium, card.text, card_text_color(card));
    }
}

// Both screens share describe_board and paint_board, so the board stays put under a message; only
// the answers to presses and keys differ.
const GameScreen PLAYING_SCREEN{GAME_STATES.PLAYING, describe_board, paint_board,
                                press_card,          card_keys,      wheel_nothing};
// While the message shows, the board takes no press and no key of its own.
const GameScreen FEEDBACK_SCREEN{GAME_STATES.FEEDBACK, describe_board, paint_board,
                                 press_replay,         replay_key,     wheel_nothing};

/*
 * Draws and answers the two screens on which a player is chosen, renamed, removed or added, and
 * gives the menu its band with the current player. For each screen a describe function copies the
 * game's PlayersDesk into a model, a paint function draws that model, and the press and key
 * functions turn input into a ScreenAction without changing the game. Painting and pressing call
 * the same layout function, so what is drawn and what can be pressed agree as long as both pass it
 * the same player count. without_last_character also serves the replication page.
 */
#include "screens/players_screen.h"

#include <SDL.h>

#include <algorithm>
#include <array>

#include "screens/game_view.h"
#include "screens/records_screen.h"
#include "screens/screen.h"
#include "screens/settings_screen.h"
#include "senior_helpers.h"
#include "ui.h"

namespace {

// Each of these texts is listed again in players_screen_texts; a new one has to be added there
// too.
constexpr std::string_view TITLE = "누가 하시나요?";
constexpr std::string_view CHOOSE_HINT = "이름을 누르시면 그분의 게임이 됩니다.";
constexpr std::string_view RENAME_HINT = "이름을 바꿀 분을 누르세요.";
constexpr std::string_view REMOVE_HINT = "목록에서 지울 분을 누르세요.";
constexpr std::string_view NEW_PLAYER_TEXT = "새 사람";
constexpr std::string_view BACK_TEXT = "처음으로 (Esc)";
constexpr std::string_view RENAME_TEXT = "이름 바꾸기 (F2)";
constexpr std::string_view REMOVE_TEXT = "지우기 (Del)";
constexpr std::string_view QUESTION_TAIL = "님을 목록에서 지울까요?";
constexpr std::string_view QUESTION_NOTE = "지난 기록은 기록 파일에 그대로 남습니다.";
constexpr std::string_view YES_TEXT = "지우기 (Enter)";
constexpr std::string_view NO_TEXT = "그만두기 (Esc)";
constexpr std::string_view CHANGE_PLAYER_TEXT = "사람 바꾸기 (N)";
constexpr std::string_view HONORIFIC = "님";
constexpr std::string_view NEW_TITLE = "새 사람";
constexpr std::string_view RENAME_TITLE = "이름 바꾸기";
constexpr std::string_view NAME_CAPTION = "이름";
constexpr std::string_view NAME_PLACEHOLDER = "비워 두시면 번호로 부릅니다";
constexpr std::string_view SIGNS_CAPTION = "알아보기 쉬운 표시 (← →)";
constexpr std::string_view SAVE_TEXT = "저장 (Enter)";
constexpr std::string_view CANCEL_TEXT = "그만두기 (Esc)";
constexpr int MARGIN = 40;
constexpr int GAP = 16;
// Used for the grid and for the up and down keys, so the keys keep stepping by one row when it
// changes.
constexpr int COLUMNS = 4;
constexpr int TALLEST_CARD = 150;

// Returns only a size, at the origin: the text with 22 pixels to each side and 10 above and below.
// The caller sets x and y.
Rect button_of(const Font& font, std::string_view text) {
    const TextSize size = font.text_size(text);
    return {0, 0, size.w + 44, size.h + 20};
}

void paint_button(Canvas& screen, const Font& font, std::string_view text, const Rect& rect,
                  bool strong) {
    screen.panel(rect, strong ? COLORS.SOFT_BLUE : COLORS.WHITE,
                 strong ? COLORS.HEADER : COLORS.PANEL_BORDER, 14, 3);
    const TextSize size = font.text_size(text);
    const Rect text_rect = Rect::centered_at(size.w, size.h, rect.centerx(), rect.centery());
    screen.draw_text(font, text, COLORS.BLACK, text_rect.x, text_rect.y);
}

void draw_centered(Canvas& screen, const Font& font, std::string_view text, int cx, int cy,
                   Color color) {
    const TextSize size = font.text_size(text);
    const Rect rect = Rect::centered_at(size.w, size.h, cx, cy);
    screen.draw_text(font, text, color, rect.x, rect.y);
}

// The text whole when it fits in `width`, else cut.
std::string fitted(const Font& font, const std::string& text, int width) {
    return font.text_size(text).w <= width ? text : cut_by_characters(font, text, width);
}

// C++ gives -1 % 5 as -1, so count is added and the remainder taken again: -1 becomes 4, and 5
// becomes 0. count must be above zero.
int wrapped(int value, int count) {
    return ((value % count) + count) % count;
}

std::string playing_name(const Player& player) {
    return player.name + std::string(HONORIFIC);
}

void describe_players(const GameView& game, ScreenModel& model) {
    const PlayersDesk& desk = game.players_desk();
    PlayersModel players{game.people().everyone(), game.player().id, desk.mode, desk.focus_index,
                         std::nullopt};
    // removing holds the id of the player asked about; while it is empty the model's removing
    // stays unset and paint_players shows no question.
    if (!desk.removing.empty()) {
        players.removing = game.people().find(desk.removing);
    }
    model.players = std::move(players);
}

void paint_player_card(UIRenderer& ui, const Player& player, const Rect& card, bool playing) {
    Canvas& screen = ui.screen;
    screen.panel(card, playing ? COLORS.SOFT_BLUE : COLORS.WHITE,
                 playing ? COLORS.HEADER : COLORS.PANEL_BORDER, 18, playing ? 4 : 2);
    // The sign follows the line height but gives way on low cards: at a card height of 60 it is at
    // most 32, which leaves 14 above and below.
    const int side = std::min(card.h - 28, ui.medium_line + 20);
    const Rect sign{card.x + 16, card.centery() - side / 2, side, side};
    paint_player_sign(screen, player.sign, sign);
    const int text_x = sign.right() + 16;
    const int room = card.right() - 14 - text_x;
    // A long name is first tried in the small font, and only cut if it is still too wide there.
    const Font& font =
        ui.font_medium->text_size(player.name).w <= room ? *ui.font_medium : *ui.font_small;
    const std::string name = fitted(font, player.name, room);
    const TextSize size = font.text_size(name);
    screen.draw_text(font, name, COLORS.BLACK, text_x, card.centery() - size.h / 2);
}

void paint_players(ScreenPainter& painter, const ScreenModel& model) {
    UIRenderer& ui = painter.ui;
    Canvas& screen = ui.screen;
    const PlayersModel& players = *model.players;
    const PlayersLayout layout = players_layout(ui, static_cast<int>(players.players.size()));
    const int middle = painter.settings.SCREEN_WIDTH / 2;
    draw_centered(screen, *ui.font_large, TITLE, middle, layout.title_y, COLORS.BLACK);
    const std::string_view hint = players.mode == PlayersMode::rename   ? RENAME_HINT
                                  : players.mode == PlayersMode::remove ? REMOVE_HINT
                                                                        : CHOOSE_HINT;
    draw_centered(screen, *ui.font_small, hint, middle, layout.hint_y,
                  players.mode == PlayersMode::choose ? COLORS.DARK_GRAY : COLORS.HEADER);
    // The layout holds one card more than there are players; the loop leaves that last one for the
    // new-player card below.
    for (std::size_t i = 0; i < players.players.size(); ++i) {
        const Player& player = players.players[i];
        paint_player_card(ui, player, layout.cards[i], player.id == players.playing);
    }
    const Rect& add = layout.cards.back();
    screen.panel(add, COLORS.BACKGROUND, COLORS.HEADER, 18, 2);
    // Half the plus sign's length, from the smaller of card and line height, never under 6. With a
    // line of 50 on a card of 150 it is 25, so the plus spans 50 pixels from add.x + 16.
    const int arm = std::max(6, std::min(add.h, ui.medium_line) / 2);
    const int plus_x = add.x + 16 + arm;
    screen.fill_rounded_rect({plus_x - arm, add.centery() - 3, 2 * arm, 6}, COLORS.HEADER, 3);
    screen.fill_rounded_rect({plus_x - 3, add.centery() - arm, 6, 2 * arm}, COLORS.HEADER, 3);
    const TextSize add_size = ui.font_medium->text_size(NEW_PLAYER_TEXT);
    screen.draw_text(*ui.font_medium, NEW_PLAYER_TEXT, COLORS.HEADER, plus_x + arm + 16,
                     add.centery() - add_size.h / 2);
    // The bound is the number of cards, not of players, since the new-player card can be focused
    // too.
    if (!painter.web_build && players.focus_index >= 0 &&
        players.focus_index < static_cast<int>(layout.cards.size())) {
        const Rect ring =
            layout.cards[static_cast<std::size_t>(players.focus_index)].inflate(12, 12);
        screen.outline_rounded_rect(ring, COLORS.HEADER, 22, 4);
    }
    paint_button(screen, *ui.font_small, BACK_TEXT, layout.back_button, false);
    paint_button(screen, *ui.font_small, RENAME_TEXT, layout.rename_button,
                 players.mode == PlayersMode::rename);
    paint_button(screen, *ui.font_small, REMOVE_TEXT, layout.remove_button,
                 players.mode == PlayersMode::remove);
    // The question is painted last, over a veil on everything drawn so far; press_players and
    // players_key then answer only the question.
    if (players.removing) {
        screen.veil(COLORS.WHITE, 222);
        screen.panel(layout.question, COLORS.WHITE, COLORS.HEADER, 22, 3);
        const std::string question =
            fitted(*ui.font_medium, players.removing->name + std::string(QUESTION_TAIL),
                   layout.question.w - 2 * MARGIN);
        draw_centered(screen, *ui.font_medium, question, layout.question.centerx(),
                      layout.question.y + 30 + ui.medium_line / 2, COLORS.BLACK);
        draw_centered(screen, *ui.font_small, QUESTION_NOTE, layout.question.centerx(),
                      layout.question.y + 30 + ui.medium_line + GAP + ui.small_line / 2,
                      COLORS.DARK_GRAY);
        paint_button(screen, *ui.font_small, YES_TEXT, layout.yes_button, true);
        paint_button(screen, *ui.font_small, NO_TEXT, layout.no_button, false);
    }
}

ScreenAction press_players(const ScreenInput& input, Point pos) {
    const PlayersDesk& desk = input.game.players_desk();
    // The count comes from everyone(), as in describe_players, so the rectangles tested are the
    // ones painted.
    const PlayersLayout layout =
        players_layout(input.ui, static_cast<int>(input.game.people().everyone().size()));
    if (!desk.removing.empty()) {
        if (layout.yes_button.contains(pos.x, pos.y)) {
            return {Command::confirm};
        }
        if (layout.no_button.contains(pos.x, pos.y)) {
            return {Command::back};
        }
        return {};
    }
    // The index one past the last player stands for the new-player card.
    for (std::size_t i = 0; i < layout.cards.size(); ++i) {
        if (layout.cards[i].contains(pos.x, pos.y)) {
            return {Command::press_player, static_cast<long long>(i)};
        }
    }
    if (layout.back_button.contains(pos.x, pos.y)) {
        return {Command::back};
    }
    if (layout.rename_button.contains(pos.x, pos.y)) {
        return {Command::rename_players};
    }
    if (layout.remove_button.contains(pos.x, pos.y)) {
        return {Command::remove_players};
    }
    return {};
}

std::optional<ScreenAction> players_key(const ScreenInput& input, SDL_Keycode key) {
    const PlayersDesk& desk = input.game.players_desk();
    if (!desk.removing.empty()) {
        if (key == SDLK_RETURN || key == SDLK_KP_ENTER || key == SDLK_SPACE) {
            return ScreenAction{Command::confirm};
        }
        // Other keys get an explicit empty command rather than nullopt, so F2 or an arrow does
        // nothing on this screen while the question is open.
        return ScreenAction{key == SDLK_ESCAPE ? Command::back : Command::none};
    }
    const int cards = static_cast<int>(input.game.people().everyone().size()) + 1;
    const int focus = desk.focus_index;
    switch (key) {
        case SDLK_LEFT:
            // Left and right run through the cards in reading order and around the ends, the
            // new-player card included.
            return ScreenAction{Command::focus_player, wrapped(focus - 1, cards)};
        case SDLK_RIGHT:
            return ScreenAction{Command::focus_player, wrapped(focus + 1, cards)};
        case SDLK_UP:
            // Up and down stop at the edges instead: from card 5 up leads to 1, while card 2
            // stays.
            return ScreenAction{Command::focus_player, focus >= COLUMNS ? focus - COLUMNS : focus};
        case SDLK_DOWN:
            // With 6 cards, down from 1 leads to 5, but from 3 it would reach 7, which does not
            // exist, so the focus stays.
            return ScreenAction{Command::focus_player,
                                focus + COLUMNS < cards ? focus + COLUMNS : focus};
        case SDLK_SPACE:
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return ScreenAction{Command::press_player, focus};
        case SDLK_F2:
            return ScreenAction{Command::rename_players};
        case SDLK_DELETE:
            return ScreenAction{Command::remove_players};
        default:
            return std::nullopt;
    }
}

void describe_name_entry(const GameView& game, ScreenModel& model) {
    const PlayersDesk& desk = game.players_desk();
    model.name_entry = NameEntryModel{!desk.renaming.empty(), desk.typed, desk.composition,
                                      desk.sign, desk.problem};
}

void paint_name_entry(ScreenPainter& painter, const ScreenModel& model) {
    UIRenderer& ui = painter.ui;
    Canvas& screen = ui.screen;
    const NameEntryModel& entry = *model.name_entry;
    const NameEntryLayout layout = name_entry_layout(ui);
    const int middle = painter.settings.SCREEN_WIDTH / 2;
    draw_centered(screen, *ui.font_large, entry.renaming ? RENAME_TITLE : NEW_TITLE, middle,
                  layout.title_y, COLORS.BLACK);
    screen.draw_text(*ui.font_small, NAME_CAPTION, COLORS.DARK_GRAY, layout.field.x,
                     layout.field.y - ui.small_line - 4);
    screen.panel(layout.field, COLORS.WHITE, COLORS.HEADER, 14, 3);
    const Font& font = *ui.font_medium;
    const int text_x = layout.field.x + 20;
    const int text_y = layout.field.centery() - font.line_height() / 2;
    const int room = layout.field.w - 40;
    // A syllable still being composed also hides the placeholder, though nothing is typed yet.
    if (entry.typed.empty() && entry.composition.empty()) {
        screen.draw_text(font, NAME_PLACEHOLDER, COLORS.DARK_GRAY, text_x, text_y);
    }
    // What is typed, then the syllable being composed, underlined; the newest letters are the
    // ones kept in sight.
    const std::string whole = entry.typed + entry.composition;
    std::string shown = whole;
    std::size_t cut = 0;
    // Drops one character at a time from the front until the rest fits. cut moves past
    // continuation bytes, whose top bits are 10, so it lands on a character's start: in "가나" it
    // goes from 0 to 3. If nothing fits, the loop ends with an empty string.
    while (font.text_size(shown).w > room && cut < whole.size()) {
        cut += 1;
        while (cut < whole.size() && (static_cast<unsigned char>(whole[cut]) & 0xC0) == 0x80) {
            cut += 1;
        }
        shown = whole.substr(cut);
    }
    // cut can run past the typed text into the composition. With 6 typed bytes and a cut of 3, the
    // last 3 are typed text and the rest is composing; with a cut of 6 or more, typed_part is
    // empty and what is shown is all composing.
    const std::string typed_part =
        cut < entry.typed.size() ? entry.typed.substr(cut) : std::string();
    const std::string composing = shown.substr(typed_part.size());
    screen.draw_text(font, typed_part, COLORS.BLACK, text_x, text_y);
    const int composing_x = text_x + font.text_size(typed_part).w;
    const int composing_w = font.text_size(composing).w;
    if (!composing.empty()) {
        screen.draw_text(font, composing, COLORS.HEADER, composing_x, text_y);
        screen.fill_rounded_rect({composing_x, text_y + font.line_height() - 6, composing_w, 4},
                                 COLORS.HEADER, 2);
    }
    const int caret_x = composing_x + composing_w + 2;
    screen.fill_rounded_rect({caret_x, layout.field.y + 14, 4, layout.field.h - 28}, COLORS.BLACK,
                             2);
    if (!entry.problem.empty()) {
        draw_centered(screen, *ui.font_small, entry.problem, middle, layout.problem_y,
                      COLORS.ERROR);
    }
    screen.draw_text(*ui.font_small, SIGNS_CAPTION, COLORS.DARK_GRAY, layout.field.x,
                     layout.signs_y);
    for (int sign = 0; sign < PLAYER_SIGNS; ++sign) {
        const Rect& square = layout.signs[static_cast<std::size_t>(sign)];
        // The ring lies outside its square, in the gap of at least 24 that name_entry_layout
        // leaves between squares.
        if (sign == entry.sign) {
            screen.outline_rounded_rect(square.inflate(16, 16), COLORS.BLACK, 16, 4);
        }
        paint_player_sign(screen, sign, square);
    }
    paint_button(screen, *ui.font_small, SAVE_TEXT, layout.save_button, true);
    paint_button(screen, *ui.font_small, CANCEL_TEXT, layout.cancel_button, false);
}

ScreenAction press_name_entry(const ScreenInput& input, Point pos) {
    const NameEntryLayout layout = name_entry_layout(input.ui);
    for (std::size_t i = 0; i < layout.signs.size(); ++i) {
        // A few pixels around each square count as part of it; the gap between squares is wide
        // enough that two areas do not meet.
        if (layout.signs[i].inflate(12, 12).contains(pos.x, pos.y)) {
            return {Command::pick_sign, static_cast<long long>(i)};
        }
    }
    if (layout.save_button.contains(pos.x, pos.y)) {
        return {Command::save_name};
    }
    if (layout.cancel_button.contains(pos.x, pos.y)) {
        return {Command::back};
    }
    return {};
}

// Letters arrive as text, not as keys: a key gives no command of its own here.
std::optional<ScreenAction> name_entry_key(const ScreenInput& input, SDL_Keycode key) {
    const int sign = input.game.players_desk().sign;
    switch (key) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return ScreenAction{Command::save_name};
        case SDLK_ESCAPE:
            return ScreenAction{Command::back};
        case SDLK_BACKSPACE:
            return ScreenAction{Command::erase_letter};
        case SDLK_LEFT:
            return ScreenAction{Command::pick_sign, wrapped(sign - 1, PLAYER_SIGNS)};
        case SDLK_RIGHT:
            return ScreenAction{Command::pick_sign, wrapped(sign + 1, PLAYER_SIGNS)};
        default:
            return ScreenAction{};
    }
}

}  // namespace

// Removes a whole UTF-8 character: continuation bytes go first, then the lead or ASCII byte. From
// "a가", bytes 61 EA B0 80, it takes 80, B0 and EA and leaves "a". Empty text stays empty.
std::string without_last_character(std::string text) {
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) {
        text.pop_back();
    }
    if (!text.empty()) {
        text.pop_back();
    }
    return text;
}

// Gathers this file's fixed texts, some message wording that has no constant here, and the Hangul
// letters shown during composing. Names the players type are not among them.
std::vector<std::string> players_screen_texts() {
    std::vector<std::string> texts;
    for (const std::string_view text :
         {TITLE,        CHOOSE_HINT,  RENAME_HINT,        REMOVE_HINT,   NEW_PLAYER_TEXT,
          BACK_TEXT,    RENAME_TEXT,  REMOVE_TEXT,        QUESTION_TAIL, QUESTION_NOTE,
          YES_TEXT,     NO_TEXT,      CHANGE_PLAYER_TEXT, HONORIFIC,     NEW_TITLE,
          RENAME_TITLE, NAME_CAPTION, NAME_PLACEHOLDER,   SIGNS_CAPTION, SAVE_TEXT,
          CANCEL_TEXT}) {
        texts.emplace_back(text);
    }
    texts.emplace_back(
        "번 이름에 쓸 수 없는 글자가 있습니다. 이름은 자까지 쓸 수 있습니다. 같은 "
        "이름이 벌써 있습니다.");
    // The letters of Hangul Compatibility Jamo (U+3131 to U+318E), which the input method shows
    // before a syllable is whole.
    std::string jamo;
    for (char32_t point = 0x3131; point <= 0x318E; ++point) {
        // Encodes the point as three UTF-8 bytes holding four, six and six bits: 0x3131 becomes E3
        // 84 B1. The pattern holds for points from 0x800 to 0xFFFF, so a range outside it would
        // need another one.
        jamo += static_cast<char>(0xE0 | (point >> 12));
        jamo += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        jamo += static_cast<char>(0x80 | (point & 0x3F));
    }
    texts.push_back(std::move(jamo));
    return texts;
}

void paint_player_sign(Canvas& screen, int sign, const Rect& square) {
    // A sign outside the range is drawn as the first or last one, which keeps the colour index
    // between 0 and PLAYER_SIGNS - 1.
    const int index = std::clamp(sign, 0, PLAYER_SIGNS - 1);
    screen.fill_rounded_rect(square, SIGN_COLORS[static_cast<std::size_t>(index)], square.w / 4);
    const int cx = square.centerx();
    const int cy = square.centery();
    // The shape scales with the square: at 72 pixels wide r is 21 and stroke is 9, so a dot is 42
    // across. The minimum of 4 keeps strokes visible on small signs.
    const int r = square.w * 3 / 10;
    const int stroke = std::max(4, square.w / 8);
    switch (sign_shape(index)) {
        case SignShape::dot:
            screen.fill_rounded_rect(Rect::centered_at(2 * r, 2 * r, cx, cy), COLORS.WHITE, r);
            break;
        case SignShape::plus:
            screen.fill_rounded_rect(Rect::centered_at(2 * r, stroke, cx, cy), COLORS.WHITE,
                                     stroke / 2);
            screen.fill_rounded_rect(Rect::centered_at(stroke, 2 * r, cx, cy), COLORS.WHITE,
                                     stroke / 2);
            break;
        case SignShape::ring:
            screen.outline_rounded_rect(Rect::centered_at(2 * r, 2 * r, cx, cy), COLORS.WHITE, r,
                                        stroke);
            break;
        case SignShape::bars:
            // The outer bars are moved in by half a stroke, to end at about r: with r 21 and
            // stroke 9 the centres lie at -17, 0 and 17.
            for (const int dy : {-r + stroke / 2, 0, r - stroke / 2}) {
                screen.fill_rounded_rect(Rect::centered_at(2 * r, stroke, cx, cy + dy),
                                         COLORS.WHITE, stroke / 2);
            }
            break;
    }
}

namespace {

// The sign of the player playing, at the menu's top left.
Rect playing_sign(const UIRenderer& ui) {
    // The band and change_player_button both start from this rectangle, so the button follows the
    // sign's size.
    const int side = ui.medium_line - 8;
    return {24, 16, side, side};
}

}  // namespace

// Under the name, clear of the settings' corner button on the right.
Rect change_player_button(const UIRenderer& ui) {
    Rect button = button_of(*ui.font_small, CHANGE_PLAYER_TEXT);
    button.x = 24;
    button.y = playing_sign(ui).bottom() + 12;
    return button;
}

void paint_menu_player_band(UIRenderer& ui, const Player& playing) {
    paint_button(ui.screen, *ui.font_small, CHANGE_PLAYER_TEXT, change_player_button(ui), false);
    const Rect sign = playing_sign(ui);
    paint_player_sign(ui.screen, playing.sign, sign);
    const int text_x = sign.right() + 14;
    // The settings' button is widest while it asks for its confirming press.
    const int room = settings_menu_button(ui, true).x - GAP - text_x;
    // The honorific is added before fitting, so its width counts too.
    const std::string name = fitted(*ui.font_medium, playing_name(playing), room);
    const TextSize size = ui.font_medium->text_size(name);
    ui.screen.draw_text(*ui.font_medium, name, COLORS.BLACK, text_x, sign.centery() - size.h / 2);
}

// Title and hint are set down from the top and the buttons up from the bottom; the cards share
// what lies between. The question is laid out whether or not it is open.
PlayersLayout players_layout(const UIRenderer& ui, int players) {
    const int width = ui.settings.SCREEN_WIDTH;
    const int height = ui.settings.SCREEN_HEIGHT;
    PlayersLayout layout;
    // These y values are the middles of text lines, as draw_centered expects, hence the half line
    // heights.
    layout.title_y = 24 + ui.large_line / 2;
    layout.hint_y = layout.title_y + ui.large_line / 2 + ui.small_line / 2;
    layout.back_button = button_of(*ui.font_small, BACK_TEXT);
    layout.back_button.x = MARGIN;
    layout.back_button.y = height - 24 - layout.back_button.h;
    layout.remove_button = button_of(*ui.font_small, REMOVE_TEXT);
    layout.remove_button.x = width - MARGIN - layout.remove_button.w;
    layout.remove_button.y = layout.back_button.y;
    layout.rename_button = button_of(*ui.font_small, RENAME_TEXT);
    layout.rename_button.x = layout.remove_button.x - GAP - layout.rename_button.w;
    layout.rename_button.y = layout.back_button.y;
    // The new-player card makes this at least 1, even for a negative count, so rows is never 0 in
    // the division below.
    const int cards = std::max(0, players) + 1;
    const int rows = (cards + COLUMNS - 1) / COLUMNS;
    const int top = layout.hint_y + ui.small_line / 2 + GAP;
    const int room = layout.back_button.y - GAP - top;
    // With a room of 400, 6 cards make 2 rows of (400 - 16) / 2 = 192, capped at 150; 21 cards
    // make 6 rows of (400 - 80) / 6 = 53. The floor of 1 keeps the height positive when the room
    // runs out.
    const int card_height = std::clamp((room - (rows - 1) * GAP) / rows, 1, TALLEST_CARD);
    layout.cards =
        get_grid_rects({MARGIN, top, width - 2 * MARGIN, room}, cards, COLUMNS, card_height, GAP);
    const int question_w = std::min(width - 2 * MARGIN, 900);
    // Adds up the lines that paint_players draws from the top of the box, with the same 30 and
    // GAP; the two have to change together.
    const int question_h =
        30 + ui.medium_line + GAP + ui.small_line + 2 * GAP + layout.back_button.h + 30;
    layout.question = Rect::centered_at(question_w, question_h, width / 2, height / 2);
    layout.yes_button = button_of(*ui.font_small, YES_TEXT);
    layout.no_button = button_of(*ui.font_small, NO_TEXT);
    const int buttons_y = layout.question.bottom() - 30 - layout.yes_button.h;
    layout.yes_button.x = width / 2 - GAP - layout.yes_button.w;
    layout.yes_button.y = buttons_y;
    layout.no_button.x = width / 2 + GAP;
    layout.no_button.y = buttons_y;
    return layout;
}

NameEntryLayout name_entry_layout(const UIRenderer& ui) {
    const int width = ui.settings.SCREEN_WIDTH;
    const int height = ui.settings.SCREEN_HEIGHT;
    NameEntryLayout layout;
    layout.title_y = 24 + ui.large_line / 2;
    const int field_w = std::min(width - 2 * MARGIN, 900);
    // Leaves a small line and 4 pixels above the field, where paint_name_entry writes the caption.
    const int field_top = layout.title_y + ui.large_line / 2 + GAP + ui.small_line + 4;
    layout.field = {(width - field_w) / 2, field_top, field_w, ui.medium_line + 36};
    // The line for a problem keeps its place even when there is none, so the signs do not move
    // when one appears.
    layout.problem_y = layout.field.bottom() + GAP + ui.small_line / 2;
    layout.signs_y = layout.problem_y + ui.small_line / 2 + GAP;
    // With 900 pixels and, say, 8 signs, (900 - 168) / 8 = 91 is cut to 72, and step is (900 - 72)
    // / 7 = 118. The first square starts at the field's left edge and the last ends at or just
    // before its right.
    const int side = std::min(72, (field_w - (PLAYER_SIGNS - 1) * 24) / PLAYER_SIGNS);
    const int step = (field_w - side) / (PLAYER_SIGNS - 1);
    const int signs_top = layout.signs_y + ui.small_line + GAP + 8;
    for (int sign = 0; sign < PLAYER_SIGNS; ++sign) {
        layout.signs.push_back({layout.field.x + sign * step, signs_top, side, side});
    }
    layout.save_button = button_of(*ui.font_small, SAVE_TEXT);
    layout.cancel_button = button_of(*ui.font_small, CANCEL_TEXT);
    // The lower of two places: clear below the signs, or near the bottom with two small lines left
    // free. On a low screen the signs decide.
    const int buttons_y = std::max(signs_top + side + 2 * GAP + 8,
                                   height - 24 - layout.save_button.h - 2 * ui.small_line);
    layout.save_button.x = width / 2 + GAP;
    layout.save_button.y = buttons_y;
    layout.cancel_button.x = width / 2 - GAP - layout.cancel_button.w;
    layout.cancel_button.y = buttons_y;
    return layout;
}

const GameScreen PLAYERS_SCREEN{PLAYERS_STATE, describe_players, paint_players,
                                press_players, players_key,      wheel_nothing};
const GameScreen NAME_ENTRY_SCREEN{NAME_ENTRY_STATE, describe_name_entry, paint_name_entry,
                                   press_name_entry, name_entry_key,      wheel_nothing};

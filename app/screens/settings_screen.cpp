/*
 * Draws the settings screen and the dialog for a game ended for today, and turns presses and keys
 * on the settings into commands. ROWS is the shared table: the layout, the painted choices, the
 * JSON calls and the list of texts are built from it, and a row's index in it is the number the
 * commands carry. A frame goes from describe_settings, which copies the choices out of the game
 * into the model, to paint_settings. Painting and pressing each compute settings_screen_layout
 * afresh from the same UIRenderer, so the places drawn and the places pressed agree. Nothing here
 * changes the game's options; presses and keys only return a ScreenAction.
 */
#include "screens/settings_screen.h"

#include <algorithm>
#include <array>

#include "keyboard_nav.h"
#include "records/json_reader.h"
#include "screens/game_view.h"
#include "screens/screen.h"
#include "senior_helpers.h"
#include "ui.h"

namespace {

constexpr std::string_view TITLE = "설정";
constexpr std::string_view KEYS_HINT = "↑↓ 고르기 · ←→ 바꾸기";
constexpr std::string_view BACK_TEXT = "처음으로 (Esc)";
constexpr std::string_view PREVIOUS_MARK = "◀";
constexpr std::string_view NEXT_MARK = "▶";
constexpr int MARGIN = 24;
constexpr int GAP = 12;
constexpr int PAD = 20;

// A choice among a fixed list, stopping at either end.
template <typename T, std::size_t N>
T stepped(const std::array<T, N>& choices, T current, int direction) {
    // A value missing from the list counts as the first one before the step is taken. With {0, a,
    // b}, an unknown value stepped by 1 gives a and by -1 gives 0; b stepped by 1 stays b, because
    // the index is clamped to 2.
    const auto found = std::find(choices.begin(), choices.end(), current);
    const int at = found == choices.end() ? 0 : static_cast<int>(found - choices.begin());
    return choices[static_cast<std::size_t>(
        std::clamp(at + direction, 0, static_cast<int>(N) - 1))];
}

// The 0 put before the minutes means no time limit and is shown as "끝까지", so a step back from
// SESSION_MINUTES_CHOICES[0] reaches it. The entries are named one by one, so a further choice of
// minutes has to be added here, with the array's size.
constexpr std::array<int, 5> SESSION_CHOICES{0, SESSION_MINUTES_CHOICES[0],
                                             SESSION_MINUTES_CHOICES[1], SESSION_MINUTES_CHOICES[2],
                                             SESSION_MINUTES_CHOICES[3]};
constexpr std::array<MessageTime, 3> MESSAGE_CHOICES{MessageTime::normal, MessageTime::slow,
                                                     MessageTime::until_press};

constexpr std::string_view message_choice(MessageTime time) {
    switch (time) {
        case MessageTime::slow:
            return "천천히";
        case MessageTime::until_press:
            return "누를 때까지";
        case MessageTime::normal:
            break;
    }
    // Outside the switch, so normal and a value that matches no case both read as "보통".
    return "보통";
}

// The order here is the order on the screen and the meaning of the row numbers in commands and in
// stepped_options_json. The lambdas are held as plain function pointers, so they cannot capture;
// whatever they need must come through the options.
const std::array<SettingRow, 4> ROWS{{
    {"한 번에", "정한 시간이 지나면 하던 단계까지 하고 마칩니다.",
     [](const PlayerOptions& o) {
         return o.session_minutes == 0 ? std::string("끝까지")
                                       : std::to_string(o.session_minutes) + "분";
     },
     [](PlayerOptions& o, int direction) {
         o.session_minutes = stepped(SESSION_CHOICES, o.session_minutes, direction);
     }},
    {"시작 단계", "단계를 고르면 새 게임이 그 단계부터 시작합니다.",
     [](const PlayerOptions& o) {
         return o.start_level == 0 ? std::string("이어서") : std::to_string(o.start_level) + "단계";
     },
     [](PlayerOptions& o, int direction) {
         // Level 0 means going on from where the player was and is shown as "이어서", so the range
         // has TOTAL_LEVELS + 1 values. A step back from 1 gives 0, and another stays at 0.
         o.start_level = std::clamp(o.start_level + direction, 0, TOTAL_LEVELS);
     }},
    {"알맞게 조절", "틀린 지시가 없으면 위로, 하나면 같은 단계, 둘 이상이면 아래 단계로 갑니다.",
     [](const PlayerOptions& o) {
         return std::string(o.adapt_levels ? SWITCH_ON_TEXT : SWITCH_OFF_TEXT);
     },
     [](PlayerOptions& o, int direction) { o.adapt_levels = direction > 0; }},
    {"메시지", "'누를 때까지'는 화면을 누르거나 키를 칠 때까지 메시지를 둡니다.",
     [](const PlayerOptions& o) { return std::string(message_choice(o.messages)); },
     [](PlayerOptions& o, int direction) {
         o.messages = stepped(MESSAGE_CHOICES, o.messages, direction);
     }},
}};

// Every choice a row can show, for the width of the choice boxes and the font.
std::vector<std::string> every_choice() {
    // Walks each row forward from default options and gathers what it shows. The walk never steps
    // back, so it meets a row's whole list only if the default is that row's first choice.
    std::vector<std::string> choices;
    for (const SettingRow& row : ROWS) {
        PlayerOptions options;
        // The choice is read before each step, which gives TOTAL_LEVELS + 1 readings, enough for
        // levels 0 to TOTAL_LEVELS. A shorter row stays on its last choice for the remaining
        // rounds, and the search below drops the repeats. A row with more choices than that would
        // need a longer walk.
        for (int i = 0; i <= TOTAL_LEVELS; ++i) {
            const std::string choice = row.choice(options);
            if (std::find(choices.begin(), choices.end(), choice) == choices.end()) {
                choices.push_back(choice);
            }
            row.step(options, 1);
        }
    }
    return choices;
}

// Gives only a size, with the corner at 0, 0; the caller sets x and y. A text of 100 by 20 with
// pads 22 and 10 gives 144 by 40.
Rect button_around(const Font& font, std::string_view text, int pad_x, int pad_y) {
    const TextSize size = font.text_size(text);
    return {0, 0, size.w + 2 * pad_x, size.h + 2 * pad_y};
}

void draw_centered_in(Canvas& screen, const Font& font, std::string_view text, const Rect& rect,
                      Color color) {
    const TextSize size = font.text_size(text);
    const Rect text_rect = Rect::centered_at(size.w, size.h, rect.centerx(), rect.centery());
    screen.draw_text(font, text, color, text_rect.x, text_rect.y);
}

}  // namespace

std::span<const SettingRow> setting_rows() {
    return ROWS;
}

namespace {

PlayerOptions options_of(std::string_view text) {
    const std::optional<JsonValue> value = read_json(text);
    // Text that cannot be read is handed on as a null pointer. The pointer otherwise refers to the
    // local value, so the options must be built before this returns.
    return options_from_json(value ? &*value : nullptr);
}

}  // namespace

std::string settings_rows_json(std::string_view options) {
    const PlayerOptions read = options_of(options);
    std::string out = "[";
    for (const SettingRow& row : ROWS) {
        // Anything beyond the opening bracket means a row has been written already, so the comma
        // goes before every row but the first.
        if (out.size() > 1) {
            out += ',';
        }
        out += "{\"label\":";
        append_json_string(out, row.label);
        out += ",\"explanation\":";
        append_json_string(out, row.explanation);
        out += ",\"choice\":";
        append_json_string(out, row.choice(read));
        out += '}';
    }
    out += ']';
    return out;
}

std::string stepped_options_json(std::string_view options, int row, int direction) {
    PlayerOptions read = options_of(options);
    // A row outside the table changes nothing, and the options are still written back as JSON. Any
    // direction below 0 is one step back; 0 and above are one step forward, so 5 moves by one
    // choice, not five.
    if (row >= 0 && row < static_cast<int>(ROWS.size())) {
        ROWS[static_cast<std::size_t>(row)].step(read, direction < 0 ? -1 : 1);
    }
    return options_json(read);
}

Rect settings_menu_button(const UIRenderer& ui, bool armed) {
    // The two captions differ in length, so the button's width depends on armed. Its right edge
    // stays MARGIN from the window's edge and the left edge moves, so a press must be tested with
    // the same armed value as was painted.
    Rect button =
        button_around(*ui.font_small, armed ? SETTINGS_CONFIRM_TEXT : SETTINGS_BUTTON_TEXT, 22, 10);
    button.x = ui.settings.SCREEN_WIDTH - MARGIN - button.w;
    button.y = MARGIN;
    return button;
}

void paint_settings_menu_button(UIRenderer& ui, bool armed) {
    const Rect button = settings_menu_button(ui, armed);
    ui.screen.panel(button, armed ? COLORS.SOFT_BLUE : COLORS.WHITE,
                    armed ? COLORS.HEADER : COLORS.PANEL_BORDER, 14, armed ? 3 : 2);
    draw_centered_in(ui.screen, *ui.font_small,
                     armed ? SETTINGS_CONFIRM_TEXT : SETTINGS_BUTTON_TEXT, button, COLORS.BLACK);
}

SettingsScreenLayout settings_screen_layout(const UIRenderer& ui) {
    const int width = ui.settings.SCREEN_WIDTH;
    const int height = ui.settings.SCREEN_HEIGHT;
    SettingsScreenLayout layout;
    // At least 30 pixels stay free on each side: a width of 1280 gives a board of 1160 starting at
    // 60, and a width of 1024 gives 964 starting at 30.
    const int board_width = std::min(1160, width - 60);
    const int left = (width - board_width) / 2;
    // The title and the way back share the top line.
    Rect back = button_around(*ui.font_medium, BACK_TEXT, 24, 6);
    back.x = left + board_width - back.w;
    back.y = MARGIN;
    layout.back_button = back;
    layout.title_y = back.centery();
    layout.hint_y = back.centery();

    // One width for all rows, from the widest choice of any of them, keeps the arrows in line and
    // stops them from moving under the finger as a choice changes.
    int widest = 0;
    for (const std::string& choice : every_choice()) {
        widest = std::max(widest, ui.font_medium->text_size(choice).w);
    }
    const int control_h = ui.medium_line;
    const int arrow_w = control_h + 8;
    const int choice_w = widest + 2 * PAD;
    const int rows = static_cast<int>(ROWS.size());
    // The control's height, one small line for the explanation, and 28 pixels of spacing. With a
    // control of 40 and a small line of 24 this is 92.
    const int natural = 2 * GAP / 2 + control_h + ui.small_line + 2 * 8;
    const int top = back.bottom() + GAP;
    // More rows than fit at their natural height share the room there is.
    const int room = (height - MARGIN - top - GAP * (rows - 1)) / rows;
    // Only the height of the row's panel gives way in a low window; the controls and texts keep
    // their size.
    const int row_h = std::min(natural, room);
    for (int i = 0; i < rows; ++i) {
        SettingsRowPlaces places;
        places.row = {left, top + i * (row_h + GAP), board_width, row_h};
        const int control_y = places.row.y + 8;
        // Placed from the right edge inwards, since each x depends on the one before. With the
        // row's right edge at 1220, arrows 48 wide and a choice 200 wide, next starts at 1152,
        // choice at 940 and previous at 880.
        places.next = {places.row.right() - PAD - arrow_w, control_y, arrow_w, control_h};
        places.choice = {places.next.x - GAP - choice_w, control_y, choice_w, control_h};
        places.previous = {places.choice.x - GAP - arrow_w, control_y, arrow_w, control_h};
        layout.rows.push_back(places);
    }
    // Under the rows, at their right, where the smallest window still has room.
    layout.replication_button = button_around(*ui.font_small, REPLICATION_BUTTON_TEXT, 22, 10);
    layout.replication_button.x = left + board_width - layout.replication_button.w;
    // Takes the last row's place, so the table must hold at least one row; the division by rows
    // above and paint_settings rely on that too.
    layout.replication_button.y = layout.rows.back().row.bottom() + GAP;
    return layout;
}

std::vector<std::string> done_for_today_lines(long long minutes, int instructions) {
    return {std::to_string(minutes) + "분 동안 지시 " + std::to_string(instructions) +
                "개를 하셨습니다.",
            "이어서 하기로 다음 단계부터 하실 수 있습니다."};
}

std::string next_level_line(int level) {
    return "다음은 " + std::to_string(level) + "단계입니다.";
}

std::vector<std::string> settings_screen_texts() {
    // The lines that carry numbers are built with 0, so they bring in their fixed words and no
    // digit but 0.
    std::vector<std::string> texts{std::string(TITLE),
                                   std::string(KEYS_HINT),
                                   std::string(BACK_TEXT),
                                   std::string(PREVIOUS_MARK),
                                   std::string(NEXT_MARK),
                                   std::string(SETTINGS_BUTTON_TEXT),
                                   std::string(SETTINGS_CONFIRM_TEXT),
                                   std::string(DONE_FOR_TODAY_TITLE),
                                   next_level_line(0)};
    for (const std::string& line : done_for_today_lines(0, 0)) {
        texts.push_back(line);
    }
    for (const SettingRow& row : ROWS) {
        texts.emplace_back(row.label);
        texts.emplace_back(row.explanation);
    }
    for (const std::string& choice : every_choice()) {
        texts.push_back(choice);
    }
    return texts;
}

namespace {

void describe_settings(const GameView& game, ScreenModel& model) {
    SettingsModel settings;
    for (const SettingRow& row : ROWS) {
        // Pushed in the order of ROWS, because paint_settings takes the choice for row i from
        // index i.
        settings.choices.push_back(row.choice(game.options()));
    }
    settings.focus = game.settings_focus();
    // The same test decides in press_settings and settings_keys whether the button and its key
    // answer, so what is drawn and what works must change together.
    settings.replication = game.replication_desk() != nullptr;
    model.settings = std::move(settings);
}

void paint_settings(ScreenPainter& painter, const ScreenModel& model) {
    // A model without settings was not filled by describe_settings, and there is nothing to draw.
    if (!model.settings) {
        return;
    }
    UIRenderer& ui = painter.ui;
    Canvas& screen = painter.canvas;
    const SettingsScreenLayout layout = settings_screen_layout(ui);
    const Rect& back = layout.back_button;
    const int left = layout.rows.front().row.x;
    const TextSize title = ui.font_large->text_size(TITLE);
    // title_y and hint_y are middles, so half the text's height is taken off; the large title and
    // the small hint then share the back button's middle line.
    screen.draw_text(*ui.font_large, TITLE, COLORS.BLACK, left, layout.title_y - title.h / 2);
    const TextSize hint = ui.font_small->text_size(KEYS_HINT);
    screen.draw_text(*ui.font_small, KEYS_HINT, COLORS.DARK_GRAY, left + title.w + 3 * GAP,
                     layout.hint_y - hint.h / 2);
    screen.panel(back, COLORS.WHITE, COLORS.PANEL_BORDER, 14, 3);
    draw_centered_in(screen, *ui.font_medium, BACK_TEXT, back, COLORS.BLACK);
    if (model.settings->replication) {
        screen.panel(layout.replication_button, COLORS.WHITE, COLORS.PANEL_BORDER, 14, 3);
        draw_centered_in(screen, *ui.font_small, REPLICATION_BUTTON_TEXT, layout.replication_button,
                         COLORS.BLACK);
    }

    for (std::size_t i = 0; i < layout.rows.size(); ++i) {
        const SettingsRowPlaces& places = layout.rows[i];
        const SettingRow& row = ROWS[i];
        screen.panel(places.row, COLORS.WHITE, COLORS.PANEL_BORDER, 16, 2);
        const TextSize label = ui.font_medium->text_size(row.label);
        // The label is centred on the choice box rather than on the row, because the explanation
        // takes the space from the box's bottom edge down.
        screen.draw_text(*ui.font_medium, row.label, COLORS.BLACK, places.row.x + PAD,
                         places.choice.centery() - label.h / 2);
        screen.draw_text(*ui.font_small, row.explanation, COLORS.DARK_GRAY, places.row.x + PAD,
                         places.choice.bottom());
        for (const auto& [rect, mark] :
             {std::pair{places.previous, PREVIOUS_MARK}, std::pair{places.next, NEXT_MARK}}) {
            screen.panel(rect, COLORS.SOFT_BLUE, COLORS.HEADER, 12, 2);
            draw_centered_in(screen, *ui.font_small, mark, rect, COLORS.HEADER);
        }
        screen.panel(places.choice, COLORS.SOFT_BLUE, COLORS.HEADER, 12, 2);
        draw_centered_in(screen, *ui.font_medium, model.settings->choices[i], places.choice,
                         COLORS.BLACK);
    }
    // Drawn after all the rows so that no later panel covers the ring. A focus outside the rows
    // draws none.
    const int focus = model.settings->focus;
    if (focus >= 0 && focus < static_cast<int>(layout.rows.size())) {
        draw_rect_focus(screen, layout.rows[static_cast<std::size_t>(focus)].row, COLORS.ACCENT,
                        FOCUS_RING_REACH);
    }
}

ScreenAction press_settings(const ScreenInput& input, Point pos) {
    const SettingsScreenLayout layout = settings_screen_layout(input.ui);
    if (layout.back_button.contains(pos.x, pos.y)) {
        return {Command::back};
    }
    // The layout always places this button, even when it is not painted, so the desk is checked
    // first; otherwise an empty spot would answer.
    if (input.game.replication_desk() != nullptr &&
        layout.replication_button.contains(pos.x, pos.y)) {
        return {Command::replication};
    }
    for (std::size_t i = 0; i < layout.rows.size(); ++i) {
        const SettingsRowPlaces& places = layout.rows[i];
        const auto row = static_cast<long long>(i);
        // The arrows lie inside the row's rectangle, so they are tested before it. A press on the
        // choice box or the texts falls through to the row and only moves the focus.
        if (places.previous.contains(pos.x, pos.y)) {
            return {Command::previous_choice, row};
        }
        if (places.next.contains(pos.x, pos.y)) {
            return {Command::next_choice, row};
        }
        if (places.row.contains(pos.x, pos.y)) {
            return {Command::focus_setting, row};
        }
    }
    return {};
}

std::optional<ScreenAction> settings_keys(const ScreenInput& input, SDL_Keycode key) {
    const int focus = input.game.settings_focus();
    switch (key) {
        case SDLK_UP:
            // The new focus is sent without a range check: up from row 0 sends -1, and down from
            // the last row sends 4. Keeping it within the rows is left to whoever carries out the
            // command.
            return ScreenAction{Command::focus_setting, focus - 1};
        case SDLK_DOWN:
            return ScreenAction{Command::focus_setting, focus + 1};
        case SDLK_LEFT:
            return ScreenAction{Command::previous_choice, focus};
        case SDLK_RIGHT:
        case SDLK_SPACE:
        case SDLK_RETURN:
            return ScreenAction{Command::next_choice, focus};
        case SDLK_ESCAPE:
        case SDLK_s:
            return ScreenAction{Command::back};
        case SDLK_c:
            // Without a desk the key gives an empty action, as the button gives none, and is still
            // taken as handled.
            return input.game.replication_desk() != nullptr ? ScreenAction{Command::replication}
                                                            : ScreenAction{};
        default:
            // No other key of the menu's (a game, the guide) reaches past the settings.
            return ScreenAction{};
    }
}

void describe_done_for_today(const GameView& game, ScreenModel& model) {
    model.dialog = DialogKind::done_for_today;
    model.summary_lines = game.summary_lines();
}

void paint_done_for_today(ScreenPainter& painter, const ScreenModel& model) {
    // The page shows it as its own dialog.
    if (!painter.web_build) {
        painter.ui._draw_overlay_summary(DONE_FOR_TODAY_TITLE, COLORS.HEADER, model.summary_lines,
                                         "menu");
    }
}

}  // namespace

// The entries go by position: state, describe, paint, press, keys, wheel.
const GameScreen SETTINGS_SCREEN{SETTINGS_STATE, describe_settings, paint_settings,
                                 press_settings, settings_keys,     wheel_nothing};
// Has no press or key handling of its own and uses the shared press_taps and no_own_keys, unlike
// the settings above.
const GameScreen DONE_FOR_TODAY_SCREEN{DONE_FOR_TODAY_STATE, describe_done_for_today,
                                       paint_done_for_today, press_taps,
                                       no_own_keys,          wheel_nothing};

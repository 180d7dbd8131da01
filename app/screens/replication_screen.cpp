/*
 * Draws the page that sets up sending records to a server and turns clicks and keys on it into
 * commands, changing no state itself. The game's ReplicationDesk is the source: replication_model
 * flattens it into ready-to-draw text with the password already masked, and paint_replication
 * draws from that model alone. Painting and clicking both call replication_layout with the same
 * renderer, so what is drawn and what can be pressed stay in the same place. The desk is in one of
 * three modes, checked in this order: the consent notice is open, a field is being edited, or rows
 * are being browsed. REPLICATION_SCREEN at the end ties the functions together for the rest of the
 * game.
 */
#include "screens/replication_screen.h"

#include <algorithm>

#include "keyboard_nav.h"
#include "screens/game_view.h"
#include "screens/records_screen.h"
#include "screens/screen.h"
#include "senior_helpers.h"
#include "ui.h"

namespace {

constexpr std::string_view TITLE = "기관 서버로 기록 보내기";
constexpr std::string_view BACK_TEXT = "설정으로 (Esc)";
constexpr std::string_view INTRO =
    "켜 두면 기록과 사람 이름을 기관 서버로 보냅니다. 꺼 두면 아무것도 보내지 않습니다.";
// The order here is the field index used throughout: form_field, FIELD_HINTS, the layout's rows
// and the model's texts all follow it. The password must stay last, because replication_model
// masks index REPLICATION_FIELDS - 1.
constexpr std::array<std::string_view, REPLICATION_FIELDS> FIELD_LABELS{
    "서버 주소", "데이터베이스", "이 기기의 사용자", "비밀번호"};
// What a field's empty box shows, in grey.
constexpr std::array<std::string_view, REPLICATION_FIELDS> FIELD_HINTS{
    "예: https://서버:6984", "예: centre", "예: tablet-1", ""};
constexpr std::string_view SWITCH_LABEL = "보내기";
constexpr std::string_view SWITCH_ON = "켜짐";
constexpr std::string_view SWITCH_OFF = "꺼짐";
constexpr std::string_view SYNC_TEXT = "지금 맞추기";
// Drawn once for each character of the password, so the secret's length shows but not its letters.
constexpr std::string_view PASSWORD_DOT = "*";
constexpr std::string_view NEVER = "마지막으로 맞춘 때: 아직 없음";
constexpr std::string_view LAST_SUCCESS = "마지막으로 맞춘 때: ";
constexpr std::string_view WAITING = "보낼 기록: ";
constexpr std::string_view WAITING_UNIT = "개";
constexpr std::string_view NO_ERROR = "문제 없음";
constexpr std::string_view OFF_STATUS = "꺼져 있습니다. 아무것도 보내지 않습니다.";
constexpr std::string_view NOTICE_TITLE = "기관 서버로 기록을 보낼까요?";
constexpr std::array<std::string_view, 4> NOTICE_LINES{
    "보내는 것: 이 기기의 모든 기록(날짜와 시각, 단계, 누른 수, 걸린 시간)과 사람의 이름과 표시.",
    "건강과 관련된 정보입니다. 본인(또는 보호자)의 동의를 받은 뒤에 켜 주세요.",
    "이 기기의 파일은 그대로 남습니다. 끄면 곧바로 보내기를 멈춥니다.",
    "비밀번호는 이 기기에만 적어 두고, 화면과 기록에는 나오지 않습니다."};
constexpr std::string_view DESTINATION_STEM = "보내는 곳: ";
constexpr std::string_view DESTINATION_JOIN = ", 데이터베이스 ";
constexpr std::string_view NOTICE_YES = "켜기 (Enter)";
constexpr std::string_view NOTICE_NO = "그만두기 (Esc)";
// Shared by the notice's height in replication_layout and the cut-off in paint_replication, so
// that wrapped text can't run into the two answer buttons.
constexpr int NOTICE_ROOM_LINES = 8;
constexpr int MARGIN = 24;
constexpr int GAP = 12;
constexpr int PAD = 20;

// Only the size is meaningful: the rectangle sits at 0, 0 and the caller moves it into place, or
// reads just its width.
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

// Counts characters, not bytes: a UTF-8 continuation byte has the form 10xxxxxx, so masking with
// 0xC0 gives 0x80 and it is skipped. "한a" is four bytes but gives two dots.
std::string dots(std::string_view text) {
    std::string shown;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) {
            shown += PASSWORD_DOT;
        }
    }
    return shown;
}

// The text whole when it fits in `width`, else cut in its middle.
std::string fitted(const Font& font, const std::string& text, int width) {
    return font.text_size(text).w <= width ? text : cut_by_characters(font, text, width);
}

// The newest end of a text that is wider than `room`, so that what is typed stays in sight.
std::string tail_that_fits(const Font& font, const std::string& text, int room) {
    // Cuts whole characters off the front until the rest fits, measuring again after each one. If
    // not even the last character fits, cut reaches the text's size and the result is empty, which
    // also ends the loop.
    std::size_t cut = 0;
    std::string shown = text;
    while (font.text_size(shown).w > room && cut < text.size()) {
        cut += 1;
        // Steps over the continuation bytes of the character just cut, so that the remainder never
        // starts in the middle of a UTF-8 sequence. For "한a" cut goes from 0 to 1 and then on to
        // 3.
        while (cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
            cut += 1;
        }
        shown = text.substr(cut);
    }
    return shown;
}

}  // namespace

// Gives a reference into the form, so a caller can change the field through it. Any index other
// than 0, 1 or 2 lands on the password, so callers must keep the index in range themselves.
std::string& form_field(ReplicationForm& form, int field) {
    switch (field) {
        case 0:
            return form.settings.server;
        case 1:
            return form.settings.database;
        case 2:
            return form.settings.user;
        default:
            return form.settings.password;
    }
}

// Gives one line when sending is off or no status is known yet, otherwise three: the last success,
// the number waiting and the error. The error comes last because paint_replication colours the
// last line as the error.
std::vector<std::string> replication_status_lines(const std::optional<ReplicationStatus>& status,
                                                  bool enabled) {
    if (!enabled || !status) {
        return {std::string(OFF_STATUS)};
    }
    // "2026-03-02T10:20:00" as "2026-03-02 10:20".
    std::string when = status->last_success.substr(0, 16);
    // The length is checked first because the time may be empty or shorter than a full stamp;
    // position 10 is the one right after the ten characters of the date.
    if (when.size() > 10 && when[10] == 'T') {
        when[10] = ' ';
    }
    return {when.empty() ? std::string(NEVER) : std::string(LAST_SUCCESS) + when,
            std::string(WAITING) + std::to_string(status->waiting) + std::string(WAITING_UNIT),
            status->last_error.empty() ? std::string(NO_ERROR) : status->last_error};
}

// Builds everything the painter needs, so that painting never touches the desk. The password
// leaves here only as dots.
ReplicationModel replication_model(const ReplicationDesk& desk) {
    ReplicationModel model;
    // A copy, because form_field hands out a changeable reference and the desk is const here.
    ReplicationForm form = desk.form;
    for (int i = 0; i < REPLICATION_FIELDS; ++i) {
        const std::string& text = form_field(form, i);
        model.fields[static_cast<std::size_t>(i)] = i == REPLICATION_FIELDS - 1 ? dots(text) : text;
    }
    model.focus = desk.focus;
    model.editing = desk.editing;
    // Letters still being composed by the input method are masked too when the password is the
    // field being edited; otherwise they would be readable until they were committed.
    model.composition =
        desk.editing == REPLICATION_FIELDS - 1 ? dots(desk.composition) : desk.composition;
    model.enabled = desk.form.enabled;
    model.asking = desk.asking;
    // The destination is only filled in while the notice asks for consent, so the person sees the
    // server and database the answer is about.
    if (desk.asking) {
        model.destination = std::string(DESTINATION_STEM) + desk.form.settings.server +
                            std::string(DESTINATION_JOIN) + desk.form.settings.database;
    }
    model.status_lines = replication_status_lines(desk.status, desk.form.enabled);
    // A problem of the desk itself goes after the status lines, even when sending is off. Being
    // last, it is the line drawn in the error colour, ahead of any error in the status.
    if (!desk.problem.empty()) {
        model.status_lines.push_back(desk.problem);
    }
    // The status's own error counts only while sending is on, since replication_status_lines
    // doesn't show it otherwise. Without this condition the plain "off" line would be painted as
    // an error.
    model.status_has_error = !desk.problem.empty() ||
                             (desk.form.enabled && desk.status && !desk.status->last_error.empty());
    return model;
}

// Works out every rectangle from the screen size and the measured fonts, from top to bottom:
// heading, introduction, field rows, switch row, status, and then the notice centred over them. It
// holds no state, so equal settings and fonts give equal places.
ReplicationLayout replication_layout(const UIRenderer& ui) {
    const int width = ui.settings.SCREEN_WIDTH;
    const int height = ui.settings.SCREEN_HEIGHT;
    ReplicationLayout layout;
    // At most 1160 wide, with at least 30 left free on each side: a width of 1280 gives a board of
    // 1160 starting at 60, a width of 1000 gives 940 starting at 30.
    const int board_width = std::min(1160, width - 60);
    const int left = (width - board_width) / 2;
    Rect back = button_around(*ui.font_medium, BACK_TEXT, 24, 6);
    back.x = left + board_width - back.w;
    back.y = MARGIN;
    layout.back_button = back;
    layout.title_y = back.centery();
    layout.intro_y = back.bottom() + GAP + ui.small_line / 2;

    // The widest label decides where all the boxes begin, so that they line up in one column
    // whatever the font.
    int label_w = 0;
    for (const std::string_view label : FIELD_LABELS) {
        label_w = std::max(label_w, ui.font_medium->text_size(label).w);
    }
    const int row_h = ui.medium_line + 2 * 10;
    // The rows share what room there is between the introduction and the status, at most their
    // natural height.
    const int top = layout.intro_y + ui.small_line / 2 + GAP;
    const int status_h = 3 * ui.small_line + 2 * 12;
    // The status panel's least height and the bottom margin are set aside first, so the rows
    // shrink on a low screen rather than push the status off it.
    const int room = height - MARGIN - status_h - GAP - top;
    // One share for each field and one for the switch row; a step includes the gap below its row.
    // With a medium line of 40 the natural step is 60 + 12 = 72, but with four fields and a room
    // of 300 it becomes 300 / 5 = 60, leaving rows 48 high and boxes 36 high.
    const int step = std::min(row_h + GAP, room / (REPLICATION_FIELDS + 1));
    const int field_x = left + PAD + label_w + 2 * GAP;
    const int field_w = left + board_width - PAD - field_x;
    for (int i = 0; i < REPLICATION_FIELDS; ++i) {
        const auto at = static_cast<std::size_t>(i);
        layout.field_rows[at] = {left, top + i * step, board_width, step - GAP};
        layout.fields[at] = {field_x, layout.field_rows[at].y + 6, field_w,
                             layout.field_rows[at].h - 12};
    }
    layout.switch_row = {left, top + REPLICATION_FIELDS * step, board_width, step - GAP};
    // Wide enough for either word, so the button keeps its size when the switch is turned.
    int switch_w = 0;
    for (const std::string_view text : {SWITCH_ON, SWITCH_OFF}) {
        switch_w = std::max(switch_w, button_around(*ui.font_medium, text, PAD, 0).w);
    }
    layout.switch_button = {field_x, layout.switch_row.y + 6, switch_w, layout.switch_row.h - 12};
    const Rect sync = button_around(*ui.font_medium, SYNC_TEXT, PAD, 0);
    layout.sync_button = {layout.switch_row.right() - PAD - sync.w, layout.switch_button.y, sync.w,
                          layout.switch_button.h};
    layout.status_panel = {left, layout.switch_row.bottom() + GAP, board_width,
                           std::max(status_h, height - MARGIN - layout.switch_row.bottom() - GAP)};
    // Together with the line above, this keeps the height between three lines and four, plus
    // padding. The fourth is for the desk's problem. With a small line of 30 the panel is between
    // 114 and 144 high.
    layout.status_panel.h = std::min(layout.status_panel.h, status_h + ui.small_line);

    // The notice: its title, the destination and four lines, then its two answers.
    const int notice_w = std::min(board_width, width - 2 * MARGIN);
    // Room for its lines wrapped into eight.
    const int notice_h =
        ui.large_line + NOTICE_ROOM_LINES * ui.small_line + ui.medium_line + 2 * 10 + 5 * GAP;
    layout.notice = Rect::centered_at(notice_w, notice_h, width / 2, height / 2);
    Rect yes = button_around(*ui.font_medium, NOTICE_YES, 24, 10);
    Rect no = button_around(*ui.font_medium, NOTICE_NO, 24, 10);
    // Both answers stand on the notice's bottom edge, on either side of its centre, two gaps
    // apart.
    yes.y = no.y = layout.notice.bottom() - GAP - yes.h;
    yes.x = layout.notice.centerx() - GAP - yes.w;
    no.x = layout.notice.centerx() + GAP;
    layout.notice_yes = yes;
    layout.notice_no = no;
    return layout;
}

// Gathers the fixed texts this screen draws, together with its own button's text from elsewhere. A
// text added to the constants above has to be added here too. Texts that come from the form or the
// status are not covered.
std::vector<std::string> replication_screen_texts() {
    std::vector<std::string> texts;
    for (const std::string_view text : {TITLE,
                                        BACK_TEXT,
                                        INTRO,
                                        SWITCH_LABEL,
                                        SWITCH_ON,
                                        SWITCH_OFF,
                                        SYNC_TEXT,
                                        PASSWORD_DOT,
                                        NEVER,
                                        LAST_SUCCESS,
                                        WAITING,
                                        WAITING_UNIT,
                                        NO_ERROR,
                                        OFF_STATUS,
                                        NOTICE_TITLE,
                                        DESTINATION_STEM,
                                        DESTINATION_JOIN,
                                        NOTICE_YES,
                                        NOTICE_NO,
                                        REPLICATION_BUTTON_TEXT}) {
        texts.emplace_back(text);
    }
    for (const auto& list : {FIELD_LABELS, FIELD_HINTS}) {
        texts.insert(texts.end(), list.begin(), list.end());
    }
    texts.insert(texts.end(), NOTICE_LINES.begin(), NOTICE_LINES.end());
    return texts;
}

namespace {

// Leaves model.replication unset when the game has no desk, which paint_replication takes as
// nothing to draw.
void describe_replication(const GameView& game, ScreenModel& model) {
    if (const ReplicationDesk* desk = game.replication_desk()) {
        model.replication = replication_model(*desk);
    }
}

// Draws one box with its text, the letters being composed in another colour with a line under
// them, and the caret. The hint shows only in an empty box that isn't being edited.
void paint_field(Canvas& screen, const Font& font, const Rect& field, const std::string& text,
                 const std::string& composition, bool editing, std::string_view hint) {
    screen.panel(field, COLORS.WHITE, editing ? COLORS.HEADER : COLORS.PANEL_BORDER, 12,
                 editing ? 3 : 2);
    const int text_x = field.x + PAD;
    const int text_y = field.centery() - font.line_height() / 2;
    const int room = field.w - 2 * PAD;
    if (text.empty() && composition.empty()) {
        screen.draw_text(font, editing ? std::string_view() : hint, COLORS.DARK_GRAY, text_x,
                         text_y);
    }
    // While typing, the newest letters stay in sight; otherwise the text's two ends do.
    const std::string shown =
        editing ? tail_that_fits(font, text + composition, room) : fitted(font, text, room);
    // What is shown while editing is the end of text plus composition, so its last bytes belong to
    // the composition. With "ab" typed and "한" being composed, shown has 5 bytes, composed is 3
    // and typed is "ab". If the composition alone overflows the box, shown is shorter than it, and
    // the minimum keeps the subtraction below from wrapping around.
    const std::size_t composed = std::min(composition.size(), shown.size());
    const std::string typed = shown.substr(0, shown.size() - composed);
    screen.draw_text(font, typed, COLORS.BLACK, text_x, text_y);
    const int composing_x = text_x + font.text_size(typed).w;
    const int composing_w = font.text_size(shown.substr(typed.size())).w;
    if (composed > 0) {
        screen.draw_text(font, shown.substr(typed.size()), COLORS.HEADER, composing_x, text_y);
        screen.fill_rounded_rect({composing_x, text_y + font.line_height() - 6, composing_w, 4},
                                 COLORS.HEADER, 2);
    }
    if (editing) {
        // The caret follows the last visible letter. The text stops PAD before the box's edge,
        // which leaves room for the caret's 2 + 4 pixels.
        screen.fill_rounded_rect({composing_x + composing_w + 2, field.y + 10, 4, field.h - 20},
                                 COLORS.BLACK, 2);
    }
}

// Paints from back to front: the page, the focus ring, and then the notice over a veil, so the
// order of the blocks matters.
void paint_replication(ScreenPainter& painter, const ScreenModel& model) {
    if (!model.replication) {
        return;
    }
    const ReplicationModel& page = *model.replication;
    UIRenderer& ui = painter.ui;
    Canvas& screen = painter.canvas;
    const ReplicationLayout layout = replication_layout(ui);
    const int left = layout.field_rows.front().x;
    const TextSize title = ui.font_large->text_size(TITLE);
    screen.draw_text(*ui.font_large, TITLE, COLORS.BLACK, left, layout.title_y - title.h / 2);
    screen.panel(layout.back_button, COLORS.WHITE, COLORS.PANEL_BORDER, 14, 3);
    draw_centered_in(screen, *ui.font_medium, BACK_TEXT, layout.back_button, COLORS.BLACK);
    const TextSize intro = ui.font_small->text_size(INTRO);
    screen.draw_text(*ui.font_small, INTRO, COLORS.DARK_GRAY, left, layout.intro_y - intro.h / 2);

    for (std::size_t i = 0; i < layout.fields.size(); ++i) {
        const Rect& row = layout.field_rows[i];
        screen.panel(row, COLORS.SOFT_BLUE, COLORS.PANEL_BORDER, 16, 2);
        const TextSize label = ui.font_medium->text_size(FIELD_LABELS[i]);
        screen.draw_text(*ui.font_medium, FIELD_LABELS[i], COLORS.BLACK, row.x + PAD,
                         row.centery() - label.h / 2);
        const bool editing = page.editing == static_cast<int>(i);
        // The composition belongs to the field being edited alone; the other boxes get an empty
        // one.
        paint_field(screen, *ui.font_medium, layout.fields[i], page.fields[i],
                    editing ? page.composition : std::string(), editing, FIELD_HINTS[i]);
    }
    const Rect& row = layout.switch_row;
    screen.panel(row, COLORS.SOFT_BLUE, COLORS.PANEL_BORDER, 16, 2);
    const TextSize label = ui.font_medium->text_size(SWITCH_LABEL);
    screen.draw_text(*ui.font_medium, SWITCH_LABEL, COLORS.BLACK, row.x + PAD,
                     row.centery() - label.h / 2);
    screen.panel(layout.switch_button, page.enabled ? COLORS.HEADER : COLORS.WHITE, COLORS.HEADER,
                 12, 2);
    draw_centered_in(screen, *ui.font_medium, page.enabled ? SWITCH_ON : SWITCH_OFF,
                     layout.switch_button, page.enabled ? COLORS.WHITE : COLORS.BLACK);
    // Greyed while sending is off, though press_replication still reports a press on it.
    screen.panel(layout.sync_button, COLORS.WHITE,
                 page.enabled ? COLORS.HEADER : COLORS.PANEL_BORDER, 12, 2);
    draw_centered_in(screen, *ui.font_medium, SYNC_TEXT, layout.sync_button,
                     page.enabled ? COLORS.BLACK : COLORS.DARK_GRAY);

    const Rect& status = layout.status_panel;
    screen.panel(status, COLORS.WHITE, page.status_has_error ? COLORS.ERROR : COLORS.PANEL_BORDER,
                 16, 2);
    int y = status.y + 12;
    // A line is drawn only if its full height ends inside the panel, so nothing spills over the
    // border.
    for (std::size_t i = 0; i < page.status_lines.size() && y + ui.small_line <= status.bottom();
         ++i) {
        const bool error_line = page.status_has_error && i + 1 == page.status_lines.size();
        screen.draw_text(*ui.font_small,
                         fitted(*ui.font_small, page.status_lines[i], status.w - 2 * PAD),
                         error_line ? COLORS.ERROR : COLORS.BLACK, status.x + PAD, y);
        y += ui.small_line;
    }

    // No ring while the notice is open, since keys then answer the notice and don't move the
    // focus.
    const int focus = page.asking ? -1 : page.focus;
    if (focus >= 0 && focus < REPLICATION_FIELDS) {
        draw_rect_focus(screen, layout.field_rows[static_cast<std::size_t>(focus)], COLORS.ACCENT,
                        FOCUS_RING_REACH);
    } else if (focus == REPLICATION_SWITCH_ROW) {
        draw_rect_focus(screen, layout.switch_button, COLORS.ACCENT, FOCUS_RING_REACH);
    } else if (focus == REPLICATION_SYNC_ROW) {
        draw_rect_focus(screen, layout.sync_button, COLORS.ACCENT, FOCUS_RING_REACH);
    }

    if (page.asking) {
        // Nearly opaque, so the page behind stays faintly visible but the notice is what gets
        // read.
        screen.veil(COLORS.WHITE, 222);
        const Rect& notice = layout.notice;
        screen.panel(notice, COLORS.WHITE, COLORS.HEADER, 18, 3);
        int line_y = notice.y + GAP + ui.large_line / 2;
        const TextSize heading = ui.font_large->text_size(NOTICE_TITLE);
        screen.draw_text(*ui.font_large, NOTICE_TITLE, COLORS.BLACK,
                         notice.centerx() - heading.w / 2, line_y - heading.h / 2);
        line_y += ui.large_line / 2 + GAP;
        const int text_w = notice.w - 2 * PAD;
        std::vector<std::string> lines{page.destination};
        lines.insert(lines.end(), NOTICE_LINES.begin(), NOTICE_LINES.end());
        int shown = 0;
        for (const std::string& line : lines) {
            for (const std::string& part : wrap_guide_lines(line, *ui.font_small, text_w)) {
                // The count runs across all the lines, and the break leaves only the inner loop.
                // Later lines still enter it, but their first part raises the count past the limit
                // again, so nothing more is drawn.
                if (++shown > NOTICE_ROOM_LINES) {
                    break;
                }
                screen.draw_text(*ui.font_small, fitted(*ui.font_small, part, text_w), COLORS.BLACK,
                                 notice.x + PAD, line_y);
                line_y += ui.small_line;
            }
        }
        screen.panel(layout.notice_yes, COLORS.SOFT_BLUE, COLORS.HEADER, 14, 3);
        draw_centered_in(screen, *ui.font_medium, NOTICE_YES, layout.notice_yes, COLORS.BLACK);
        screen.panel(layout.notice_no, COLORS.WHITE, COLORS.PANEL_BORDER, 14, 3);
        draw_centered_in(screen, *ui.font_medium, NOTICE_NO, layout.notice_no, COLORS.BLACK);
    }
}

// Uses the same layout as the painter. While the notice is open only its two answers respond, and
// a press anywhere else gives an empty action, so the page behind can't be changed before the
// question is answered.
ScreenAction press_replication(const ScreenInput& input, Point pos) {
    const ReplicationLayout layout = replication_layout(input.ui);
    const ReplicationDesk* desk = input.game.replication_desk();
    if (desk != nullptr && desk->asking) {
        if (layout.notice_yes.contains(pos.x, pos.y)) {
            return {Command::confirm};
        }
        if (layout.notice_no.contains(pos.x, pos.y)) {
            return {Command::back};
        }
        return {};
    }
    if (layout.back_button.contains(pos.x, pos.y)) {
        return {Command::back};
    }
    // The whole row counts, label included, which gives a larger target than the box alone.
    for (std::size_t i = 0; i < layout.field_rows.size(); ++i) {
        if (layout.field_rows[i].contains(pos.x, pos.y)) {
            return {Command::press_row, static_cast<long long>(i)};
        }
    }
    if (layout.switch_button.contains(pos.x, pos.y)) {
        return {Command::press_row, REPLICATION_SWITCH_ROW};
    }
    if (layout.sync_button.contains(pos.x, pos.y)) {
        return {Command::press_row, REPLICATION_SYNC_ROW};
    }
    return {};
}

// Each path returns a value: a key without a meaning in the current mode gives an empty action,
// not an empty optional. The notice is checked before editing, so it takes the keys even if a
// field were still marked as edited.
std::optional<ScreenAction> replication_keys(const ScreenInput& input, SDL_Keycode key) {
    const ReplicationDesk* desk = input.game.replication_desk();
    if (desk == nullptr) {
        // Without a desk there is nothing to operate, so any key leads back.
        return ScreenAction{Command::back};
    }
    if (desk->asking) {
        switch (key) {
            case SDLK_RETURN:
            case SDLK_KP_ENTER:
                return ScreenAction{Command::confirm};
            case SDLK_ESCAPE:
                return ScreenAction{Command::back};
            default:
                return ScreenAction{};
        }
    }
    // While a field is edited, letters arrive as text, not as keys.
    if (desk->editing >= 0) {
        switch (key) {
            case SDLK_RETURN:
            case SDLK_KP_ENTER:
            case SDLK_TAB:
                // Sends the same command as pressing the edited row again, with the field's own
                // index rather than the focus.
                return ScreenAction{Command::press_row, desk->editing};
            case SDLK_ESCAPE:
                return ScreenAction{Command::back};
            case SDLK_BACKSPACE:
                return ScreenAction{Command::erase_letter};
            default:
                return ScreenAction{};
        }
    }
    switch (key) {
        case SDLK_UP:
            // The focus stops at both ends and doesn't wrap: Up on row 0 stays at 0, and Down or
            // Tab on the last row stays there.
            return ScreenAction{Command::focus_row, std::max(0, desk->focus - 1)};
        case SDLK_DOWN:
        case SDLK_TAB:
            return ScreenAction{Command::focus_row,
                                std::min(REPLICATION_ROWS - 1, desk->focus + 1)};
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
        case SDLK_SPACE:
            return ScreenAction{Command::press_row, desk->focus};
        case SDLK_ESCAPE:
        // The letter C leads back only while browsing. During editing the switch above has already
        // returned, so typing a "c" doesn't leave the page.
        case SDLK_c:
            return ScreenAction{Command::back};
        default:
            return ScreenAction{};
    }
}

}  // namespace

// The entries are matched by position: the state this screen serves, then describing, painting,
// pressing, keys and the wheel, which does nothing here.
const GameScreen REPLICATION_SCREEN{REPLICATION_STATE, describe_replication, paint_replication,
                                    press_replication, replication_keys,     wheel_nothing};

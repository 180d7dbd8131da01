#include "screens/records_screen.h"

#include <algorithm>

#include "constants.h"
#include "screens/game_view.h"
#include "screens/screen.h"
#include "ui.h"
#include "utf8_path.h"

// The text cut in its middle, by characters, around "…" to fit in `width`.
std::string cut_by_characters(const Font& font, const std::string& text, int width) {
    // Where each character starts, so that no cut falls inside one.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            starts.push_back(i);
        }
    }
    starts.push_back(text.size());
    const std::size_t characters = starts.size() - 1;
    for (std::size_t kept = characters; kept-- > 0;) {
        const std::size_t head = kept / 3;
        const std::size_t tail = kept - head;
        std::string shortened =
            text.substr(0, starts[head]) + "…" + text.substr(starts[characters - tail]);
        if (font.text_size(shortened).w <= width) {
            return shortened;
        }
    }
    return "…";
}

namespace {

constexpr std::string_view MENU_BUTTON_TEXT = "지난 기록 (R)";
constexpr std::string_view TITLE = "지난 기록";
constexpr std::string_view BACK_TEXT = "처음으로 (Esc)";
constexpr std::string_view REPORT_TEXT = "인쇄용으로 열기 (P)";
constexpr std::string_view CHART_CAPTION = "최근 14일, 날마다 한 지시 수";
constexpr std::string_view NO_RECORDS =
    "아직 기록이 없습니다. 게임을 한 번 하시면 여기에 보입니다.";
constexpr int MARGIN = 40;
constexpr int GAP = 16;

// The text as it fits in `width`: whole, or, for a folder, its first names and its last ones
// around "…" (the drive or the home, and the folders nearest the file, say the most), else cut
// by characters.
std::string fitted_line(const Font& font, const std::string& text, int width) {
    if (font.text_size(text).w <= width) {
        return text;
    }
    const std::size_t first_separator = text.find_first_of("/\\");
    if (first_separator == std::string::npos) {
        return cut_by_characters(font, text, width);
    }
    const char separator = text[first_separator];
    std::vector<std::string> names;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find(separator, start), text.size());
        names.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    const auto joined = [&](std::size_t head, std::size_t tail) {
        std::string line;
        for (std::size_t i = 0; i < head; ++i) {
            line += names[i] + separator;
        }
        line += "…";
        for (std::size_t i = names.size() - tail; i < names.size(); ++i) {
            line += separator + names[i];
        }
        return line;
    };
    // A leading separator leaves an empty first name: the first real one goes with it.
    std::size_t head = names.front().empty() ? 2 : 1;
    std::size_t tail = 1;
    if (head + tail >= names.size() || font.text_size(joined(head, tail)).w > width) {
        return cut_by_characters(font, text, width);
    }
    // Names are taken from the end first, then from the beginning, while they fit.
    for (bool grew = true; grew;) {
        grew = false;
        for (const bool at_end : {true, false}) {
            if (head + tail + 1 < names.size() &&
                font.text_size(joined(head + !at_end, tail + at_end)).w <= width) {
                (at_end ? tail : head) += 1;
                grew = true;
            }
        }
    }
    return joined(head, tail);
}

// A button of one line: the text with room around it.
Rect button_around(const Font& font, std::string_view text, int pad_x, int pad_y) {
    const TextSize size = font.text_size(text);
    return {0, 0, size.w + 2 * pad_x, size.h + 2 * pad_y};
}

void paint_button(Canvas& screen, const Font& font, std::string_view text, const Rect& rect,
                  Color fill, Color border, Color color) {
    screen.panel(rect, fill, border, 14, 3);
    const TextSize size = font.text_size(text);
    const Rect text_rect = Rect::centered_at(size.w, size.h, rect.centerx(), rect.centery());
    screen.draw_text(font, text, color, text_rect.x, text_rect.y);
}

void draw_centered(Canvas& screen, const Font& font, std::string_view text, int cx, int cy,
                   Color color) {
    const TextSize size = font.text_size(text);
    const Rect rect = Rect::centered_at(size.w, size.h, cx, cy);
    screen.draw_text(font, text, color, rect.x, rect.y);
}

void paint_chart(UIRenderer& ui, const RecordsSummary& summary, const Rect& chart) {
    Canvas& screen = ui.screen;
    const Font& small = *ui.font_small;
    screen.panel(chart, COLORS.WHITE, COLORS.PANEL_BORDER, 16, 2);
    screen.draw_text(small, CHART_CAPTION, COLORS.HEADER, chart.x + 24, chart.y + 10);
    const int days = std::max<int>(1, static_cast<int>(summary.days.size()));
    const int base = chart.bottom() - ui.small_line - 10;
    const int top = chart.y + 2 * ui.small_line + 14;
    const int step = (chart.w - 48) / days;
    const int bar_w = step * 3 / 5;
    long long most = 1;
    for (const DayCount& day : summary.days) {
        most = std::max(most, day.instructions);
    }
    screen.fill_rounded_rect({chart.x + 24, base, chart.w - 48, 2}, COLORS.PANEL_BORDER, 0);
    for (int i = 0; i < static_cast<int>(summary.days.size()); ++i) {
        const DayCount& day = summary.days[static_cast<std::size_t>(i)];
        const int cx = chart.x + 24 + step * i + step / 2;
        const int height = bar_height(day.instructions, most, base - top);
        if (height > 0) {
            screen.fill_rounded_rect({cx - bar_w / 2, base - height, bar_w, height}, COLORS.HEADER,
                                     4);
        }
        // A day without play shows only its date: fewer figures to read.
        if (day.instructions > 0) {
            draw_centered(screen, small, std::to_string(day.instructions), cx,
                          base - height - ui.small_line / 2 - 2, COLORS.BLACK);
        }
        const bool today = i + 1 == static_cast<int>(summary.days.size());
        draw_centered(screen, small, day.date.size() >= 10 ? day.date.substr(8, 2) : day.date, cx,
                      base + 6 + ui.small_line / 2, today ? COLORS.BLACK : COLORS.DARK_GRAY);
    }
}

void paint_figures(UIRenderer& ui, const RecordsSummary& summary, const Rect& figures) {
    Canvas& screen = ui.screen;
    std::vector<std::pair<std::string, std::string>> tiles = {
        {"가장 높은 단계", "단계 " + std::to_string(summary.highest_level)}};
    for (const StepAccuracy& accuracy : summary.accuracy) {
        const auto percent = accuracy.percent();
        tiles.emplace_back(std::to_string(accuracy.steps) + "개 지시 정확도",
                           percent ? std::to_string(*percent) + "%" : std::string("-"));
    }
    const int count = static_cast<int>(tiles.size());
    const int tile_w = (figures.w - GAP * (count - 1)) / count;
    for (int i = 0; i < count; ++i) {
        const Rect tile{figures.x + i * (tile_w + GAP), figures.y, tile_w, figures.h};
        screen.panel(tile, COLORS.SOFT_BLUE, COLORS.PANEL_BORDER, 16, 2);
        const auto& [label, value] = tiles[static_cast<std::size_t>(i)];
        draw_centered(screen, *ui.font_small, label, tile.centerx(), tile.y + 6 + ui.small_line / 2,
                      COLORS.DARK_GRAY);
        draw_centered(screen, *ui.font_medium, value, tile.centerx(),
                      tile.bottom() - 6 - ui.medium_line / 2, COLORS.BLACK);
    }
}

void paint_table(UIRenderer& ui, const RecordsSummary& summary, const Rect& table, int rows) {
    Canvas& screen = ui.screen;
    const Font& small = *ui.font_small;
    screen.panel(table, COLORS.WHITE, COLORS.PANEL_BORDER, 16, 2);
    // Columns as shares of the table's width: start, time taken, highest level, presses, end.
    constexpr int SHARES[] = {0, 30, 48, 64, 84};
    const auto column_x = [&](int column) { return table.x + 24 + (table.w - 48) * column / 100; };
    const std::vector<std::string> header = {"시작", "걸린 시간", "최고 단계", "맞음 / 틀림", "끝"};
    const int step = ui.small_line + 6;
    int y = table.y + 6;
    for (std::size_t c = 0; c < header.size(); ++c) {
        screen.draw_text(small, header[c], COLORS.HEADER, column_x(SHARES[c]), y);
    }
    y += step;
    const int shown = std::min<int>(rows, static_cast<int>(summary.sessions.size()));
    for (int r = 0; r < shown; ++r) {
        const SessionLine& session = summary.sessions[static_cast<std::size_t>(r)];
        const std::vector<std::string> cells = {
            korean_time(session.started), korean_duration(session.seconds),
            session.highest_level > 0 ? "단계 " + std::to_string(session.highest_level) : "-",
            std::to_string(session.correct) + " / " + std::to_string(session.wrong),
            session.completed ? "모두 마침" : "멈춤"};
        for (std::size_t c = 0; c < cells.size(); ++c) {
            screen.draw_text(small, cells[c], COLORS.BLACK, column_x(SHARES[c]), y);
        }
        y += step;
    }
}

// The note's lines, '\n' between them, in a panel where the table is, each shortened to fit.
void paint_note(UIRenderer& ui, const std::string& note, const Rect& place) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start <= note.size();) {
        const std::size_t end = std::min(note.find('\n', start), note.size());
        lines.push_back(note.substr(start, end - start));
        start = end + 1;
    }
    const int count = static_cast<int>(lines.size());
    Rect panel = place;
    panel.h = std::max(place.h, count * ui.small_line + 20);
    panel.y = place.bottom() - panel.h;
    ui.screen.panel(panel, COLORS.WHITE, COLORS.PANEL_BORDER, 16, 2);
    const int width = panel.w - 48;
    int y = panel.centery() - ui.small_line * (count - 1) / 2;
    for (const std::string& line : lines) {
        draw_centered(ui.screen, *ui.font_small, fitted_line(*ui.font_small, line, width),
                      panel.centerx(), y, COLORS.SUCCESS);
        y += ui.small_line;
    }
}

}  // namespace

std::vector<std::string> records_screen_texts() {
    std::vector<std::string> texts = {std::string(MENU_BUTTON_TEXT),
                                      std::string(TITLE),
                                      std::string(BACK_TEXT),
                                      std::string(REPORT_TEXT),
                                      std::string(NO_RECORDS),
                                      std::string(CHART_CAPTION),
                                      std::string(REPORT_OPENING),
                                      std::string(REPORT_OPENED),
                                      std::string(REPORT_SAVED),
                                      std::string(REPORT_FAILED),
                                      std::string(NEWEST_ROWS_ONLY),
                                      "가장 높은 단계 개 지시 정확도 % -",
                                      "시작 걸린 시간 최고 단계 맞음 / 틀림 끝 모두 마침 멈춤",
                                      korean_day("2026-12-13") + korean_day("2026-12-14"),
                                      korean_day("2026-12-15") + korean_day("2026-12-16"),
                                      korean_day("2026-12-17") + korean_day("2026-12-18"),
                                      korean_day("2026-12-19") + korean_time("2026-12-19 09:05:00"),
                                      korean_duration(5) + korean_duration(600),
                                      "…"};
    return texts;
}

std::string report_saved_note(const std::filesystem::path& folder) {
    return std::string(REPORT_SAVED) + "\n" + utf8_of(folder);
}

Rect records_menu_button(const UIRenderer& ui) {
    Rect rect = button_around(*ui.font_small, MENU_BUTTON_TEXT, 24, 12);
    rect.x = 24;
    rect.y = ui.settings.SCREEN_HEIGHT - 24 - rect.h;
    return rect;
}

void paint_records_menu_button(UIRenderer& ui) {
    paint_button(ui.screen, *ui.font_small, MENU_BUTTON_TEXT, records_menu_button(ui), COLORS.WHITE,
                 COLORS.PANEL_BORDER, COLORS.BLACK);
}

RecordsScreenLayout records_screen_layout(const UIRenderer& ui, int notes) {
    const int width = ui.settings.SCREEN_WIDTH;
    const int height = ui.settings.SCREEN_HEIGHT;
    RecordsScreenLayout layout;
    layout.title_y = 16 + ui.large_line / 2;
    int y = 16 + ui.large_line + 8;
    const int chart_h = 3 * ui.small_line + 24 + height / 10;
    layout.chart = {MARGIN, y, width - 2 * MARGIN, chart_h};
    y = layout.chart.bottom() + GAP;
    layout.figures = {MARGIN, y, width - 2 * MARGIN, ui.small_line + ui.medium_line + 12};
    y = layout.figures.bottom() + GAP;

    Rect back = button_around(*ui.font_medium, BACK_TEXT, 28, 2);
    Rect report = button_around(*ui.font_medium, REPORT_TEXT, 28, 2);
    const int buttons_y = height - 20 - back.h;
    const int total = back.w + GAP * 2 + report.w;
    back.x = width / 2 - total / 2;
    back.y = buttons_y;
    report.x = back.right() + GAP * 2;
    report.y = buttons_y;
    layout.back_button = back;
    layout.report_button = report;

    const int step = ui.small_line + 6;
    const int room = buttons_y - GAP - y - 10 - notes * (ui.small_line + 4);
    layout.table_rows = std::clamp(room / step - 1, 0, RECORD_SESSIONS);
    layout.table = {MARGIN, y, width - 2 * MARGIN, 10 + step * (layout.table_rows + 1)};
    return layout;
}

void paint_records_screen(UIRenderer& ui, const RecordsModel& model) {
    // The report's note takes the table's place; only the line about a big file goes under it.
    const RecordsScreenLayout layout = records_screen_layout(ui, model.summary.newest_only ? 1 : 0);
    const int middle = ui.settings.SCREEN_WIDTH / 2;
    draw_centered(ui.screen, *ui.font_large, TITLE, middle, layout.title_y, COLORS.BLACK);
    if (model.summary.has_records()) {
        paint_chart(ui, model.summary, layout.chart);
        paint_figures(ui, model.summary, layout.figures);
        // The note about the report takes the table's place: there is no room beside it for
        // a folder's line.
        if (model.note.empty()) {
            paint_table(ui, model.summary, layout.table, layout.table_rows);
        }
    } else {
        draw_centered(ui.screen, *ui.font_medium, NO_RECORDS, middle,
                      ui.settings.SCREEN_HEIGHT / 2 - ui.medium_line, COLORS.BLACK);
    }
    if (!model.note.empty()) {
        paint_note(ui, model.note, layout.table);
    }
    if (model.summary.newest_only) {
        draw_centered(ui.screen, *ui.font_small, NEWEST_ROWS_ONLY, middle,
                      layout.back_button.y - GAP - ui.small_line / 2, COLORS.DARK_GRAY);
    }
    paint_button(ui.screen, *ui.font_medium, BACK_TEXT, layout.back_button, COLORS.WHITE,
                 COLORS.PANEL_BORDER, COLORS.BLACK);
    paint_button(ui.screen, *ui.font_medium, REPORT_TEXT, layout.report_button, COLORS.SOFT_BLUE,
                 COLORS.HEADER, COLORS.BLACK);
}

namespace {

void describe_records(const GameView& game, ScreenModel& model) {
    model.records = RecordsModel{game.records(), game.records_note()};
}

void paint_records(ScreenPainter& painter, const ScreenModel& model) {
    if (model.records) {
        paint_records_screen(painter.ui, *model.records);
    }
}

// The screen's buttons only; a press elsewhere on it does nothing. The page shows its own records.
ScreenAction press_records(const ScreenInput& input, Point pos) {
    if (input.game.web_build()) {
        return {};
    }
    const RecordsScreenLayout layout = records_screen_layout(input.ui);
    if (layout.back_button.contains(pos.x, pos.y)) {
        return {Command::back};
    }
    if (layout.report_button.contains(pos.x, pos.y)) {
        return {Command::report};
    }
    return {};
}

}  // namespace

const GameScreen RECORDS_SCREEN{RECORDS_STATE, describe_records, paint_records,
                                press_records, no_own_keys,      wheel_nothing};

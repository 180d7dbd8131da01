/*
 * Paints the records screen and the menu button that leads to it, and turns presses and keys on it
 * into actions. Each frame records_model trims the full summary to what the chosen view needs,
 * describe_records adds the centre's source, and paint_records_screen draws the result. Presses
 * and keys become a ScreenAction, and moved_records_place works out the next view, month or page
 * from it. Painting and pressing both take their rectangles from records_screen_layout, so a
 * button has to get its place there to be drawn and pressed in the same spot.
 */
#include "screens/records_screen.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <span>

#include "constants.h"
#include "screens/game_view.h"
#include "screens/screen.h"
#include "ui.h"
#include "utf8_path.h"

// The text cut in its middle, by characters, around "…" to fit in `width`.
std::string cut_by_characters(const Font& font, const std::string& text, int width) {
    // Where each character starts, so that no cut falls inside one.
    std::vector<std::size_t> starts;
    // In UTF-8 the bytes after a character's first one look like 10xxxxxx, so a byte that fails
    // this test begins a character. A Hangul syllable of three bytes adds one entry here, not
    // three.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            starts.push_back(i);
        }
    }
    // The end of the text is stored as one more start, so that starts[characters - tail] is valid
    // when tail is 0 and gives an empty tail there.
    starts.push_back(text.size());
    const std::size_t characters = starts.size() - 1;
    // Tries the longest result first and drops one character more each time, so the first that
    // fits is the longest of this shape. The whole text is not tried here: callers measure it
    // before they call.
    for (std::size_t kept = characters; kept-- > 0;) {
        // A third of the kept characters comes from the beginning and the rest from the end. Of
        // "abcdefghij" with 9 kept, head is 3 and tail is 6, which gives "abc…efghij".
        const std::size_t head = kept / 3;
        const std::size_t tail = kept - head;
        std::string shortened =
            text.substr(0, starts[head]) + "…" + text.substr(starts[characters - tail]);
        if (font.text_size(shortened).w <= width) {
            return shortened;
        }
    }
    // Reached when not even "…" alone measures within the width, or when the text is empty and the
    // loop never runs.
    return "…";
}

namespace {

// The key in brackets does the same as the button. D is read by records_key below, so a changed
// letter there has to be changed here too.
constexpr std::string_view MENU_BUTTON_TEXT = "지난 기록 (R)";
constexpr std::string_view TITLE = "지난 기록";
constexpr std::string_view BACK_TEXT = "처음으로 (Esc)";
constexpr std::string_view REPORT_TEXT = "인쇄용으로 열기 (P)";
constexpr std::string_view CENTRE_TEXT = "기관 서버에서 보기 (D)";
constexpr std::string_view CENTRE_BACK_TEXT = "이 기기 기록 보기 (D)";
constexpr std::string_view CHART_CAPTION = "최근 14일, 날마다 한 지시 수";
constexpr std::string_view NO_RECORDS =
    "아직 기록이 없습니다. 게임을 한 번 하시면 여기에 보입니다.";
// MARGIN is the room left and right of the screen's contents; GAP parts the blocks, the tiles and
// the buttons from each other.
constexpr int MARGIN = 40;
constexpr int GAP = 16;

// The text as it fits in `width`: whole, or, for a folder, its first names and its last ones
// around "…" (the drive or the home, and the folders nearest the file, say the most), else cut
// by characters.
std::string fitted_line(const Font& font, const std::string& text, int width) {
    if (font.text_size(text).w <= width) {
        return text;
    }
    // A line counts as a folder as soon as it holds a slash of either kind, and the first one
    // found is taken as the separator for the whole text. The other kind then stays inside the
    // names.
    const std::size_t first_separator = text.find_first_of("/\\");
    if (first_separator == std::string::npos) {
        return cut_by_characters(font, text, width);
    }
    const char separator = text[first_separator];
    std::vector<std::string> names;
    // The bound is <= so that a text ending in a separator still gives its last, empty name. When
    // no separator is left, find gives npos, min turns it into the text's size, and start moves
    // past the end, which stops the loop.
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find(separator, start), text.size());
        names.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    // Builds the line for a trial number of first and last names without changing anything, so the
    // loop below can measure a longer line before it accepts it. Of "a/b/c/d", joined(1, 2) is
    // "a/…/c/d".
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
    // With two names, as in "a/b", nothing would be left for "…" to stand for; and if even the
    // shortest form is too wide, names are too coarse a unit. Both cases fall back to cutting by
    // characters.
    if (head + tail >= names.size() || font.text_size(joined(head, tail)).w > width) {
        return cut_by_characters(font, text, width);
    }
    // Names are taken from the end first, then from the beginning, while they fit.
    for (bool grew = true; grew;) {
        // Each round offers one name to the end and then one to the beginning, and the loop stops
        // after a round in which neither was taken. The test head + tail + 1 < names.size() keeps
        // at least one name hidden behind "…". With room enough, "a/b/c/d/e" goes from "a/…/e" to
        // "a/…/d/e" and then to "a/b/…/d/e".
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
    // Only the size is settled here. The corner stays at 0, 0 until the caller places the
    // rectangle.
    const TextSize size = font.text_size(text);
    return {0, 0, size.w + 2 * pad_x, size.h + 2 * pad_y};
}

void paint_button(Canvas& screen, const Font& font, std::string_view text, const Rect& rect,
                  Color fill, Color border, Color color) {
    screen.panel(rect, fill, border, 14, 3);
    const TextSize size = font.text_size(text);
    // The text is centred by its own measured size, so a button made wider than its text, as the
    // centre button can be, still shows it in the middle.
    const Rect text_rect = Rect::centered_at(size.w, size.h, rect.centerx(), rect.centery());
    screen.draw_text(font, text, color, text_rect.x, text_rect.y);
}

void draw_centered(Canvas& screen, const Font& font, std::string_view text, int cx, int cy,
                   Color color) {
    const TextSize size = font.text_size(text);
    const Rect rect = Rect::centered_at(size.w, size.h, cx, cy);
    screen.draw_text(font, text, color, rect.x, rect.y);
}

// The order has to follow the values of RecordsView: the painter compares a tab's index with the
// view's value, and both a press and a number key send that index as the view to show.
constexpr std::array<std::string_view, RECORDS_VIEWS> TAB_TEXTS = {
    "최근 14일 (1)", "달력 (2)", "8주 (3)", "게임 목록 (4)", "모두 보기 (5)"};
constexpr std::string_view PREVIOUS_TEXT = "이전 (←)";
constexpr std::string_view NEXT_TEXT = "다음 (→)";
// Sunday comes first because the index is also the calendar's column. paint_month compares these
// with the weekday cut out of korean_day's text, byte for byte, so the spelling has to agree with
// it.
constexpr std::array<std::string_view, 7> WEEKDAY_NAMES = {"일", "월", "화", "수",
                                                           "목", "금", "토"};
// The words of each header stand in the order in which the painting function fills a row's cells,
// and its SHARES array needs one entry for each of them.
constexpr std::string_view SESSIONS_HEADER[] = {"시작", "걸린 시간", "최고 단계", PRESSES_HEADER,
                                                "끝"};
constexpr std::string_view WEEKS_HEADER[] = {"주", "한 지시", "한 시간", CLEAN_LABEL, RIGHT_LABEL};
constexpr std::string_view PLAYERS_HEADER[] = {"이름",    "마지막 날", "이번 주",
                                               "이번 달", "최고 단계", "8주 동안"};
constexpr std::string_view FORTNIGHT_TIME = "14일 동안 한 시간";
constexpr std::string_view DONE_WORD = "모두 마침";
constexpr std::string_view STOPPED_WORD = "멈춤";

// A text on one line: a name may hold a line end or a tab.
std::string one_line(std::string text) {
    for (char& c : text) {
        // The cast matters: where char is signed, the bytes of a Korean letter are negative and
        // would pass for control characters. As unsigned they are 0x80 or more and stay untouched.
        if (static_cast<unsigned char>(c) < 0x20) {
            c = ' ';
        }
    }
    return text;
}

// "12월 19일": the day without its weekday.
std::string month_and_day(const std::string& date) {
    const std::string shown = korean_day(date);
    // The search runs from the end, since the weekday in its brackets comes last. A text without
    // it is given back whole.
    const std::size_t weekday = shown.rfind(" (");
    return weekday == std::string::npos ? shown : shown.substr(0, weekday);
}

// The plain way to shorten a cell or a sentence. fitted_line is the one that treats a slash as a
// folder's separator, which would be wrong for a player's name.
std::string cut_by_width(const Font& font, const std::string& text, int width) {
    return font.text_size(text).w <= width ? text : cut_by_characters(font, text, width);
}

std::string level_text(int level) {
    // A level of 0 or less means that none was reached, and shows as the NOT_YET text instead of a
    // number.
    return level > 0 ? "단계 " + std::to_string(level) : std::string(NOT_YET);
}

// The days of a date text, for the chart's labels: "19" and "토".
std::pair<std::string, std::string> day_and_weekday(const std::string& date) {
    const std::string shown = korean_day(date);  // "12월 19일 (토)"
    const std::size_t month_end = shown.find("월 ");
    const std::size_t day_end = shown.find("일 (");
    // A date that korean_day did not turn into the expected form is shown as it came, with no
    // weekday under it.
    if (month_end == std::string::npos || day_end == std::string::npos) {
        return {date, ""};
    }
    // The offsets count bytes: a Hangul syllable takes three, so "월 " is 4 long and "일 (" is 5. In
    // "12월 19일 (토)", 17 bytes long, month_end is 2 and day_end is 8: the number starts at 6 with
    // length 2, and the weekday starts at 13 with length 17 - 8 - 6 = 3, which leaves the closing
    // bracket out.
    return {shown.substr(month_end + 4, day_end - month_end - 4),
            shown.substr(day_end + 5, shown.size() - day_end - 6)};
}

// A table's rows at fixed shares of its width; `rows` includes the header, painted in the
// header's colour.
void paint_rows(UIRenderer& ui, const Rect& table, std::span<const int> shares,
                const std::vector<std::vector<std::string>>& rows, int step) {
    Canvas& screen = ui.screen;
    const Font& small = *ui.font_small;
    screen.panel(table, COLORS.WHITE, COLORS.PANEL_BORDER, 16, 2);
    // A share is where a column starts, in percent of the width inside the 24 pixel borders, not
    // how wide the column is. In a table 1048 wide, a share of 24 starts 24 + 1000 * 24 / 100 =
    // 264 pixels from the left edge.
    const auto column_x = [&](std::size_t column) {
        return table.x + 24 + (table.w - 48) * shares[column] / 100;
    };
    // A column reaches to the next one's start, the last to the inner right edge, less 8 pixels so
    // that neighbouring texts do not touch.
    const auto column_w = [&](std::size_t column) {
        const int end = column + 1 < shares.size() ? column_x(column + 1) : table.right() - 24;
        return end - column_x(column) - 8;
    };
    int y = table.y + 6;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // A row may have fewer cells than there are shares. paint_players relies on this: its last
        // column has a header but no text, and the bars go there.
        for (std::size_t c = 0; c < rows[r].size() && c < shares.size(); ++c) {
            screen.draw_text(small, cut_by_width(small, rows[r][c], column_w(c)),
                             r == 0 ? COLORS.HEADER : COLORS.BLACK, column_x(c), y);
        }
        // Nothing here compares y with the table's bottom, so the caller has to choose a step and
        // a number of rows that suit the table's height.
        y += step;
    }
}

void paint_chart(UIRenderer& ui, const RecordsSummary& summary, const Rect& chart) {
    Canvas& screen = ui.screen;
    const Font& small = *ui.font_small;
    screen.panel(chart, COLORS.WHITE, COLORS.PANEL_BORDER, 16, 2);
    screen.draw_text(small, CHART_CAPTION, COLORS.HEADER, chart.x + 24, chart.y + 8);
    // At least 1, because the step below divides by it; with no days the loop over them simply
    // draws nothing.
    const int days = std::max<int>(1, static_cast<int>(summary.days.size()));
    // Under the base line there is room for two lines of labels, the day's number and its weekday.
    // Above the highest bar, top leaves room for the caption and for the figure that stands on the
    // bar.
    const int base = chart.bottom() - 2 * ui.small_line - 8;
    const int top = chart.y + 2 * ui.small_line + 10;
    // Each day gets an equal slot and its bar fills three fifths of it. A chart 1200 wide with 14
    // days has slots of 1152 / 14 = 82 pixels and bars of 49.
    const int step = (chart.w - 48) / days;
    const int bar_w = step * 3 / 5;
    // Starts at 1 and not 0, so that a fortnight without any play still gives bar_height a scale
    // above zero.
    long long most = 1;
    for (const DayCount& day : summary.days) {
        most = std::max(most, day.instructions);
    }
    screen.fill_rounded_rect({chart.x + 24, base, chart.w - 48, 2}, COLORS.PANEL_BORDER, 0);
    for (int i = 0; i < static_cast<int>(summary.days.size()); ++i) {
        const DayCount& day = summary.days[static_cast<std::size_t>(i)];
        const int cx = chart.x + 24 + step * i + step / 2;
        // The bar's room is held at 0 or more, for a screen so low that the labels and the caption
        // leave none.
        const int height = bar_height(day.instructions, most, std::max(0, base - top));
        if (height > 0) {
            screen.fill_rounded_rect({cx - bar_w / 2, base - height, bar_w, height}, COLORS.HEADER,
                                     4);
        }
        // A day without play shows only its date: fewer figures to read.
        if (day.instructions > 0) {
            draw_centered(screen, small, std::to_string(day.instructions), cx,
                          base - height - ui.small_line / 2 - 2, COLORS.BLACK);
        }
        // The last day in the list is taken for today and gets the darker label, so the days have
        // to come oldest first and end with today.
        const bool today = i + 1 == static_cast<int>(summary.days.size());
        const Color color = today ? COLORS.BLACK : COLORS.DARK_GRAY;
        const auto [number, weekday] = day_and_weekday(day.date);
        draw_centered(screen, small, number, cx, base + 4 + ui.small_line / 2, color);
        draw_centered(screen, small, weekday, cx, base + 4 + ui.small_line * 3 / 2, color);
    }
}

void paint_figures(UIRenderer& ui, const RecordsSummary& summary, const Rect& figures) {
    Canvas& screen = ui.screen;
    long long seconds = 0;
    // The time tile adds up the same days that the chart shows, so the two agree.
    for (const DayCount& day : summary.days) {
        seconds += day.seconds;
    }
    const std::vector<std::pair<std::string_view, std::string>> tiles = {
        {"가장 높은 단계", level_text(summary.highest_level)},
        {CLEAN_LABEL, percent_text(summary.overall.clean_percent())},
        {RIGHT_LABEL, percent_text(summary.overall.percent())},
        {FORTNIGHT_TIME, korean_duration(seconds)}};
    const int count = static_cast<int>(tiles.size());
    // The gaps are taken off before dividing: four tiles in a width of 1200 have three gaps of 16,
    // so each is (1200 - 48) / 4 = 288 wide. A remainder of the division stays free at the right.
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

void paint_explain(UIRenderer& ui, const Rect& place) {
    const int width = place.w - 16;
    // draw_centered wants the middle of a line, so y starts half a line down and then moves by
    // whole lines. The layout's explain rectangle has room for these two.
    int y = place.y + ui.small_line / 2 + 2;
    for (const std::string_view sentence : {CLEAN_SENTENCE, RIGHT_SENTENCE}) {
        draw_centered(ui.screen, *ui.font_small,
                      cut_by_width(*ui.font_small, std::string(sentence), width), place.centerx(),
                      y, COLORS.DARK_GRAY);
        y += ui.small_line;
    }
}

// The line at the top of a view that goes back and forth, with its two buttons.
void paint_stepper(UIRenderer& ui, const RecordsScreenLayout& layout, const std::string& title) {
    // The title shares the buttons' middle line, and all three stay at the top of the content;
    // under_stepper gives what is left below them.
    const int cy = layout.previous_button.centery();
    draw_centered(ui.screen, *ui.font_medium, title, layout.content.centerx(), cy, COLORS.BLACK);
    paint_button(ui.screen, *ui.font_small, PREVIOUS_TEXT, layout.previous_button, COLORS.WHITE,
                 COLORS.PANEL_BORDER, COLORS.BLACK);
    paint_button(ui.screen, *ui.font_small, NEXT_TEXT, layout.next_button, COLORS.WHITE,
                 COLORS.PANEL_BORDER, COLORS.BLACK);
}

Rect under_stepper(const RecordsScreenLayout& layout) {
    Rect rest = layout.content;
    rest.y = layout.previous_button.bottom() + GAP;
    // The height is worked out after y has moved, from the content's unchanged bottom, so the rest
    // ends where the content ends.
    rest.h = layout.content.bottom() - rest.y;
    return rest;
}

void paint_month(UIRenderer& ui, const RecordsModel& model, const RecordsScreenLayout& layout) {
    Canvas& screen = ui.screen;
    const Font& small = *ui.font_small;
    // The month's text has to be "YYYY-MM", as records_model writes it: std::stoi throws when it
    // finds no digits to read.
    const int year = std::stoi(model.month.substr(0, 4));
    const int month = std::stoi(model.month.substr(5, 2));
    paint_stepper(ui, layout, std::to_string(year) + "년 " + std::to_string(month) + "월");
    const Rect grid = under_stepper(layout);
    const int cell_w = grid.w / 7;
    for (int i = 0; i < 7; ++i) {
        draw_centered(screen, small, WEEKDAY_NAMES[static_cast<std::size_t>(i)],
                      grid.x + cell_w * i + cell_w / 2, grid.y + ui.small_line / 2,
                      COLORS.DARK_GRAY);
    }
    const std::string first_day = model.month + "-01";
    const std::string shown = korean_day(first_day);  // its weekday, "(월)"
    // korean_day's text ends in the weekday and a closing bracket, so the last four bytes are one
    // syllable of three bytes and ")". The three bytes are the weekday.
    const std::string weekday = shown.substr(shown.size() - 4, 3);
    // The number of empty cells before the 1st: 0 when the month starts on a Sunday, 6 when it
    // starts on a Saturday.
    int lead = 0;
    for (int i = 0; i < 7; ++i) {
        if (WEEKDAY_NAMES[static_cast<std::size_t>(i)] == weekday) {
            lead = i;
        }
    }
    constexpr int DAYS_IN[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // A year divisible by 100 is a leap year only when 400 divides it too: 2000 has a 29 February
    // and 1900 has none.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int days = DAYS_IN[month - 1] + (month == 2 && leap ? 1 : 0);
    const int top = grid.y + ui.small_line + 4;
    // Six rows, because five are not enough for each month. When a month of 31 days starts on a
    // Saturday, its last day has at = 6 + 31 - 1 = 36, which is column 1 of row 5, the sixth row.
    const int cell_h = (grid.bottom() - top) / 6;
    for (int day = 1; day <= days; ++day) {
        const int at = lead + day - 1;
        const Rect cell{grid.x + cell_w * (at % 7) + 3, top + cell_h * (at / 7) + 3, cell_w - 6,
                        cell_h - 6};
        std::array<char, 16> date{};
        // Writes the day with two digits, as in "2026-12-05", because it is compared as text with
        // the dates in played. records_model fills played for this view with the shown month's
        // days.
        std::snprintf(date.data(), date.size(), "%s-%02d", model.month.c_str(), day);
        const auto played =
            std::find_if(model.summary.played.begin(), model.summary.played.end(),
                         [&](const DayCount& count) { return count.date == date.data(); });
        const bool was_played = played != model.summary.played.end();
        screen.panel(cell, was_played ? COLORS.SOFT_BLUE : COLORS.WHITE,
                     was_played ? COLORS.HEADER : COLORS.LIGHT_GRAY, 10, was_played ? 3 : 1);
        screen.draw_text(small, std::to_string(day), was_played ? COLORS.BLACK : COLORS.DARK_GRAY,
                         cell.x + 10, cell.centery() - ui.small_line / 2);
        if (was_played) {
            const std::string minutes = korean_duration(played->seconds);
            const TextSize size = small.text_size(minutes);
            screen.draw_text(small, minutes, COLORS.BLACK, cell.right() - 10 - size.w,
                             cell.centery() - size.h / 2);
        }
    }
}

// The weeks are painted in the order in which the summary holds them, and the table takes the
// whole content, since this view has no stepper above it.
void paint_weeks(UIRenderer& ui, const RecordsSummary& summary, const Rect& table) {
    std::vector<std::vector<std::string>> rows = {
        std::vector<std::string>(std::begin(WEEKS_HEADER), std::end(WEEKS_HEADER))};
    for (const WeekLine& week : summary.weeks) {
        rows.push_back({korean_week(week.monday), std::to_string(week.accuracy.done) + "개",
                        korean_duration(week.seconds), percent_text(week.accuracy.clean_percent()),
                        percent_text(week.accuracy.percent())});
    }
    constexpr int SHARES[] = {0, 24, 40, 56, 80};
    paint_rows(ui, table, SHARES, rows, ui.small_line + 6);
}

void paint_sessions(UIRenderer& ui, const RecordsModel& model, const RecordsScreenLayout& layout) {
    paint_stepper(
        ui, layout,
        std::to_string(model.place.page + 1) + " / " + std::to_string(model.pages) + "쪽");
    std::vector<std::vector<std::string>> rows = {
        std::vector<std::string>(std::begin(SESSIONS_HEADER), std::end(SESSIONS_HEADER))};
    // The model's sessions are already those of the shown page, cut out by records_model, so they
    // are painted from the first to the last. The page counts from 0, hence the 1 added in the
    // title.
    for (const SessionLine& session : model.summary.sessions) {
        rows.push_back({korean_time(session.started), korean_duration(session.seconds),
                        level_text(session.highest_level),
                        std::to_string(session.correct) + " / " + std::to_string(session.wrong),
                        std::string(session.completed ? DONE_WORD : STOPPED_WORD)});
    }
    // The step has to stay the same as the one records_screen_layout uses for the table's height,
    // or the panel no longer matches its rows.
    constexpr int SHARES[] = {0, 24, 40, 54, 86};
    paint_rows(ui, layout.table, SHARES, rows, ui.small_line + 6);
}

// Every player's line, and their 8 weeks as small bars of the share done without a wrong press.
void paint_players(UIRenderer& ui, const RecordsModel& model, const Rect& table) {
    constexpr int SHARES[] = {0, 17, 33, 50, 66, 78};
    std::vector<std::vector<std::string>> rows = {
        std::vector<std::string>(std::begin(PLAYERS_HEADER), std::end(PLAYERS_HEADER))};
    for (const PlayerOverview& player : model.players) {
        const std::string last =
            player.last_played.empty() ? std::string(NOT_YET) : month_and_day(player.last_played);
        // Five cells for six headers: the sixth column is left for the bars painted afterwards.
        // The name goes through one_line first, because a line end in it would break the row.
        rows.push_back(
            {one_line(player.name), last,
             std::to_string(player.week_sessions) + "번 " + korean_duration(player.week_seconds),
             std::to_string(player.month_sessions) + "번 " + korean_duration(player.month_seconds),
             level_text(player.highest_level)});
    }
    // Counts the header too, as rows already holds it.
    const int count = static_cast<int>(rows.size());
    // Rows move closer together as players are added, within limits. With a small_line of 30 the
    // step stays between 22 and 36: in a table 500 high, 13 rows would get 488 / 13 = 37, held to
    // 36, and 21 rows get 488 / 21 = 23.
    const int step =
        std::clamp((table.h - 12) / std::max(1, count), ui.small_line - 8, ui.small_line + 6);
    paint_rows(ui, table, SHARES, rows, step);
    // The same sum as column_x in paint_rows for the sixth column, so that the bars start right
    // under their header. If the 24 pixel border changes there, it has to change here.
    const int trend_x = table.x + 24 + (table.w - 48) * SHARES[5] / 100;
    const int trend_w = table.right() - 24 - trend_x;
    for (std::size_t p = 0; p < model.players.size(); ++p) {
        const std::vector<WeekLine>& weeks = model.players[p].weeks;
        // The 1 added to p steps over the header's row, and the 6 is the room paint_rows leaves
        // above its first row.
        const int row_y = table.y + 6 + step * static_cast<int>(p + 1);
        // The bars stay inside one row even when rows are tighter than a line of text. With step
        // and small_line both 30, base is 22 below the row's top and span is 16, so a bar of full
        // height starts 6 below it.
        const int base = row_y + std::min(step, ui.small_line) - 8;
        const int span = std::min(step, ui.small_line) - 14;
        const int bar_step = trend_w / std::max<int>(1, static_cast<int>(weeks.size()));
        for (std::size_t w = 0; w < weeks.size(); ++w) {
            const int x = trend_x + bar_step * static_cast<int>(w);
            const auto percent = weeks[w].accuracy.clean_percent();
            if (percent) {
                // The scale is a fixed 100 and not the player's best week, so bars can be compared
                // between players. A week of 0 percent still gets 2 pixels in the header's colour,
                // which tells it from a week without a percentage, drawn as a thin grey line.
                const int height = std::max(2, bar_height(*percent, 100, span));
                ui.screen.fill_rounded_rect({x + 2, base - height, bar_step - 6, height},
                                            COLORS.HEADER, 2);
            } else {
                ui.screen.fill_rounded_rect({x + 2, base - 2, bar_step - 6, 2}, COLORS.LIGHT_GRAY,
                                            0);
            }
        }
    }
}

// The note's lines, '\n' between them, in a panel where the table is, each shortened to fit.
void paint_note(UIRenderer& ui, const std::string& note, const Rect& place) {
    std::vector<std::string> lines;
    // Splits as fitted_line does: an empty part between two line ends, or after the last one, is
    // kept as an empty line.
    for (std::size_t start = 0; start <= note.size();) {
        const std::size_t end = std::min(note.find('\n', start), note.size());
        lines.push_back(note.substr(start, end - start));
        start = end + 1;
    }
    const int count = static_cast<int>(lines.size());
    Rect panel = place;
    // Normally the panel covers the place it is given. If the lines need more height it grows
    // upwards, since its bottom is kept, and so stays off the buttons below.
    panel.h = std::max(place.h, count * ui.small_line + 20);
    panel.y = place.bottom() - panel.h;
    ui.screen.panel(panel, COLORS.WHITE, COLORS.PANEL_BORDER, 16, 2);
    const int width = panel.w - 48;
    // The middle of the first line, chosen so that the lines together sit around the panel's
    // middle. Two lines with a small_line of 30 have their middles 15 above it and 15 below.
    int y = panel.centery() - ui.small_line * (count - 1) / 2;
    for (const std::string& line : lines) {
        // fitted_line and not cut_by_width, because a line may be the folder from
        // report_saved_note, whose first and last names are worth keeping whole.
        draw_centered(ui.screen, *ui.font_small, fitted_line(*ui.font_small, line, width),
                      panel.centerx(), y, COLORS.SUCCESS);
        y += ui.small_line;
    }
}

}  // namespace

std::vector<std::string> records_screen_texts() {
    // Texts put together while painting are covered by samples of their letters: the units and
    // digits in one string, and seven days in a row, 13 to 19 December 2026, which bring in each
    // weekday once. A player's name and the centre's line come from data and are not in the list.
    // A new fixed text on this screen has to be added here as well.
    std::vector<std::string> texts = {std::string(MENU_BUTTON_TEXT),
                                      std::string(TITLE),
                                      std::string(BACK_TEXT),
                                      std::string(REPORT_TEXT),
                                      std::string(CENTRE_TEXT),
                                      std::string(CENTRE_BACK_TEXT),
                                      std::string(NO_RECORDS),
                                      std::string(CHART_CAPTION),
                                      std::string(REPORT_OPENING),
                                      std::string(REPORT_OPENED),
                                      std::string(REPORT_SAVED),
                                      std::string(REPORT_FAILED),
                                      std::string(NEWEST_ROWS_ONLY),
                                      std::string(PREVIOUS_TEXT),
                                      std::string(NEXT_TEXT),
                                      std::string(CLEAN_SENTENCE),
                                      std::string(RIGHT_SENTENCE),
                                      std::string(NOT_YET),
                                      std::string(FORTNIGHT_TIME),
                                      std::string(DONE_WORD) + std::string(STOPPED_WORD),
                                      "가장 높은 단계 %님 · – 년월일주쪽번개 0123456789/",
                                      korean_day("2026-12-13") + korean_day("2026-12-14"),
                                      korean_day("2026-12-15") + korean_day("2026-12-16"),
                                      korean_day("2026-12-17") + korean_day("2026-12-18"),
                                      korean_day("2026-12-19") + korean_time("2026-12-19 09:05:00"),
                                      korean_duration(5) + korean_duration(600),
                                      "…"};
    for (const std::string_view tab : TAB_TEXTS) {
        texts.emplace_back(tab);
    }
    for (const auto& header : {std::span<const std::string_view>(SESSIONS_HEADER),
                               std::span<const std::string_view>(WEEKS_HEADER),
                               std::span<const std::string_view>(PLAYERS_HEADER)}) {
        for (const std::string_view word : header) {
            texts.emplace_back(word);
        }
    }
    return texts;
}

std::string report_saved_note(const std::filesystem::path& folder) {
    // The line end makes paint_note give the folder a line of its own, so that shortening the
    // folder leaves the message before it whole.
    return std::string(REPORT_SAVED) + "\n" + utf8_of(folder);
}

Rect records_menu_button(const UIRenderer& ui) {
    // Sits at the menu's bottom left, 24 pixels from both edges. The painting below asks for this
    // same rectangle, so the place is set here alone.
    Rect rect = button_around(*ui.font_small, MENU_BUTTON_TEXT, 24, 12);
    rect.x = 24;
    rect.y = ui.settings.SCREEN_HEIGHT - 24 - rect.h;
    return rect;
}

void paint_records_menu_button(UIRenderer& ui) {
    paint_button(ui.screen, *ui.font_small, MENU_BUTTON_TEXT, records_menu_button(ui), COLORS.WHITE,
                 COLORS.PANEL_BORDER, COLORS.BLACK);
}

// Takes the fixed rows from the top and from the bottom first and gives the views what is left
// between them. notes is the number of lines kept free under the view, and it moves only the
// content's bottom. Tabs, stepper, centre button and the two large buttons do not depend on it,
// which lets press_records leave it out; a button placed from the content's bottom would break
// that.
RecordsScreenLayout records_screen_layout(const UIRenderer& ui, int notes) {
    const int width = ui.settings.SCREEN_WIDTH;
    const int height = ui.settings.SCREEN_HEIGHT;
    RecordsScreenLayout layout;
    layout.title_y = 12 + ui.large_line / 2;
    int y = 12 + ui.large_line + 2;
    int x = MARGIN;
    for (const std::string_view tab : TAB_TEXTS) {
        Rect rect = button_around(*ui.font_small, tab, 16, 6);
        rect.x = x;
        rect.y = y;
        layout.tabs.push_back(rect);
        x = rect.right() + 10;
    }
    // At the tabs' right, on "모두 보기" where the game can read a centre's server.
    layout.centre_button = button_around(*ui.font_small, CENTRE_BACK_TEXT, 16, 6);
    // As wide as the longer of its two texts, so the button keeps its size and place when a press
    // changes which one it shows.
    layout.centre_button.w =
        std::max(layout.centre_button.w, button_around(*ui.font_small, CENTRE_TEXT, 16, 6).w);
    layout.centre_button.x = width - MARGIN - layout.centre_button.w;
    layout.centre_button.y = y;
    y = layout.tabs.front().bottom() + GAP;

    Rect back = button_around(*ui.font_medium, BACK_TEXT, 28, 2);
    Rect report = button_around(*ui.font_medium, REPORT_TEXT, 28, 2);
    const int buttons_y = height - 16 - back.h;
    // The two buttons and the double gap between them are centred as one block. With widths of 300
    // and 400 the total is 732, and on a screen 1280 wide the left one starts at 640 - 366 = 274.
    const int total = back.w + GAP * 2 + report.w;
    back.x = width / 2 - total / 2;
    back.y = buttons_y;
    report.x = back.right() + GAP * 2;
    report.y = buttons_y;
    layout.back_button = back;
    layout.report_button = report;

    // Each line kept free costs its height and 4 pixels more, which part it from the view above.
    const int bottom = buttons_y - GAP - notes * (ui.small_line + 4);
    layout.content = {MARGIN, y, width - 2 * MARGIN, bottom - y};
    const Rect& content = layout.content;

    // The fortnight's view is stacked from the bottom up: the explanation, the figures above it,
    // and the chart in what remains. The heights repeat the sums of the painting functions: a
    // figure's tile is one small and one medium line with 6 pixels above and below.
    const int figures_h = ui.small_line + ui.medium_line + 12;
    const int explain_h = 2 * ui.small_line + 8;
    layout.explain = {MARGIN, content.bottom() - explain_h, content.w, explain_h};
    layout.figures = {MARGIN, layout.explain.y - GAP / 2 - figures_h, content.w, figures_h};
    layout.chart = {MARGIN, content.y, content.w, layout.figures.y - GAP - content.y};

    layout.next_button = button_around(*ui.font_small, NEXT_TEXT, 20, 4);
    layout.previous_button = button_around(*ui.font_small, PREVIOUS_TEXT, 20, 4);
    layout.next_button.x = content.right() - layout.next_button.w;
    layout.next_button.y = content.y;
    layout.previous_button.x = content.x;
    layout.previous_button.y = content.y;

    // The table is as high as a full page needs, a header and SESSION_PAGE_ROWS rows with 6 pixels
    // above and below, but never reaches past the content. A last page with fewer rows keeps the
    // same panel.
    const int step = ui.small_line + 6;
    const int table_y = layout.previous_button.bottom() + GAP;
    layout.table = {MARGIN, table_y, content.w,
                    std::min(content.bottom() - table_y, 12 + step * (SESSION_PAGE_ROWS + 1))};
    return layout;
}

void paint_records_screen(UIRenderer& ui, const RecordsModel& model) {
    // The line about a big file goes under the view.
    const RecordsScreenLayout layout = records_screen_layout(ui, model.summary.newest_only ? 1 : 0);
    const TextSize title = ui.font_large->text_size(TITLE);
    ui.screen.draw_text(*ui.font_large, TITLE, COLORS.BLACK, MARGIN, layout.title_y - title.h / 2);
    // Beside the title, whose records these are and over which days.
    const bool everyone = model.place.view == RecordsView::everyone;
    std::string who =
        everyone ? korean_day(model.summary.today)
                 : one_line(model.summary.player_name) + "님 · " + korean_period(model.summary);
    if (everyone && model.centre && !model.centre->line.empty()) {
        who = model.centre->line + " · " + who;
    }
    // The line is set against the right margin but may use just the room that the title leaves,
    // two gaps away from it, and is cut when it is longer.
    const int who_x = MARGIN + title.w + 2 * GAP;
    const int who_w = ui.settings.SCREEN_WIDTH - MARGIN - who_x;
    const std::string who_line = cut_by_width(*ui.font_small, who, who_w);
    const TextSize who_size = ui.font_small->text_size(who_line);
    ui.screen.draw_text(*ui.font_small, who_line, COLORS.BLACK,
                        ui.settings.SCREEN_WIDTH - MARGIN - who_size.w,
                        layout.title_y - who_size.h / 2);
    for (int i = 0; i < RECORDS_VIEWS; ++i) {
        const bool shown = static_cast<int>(model.place.view) == i;
        paint_button(ui.screen, *ui.font_small, TAB_TEXTS[static_cast<std::size_t>(i)],
                     layout.tabs[static_cast<std::size_t>(i)], shown ? COLORS.HEADER : COLORS.WHITE,
                     shown ? COLORS.HEADER : COLORS.PANEL_BORDER,
                     shown ? COLORS.WHITE : COLORS.BLACK);
    }
    // The button belongs to the view of all players and needs a centre's source. press_records and
    // records_key ask for the same two things, so that what is not shown cannot be used.
    if (everyone && model.centre) {
        paint_button(ui.screen, *ui.font_small,
                     model.centre->shown ? CENTRE_BACK_TEXT : CENTRE_TEXT, layout.centre_button,
                     COLORS.WHITE, COLORS.PANEL_BORDER, COLORS.BLACK);
    }
    // The view of all players is painted even when the current player has no records, since the
    // others may have some. has_records is asked of the trimmed summary, so the fields it reads
    // have to be among those that records_model copies.
    if (!model.summary.has_records() && !everyone) {
        draw_centered(ui.screen, *ui.font_medium, NO_RECORDS, ui.settings.SCREEN_WIDTH / 2,
                      layout.content.centery(), COLORS.BLACK);
    } else if (model.note.empty()) {
        switch (model.place.view) {
            case RecordsView::fortnight:
                paint_chart(ui, model.summary, layout.chart);
                paint_figures(ui, model.summary, layout.figures);
                paint_explain(ui, layout.explain);
                break;
            case RecordsView::month:
                paint_month(ui, model, layout);
                break;
            case RecordsView::weeks:
                paint_weeks(ui, model.summary, layout.content);
                break;
            case RecordsView::sessions:
                paint_sessions(ui, model, layout);
                break;
            case RecordsView::everyone:
                paint_players(ui, model, layout.content);
                break;
        }
    }
    // The note about the report takes the view's place: there is no room beside it for a
    // folder's line.
    if (!model.note.empty()) {
        // Comes after the views and after the sentence about missing records, so that its panel
        // lies over that sentence when both apply.
        paint_note(ui, model.note, layout.content);
    }
    // This line sits in the strip that the layout kept free for notes = 1, directly above the
    // buttons' gap. The two conditions on newest_only have to stay alike, or it would be drawn
    // over the view.
    if (model.summary.newest_only) {
        draw_centered(ui.screen, *ui.font_small, NEWEST_ROWS_ONLY, ui.settings.SCREEN_WIDTH / 2,
                      layout.back_button.y - GAP - ui.small_line / 2, COLORS.DARK_GRAY);
    }
    paint_button(ui.screen, *ui.font_medium, BACK_TEXT, layout.back_button, COLORS.WHITE,
                 COLORS.PANEL_BORDER, COLORS.BLACK);
    paint_button(ui.screen, *ui.font_medium, REPORT_TEXT, layout.report_button, COLORS.SOFT_BLUE,
                 COLORS.HEADER, COLORS.BLACK);
}

namespace {

std::pair<int, int> year_and_month(const std::string& date) {
    if (date.size() < 7) {
        // Stands for a date too short to read, such as an empty one. The month is 1 and not 0
        // because records_model subtracts 1 from it.
        return {0, 1};
    }
    return {std::stoi(date.substr(0, 4)), std::stoi(date.substr(5, 2))};
}

// How many months lie between the first day played and today's month.
int months_played_back(const RecordsSummary& summary) {
    if (summary.played.empty() || summary.today.size() < 7) {
        return 0;
    }
    const auto [year, month] = year_and_month(summary.today);
    // Takes the first entry for the oldest day, so played has to be in order of date. It also has
    // to be the full list: the model's own copy holds a single month at most.
    const auto [first_year, first_month] = year_and_month(summary.played.front().date);
    // From November 2025 to February 2026 this is 1 * 12 + 2 - 11 = 3. It is held at 0 when the
    // first day lies after today, because std::clamp in moved_records_place needs an upper bound
    // that is not below its lower one.
    return std::max(0, (year - first_year) * 12 + month - first_month);
}

int session_pages(const RecordsSummary& summary) {
    const int sessions = static_cast<int>(summary.sessions.size());
    // Rounds up, so that a last page that is not full counts as well. If a page had 10 rows, 21
    // sessions would give (21 + 9) / 10 = 3. No sessions still make one page, which keeps the last
    // page's index at 0 and not at -1.
    return std::max(1, (sessions + SESSION_PAGE_ROWS - 1) / SESSION_PAGE_ROWS);
}

}  // namespace

RecordsModel records_model(const RecordsSummary& summary,
                           const std::vector<PlayerOverview>& players, const RecordsPlace& place,
                           const std::string& note) {
    RecordsModel model;
    model.note = note;
    model.place = place;
    // Counted from the full list of sessions, before the model's own copy is cut to one page.
    model.pages = session_pages(summary);
    // The summary without its long lists: only what the view shows is compared frame by frame.
    model.summary.player_name = summary.player_name;
    model.summary.today = summary.today;
    model.summary.days = summary.days;
    model.summary.highest_level = summary.highest_level;
    model.summary.accuracy = summary.accuracy;
    model.summary.overall = summary.overall;
    model.summary.weeks = summary.weeks;
    model.summary.newest_only = summary.newest_only;
    // Both ends are held to the list's size, so a page past its end gives an empty table and not
    // iterators outside the list. This can matter when the list has become shorter while the place
    // stayed as it was.
    const std::size_t first =
        std::min(summary.sessions.size(), static_cast<std::size_t>(place.page) * SESSION_PAGE_ROWS);
    const std::size_t last = std::min(summary.sessions.size(), first + SESSION_PAGE_ROWS);
    model.summary.sessions.assign(summary.sessions.begin() + static_cast<std::ptrdiff_t>(first),
                                  summary.sessions.begin() + static_cast<std::ptrdiff_t>(last));
    auto [year, month] = year_and_month(summary.today);
    // Months are counted from year 0 so that going back crosses a new year without a special case.
    // February 2026 less 3 months is 2026 * 12 + 1 - 3 = 24310, which is year 2025 with remainder
    // 10, written "2025-11".
    const int months = year * 12 + (month - 1) - place.months_back;
    std::array<char, 16> shown{};
    std::snprintf(shown.data(), shown.size(), "%04d-%02d", months / 12, months % 12 + 1);
    model.month = shown.data();
    // For the other views played stays empty in the model. Code that paints them cannot count on
    // it.
    if (place.view == RecordsView::month) {
        for (const DayCount& day : summary.played) {
            if (day.date.starts_with(model.month)) {
                model.summary.played.push_back(day);
            }
        }
    }
    if (place.view == RecordsView::everyone) {
        model.players = players;
    }
    return model;
}

// Gives the new place and changes nothing itself. The month and the page are kept when the view
// changes, so coming back to a view finds it where it was left.
RecordsPlace moved_records_place(const RecordsPlace& place, const ScreenAction& action,
                                 const RecordsSummary& summary) {
    RecordsPlace moved = place;
    if (action.command == Command::records_view) {
        // The amount is held to the known views before the cast, so that a number outside them
        // cannot become a view that the painter's switch has no case for.
        moved.view =
            static_cast<RecordsView>(std::clamp<long long>(action.amount, 0, RECORDS_VIEWS - 1));
    } else if (action.command == Command::records_step) {
        // Only the sign of the amount counts: one step at a time, and 0 goes forward.
        const int step = action.amount < 0 ? -1 : 1;
        if (place.view == RecordsView::month) {
            // The sign turns round here, because months_back grows towards the past: a step of -1
            // from 0 gives 1, the month before. A step forward from the current month would give
            // -1 and is held at 0.
            moved.months_back =
                std::clamp(place.months_back - step, 0, months_played_back(summary));
        } else if (place.view == RecordsView::sessions) {
            moved.page = std::clamp(place.page + step, 0, session_pages(summary) - 1);
        }
    }
    return moved;
}

namespace {

void describe_records(const GameView& game, ScreenModel& model) {
    // This assignment replaces the whole model, so the centre has to be set after it.
    model.records = records_model(game.records(), game.records_players(), game.records_place(),
                                  game.records_note());
    if (const CentreSource* centre = game.centre_source()) {
        model.records->centre = *centre;
    }
}

void paint_records(ScreenPainter& painter, const ScreenModel& model) {
    if (model.records) {
        paint_records_screen(painter.ui, *model.records);
    }
}

bool steps_back_and_forth(RecordsView view) {
    return view == RecordsView::month || view == RecordsView::sessions;
}

// The screen's buttons only; a press elsewhere on it does nothing. The page shows its own records.
ScreenAction press_records(const ScreenInput& input, Point pos) {
    // Gives an action without a command of this screen's own, as a press beside the buttons does.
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
    if (input.game.records_place().view == RecordsView::everyone &&
        input.game.centre_source() != nullptr && layout.centre_button.contains(pos.x, pos.y)) {
        return {Command::centre};
    }
    for (std::size_t i = 0; i < layout.tabs.size(); ++i) {
        if (layout.tabs[i].contains(pos.x, pos.y)) {
            return {Command::records_view, static_cast<long long>(i)};
        }
    }
    // The stepper is painted only in these two views, and a note takes its place there, so its
    // buttons take presses only while they can be seen.
    if (steps_back_and_forth(input.game.records_place().view) &&
        input.game.records_note().empty()) {
        if (layout.previous_button.contains(pos.x, pos.y)) {
            return {Command::records_step, -1};
        }
        if (layout.next_button.contains(pos.x, pos.y)) {
            return {Command::records_step, 1};
        }
    }
    return {};
}

// 1 to 5 choose the view; the arrows and the page keys go back and forth.
std::optional<ScreenAction> records_key(const ScreenInput& input, SDL_Keycode key) {
    if (input.game.web_build()) {
        return std::nullopt;
    }
    // SDL's codes for the digits follow each other, so the difference is the tab's index: 3 gives
    // 2, the tab "8주 (3)". Adding a view to RECORDS_VIEWS brings in the next digit by itself.
    if (key >= SDLK_1 && key < SDLK_1 + RECORDS_VIEWS) {
        return ScreenAction{Command::records_view, key - SDLK_1};
    }
    if (key == SDLK_d && input.game.records_place().view == RecordsView::everyone &&
        input.game.centre_source() != nullptr) {
        return ScreenAction{Command::centre};
    }
    // The arrows are passed on in every view; moved_records_place leaves the place as it is where
    // there is nothing to step through. An empty result means that this function has no use for
    // the key.
    switch (key) {
        case SDLK_LEFT:
        case SDLK_PAGEUP:
            return ScreenAction{Command::records_step, -1};
        case SDLK_RIGHT:
        case SDLK_PAGEDOWN:
            return ScreenAction{Command::records_step, 1};
        default:
            return std::nullopt;
    }
}

}  // namespace

const GameScreen RECORDS_SCREEN{RECORDS_STATE, describe_records, paint_records,
                                press_records, records_key,      wheel_nothing};

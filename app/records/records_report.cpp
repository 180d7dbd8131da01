// The printable reports, one player's and everyone's, and the report's file beside the records.
#include "records/records.h"

#include <array>
#include <chrono>
#include <concepts>
#include <cstdio>
#include <map>
#include <random>
#include <string_view>
#include <system_error>

#include "file_io.h"
#include "records/record_days.h"

namespace {

using record_days::date_text;
using record_days::parse_date;
using record_days::WEEKDAYS;

// Works byte by byte, which leaves Korean in UTF-8 whole, since no byte of a multibyte character
// equals one of these four. Single quotes pass unchanged, so the result fits element text and
// double-quoted attributes, not single-quoted ones.
std::string escape_html(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            // One pass over the input means the ampersands written here are not escaped again:
            // "<b" becomes "&lt;b", not "&amp;lt;b".
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The page's head and stylesheet, both reports alike: one A4 or Letter page when printed, Korean
// never broken inside a word.
std::string report_head(std::string_view title) {
    // Takes the title as plain text and escapes it here. The body element is left open, so each
    // report has to write the closing body and html tags on every way out.
    return std::string(
               "<!DOCTYPE html>\n<html lang=\"ko\">\n<head>\n<meta charset=\"utf-8\">\n"
               "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
               "<title>") +
           escape_html(title) +
           "</title>\n<style>\n"
           "body { font-family: 'Noto Sans KR', 'Noto Sans CJK KR', 'Malgun Gothic', sans-serif;"
           " color: #1f2933; background: #f7fafc; margin: 2rem auto; max-width: 60rem;"
           " padding: 0 1rem; font-size: 1.2rem; line-height: 1.45; word-break: keep-all;"
           " overflow-wrap: anywhere; }\n"
           "h1 { font-size: 1.9rem; margin: 0 0 0.25rem; }\n"
           "h2 { font-size: 1.3rem; margin: 0 0 0.4rem; }\n"
           ".who { font-size: 1.35rem; margin: 0; }\n"
           "section { background: #fff; border: 2px solid #c5d3df; border-radius: 12px;"
           " padding: 0.8rem 1.2rem; margin: 0.8rem 0; }\n"
           "table { border-collapse: collapse; width: 100%; }\n"
           "th, td { text-align: left; padding: 0.25rem 0.5rem; border-bottom: 1px solid"
           " #d9e2ec; }\n"
           ".figures { display: flex; flex-wrap: wrap; gap: 0.8rem; }\n"
           ".figure { flex: 1 1 9rem; }\n"
           ".figure b { display: block; font-size: 1.7rem; }\n"
           ".explain { margin: 0.4rem 0 0; flex-basis: 100%; font-size: 1rem; }\n"
           ".pair { display: flex; gap: 0.8rem; align-items: flex-start; }\n"
           ".pair > * { flex: 1 1 0; margin: 0; }\n"
           ".column { display: flex; flex-direction: column; gap: 0.8rem; }\n"
           ".column > section { margin: 0; }\n"
           ".compact td, .compact th { white-space: nowrap; }\n"
           ".players { table-layout: fixed; }\n"
           ".players td, .players th { white-space: nowrap; overflow: hidden; }\n"
           ".players td:first-child { white-space: normal; overflow-wrap: anywhere; }\n"
           ".calendar td, .calendar th { text-align: center; width: 14%; padding: 0.1rem; }\n"
           ".calendar .played { background: #dbeafe; font-weight: bold; }\n"
           ".calendar small { display: block; font-size: 0.8em; font-weight: normal; }\n"
           "button { font-size: 1.25rem; padding: 0.6rem 1.6rem; border-radius: 10px;"
           " border: 2px solid #2f6f9f; background: #2f6f9f; color: #fff; cursor: pointer; }\n"
           "@page { margin: 12mm; }\n"
           "@media print { body { background: #fff; margin: 0; max-width: none; padding: 0;"
           " font-size: 9.5pt; line-height: 1.3; } h1 { font-size: 16pt; }"
           " h2 { font-size: 11pt; margin-bottom: 2pt; } .who { font-size: 12pt; }"
           " .figure b { font-size: 14pt; } .explain { font-size: 9pt; }"
           " section { break-inside: avoid; border: 1px solid #999; border-radius: 6px;"
           " padding: 4pt 8pt; margin: 5pt 0; } th, td { padding: 1pt 4pt; }"
           " table { font-size: 8.5pt; } svg { max-height: 32mm; }"
           " .pair, .column { gap: 5pt; }"
           " .no-print { display: none; } }\n"
           "</style>\n</head>\n<body>\n";
}

// The report's text as it is written, numbers in decimal: what the C++ streams would write,
// without the locales they would bring into the browser's download.
class HtmlText {
public:
    // Appends the text as it stands, markup included, so whatever comes from a player or a record
    // must go through escape_html before it gets here.
    HtmlText& operator<<(std::string_view part) {
        text_ += part;
        return *this;
    }
    // One template serves int, unsigned and long long alike. Plain char is shut out because
    // to_string would write its code, 'A' as 65; with the constraint such a call does not compile.
    template <std::integral Number>
    requires(!std::same_as<Number, char>) HtmlText& operator<<(Number number) {
        text_ += std::to_string(number);
        return *this;
    }
    // The reference lasts as long as this object; the report functions return std::string by
    // value, so their callers get a copy of their own.
    const std::string& str() const { return text_; }

private:
    std::string text_;
};

// The no-print class hides the button on paper through the print rules in report_head.
constexpr std::string_view PRINT_BUTTON =
    "<p class=\"no-print\"><button type=\"button\" onclick=\"window.print()\">인쇄하기"
    "</button></p>\n";

// The month of `today` as a calendar, Sunday first: each day played marked, with its minutes.
void month_calendar(HtmlText& html, const RecordsSummary& summary) {
    // Without a readable date no section is written at all, and the caller's markup around it
    // still closes properly.
    const auto today = parse_date(summary.today);
    if (!today) {
        return;
    }
    const std::chrono::year_month month{today->year(), today->month()};
    const std::chrono::sys_days first{month / 1};
    // Asking the calendar for the last day covers leap years: February 2024 gives 29.
    const unsigned last_day = static_cast<unsigned>((month / std::chrono::last).day());
    // Sunday is 0 and Saturday 6, so the number is also the count of blank cells before the 1st: a
    // month that starts on a Wednesday gets 3.
    const unsigned lead = std::chrono::weekday{first}.c_encoding();
    std::map<std::string, long long, std::less<>> seconds;
    // In a date like 2024-05-17 the first eight characters are "2024-05-", the year and month with
    // both dashes, so one prefix test picks out the days of this month.
    const std::string prefix = summary.today.substr(0, 8);
    for (const DayCount& day : summary.played) {
        if (day.date.starts_with(prefix)) {
            // Assignment, not addition: should a date come twice, the later entry replaces the
            // earlier one.
            seconds[day.date] = day.seconds;
        }
    }
    html << "<section>\n<h2>" << static_cast<int>(today->year()) << "년 "
         << static_cast<unsigned>(today->month())
         << "월: 한 날과 한 시간</h2>\n<table class=\"calendar\">\n<tr>";
    for (const std::string_view weekday : WEEKDAYS) {
        html << "<th>" << weekday << "</th>";
    }
    html << "</tr>\n<tr>";
    for (unsigned i = 0; i < lead; ++i) {
        html << "<td></td>";
    }
    for (unsigned day = 1; day <= last_day; ++day) {
        // Days are matched as text, so date_text has to spell a date exactly as DayCount does, or
        // a played day would go unmarked.
        const std::string date = date_text(month / std::chrono::day{day});
        const auto found = seconds.find(date);
        if (found != seconds.end()) {
            html << "<td class=\"played\">" << day << "<small>" << korean_duration(found->second)
                 << "</small></td>";
        } else {
            html << "<td>" << day << "</td>";
        }
        // A row ends once blanks and days together fill seven cells: with 3 blanks, after the 4th,
        // 11th and 18th. The second condition keeps a month that ends on a Saturday from opening
        // an empty last row.
        if ((lead + day) % 7 == 0 && day < last_day) {
            html << "</tr>\n<tr>";
        }
    }
    html << "</tr>\n</table>\n</section>\n";
}

}  // namespace

// Builds the page from top to bottom in one buffer: heading, bar chart, key figures, tables beside
// the calendar, then recent games. When there are records, summary.days must hold at least one
// day, and its dates must be ones parse_date can read, because the chart and the session list use
// them directly.
std::string records_report_html(const RecordsSummary& summary) {
    HtmlText html;
    html << report_head("지시 따르기 기록") << "<h1>지시 따르기 기록</h1>\n";
    html << "<p class=\"who\">" << escape_html(summary.player_name) << "님 · "
         << escape_html(korean_period(summary)) << "</p>\n";
    if (summary.newest_only) {
        html << "<p>" << NEWEST_ROWS_ONLY << "</p>\n";
    }
    html << PRINT_BUTTON;
    // This early return skips the end of the function, so it writes its own closing tags.
    if (!summary.has_records()) {
        html << "<section><p>아직 기록이 없습니다. 게임을 한 번 하시면 여기에 "
                "보입니다.</p></section>\n</body>\n</html>\n";
        return html.str();
    }

    // Starting at 1 keeps the chart's scale above zero even when no day has any instructions.
    long long most = 1;
    long long seconds = 0;
    for (const DayCount& day : summary.days) {
        most = std::max(most, day.instructions);
        seconds += day.seconds;
    }
    // Each day gets a column 60 units wide and the bars stand on base, 26 + 110 = 136. A full bar
    // starts at y 26, leaving room for its count at y 20. The day and weekday go below at 160 and
    // 184, inside the total height of 136 + 52 = 188.
    constexpr int BAR_STEP = 60;
    constexpr int CHART_TOP = 26;
    constexpr int CHART_HEIGHT = 110;
    const int base = CHART_TOP + CHART_HEIGHT;
    html << "<section>\n<h2>날마다 한 지시 수</h2>\n<svg viewBox=\"0 0 " << BAR_STEP * RECORD_DAYS
         << " " << base + 52 << "\" width=\"100%\" role=\"img\" aria-label=\"최근 " << RECORD_DAYS
         << "일 날마다 한 지시 수\">\n";
    for (std::size_t i = 0; i < summary.days.size(); ++i) {
        const DayCount& day = summary.days[i];
        // SVG's y grows downward, so a bar's top is base minus its height: a height of 55 starts
        // at y 81 with its count at 75. Sharing one maximum makes the days comparable.
        const int height = bar_height(day.instructions, most, CHART_HEIGHT);
        const int x = static_cast<int>(i) * BAR_STEP;
        html << "<rect x=\"" << x + 10 << "\" y=\"" << base - height << "\" width=\""
             << BAR_STEP - 20 << "\" height=\"" << height << "\" fill=\"#2f6f9f\"/>";
        // A day without instructions shows no count, yet keeps its date and weekday so that the
        // axis has no gaps.
        if (day.instructions > 0) {
            html << "<text x=\"" << x + BAR_STEP / 2 << "\" y=\"" << base - height - 6
                 << "\" text-anchor=\"middle\" font-size=\"20\">" << day.instructions << "</text>";
        }
        const auto date = parse_date(day.date);
        // WEEKDAYS is indexed with Sunday as 0, the same order the calendar's header row relies
        // on.
        const std::chrono::weekday weekday{std::chrono::sys_days{*date}};
        html << "<text x=\"" << x + BAR_STEP / 2 << "\" y=\"" << base + 24
             << "\" text-anchor=\"middle\" font-size=\"20\">" << static_cast<unsigned>(date->day())
             << "</text><text x=\"" << x + BAR_STEP / 2 << "\" y=\"" << base + 48
             << "\" text-anchor=\"middle\" font-size=\"18\">" << WEEKDAYS[weekday.c_encoding()]
             << "</text>\n";
    }
    html << "</svg>\n</section>\n";

    // The seconds shown here were summed in the loop over summary.days above. The 14 in that label
    // is plain text, unlike the headings built from RECORD_DAYS, so the two have to change
    // together.
    html << "<section class=\"figures\">\n<div class=\"figure\">가장 높은 단계<b>단계 "
         << summary.highest_level << "</b></div>\n<div class=\"figure\">" << CLEAN_LABEL << "<b>"
         << percent_text(summary.overall.clean_percent()) << "</b></div>\n<div class=\"figure\">"
         << RIGHT_LABEL << "<b>" << percent_text(summary.overall.percent())
         << "</b></div>\n<div class=\"figure\">14일 동안 한 시간<b>" << korean_duration(seconds)
         << "</b></div>\n<p class=\"explain\">" << CLEAN_SENTENCE << "<br>" << RIGHT_SENTENCE
         << "</p>\n</section>\n";

    // The pair holds two flex children: a column with the two tables, and the calendar to its
    // right. If month_calendar writes nothing, the column takes the full width.
    html
        << "<div class=\"pair\">\n<div class=\"column\">\n<section>\n<h2>최근 " << RECORD_WEEKS
        << "주</h2>\n<table class=\"compact\">\n<tr><th>주</th><th>한 지시</th><th>한 시간</th><th>"
        << CLEAN_LABEL << "</th><th>" << RIGHT_LABEL << "</th></tr>\n";
    for (const WeekLine& week : summary.weeks) {
        html << "<tr><td>" << escape_html(korean_week(week.monday)) << "</td><td>"
             << week.accuracy.done << "</td><td>" << korean_duration(week.seconds) << "</td><td>"
             << percent_text(week.accuracy.clean_percent()) << "</td><td>"
             << percent_text(week.accuracy.percent()) << "</td></tr>\n";
    }
    html << "</table>\n</section>\n";
    html << "<section>\n<h2>지시 길이별 (최근 " << RECORD_DAYS
         << "일)</h2>\n<table class=\"compact\">\n<tr><th>지시 길이</th><th>" << CLEAN_LABEL
         << "</th><th>" << RIGHT_LABEL << "</th></tr>\n";
    for (const StepAccuracy& accuracy : summary.accuracy) {
        html << "<tr><td>" << accuracy.steps << "개 지시</td><td>"
             << percent_text(accuracy.clean_percent()) << "</td><td>"
             << percent_text(accuracy.percent()) << "</td></tr>\n";
    }
    html << "</table>\n</section>\n</div>\n";
    month_calendar(html, summary);
    html << "</div>\n";

    html << "<section>\n<h2>최근 게임</h2>\n<table>\n<tr><th>시작</th><th>걸린 시간</th>"
            "<th>최고 단계</th><th>"
         << PRESSES_HEADER << "</th><th>끝</th></tr>\n";
    // The fortnight's sessions, the newest that fit the page.
    std::size_t shown = 0;
    for (const SessionLine& session : summary.sessions) {
        // Stopping at the first older session relies on the list running newest first. The
        // comparison is of text: a start that opens with the first day's date and goes on with a
        // time is longer, hence not smaller, and a game from that day stays in.
        if (shown == RECORD_SESSIONS || session.started < summary.days.front().date) {
            break;
        }
        ++shown;
        html << "<tr><td>" << escape_html(korean_time(session.started)) << "</td><td>"
             << korean_duration(session.seconds) << "</td><td>"
             << (session.highest_level > 0 ? "단계 " + std::to_string(session.highest_level)
                                           : std::string(NOT_YET))
             << "</td><td>" << session.correct << " / " << session.wrong << "</td><td>"
             << (session.completed ? "모두 마침" : "멈춤") << "</td></tr>\n";
    }
    html << "</table>\n</section>\n</body>\n</html>\n";
    return html.str();
}

// Writes one row per player in the order given, without sorting. An empty list still yields a
// complete page with just the header row.
std::string players_report_html(const std::vector<PlayerOverview>& players,
                                const std::string& today) {
    HtmlText html;
    html << report_head("지시 따르기 기록: 모두 보기") << "<h1>모두 보기</h1>\n<p class=\"who\">"
         << escape_html(korean_day(today)) << " 기준</p>\n"
         << PRINT_BUTTON
         << "<section>\n<table class=\"players\">\n<colgroup><col style=\"width: 22%\">"
            "<col style=\"width: 13%\"><col style=\"width: 13%\"><col style=\"width: 13%\">"
            "<col style=\"width: 10%\"><col style=\"width: 29%\"></colgroup>\n"
            "<tr><th>이름</th><th>마지막 날</th><th>이번 주</th><th>이번 달</th><th>최고 단계</th>"
            "<th>"
         << CLEAN_LABEL << " (" << RECORD_WEEKS << "주)</th></tr>\n";
    for (const PlayerOverview& player : players) {
        html << "<tr><td>" << escape_html(player.name) << "</td><td>"
             << (player.last_played.empty() ? std::string(NOT_YET)
                                            : escape_html(korean_day(player.last_played)))
             << "</td><td>" << player.week_sessions << "번 · "
             << korean_duration(player.week_seconds) << "</td><td>" << player.month_sessions
             << "번 · " << korean_duration(player.month_seconds) << "</td><td>"
             << (player.highest_level > 0 ? "단계 " + std::to_string(player.highest_level)
                                          : std::string(NOT_YET))
             << "</td><td>";
        for (const WeekLine& week : player.weeks) {
            // A week with no percentage gets a dot rather than being left out, so positions still
            // match weeks: 80, nothing and 90 read "80 · 90".
            const auto percent = week.accuracy.clean_percent();
            // The first week is recognised by its address, which works because the loop variable
            // is a reference into player.weeks; a copy would put a space before the first entry
            // too.
            html << (&week == player.weeks.data() ? "" : " ")
                 << (percent ? std::to_string(*percent) : std::string("·"));
        }
        html << "</td></tr>\n";
    }
    html << "</table>\n<p class=\"explain\">" << CLEAN_SENTENCE << " " << TREND_SENTENCE
         << "</p>\n</section>\n"
            "</body>\n</html>\n";
    return html.str();
}

namespace {

// A staging name beside `file` that no one can guess.
std::filesystem::path staging_name(const std::filesystem::path& file, std::random_device& random) {
    const unsigned long long high = random();
    const unsigned long long low = random();
    // The text needs 18 bytes, a dot, sixteen digits and the terminating zero, so 24 leaves room.
    std::array<char, 24> suffix{};
    // Zero padding and the masks give exactly eight digits per number, 0x1a becoming 0000001a.
    // is_our_staging_name counts on that fixed length.
    std::snprintf(suffix.data(), suffix.size(), ".%08llx%08llx", high & 0xFFFFFFFFULL,
                  low & 0xFFFFFFFFULL);
    std::filesystem::path staging = file;
    // Appending with += extends the file name itself, where / would start a new path component, so
    // the staging file stays in the report's own folder.
    staging += suffix.data();
    staging += ".new";
    return staging;
}

// A staging file of ours left by a write that never ended (the game killed meanwhile): ours by
// its name, and older than any write takes, so that another game's write under way is left alone.
bool is_our_staging_name(std::string_view name) {
    // Mirrors the pattern staging_name builds: report name, dot, sixteen lowercase hex digits,
    // ".new". Change one and the other must follow, or leftovers are no longer recognised.
    const std::string prefix = std::string(REPORT_FILE_NAME) + ".";
    constexpr std::string_view SUFFIX = ".new";
    constexpr std::size_t HEX_DIGITS = 16;
    // The length is checked first, which fixes where the digits must lie. The search then has to
    // stop exactly at the dot of ".new", the first character that is no hex digit; a "g" as third
    // digit would stop it at prefix.size() + 2 and the name is refused.
    return name.size() == prefix.size() + HEX_DIGITS + SUFFIX.size() && name.starts_with(prefix) &&
           name.ends_with(SUFFIX) &&
           name.find_first_not_of("0123456789abcdef", prefix.size()) == name.size() - SUFFIX.size();
}

}  // namespace

// Tries the folders in order and returns the path in the first one that takes the file, leaving
// later folders untouched. The result is empty when no folder works or none is given.
std::optional<std::filesystem::path> write_report(const std::vector<std::filesystem::path>& dirs,
                                                  const std::string& html) {
    std::random_device random;
    for (const std::filesystem::path& dir : dirs) {
        // Joining an empty path with the file name would give a relative path, and the report
        // would land in whatever the current directory is.
        if (dir.empty()) {
            continue;
        }
        std::error_code error;
        // The error is deliberately not consulted: the outcome of the write below decides whether
        // to go on to the next folder.
        std::filesystem::create_directories(dir, error);
        const std::filesystem::path file = dir / REPORT_FILE_NAME;
        // The name comes from a callable, so each call draws a fresh random one. It captures by
        // reference, which holds because file and random outlive this call.
        if (write_aside(file, html, [&] { return staging_name(file, random); })) {
            // Sweeping follows a successful write and covers this folder alone; what it finds does
            // not affect the returned path.
            remove_stale_files(dir, is_our_staging_name, std::chrono::hours(1));
            return file;
        }
    }
    return std::nullopt;
}

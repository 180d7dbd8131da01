// The records read back from any text: rows a writer's csv_field quoted read back unchanged after
// any junk; every row given has the width asked for; the summary of any session and levels texts
// keeps its figures in range (the 14 days and 8 weeks, counts never negative, per cents 0 to 100,
// the newest sessions first), counts a text given in both folders once, and makes a whole report
// page whose only markup is its own.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/records.h"
#include "reference_codecs.h"
#include "shared_session_logger.h"

using reference::expect;

namespace {

using Rows = std::vector<std::vector<std::string>>;

RecordFiles files_of_the_fuzzer() {
    RecordFiles files;
    files.session_file = "s.csv";
    files.game_key = "g";
    files.levels_file = "l.csv";
    return files;
}

const RecordFiles FILES = files_of_the_fuzzer();
constexpr std::string_view TODAY = "2026-12-19";

// The rows written as the logger writes them, under a header of `width` columns.
std::string written(const Rows& rows, std::size_t width) {
    std::string text = "game" + std::string(width - 1, ',') + "\r\n";
    for (const std::vector<std::string>& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            text += (i > 0 ? "," : "") + csv_field(row[i]);
        }
        text += "\r\n";
    }
    return text;
}

void check_summary(const RecordsSummary& summary) {
    expect(summary.days.size() == RECORD_DAYS, "not 14 days");
    expect(summary.days.back().date == TODAY, "the days do not end today");
    for (const DayCount& day : summary.days) {
        expect(day.instructions >= 0 && day.instructions <= SUM_LIMIT,
               "a day's count out of range");
    }
    expect(summary.highest_level >= 0 && summary.highest_level <= 20, "a level out of range");
    for (const StepAccuracy& accuracy : summary.accuracy) {
        expect(accuracy.correct >= 0 && accuracy.wrong >= 0, "a negative count of presses");
        const auto percent = accuracy.percent();
        expect(!percent || (*percent >= 0 && *percent <= 100), "a per cent out of range");
        expect(percent.has_value() == (accuracy.correct + accuracy.wrong > 0),
               "a per cent without presses, or none with them");
    }
    // Every session with a press is listed, however old: the table pages through them all.
    for (std::size_t i = 0; i < summary.sessions.size(); ++i) {
        const SessionLine& session = summary.sessions[i];
        expect(session.correct >= 0 && session.wrong >= 0, "a session's negative count");
        expect(session.correct + session.wrong > 0, "a session without a press is listed");
        expect(session.started.size() == 19, "a session's start is not a moment");
        expect(i == 0 || summary.sessions[i - 1].started >= session.started,
               "sessions not newest first");
    }
    expect(summary.weeks.size() == RECORD_WEEKS, "not 8 weeks");
    for (std::size_t i = 1; i < summary.played.size(); ++i) {
        expect(summary.played[i - 1].date < summary.played[i].date,
               "the days played are not each once, oldest first");
    }
    const std::string html = records_report_html(summary);
    expect(html.ends_with("</body>\n</html>\n"), "the report is not a whole page");
    expect(html.find("<script") == std::string::npos, "the report holds a script");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    // The logger's rows are 9 and 12 fields wide; a row of one empty field would be an empty line.
    const std::size_t width = in.ConsumeIntegralInRange<std::size_t>(2, 12);
    Rows rows(in.ConsumeIntegralInRange<std::size_t>(0, 4));
    for (std::vector<std::string>& row : rows) {
        row.resize(width);
        for (std::string& field : row) {
            field = in.ConsumeRandomLengthString(24);
        }
    }
    std::string junk = in.ConsumeRandomLengthString(256);
    const std::string sessions = in.ConsumeRandomLengthString(4096);
    const std::string levels = in.ConsumeRemainingBytesAsString();

    for_each_csv_row(junk + sessions, width, [&](std::span<const std::string> row) {
        expect(row.size() == width, "a row of another width");
    });

    // Well-formed rows after junk and a line end read back whole: the junk costs only itself. (A
    // quote left open in the junk may close in the rows, which no reader can tell from a field
    // holding line ends.)
    std::erase(junk, '"');
    const std::string text = written(rows, width);
    for (const std::string& before : {std::string(), junk + "\r\n", junk + "\n"}) {
        const Rows read = parse_csv_rows(before + text, width);
        expect(read.size() >= rows.size(), "rows lost after junk");
        expect(std::equal(rows.rbegin(), rows.rend(), read.rbegin()), "rows changed");
        if (before.empty()) {
            expect(read == rows, "written rows do not read back");
        }
    }
    const RecordsSummary once = summarize_records({sessions}, {levels}, FILES, std::string(TODAY));
    check_summary(once);
    const RecordsSummary twice =
        summarize_records({sessions, sessions}, {levels, levels}, FILES, std::string(TODAY));
    expect(twice == once, "a text in both folders does not count once");
    return 0;
}

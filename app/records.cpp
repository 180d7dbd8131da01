/*
 * Turns the CSV records of played games into a summary of the last days, and that summary into an
 * HTML page on disk. Two kinds of file feed it, one with a row for a session and one with a row
 * for a level, joined by the session's start time in one common form. Data passes from
 * read_records through summarize_records to records_report_html, and write_report stores the page
 * in the first directory that takes it. Missing files and unusable rows are passed over. No
 * changing state is shared; the functions depend on each other through the forms of keys, columns
 * and staging names.
 */
#include "records.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string_view>
#include <system_error>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "utf8_path.h"

// Nine column names in the order of level_row_fields. The first three bytes are the UTF-8 byte
// order mark, by which spreadsheet programs know the encoding; parse_csv_rows takes it off again
// and knows this line by its first name.
const std::string LEVELS_HEADER =
    "\xEF\xBB\xBF"
    "시작 시각,사용자,단계,지시 길이,카드 수,맞게 누름,잘못 누름,단계 마침,걸린 시간(초)\r\n";

namespace {

constexpr std::string_view YES = "예";
constexpr std::string_view NO = "아니요";

// The same moment as the session file writes it and as the levels file does: one key.
std::string time_key(std::string text) {
    // Position 10 comes right after YYYY-MM-DD. Only a T there is replaced, so a key already in
    // the common form comes back unchanged.
    if (text.size() > 10 && text[10] == 'T') {
        text[10] = ' ';
    }
    return text;
}

// The whole text must be a number: 12 gives 12, while 12a, an empty field and a value too large
// for long long give none.
std::optional<long long> number(const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    std::size_t used = 0;
    try {
        const long long value = std::stoll(text, &used);
        return used == text.size() ? std::optional(value) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Reads the date at the beginning and ignores what follows, so a full start time works too. A day
// the calendar does not have, such as 30 February, gives none.
std::optional<std::chrono::year_month_day> parse_date(const std::string& text) {
    int y = 0;
    unsigned m = 0;
    unsigned d = 0;
    if (text.size() < 10 || std::sscanf(text.c_str(), "%4d-%2u-%2u", &y, &m, &d) != 3) {
        return std::nullopt;
    }
    const std::chrono::year_month_day date{std::chrono::year{y} / m / d};
    return date.ok() ? std::optional(date) : std::nullopt;
}

// Zeros pad the parts to a fixed width, so comparing two dates as text gives their order in time.
// The window test in summarize_records rests on this.
std::string date_text(std::chrono::year_month_day date) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text.data();
}

// A file that cannot be opened gives an empty text, which parse_csv_rows turns into no rows, so
// callers need no special case for it.
std::string read_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Works byte by byte. The bytes of Korean letters in UTF-8 are all 0x80 or above, so none is
// mistaken for one of the four characters replaced here.
std::string escape_html(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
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

}  // namespace

// summarize_records finds the fields by their place in this row, so a moved or added column must
// change there, in LEVELS_HEADER and here together. The start goes through time_key so that it
// equals the key of its session.
std::vector<std::string> level_row_fields(const std::string& session_start, std::string_view player,
                                          const LevelPlay& play) {
    return {time_key(session_start),     std::string(player),
            std::to_string(play.level),  std::to_string(play.steps),
            std::to_string(play.cards),  std::to_string(play.correct),
            std::to_string(play.wrong),  std::string(play.finished ? YES : NO),
            std::to_string(play.seconds)};
}

// Rounds down: 2 right and 1 wrong give 200 / 3, so 66. Without presses there is no percentage,
// and the report says so instead of showing 0.
std::optional<int> StepAccuracy::percent() const {
    const int presses = correct + wrong;
    if (presses <= 0) {
        return std::nullopt;
    }
    return correct * 100 / presses;
}

// Goes through the text once. Inside quotes, commas and line ends belong to the field and a
// doubled quote stands for one. Outside them carriage returns are dropped, so both common line
// ends work. The line a,"b,c",,d gives four fields: a, then b,c, then an empty one, then d.
std::vector<std::vector<std::string>> parse_csv_rows(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    // Whether the current row has had anything but line ends. Blank lines thus give no row, while
    // a line with just an empty quoted field gives a row of one empty field.
    bool any = false;
    const auto end_row = [&] {
        if (any) {
            row.push_back(std::move(field));
            rows.push_back(std::move(row));
        }
        // What a string or vector holds after a move is not specified, so both are cleared before
        // they are filled again.
        row.clear();
        field.clear();
        any = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
            continue;
        }
        if (c == '"') {
            quoted = true;
            any = true;
        } else if (c == ',') {
            row.push_back(std::move(field));
            field.clear();
            any = true;
        } else if (c == '\n') {
            end_row();
        } else if (c != '\r') {
            field += c;
            any = true;
        }
    }
    // Closes the last row of a text that does not end in a line feed; after a line feed it adds
    // nothing.
    end_row();
    // The header is the first line of a file, whichever of the two files it is.
    if (!rows.empty() && !rows.front().empty() &&
        (rows.front().front() == "game" || rows.front().front() == "시작 시각")) {
        rows.erase(rows.begin());
    }
    return rows;
}

// The order matters: days and step counts are laid out first, then sessions are read, then level
// rows, which add to the entries already there. When today is no date, the summary comes back
// without days or sessions.
RecordsSummary summarize_records(const std::vector<std::string>& session_texts,
                                 const std::vector<std::string>& levels_texts,
                                 const RecordFiles& files, const std::string& today) {
    RecordsSummary summary;
    summary.today = today;
    const auto last_day = parse_date(today);
    if (!last_day) {
        return summary;
    }
    const std::chrono::sys_days end{*last_day};
    // Today is one of the counted days: with RECORD_DAYS at 14 the window starts 13 days earlier.
    const std::string first_date = date_text(end - std::chrono::days{RECORD_DAYS - 1});
    std::map<std::string, int> per_day;
    // Oldest day first and today last, each starting at zero, so the chart has a place for days
    // without play as well.
    for (int i = RECORD_DAYS - 1; i >= 0; --i) {
        summary.days.push_back({date_text(end - std::chrono::days{i}), 0});
    }
    const auto in_window = [&](const std::string& key) {
        const std::string date = key.substr(0, 10);
        return date >= first_date && date <= today;
    };
    for (int steps = 2; steps <= 4; ++steps) {
        summary.accuracy.push_back({steps, 0, 0});
    }

    // Sessions by their start, so that a level row finds its session.
    std::map<std::string, SessionLine> sessions;
    // The start time is the map's key, so a session found in two directories is listed once, with
    // the values read last.
    for (const std::string& text : session_texts) {
        for (const std::vector<std::string>& row : parse_csv_rows(text)) {
            if (row.size() != 12 || row[0] != files.game_key) {
                continue;
            }
            const auto seconds = number(row[4]);
            const auto correct = number(row[7]);
            const auto wrong = number(row[8]);
            const std::string key = time_key(row[2]);
            if (!seconds || !correct || !wrong || !parse_date(key) || !in_window(key)) {
                continue;
            }
            sessions[key] = {key,
                             *seconds,
                             0,
                             static_cast<int>(*correct),
                             static_cast<int>(*wrong),
                             row[1] == "completed"};
        }
    }
    for (const std::string& text : levels_texts) {
        for (const std::vector<std::string>& row : parse_csv_rows(text)) {
            if (row.size() != 9 || row[1] != files.player) {
                continue;
            }
            const auto level = number(row[2]);
            const auto steps = number(row[3]);
            const auto correct = number(row[5]);
            const auto wrong = number(row[6]);
            const std::string& key = row[0];
            // Steps must be above zero because they divide the right presses below: 7 right
            // presses at 3 steps make 2 whole instructions, and the seventh press is not counted.
            if (!level || !steps || *steps <= 0 || !correct || !wrong || !parse_date(key) ||
                !in_window(key)) {
                continue;
            }
            // An instruction counts once all its cards were found, and a level's presses that
            // were right fill its whole instructions first.
            const int instructions = static_cast<int>(*correct / *steps);
            for (DayCount& day : summary.days) {
                if (day.date == key.substr(0, 10)) {
                    day.instructions += instructions;
                }
            }
            summary.highest_level = std::max(summary.highest_level, static_cast<int>(*level));
            // The entries cover 2, 3 and 4 steps. A row with another number of steps finds no
            // entry, though it has already counted for its day and the highest level.
            for (StepAccuracy& accuracy : summary.accuracy) {
                if (accuracy.steps == *steps) {
                    accuracy.correct += static_cast<int>(*correct);
                    accuracy.wrong += static_cast<int>(*wrong);
                }
            }
            // A level row whose session is unknown has still counted above; it just adds nothing
            // to the list of games.
            if (const auto session = sessions.find(key); session != sessions.end()) {
                session->second.highest_level =
                    std::max(session->second.highest_level, static_cast<int>(*level));
            }
        }
    }
    // Keys sort as text in the order of time, so walking back from the end takes the newest
    // sessions first.
    for (auto it = sessions.rbegin(); it != sessions.rend(); ++it) {
        if (summary.sessions.size() == RECORD_SESSIONS) {
            break;
        }
        summary.sessions.push_back(it->second);
    }
    return summary;
}

RecordsSummary read_records(const RecordFiles& files, const std::string& today) {
    std::vector<std::string> session_texts;
    std::vector<std::string> levels_texts;
    for (const std::filesystem::path& dir : files.dirs) {
        // An empty directory would make the file names relative to the working directory, so it is
        // left out.
        if (dir.empty()) {
            continue;
        }
        session_texts.push_back(read_text(dir / files.session_file));
        levels_texts.push_back(read_text(dir / files.levels_file));
    }
    return summarize_records(session_texts, levels_texts, files, today);
}

std::string korean_day(const std::string& date) {
    constexpr std::array<std::string_view, 7> WEEKDAYS{"일", "월", "화", "수", "목", "금", "토"};
    const auto parsed = parse_date(date);
    if (!parsed) {
        return date;
    }
    // c_encoding gives 0 for Sunday, and WEEKDAYS starts with Sunday to match. The names must keep
    // that order.
    const std::chrono::weekday weekday{std::chrono::sys_days{*parsed}};
    return std::to_string(static_cast<unsigned>(parsed->month())) + "월 " +
           std::to_string(static_cast<unsigned>(parsed->day())) + "일 (" +
           std::string(WEEKDAYS[weekday.c_encoding()]) + ")";
}

std::string korean_time(const std::string& started) {
    const auto parsed = parse_date(started);
    // Sixteen characters reach to the end of HH:MM, which starts at position 11. A shorter or
    // unreadable text is shown as it is.
    if (!parsed || started.size() < 16) {
        return started;
    }
    return std::to_string(static_cast<unsigned>(parsed->month())) + "월 " +
           std::to_string(static_cast<unsigned>(parsed->day())) + "일 " + started.substr(11, 5);
}

// From a minute on, whole minutes are shown, rounded down: 119 seconds give 1분. A negative length
// shows as 0초.
std::string korean_duration(long long seconds) {
    if (seconds < 60) {
        return std::to_string(std::max(0LL, seconds)) + "초";
    }
    return std::to_string(seconds / 60) + "분";
}

// The page carries its styles and its chart within itself, so it opens from disk without other
// files. The day and start texts go through escape_html because korean_day and korean_time hand
// back unreadable input unchanged.
std::string records_report_html(const RecordsSummary& summary) {
    std::ostringstream html;
    html << "<!DOCTYPE html>\n<html lang=\"ko\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
            "<title>지시 따르기 기록</title>\n<style>\n"
            "body { font-family: 'Noto Sans KR', 'Malgun Gothic', sans-serif; color: #1f2933;"
            " background: #f7fafc; margin: 2rem auto; max-width: 60rem; padding: 0 1rem;"
            " font-size: 1.25rem; line-height: 1.5; }\n"
            "h1 { font-size: 2rem; margin: 0 0 0.5rem; }\n"
            "section { background: #fff; border: 2px solid #c5d3df; border-radius: 12px;"
            " padding: 1rem 1.5rem; margin: 1rem 0; }\n"
            "table { border-collapse: collapse; width: 100%; }\n"
            "th, td { text-align: left; padding: 0.4rem 0.6rem; border-bottom: 1px solid"
            " #d9e2ec; }\n"
            ".figures { display: flex; flex-wrap: wrap; gap: 1rem; }\n"
            ".figure { flex: 1 1 10rem; }\n"
            ".figure b { display: block; font-size: 2rem; }\n"
            "button { font-size: 1.25rem; padding: 0.6rem 1.6rem; border-radius: 10px;"
            " border: 2px solid #2f6f9f; background: #2f6f9f; color: #fff; cursor: pointer; }\n"
            "@media print { body { background: #fff; margin: 0; max-width: none; }"
            " .no-print { display: none; } section { break-inside: avoid; border-color: #999; } }\n"
            "</style>\n</head>\n<body>\n<h1>지시 따르기 기록</h1>\n";
    html << "<p>" << escape_html(korean_day(summary.today)) << "까지 최근 " << RECORD_DAYS
         << "일</p>\n";
    html << "<p class=\"no-print\"><button type=\"button\" onclick=\"window.print()\">인쇄하기"
            "</button></p>\n";
    if (!summary.has_records()) {
        html << "<section><p>아직 기록이 없습니다. 게임을 한 번 하시면 여기에 "
                "보입니다.</p></section>\n</body>\n</html>\n";
        return html.str();
    }

    // Starts at 1 because the bar heights are divided by it; when no day has an instruction, the
    // bars are 0 high.
    int most = 1;
    for (const DayCount& day : summary.days) {
        most = std::max(most, day.instructions);
    }
    // Units of the drawing's own view box, which is scaled to the page width. The 30 above leave
    // room for the number over the tallest bar, the 40 below for the day.
    constexpr int BAR_STEP = 60;
    constexpr int CHART_TOP = 30;
    constexpr int CHART_HEIGHT = 200;
    html << "<section>\n<h2>날마다 한 지시 수</h2>\n<svg viewBox=\"0 0 " << BAR_STEP * RECORD_DAYS
         << " " << CHART_TOP + CHART_HEIGHT + 40
         << "\" width=\"100%\" role=\"img\" aria-label=\"최근 14일 날마다 한 지시 수\">\n";
    for (std::size_t i = 0; i < summary.days.size(); ++i) {
        const DayCount& day = summary.days[i];
        // The busiest day fills the chart height: with most at 10, 5 instructions give 5 * 200 /
        // 10 = 100. SVG counts y downwards, so that bar starts at 230 - 100 = 130.
        const int height = day.instructions * CHART_HEIGHT / most;
        const int x = static_cast<int>(i) * BAR_STEP;
        const int base = CHART_TOP + CHART_HEIGHT;
        html << "<rect x=\"" << x + 10 << "\" y=\"" << base - height << "\" width=\""
             << BAR_STEP - 20 << "\" height=\"" << height << "\" fill=\"#2f6f9f\"/>";
        if (day.instructions > 0) {
            html << "<text x=\"" << x + BAR_STEP / 2 << "\" y=\"" << base - height - 6
                 << "\" text-anchor=\"middle\" font-size=\"20\">" << day.instructions << "</text>";
        }
        html << "<text x=\"" << x + BAR_STEP / 2 << "\" y=\"" << base + 28
             << "\" text-anchor=\"middle\" font-size=\"20\">" << day.date.substr(8, 2)
             << "일</text>\n";
    }
    html << "</svg>\n</section>\n";

    html << "<section class=\"figures\">\n<div class=\"figure\">가장 높은 단계<b>단계 "
         << summary.highest_level << "</b></div>\n";
    // A step count without presses shows 없음 in place of a percentage.
    for (const StepAccuracy& accuracy : summary.accuracy) {
        const auto percent = accuracy.percent();
        html << "<div class=\"figure\">" << accuracy.steps << "개 지시 정확도<b>"
             << (percent ? std::to_string(*percent) + "%" : std::string("없음")) << "</b></div>\n";
    }
    html << "</section>\n";

    html << "<section>\n<h2>최근 게임</h2>\n<table>\n<tr><th>시작</th><th>걸린 시간</th>"
            "<th>가장 높은 단계</th><th>맞게 누름</th><th>잘못 누름</th><th>끝</th></tr>\n";
    // A highest level of 0 means that no level row matched the session, and a dash is shown for
    // it.
    for (const SessionLine& session : summary.sessions) {
        html << "<tr><td>" << escape_html(korean_time(session.started)) << "</td><td>"
             << korean_duration(session.seconds) << "</td><td>"
             << (session.highest_level > 0 ? "단계 " + std::to_string(session.highest_level)
                                           : std::string("-"))
             << "</td><td>" << session.correct << "</td><td>" << session.wrong << "</td><td>"
             << (session.completed ? "모두 마침" : "중간에 멈춤") << "</td></tr>\n";
    }
    html << "</table>\n</section>\n</body>\n</html>\n";
    return html.str();
}

namespace {

// A staging name beside `file` that no one can guess.
std::filesystem::path staging_name(const std::filesystem::path& file, std::random_device& random) {
    // Two draws of 32 bits make 16 hex digits; the masks hold each to eight. is_stale_staging
    // looks for this exact shape, so the two must change together.
    const unsigned long long high = random();
    const unsigned long long low = random();
    std::array<char, 24> suffix{};
    std::snprintf(suffix.data(), suffix.size(), ".%08llx%08llx", high & 0xFFFFFFFFULL,
                  low & 0xFFFFFFFFULL);
    std::filesystem::path staging = file;
    staging += suffix.data();
    staging += ".new";
    return staging;
}

// name_taken is worth another try with a new name; failed makes write_report go on to the next
// directory.
enum class Staged { written, name_taken, failed };

// `text` in a new file at `path`, made exclusively: a file or a link of that name already there
// is left alone, never written through.
Staged write_new_file(const std::filesystem::path& path, const std::string& text) {
#if defined(_WIN32)
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return GetLastError() == ERROR_FILE_EXISTS ? Staged::name_taken : Staged::failed;
    }
    DWORD written = 0;
    // WriteFile takes a 32-bit length, so a longer text is refused before the cast could cut it
    // short.
    const bool whole =
        text.size() <= std::numeric_limits<DWORD>::max() &&
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
        written == text.size();
    const bool closed = CloseHandle(file) != 0;
#else
    // O_EXCL with O_CREAT makes the call fail when the name exists, even as a symbolic link.
    // O_CLOEXEC keeps the open file from being passed on to a program started meanwhile.
    const int file =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (file < 0) {
        return errno == EEXIST ? Staged::name_taken : Staged::failed;
    }
    std::string_view rest = text;
    while (!rest.empty()) {
        // One call may write just a part or be interrupted by a signal, so the loop goes on with
        // the rest. Another error, or no progress, ends it with text left over, which counts as a
        // failure.
        const ssize_t written = ::write(file, rest.data(), rest.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            break;
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    const bool whole = rest.empty();
    const bool closed = ::close(file) == 0;
#endif
    // Closing counts too, since some file systems report a write error only then. Both results are
    // taken before this test, so the file is closed even after a failed write.
    if (whole && closed) {
        return Staged::written;
    }
    std::error_code error;
    // The file was created by this call, so removing the incomplete one does not touch a file that
    // was there before.
    std::filesystem::remove(path, error);
    return Staged::failed;
}

// A staging file of ours left by a write that never ended (the game killed meanwhile): ours by
// its name, a plain file, and older than any write takes, so that another game's write under way
// is left alone.
bool is_stale_staging(const std::filesystem::directory_entry& entry) {
    const std::string name = utf8_of(entry.path().filename());
    const std::string prefix = std::string(REPORT_FILE_NAME) + ".";
    constexpr std::string_view SUFFIX = ".new";
    constexpr std::size_t HEX_DIGITS = 16;
    // With the length fixed, the first character after the prefix that is not a lower-case hex
    // digit must be the dot of the suffix; an earlier one means the name is not ours.
    if (name.size() != prefix.size() + HEX_DIGITS + SUFFIX.size() || !name.starts_with(prefix) ||
        !name.ends_with(SUFFIX) ||
        name.find_first_not_of("0123456789abcdef", prefix.size()) != name.size() - SUFFIX.size()) {
        return false;
    }
    std::error_code error;
    // is_regular_file follows links and would accept a link to a file, so links are ruled out
    // separately.
    if (!entry.is_regular_file(error) || entry.is_symlink(error)) {
        return false;
    }
    const auto written = entry.last_write_time(error);
    return !error &&
           std::filesystem::file_time_type::clock::now() - written > std::chrono::hours(1);
}

void remove_stale_staging(const std::filesystem::path& dir) {
    std::error_code error;
    // Names are gathered before anything is removed, because it is unspecified whether a directory
    // iterator notices changes made while it walks. A file that cannot be removed is left for a
    // later run.
    std::vector<std::filesystem::path> stale;
    for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end;
         it.increment(error)) {
        if (is_stale_staging(*it)) {
            stale.push_back(it->path());
        }
    }
    for (const std::filesystem::path& file : stale) {
        std::filesystem::remove(file, error);
    }
}

}  // namespace

// Tries the directories in order and returns the path of the first report written, or none when
// all fail. The page is complete in a staging file before the rename puts it in the place of an
// older report, so a failed write leaves that one as it was.
std::optional<std::filesystem::path> write_report(const std::vector<std::filesystem::path>& dirs,
                                                  const std::string& html) {
    std::random_device random;
    for (const std::filesystem::path& dir : dirs) {
        if (dir.empty()) {
            continue;
        }
        std::error_code error;
        std::filesystem::create_directories(dir, error);
        const std::filesystem::path file = dir / REPORT_FILE_NAME;
        // A name already taken, however unlikely, is drawn again a few times.
        Staged staged = Staged::name_taken;
        std::filesystem::path staging;
        // Draws at most four names. A failure of another kind ends the loop at once, as a new name
        // would not help.
        for (int attempt = 0; attempt < 4 && staged == Staged::name_taken; ++attempt) {
            staging = staging_name(file, random);
            staged = write_new_file(staging, html);
        }
        if (staged != Staged::written) {
            continue;
        }
        std::filesystem::rename(staging, file, error);
        if (!error) {
            // Leftovers are cleared once the new report is in place, and trouble in doing so does
            // not change the result.
            remove_stale_staging(dir);
            return file;
        }
        std::filesystem::remove(staging, error);
    }
    return std::nullopt;
}

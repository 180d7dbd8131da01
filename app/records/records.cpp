#include "records/records.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "constants.h"
#include "file_io.h"
#include "safe_file_read.h"
#include "utf8_path.h"

const std::string LEVELS_HEADER =
    "\xEF\xBB\xBF"
    "시작 시각,사용자,단계,지시 길이,카드 수,맞게 누름,잘못 누름,단계 마침,걸린 시간(초),사용자 "
    "ID\r\n";

namespace {

constexpr std::string_view YES = "예";
constexpr std::string_view NO = "아니요";
constexpr std::size_t SESSION_FIELDS = 12;
constexpr std::size_t LEVEL_FIELDS = 9;

// The same moment as the session file writes it and as the levels file does: one key.
std::string time_key(std::string text) {
    if (text.size() > 10 && text[10] == 'T') {
        text[10] = ' ';
    }
    return text;
}

bool digits_at(std::string_view text, std::size_t at, std::size_t count) {
    for (std::size_t i = at; i < at + count; ++i) {
        if (i >= text.size() || text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    return true;
}

// YYYY-MM-DD at the start of `text`, a real day.
std::optional<std::chrono::year_month_day> parse_date(std::string_view text) {
    if (!digits_at(text, 0, 4) || text.size() < 10 || text[4] != '-' || !digits_at(text, 5, 2) ||
        text[7] != '-' || !digits_at(text, 8, 2)) {
        return std::nullopt;
    }
    const auto part = [&](std::size_t at, std::size_t count) {
        int value = 0;
        for (std::size_t i = at; i < at + count; ++i) {
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const std::chrono::year_month_day date{std::chrono::year{part(0, 4)},
                                           std::chrono::month{static_cast<unsigned>(part(5, 2))},
                                           std::chrono::day{static_cast<unsigned>(part(8, 2))}};
    return date.ok() ? std::optional(date) : std::nullopt;
}

// YYYY-MM-DD HH:MM:SS, or with a T for the space as the session file writes it.
bool is_time_key(std::string_view key) {
    return key.size() == 19 && parse_date(key) && (key[10] == ' ' || key[10] == 'T') &&
           digits_at(key, 11, 2) && key[13] == ':' && digits_at(key, 14, 2) && key[16] == ':' &&
           digits_at(key, 17, 2);
}

std::string date_text(std::chrono::year_month_day date) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text.data();
}

long long add_capped(long long sum, long long count) {
    return std::min(SUM_LIMIT, sum + std::min(count, SUM_LIMIT));
}

// Rows by their whole text, each counted as often as the folder holding it most often holds it:
// a row copied into a second folder counts once, two equal rows of one file twice.
template <typename Value>
class FolderTally {
public:
    // `make` gives the row's value the first time the row is met.
    template <typename Make>
    void add(std::span<const std::string> row, Make make) {
        // Each field after its length, so that no field's text can pass for a field boundary.
        key_.clear();
        for (const std::string& field : row) {
            key_ += std::to_string(field.size());
            key_ += ':';
            key_ += field;
        }
        auto found = rows_.find(key_);
        if (found == rows_.end()) {
            found = rows_.emplace(key_, Entry{make()}).first;
        }
        Entry& entry = found->second;
        if (entry.folder != folder_) {
            entry.folder = folder_;
            entry.in_folder = 0;
        }
        entry.times = std::max(entry.times, ++entry.in_folder);
    }
    void end_folder() { ++folder_; }
    // The rows and how often each counts, in no particular order.
    template <typename Visit>
    void each(Visit visit) const {
        for (const auto& [key, entry] : rows_) {
            visit(entry.value, entry.times);
        }
    }

private:
    struct Entry {
        Value value;
        int times = 0;
        int folder = -1;
        int in_folder = 0;
    };
    std::unordered_map<std::string, Entry> rows_;
    std::string key_;
    int folder_ = 0;
};

struct LevelLine {
    std::string session;  // the session's start, as `time_key` gives it
    int level = 0;
    long long steps = 0;
    long long correct = 0;
    long long wrong = 0;
};

// The summary being gathered, one file text at a time.
class RecordsTally {
public:
    RecordsTally(const RecordFiles& files, const std::string& today) : files_(files) {
        summary_.today = today;
        const auto last_day = parse_date(today);
        if (!last_day || today.size() != 10) {
            return;
        }
        const std::chrono::sys_days end{*last_day};
        for (int i = RECORD_DAYS - 1; i >= 0; --i) {
            summary_.days.push_back({date_text(end - std::chrono::days{i}), 0});
        }
        for (int steps = 2; steps <= 4; ++steps) {
            summary_.accuracy.push_back({steps, 0, 0});
        }
    }

    void add_sessions(std::string_view text) {
        for_each_csv_row(text, SESSION_FIELDS, [&](std::span<const std::string> row) {
            if (row[0] != files_.game_key) {
                return;
            }
            const auto seconds = checked_count(row[4], true);
            const auto correct = checked_count(row[7]);
            const auto wrong = checked_count(row[8]);
            if (!seconds || !correct || !wrong || !in_window(row[2])) {
                return;
            }
            sessions_.add(row, [&] {
                return SessionLine{time_key(row[2]), *seconds, 0,
                                   *correct,         *wrong,   row[1] == "completed"};
            });
        });
        sessions_.end_folder();
    }

    void add_levels(std::string_view text) {
        const auto take = [&](std::span<const std::string> row) {
            // A row of nine fields, as they were before there were players, names its player by
            // the name alone.
            const std::string& player = row.size() > LEVEL_FIELDS ? row[LEVEL_FIELDS] : row[1];
            if (player != files_.player) {
                return;
            }
            const auto level = checked_count(row[2]);
            const auto steps = checked_count(row[3]);
            const auto correct = checked_count(row[5]);
            const auto wrong = checked_count(row[6]);
            if (!level || *level < 1 || *level > TOTAL_LEVELS || !steps || *steps < 1 || !correct ||
                !wrong || !in_window(row[0])) {
                return;
            }
            levels_.add(row, [&] {
                return LevelLine{time_key(row[0]), static_cast<int>(*level), *steps, *correct,
                                 *wrong};
            });
        };
        for_each_csv_row(text, LEVEL_FIELDS, take, LEVEL_FIELDS + 1);
        levels_.end_folder();
    }

    RecordsSummary finish() {
        if (summary_.days.empty()) {
            return summary_;
        }
        std::map<std::string, int> highest_by_session;
        levels_.each([&](const LevelLine& line, int times) {
            // An instruction counts once all its cards were found, and a level's presses that
            // were right fill its whole instructions first.
            const auto date = parse_date(line.session);
            const auto day = (std::chrono::sys_days{*date} -
                              std::chrono::sys_days{*parse_date(summary_.days.front().date)})
                                 .count();
            DayCount& count = summary_.days.at(static_cast<std::size_t>(day));
            StepAccuracy* accuracy = nullptr;
            for (StepAccuracy& of_length : summary_.accuracy) {
                if (of_length.steps == line.steps) {
                    accuracy = &of_length;
                }
            }
            for (int i = 0; i < times; ++i) {
                count.instructions = add_capped(count.instructions, line.correct / line.steps);
                if (accuracy) {
                    accuracy->correct = add_capped(accuracy->correct, line.correct);
                    accuracy->wrong = add_capped(accuracy->wrong, line.wrong);
                }
            }
            summary_.highest_level = std::max(summary_.highest_level, line.level);
            int& highest = highest_by_session[line.session];
            highest = std::max(highest, line.level);
        });
        // The newest sessions first; two that started in the same second stay two.
        std::vector<std::pair<const SessionLine*, int>> sessions;
        sessions_.each([&](const SessionLine& line, int times) {
            if (!files_.sessions_by_levels || highest_by_session.contains(line.started)) {
                sessions.emplace_back(&line, times);
            }
        });
        const auto newer = [](const auto& a, const auto& b) {
            const SessionLine& x = *a.first;
            const SessionLine& y = *b.first;
            return std::tie(y.started, x.seconds, x.correct, x.wrong, x.completed) <
                   std::tie(x.started, y.seconds, y.correct, y.wrong, y.completed);
        };
        const std::size_t shown = std::min<std::size_t>(sessions.size(), RECORD_SESSIONS);
        std::partial_sort(sessions.begin(), sessions.begin() + static_cast<std::ptrdiff_t>(shown),
                          sessions.end(), newer);
        for (const auto& [line, times] : sessions) {
            const auto found = highest_by_session.find(line->started);
            for (int i = 0; i < times && summary_.sessions.size() < RECORD_SESSIONS; ++i) {
                SessionLine session = *line;
                if (found != highest_by_session.end()) {
                    session.highest_level = found->second;
                }
                summary_.sessions.push_back(std::move(session));
            }
        }
        return summary_;
    }

    RecordsSummary summary_;

private:
    bool in_window(std::string_view key) const {
        if (summary_.days.empty() || !is_time_key(key)) {
            return false;
        }
        const std::string_view date = key.substr(0, 10);
        return date >= summary_.days.front().date && date <= summary_.days.back().date;
    }

    const RecordFiles& files_;
    FolderTally<SessionLine> sessions_;
    FolderTally<LevelLine> levels_;
};

// The text of a file larger than the cap from its first whole line: whatever comes before the
// first line end may be the tail of a row cut off.
std::string_view from_first_whole_line(std::string_view text) {
    const std::size_t end = text.find_first_of("\r\n");
    if (end == std::string_view::npos) {
        return {};
    }
    std::size_t next = end + 1;
    if (text[end] == '\r' && next < text.size() && text[next] == '\n') {
        ++next;
    }
    return text.substr(next);
}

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

std::vector<std::string> level_row_fields(const std::string& session_start, const Player& player,
                                          const LevelPlay& play) {
    std::vector<std::string> fields{
        time_key(session_start),     player.name,
        std::to_string(play.level),  std::to_string(play.steps),
        std::to_string(play.cards),  std::to_string(play.correct),
        std::to_string(play.wrong),  std::string(play.finished ? YES : NO),
        std::to_string(play.seconds)};
    if (player.id != DEFAULT_PLAYER || player.name != DEFAULT_PLAYER) {
        fields.push_back(player.id);
    }
    return fields;
}

std::optional<int> StepAccuracy::percent() const {
    // Each at most SUM_LIMIT, so neither the sum nor a hundred times `correct` can overflow.
    const long long right = std::clamp(correct, 0LL, SUM_LIMIT);
    const long long presses = right + std::clamp(wrong, 0LL, SUM_LIMIT);
    if (presses <= 0) {
        return std::nullopt;
    }
    return static_cast<int>(right * 100 / presses);
}

namespace {

bool is_line_end(char c) {
    return c == '\r' || c == '\n';
}

bool ends_plain_field(char c) {
    return c == ',' || c == '"' || is_line_end(c);
}

// Past the line end at `at` (CR LF, LF or CR alone).
std::size_t after_line_end(std::string_view text, std::size_t at) {
    if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') {
        return at + 2;
    }
    return at + 1;
}

// Reads the row that starts at `at` into `fields` (its first `count` entries, their capacity kept
// for the next row). Where the row ends, or none when it breaks the rules.
std::optional<std::size_t> read_row(std::string_view text, std::size_t at,
                                    std::vector<std::string>& fields, std::size_t& count) {
    count = 0;
    while (true) {
        if (fields.size() == count) {
            fields.emplace_back();
        }
        std::string& field = fields[count++];
        field.clear();
        if (at < text.size() && text[at] == '"') {
            ++at;
            while (true) {
                const std::size_t quote = text.find('"', at);
                if (quote == std::string_view::npos) {
                    return std::nullopt;  // never closed
                }
                field.append(text.substr(at, quote - at));
                at = quote + 1;
                if (at < text.size() && text[at] == '"') {
                    field += '"';
                    ++at;
                } else {
                    break;
                }
            }
        } else {
            std::size_t stop = at;
            while (stop < text.size() && !ends_plain_field(text[stop])) {
                ++stop;
            }
            field.append(text.substr(at, stop - at));
            at = stop;
        }
        if (at == text.size()) {
            return at;
        }
        if (text[at] == ',') {
            ++at;
        } else if (is_line_end(text[at])) {
            return after_line_end(text, at);
        } else {
            return std::nullopt;  // a quote inside a plain field, or text after a closing one
        }
    }
}

}  // namespace

void for_each_csv_row(std::string_view text, std::size_t fields,
                      const std::function<void(std::span<const std::string> row)>& take,
                      std::size_t most_fields) {
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    std::vector<std::string> row;
    std::size_t count = 0;
    bool first = true;
    std::size_t at = 0;
    while (at < text.size()) {
        if (is_line_end(text[at])) {
            at = after_line_end(text, at);  // an empty line is no row
            continue;
        }
        const std::optional<std::size_t> end = read_row(text, at, row, count);
        const bool header =
            first && count > 0 && (row.front() == "game" || row.front() == "시작 시각");
        first = false;
        if (end && count >= fields && count <= std::max(fields, most_fields)) {
            if (!header) {
                take(std::span<const std::string>(row.data(), count));
            }
            at = *end;
            continue;
        }
        // A broken row costs its first line; the next line is read as a row of its own.
        const std::size_t line_end = text.find_first_of("\r\n", at);
        at = line_end == std::string_view::npos ? text.size() : after_line_end(text, line_end);
    }
}

std::vector<std::vector<std::string>> parse_csv_rows(std::string_view text, std::size_t fields) {
    std::vector<std::vector<std::string>> rows;
    for_each_csv_row(text, fields, [&](std::span<const std::string> row) {
        rows.emplace_back(row.begin(), row.end());
    });
    return rows;
}

std::optional<long long> checked_count(std::string_view text, bool signed_ok) {
    const bool negative = signed_ok && text.starts_with('-');
    const std::string_view digits = negative ? text.substr(1) : text;
    if (digits.empty() || !digits_at(digits, 0, digits.size())) {
        return std::nullopt;
    }
    long long value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc{} || end != digits.data() + digits.size() || value > COUNT_LIMIT) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

int bar_height(long long count, long long most, int span) {
    if (most <= 0 || count <= 0 || span <= 0) {
        return 0;
    }
    count = std::min(count, most);
    // Both halved alike until the product fits: the bars keep their proportions to the pixel.
    while (most > (1LL << 32)) {
        count >>= 1;
        most >>= 1;
    }
    return static_cast<int>(count * std::min(span, 1 << 24) / most);
}

RecordsSummary summarize_records(const std::vector<std::string>& session_texts,
                                 const std::vector<std::string>& levels_texts,
                                 const RecordFiles& files, const std::string& today) {
    RecordsTally tally(files, today);
    for (const std::string& text : session_texts) {
        tally.add_sessions(text);
    }
    for (const std::string& text : levels_texts) {
        tally.add_levels(text);
    }
    return tally.finish();
}

RecordsSummary read_records(const RecordFiles& files, const std::string& today, std::size_t cap) {
    RecordsTally tally(files, today);
    // One file in memory at a time.
    const auto read = [&](const std::filesystem::path& file) -> std::string {
        std::optional<FileText> found = read_regular_file(file, cap, OverCap::keep_tail);
        if (!found) {
            return {};
        }
        if (found->cut) {
            tally.summary_.newest_only = true;
            return std::string(from_first_whole_line(found->text));
        }
        return std::move(found->text);
    };
    for (const std::filesystem::path& dir : files.dirs) {
        if (!dir.empty()) {
            tally.add_sessions(read(dir / files.session_file));
        }
    }
    for (const std::filesystem::path& dir : files.dirs) {
        if (!dir.empty()) {
            tally.add_levels(read(dir / files.levels_file));
        }
    }
    return tally.finish();
}

std::string records_summary_json(const RecordsSummary& summary) {
    // Every text of a summary is a date or a time of digits, '-', ':' and ' ', which JSON takes
    // as it is.
    const auto text = [](const std::string& value) { return '"' + value + '"'; };
    std::string json = "{\"today\":" + text(summary.today) + ",\"days\":[";
    for (const DayCount& day : summary.days) {
        json += (&day == summary.days.data() ? "" : ",");
        json += "{\"date\":" + text(day.date) +
                ",\"instructions\":" + std::to_string(day.instructions) + "}";
    }
    json += "],\"highestLevel\":" + std::to_string(summary.highest_level) + ",\"accuracy\":[";
    for (const StepAccuracy& of_length : summary.accuracy) {
        json += (&of_length == summary.accuracy.data() ? "" : ",");
        json += "{\"steps\":" + std::to_string(of_length.steps) +
                ",\"correct\":" + std::to_string(of_length.correct) +
                ",\"wrong\":" + std::to_string(of_length.wrong) + "}";
    }
    json += "],\"sessions\":[";
    for (const SessionLine& session : summary.sessions) {
        json += (&session == summary.sessions.data() ? "" : ",");
        json += "{\"started\":" + text(session.started) +
                ",\"seconds\":" + std::to_string(session.seconds) +
                ",\"highestLevel\":" + std::to_string(session.highest_level) +
                ",\"correct\":" + std::to_string(session.correct) +
                ",\"wrong\":" + std::to_string(session.wrong) +
                ",\"completed\":" + (session.completed ? "true" : "false") + "}";
    }
    return json + "]}";
}

std::string korean_day(const std::string& date) {
    constexpr std::array<std::string_view, 7> WEEKDAYS{"일", "월", "화", "수", "목", "금", "토"};
    const auto parsed = parse_date(date);
    if (!parsed) {
        return date;
    }
    const std::chrono::weekday weekday{std::chrono::sys_days{*parsed}};
    return std::to_string(static_cast<unsigned>(parsed->month())) + "월 " +
           std::to_string(static_cast<unsigned>(parsed->day())) + "일 (" +
           std::string(WEEKDAYS[weekday.c_encoding()]) + ")";
}

std::string korean_time(const std::string& started) {
    const auto parsed = parse_date(started);
    if (!parsed || started.size() < 16) {
        return started;
    }
    return std::to_string(static_cast<unsigned>(parsed->month())) + "월 " +
           std::to_string(static_cast<unsigned>(parsed->day())) + "일 " + started.substr(11, 5);
}

std::string korean_duration(long long seconds) {
    if (seconds < 60) {
        return std::to_string(std::max(0LL, seconds)) + "초";
    }
    return std::to_string(seconds / 60) + "분";
}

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
    if (summary.newest_only) {
        html << "<p>" << NEWEST_ROWS_ONLY << "</p>\n";
    }
    html << "<p class=\"no-print\"><button type=\"button\" onclick=\"window.print()\">인쇄하기"
            "</button></p>\n";
    if (!summary.has_records()) {
        html << "<section><p>아직 기록이 없습니다. 게임을 한 번 하시면 여기에 "
                "보입니다.</p></section>\n</body>\n</html>\n";
        return html.str();
    }

    long long most = 1;
    for (const DayCount& day : summary.days) {
        most = std::max(most, day.instructions);
    }
    constexpr int BAR_STEP = 60;
    constexpr int CHART_TOP = 30;
    constexpr int CHART_HEIGHT = 200;
    html << "<section>\n<h2>날마다 한 지시 수</h2>\n<svg viewBox=\"0 0 " << BAR_STEP * RECORD_DAYS
         << " " << CHART_TOP + CHART_HEIGHT + 40
         << "\" width=\"100%\" role=\"img\" aria-label=\"최근 14일 날마다 한 지시 수\">\n";
    for (std::size_t i = 0; i < summary.days.size(); ++i) {
        const DayCount& day = summary.days[i];
        const int height = bar_height(day.instructions, most, CHART_HEIGHT);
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
    for (const StepAccuracy& accuracy : summary.accuracy) {
        const auto percent = accuracy.percent();
        html << "<div class=\"figure\">" << accuracy.steps << "개 지시 정확도<b>"
             << (percent ? std::to_string(*percent) + "%" : std::string("없음")) << "</b></div>\n";
    }
    html << "</section>\n";

    html << "<section>\n<h2>최근 게임</h2>\n<table>\n<tr><th>시작</th><th>걸린 시간</th>"
            "<th>가장 높은 단계</th><th>맞게 누름</th><th>잘못 누름</th><th>끝</th></tr>\n";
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

// A staging file of ours left by a write that never ended (the game killed meanwhile): ours by
// its name, and older than any write takes, so that another game's write under way is left alone.
bool is_our_staging_name(std::string_view name) {
    const std::string prefix = std::string(REPORT_FILE_NAME) + ".";
    constexpr std::string_view SUFFIX = ".new";
    constexpr std::size_t HEX_DIGITS = 16;
    return name.size() == prefix.size() + HEX_DIGITS + SUFFIX.size() && name.starts_with(prefix) &&
           name.ends_with(SUFFIX) &&
           name.find_first_not_of("0123456789abcdef", prefix.size()) == name.size() - SUFFIX.size();
}

}  // namespace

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
        if (write_aside(file, html, [&] { return staging_name(file, random); })) {
            remove_stale_files(dir, is_our_staging_name, std::chrono::hours(1));
            return file;
        }
    }
    return std::nullopt;
}

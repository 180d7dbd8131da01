#include "records/records.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <map>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "constants.h"
#include "records/json_reader.h"
#include "records/record_days.h"
#include "safe_file_read.h"

const std::string LEVELS_HEADER =
    "\xEF\xBB\xBF"
    "시작 시각,사용자,단계,지시 길이,카드 수,맞게 누름,잘못 누름,단계 마침,걸린 시간(초),사용자 "
    "ID\r\n";

namespace {

using record_days::date_text;
using record_days::digits_at;
using record_days::parse_date;

constexpr std::string_view YES = "예";
constexpr std::string_view NO = "아니요";
constexpr std::size_t SESSION_FIELDS = 12;
// Rows shorter than these are not the game's: a bound on how many rows a text can hold.
constexpr std::size_t SHORTEST_SESSION_ROW = 60;
constexpr std::size_t SHORTEST_LEVEL_ROW = 40;

// The same moment as the session file writes it and as the levels file does: one key.
std::string time_key(std::string text) {
    if (text.size() > 10 && text[10] == 'T') {
        text[10] = ' ';
    }
    return text;
}

// YYYY-MM-DD HH:MM:SS, or with a T for the space as the session file writes it.
bool is_time_key(std::string_view key) {
    return key.size() == 19 && parse_date(key) && (key[10] == ' ' || key[10] == 'T') &&
           digits_at(key, 11, 2) && key[13] == ':' && digits_at(key, 14, 2) && key[16] == ':' &&
           digits_at(key, 17, 2);
}

long long add_capped(long long sum, long long count) {
    return std::min(SUM_LIMIT, sum + std::min(count, SUM_LIMIT));
}

// The rows of `text` of `fields` to `most_fields` fields, each with its line as the text holds it
// (quotes and all, without its line end), as for_each_csv_row reads them.
template <typename Take>
void for_each_row_and_line(std::string_view text, std::size_t fields, std::size_t most_fields,
                           Take take);

// Rows by their whole text (the line without its end), each counted as often as the folder
// holding it most often holds it: a row copied into a second folder counts once, two equal rows of
// one file twice. The rows lie in a plain list, one entry each, known by their text's 64-bit hash
// (so that the text need not be kept); only a later folder's rows (the fallback's, few as a rule)
// are looked for among the earlier ones.
template <typename Value>
class FolderTally {
public:
    // Room for `rows` more without moving the list (untouched room costs no memory). Rows that
    // come a slice at a time grow it by at least half again, so that it is moved only a few times.
    void reserve_for(std::size_t rows) {
        const std::size_t wanted = keys_.size() + rows;
        if (wanted > keys_.capacity()) {
            const std::size_t room = std::max(wanted, keys_.capacity() + keys_.capacity() / 2);
            keys_.reserve(room);
            values_.reserve(room);
        }
    }

    // `make` gives the row's value.
    template <typename Make>
    void add(std::string_view line, Make make) {
        keys_.push_back(std::hash<std::string_view>{}(line));
        values_.push_back(make());
    }

    // Takes one row of this text out again, whichever of its copies; for a tally that keeps all
    // its rows as one folder.
    void remove(std::string_view line) {
        const auto found =
            std::find(keys_.begin(), keys_.end(), std::hash<std::string_view>{}(line));
        if (found == keys_.end()) {
            return;
        }
        const auto at = static_cast<std::size_t>(found - keys_.begin());
        keys_[at] = keys_.back();
        values_[at] = std::move(values_.back());
        keys_.pop_back();
        values_.pop_back();
    }

    void end_folder() {
        const std::size_t first = folder_start_;
        folder_start_ = keys_.size();
        if (first == 0 || first == keys_.size()) {
            return;  // the first folder's rows count as it holds them, and an empty one adds none
        }
        // The rows before hold each row as often as the folder before that held it most: this
        // folder's copies beyond that many count, the others not.
        std::unordered_map<std::size_t, int> earlier;
        for (std::size_t i = first; i < keys_.size(); ++i) {
            earlier.emplace(keys_[i], 0);
        }
        for (std::size_t i = 0; i < first; ++i) {
            const auto found = earlier.find(keys_[i]);
            if (found != earlier.end()) {
                ++found->second;
            }
        }
        std::size_t kept = first;
        for (std::size_t i = first; i < keys_.size(); ++i) {
            int& before = earlier[keys_[i]];
            if (before > 0) {
                --before;
                continue;
            }
            if (kept != i) {
                keys_[kept] = keys_[i];
                values_[kept] = std::move(values_[i]);
            }
            ++kept;
        }
        keys_.resize(kept);
        values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(kept), values_.end());
        folder_start_ = kept;
    }

    std::size_t size() const { return values_.size(); }

    // The rows, each with how often it counts (once; a row counted twice is there twice).
    template <typename Visit>
    void each(Visit visit) const {
        for (const Value& value : values_) {
            visit(value, 1);
        }
    }

private:
    std::vector<std::size_t> keys_;
    std::vector<Value> values_;
    std::size_t folder_start_ = 0;
};

// Texts met again and again (a session's start in each of its level rows, a player's id), kept
// once.
class Interned {
public:
    std::string_view operator()(std::string_view text) {
        auto found = texts_.find(text);
        if (found == texts_.end()) {
            found = texts_.emplace(text).first;
        }
        return *found;
    }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };
    std::unordered_set<std::string, Hash, std::equal_to<>> texts_;
};

struct LevelLine {
    std::string_view session;  // the session's start, as `time_key` gives it
    std::string_view player;
    int level = 0;
    long long steps = 0;
    long long correct = 0;
    long long wrong = 0;
};

std::chrono::sys_days day_of(std::string_view key) {
    return std::chrono::sys_days{*parse_date(key)};
}

std::chrono::sys_days monday_of(std::chrono::sys_days day) {
    const unsigned from_monday = std::chrono::weekday{day}.iso_encoding() - 1;
    return day - std::chrono::days{from_monday};
}

// A level's row into the presses of its length: its whole instructions first, and as many of them
// spoiled as it had wrong presses.
void add_level(StepAccuracy& accuracy, const LevelLine& line) {
    const long long done = line.correct / line.steps;
    accuracy.correct = add_capped(accuracy.correct, line.correct);
    accuracy.wrong = add_capped(accuracy.wrong, line.wrong);
    accuracy.done = add_capped(accuracy.done, done);
    accuracy.clean = add_capped(accuracy.clean, std::max(0LL, done - line.wrong));
}

// A session's row, and its start kept once, as its level rows' are: the same start is the same
// text, which the tally tells by its address.
struct SessionRow {
    SessionLine line;
    std::string_view start;
};

// The rows of one player, each with how often it counts.
struct PlayerRows {
    std::vector<std::pair<const LevelLine*, int>> levels;
    std::vector<std::pair<const SessionRow*, int>> sessions;
};

// The summary being gathered, one file text at a time, then told apart by player.
class RecordsTally {
public:
    explicit RecordsTally(const RecordFiles& files) : files_(files) {}

    void add_sessions(std::string_view text) {
        add_session_rows(text);
        sessions_.end_folder();
    }

    void add_levels(std::string_view text) {
        add_level_rows(text);
        levels_.end_folder();
    }

    // Rows of one folder, which may come in more than one text.
    void add_session_rows(std::string_view text) {
        player_rows_.reset();
        sessions_.reserve_for(text.size() / SHORTEST_SESSION_ROW);
        each_session_row(text, [&](std::span<const std::string> row, std::string_view line,
                                   const SessionLine& read) {
            sessions_.add(line, [&] {
                SessionLine session = read;
                session.started = time_key(row[2]);
                const std::string_view start = interned_(session.started);
                return SessionRow{std::move(session), start};
            });
        });
    }

    void add_level_rows(std::string_view text) {
        player_rows_.reset();
        levels_.reserve_for(text.size() / SHORTEST_LEVEL_ROW);
        each_level_row(text, [&](std::span<const std::string> row, std::string_view line,
                                 const LevelLine& read) {
            levels_.add(line, [&] {
                const std::string_view session =
                    row[0][10] == ' ' ? interned_(row[0]) : interned_(time_key(row[0]));
                if (oldest_level_.empty() || session < oldest_level_) {
                    oldest_level_ = session;
                }
                LevelLine level = read;
                level.session = session;
                level.player = row.size() == LEVEL_FIELDS ? std::string_view(DEFAULT_PLAYER)
                                                          : interned_(row[9]);
                return level;
            });
        });
    }

    // Rows added before, taken out again by their text.
    void remove_rows(std::string_view session_text, std::string_view level_text) {
        player_rows_.reset();
        each_session_row(session_text, [&](std::span<const std::string>, std::string_view line,
                                           const SessionLine&) { sessions_.remove(line); });
        each_level_row(level_text, [&](std::span<const std::string>, std::string_view line,
                                       const LevelLine&) { levels_.remove(line); });
    }

    // The rows of each player. A session is the player's whose level rows carry its start time;
    // one that no level row names (none was played far enough to be written) is the default
    // player's, unless the levels file was read only in part and the session is older than what
    // was read: whose it is cannot be told, and it is left out.
    std::map<std::string_view, PlayerRows, std::less<>> by_player() const {
        // Starts and ids are kept once (interned), so their addresses tell them apart.
        std::unordered_map<const char*, PlayerRows*> of_player;
        std::map<std::string_view, PlayerRows, std::less<>> rows;
        const auto rows_of = [&](std::string_view player) -> PlayerRows& {
            PlayerRows*& found = of_player[player.data()];
            if (found == nullptr) {
                found = &rows[player];
            }
            return *found;
        };
        // Each start with the players of its levels, sorted by start and then id, so that a
        // start's first is its owner: two players' levels under one start second go to the
        // smaller id, whichever came first. A sorted list costs a years' store far less than a
        // map of as many starts.
        std::vector<std::pair<const char*, std::string_view>> owner;
        owner.reserve(levels_.size());
        levels_.each([&](const LevelLine& line, int times) {
            rows_of(line.player).levels.emplace_back(&line, times);
            owner.emplace_back(line.session.data(), line.player);
        });
        std::sort(owner.begin(), owner.end());
        const auto owner_of = [&](const char* start) -> const std::string_view* {
            const auto found = std::lower_bound(
                owner.begin(), owner.end(), start,
                [](const std::pair<const char*, std::string_view>& entry, const char* key) {
                    return std::less<const char*>{}(entry.first, key);
                });
            return found != owner.end() && found->first == start ? &found->second : nullptr;
        };
        sessions_.each([&](const SessionRow& row, int times) {
            const std::string_view* found = owner_of(row.start.data());
            if (found == nullptr && levels_cut && row.start < oldest_level_) {
                return;
            }
            const std::string_view player =
                found == nullptr ? std::string_view(DEFAULT_PLAYER) : *found;
            rows_of(player).sessions.emplace_back(&row, times);
        });
        return rows;
    }

    RecordsSummary summary_of(const PlayerRows& rows, const std::string& today) const {
        RecordsSummary summary;
        summary.today = today;
        summary.newest_only = newest_only;
        const auto last_day = parse_date(today);
        if (!last_day || today.size() != 10) {
            return summary;
        }
        const std::chrono::sys_days end{*last_day};
        const std::chrono::sys_days first = end - std::chrono::days{RECORD_DAYS - 1};
        for (int i = RECORD_DAYS - 1; i >= 0; --i) {
            summary.days.push_back({date_text(end - std::chrono::days{i}), 0, 0});
        }
        for (int steps = 2; steps <= 4; ++steps) {
            StepAccuracy of_length;
            of_length.steps = steps;
            summary.accuracy.push_back(of_length);
        }
        const std::chrono::sys_days first_monday =
            monday_of(end) - std::chrono::weeks{RECORD_WEEKS - 1};
        for (int i = 0; i < RECORD_WEEKS; ++i) {
            WeekLine week;
            week.monday = date_text(first_monday + std::chrono::weeks{i});
            summary.weeks.push_back(std::move(week));
        }
        // Where a day falls: in the fortnight, in the weeks, or neither (before them, or a clock
        // set ahead).
        const auto fortnight_day = [&](std::chrono::sys_days day) -> DayCount* {
            return day >= first && day <= end
                       ? &summary.days[static_cast<std::size_t>((day - first).count())]
                       : nullptr;
        };
        const auto week = [&](std::chrono::sys_days day) -> WeekLine* {
            return day >= first_monday && day <= end
                       ? &summary.weeks[static_cast<std::size_t>((day - first_monday).count() / 7)]
                       : nullptr;
        };
        // Days played by their date (the first ten characters of a start kept once), sorted at
        // the end; a session's highest level by its start's address.
        std::unordered_map<std::string_view, DayCount> played;
        std::unordered_map<const char*, int> highest_by_session;
        // Room for every row from the start: a years' store grows the maps in one step.
        played.reserve(rows.sessions.size());
        highest_by_session.reserve(rows.levels.size());
        summary.sessions.reserve(rows.sessions.size());
        for (const auto& [line, times] : rows.levels) {
            const std::chrono::sys_days day = day_of(line->session);
            DayCount* in_fortnight = fortnight_day(day);
            WeekLine* in_week = week(day);
            DayCount& played_day = played[line->session.substr(0, 10)];
            for (int i = 0; i < times; ++i) {
                const long long done = line->correct / line->steps;
                played_day.instructions = add_capped(played_day.instructions, done);
                if (in_week) {
                    add_level(in_week->accuracy, *line);
                }
                if (in_fortnight) {
                    in_fortnight->instructions = add_capped(in_fortnight->instructions, done);
                    add_level(summary.overall, *line);
                    for (StepAccuracy& of_length : summary.accuracy) {
                        if (of_length.steps == line->steps) {
                            add_level(of_length, *line);
                        }
                    }
                }
            }
            if (in_fortnight) {
                summary.highest_level = std::max(summary.highest_level, line->level);
            }
            int& highest = highest_by_session[line->session.data()];
            highest = std::max(highest, line->level);
        }
        for (const auto& [row, times] : rows.sessions) {
            const SessionLine* line = &row->line;
            if (line->correct == 0 && line->wrong == 0) {
                continue;  // opened and left: nothing to show
            }
            const std::chrono::sys_days day = day_of(line->started);
            const long long seconds = std::max(0LL, line->seconds);
            DayCount* in_fortnight = fortnight_day(day);
            WeekLine* in_week = week(day);
            DayCount& played_day = played[row->start.substr(0, 10)];
            SessionLine session = *line;
            if (const auto found = highest_by_session.find(row->start.data());
                found != highest_by_session.end()) {
                session.highest_level = found->second;
            }
            for (int i = 0; i < times; ++i) {
                played_day.seconds = add_capped(played_day.seconds, seconds);
                if (in_fortnight) {
                    in_fortnight->seconds = add_capped(in_fortnight->seconds, seconds);
                }
                if (in_week) {
                    in_week->seconds = add_capped(in_week->seconds, seconds);
                }
                summary.sessions.push_back(session);
            }
        }
        for (auto& [date, day] : played) {
            day.date = date;
            summary.played.push_back(day);
        }
        std::sort(summary.played.begin(), summary.played.end(),
                  [](const DayCount& a, const DayCount& b) { return a.date < b.date; });
        // The newest sessions first; two that started in the same second stay two.
        std::sort(summary.sessions.begin(), summary.sessions.end(),
                  [](const SessionLine& x, const SessionLine& y) {
                      return std::tie(y.started, x.seconds, x.correct, x.wrong, x.completed) <
                             std::tie(x.started, y.seconds, y.correct, y.wrong, y.completed);
                  });
        return summary;
    }

    RecordsSummary finish(const std::string& today) {
        const auto& rows = player_rows();
        const auto found = rows.find(files_.player);
        RecordsSummary summary =
            summary_of(found == rows.end() ? PlayerRows{} : found->second, today);
        summary.player_name = name_of(files_.player);
        return summary;
    }

    std::vector<PlayerOverview> players(const std::string& today) {
        std::vector<PlayerOverview> players;
        for (const std::string& id : player_ids()) {
            players.push_back(overview_of(id, today));
        }
        return players;
    }

    // The players of "모두 보기" in their order: the default player, then the names' order, then
    // ids found only in the rows.
    std::vector<std::string> player_ids() {
        const auto& rows = player_rows();
        std::vector<std::string> ids{std::string(DEFAULT_PLAYER)};
        for (const auto& [id, name] : files_.player_names) {
            if (std::find(ids.begin(), ids.end(), id) == ids.end()) {
                ids.push_back(id);
            }
        }
        for (const auto& [id, of_player] : rows) {
            if (std::find(ids.begin(), ids.end(), id) == ids.end()) {
                ids.emplace_back(id);
            }
        }
        return ids;
    }

    PlayerOverview overview_of(const std::string& id, const std::string& today) {
        const auto& rows = player_rows();
        const auto found = rows.find(id);
        const PlayerRows none;
        const PlayerRows& of_player = found == rows.end() ? none : found->second;
        const RecordsSummary summary = summary_of(of_player, today);
        PlayerOverview line;
        line.id = id;
        line.name = name_of(id);
        line.weeks = summary.weeks;
        if (!summary.played.empty()) {
            line.last_played = summary.played.back().date;
        }
        const std::string week_start = summary.weeks.empty() ? today : summary.weeks.back().monday;
        for (const SessionLine& session : summary.sessions) {
            const std::string_view date = std::string_view(session.started).substr(0, 10);
            if (date > today) {
                continue;
            }
            const long long seconds = std::max(0LL, session.seconds);
            if (date >= week_start) {
                ++line.week_sessions;
                line.week_seconds = add_capped(line.week_seconds, seconds);
            }
            if (date.substr(0, 7) == std::string_view(today).substr(0, 7)) {
                ++line.month_sessions;
                line.month_seconds = add_capped(line.month_seconds, seconds);
            }
        }
        for (const auto& [level, times] : of_player.levels) {
            line.highest_level = std::max(line.highest_level, level->level);
        }
        return line;
    }

    bool newest_only = false;
    // A levels file was read only in part.
    bool levels_cut = false;

    // Tells the rows apart by player now, rather than at the next summary.
    void sort_by_player() { player_rows(); }

private:
    // The rows of `text` that count, each with its line and its figures (its start and player
    // left to the caller).
    template <typename Take>
    void each_session_row(std::string_view text, Take take) const {
        for_each_row_and_line(
            text, SESSION_FIELDS, SESSION_FIELDS,
            [&](std::span<const std::string> row, std::string_view line) {
                if (row[0] != files_.game_key || !is_time_key(row[2])) {
                    return;
                }
                const auto seconds = checked_count(row[4], true);
                const auto correct = checked_count(row[7]);
                const auto wrong = checked_count(row[8]);
                if (!seconds || !correct || !wrong) {
                    return;
                }
                take(row, line,
                     SessionLine{{}, *seconds, 0, *correct, *wrong, row[1] == "completed"});
            });
    }

    template <typename Take>
    void each_level_row(std::string_view text, Take take) const {
        for_each_row_and_line(
            text, LEVEL_FIELDS, PLAYER_LEVEL_FIELDS,
            [&](std::span<const std::string> row, std::string_view line) {
                const auto level = checked_count(row[2]);
                const auto steps = checked_count(row[3]);
                const auto correct = checked_count(row[5]);
                const auto wrong = checked_count(row[6]);
                if (!level || *level < 1 || *level > TOTAL_LEVELS || !steps || *steps < 1 ||
                    !correct || !wrong || !is_time_key(row[0])) {
                    return;
                }
                take(row, line,
                     LevelLine{{}, {}, static_cast<int>(*level), *steps, *correct, *wrong});
            });
    }

    // The rows told apart by player, once all are in.
    const std::map<std::string_view, PlayerRows, std::less<>>& player_rows() {
        if (!player_rows_) {
            player_rows_ = by_player();
        }
        return *player_rows_;
    }

    std::string name_of(std::string_view id) const {
        for (const auto& [known, name] : files_.player_names) {
            if (known == id) {
                return name;
            }
        }
        return std::string(id);
    }

    const RecordFiles& files_;
    Interned interned_;
    std::string_view oldest_level_;
    FolderTally<SessionRow> sessions_;
    FolderTally<LevelLine> levels_;
    std::optional<std::map<std::string_view, PlayerRows, std::less<>>> player_rows_;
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

std::optional<int> StepAccuracy::clean_percent() const {
    const long long whole = std::clamp(done, 0LL, SUM_LIMIT);
    if (whole <= 0) {
        return std::nullopt;
    }
    return static_cast<int>(std::clamp(clean, 0LL, whole) * 100 / whole);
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
                      const std::function<void(std::span<const std::string> row)>& take) {
    for_each_csv_row(text, fields, fields, take);
}

namespace {

template <typename Take>
void for_each_row_and_line(std::string_view text, std::size_t fields, std::size_t most_fields,
                           Take take) {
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
        if (end && count >= fields && count <= most_fields) {
            if (!header) {
                std::string_view line = text.substr(at, *end - at);
                while (!line.empty() && is_line_end(line.back())) {
                    line.remove_suffix(1);
                }
                take(std::span<const std::string>(row.data(), count), line);
            }
            at = *end;
            continue;
        }
        // A broken row costs its first line; the next line is read as a row of its own.
        const std::size_t line_end = text.find_first_of("\r\n", at);
        at = line_end == std::string_view::npos ? text.size() : after_line_end(text, line_end);
    }
}

}  // namespace

void for_each_csv_row(std::string_view text, std::size_t fields, std::size_t most_fields,
                      const std::function<void(std::span<const std::string> row)>& take) {
    for_each_row_and_line(text, fields, most_fields,
                          [&](std::span<const std::string> row, std::string_view) { take(row); });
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

namespace {

void add_texts(RecordsTally& tally, const std::vector<std::string>& session_texts,
               const std::vector<std::string>& levels_texts) {
    for (const std::string& text : session_texts) {
        tally.add_sessions(text);
    }
    for (const std::string& text : levels_texts) {
        tally.add_levels(text);
    }
}

// Both files of every folder into the tally, one file in memory at a time.
void add_files(RecordsTally& tally, const RecordFiles& files, std::size_t cap) {
    bool cut = false;
    const auto read = [&](const std::filesystem::path& file) -> std::string {
        std::optional<FileText> found = read_regular_file(file, cap, OverCap::keep_tail);
        cut = found && found->cut;
        if (!found) {
            return {};
        }
        if (found->cut) {
            tally.newest_only = true;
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
            tally.levels_cut = tally.levels_cut || cut;
        }
    }
}

}  // namespace

RecordsSummary summarize_records(const std::vector<std::string>& session_texts,
                                 const std::vector<std::string>& levels_texts,
                                 const RecordFiles& files, const std::string& today) {
    RecordsTally tally(files);
    add_texts(tally, session_texts, levels_texts);
    return tally.finish(today);
}

RecordsSummary read_records(const RecordFiles& files, const std::string& today, std::size_t cap) {
    RecordsTally tally(files);
    add_files(tally, files, cap);
    return tally.finish(today);
}

std::vector<PlayerOverview> summarize_players(const std::vector<std::string>& session_texts,
                                              const std::vector<std::string>& levels_texts,
                                              const RecordFiles& files, const std::string& today) {
    RecordsTally tally(files);
    add_texts(tally, session_texts, levels_texts);
    return tally.players(today);
}

std::vector<PlayerOverview> read_players(const RecordFiles& files, const std::string& today,
                                         std::size_t cap) {
    RecordsTally tally(files);
    add_files(tally, files, cap);
    return tally.players(today);
}

std::vector<FileStamp> record_stamps(const RecordFiles& files) {
    std::vector<FileStamp> stamps;
    for (const std::filesystem::path& dir : files.dirs) {
        for (const std::string& name : {files.session_file, files.levels_file}) {
            FileStamp stamp;
            stamp.file = dir / name;
            std::error_code error;
            stamp.type = std::filesystem::symlink_status(stamp.file, error).type();
            if (stamp.type == std::filesystem::file_type::regular) {
                stamp.size = std::filesystem::file_size(stamp.file, error);
                stamp.changed = std::filesystem::last_write_time(stamp.file, error);
            }
            stamps.push_back(std::move(stamp));
        }
    }
    return stamps;
}

RecordsRead read_records_and_players(const RecordFiles& files, const std::string& today,
                                     std::size_t cap) {
    std::vector<FileStamp> stamps = record_stamps(files);
    RecordsTally tally(files);
    add_files(tally, files, cap);
    return {tally.finish(today), tally.players(today), today,
            std::move(stamps),   files.player,         files.player_names};
}

struct RecordsLedger::Kept {
    // The tally reads the game's key and, at a summary, the player and the names from here.
    RecordFiles files;
    RecordsTally tally{files};
};

RecordsLedger::RecordsLedger(std::string game_key) : kept_(std::make_unique<Kept>()) {
    kept_->files.game_key = std::move(game_key);
}

RecordsLedger::~RecordsLedger() = default;

void RecordsLedger::add(std::string_view session_rows, std::string_view level_rows) {
    kept_->tally.add_session_rows(session_rows);
    kept_->tally.add_level_rows(level_rows);
}

void RecordsLedger::remove(std::string_view session_rows, std::string_view level_rows) {
    kept_->tally.remove_rows(session_rows, level_rows);
}

RecordsSummary RecordsLedger::summary(const RecordFiles& files, const std::string& today) {
    kept_->files.player = files.player;
    kept_->files.player_names = files.player_names;
    return kept_->tally.finish(today);
}

std::vector<PlayerOverview> RecordsLedger::players(const RecordFiles& files,
                                                   const std::string& today) {
    kept_->files.player = files.player;
    kept_->files.player_names = files.player_names;
    return kept_->tally.players(today);
}

std::vector<std::string> RecordsLedger::player_ids(const RecordFiles& files) {
    kept_->files.player_names = files.player_names;
    return kept_->tally.player_ids();
}

PlayerOverview RecordsLedger::player_overview(const RecordFiles& files, const std::string& id,
                                              const std::string& today) {
    kept_->files.player_names = files.player_names;
    return kept_->tally.overview_of(id, today);
}

void RecordsLedger::prepare() {
    kept_->tally.sort_by_player();
}

namespace {

// A text as a JSON string, escaped as the progress record escapes its texts.
std::string json_string(std::string_view text) {
    std::string out;
    append_json_string(out, text);
    return out;
}

std::string json_percent(std::optional<int> percent) {
    return percent ? std::to_string(*percent) : "null";
}

std::string accuracy_json(const StepAccuracy& accuracy) {
    return "\"steps\":" + std::to_string(accuracy.steps) +
           ",\"correct\":" + std::to_string(accuracy.correct) +
           ",\"wrong\":" + std::to_string(accuracy.wrong) +
           ",\"done\":" + std::to_string(accuracy.done) +
           ",\"clean\":" + std::to_string(accuracy.clean) +
           ",\"cleanPercent\":" + json_percent(accuracy.clean_percent()) +
           ",\"rightPercent\":" + json_percent(accuracy.percent());
}

std::string days_json(const std::vector<DayCount>& days) {
    std::string json = "[";
    for (const DayCount& day : days) {
        json += (&day == days.data() ? "" : ",");
        json += "{\"date\":" + json_string(day.date) +
                ",\"instructions\":" + std::to_string(day.instructions) +
                ",\"seconds\":" + std::to_string(day.seconds) + "}";
    }
    return json + "]";
}

}  // namespace

std::string records_summary_json(const RecordsSummary& summary) {
    // The words the dialog shows beside the figures, the screen's and the report's.
    std::string json =
        "{\"words\":{\"clean\":" + json_string(CLEAN_LABEL) +
        ",\"right\":" + json_string(RIGHT_LABEL) +
        ",\"cleanSentence\":" + json_string(CLEAN_SENTENCE) +
        ",\"rightSentence\":" + json_string(RIGHT_SENTENCE) +
        ",\"notYet\":" + json_string(NOT_YET) + ",\"presses\":" + json_string(PRESSES_HEADER) +
        "}" + ",\"playerName\":" + json_string(summary.player_name) +
        ",\"today\":" + json_string(summary.today) +
        ",\"period\":" + json_string(korean_period(summary)) +
        ",\"days\":" + days_json(summary.days) +
        ",\"highestLevel\":" + std::to_string(summary.highest_level) + ",\"accuracy\":[";
    for (const StepAccuracy& of_length : summary.accuracy) {
        json += (&of_length == summary.accuracy.data() ? "" : ",");
        json += "{" + accuracy_json(of_length) + "}";
    }
    json += "],\"overall\":{" + accuracy_json(summary.overall) + "},\"weeks\":[";
    for (const WeekLine& week : summary.weeks) {
        json += (&week == summary.weeks.data() ? "" : ",");
        json += "{\"monday\":" + json_string(week.monday) +
                ",\"label\":" + json_string(korean_week(week.monday)) +
                ",\"seconds\":" + std::to_string(week.seconds) + "," +
                accuracy_json(week.accuracy) + "}";
    }
    json += "],\"played\":" + days_json(summary.played) + ",\"sessions\":[";
    const std::size_t shown = std::min(summary.sessions.size(), PAGE_SESSIONS);
    for (std::size_t i = 0; i < shown; ++i) {
        const SessionLine& session = summary.sessions[i];
        json += (i == 0 ? "" : ",");
        json += "{\"started\":" + json_string(session.started) +
                ",\"seconds\":" + std::to_string(session.seconds) +
                ",\"highestLevel\":" + std::to_string(session.highest_level) +
                ",\"correct\":" + std::to_string(session.correct) +
                ",\"wrong\":" + std::to_string(session.wrong) +
                ",\"completed\":" + (session.completed ? "true" : "false") + "}";
    }
    return json + "]}";
}

std::string players_overview_json(const std::vector<PlayerOverview>& players,
                                  const std::string& today) {
    std::string json = "{\"today\":" + json_string(today) +
                       ",\"day\":" + json_string(korean_day(today)) +
                       ",\"words\":{\"clean\":" + json_string(CLEAN_LABEL) +
                       ",\"cleanSentence\":" + json_string(CLEAN_SENTENCE) +
                       ",\"trendSentence\":" + json_string(TREND_SENTENCE) +
                       ",\"notYet\":" + json_string(NOT_YET) + "},\"players\":[";
    for (const PlayerOverview& player : players) {
        json += (&player == players.data() ? "" : ",");
        json += "{\"id\":" + json_string(player.id) + ",\"name\":" + json_string(player.name) +
                ",\"lastPlayed\":" + json_string(player.last_played) +
                ",\"weekSessions\":" + std::to_string(player.week_sessions) +
                ",\"weekSeconds\":" + std::to_string(player.week_seconds) +
                ",\"monthSessions\":" + std::to_string(player.month_sessions) +
                ",\"monthSeconds\":" + std::to_string(player.month_seconds) +
                ",\"highestLevel\":" + std::to_string(player.highest_level) + ",\"weeks\":[";
        for (const WeekLine& week : player.weeks) {
            json += (&week == player.weeks.data() ? "" : ",");
            json += "{\"monday\":" + json_string(week.monday) +
                    ",\"label\":" + json_string(korean_week(week.monday)) +
                    ",\"cleanPercent\":" + json_percent(week.accuracy.clean_percent()) +
                    ",\"rightPercent\":" + json_percent(week.accuracy.percent()) + "}";
        }
        json += "]}";
    }
    return json + "]}";
}

// One CSV row per play session, one file per game, shared by the family of games. A game is known
// only by its key, which names its rows and its file.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "csv_field.h"

// A local wall-clock reading without zone, to the microsecond.
using LocalTime = std::chrono::time_point<std::chrono::local_t, std::chrono::microseconds>;
LocalTime local_now();
// YYYY-MM-DDTHH:MM:SS, the fraction dropped.
std::string format_local_time(LocalTime time);

// The name of a game's log file, in its log directory and in its fallback alike.
std::string session_log_file_name(std::string_view game_key);

// One CSV record of those fields (`csv_field` each), with its CR LF.
std::string csv_row(const std::vector<std::string>& fields);

// Keeps the running session's counters and appends its row when it finishes. A log directory or
// file that cannot be written never loses the session: the row goes to `fallback_dir` instead,
// and when that fails too the session stays running, so the next `finish` writes it. A `start`
// that comes first keeps the unwritten row for the next write, and what is still unwritten when
// the logger goes away gets one last try. Each row is written once.
class SessionLogger {
public:
    explicit SessionLogger(std::string game_key,
                           std::optional<std::filesystem::path> log_dir = std::nullopt);
    // Copies would write the same unwritten rows twice.
    SessionLogger(const SessionLogger&) = delete;
    SessionLogger& operator=(const SessionLogger&) = delete;
    ~SessionLogger();

    void start(const std::string& language = "ko");
    void increment(const std::string& key, long long amount = 1);
    void set_metric(const std::string& key, long long value);
    void set_metadata(const std::string& key, const std::string& value);
    void finish(const std::string& status);
    // The running session's row as `finish(status)` would write it, had it ended at `ended_at`.
    std::string session_row(const std::string& status, LocalTime ended_at) const;

    std::filesystem::path file_path() const;
    // Where rows go when `log_dir` cannot take them, as `fallback()` would find it; worked out
    // without creating anything.
    std::filesystem::path fallback_path() const;

    std::string game_key;
    std::filesystem::path log_dir;
    // Where the row goes when `log_dir` cannot be written; empty for none. A logger with the
    // default `log_dir` takes `user_log_dir(game_key)`, worked out only when a row must go there,
    // so that a run that writes nothing creates nothing.
    std::filesystem::path fallback_dir;
    bool active = false;
    std::optional<LocalTime> started_at;
    // Insertion order kept: the six counters in column order.
    std::vector<std::pair<std::string, long long>> metrics;
    std::vector<std::pair<std::string, std::string>> metadata;
    std::function<LocalTime()> clock = local_now;
    // The row the last `finish` of the running session could not write anywhere.
    std::optional<std::string> unwritten_row;
    // Rows of ended sessions that no directory took yet, oldest first; they go out ahead of the
    // next row written.
    std::vector<std::string> pending_rows;
    // Told of the rows each time they have been written, with their text as appended; the browser
    // build hands them to the page, which keeps them.
    std::function<void(const std::string& rows)> on_rows_written;

    // A second file of the game's own beside the session file (say one row per level played),
    // whose rows belong to the running session: they are written when its row is, to the same
    // directories by the same rules, each once, and a session discarded without a row takes its
    // rows with it. A new file starts with `header`, whole lines ending in CR LF.
    struct DetailLog {
        std::string file_name;
        std::string header;
    };
    std::optional<DetailLog> detail_log;
    // Adds a row of fields to the running session's detail rows; nothing when idle.
    void add_detail_row(const std::vector<std::string>& fields);
    // The running session's detail rows, and those of ended sessions that no directory took yet.
    std::string detail_rows;
    std::string pending_detail_rows;
    std::function<void(const std::string& rows)> on_detail_rows_written;

private:
    // Appends the pending rows and `row` to the log file, else to the fallback's; true when
    // written, and then nothing is pending any more.
    bool write_rows(const std::string& row);
    // Appends the pending detail rows to the detail file, else to the fallback's.
    void write_detail_rows();
    // The session is over: its detail rows wait for the next write.
    void keep_detail_rows();
    // `fallback_dir`, filled in from the user's data directory the first time it is needed.
    const std::filesystem::path& fallback();
    bool use_user_log_dir_ = false;
};

// `session_logs` beside the executable, symbolic links resolved.
std::filesystem::path default_log_dir();
// The user's data directory of the game with this key, or empty when there is none: the key's
// family (up to its first underscore) and its game (up to its second) name it, so
// "dalvo_41_instruction_following" has ~/.local/share/dalvo/dalvo_41 on Linux and
// %APPDATA%\dalvo\dalvo_41 on Windows. Creates nothing on Linux; elsewhere SDL creates the
// directory it names.
std::filesystem::path user_data_dir(std::string_view game_key);
// `session_logs` in that directory, or empty when there is none.
std::filesystem::path user_log_dir(std::string_view game_key);

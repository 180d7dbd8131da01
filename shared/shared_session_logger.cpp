#include "shared_session_logger.h"

#include <SDL.h>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <memory>
#include <string_view>
#include <system_error>

#include "file_io.h"
#include "utf8_path.h"

namespace {

constexpr std::array<std::string_view, 6> COUNTER_KEYS{
    "levels_cleared", "correct_actions", "wrong_actions", "hints_used", "restarts", "score"};

constexpr std::string_view HEADER =
    "game,status,started_at,ended_at,duration_seconds,language,levels_cleared,correct_actions,"
    "wrong_actions,hints_used,restarts,score\r\n";

constexpr std::string_view LINE_END = "\r\n";

struct SdlStringDeleter {
    void operator()(char* text) const { SDL_free(text); }
};
using SdlString = std::unique_ptr<char, SdlStringDeleter>;

template <typename Value>
const Value* find_value(const std::vector<std::pair<std::string, Value>>& entries,
                        std::string_view key) {
    for (const auto& [name, value] : entries) {
        if (name == key) {
            return &value;
        }
    }
    return nullptr;
}

template <typename Value>
Value& value_for(std::vector<std::pair<std::string, Value>>& entries, const std::string& key) {
    for (auto& [name, value] : entries) {
        if (name == key) {
            return value;
        }
    }
    return entries.emplace_back(key, Value{}).second;
}

bool make_directory(const std::filesystem::path& dir) {
    if (dir.empty()) {
        return false;
    }
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    return !error && std::filesystem::is_directory(dir, error);
}

// What became of rows taken to a log file.
enum class Outcome { written, missing, exists, failed };

// The name of the file a new log is written in before it takes its place: in the same directory,
// hidden, and unique to this process and call, so two writers never share one.
std::filesystem::path staging_path(const std::filesystem::path& file, unsigned long process) {
    static std::atomic<unsigned> calls{0};
    std::filesystem::path name = ".";
    name += file.filename();
    for (const std::string& part : {std::to_string(process), std::to_string(calls++)}) {
        name += ".";
        name += part;
    }
    name += ".new";
    return file.parent_path() / name;
}

#if defined(_WIN32)

// Appends to a file that exists; only a file on disk takes rows (not NUL, a pipe or a console).
Outcome append_to_existing(const std::filesystem::path& file, std::string_view rows) {
    OwnedFile out(CreateFileW(file.c_str(), FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out.valid()) {
        return GetLastError() == ERROR_FILE_NOT_FOUND ? Outcome::missing : Outcome::failed;
    }
    LARGE_INTEGER old_size{};
    if (GetFileType(out.get()) != FILE_TYPE_DISK || !GetFileSizeEx(out.get(), &old_size)) {
        return Outcome::failed;
    }
    if (write_all(out.get(), rows) && out.close()) {
        return Outcome::written;
    }
    out.close();
    std::error_code error;
    std::filesystem::resize_file(file, static_cast<std::uintmax_t>(old_size.QuadPart), error);
    return Outcome::failed;
}

// Writes `text` into a staging file and moves it into place unless the file exists by then.
Outcome create_whole(const std::filesystem::path& file, std::string_view text) {
    const std::filesystem::path staging = staging_path(file, GetCurrentProcessId());
    OwnedFile out(CreateFileW(staging.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out.valid()) {
        return Outcome::failed;
    }
    const bool staged = write_all(out.get(), text) && out.close();
    Outcome outcome = Outcome::failed;
    if (staged) {
        if (MoveFileExW(staging.c_str(), file.c_str(), MOVEFILE_WRITE_THROUGH)) {
            return Outcome::written;
        }
        const DWORD error = GetLastError();
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
            outcome = Outcome::exists;
        }
    }
    out.close();
    DeleteFileW(staging.c_str());
    return outcome;
}

#else

// Appends to a file that exists. Only a regular file keeps rows: a device, or a link to
// /dev/null, would swallow them, and opening a named pipe would wait for a reader and hold the
// game (O_NONBLOCK makes that open fail instead).
Outcome append_to_existing(const std::filesystem::path& file, std::string_view rows) {
    OwnedFile out(::open(file.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC));
    if (!out.valid()) {
        return errno == ENOENT ? Outcome::missing : Outcome::failed;
    }
    struct stat info {};
    if (fstat(out.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return Outcome::failed;
    }
    if (write_all(out.get(), rows) && out.close()) {
        return Outcome::written;
    }
    out.close();
    // Undone as far as the file system allows; the rows go elsewhere all the same.
    [[maybe_unused]] const int undone = ::truncate(file.c_str(), info.st_size);
    return Outcome::failed;
}

// The file made exclusively, `text` written into it; a file that appeared meanwhile is left alone.
Outcome create_exclusively(const std::filesystem::path& file, std::string_view text) {
    OwnedFile out(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0666));
    if (!out.valid()) {
        return errno == EEXIST ? Outcome::exists : Outcome::failed;
    }
    if (write_all(out.get(), text) && out.close()) {
        return Outcome::written;
    }
    ::unlink(file.c_str());
    return Outcome::failed;
}

// Writes `text` into a staging file and links it into place, which fails if the file exists by
// then. Where the file system has no hard links the file is made exclusively instead; another
// writer could then, for a moment, find it before its header is in.
Outcome create_whole(const std::filesystem::path& file, std::string_view text) {
    const std::filesystem::path staging = staging_path(file, static_cast<unsigned long>(getpid()));
    OwnedFile out(
        ::open(staging.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!out.valid()) {
        return Outcome::failed;
    }
    if (!write_all(out.get(), text) || !out.close()) {
        ::unlink(staging.c_str());
        return Outcome::failed;
    }
    const bool linked = ::link(staging.c_str(), file.c_str()) == 0;
    const int link_error = errno;
    ::unlink(staging.c_str());
    if (linked) {
        return Outcome::written;
    }
    if (link_error == EEXIST) {
        return Outcome::exists;
    }
    return create_exclusively(file, text);
}

#endif

// Appends the rows to the file with a single write; a new file starts with the header, and it
// appears with its header and rows already in, so that a writer who finds it meanwhile only
// appends. A write that fails is undone as far as the file system allows, so no half row is left
// to precede a retried one.
bool append_row(const std::filesystem::path& file, std::string_view header,
                const std::string& rows) {
    switch (append_to_existing(file, rows)) {
        case Outcome::written:
            return true;
        case Outcome::missing:
            break;
        case Outcome::exists:
        case Outcome::failed:
            return false;
    }
    switch (create_whole(file, std::string(header) + rows)) {
        case Outcome::written:
            return true;
        case Outcome::exists:
            return append_to_existing(file, rows) == Outcome::written;
        case Outcome::missing:
        case Outcome::failed:
            break;
    }
    return false;
}

}  // namespace

LocalTime local_now() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const auto whole = floor<seconds>(now);
    const std::time_t seconds_since_epoch = system_clock::to_time_t(whole);
    std::tm local{};
#if defined(_WIN32)
    localtime_s(&local, &seconds_since_epoch);
#else
    localtime_r(&seconds_since_epoch, &local);
#endif
    // Rebuilt from the broken-down local time, which needs no zone offset field.
    const local_days day{year{local.tm_year + 1900} / (local.tm_mon + 1) / local.tm_mday};
    const LocalTime local_whole{day + hours{local.tm_hour} + minutes{local.tm_min} +
                                seconds{local.tm_sec}};
    return local_whole + duration_cast<microseconds>(now - whole);
}

std::string format_local_time(LocalTime time) {
    // Floor, not truncation: a reading before the epoch still belongs to the earlier second.
    const auto day = std::chrono::floor<std::chrono::days>(time);
    const std::chrono::year_month_day date{day};
    const std::chrono::hh_mm_ss clock{std::chrono::floor<std::chrono::seconds>(time - day)};
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%04d-%02u-%02uT%02d:%02d:%02d",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
                  static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return text.data();
}

std::string csv_row(const std::vector<std::string>& fields) {
    std::string row;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            row += ',';
        }
        row += csv_field(fields[i]);
    }
    row += LINE_END;
    return row;
}

std::filesystem::path default_log_dir() {
    const SdlString base(SDL_GetBasePath());
    std::error_code error;
    const std::filesystem::path dir =
        base ? path_from_utf8(base.get()) : std::filesystem::current_path(error);
    const std::filesystem::path logs = std::filesystem::absolute(dir / "session_logs", error);
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(logs, error);
    return error ? logs : resolved;
}

namespace {

// The family's name and the game's: the key up to its first underscore, and up to its second.
std::pair<std::string, std::string> data_dir_names(std::string_view game_key) {
    const std::size_t family_end = game_key.find('_');
    const std::size_t game_end = family_end == std::string_view::npos
                                     ? std::string_view::npos
                                     : game_key.find('_', family_end + 1);
    return {std::string(game_key.substr(0, family_end)), std::string(game_key.substr(0, game_end))};
}

}  // namespace

#if defined(_WIN32) || defined(__APPLE__) || defined(__EMSCRIPTEN__)
std::filesystem::path user_data_dir(std::string_view game_key) {
    // SDL makes the directory it names, so this is asked only when something must go there.
    const auto [family, game] = data_dir_names(game_key);
    if (family.empty() || game.empty()) {
        return {};
    }
    const SdlString pref(SDL_GetPrefPath(family.c_str(), game.c_str()));
    if (!pref) {
        return {};
    }
    return path_from_utf8(pref.get()).parent_path();
}
#else
std::filesystem::path user_data_dir(std::string_view game_key) {
    // The XDG base directories: a data home that is unset, empty or relative counts as unset and
    // gives ~/.local/share. Worked out here rather than by SDL, which creates the directory and
    // takes an empty value as the root of the file system.
    const auto [family, game] = data_dir_names(game_key);
    if (family.empty() || game.empty()) {
        return {};
    }
    const auto absolute_variable = [](const char* name) -> std::filesystem::path {
        const char* value = std::getenv(name);
        const std::filesystem::path path = value ? value : "";
        return path.is_absolute() ? path : std::filesystem::path();
    };
    std::filesystem::path data_home = absolute_variable("XDG_DATA_HOME");
    if (data_home.empty()) {
        const std::filesystem::path home = absolute_variable("HOME");
        if (home.empty()) {
            return {};
        }
        data_home = home / ".local" / "share";
    }
    return data_home / family / game;
}
#endif

std::filesystem::path user_log_dir(std::string_view game_key) {
    const std::filesystem::path dir = user_data_dir(game_key);
    return dir.empty() ? dir : dir / "session_logs";
}

SessionLogger::SessionLogger(std::string game_key_, std::optional<std::filesystem::path> log_dir_)
    : game_key(std::move(game_key_)) {
    if (log_dir_) {
        log_dir = std::move(*log_dir_);
    } else {
        log_dir = default_log_dir();
        use_user_log_dir_ = true;
    }
}

const std::filesystem::path& SessionLogger::fallback() {
    if (use_user_log_dir_ && fallback_dir.empty()) {
        fallback_dir = user_log_dir(game_key);
    }
    return fallback_dir;
}

SessionLogger::~SessionLogger() {
    // The last chance for rows that found no directory; a session still running leaves no row.
    std::string last;
    if (active && unwritten_row) {
        last = *unwritten_row;
        keep_detail_rows();
    }
    try {
        if (!last.empty() || !pending_rows.empty()) {
            write_rows(last);
        }
        write_detail_rows();
    } catch (const std::exception&) {
        // Nothing more can be done for the rows while the program ends.
        return;
    }
}

std::string session_log_file_name(std::string_view game_key) {
    return std::string(game_key) + "_sessions.csv";
}

bool SessionLogger::write_rows(const std::string& row) {
    std::string rows;
    for (const std::string& pending : pending_rows) {
        rows += pending;
    }
    rows += row;
    const std::string file_name = session_log_file_name(game_key);
    // The log directory may have vanished or become unwritable since start: the rows then go to
    // the fallback.
    const bool written =
        append_row(log_dir / file_name, HEADER, rows) ||
        (make_directory(fallback()) && append_row(fallback() / file_name, HEADER, rows));
    if (written) {
        pending_rows.clear();
        if (on_rows_written && !rows.empty()) {
            on_rows_written(rows);
        }
    }
    return written;
}

void SessionLogger::keep_detail_rows() {
    pending_detail_rows += detail_rows;
    detail_rows.clear();
}

void SessionLogger::write_detail_rows() {
    if (!detail_log || pending_detail_rows.empty()) {
        return;
    }
    const std::string& name = detail_log->file_name;
    const bool written = append_row(log_dir / name, detail_log->header, pending_detail_rows) ||
                         (make_directory(fallback()) &&
                          append_row(fallback() / name, detail_log->header, pending_detail_rows));
    if (written) {
        const std::string rows = std::move(pending_detail_rows);
        pending_detail_rows.clear();
        if (on_detail_rows_written) {
            on_detail_rows_written(rows);
        }
    }
}

void SessionLogger::add_detail_row(const std::vector<std::string>& fields) {
    if (!active) {
        return;
    }
    detail_rows += csv_row(fields);
}

std::filesystem::path SessionLogger::fallback_path() const {
    return use_user_log_dir_ && fallback_dir.empty() ? user_log_dir(game_key) : fallback_dir;
}

std::filesystem::path SessionLogger::file_path() const {
    return log_dir / session_log_file_name(game_key);
}

void SessionLogger::start(const std::string& language) {
    // A session that ended without its row being written is over all the same: its row waits for
    // the next write instead of going with the session, and that write is tried right away.
    if (active && unwritten_row) {
        pending_rows.push_back(std::move(*unwritten_row));
        keep_detail_rows();
        active = false;
        started_at.reset();
        metrics.clear();
        metadata.clear();
    }
    unwritten_row.reset();
    // A session discarded without a row takes its detail rows with it.
    detail_rows.clear();
    // A session whose directory cannot be made anywhere is not started, as if start had failed.
    if (!make_directory(log_dir) && !make_directory(fallback())) {
        return;
    }
    if (!pending_rows.empty()) {
        write_rows("");
    }
    write_detail_rows();
    active = true;
    started_at = clock();
    metrics.clear();
    for (const std::string_view key : COUNTER_KEYS) {
        metrics.emplace_back(std::string(key), 0);
    }
    metadata.clear();
    metadata.emplace_back("language", language);
}

void SessionLogger::increment(const std::string& key, long long amount) {
    if (active) {
        value_for(metrics, key) += amount;
    }
}

void SessionLogger::set_metric(const std::string& key, long long value) {
    if (active) {
        value_for(metrics, key) = value;
    }
}

void SessionLogger::set_metadata(const std::string& key, const std::string& value) {
    if (active) {
        value_for(metadata, key) = value;
    }
}

std::string SessionLogger::session_row(const std::string& status, LocalTime ended_at) const {
    // duration_cast truncates toward zero, also for a clock set back during the session.
    const long long duration =
        std::chrono::duration_cast<std::chrono::seconds>(ended_at - started_at.value_or(ended_at))
            .count();
    const std::string* language = find_value(metadata, "language");
    std::string row = csv_field(game_key) + ',' + csv_field(status) + ',' +
                      format_local_time(started_at.value_or(ended_at)) + ',' +
                      format_local_time(ended_at) + ',' + std::to_string(duration) + ',' +
                      csv_field(language ? *language : "ko");
    for (const std::string_view key : COUNTER_KEYS) {
        const long long* value = find_value(metrics, key);
        row += ',';
        row += std::to_string(value ? *value : 0);
    }
    row += LINE_END;
    return row;
}

void SessionLogger::finish(const std::string& status) {
    if (!active || !started_at) {
        return;
    }
    std::string row = session_row(status, clock());

    // When no directory takes the row, the session keeps running for a later finish.
    if (!write_rows(row)) {
        unwritten_row = std::move(row);
        return;
    }
    keep_detail_rows();
    write_detail_rows();
    unwritten_row.reset();
    active = false;
    started_at.reset();
    metrics.clear();
    metadata.clear();
}

// The carers' record of play: one row per level played in a CSV file of our own beside the session
// log (Korean headers, a byte-order mark for spreadsheet programs), and the "지난 기록" summary
// read back from both files in the log directory and its fallback, so that a row that had to go to
// the fallback is still counted. Plain values and text; no SDL.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "progress.h"
#include "records_entry.h"

// The state of the records screen, beside the game's own states.
inline constexpr std::string_view RECORDS_STATE = "records";

// The header of a new levels file: a UTF-8 byte-order mark, the column names, CR LF.
extern const std::string LEVELS_HEADER;

// One level as it was played, for its row in the levels file.
struct LevelPlay {
    int level = 0;  // from 1
    int steps = 0;
    int cards = 0;
    int correct = 0;
    int wrong = 0;
    bool finished = false;
    long long seconds = 0;
};

// The fields of a level's row; `session_start` is the session's start time as the session file
// writes it (YYYY-MM-DDTHH:MM:SS), shown with a space for spreadsheet programs. A row of the
// default player under its first name has nine fields, as before there were others; any other
// player's, the default one renamed too, has its id as a tenth.
std::vector<std::string> level_row_fields(const std::string& session_start, const Player& player,
                                          const LevelPlay& play);

// One day of play: the instructions done and the time played (the sessions with a press that
// began on it).
struct DayCount {
    std::string date;  // YYYY-MM-DD
    long long instructions = 0;
    long long seconds = 0;
    bool operator==(const DayCount&) const = default;
};

// The presses and the instructions of one length (or of every length, `steps` 0).
struct StepAccuracy {
    int steps = 0;
    long long correct = 0;
    long long wrong = 0;
    // Instructions whose cards were all found, and of those the ones done without a wrong press.
    // A level's row counts its presses only, so each wrong press is taken to have spoiled an
    // instruction of its own: `clean` is the fewest there can have been.
    long long done = 0;
    long long clean = 0;
    // Whole per cent of the presses that were right; none without presses.
    std::optional<int> percent() const;
    // Whole per cent of the instructions done that were done without a wrong press; none before
    // one was done.
    std::optional<int> clean_percent() const;
    bool operator==(const StepAccuracy&) const = default;
};

// One week (Monday to Sunday) of the weekly trend.
struct WeekLine {
    std::string monday;  // YYYY-MM-DD
    long long seconds = 0;
    StepAccuracy accuracy;  // `done` is the instructions done that week
    bool operator==(const WeekLine&) const = default;
};

// One session of the sessions table.
struct SessionLine {
    std::string started;  // YYYY-MM-DD HH:MM:SS
    long long seconds = 0;
    int highest_level = 0;  // 0 when no level row names the session
    long long correct = 0;
    long long wrong = 0;
    bool completed = false;
    bool operator==(const SessionLine&) const = default;
};

// What the records screen and the report show of one player: the 14 days up to today, oldest
// first; the highest level and the accuracy over those days; the last 8 weeks; every day played
// (for the month view) and every session with a press, newest first. A session with no press is
// left out of the table and the chart (it stays in the session log).
struct RecordsSummary {
    std::string player_name;
    std::string today;
    std::vector<DayCount> days;
    int highest_level = 0;
    std::vector<StepAccuracy> accuracy;  // 2, 3 and 4 steps
    StepAccuracy overall;                // every length together, over the 14 days
    std::vector<WeekLine> weeks;         // oldest first, the current week last
    std::vector<DayCount> played;        // oldest first
    std::vector<SessionLine> sessions;
    // A file was too large to read whole, and only its newest rows were read.
    bool newest_only = false;
    bool has_records() const { return !sessions.empty() || highest_level > 0; }
    bool operator==(const RecordsSummary&) const = default;
};

// One player's line of "모두 보기".
struct PlayerOverview {
    std::string id;
    std::string name;
    std::string last_played;  // YYYY-MM-DD, empty when never
    long long week_sessions = 0;
    long long week_seconds = 0;
    long long month_sessions = 0;
    long long month_seconds = 0;
    int highest_level = 0;        // over every row kept
    std::vector<WeekLine> weeks;  // as in RecordsSummary
    bool operator==(const PlayerOverview&) const = default;
};

inline constexpr int RECORD_DAYS = 14;
inline constexpr int RECORD_SESSIONS = 5;
inline constexpr int RECORD_WEEKS = 8;
// A count in a row above this is not ours (a game of 20 levels presses a few hundred times) and
// refuses its row; sums stop at SUM_LIMIT. Both keep every figure, and a count times 100, well
// inside 64 bits.
inline constexpr long long COUNT_LIMIT = 1LL << 48;
inline constexpr long long SUM_LIMIT = 1LL << 56;
// The line the records screen and the report add when a file was read only in part.
inline constexpr std::string_view NEWEST_ROWS_ONLY = "기록 파일이 커서 최근 기록만 읽었습니다.";
// How much of each records file is read: the newest rows of a larger one. Fourteen days of play
// are a few hundred kilobytes at most, and four files of this size are read within a frame or two
// of a slow machine.
inline constexpr std::size_t RECORDS_READ_CAP = std::size_t{4} * 1024 * 1024;

// Where the records lie and whose they are.
struct RecordFiles {
    std::vector<std::filesystem::path> dirs;  // the log directory, then the fallback
    std::string session_file;
    std::string game_key;
    std::string levels_file;
    // The player shown, by id, and the names of the players the device knows, by id; a player
    // missing from the list is shown by its id (rows of one removed), the default player by its
    // own name.
    std::string player{DEFAULT_PLAYER};
    std::vector<std::pair<std::string, std::string>> player_names;
};

// The player a levels row belongs to: a row of nine fields is the default player's, a longer one
// names its player's id in its tenth field.
inline constexpr std::size_t LEVEL_FIELDS = 9;
inline constexpr std::size_t PLAYER_LEVEL_FIELDS = 10;

// The rows of one CSV text as the session logger writes them (RFC 4180: a field plain or quoted,
// a doubled quote standing for one; lines ending in CR LF, LF or CR), each given in turn, with a
// byte-order mark and the header left out. A row that breaks those rules or has not `fields`
// fields (up to `most_fields`, when that is more) costs its own first line only: reading goes on
// at the next.
void for_each_csv_row(std::string_view text, std::size_t fields,
                      const std::function<void(std::span<const std::string> row)>& take);
// The same for rows of `fields` to `most_fields` fields.
void for_each_csv_row(std::string_view text, std::size_t fields, std::size_t most_fields,
                      const std::function<void(std::span<const std::string> row)>& take);
std::vector<std::vector<std::string>> parse_csv_rows(std::string_view text, std::size_t fields);
// A count as the logger writes it: digits alone, at most COUNT_LIMIT; `signed_ok` lets a leading
// minus through (a duration across a clock set back).
std::optional<long long> checked_count(std::string_view text, bool signed_ok = false);

// The height of a bar of `count` in a chart of `span` pixels whose highest bar is `most`
// (0 <= count <= most), whatever the counts.
int bar_height(long long count, long long most, int span);

// The summary of the given texts of session files and levels files, one of each per folder, for
// the 14 days that end on `today` (YYYY-MM-DD). A row found in more than one folder counts once
// (as often as the folder that holds it most).
RecordsSummary summarize_records(const std::vector<std::string>& session_texts,
                                 const std::vector<std::string>& levels_texts,
                                 const RecordFiles& files, const std::string& today);
// The same from the files themselves; a missing or unreadable file counts as empty, and so does
// what is not a regular file of its own (a link, a named pipe, a device). Of a file larger than
// RECORDS_READ_CAP only the newest rows are read.
RecordsSummary read_records(const RecordFiles& files, const std::string& today,
                            std::size_t cap = RECORDS_READ_CAP);

// Every player found in the files or named in `files.player_names` (the default player first,
// then the names' order, then ids found only in the rows), each summed up for "모두 보기".
std::vector<PlayerOverview> summarize_players(const std::vector<std::string>& session_texts,
                                              const std::vector<std::string>& levels_texts,
                                              const RecordFiles& files, const std::string& today);
std::vector<PlayerOverview> read_players(const RecordFiles& files, const std::string& today,
                                         std::size_t cap = RECORDS_READ_CAP);
// What a records file was like when it was read; a row written since, or the file edited or
// replaced, shows as another stamp.
struct FileStamp {
    std::filesystem::path file;
    std::filesystem::file_type type = std::filesystem::file_type::none;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type changed{};
    bool operator==(const FileStamp&) const = default;
};
std::vector<FileStamp> record_stamps(const RecordFiles& files);

// Both from one reading of the files, as the records screen shows them, with the day they were
// read for, the files' stamps from just before, and the player and names they were read for.
struct RecordsRead {
    RecordsSummary summary;
    std::vector<PlayerOverview> players;
    std::string today;
    std::vector<FileStamp> stamps;
    std::string player;
    std::vector<std::pair<std::string, std::string>> player_names;
};
RecordsRead read_records_and_players(const RecordFiles& files, const std::string& today,
                                     std::size_t cap = RECORDS_READ_CAP);

// The rows of a store read a slice at a time and grown a row at a time (the page's shared store),
// kept read: rows go in and out in any order, each text of whole rows with their line ends, and
// a summary costs no reading again. What it gives is what summarize_records and summarize_players
// give of one session text and one levels text holding the rows it holds, as often as it holds
// them.
class RecordsLedger {
public:
    explicit RecordsLedger(std::string game_key);
    ~RecordsLedger();
    RecordsLedger(const RecordsLedger&) = delete;
    RecordsLedger& operator=(const RecordsLedger&) = delete;

    void add(std::string_view session_rows, std::string_view level_rows);
    // Takes rows added before out again, each once (a row replaced by a newer one).
    void remove(std::string_view session_rows, std::string_view level_rows);
    // `files` says whose summary it is and the players' names; its folders and files are not read.
    RecordsSummary summary(const RecordFiles& files, const std::string& today);
    std::vector<PlayerOverview> players(const RecordFiles& files, const std::string& today);
    // The same a player at a time: the players in their order, and one player's line.
    std::vector<std::string> player_ids(const RecordFiles& files);
    PlayerOverview player_overview(const RecordFiles& files, const std::string& id,
                                   const std::string& today);
    // Does now the work that the next summary would start with, so that it is shorter.
    void prepare();

private:
    struct Kept;
    std::unique_ptr<Kept> kept_;
};

// The summary as the page's records dialog takes it (web/js/records.js): one JSON object of
// playerName, today, period, days, highestLevel, accuracy, overall, weeks, played and the newest
// sessions, named as there.
std::string records_summary_json(const RecordsSummary& summary);
// "모두 보기" as the page's records dialog takes it: { today, day, words, players: [{ id, name,
// lastPlayed, weekSessions, weekSeconds, monthSessions, monthSeconds, highestLevel, weeks }] },
// each week with its Monday, label and clean and right per cent.
std::string players_overview_json(const std::vector<PlayerOverview>& players,
                                  const std::string& today);
// The sessions the page's dialog lists, the newest.
inline constexpr std::size_t PAGE_SESSIONS = 20;

// The period of the 14 days: "2026년 12월 6일(일) – 12월 19일(토)", the year again only where the
// last day's differs.
std::string korean_period(const RecordsSummary& summary);
// "12월 14일 주": a week by its Monday.
std::string korean_week(const std::string& monday);
// "실수 없이 한 지시" and "맞게 누른 비율" as a figure, or "아직 없음".
std::string percent_text(std::optional<int> percent);
// The sentences that say what the two figures mean, the same on the screen and the report.
inline constexpr std::string_view CLEAN_LABEL = "실수 없이 한 지시";
inline constexpr std::string_view RIGHT_LABEL = "맞게 누른 비율";
inline constexpr std::string_view CLEAN_SENTENCE =
    "실수 없이 한 지시: 끝낸 지시 가운데 한 번도 잘못 누르지 않은 지시의 비율입니다.";
inline constexpr std::string_view RIGHT_SENTENCE =
    "맞게 누른 비율: 누른 카드 가운데 맞게 누른 카드의 비율입니다.";
inline constexpr std::string_view NOT_YET = "아직 없음";
// How "모두 보기" shows each player's weeks, said beside CLEAN_SENTENCE.
inline constexpr std::string_view TREND_SENTENCE =
    "왼쪽이 8주 전, 오른쪽이 이번 주이고, 하지 않은 주는 ·입니다.";
// The words of a session's presses, the same on the screen and the report.
inline constexpr std::string_view PRESSES_HEADER = "맞게 누름 / 잘못 누름";

// "12월 19일 (토)" and "12월 19일 09:05", as the screen and the report show dates.
std::string korean_day(const std::string& date);
std::string korean_time(const std::string& started);
// "12분", or "40초" under a minute.
std::string korean_duration(long long seconds);

// The printable report: one HTML page, its chart in SVG, a print stylesheet and one print button.
std::string records_report_html(const RecordsSummary& summary);
// "모두 보기" as a printable page.
std::string players_report_html(const std::vector<PlayerOverview>& players,
                                const std::string& today);
// Writes the report into the first of `dirs` that takes it whole: written into a staging file of
// a fresh random name made exclusively beside it (never a file or a link already there), then
// renamed into place, so that a reader never finds half a page; staging files of ours over an
// hour old there (a write cut short) go. Where it went, or none.
std::optional<std::filesystem::path> write_report(const std::vector<std::filesystem::path>& dirs,
                                                  const std::string& html);

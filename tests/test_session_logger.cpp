#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "shared_session_logger.h"

namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

constexpr const char* GAME = "dalvo_41_instruction_following";
constexpr const char* HEADER =
    "game,status,started_at,ended_at,duration_seconds,language,levels_cleared,correct_actions,"
    "wrong_actions,hints_used,restarts,score\r\n";

LocalTime at(int y, unsigned mo, unsigned d, int h, int mi, int s, int us = 0) {
    return local_days{year{y} / mo / d} + hours{h} + minutes{mi} + seconds{s} + microseconds{us};
}

std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_bytes(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
}

fs::path csv_in(const fs::path& dir) {
    return dir / (std::string(GAME) + "_sessions.csv");
}

// A fresh directory per test and a logger writing into it, with a scripted clock.
class SessionLoggerTest : public testing::Test {
protected:
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        root = fs::path(testing::TempDir()) /
               (std::string("session_logger_") + info->name() + "_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        logger.fallback_dir = root / "fallback";
        logger.clock = [this] {
            if (readings.empty()) {
                ADD_FAILURE() << "clock read more often than scripted";
                return LocalTime{};
            }
            const LocalTime next = readings.front();
            readings.pop_front();
            return next;
        };
    }
    void TearDown() override { fs::remove_all(root); }

    // One session from `begin` to `end` with the given counts.
    void play(LocalTime begin, LocalTime end, int correct, int wrong, const std::string& status) {
        readings = {begin, end};
        logger.start("ko");
        for (int i = 0; i < correct; ++i) {
            logger.increment("correct_actions");
            logger.set_metric("score", i + 1);
        }
        logger.increment("wrong_actions", wrong);
        logger.finish(status);
    }

    fs::path root;
    std::deque<LocalTime> readings;
    SessionLogger logger{GAME, fs::temp_directory_path() / "unused"};
    fs::path logs() const { return root / "logs"; }
    fs::path csv(const fs::path& dir) const { return dir / (std::string(GAME) + "_sessions.csv"); }
    void use_logs() { logger.log_dir = logs(); }
};

}  // namespace

TEST_F(SessionLoggerTest, NewFileHasHeaderOnceAndOneRowPerSession) {
    use_logs();
    EXPECT_EQ(logger.file_path(), csv(logs()));
    play(at(2025, 3, 14, 9, 5, 7, 250000), at(2025, 3, 14, 9, 12, 31, 900000), 17, 3, "stopped");
    EXPECT_FALSE(logger.active);
    EXPECT_EQ(read_bytes(csv(logs())),
              std::string(HEADER) +
                  "dalvo_41_instruction_following,stopped,2025-03-14T09:05:07,"
                  "2025-03-14T09:12:31,444,ko,0,17,3,0,0,17\r\n");

    play(at(2025, 3, 14, 23, 59, 50), at(2025, 3, 15, 0, 10, 5), 236, 0, "completed");
    EXPECT_EQ(read_bytes(csv(logs())),
              std::string(HEADER) +
                  "dalvo_41_instruction_following,stopped,2025-03-14T09:05:07,"
                  "2025-03-14T09:12:31,444,ko,0,17,3,0,0,17\r\n"
                  "dalvo_41_instruction_following,completed,2025-03-14T23:59:50,"
                  "2025-03-15T00:10:05,615,ko,0,236,0,0,0,236\r\n");
    EXPECT_FALSE(fs::exists(logger.fallback_dir));
}

TEST_F(SessionLoggerTest, StartCreatesTheDirectoryWithItsParents) {
    logger.log_dir = root / "a" / "b" / "logs";
    readings = {at(2025, 1, 1, 0, 0, 0)};
    logger.start();
    EXPECT_TRUE(fs::is_directory(logger.log_dir));
    EXPECT_TRUE(logger.active);
    ASSERT_EQ(logger.metadata.size(), 1u);
    EXPECT_EQ(logger.metadata[0], (std::pair<std::string, std::string>{"language", "ko"}));
    const std::vector<std::pair<std::string, long long>> counters{
        {"levels_cleared", 0}, {"correct_actions", 0}, {"wrong_actions", 0},
        {"hints_used", 0},     {"restarts", 0},        {"score", 0}};
    EXPECT_EQ(logger.metrics, counters);
    EXPECT_FALSE(fs::exists(logger.file_path()));  // the file waits for the row
}

TEST_F(SessionLoggerTest, ExistingFileGetsNoHeader) {
    use_logs();
    fs::create_directories(logs());
    for (const std::string& existing : {std::string(), std::string("earlier\r\n")}) {
        write_bytes(csv(logs()), existing);
        play(at(2025, 5, 1, 10, 0, 0), at(2025, 5, 1, 10, 0, 30), 1, 0, "stopped");
        EXPECT_EQ(read_bytes(csv(logs())),
                  existing +
                      "dalvo_41_instruction_following,stopped,2025-05-01T10:00:00,"
                      "2025-05-01T10:00:30,30,ko,0,1,0,0,0,1\r\n");
    }
}

// Instances of the game, each in a process of its own, that write their first rows into a new
// file at the same moment: one header, first, and every row whole.
TEST_F(SessionLoggerTest, InstancesWritingTheirFirstRowsAtOnceWriteOneHeader) {
    struct Race {
        int instances;
        int rounds;
    };
    const Race races[] = {{2, 150}, {12, 15}};
    for (const Race race : races) {
        int bad_rounds = 0;
        std::string example;
        for (int round = 0; round < race.rounds; ++round) {
            const fs::path dir =
                root / ("race_" + std::to_string(race.instances)) / std::to_string(round);
            fs::create_directories(dir);
            // Every instance waits on the gate until the parent closes it: all are let go at once.
            int gate[2];
            ASSERT_EQ(pipe(gate), 0);
            std::vector<pid_t> instances;
            for (int i = 0; i < race.instances; ++i) {
                const pid_t pid = fork();
                ASSERT_GE(pid, 0);
                if (pid == 0) {
                    close(gate[1]);
                    SessionLogger instance(GAME, dir);
                    instance.fallback_dir = root / "fallback";
                    instance.start();
                    char byte = 0;
                    const bool released = read(gate[0], &byte, 1) == 0;
                    instance.finish("stopped");
                    _exit(released && !instance.active ? 0 : 1);
                }
                instances.push_back(pid);
            }
            close(gate[0]);
            close(gate[1]);
            for (const pid_t pid : instances) {
                int status = -1;
                waitpid(pid, &status, 0);
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            }
            const std::string text = read_bytes(csv(dir));
            std::size_t headers = 0;
            std::size_t rows = 0;
            for (std::size_t at = 0; at < text.size();) {
                const std::size_t end = text.find("\r\n", at);
                const std::string line = text.substr(at, end - at);
                headers += line + "\r\n" == HEADER;
                rows += line.starts_with(std::string(GAME) + ",stopped,");
                at = end == std::string::npos ? text.size() : end + 2;
            }
            const bool good = text.starts_with(HEADER) && headers == 1 &&
                              rows == static_cast<std::size_t>(race.instances) &&
                              text.ends_with("\r\n");
            if (!good) {
                ++bad_rounds;
                example = text;
            }
        }
        EXPECT_EQ(bad_rounds, 0) << "of " << race.rounds << " rounds of " << race.instances
                                 << " instances, for example:\n"
                                 << example;
        EXPECT_FALSE(fs::exists(root / "fallback"));
    }
}

TEST_F(SessionLoggerTest, FinishWhileIdleTouchesNoFile) {
    use_logs();
    logger.finish("stopped");
    EXPECT_FALSE(fs::exists(logs()));

    play(at(2025, 5, 1, 10, 0, 0), at(2025, 5, 1, 10, 0, 1), 0, 0, "stopped");
    const std::string once = read_bytes(csv(logs()));
    const auto written = fs::last_write_time(csv(logs()));
    logger.finish("stopped");  // a second finish: no clock reading is left, none is taken
    EXPECT_EQ(read_bytes(csv(logs())), once);
    EXPECT_EQ(fs::last_write_time(csv(logs())), written);

    // Active without a start time: nothing either.
    logger.active = true;
    logger.finish("stopped");
    EXPECT_EQ(read_bytes(csv(logs())), once);
}

TEST_F(SessionLoggerTest, IdleCallsHaveNoEffect) {
    use_logs();
    logger.increment("correct_actions", 5);
    logger.set_metric("score", 9);
    logger.set_metadata("language", "en");
    EXPECT_TRUE(logger.metrics.empty());
    EXPECT_TRUE(logger.metadata.empty());

    play(at(2025, 5, 1, 10, 0, 0), at(2025, 5, 1, 10, 0, 1), 2, 1, "stopped");
    logger.increment("correct_actions", 5);
    logger.set_metric("score", 9);
    EXPECT_TRUE(logger.metrics.empty());

    play(at(2025, 5, 1, 11, 0, 0), at(2025, 5, 1, 11, 0, 1), 0, 0, "stopped");
    EXPECT_EQ(read_bytes(csv(logs())),
              std::string(HEADER) +
                  "dalvo_41_instruction_following,stopped,2025-05-01T10:00:00,"
                  "2025-05-01T10:00:01,1,ko,0,2,1,0,0,2\r\n"
                  "dalvo_41_instruction_following,stopped,2025-05-01T11:00:00,"
                  "2025-05-01T11:00:01,1,ko,0,0,0,0,0,0\r\n");
}

TEST_F(SessionLoggerTest, TimesDropTheFractionAndDurationTruncatesTowardZero) {
    use_logs();
    struct Case {
        LocalTime begin;
        LocalTime end;
        std::string expected;
    };
    const Case cases[] = {
        {at(2025, 3, 14, 9, 0, 0, 900000), at(2025, 3, 14, 9, 0, 2, 100000),
         "2025-03-14T09:00:00,2025-03-14T09:00:02,1"},
        {at(2025, 3, 14, 9, 0, 0, 100000), at(2025, 3, 14, 9, 0, 0, 999999),
         "2025-03-14T09:00:00,2025-03-14T09:00:00,0"},
        // The clock set back by 2.7 seconds during the session.
        {at(2025, 3, 14, 9, 0, 5, 0), at(2025, 3, 14, 9, 0, 2, 300000),
         "2025-03-14T09:00:05,2025-03-14T09:00:02,-2"},
        {at(2025, 3, 14, 9, 0, 0, 0), at(2025, 3, 14, 9, 0, 0, 0),
         "2025-03-14T09:00:00,2025-03-14T09:00:00,0"},
        {at(2024, 12, 31, 23, 0, 0, 0), at(2025, 1, 1, 1, 0, 0, 0),
         "2024-12-31T23:00:00,2025-01-01T01:00:00,7200"},
    };
    std::string expected_file = HEADER;
    for (const Case& c : cases) {
        play(c.begin, c.end, 0, 0, "stopped");
        expected_file +=
            "dalvo_41_instruction_following,stopped," + c.expected + ",ko,0,0,0,0,0,0\r\n";
    }
    EXPECT_EQ(read_bytes(csv(logs())), expected_file);
}

TEST_F(SessionLoggerTest, StartWhileRunningDiscardsTheSession) {
    use_logs();
    readings = {at(2025, 6, 1, 8, 0, 0), at(2025, 6, 1, 8, 30, 0), at(2025, 6, 1, 8, 31, 0)};
    logger.start();
    logger.increment("wrong_actions", 4);
    logger.start();
    logger.increment("correct_actions");
    logger.finish("completed");
    EXPECT_EQ(read_bytes(csv(logs())),
              std::string(HEADER) +
                  "dalvo_41_instruction_following,completed,2025-06-01T08:30:00,"
                  "2025-06-01T08:31:00,60,ko,0,1,0,0,0,0\r\n");
}

TEST_F(SessionLoggerTest, OnlyTheTwelveColumnsReachTheFile) {
    use_logs();
    readings = {at(2025, 6, 1, 8, 0, 0), at(2025, 6, 1, 8, 0, 9)};
    logger.start("ko");
    logger.increment("bonus", 7);
    logger.set_metric("restarts", 2);
    logger.increment("hints_used", -3);
    logger.set_metric("levels_cleared", 5);
    logger.set_metadata("player", "kim");
    logger.set_metadata("language", "en");
    EXPECT_EQ(logger.metrics.back(), (std::pair<std::string, long long>{"bonus", 7}));
    logger.finish("stopped");
    EXPECT_EQ(read_bytes(csv(logs())),
              std::string(HEADER) +
                  "dalvo_41_instruction_following,stopped,2025-06-01T08:00:00,"
                  "2025-06-01T08:00:09,9,en,5,0,0,-3,2,0\r\n");
}

TEST_F(SessionLoggerTest, MissingValuesTakeTheirDefaults) {
    use_logs();
    readings = {at(2025, 6, 1, 8, 0, 0), at(2025, 6, 1, 8, 0, 1)};
    logger.start("ko");
    logger.metrics.clear();
    logger.metadata.clear();
    logger.set_metric("score", 3);
    logger.finish("stopped");
    EXPECT_EQ(read_bytes(csv(logs())),
              std::string(HEADER) +
                  "dalvo_41_instruction_following,stopped,2025-06-01T08:00:00,"
                  "2025-06-01T08:00:01,1,ko,0,0,0,0,0,3\r\n");
}

TEST_F(SessionLoggerTest, FieldsThatNeedItAreQuoted) {
    logger.game_key = "game,one";
    use_logs();
    readings = {at(2025, 6, 1, 8, 0, 0), at(2025, 6, 1, 8, 0, 1)};
    logger.start("k\"o");
    logger.finish("a\nb");
    EXPECT_EQ(read_bytes(logs() / "game,one_sessions.csv"),
              std::string(HEADER) +
                  "\"game,one\",\"a\nb\",2025-06-01T08:00:00,2025-06-01T08:00:01,1,\"k\"\"o\","
                  "0,0,0,0,0,0\r\n");
}

TEST(SessionLogger, CsvFieldQuoting) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"지시 따르기", "지시 따르기"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {"line\nfeed", "\"line\nfeed\""},
        {"carriage\rreturn", "\"carriage\rreturn\""},
        {"semi;colon 'single'", "semi;colon 'single'"},
    };
    for (const auto& [value, field] : cases) {
        EXPECT_EQ(csv_field(value), field) << value;
    }
}

TEST(SessionLogger, FormatLocalTime) {
    const std::pair<LocalTime, std::string> cases[] = {
        {at(2025, 3, 14, 9, 5, 7, 999999), "2025-03-14T09:05:07"},
        {at(2025, 1, 2, 0, 0, 0), "2025-01-02T00:00:00"},
        {at(1999, 12, 31, 23, 59, 59, 500000), "1999-12-31T23:59:59"},
        {at(2024, 2, 29, 13, 4, 5), "2024-02-29T13:04:05"},
        // Before the epoch the fraction still belongs to the earlier second.
        {LocalTime{microseconds{-500000}}, "1969-12-31T23:59:59"},
        {LocalTime{microseconds{-86400LL * 1000000 - 1}}, "1969-12-30T23:59:59"},
        {LocalTime{microseconds{0}}, "1970-01-01T00:00:00"},
    };
    for (const auto& [time, text] : cases) {
        EXPECT_EQ(format_local_time(time), text);
    }
}

TEST(SessionLogger, LocalNowIsTheLocalWallClock) {
    const auto stamp = [](std::time_t t) {
        std::tm local{};
        localtime_r(&t, &local);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
        return std::string(text);
    };
    // std::time() reads a coarser clock that may still show the last second when the system
    // clock has moved on, so both bounds come from the clock local_now() reads.
    const auto system_seconds = [] {
        return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    };
    const std::time_t before = system_seconds();
    const std::string now = format_local_time(local_now());
    const std::time_t after = system_seconds();
    EXPECT_TRUE(now == stamp(before) || now == stamp(after)) << now;
}

TEST(SessionLogger, DefaultDirectories) {
    const fs::path dir = default_log_dir();
    EXPECT_TRUE(dir.is_absolute());
    EXPECT_EQ(dir.filename(), "session_logs");
    char* base = SDL_GetBasePath();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(dir, fs::weakly_canonical(fs::path(base) / "session_logs"));
    SDL_free(base);

    const SessionLogger given{GAME, fs::path(testing::TempDir()) / "given"};
    EXPECT_EQ(given.log_dir, fs::path(testing::TempDir()) / "given");
    EXPECT_TRUE(given.fallback_dir.empty());
}

namespace {

// Sets an environment variable, or unsets it for nullopt, until the end of the scope.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) {
            saved_ = old;
        }
        set(value);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() { set(saved_); }

private:
    void set(const std::optional<std::string>& value) {
        if (value) {
            setenv(name_.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }
    std::string name_;
    std::optional<std::string> saved_;
};

// A data home that is unset, empty or relative counts as unset: ~/.local/share.
struct DataHomeCase {
    std::string name;
    std::optional<std::string> xdg_data_home;
    std::optional<std::string> home;
    bool in_data_home = false;  // else in ~/.local/share, or nowhere without a usable HOME
    bool usable = true;
};

const std::vector<DataHomeCase> DATA_HOME_CASES = {
    {"data home unset", std::nullopt, "home"},
    {"data home empty", "", "home"},
    {"data home relative", "relative_data", "home"},
    {"data home absolute", "data", "home", true},
    {"data home absolute, no home", "data", std::nullopt, true},
    {"no data home, no home", std::nullopt, std::nullopt, false, false},
    {"empty data home, empty home", "", "", false, false},
    {"no data home, relative home", std::nullopt, "relative_home", false, false},
};

// Where `test_case` should put the user's log directory under `root`; empty for nowhere.
fs::path expected_user_log_dir(const DataHomeCase& test_case, const fs::path& root) {
    if (!test_case.usable) {
        return {};
    }
    const fs::path data_home =
        test_case.in_data_home ? root / "data" : root / "home" / ".local" / "share";
    return data_home / "dalvo" / "dalvo_41" / "session_logs";
}

// Absolute values are placed under `root`; empty and relative ones are passed on as they are.
std::optional<std::string> under(const fs::path& root, const std::optional<std::string>& value) {
    if (!value || value->empty() || value->rfind("relative", 0) == 0) {
        return value;
    }
    return (root / *value).string();
}

fs::path fresh_root(const std::string& name) {
    const fs::path root = fs::path(testing::TempDir()) / (name + "_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    return root;
}

}  // namespace

TEST(SessionLogger, UserLogDirFollowsTheXdgRulesAndCreatesNothing) {
    const fs::path root = fresh_root("user_log_dir");
    for (const DataHomeCase& test_case : DATA_HOME_CASES) {
        SCOPED_TRACE(test_case.name);
        const ScopedEnv data("XDG_DATA_HOME", under(root, test_case.xdg_data_home));
        const ScopedEnv home("HOME", under(root, test_case.home));
        EXPECT_EQ(user_log_dir(GAME), expected_user_log_dir(test_case, root));
        // The directory is the key's: another game of the family has its own.
        const fs::path other = user_data_dir("dalvo_7_word_pairs");
        EXPECT_EQ(other.empty(), !test_case.usable);
        if (test_case.usable) {
            EXPECT_EQ(other, expected_user_log_dir(test_case, root).parent_path().parent_path() /
                                 "dalvo_7");
            EXPECT_EQ(SessionLogger("dalvo_7_word_pairs").fallback_path(), other / "session_logs");
        }
        EXPECT_TRUE(fs::is_empty(root));
        EXPECT_FALSE(fs::exists("relative_data"));
        EXPECT_FALSE(fs::exists("relative_home"));
        EXPECT_FALSE(fs::exists("/dalvo/dalvo_41"));  // an empty data home is not the root
    }
    fs::remove_all(root);
}

// The installed game cannot write beside itself, so every row goes to the user's data directory;
// it is made when the first session starts there, never when the game merely runs.
TEST(SessionLogger, TheDefaultFallbackIsMadeOnlyWhenARowMustGoThere) {
    for (const DataHomeCase& test_case : DATA_HOME_CASES) {
        SCOPED_TRACE(test_case.name);
        const fs::path root = fresh_root("default_fallback");
        fs::create_directories(root / "game");
        const ScopedEnv data("XDG_DATA_HOME", under(root, test_case.xdg_data_home));
        const ScopedEnv home("HOME", under(root, test_case.home));
        std::deque<LocalTime> readings = {at(2025, 7, 1, 12, 0, 0), at(2025, 7, 1, 12, 0, 5),
                                          at(2025, 7, 1, 13, 0, 0), at(2025, 7, 1, 13, 0, 7)};
        {
            SessionLogger logger{GAME};
            EXPECT_EQ(logger.log_dir, default_log_dir());
            logger.clock = [&readings] {
                const LocalTime next = readings.front();
                readings.pop_front();
                return next;
            };
            // A log directory that takes the row leaves the user's directory alone.
            logger.log_dir = root / "game" / "session_logs";
            logger.start();
            logger.finish("stopped");
            EXPECT_TRUE(fs::exists(csv_in(logger.log_dir)));
            EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 1);

            // One that cannot be made, as in a read-only install, sends the row there.
            write_bytes(root / "game" / "blocker", "x");
            logger.log_dir = root / "game" / "blocker" / "session_logs";
            logger.start();
            logger.increment("correct_actions", 2);
            logger.finish("stopped");
            EXPECT_FALSE(logger.active);  // written, or never started without a directory
        }
        const fs::path expected = expected_user_log_dir(test_case, root);
        if (test_case.usable) {
            EXPECT_EQ(read_bytes(csv_in(expected)),
                      std::string(HEADER) +
                          "dalvo_41_instruction_following,stopped,2025-07-01T13:00:00,"
                          "2025-07-01T13:00:07,7,ko,0,2,0,0,0,0\r\n");
        } else {
            EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 1);
        }
        EXPECT_FALSE(fs::exists("relative_data"));
        EXPECT_FALSE(fs::exists("relative_home"));
        fs::remove_all(root);
    }
}

TEST_F(SessionLoggerTest, UncreatableLogDirectoryUsesTheFallback) {
    // Running as root ignores permissions, so block the directory with a regular file instead.
    write_bytes(root / "blocker", "not a directory");
    logger.log_dir = root / "blocker" / "logs";
    play(at(2025, 7, 1, 12, 0, 0), at(2025, 7, 1, 12, 1, 0), 3, 1, "stopped");
    EXPECT_FALSE(logger.active);
    EXPECT_EQ(logger.log_dir, root / "blocker" / "logs");
    EXPECT_EQ(read_bytes(csv(logger.fallback_dir)),
              std::string(HEADER) +
                  "dalvo_41_instruction_following,stopped,2025-07-01T12:00:00,"
                  "2025-07-01T12:01:00,60,ko,0,3,1,0,0,3\r\n");
    EXPECT_EQ(read_bytes(root / "blocker"), "not a directory");
}

TEST_F(SessionLoggerTest, UnwritableLogFileUsesTheFallback) {
    use_logs();
    fs::create_directories(csv(logs()));  // the file's path is taken by a directory
    play(at(2025, 7, 1, 12, 0, 0), at(2025, 7, 1, 12, 0, 5), 1, 0, "stopped");
    play(at(2025, 7, 1, 13, 0, 0), at(2025, 7, 1, 13, 0, 5), 2, 0, "completed");
    EXPECT_FALSE(logger.active);
    EXPECT_TRUE(fs::is_empty(csv(logs())));
    EXPECT_EQ(read_bytes(csv(logger.fallback_dir)),
              std::string(HEADER) +
                  "dalvo_41_instruction_following,stopped,2025-07-01T12:00:00,"
                  "2025-07-01T12:00:05,5,ko,0,1,0,0,0,1\r\n"
                  "dalvo_41_instruction_following,completed,2025-07-01T13:00:00,"
                  "2025-07-01T13:00:05,5,ko,0,2,0,0,0,2\r\n");
}

TEST_F(SessionLoggerTest, LogDirectoryRemovedDuringTheSession) {
    use_logs();
    readings = {at(2025, 7, 1, 12, 0, 0), at(2025, 7, 1, 12, 0, 5)};
    logger.start();
    fs::remove_all(logs());
    logger.finish("stopped");
    EXPECT_FALSE(logger.active);
    EXPECT_FALSE(fs::exists(logs()));  // finish does not create the log directory again
    EXPECT_EQ(read_bytes(csv(logger.fallback_dir)),
              std::string(HEADER) +
                  "dalvo_41_instruction_following,stopped,2025-07-01T12:00:00,"
                  "2025-07-01T12:00:05,5,ko,0,0,0,0,0,0\r\n");
}

TEST_F(SessionLoggerTest, NoUsableDirectoryAtStartLeavesTheLoggerIdle) {
    write_bytes(root / "blocker", "x");
    logger.log_dir = root / "blocker" / "logs";
    logger.fallback_dir = root / "blocker" / "fallback";
    readings = {at(2025, 7, 1, 12, 0, 0)};
    logger.start();
    EXPECT_FALSE(logger.active);
    EXPECT_FALSE(logger.started_at.has_value());
    EXPECT_EQ(readings.size(), 1u);  // the clock was not read
    logger.increment("correct_actions");
    EXPECT_TRUE(logger.metrics.empty());
    logger.finish("stopped");
    EXPECT_EQ(read_bytes(root / "blocker"), "x");

    // Without a fallback at all the same holds.
    logger.fallback_dir.clear();
    logger.start();
    EXPECT_FALSE(logger.active);
}

TEST_F(SessionLoggerTest, UnwritableEverywhereKeepsTheSessionForALaterFinish) {
    use_logs();
    write_bytes(root / "blocker", "x");
    logger.fallback_dir = root / "blocker" / "fallback";
    readings = {at(2025, 7, 1, 12, 0, 0), at(2025, 7, 1, 12, 0, 5), at(2025, 7, 1, 12, 0, 9)};
    logger.start();
    logger.increment("correct_actions", 4);
    logger.set_metric("score", 4);
    fs::create_directories(csv(logs()));

    logger.finish("stopped");
    EXPECT_TRUE(logger.active);
    ASSERT_TRUE(logger.started_at.has_value());
    EXPECT_EQ(*logger.started_at, at(2025, 7, 1, 12, 0, 0));
    EXPECT_EQ(logger.metrics[1], (std::pair<std::string, long long>{"correct_actions", 4}));
    EXPECT_TRUE(fs::is_empty(csv(logs())));

    fs::remove(csv(logs()));  // the problem is fixed
    logger.increment("correct_actions");
    logger.finish("stopped");
    EXPECT_FALSE(logger.active);
    EXPECT_EQ(read_bytes(csv(logs())),
              std::string(HEADER) +
                  "dalvo_41_instruction_following,stopped,2025-07-01T12:00:00,"
                  "2025-07-01T12:00:09,9,ko,0,5,0,0,0,4\r\n");
    EXPECT_EQ(read_bytes(root / "blocker"), "x");
}

// Only a regular file takes rows: a device would swallow them, a named pipe hold the game.
// The browser build keeps rows through this hook: each row reaches it once, when it has been
// written, and a row that had to wait reaches it when it finally goes out.
TEST_F(SessionLoggerTest, EveryWrittenRowIsToldOnceAsAppended) {
    use_logs();
    std::vector<std::string> told;
    logger.on_rows_written = [&](const std::string& rows) { told.push_back(rows); };
    play(at(2025, 7, 1, 9, 0, 0), at(2025, 7, 1, 9, 0, 3), 2, 1, "stopped");
    const std::string first =
        "dalvo_41_instruction_following,stopped,2025-07-01T09:00:00,2025-07-01T09:00:03,3,ko,0,2,1,"
        "0,0,2\r\n";
    EXPECT_EQ(told, std::vector<std::string>{first});

    write_bytes(root / "blocker", "x");
    logger.fallback_dir = root / "blocker" / "fallback";
    fs::rename(csv(logs()), root / "moved.csv");
    fs::create_directories(csv(logs()));
    readings = {at(2025, 7, 1, 9, 1, 0), at(2025, 7, 1, 9, 1, 4), at(2025, 7, 1, 9, 1, 6)};
    logger.start();
    logger.finish("stopped");
    EXPECT_TRUE(logger.active);
    EXPECT_EQ(told.size(), 1u) << "nothing told of a row that was not written";

    fs::remove(csv(logs()));
    fs::rename(root / "moved.csv", csv(logs()));
    logger.finish("stopped");
    const std::string second =
        "dalvo_41_instruction_following,stopped,2025-07-01T09:01:00,2025-07-01T09:01:06,6,ko,0,0,0,"
        "0,0,0\r\n";
    EXPECT_EQ(told, (std::vector<std::string>{first, second}));
    EXPECT_EQ(read_bytes(csv(logs())), std::string(HEADER) + first + second);
    logger.finish("stopped");
    EXPECT_EQ(told.size(), 2u) << "an idle finish tells nothing";
}

TEST_F(SessionLoggerTest, ALogFileThatIsNoRegularFileSendsTheRowToTheFallback) {
    struct Case {
        std::string name;
        std::function<bool(const fs::path& file)> make;  // false when this machine cannot
    };
    const std::vector<Case> cases = {
        {"a link to /dev/null",
         [](const fs::path& file) {
             fs::create_symlink("/dev/null", file);
             return fs::exists("/dev/null");
         }},
        {"a link to /dev/full",
         [](const fs::path& file) {
             fs::create_symlink("/dev/full", file);
             return fs::exists("/dev/full");
         }},
        // Making a device node needs root, as CI runs.
        {"a character device",
         [](const fs::path& file) {
             return mknod(file.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
         }},
        {"a named pipe", [](const fs::path& file) { return mkfifo(file.c_str(), 0644) == 0; }},
    };
    use_logs();
    for (const Case& test_case : cases) {
        SCOPED_TRACE(test_case.name);
        fs::remove_all(logs());
        fs::remove_all(logger.fallback_dir);
        fs::create_directories(logs());
        if (!test_case.make(csv(logs()))) {
            continue;
        }
        const fs::file_type type = fs::symlink_status(csv(logs())).type();
        play(at(2025, 7, 1, 12, 0, 0), at(2025, 7, 1, 12, 0, 5), 1, 2, "stopped");
        EXPECT_FALSE(logger.active);
        EXPECT_EQ(read_bytes(csv(logger.fallback_dir)),
                  std::string(HEADER) +
                      "dalvo_41_instruction_following,stopped,2025-07-01T12:00:00,"
                      "2025-07-01T12:00:05,5,ko,0,1,2,0,0,1\r\n");
        EXPECT_EQ(fs::symlink_status(csv(logs())).type(), type);
    }
}

// A file size limit for this process, which makes a write stop partway as a full disk would;
// the old limit comes back however the test ends.
class FileSizeLimit {
public:
    FileSizeLimit() : old_signal_(std::signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &saved_);
    }
    ~FileSizeLimit() {
        lift();
        std::signal(SIGXFSZ, old_signal_);
    }
    bool set(rlim_t bytes) {
        const struct rlimit limit { bytes, saved_.rlim_max };
        return setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    void lift() { setrlimit(RLIMIT_FSIZE, &saved_); }

private:
    struct rlimit saved_ {};
    void (*old_signal_)(int);
};

TEST_F(SessionLoggerTest, FailedWriteLeavesNoHalfRow) {
    FileSizeLimit limit;
    use_logs();
    fs::create_directories(logs());
    const std::string earlier(1000, 'x');
    write_bytes(csv(logs()), earlier);
    ASSERT_TRUE(limit.set(1010));
    play(at(2025, 7, 1, 12, 0, 0), at(2025, 7, 1, 12, 0, 5), 1, 0, "stopped");
    EXPECT_FALSE(logger.active);
    EXPECT_EQ(read_bytes(csv(logs())), earlier);  // the ten bytes that fitted are gone again
    EXPECT_EQ(read_bytes(csv(logger.fallback_dir)),
              std::string(HEADER) +
                  "dalvo_41_instruction_following,stopped,2025-07-01T12:00:00,"
                  "2025-07-01T12:00:05,5,ko,0,1,0,0,0,1\r\n");

    // A new file whose header did not fit is removed, so the retry still writes the header.
    fs::remove_all(logs());
    fs::remove_all(logger.fallback_dir);
    fs::create_directories(logs());
    ASSERT_TRUE(limit.set(50));
    readings = {at(2025, 7, 1, 13, 0, 0), at(2025, 7, 1, 13, 0, 5), at(2025, 7, 1, 13, 0, 6)};
    logger.start();
    logger.finish("stopped");
    EXPECT_TRUE(logger.active);
    EXPECT_FALSE(fs::exists(csv(logs())));
    EXPECT_FALSE(fs::exists(csv(logger.fallback_dir)));

    limit.lift();  // the problem is fixed
    logger.finish("stopped");
    EXPECT_FALSE(logger.active);
    EXPECT_EQ(read_bytes(csv(logs())),
              std::string(HEADER) +
                  "dalvo_41_instruction_following,stopped,2025-07-01T13:00:00,"
                  "2025-07-01T13:00:06,6,ko,0,0,0,0,0,0\r\n");
}

// The detail file ------------------------------------------------------------------------------

namespace {

constexpr const char* DETAIL_HEADER = "\xEF\xBB\xBF단계,맞음\r\n";
constexpr const char* DETAIL_FILE = "levels.csv";

class DetailLogTest : public SessionLoggerTest {
protected:
    void SetUp() override {
        SessionLoggerTest::SetUp();
        use_logs();
        logger.detail_log = SessionLogger::DetailLog{DETAIL_FILE, DETAIL_HEADER};
        logger.on_detail_rows_written = [this](const std::string& rows) { told.push_back(rows); };
    }
    fs::path details(const fs::path& dir) const { return dir / DETAIL_FILE; }
    // A session with one detail row per level given, each "level,correct".
    void play_levels(int minute, const std::vector<int>& levels, bool finish = true) {
        readings = {at(2025, 7, 1, 9, minute, 0), at(2025, 7, 1, 9, minute, 30)};
        logger.start();
        for (const int level : levels) {
            logger.add_detail_row({std::to_string(level), std::to_string(level * 2)});
        }
        if (finish) {
            logger.finish("stopped");
        }
    }
    std::vector<std::string> told;
};

}  // namespace

// Written when the session's row is, one header (byte-order mark and all) and each row once.
TEST_F(DetailLogTest, RowsGoOutWithTheirSessionsRow) {
    logger.add_detail_row({"0", "0"});  // idle: no session to belong to
    play_levels(0, {1, 2});
    EXPECT_TRUE(fs::exists(csv(logs())));
    EXPECT_EQ(read_bytes(details(logs())), std::string(DETAIL_HEADER) + "1,2\r\n2,4\r\n");
    play_levels(1, {3});
    EXPECT_EQ(read_bytes(details(logs())), std::string(DETAIL_HEADER) + "1,2\r\n2,4\r\n3,6\r\n");
    EXPECT_EQ(told, (std::vector<std::string>{"1,2\r\n2,4\r\n", "3,6\r\n"}));
    // A field that needs it is quoted, as in the session file.
    play_levels(2, {}, false);
    logger.add_detail_row({"a,b", "\"c\""});
    logger.finish("stopped");
    EXPECT_TRUE(read_bytes(details(logs())).ends_with("\"a,b\",\"\"\"c\"\"\"\r\n"));
}

// A session discarded without a row takes its detail rows with it; a session with no detail rows
// makes no detail file.
TEST_F(DetailLogTest, ADiscardedSessionLeavesNoDetailRows) {
    play_levels(0, {1, 2}, false);
    readings = {at(2025, 7, 1, 10, 0, 0), at(2025, 7, 1, 10, 0, 9)};
    logger.start();
    logger.finish("stopped");
    EXPECT_EQ(read_bytes(csv(logs())).find("2025-07-01T09:00:00"), std::string::npos);
    EXPECT_FALSE(fs::exists(details(logs())));
}

// The faults of the session file, met by the detail file alone or by both: every detail row lands
// once, in the log directory or the fallback, and a row that found no directory goes out at the
// next write or when the logger goes away.
TEST_F(DetailLogTest, EveryDetailRowLandsOnce) {
    // The detail file blocked in the log directory: the fallback takes its rows, while the session
    // row stays where it belongs.
    fs::create_directories(details(logs()));
    play_levels(0, {1});
    EXPECT_EQ(read_bytes(details(logger.fallback_dir)), std::string(DETAIL_HEADER) + "1,2\r\n");
    EXPECT_FALSE(fs::exists(csv(logger.fallback_dir)));

    // Blocked in both: the session's row is written, its detail rows wait for the next session.
    fs::create_directories(details(root / "fallback2"));
    logger.fallback_dir = root / "fallback2";
    play_levels(1, {2});
    EXPECT_EQ(logger.pending_detail_rows, "2,4\r\n");
    fs::remove(details(root / "fallback2"));
    play_levels(2, {3});
    EXPECT_EQ(read_bytes(details(root / "fallback2")),
              std::string(DETAIL_HEADER) + "2,4\r\n3,6\r\n");
    EXPECT_TRUE(logger.pending_detail_rows.empty());
    // The waiting row went out as the next session started, ahead of that session's own.
    EXPECT_EQ(told, (std::vector<std::string>{"1,2\r\n", "2,4\r\n", "3,6\r\n"}));
}

// A session whose row no directory took keeps its detail rows; once its row goes out they wait for
// the next chance on their own, at the latest the logger's end.
TEST(DetailLog, RowsOfASessionNoDirectoryTookWaitWithIt) {
    const fs::path root =
        fs::path(testing::TempDir()) / ("detail_log_waiting_" + std::to_string(getpid()));
    fs::remove_all(root);
    const fs::path logs = root / "logs";
    fs::create_directories(logs / (std::string(GAME) + "_sessions.csv"));
    fs::create_directories(logs / DETAIL_FILE);
    write_bytes(root / "blocker", "x");
    std::vector<std::string> told;
    {
        SessionLogger logger(GAME, logs);
        logger.fallback_dir = root / "blocker" / "fallback";
        logger.detail_log = SessionLogger::DetailLog{DETAIL_FILE, DETAIL_HEADER};
        logger.on_detail_rows_written = [&](const std::string& rows) { told.push_back(rows); };
        logger.start();
        logger.add_detail_row({"1", "2"});
        logger.finish("stopped");
        ASSERT_TRUE(logger.active);
        EXPECT_TRUE(told.empty());

        // Only the session file is fixed: its row goes out, the detail row waits.
        fs::remove(logs / (std::string(GAME) + "_sessions.csv"));
        logger.finish("stopped");
        EXPECT_FALSE(logger.active);
        EXPECT_EQ(logger.pending_detail_rows, "1,2\r\n");
        fs::remove(logs / DETAIL_FILE);
    }
    EXPECT_EQ(read_bytes(logs / DETAIL_FILE), std::string(DETAIL_HEADER) + "1,2\r\n");
    EXPECT_EQ(told, std::vector<std::string>{"1,2\r\n"});
    fs::remove_all(root);
}

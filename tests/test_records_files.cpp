// The records read back from files that are not what the game wrote: a pipe, a device, a planted
// link, a huge file, other line ends, stray quotes, odd numbers and huge counts. Each costs only
// itself, and the records screen still opens at once with the figures of the rest.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "game_driver.h"
#include "recording_canvas.h"
#include "records_fixture.h"
#include "screens/records_screen.h"
#include "ui.h"

namespace fs = std::filesystem;

using namespace records_fixture;

namespace {

// What the records screen shows of a week.
struct Shown {
    std::map<std::string, long long> days;  // the days with instructions
    // Highest level over all the player's rows, so it does not follow from `days`: the level 9
    // reached on 1 December lies outside the fortnight of days but belongs to this figure.
    int highest_level = 0;
    // Presses summed over all levels with 2-step instructions, as steps, correct, wrong. The
    // remaining fields stay at their defaults, because `expect_shown` compares just those three.
    StepAccuracy two;
    StepAccuracy three;
    std::vector<std::string> session_starts;  // newest first
    // True when a file was too large to be read whole and its older part was left out.
    bool newest_only = false;
};

// The week of `write_week` as the screen shows it.
Shown the_week() {
    // These figures are the base from which each case below subtracts or adds, so a change to the
    // fixture's rows has to be carried into them and into the literals of the cases. The first day
    // stands for 10 instructions, the second for 20, and so on.
    return {{{"2026-12-13", 10}, {"2026-12-15", 20}, {"2026-12-17", 1}, {"2026-12-19", 14}},
            9,
            {2, 79, 9},
            {3, 20, 3},
            {"2026-12-19 09:05:07", "2026-12-17 14:00:00", "2026-12-15 09:30:00",
             "2026-12-13 10:00:00", "2026-12-01 10:00:00"},
            false};
}

// Checks a summary against the expected week. Failures land in the test that called it, but the
// one ASSERT leaves this helper alone, so the caller goes on to its next check.
void expect_shown(const RecordsSummary& summary, const Shown& expected) {
    std::map<std::string, long long> days;
    for (const DayCount& day : summary.days) {
        // The summary holds a day for each date of the fortnight, played or not. Dropping the zero
        // days lets `expected.days` name just the played ones, and a day whose rows were all lost
        // must then be missing from the map.
        if (day.instructions != 0) {
            days[day.date] = day.instructions;
        }
    }
    EXPECT_EQ(days, expected.days);
    EXPECT_EQ(summary.highest_level, expected.highest_level);
    // Guards the indexing below. Entry 0 is for 2 steps and entry 1 for 3; the third is not
    // compared here.
    ASSERT_EQ(summary.accuracy.size(), 3u);
    // The presses of each length; how they make instructions done is the records screen's test.
    const auto presses = [](const StepAccuracy& a) {
        return std::tuple(a.steps, a.correct, a.wrong);
    };
    EXPECT_EQ(presses(summary.accuracy[0]), presses(expected.two));
    EXPECT_EQ(presses(summary.accuracy[1]), presses(expected.three));
    std::vector<std::string> starts;
    for (const SessionLine& session : summary.sessions) {
        starts.push_back(session.started);
    }
    // The order counts as well as the content: newest first, with a start listed twice when two
    // sessions share it.
    EXPECT_EQ(starts, expected.session_starts);
    EXPECT_EQ(summary.newest_only, expected.newest_only);
}

// Replaces `from` in the file by `to`, once.
void edit(const fs::path& file, const std::string& from, const std::string& to) {
    std::string text = read_file(file);
    const std::size_t at = text.find(from);
    // Without this check a fixture row that had been reworded would leave the file untouched, and
    // the case would test nothing. The ASSERT returns from `edit` before anything is written,
    // while the calling test still runs on.
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    write_text(file, text);
}

// Replaces every occurrence. Unlike `edit` it does not fail when `from` is absent, so a case
// relying on it has to expect a figure that the replacement changes.
void replace_all(const fs::path& file, const std::string& from, const std::string& to) {
    std::string text = read_file(file);
    // The search resumes behind the inserted text, so a replacement that contains `from` again
    // cannot make the loop endless.
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    write_text(file, text);
}

// The file's rows after a 200 MB hole, written at once: a file that grew far beyond its cap.
void make_huge(const fs::path& file) {
    // The rows have to be in memory before the next line empties the file.
    const std::string text = read_file(file);
    write_text(file, "");
    // Growing the file fills it with zero bytes without passing them through this process: 200 <<
    // 20 is 209,715,200 bytes. On a file system with sparse files they take almost no disk space.
    fs::resize_file(file, std::uintmax_t{200} << 20);
    // Append mode keeps the zeros; a plain output stream would truncate the file again. The line
    // end written first closes the long line of zeros, so that the old text starts on a line of
    // its own.
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out << "\r\n" << text;
}

// What one opening of the screen gave: the summary for the figures, and two durations, of which
// the tests print the first and set a limit on the second.
struct Opened {
    RecordsSummary summary;
    std::chrono::steady_clock::duration took;  // on the wall clock
    std::chrono::microseconds computed;        // by the process, which a loaded machine
                                               // leaves as it is
};

// Processor time used so far by all threads of this process. Time spent waiting is not in it, so a
// reader blocked on a pipe would not show here; it would hang the test instead.
std::chrono::microseconds process_time() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::duration_cast<std::chrono::microseconds>(
                                                  std::chrono::nanoseconds(now.tv_nsec));
}

// The records screen opened by R on the menu, and how long that frame took.
Opened open_records(const fs::path& root) {
    GameDriver driver(records_setup(root));
    // The menu is drawn once before the clocks start, so the cost of the first frame is not
    // counted as part of opening the records.
    driver.frame();
    const auto started = std::chrono::steady_clock::now();
    // Read inside the span of the wall clock on both ends: started after it here and stopped
    // before it below.
    const auto computing = process_time();
    driver.key(SDLK_r);
    driver.frame();
    const auto computed = process_time() - computing;
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(driver.view().screen, "records");
    // If the screen did not open, the check above has already failed, and an empty model is
    // returned rather than an empty optional being dereferenced.
    return {driver.view().records.value_or(RecordsModel{}).summary, took, computed};
}

}  // namespace

// Each case spoils a freshly written week in one way and describes the damage as a change to the
// figures of `the_week`. The expectation thus says two things: what the spoiled part costs, and
// that everything it does not mention is still read.
TEST(RecordsFiles, WhatIsNotOursCostsOnlyItself) {
    // These strings must equal the fixture's rows, or the start of them, character for character,
    // since `edit` searches for them. The numbers in them are the ones subtracted in the
    // expectations below.
    const std::string SESSION_1215 = "2026-12-15T09:30:00,2026-01-01T00:00:00,1500,ko,0,40,5";
    const std::string LEVEL_1215_3 = "2026-12-15 09:30:00,기본,3,2,8,8,2,예,300";
    const std::string LEVEL_1217 = "2026-12-17 14:00:00,기본,1,2,8,3,1,아니요,45";
    const std::string LEVEL_1219_6 = "2026-12-19 09:05:07,기본,6,2,8,8,1,예,250";
    const std::string LEVEL_1219_9 = "2026-12-19 09:05:07,기본,9,3,12,8,1,아니요,300";
    // `spoil` changes the files in the two folders, `expect` the figures. An ASSERT inside `spoil`
    // leaves that lambda alone, and the screen is opened all the same.
    struct Case {
        std::string name;
        std::function<void(const fs::path& logs, const fs::path& fallback)> spoil;
        std::function<void(Shown&)> expect;
    };
    // The level of 17 December has 3 correct presses and 1 wrong. Without it 79 - 3 = 76 and 9 - 1
    // = 8 remain, and the day disappears, as it has no other level. Its session stays in the list,
    // which comes from the other file.
    const auto without_1217_level = [](Shown& shown) {
        shown.days.erase("2026-12-17");
        shown.two = {2, 76, 8};
    };
    const std::vector<Case> cases = {
        {"a named pipe for the session file",
         [](const fs::path& logs, const fs::path&) {
             // Opening a pipe for reading blocks until someone writes to it, so the reader must
             // find out what the file is before it waits on it. The sessions of this folder are
             // lost and the one in the fallback folder remains; days and accuracy come from the
             // levels files and do not change.
             fs::remove(logs / SESSIONS);
             ASSERT_EQ(::mkfifo((logs / SESSIONS).c_str(), 0600), 0);
         },
         [](Shown& shown) { shown.session_starts = {"2026-12-19 09:05:07"}; }},
        {"a link to /dev/zero for the levels file",
         [](const fs::path& logs, const fs::path&) {
             // A read from this device has no end. The levels left are those of the fallback
             // folder: 8 instructions of 2 steps from 16 presses and 6 of 3 steps make the 14 of
             // the 19th. The 3-step presses and the highest level lie there too and stay as they
             // were.
             fs::remove(logs / LEVELS);
             fs::create_symlink("/dev/zero", logs / LEVELS);
         },
         [](Shown& shown) {
             shown.days = {{"2026-12-19", 14}};
             shown.two = {2, 16, 1};
         }},
        {"a link planted to rows of elsewhere",
         [](const fs::path& logs, const fs::path&) {
             // The planted rows are well formed, so nothing in their content would keep them out.
             // If the link were followed, the sessions of 18 and 13 December would appear in the
             // list; the expected list has neither.
             const fs::path planted = logs.parent_path() / "planted.csv";
             write_text(planted, std::string(SESSION_HEADER) +
                                     session_row("2026-12-18T10:00:00", 60, 4, 0) +
                                     session_row("2026-12-13T10:00:00", 750, 20, 2));
             fs::remove(logs / SESSIONS);
             fs::create_symlink(planted, logs / SESSIONS);
         },
         [](Shown& shown) { shown.session_starts = {"2026-12-19 09:05:07"}; }},
        {"two files of 200 MB",
         [](const fs::path& logs, const fs::path& fallback) {
             // The rows lie at the very end of both files, behind the zeros. All figures of the
             // week are still expected, so the part that is read has to be the tail, and
             // `newest_only` is the one thing that changes.
             make_huge(logs / LEVELS);
             make_huge(fallback / SESSIONS);
         },
         [](Shown& shown) { shown.newest_only = true; }},
        {"lines ending in CR alone, and in LF alone",
         [](const fs::path& logs, const fs::path& fallback) {
             // One file gets the old CR endings and the other LF, so both kinds are read in the
             // same summary; no figure may move.
             replace_all(logs / LEVELS, "\r\n", "\r");
             replace_all(fallback / SESSIONS, "\r\n", "\n");
         },
         [](Shown&) {}},
        {"a stray quote opening a field",
         [&](const fs::path& logs, const fs::path&) {
             // The quote opens before the count of correct presses and is not closed on its line.
             // Only that row is lost: 79 - 8 = 71 correct, 9 - 2 = 7 wrong, and 8 / 2 = 4
             // instructions fewer, so 20 becomes 16. The rows after it must not be swallowed as
             // part of the field.
             edit(logs / LEVELS, LEVEL_1215_3, "2026-12-15 09:30:00,기본,3,2,8,\"8,2,예,300");
         },
         [](Shown& shown) {
             shown.days["2026-12-15"] = 16;
             shown.two = {2, 71, 7};
         }},
        {"a stray quote inside a field, and text after a closing one",
         [&](const fs::path& logs, const fs::path&) {
             // The same level is lost as in the case before, this time through a quote in the
             // middle of a plain field. The session row is lost as well, so its start leaves the
             // list while the day keeps the 16 instructions of its other levels.
             edit(logs / LEVELS, LEVEL_1215_3, "2026-12-15 09:30:00,기\"본,3,2,8,8,2,예,300");
             edit(logs / SESSIONS, SESSION_1215,
                  "\"2026-12-15T09:30:00\"x,2026-01-01T00:00:00,1500,ko,0,40,5");
         },
         [](Shown& shown) {
             shown.days["2026-12-15"] = 16;
             shown.two = {2, 71, 7};
             shown.session_starts = {"2026-12-19 09:05:07", "2026-12-17 14:00:00",
                                     "2026-12-13 10:00:00", "2026-12-01 10:00:00"};
         }},
        {"a level written \" 9\"",
         [&](const fs::path&, const fs::path& fallback) {
             // A number with a space before it is not trimmed, so the row is dropped. It held 8
             // correct presses and 1 wrong with 3 steps: 20 - 8 = 12, 3 - 1 = 2, and 8 / 3 gives 2
             // whole instructions fewer, 14 - 2 = 12. The highest level falls from 9 to 8.
             edit(fallback / LEVELS, LEVEL_1219_9,
                  "2026-12-19 09:05:07,기본, 9,3,12,8,1,아니요,300");
         },
         [](Shown& shown) {
             shown.days["2026-12-19"] = 12;
             shown.highest_level = 8;
             shown.three = {3, 12, 2};
         }},
        {"a count written \"+3\"",
         [&](const fs::path& logs, const fs::path&) {
             // Many number parsers accept a plus sign; here it makes the count invalid and the
             // whole row is dropped, not read as 3.
             edit(logs / LEVELS, LEVEL_1217, "2026-12-17 14:00:00,기본,1,2,8,+3,1,아니요,45");
         },
         without_1217_level},
        {"a count beyond 64 bits",
         [&](const fs::path& logs, const fs::path&) {
             // The value does not fit a signed 64-bit integer. It must cost the row, not wrap
             // round or be cut to the largest value.
             edit(logs / LEVELS, LEVEL_1217,
                  "2026-12-17 14:00:00,기본,1,2,8,99999999999999999999,1,아니요,45");
         },
         without_1217_level},
        {"a count beyond any game's",
         [&](const fs::path& logs, const fs::path&) {
             // This is 2^62, which does fit 64 bits but lies far above `COUNT_LIMIT`. Without that
             // limit, adding two such counts would already overflow a signed 64-bit sum.
             edit(logs / LEVELS, LEVEL_1217,
                  "2026-12-17 14:00:00,기본,1,2,8,4611686018427387904,1,아니요,45");
         },
         without_1217_level},
        {"a day written 2026-12-1",
         [](const fs::path& logs, const fs::path&) {
             // Two rows for level 20, one with a one-digit day and one with a one-digit hour. Had
             // either been accepted, the highest level would be 20 instead of 9.
             std::ofstream(logs / LEVELS, std::ios::binary | std::ios::app)
                 << "2026-12-1 10:00:00,기본,20,4,12,40,0,예,300\r\n"
                    "2026-12-19T9:05:07,기본,20,4,12,40,0,예,300\r\n";
         },
         [](Shown&) {}},
        {"counts of 2^31 and 2^40",
         [&](const fs::path& logs, const fs::path& fallback) {
             // Levels 1 and 2 of the 13th get 2^31 correct presses each, just beyond a 32-bit int.
             // The text replaced stops after the wrong presses, so the end of each row is kept.
             replace_all(logs / LEVELS, "2026-12-13 10:00:00,기본,1,2,8,8,1",
                         "2026-12-13 10:00:00,기본,1,2,8,2147483648,1");
             replace_all(logs / LEVELS, "2026-12-13 10:00:00,기본,2,2,8,8,1",
                         "2026-12-13 10:00:00,기본,2,2,8,2147483648,1");
             edit(fallback / LEVELS, LEVEL_1219_6,
                  "2026-12-19 09:05:07,기본,6,2,8,1099511627776,1,예,250");
         },
         [](Shown& shown) {
             // On the 13th two levels give 2^31 / 2 instructions each, together 2147483648, and
             // the day's other presses give 2 more. On the 19th 2^40 / 2 = 549755813888, plus the
             // 10 of the other levels. In the sum below, 24 is taken off for the three counts of 8
             // that were replaced.
             shown.days["2026-12-13"] = 2147483650LL;
             shown.days["2026-12-19"] = 549755813898LL;
             shown.two = {2, 79 - 24 + 2 * 2147483648LL + 1099511627776LL, 9};
         }},
        {"rows copied into the other folder",
         [&](const fs::path&, const fs::path& fallback) {
             // The same session and two of its levels now stand in both folders. Rows repeated
             // across the folders count once, so nothing changes.
             std::ofstream(fallback / SESSIONS, std::ios::binary | std::ios::app)
                 << session_row("2026-12-15T09:30:00", 1500, 40, 5);
             std::ofstream(fallback / LEVELS, std::ios::binary | std::ios::app)
                 << "2026-12-15 09:30:00,기본,1,2,8,8,0,예,300\r\n"
                    "2026-12-15 09:30:00,기본,2,2,8,8,1,예,300\r\n";
         },
         [](Shown&) {}},
        {"two sessions in the same second, and a level played twice alike",
         [&](const fs::path& logs, const fs::path& fallback) {
             // This session shares its start with another but differs in duration and presses, so
             // it is a second session and not a copy: the start alone must not decide what is a
             // duplicate.
             std::ofstream(fallback / SESSIONS, std::ios::binary | std::ios::app)
                 << session_row("2026-12-19T09:05:07", 300, 8, 0);
             // The row now stands twice in one file, which means a level played twice, unlike a
             // copy in the other folder. It counts again: 79 + 3 = 82, 9 + 1 = 10, and 2
             // instructions on that day.
             std::ofstream(logs / LEVELS, std::ios::binary | std::ios::app) << LEVEL_1217 << "\r\n";
         },
         [](Shown& shown) {
             shown.session_starts.insert(shown.session_starts.begin(), "2026-12-19 09:05:07");
             shown.days["2026-12-17"] = 2;
             shown.two = {2, 82, 10};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The position in the vector names the folder, so each case works on files of its own.
        // This needs `c` to be a reference into `cases`; the address of a copy would give a
        // meaningless number.
        const fs::path root = fresh_test_dir(std::to_string(&c - cases.data()));
        write_week(root / "logs", root / "fallback");
        // The order matters: the week must be there before it can be spoiled, and the expectation
        // starts anew from the whole week for each case.
        c.spoil(root / "logs", root / "fallback");
        Shown expected = the_week();
        c.expect(expected);
        const Opened opened = open_records(root);
        expect_shown(opened.summary, expected);
        // The work of the frame, which the machine's load does not stretch: some tens of
        // milliseconds; reading a 200 MB file whole took seconds, /dev/zero would never end (nor
        // would a pipe's open, on any clock).
        EXPECT_LT(opened.computed, std::chrono::seconds(1));
    }
}

// All of them at once; how long the frame that opens the screen takes is printed.
TEST(RecordsFiles, TheScreenOpensAtOnceWhateverLiesThere) {
    const fs::path root = fresh_test_dir("all");
    write_week(root / "logs", root / "fallback");
    // Both files in the first folder are made unreadable in ways that would block or not end, and
    // both in the second are huge. What is left is the tail of the fallback files.
    fs::remove(root / "logs" / SESSIONS);
    ASSERT_EQ(::mkfifo((root / "logs" / SESSIONS).c_str(), 0600), 0);
    fs::remove(root / "logs" / LEVELS);
    fs::create_symlink("/dev/zero", root / "logs" / LEVELS);
    make_huge(root / "fallback" / SESSIONS);
    make_huge(root / "fallback" / LEVELS);
    const Opened opened = open_records(root);
    // Today's 14 instructions and 1200 seconds come entirely from the fallback folder, which shows
    // that the two bad files beside it did not stop the reading.
    EXPECT_EQ(opened.summary.days.back(), (DayCount{"2026-12-19", 14, 1200}));
    EXPECT_TRUE(opened.summary.newest_only);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(opened.took);
    const auto computed = std::chrono::duration_cast<std::chrono::milliseconds>(opened.computed);
    std::printf("The records screen opened in %lld ms (%lld ms of the process's time)\n",
                static_cast<long long>(took.count()), static_cast<long long>(computed.count()));
    // Only the processor time is held to a limit; the wall time printed above depends on what else
    // the machine is doing.
    EXPECT_LT(opened.computed, std::chrono::seconds(1));
}

// Huge counts reach the report and the screen whole: figures right, bars in proportion.
TEST(RecordsFiles, HugeCountsGiveRightFiguresAndBars) {
    const fs::path root = fresh_test_dir("huge");
    write_week(root / "logs", root / "fallback");
    // The count has to be raised in the levels file for the instructions and the bars, and in the
    // session file for the table: the two figures come from separate rows.
    edit(root / "fallback" / LEVELS, "2026-12-19 09:05:07,기본,6,2,8,8,1,예,250",
         "2026-12-19 09:05:07,기본,6,2,8,1099511627776,1,예,250");
    edit(root / "fallback" / SESSIONS, "1200,ko,0,36,4", "1200,ko,0,1099511627776,4");
    GameDriver driver(records_setup(root));
    driver.key(SDLK_r);
    driver.frame();
    const RecordsSummary summary = driver.view().records->summary;
    EXPECT_EQ(summary.sessions.front().correct, 1099511627776LL);
    // More than 2^40 correct presses against 9 wrong ones. Percentages are rounded down, so a
    // single wrong press keeps the figure from reaching 100.
    EXPECT_EQ(summary.accuracy[0].percent(), 99);
    const std::string html = records_report_html(summary);
    // 2^40 / 2 + 10 instructions on the 19th, written out digit by digit without an exponent or a
    // cut to 32 bits.
    EXPECT_NE(html.find(">549755813898<"), std::string::npos);
    EXPECT_NE(html.find("<td>1099511627776 / 4</td>"), std::string::npos);
    std::vector<int> heights;
    for (std::size_t at = html.find("<rect"); at != std::string::npos;
         at = html.find("<rect", at + 1)) {
        // The 8 skips `height="` itself, and `std::stoi` stops at the closing quote.
        heights.push_back(std::stoi(html.substr(html.find("height=\"", at) + 8)));
    }
    // One bar for each of the 14 days. The largest day has the full height of 110, and next to it
    // even 20 instructions come to less than one unit, so the others are 0. An overflow in the
    // scaling would show as a wrong or negative height.
    EXPECT_EQ(heights, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 110}));
}

TEST(RecordsFiles, CountsAreDigitsAlone) {
    // The limit itself, 2^48, is accepted and one more is refused. Leading zeros are allowed,
    // while spaces, signs, exponents, hexadecimal and digits outside ASCII are not. An empty text
    // is no count, and must not be taken for 0.
    const std::vector<std::pair<std::string, std::optional<long long>>> counts = {
        {"0", 0},
        {"9", 9},
        {"0012", 12},
        {"281474976710656", COUNT_LIMIT},
        {"281474976710657", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {" 9", std::nullopt},
        {"9 ", std::nullopt},
        {"+4", std::nullopt},
        {"-3", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"٣", std::nullopt},
    };
    for (const auto& [text, value] : counts) {
        EXPECT_EQ(checked_count(text), value) << text;
    }
    // The second argument admits one leading minus. At least one digit has to follow, so a lone
    // minus and a double one are still refused.
    EXPECT_EQ(checked_count("-3", true), -3);
    EXPECT_EQ(checked_count("-", true), std::nullopt);
    EXPECT_EQ(checked_count("--3", true), std::nullopt);
}

TEST(RecordsFiles, RowsAsTheLoggerWritesThem) {
    using Rows = std::vector<std::vector<std::string>>;
    // Each case gives a name, the text and the rows expected at a width of 2 fields. A quoted
    // field may rightly run over a line end, so a bad quote is recognised late; the parser then
    // gives up the line where the row began and goes on with the next. In the last case the quote
    // before `b` closes before `f`, yet `c,d` is still found.
    const std::vector<std::tuple<std::string, std::string, Rows>> cases = {
        {"CR LF, LF and CR alone",
         "a,b\r\nc,d\ne,f\rg,h",
         {{"a", "b"}, {"c", "d"}, {"e", "f"}, {"g", "h"}}},
        {"the byte-order mark and the header left out",
         "\xEF\xBB\xBFgame,x\r\na,b\r\n",
         {{"a", "b"}}},
        {"quoted fields with commas, quotes and line ends",
         "\"a,1\",\"say \"\"hi\"\"\"\r\n\"two\r\nlines\",\"\"\r\n",
         {{"a,1", "say \"hi\""}, {"two\r\nlines", ""}}},
        {"empty lines are no rows", "\r\n\r\na,b\r\n\r\n\n\r", {{"a", "b"}}},
        {"a row of other width costs itself", "a,b\r\nc\r\nd,e,f\r\ng,h", {{"a", "b"}, {"g", "h"}}},
        {"a quote never closed costs its line",
         "a,b\r\n\"c,d\r\ne,f\r\n",
         {{"a", "b"}, {"e", "f"}}},
        {"a quote inside a plain field", "a\"x,b\r\nc,d", {{"c", "d"}}},
        {"text after a closing quote", "\"a\"x,b\r\nc,d", {{"c", "d"}}},
        {"a quote spanning rows breaks only its first line",
         "a,\"b\r\nc,d\r\ne,\"f\r\ng,h\r\n",
         {{"c", "d"}, {"g", "h"}}},
    };
    for (const auto& [name, text, rows] : cases) {
        EXPECT_EQ(parse_csv_rows(text, 2), rows) << name;
    }
}

// The lines about the records (the one about a file read in part under the table, the report's in
// the table's place) take room of their own: no other text lies under them.
TEST(RecordsFiles, TheLinesUnderTheTableCoverNothing) {
    // Paints each view onto a canvas that records its drawing calls, sorts the texts into the
    // lines about the records and all others, and compares their rectangles.
    const fs::path root = fresh_test_dir("lines");
    write_week(root / "logs", root / "fallback");
    GameDriver driver(records_setup(root));
    driver.key(SDLK_r);
    driver.frame();
    const RecordsModel shown = driver.view().records.value_or(RecordsModel{});
    // The loop ends by looking for the newest and the oldest of these five sessions on the page,
    // so they have to be there first.
    ASSERT_EQ(shown.summary.sessions.size(), 5u);
    const std::string saved =
        std::string(REPORT_SAVED) + "\n/home/김희/.local/share/dalvo/dalvo_41/session_logs";
    // The three pairs cover the partial-reading line alone, a note alone, and both together with a
    // note of several lines.
    const std::vector<std::pair<bool, std::string>> cases = {
        {true, ""}, {false, std::string(REPORT_OPENED)}, {true, saved}};
    for (int view = 0; view < RECORDS_VIEWS; ++view) {
        for (const auto& [newest_only, note] : cases) {
            SCOPED_TRACE(note + (newest_only ? " and the file read in part" : "") + " in view " +
                         std::to_string(view));
            // A fresh copy for each pass, so that neither a note nor a view is carried over into
            // the next.
            RecordsModel model = shown;
            model.place.view = static_cast<RecordsView>(view);
            model.summary.newest_only = newest_only;
            model.note = note;
            RecordingCanvas canvas(1440, 900);
            UIRenderer ui(canvas, driver.language, driver.settings,
                          records_setup(root).font_loader);
            paint_records_screen(ui, model);
            std::vector<std::string> note_lines;
            // Splits the note at its line ends, since each line is drawn as a text of its own. An
            // empty note gives no lines. After the last piece `end` is the size of the note, so
            // `start` moves one past it and the loop stops.
            for (std::size_t start = 0; !note.empty() && start <= note.size();) {
                const std::size_t end = std::min(note.find('\n', start), note.size());
                note_lines.push_back(note.substr(start, end - start));
                start = end + 1;
            }
            std::vector<Rect> lines;
            std::vector<DrawCall> others;
            for (const DrawCall& text : canvas.texts()) {
                if (text.text == NEWEST_ROWS_ONLY || std::find(note_lines.begin(), note_lines.end(),
                                                               text.text) != note_lines.end()) {
                    lines.push_back(text.rect);
                } else {
                    others.push_back(text);
                }
            }
            // Also proves that each line was drawn whole and once. A line that was shortened or
            // broken up would match nothing, land among the others and make the overlap check pass
            // for the wrong reason.
            ASSERT_EQ(lines.size(), (newest_only ? 1u : 0u) + note_lines.size());
            const auto overlap = [](const Rect& a, const Rect& b) {
                // Rectangles that only touch do not overlap: one ending at y = 100 and another
                // starting at y = 100 are fine.
                return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
            };
            for (const Rect& line : lines) {
                for (const DrawCall& other : others) {
                    EXPECT_FALSE(overlap(line, other.rect)) << other;
                }
            }
            for (std::size_t i = 0; i < lines.size(); ++i) {
                for (std::size_t j = i + 1; j < lines.size(); ++j) {
                    EXPECT_FALSE(overlap(lines[i], lines[j]));
                }
            }
            // The check below holds for the sessions view without a note. The one such pair has
            // `newest_only` set, so the table must keep all its rows even with the line under it.
            if (!note.empty() || model.place.view != RecordsView::sessions) {
                continue;
            }
            // Without the report's note, the sessions' page is still shown whole.
            for (const std::string_view start : {"12월 19일 09:05", "12월 1일 10:00"}) {
                EXPECT_TRUE(std::any_of(others.begin(), others.end(), [&](const DrawCall& c) {
                    return c.text == start;
                })) << start;
            }
        }
    }
}

// The summary the page's dialog shows comes from the same reading as the records screen's: two
// sessions that started in the same second stay two, a row of another player or another game
// counts nothing, and the JSON carries every figure under the names the dialog reads.
TEST(RecordsFiles, ThePageTakesTheSummaryAsJson) {
    RecordFiles files;
    files.session_file = SESSIONS;
    files.game_key = Game::SESSION_NAME;
    files.levels_file = LEVELS;
    // The two sessions of the 19th differ in length and presses and add up to 1200 + 45 = 1245
    // seconds. The row of the other game and the session of 7 December without a press must leave
    // no trace, not even the latter's 5 seconds.
    const std::string sessions =
        std::string(SESSION_HEADER) + session_row("2026-12-19T09:05:07", 1200, 36, 4) +
        session_row("2026-12-19T09:05:07", 45, 3, 1) +
        "other_game,completed,2026-12-19T10:00:00,x,30,ko,0,8,0,0,0,8\r\n" +
        session_row("2026-12-06T09:00:00", 60, 1, 0) + session_row("2026-12-07T09:00:00", 5, 0, 0);
    // These rows, not the session rows, feed the accuracy: 8 + 12 = 20 correct, though the
    // sessions list more. They name a session by its start alone, so both sessions of that second
    // show level 7 as their highest.
    const std::string levels = LEVELS_HEADER +
                               "2026-12-19 09:05:07,기본,6,2,8,8,1,예,250\r\n"
                               "2026-12-19 09:05:07,기본,7,3,12,12,2,예,250\r\n"
                               "2026-12-18 10:00:00,민수,12,3,12,12,0,예,100,p2\r\n";
    // The quotes and the line end in the name test the JSON escaping; the angle brackets are
    // expected unchanged in the output.
    files.player_names = {{std::string(DEFAULT_PLAYER), "어머니 \"순자\"\n<b>"}};
    // Today is passed in, so the fortnight and the weeks do not depend on the day the test runs.
    const std::string json =
        records_summary_json(summarize_records({sessions}, {levels}, files, "2026-12-19"));
    std::string days;
    for (int day = 6; day <= 19; ++day) {
        // Builds the 14 days from the 6th to the 19th in the exact key order of the output. The
        // 19th has 8 instructions, 8 / 2 from level 6 and 12 / 3 from level 7; the 6th has time
        // but none.
        days += std::string(day == 6 ? "" : ",") + "{\"date\":\"2026-12-" + (day < 10 ? "0" : "") +
                std::to_string(day) + "\",\"instructions\":" + (day == 19 ? "8" : "0") +
                ",\"seconds\":" +
                (day == 19  ? "1245"
                 : day == 6 ? "60"
                            : "0") +
                "}";
    }
    std::string weeks;
    for (const auto& [monday, label] :
         std::vector<std::pair<std::string, std::string>>{{"2026-10-26", "10월 26일 주"},
                                                          {"2026-11-02", "11월 2일 주"},
                                                          {"2026-11-09", "11월 9일 주"},
                                                          {"2026-11-16", "11월 16일 주"},
                                                          {"2026-11-23", "11월 23일 주"},
                                                          {"2026-11-30", "11월 30일 주"},
                                                          {"2026-12-07", "12월 7일 주"}}) {
        weeks += "{\"monday\":\"";
        weeks += monday;
        weeks += "\",\"label\":\"";
        weeks += label;
        weeks += "\",\"seconds\":";
        // 6 December is a Sunday, so its 60 seconds belong to the week that began on 30 November,
        // although the day lies within the fortnight.
        weeks += monday == "2026-11-30" ? "60" : "0";
        weeks +=
            ",\"steps\":0,\"correct\":0,\"wrong\":0,\"done\":0,\"clean\":0,"
            "\"cleanPercent\":null,\"rightPercent\":null},";
    }
    // The name escaped as JSON; the session with no press (7 December) left out; 민수's level,
    // a player of its own, counted nowhere here.
    EXPECT_EQ(
        json,
        "{\"words\":{\"clean\":\"실수 없이 한 지시\",\"right\":\"맞게 누른 비율\","
        "\"cleanSentence\":\"실수 없이 한 지시: 끝낸 지시 가운데 한 번도 잘못 누르지 않은 지시의 "
        "비율입니다.\",\"rightSentence\":\"맞게 누른 비율: 누른 카드 가운데 맞게 누른 카드의 "
        "비율입니다.\",\"notYet\":\"아직 없음\",\"presses\":\"맞게 누름 / 잘못 누름\"},"
        "\"playerName\":\"어머니 \\\"순자\\\"\\u000a<b>\",\"today\":\"2026-12-19\","
        "\"period\":\"2026년 12월 6일(일) – 12월 19일(토)\",\"days\":[" +
            days +
            "],\"highestLevel\":7,\"accuracy\":[{\"steps\":2,\"correct\":8,\"wrong\":1,\"done\":4,"
            "\"clean\":3,\"cleanPercent\":75,\"rightPercent\":88},{\"steps\":3,\"correct\":12,"
            "\"wrong\":2,\"done\":4,\"clean\":2,\"cleanPercent\":50,\"rightPercent\":85},"
            "{\"steps\":4,\"correct\":0,\"wrong\":0,\"done\":0,\"clean\":0,\"cleanPercent\":null,"
            "\"rightPercent\":null}],\"overall\":{\"steps\":0,\"correct\":20,\"wrong\":3,"
            "\"done\":8,\"clean\":5,\"cleanPercent\":62,\"rightPercent\":86},\"weeks\":[" +
            weeks +
            "{\"monday\":\"2026-12-14\",\"label\":\"12월 14일 주\",\"seconds\":1245,\"steps\":0,"
            "\"correct\":20,\"wrong\":3,\"done\":8,\"clean\":5,\"cleanPercent\":62,"
            "\"rightPercent\":86}],\"played\":[{\"date\":\"2026-12-06\",\"instructions\":0,"
            "\"seconds\":60},{\"date\":\"2026-12-19\",\"instructions\":8,\"seconds\":1245}],"
            "\"sessions\":[{\"started\":\"2026-12-19 09:05:07\",\"seconds\":45,"
            "\"highestLevel\":7,\"correct\":3,\"wrong\":1,\"completed\":false},"
            "{\"started\":\"2026-12-19 09:05:07\",\"seconds\":1200,\"highestLevel\":7,"
            "\"correct\":36,\"wrong\":4,\"completed\":false},{\"started\":\"2026-12-06 "
            "09:00:00\",\"seconds\":60,\"highestLevel\":0,\"correct\":1,\"wrong\":0,"
            "\"completed\":false}]}");
}

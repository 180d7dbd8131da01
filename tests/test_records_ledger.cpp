// The records the page keeps read as its store is read a slice at a time and grows a row at a
// time: whatever the order and the slices, the figures are those of the whole files read at once,
// and a row replaced by another counts as the new one alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "records/json_reader.h"
#include "records_fixture.h"

using namespace records_fixture;
using namespace std::literals;

namespace {

constexpr std::string_view TODAY = "2026-12-19";

RecordFiles files_for(std::string_view player) {
    RecordFiles files;
    files.session_file = SESSIONS;
    files.game_key = Game::SESSION_NAME;
    files.levels_file = LEVELS;
    files.player = player;
    files.player_names = {{std::string(DEFAULT_PLAYER), "어머니"},
                          {"p01", "민수 \"큰아들\""},
                          {"p02", "<script>,\n"}};
    return files;
}

std::string two(int n) {
    return (n < 10 ? "0" : "") + std::to_string(n);
}

// Rows of the kinds a device gathers: three players a day back over 80 days (past the 8 weeks),
// a session that no level row names, a session with no press, the same row twice, a player the
// device no longer knows, and rows the game refuses (another game, a level past the last, a
// broken quote).
struct Rows {
    std::vector<std::string> sessions;
    std::vector<std::string> levels;
};

Rows device_rows() {
    Rows rows;
    for (int back = 0; back < 80; ++back) {
        const int day = 19 - back;
        // Days before December fall in earlier months; written as a real calendar would.
        const int month = day >= 1 ? 12 : (day >= -29 ? 11 : (day >= -60 ? 10 : 9));
        const int of_month =
            day >= 1 ? day : (day >= -29 ? day + 30 : (day >= -60 ? day + 61 : day + 91));
        const std::string date = "2026-" + two(month) + "-" + two(of_month);
        for (int player = 0; player < 3; ++player) {
            const std::string start = date + "T" + two(9 + player) + ":00:00";
            const std::string level_start = date + " " + two(9 + player) + ":00:00";
            const int correct = 6 + (back + player) % 7;
            const int wrong = (back * 3 + player) % 4;
            rows.sessions.push_back(session_row(start, 200 + back * 7 + player, correct, wrong));
            const std::string owner = player == 0 ? "" : ",p" + two(player);
            std::string level = level_start;
            level += ",누구," + std::to_string(1 + (back + player) % 19);
            level += "," + std::to_string(2 + player) + ",8," + std::to_string(correct);
            level += "," + std::to_string(wrong) + ",예,100";
            level += owner;
            level += "\r\n";
            rows.levels.push_back(level);
        }
    }
    rows.sessions.push_back(session_row("2026-12-19T15:00:00", 90, 4, 1));   // no level row
    rows.sessions.push_back(session_row("2026-12-19T16:00:00", 20, 0, 0));   // no press
    rows.sessions.push_back(session_row("2026-12-18T09:00:00", 400, 6, 0));  // a second of two
    rows.sessions.push_back(rows.sessions.front());                          // the same row again
    rows.levels.push_back("2026-12-17 08:00:00,가버린 사람,4,2,8,8,0,예,60,p09\r\n");
    rows.sessions.push_back("other_game,completed,2026-12-19T10:00:00,x,30,ko,0,8,0,0,0,8\r\n");
    rows.levels.push_back("2026-12-19 09:00:00,기본,21,2,8,8,0,예,30\r\n");
    rows.levels.push_back("2026-12-19 09:00:00,\"기본,4,2,8,8,0,예,30\r\n");
    return rows;
}

std::string joined(const std::vector<std::string>& rows) {
    std::string text;
    for (const std::string& row : rows) {
        text += row;
    }
    return text;
}

// The rows handed over as the page hands them: shuffled (the store's id order is not the rows'
// order), in slices of `slice` rows, sessions and levels mixed.
void hand_over(RecordsLedger& ledger, Rows rows, std::size_t slice, unsigned seed) {
    std::mt19937 random(seed);
    std::shuffle(rows.sessions.begin(), rows.sessions.end(), random);
    std::shuffle(rows.levels.begin(), rows.levels.end(), random);
    for (std::size_t at = 0; at < std::max(rows.sessions.size(), rows.levels.size()); at += slice) {
        const auto part = [&](const std::vector<std::string>& all) {
            std::string text;
            for (std::size_t i = at; i < std::min(all.size(), at + slice); ++i) {
                text += all[i];
            }
            return text;
        };
        ledger.add(part(rows.sessions), part(rows.levels));
    }
}

}  // namespace

TEST(RecordsLedger, SlicesInAnyOrderGiveTheFiguresOfTheWholeFiles) {
    const Rows rows = device_rows();
    const std::string sessions = std::string(SESSION_HEADER) + joined(rows.sessions);
    const std::string levels = LEVELS_HEADER + joined(rows.levels);
    for (const auto& [slice, seed] :
         std::vector<std::pair<std::size_t, unsigned>>{{1, 1}, {7, 2}, {50, 3}, {100000, 4}}) {
        RecordsLedger ledger{std::string(Game::SESSION_NAME)};
        hand_over(ledger, rows, slice, seed);
        for (const std::string_view player : {std::string_view(DEFAULT_PLAYER), "p01"sv, "p09"sv}) {
            const RecordFiles files = files_for(player);
            const RecordsSummary whole =
                summarize_records({sessions}, {levels}, files, std::string(TODAY));
            ASSERT_TRUE(whole.has_records()) << player;
            EXPECT_EQ(ledger.summary(files, std::string(TODAY)), whole)
                << "slices of " << slice << ", " << player;
        }
        const RecordFiles files = files_for(DEFAULT_PLAYER);
        const auto everyone = summarize_players({sessions}, {levels}, files, std::string(TODAY));
        ASSERT_EQ(everyone.size(), 4U);
        EXPECT_EQ(ledger.players(files, std::string(TODAY)), everyone) << "slices of " << slice;
    }
}

// A provisional row (kept while the page was hidden) replaced by the real one counts as the real
// one alone; of a row held twice, one copy goes.
TEST(RecordsLedger, ARowTakenOutCountsNoMore) {
    const RecordFiles files = files_for(DEFAULT_PLAYER);
    const std::string today(TODAY);
    const std::string earlier = session_row("2026-12-18T09:00:00", 600, 10, 0);
    const std::string provisional = session_row("2026-12-19T09:00:00", 30, 3, 0);
    const std::string real = session_row("2026-12-19T09:00:00", 300, 12, 1);
    const std::string level = "2026-12-19 09:00:00,기본,3,2,8,12,1,예,300\r\n";

    RecordsLedger ledger{std::string(Game::SESSION_NAME)};
    ledger.add(earlier + provisional, "");
    ledger.summary(files, today);  // read once, so that a stale reading would show
    ledger.remove(provisional, "");
    ledger.add(real + earlier, level);
    ledger.remove(earlier, "");
    EXPECT_EQ(
        ledger.summary(files, today),
        summarize_records({std::string(SESSION_HEADER) + earlier + real}, {level}, files, today));

    // Rows never added, or refused, take nothing out.
    ledger.remove(session_row("2026-12-01T09:00:00", 5, 1, 0) + "broken\"row\r\n",
                  "2026-12-19 09:00:00,기본,21,2,8,8,0,예,30\r\n");
    ledger.remove("", level);
    const RecordsSummary left = ledger.summary(files, today);
    EXPECT_EQ(left, summarize_records({std::string(SESSION_HEADER) + earlier + real}, {""}, files,
                                      today));
    EXPECT_EQ(left.sessions.size(), 2U);
    EXPECT_EQ(left.highest_level, 0);
}

// "모두 보기" as the page reads it: every player with the figures of the report, names of any
// kind escaped, and the weeks with their figures.
TEST(RecordsLedger, ThePageTakesEveryoneAsJson) {
    const Rows rows = device_rows();
    RecordsLedger ledger{std::string(Game::SESSION_NAME)};
    hand_over(ledger, rows, 64, 5);
    const RecordFiles files = files_for(DEFAULT_PLAYER);
    const std::vector<PlayerOverview> players = ledger.players(files, std::string(TODAY));
    const std::optional<JsonValue> json =
        read_json(players_overview_json(players, std::string(TODAY)));
    ASSERT_TRUE(json);
    EXPECT_EQ(json->member("today")->text, TODAY);
    EXPECT_EQ(json->member("day")->text, korean_day(std::string(TODAY)));
    EXPECT_EQ(json->member("words")->member("trendSentence")->text, TREND_SENTENCE);
    // The reader reads over arrays; each player's line is checked in the text itself.
    const std::string text = players_overview_json(players, std::string(TODAY));
    for (const std::string_view expected :
         {R"({"id":"기본","name":"어머니","lastPlayed":"2026-12-19","weekSessions":)"sv,
          R"("name":"민수 \"큰아들\"")"sv, R"("name":"<script>,\u000a")"sv,
          R"({"id":"p09","name":"p09","lastPlayed":"2026-12-17","weekSessions":0,"weekSeconds":0,)"
          R"("monthSessions":0,"monthSeconds":0,"highestLevel":4,"weeks":[)"sv,
          R"({"monday":"2026-12-14","label":"12월 14일 주","cleanPercent":)"sv}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n"
                                                          << text.substr(0, 600);
    }
    EXPECT_EQ(players.front().id, DEFAULT_PLAYER);
    EXPECT_EQ(players.front().weeks.size(), static_cast<std::size_t>(RECORD_WEEKS));
}

// Two players' levels under one start second: the session is the smaller id's, whichever level
// came first, and whatever order the rows came in; its highest level is of its own levels.
TEST(RecordsLedger, ASessionOfTwoPlayersLevelsIsTheSmallerIds) {
    const std::string today(TODAY);
    const std::string session = session_row("2026-12-19T09:00:00", 300, 12, 1);
    const std::string p02 = "2026-12-19 09:00:00,둘,3,2,8,8,1,예,100,p02\r\n";
    const std::string p01 = "2026-12-19 09:00:00,하나,2,2,8,4,0,예,100,p01\r\n";
    for (const std::string& levels : {p02 + p01, p01 + p02}) {
        RecordsLedger ledger{std::string(Game::SESSION_NAME)};
        ledger.add(session, levels);
        EXPECT_EQ(ledger.summary(files_for("p01"), today).sessions.size(), 1U);
        EXPECT_EQ(ledger.summary(files_for("p01"), today).sessions.front().highest_level, 2);
        EXPECT_TRUE(ledger.summary(files_for("p02"), today).sessions.empty());
        EXPECT_TRUE(ledger.summary(files_for(DEFAULT_PLAYER), today).sessions.empty());
    }
}

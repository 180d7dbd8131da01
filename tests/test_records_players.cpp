// The records of several players on one device: each player's figures from their own rows, the
// sessions tied to them through the level rows' start times, "모두 보기" with every player, and
// names and ids of every kind through the screen and the report.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "game_driver.h"
#include "recording_canvas.h"
#include "records_fixture.h"
#include "screens/records_screen.h"
#include "ui.h"

namespace fs = std::filesystem;
using namespace records_fixture;

namespace {

RecordFiles files_of(std::string_view player,
                     std::vector<std::pair<std::string, std::string>> names = {}) {
    RecordFiles files;
    files.session_file = SESSIONS;
    files.game_key = Game::SESSION_NAME;
    files.levels_file = LEVELS;
    files.player = player;
    files.player_names = std::move(names);
    return files;
}

// Two players taking turns on 18 and 19 December: the default player and "p2", whose level rows
// carry the id; and a session that no level row names (left before a level was written).
const std::string TURNS_SESSIONS =
    std::string(SESSION_HEADER) + session_row("2026-12-18T09:00:00", 600, 16, 0) +
    session_row("2026-12-18T10:00:00", 900, 24, 3) + session_row("2026-12-19T09:00:00", 300, 8, 2) +
    session_row("2026-12-19T11:00:00", 120, 2, 0);
const std::string TURNS_LEVELS = LEVELS_HEADER +
                                 "2026-12-18 09:00:00,기본,1,2,8,8,0,예,200\r\n"
                                 "2026-12-18 09:00:00,기본,2,2,8,8,0,예,200\r\n"
                                 "2026-12-18 10:00:00,순자,1,2,8,8,1,예,300,p2\r\n"
                                 "2026-12-18 10:00:00,순자,2,2,8,8,0,예,300,p2\r\n"
                                 "2026-12-18 10:00:00,순자,3,2,8,8,2,예,300,p2\r\n"
                                 "2026-12-19 09:00:00,순자,4,2,8,8,2,예,300,p2\r\n";

std::vector<std::string> starts_of(const RecordsSummary& summary) {
    std::vector<std::string> starts;
    for (const SessionLine& session : summary.sessions) {
        starts.push_back(session.started);
    }
    return starts;
}

}  // namespace

TEST(RecordsPlayers, EachPlayerHasTheirOwnFigures) {
    struct Case {
        std::string player;
        std::vector<std::string> starts;
        int highest_level;
        long long instructions_on_18th;
        long long seconds_on_19th;
        StepAccuracy overall;
    };
    const std::vector<Case> cases = {
        // The session no level row names is the default player's.
        {"기본", {"2026-12-19 11:00:00", "2026-12-18 09:00:00"}, 2, 8, 120, {0, 16, 0, 8, 8}},
        {"p2", {"2026-12-19 09:00:00", "2026-12-18 10:00:00"}, 4, 12, 300, {0, 32, 5, 16, 11}},
        {"nobody", {}, 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.player);
        const RecordsSummary summary =
            summarize_records({TURNS_SESSIONS}, {TURNS_LEVELS}, files_of(c.player), "2026-12-19");
        EXPECT_EQ(starts_of(summary), c.starts);
        EXPECT_EQ(summary.highest_level, c.highest_level);
        EXPECT_EQ(summary.days[12].instructions, c.instructions_on_18th);
        EXPECT_EQ(summary.days[13].seconds, c.seconds_on_19th);
        EXPECT_EQ(summary.overall, c.overall);
        EXPECT_EQ(summary.player_name, c.player);
    }
}

// A session whose presses are all none is nobody's figure: out of the table and the days played.
TEST(RecordsPlayers, SessionsWithNoPressAreLeftOut) {
    const std::string sessions = std::string(SESSION_HEADER) +
                                 session_row("2026-12-17T09:00:00", 400, 0, 0) +
                                 session_row("2026-12-19T09:00:00", 300, 8, 0);
    const RecordsSummary summary =
        summarize_records({sessions}, {""}, files_of(DEFAULT_PLAYER), "2026-12-19");
    EXPECT_EQ(starts_of(summary), std::vector<std::string>{"2026-12-19 09:00:00"});
    EXPECT_EQ(summary.days[11].seconds, 0);
    ASSERT_EQ(summary.played.size(), 1u);
    EXPECT_EQ(summary.played.front().date, "2026-12-19");
    EXPECT_EQ(summary.weeks.back().seconds, 300);
}

// Every player the list names, then every id only the rows know (a player removed, or a row
// from elsewhere), each with this week's and this month's sessions.
TEST(RecordsPlayers, EveryoneListsKnownAndUnknownPlayers) {
    const std::string levels = TURNS_LEVELS + "2026-12-01 08:00:00,누구,5,2,8,8,0,예,100,gone\r\n";
    const std::string sessions = TURNS_SESSIONS + session_row("2026-12-01T08:00:00", 60, 8, 0);
    const std::vector<PlayerOverview> players =
        summarize_players({sessions}, {levels},
                          files_of(DEFAULT_PLAYER, {{"p3", "영희"}, {"p2", "순자"}}), "2026-12-19");
    ASSERT_EQ(players.size(), 4u);
    EXPECT_EQ(players[0].name, "기본");
    EXPECT_EQ(players[1].name, "영희");
    EXPECT_EQ(players[1].last_played, "");
    EXPECT_EQ(players[1].highest_level, 0);
    EXPECT_EQ(players[2].name, "순자");
    EXPECT_EQ(players[2].last_played, "2026-12-19");
    EXPECT_EQ(players[2].week_sessions, 2);
    EXPECT_EQ(players[2].week_seconds, 1200);
    EXPECT_EQ(players[2].highest_level, 4);
    ASSERT_EQ(players[2].weeks.size(), 8u);
    EXPECT_EQ(players[2].weeks.back().accuracy.clean_percent(), 68);
    // The removed player is shown by id: played this month, not this week.
    EXPECT_EQ(players[3].name, "gone");
    EXPECT_EQ(players[3].week_sessions, 0);
    EXPECT_EQ(players[3].month_sessions, 1);
    EXPECT_EQ(players[3].month_seconds, 60);
    EXPECT_EQ(players[3].last_played, "2026-12-01");
}

// Names as a carer might type them, and ids no list knows, through both reports: the HTML keeps
// its rows and no name becomes markup.
TEST(RecordsPlayers, HostileNamesLeaveTheReportsWhole) {
    const std::vector<std::string> names = {"\"인용\"", "김, 철수", "<script>alert(1)</script>",
                                            "첫 줄\n둘째 줄", std::string(200, 'x')};
    std::vector<std::pair<std::string, std::string>> list;
    std::string levels = LEVELS_HEADER;
    std::string sessions = std::string(SESSION_HEADER);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string id = "p" + std::to_string(i + 2);
        list.emplace_back(id, names[i]);
        const std::string start = "2026-12-1" + std::to_string(i) + " 10:00:00";
        levels += start;
        levels += ",\"x\",1,2,8,8,0,예,100,";
        levels += id;
        levels += "\r\n";
        std::string session_start = start;
        session_start[10] = 'T';
        sessions += session_row(session_start, 60, 8, 0);
    }
    levels += "2026-12-18 10:00:00,x,1,2,8,8,0,예,100,<i>unknown</i>\r\n";
    sessions += session_row("2026-12-18T10:00:00", 60, 8, 0);
    const auto check = [](const std::string& html, std::size_t rows) {
        EXPECT_EQ(html.find("<script"), std::string::npos);
        EXPECT_EQ(html.find("<i>"), std::string::npos);
        std::size_t opened = 0;
        std::size_t closed = 0;
        for (std::size_t at = html.find("<tr>"); at != std::string::npos;
             at = html.find("<tr>", at + 1)) {
            ++opened;
        }
        for (std::size_t at = html.find("</tr>"); at != std::string::npos;
             at = html.find("</tr>", at + 1)) {
            ++closed;
        }
        EXPECT_EQ(opened, closed);
        EXPECT_GE(opened, rows);
        EXPECT_TRUE(html.ends_with("</html>\n"));
    };
    const std::vector<PlayerOverview> players =
        summarize_players({sessions}, {levels}, files_of(DEFAULT_PLAYER, list), "2026-12-19");
    ASSERT_EQ(players.size(), names.size() + 2);
    const std::string everyone = players_report_html(players, "2026-12-19");
    check(everyone, players.size() + 1);
    EXPECT_NE(everyone.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(everyone.find("&quot;인용&quot;"), std::string::npos);
    EXPECT_NE(everyone.find("&lt;i&gt;unknown&lt;/i&gt;"), std::string::npos);
    EXPECT_NE(everyone.find(std::string(200, 'x')), std::string::npos);
    for (const auto& [id, name] : list) {
        SCOPED_TRACE(id);
        const RecordsSummary summary =
            summarize_records({sessions}, {levels}, files_of(id, list), "2026-12-19");
        ASSERT_EQ(summary.sessions.size(), 1u);
        EXPECT_EQ(summary.player_name, name);
        check(records_report_html(summary), 3);
    }
}

// The same names on the records screen: one line each, inside the screen, the 200 characters cut.
TEST(RecordsPlayers, HostileNamesStayOnTheScreen) {
    const fs::path root = fresh_test_dir("hostile_screen");
    GameDriver driver(records_setup(root));
    RecordsSummary summary = summarize_records({}, {}, files_of(DEFAULT_PLAYER), "2026-12-19");
    std::vector<PlayerOverview> players;
    for (const std::string& name :
         {std::string("첫 줄\n둘째 줄"), std::string(200, 'x'), std::string("<script>\"a\",b")}) {
        PlayerOverview player;
        player.id = name;
        player.name = name;
        players.push_back(player);
        summary.player_name = name;
        for (const RecordsView view : {RecordsView::fortnight, RecordsView::everyone}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(view)) + " " + name.substr(0, 10));
            RecordingCanvas canvas(1100, 740);
            const DisplaySettings settings = settings_for_screen({1100, 740});
            UIRenderer ui(canvas, driver.language, settings, records_setup(root).font_loader);
            paint_records_screen(ui, records_model(summary, players, {view}, ""));
            bool named = false;
            for (const DrawCall& text : canvas.texts()) {
                EXPECT_EQ(text.text.find('\n'), std::string::npos) << text.text;
                EXPECT_GE(text.rect.x, 0) << text.text;
                EXPECT_LE(text.rect.right(), 1100) << text.text;
                named = named || text.text.find("첫 줄 둘째 줄") != std::string::npos ||
                        text.text.find("xxxx…") != std::string::npos ||
                        text.text.find("<script>") != std::string::npos;
            }
            EXPECT_TRUE(named);
        }
    }
}

// The records screen's views by their keys and buttons: the table pages through every session,
// the month view goes back to the first month played and no further, and "모두 보기" prints.
TEST(RecordsPlayers, TheViewsGoBackAndForth) {
    const fs::path root = fresh_test_dir("views");
    write_week(root / "logs", root / "fallback");
    // Ten sessions more in October, so that the table has two pages and the months reach back.
    std::ofstream out(root / "logs" / SESSIONS, std::ios::binary | std::ios::app);
    for (int day = 10; day < 20; ++day) {
        out << session_row("2026-10-" + std::to_string(day) + "T10:00:00", 300, 8, 1);
    }
    out.close();
    GameDriver driver(records_setup(root));
    const auto press = [&](SDL_Keycode key) {
        driver.key(key);
        driver.frame();
    };
    const auto click = [&](const Rect& button) {
        driver.click(button.centerx(), button.centery());
        driver.frame();
    };
    press(SDLK_r);
    press(SDLK_4);
    const auto shown = [&] { return describe(*driver.game).records.value_or(RecordsModel{}); };
    EXPECT_EQ(shown().place.view, RecordsView::sessions);
    EXPECT_EQ(shown().pages, 3);
    ASSERT_EQ(shown().summary.sessions.size(), 7u);
    EXPECT_EQ(shown().summary.sessions.front().started, "2026-12-19 09:05:07");
    std::vector<std::string> pages_seen;
    for (int i = 0; i < 4; ++i) {
        pages_seen.push_back(shown().summary.sessions.front().started);
        press(SDLK_RIGHT);
    }
    // Fifteen sessions: seven, seven and the oldest one; the last page stays the last.
    EXPECT_EQ(pages_seen, (std::vector<std::string>{"2026-12-19 09:05:07", "2026-10-17 10:00:00",
                                                    "2026-10-10 10:00:00", "2026-10-10 10:00:00"}));
    EXPECT_EQ(shown().summary.sessions.size(), 1u);
    // The previous-page button, pressed where it is drawn, goes back too.
    const RecordsScreenLayout layout = records_screen_layout(driver.game->ui_renderer());
    click(layout.previous_button);
    EXPECT_EQ(shown().place.page, 1);

    click(layout.tabs[1]);
    EXPECT_EQ(shown().place.view, RecordsView::month);
    EXPECT_EQ(shown().month, "2026-12");
    std::vector<std::string> months;
    for (int i = 0; i < 4; ++i) {
        press(SDLK_LEFT);
        months.push_back(shown().month);
    }
    EXPECT_EQ(months, (std::vector<std::string>{"2026-11", "2026-10", "2026-10", "2026-10"}));
    ASSERT_EQ(shown().summary.played.size(), 10u);
    EXPECT_EQ(shown().summary.played.front().seconds, 300);
    press(SDLK_RIGHT);
    press(SDLK_RIGHT);
    press(SDLK_RIGHT);
    EXPECT_EQ(shown().month, "2026-12");

    press(SDLK_5);
    EXPECT_EQ(shown().place.view, RecordsView::everyone);
    ASSERT_EQ(shown().players.size(), 2u);
    EXPECT_EQ(shown().players[1].id, "p2");
    press(SDLK_p);
    const std::string html = read_file(root / "logs" / REPORT_FILE_NAME);
    EXPECT_NE(html.find("<h1>모두 보기</h1>"), std::string::npos);
    EXPECT_NE(html.find("<td>p2</td>"), std::string::npos);
    // Opened again, the screen starts from its first view.
    press(SDLK_ESCAPE);
    press(SDLK_r);
    EXPECT_EQ(shown().place, RecordsPlace{});
}

// A row in both folders counts as often as the folder holding it most holds it.
TEST(RecordsPlayers, RowsInBothFoldersCountAsTheFolderHoldingThemMost) {
    const std::string x = session_row("2026-12-19T09:00:00", 300, 8, 0);
    const std::string y = session_row("2026-12-18T09:00:00", 300, 8, 0);
    struct Case {
        std::string logs;
        std::string fallback;
        std::size_t sessions;
    };
    const std::vector<Case> cases = {
        {x, x, 1}, {x, x + x, 2},  {x + x, x, 2},         {x + x, x + x, 2},
        {x, y, 2}, {"", x + x, 2}, {x + y, y + x + y, 3},
    };
    for (const Case& c : cases) {
        const RecordsSummary summary = summarize_records(
            {std::string(SESSION_HEADER) + c.logs, std::string(SESSION_HEADER) + c.fallback},
            {"", ""}, files_of(DEFAULT_PLAYER), "2026-12-19");
        EXPECT_EQ(summary.sessions.size(), c.sessions) << c.logs << "|" << c.fallback;
    }
}

// Of a levels file read only in part, an old session whose level rows were not read cannot be
// told apart: it is nobody's, rather than the default player's.
TEST(RecordsPlayers, AnOldSessionBeyondWhatWasReadIsNobodys) {
    const fs::path root = fresh_test_dir("cut_levels");
    std::string levels = LEVELS_HEADER + "2026-01-05 10:00:00,순자,1,2,8,8,0,예,100,p2\r\n";
    for (int i = 0; i < 2000; ++i) {
        levels += "2026-12-18 10:00:00,기본,1,2,8,8,0,예,100\r\n";
    }
    levels += "2026-12-19 10:00:00,기본,2,2,8,8,0,예,100\r\n";
    write_text(root / "logs" / LEVELS, levels);
    write_text(root / "logs" / SESSIONS, std::string(SESSION_HEADER) +
                                             session_row("2026-01-05T10:00:00", 60, 8, 0) +
                                             session_row("2026-12-19T10:00:00", 60, 8, 0));
    RecordFiles files = files_of(DEFAULT_PLAYER);
    files.dirs = {root / "logs"};
    const RecordsSummary cut = read_records(files, "2026-12-19", std::size_t{16} * 1024);
    EXPECT_TRUE(cut.newest_only);
    EXPECT_EQ(starts_of(cut), std::vector<std::string>{"2026-12-19 10:00:00"});
    // Read whole, it is p2's.
    const RecordsSummary whole = read_records(files, "2026-12-19");
    EXPECT_FALSE(whole.newest_only);
    EXPECT_EQ(starts_of(whole), std::vector<std::string>{"2026-12-19 10:00:00"});
    files.player = "p2";
    EXPECT_EQ(starts_of(read_records(files, "2026-12-19")),
              std::vector<std::string>{"2026-01-05 10:00:00"});
}

// The records are read ahead and kept; what the screen shows is still what the files hold: a
// game just played, and a row another window (or a hand) added since.
TEST(RecordsPlayers, TheScreenShowsWhatTheFilesHoldNow) {
    const fs::path root = fresh_test_dir("kept");
    write_week(root / "logs", root / "fallback");
    GameDriver driver(records_setup(root));
    const auto press = [&](SDL_Keycode key) {
        driver.key(key);
        driver.frame();
    };
    const auto sessions_shown = [&] {
        return describe(*driver.game).records.value_or(RecordsModel{}).pages * 100 +
               static_cast<int>(
                   describe(*driver.game).records.value_or(RecordsModel{}).summary.sessions.size());
    };
    press(SDLK_r);
    EXPECT_EQ(sessions_shown(), 105);  // one page of five sessions
    press(SDLK_ESCAPE);
    // A game of one instruction, left with Escape: its session is written, and shown.
    press(SDLK_SPACE);
    ASSERT_EQ(driver.view().screen, "playing");
    driver.play_trial_by_keys();
    driver.let_feedback_run_out();
    driver.frame();
    press(SDLK_ESCAPE);
    ASSERT_EQ(driver.view().screen, "menu");
    press(SDLK_r);
    EXPECT_EQ(sessions_shown(), 106);
    press(SDLK_ESCAPE);
    // Two more sessions added to the file behind the game's back.
    std::ofstream(root / "logs" / SESSIONS, std::ios::binary | std::ios::app)
        << session_row("2026-12-19T11:00:00", 60, 4, 0)
        << session_row("2026-12-19T11:30:00", 60, 4, 0);
    press(SDLK_r);
    EXPECT_EQ(sessions_shown(), 207);  // eight sessions: two pages, the first of seven
}

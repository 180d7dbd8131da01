// The replication against a real server process: PouchDB Server on a loopback port (or a real
// CouchDB, see couch_server.h), two games playing into one database, restarts, a server stopped
// and started again, a wrong password, and hostile servers that hang, fail or flood, while the
// game's frames run on.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "couch_server.h"
#include "game_driver.h"
#include "records/progress.h"
#include "records/records.h"
#include "sync/centre_records.h"
#include "sync/couch_settings.h"
#include "sync/curl_post.h"
#include "sync/replication.h"
#include "sync/replication_switch.h"

namespace {

using namespace std::chrono_literals;

// A device's data directory whose settings send to `server`'s `database` as `user`.
std::filesystem::path device_dir(const std::string& name, const std::string& server,
                                 const std::string& database, const std::string& user,
                                 const std::string& password) {
    std::filesystem::path dir = fresh_test_dir(name);
    const std::filesystem::path file = dir / REPLICATION_SETTINGS_FILE_NAME;
    std::ofstream(file) << "enabled = yes\nserver = " << server << "\ndatabase = " << database
                        << "\nuser = " << user << "\npassword = " << password << "\n";
    // The file holds the password as plain text, so it is left readable and writable by its owner
    // alone, the same mode the settings page test expects of the file the game writes.
    std::filesystem::permissions(
        file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    return dir;
}

// Starts replication on whatever `dir` already holds, so calling it again with the same directory
// acts as a restart of the device. The check for null is an EXPECT because an ASSERT cannot be
// used in a function that returns a value.
std::unique_ptr<Replication> start_device(const std::filesystem::path& dir) {
    auto replication =
        start_replication(dir, curl_post, [] { return format_local_time(local_now()); });
    EXPECT_NE(replication, nullptr);
    return replication;
}

template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = 60s) {
    // The condition is tried before the clock is looked at, so it runs at least once and a state
    // already reached costs no sleep. It runs on the calling thread, which lets callers drive game
    // frames from inside it. A steady clock keeps the limit right if the system time changes.
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// A game whose rows go to `replication`; it plays level 1, one instruction of level 2, and
// stops. The longest frame it ran is noted.
struct PlayedGame {
    std::size_t session_rows = 0;
    std::size_t level_rows = 0;
    std::chrono::steady_clock::duration worst_frame{};
};

// Plays on the calling thread while the replication works beside it. The driver is local and holds
// hooks taken from `replication`, so the caller's object must outlive this call. The result is one
// session row and two level rows: one for the finished level 1 and one for level 2, stopped after
// a single instruction.
PlayedGame play_a_little(Replication& replication) {
    GameSetup setup;
    setup.on_log_rows_written = replication.session_rows_hook();
    setup.on_level_rows_written = replication.level_rows_hook();
    GameDriver driver(std::move(setup));
    PlayedGame played;
    // Only frames run through this lambda count towards worst_frame, and the maximum is kept
    // rather than a mean, so a single frame held up by the network cannot hide among many quick
    // ones.
    const auto timed_frame = [&] {
        const auto before = std::chrono::steady_clock::now();
        driver.frame();
        played.worst_frame =
            std::max(played.worst_frame, std::chrono::steady_clock::now() - before);
    };
    driver.key(SDLK_SPACE);
    timed_frame();
    // Four trials finish the level, which the level_complete check below relies on.
    for (int trial = 0; trial < 4; ++trial) {
        driver.play_trial_by_keys();
        driver.let_feedback_run_out();
        timed_frame();
    }
    EXPECT_EQ(driver.view().screen, "level_complete");
    driver.key(SDLK_SPACE);
    timed_frame();
    driver.play_trial_by_keys();
    driver.let_feedback_run_out();
    driver.key(SDLK_ESCAPE);
    timed_frame();
    EXPECT_EQ(driver.view().screen, "menu");
    // The game is over by now; thirty more menu frames extend the timing to the period when the
    // sender may be busy with the rows just written.
    for (int i = 0; i < 30; ++i) {
        timed_frame();
    }
    // The rows are counted from the game's own log files, not from the replicator, so the tests
    // can compare what was logged with what was sent. The directory is read while the driver still
    // exists.
    const std::string levels = read_file(driver.log_dir / "dalvo_41_levels.csv");
    played.session_rows = driver.session_rows().size() - 1;  // less the header
    played.level_rows = parse_csv_rows(levels, 9).size();
    return played;
}

// The fraction is dropped, so 999.9 ms becomes 999 ms. A less-than check against a whole number of
// milliseconds comes out the same either way.
std::chrono::milliseconds in_ms(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration);
}

TEST(CouchServer, TwoGamesPlayingPutEveryRowOnceInTheDatabase) {
    CouchServer server(fresh_test_dir("server"));
    server.add_database("centre", {"tablet-1", "tablet-2"});
    std::size_t rows = 0;
    // The devices play one after the other, each with its own directory and user, into the same
    // database. Each adds 1 session row and 2 level rows, so `rows` ends at 6.
    for (const std::string device : {"tablet-1", "tablet-2"}) {
        const auto dir = device_dir(device, server.url(), "centre", device, device + "-pw");
        auto replication = start_device(dir);
        const PlayedGame played = play_a_little(*replication);
        EXPECT_EQ(played.session_rows, 1u);
        EXPECT_EQ(played.level_rows, 2u);
        rows += played.session_rows + played.level_rows;
        // Rows are sent in the background, so the status and the database mean nothing until the
        // queue is empty. On a timeout the last error is printed as the likely reason.
        ASSERT_TRUE(eventually([&] { return replication->replicator->status().waiting == 0; }))
            << replication->replicator->status().last_error;
        const ReplicationStatus status = replication->replicator->status();
        EXPECT_EQ(status.stored, 3u);
        EXPECT_EQ(status.last_error, "");
        EXPECT_FALSE(status.last_success.empty());
        EXPECT_LT(in_ms(played.worst_frame), 1000ms);
    }
    const std::vector<std::string> ids = server.ids("centre");
    EXPECT_EQ(ids.size(), rows);
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), rows) << "each once";
    std::set<std::string> devices;
    for (const std::string& id : ids) {
        // The search starts at position 8, so a colon earlier in the id is passed over and the
        // text before the next one is kept. Two different prefixes over all ids show that the two
        // devices' rows are kept apart.
        devices.insert(id.substr(0, id.find(':', 8)));
    }
    EXPECT_EQ(devices.size(), 2u);
}

// The documents of one kind in the database, each as its JSON text, by id.
std::map<std::string, std::string> docs_of_kind(const CouchServer& server,
                                                const std::string& database,
                                                const std::string& kind) {
    // Works on the raw reply text without a JSON parser. It needs the compact form, with no space
    // after a colon, and flat documents, because a nested object or a brace inside a value would
    // end the document early.
    const AdminReply reply = server.admin("GET", "/" + database + "/_all_docs?include_docs=true");
    std::map<std::string, std::string> docs;
    const std::string marker = "\"doc\":{";
    for (std::size_t at = reply.body.find(marker); at != std::string::npos;
         at = reply.body.find(marker, at + 1)) {
        // The marker ends with the opening brace, so stepping back one from its end makes the
        // copied text start at that brace.
        const std::size_t start = at + marker.size() - 1;
        const std::string doc = reply.body.substr(start, reply.body.find('}', start) - start + 1);
        if (doc.find("\"kind\":\"" + kind + "\"") == std::string::npos) {
            continue;
        }
        // 7 is the length of the searched text up to and including the quote that opens the id, so
        // id_at is the id's first character and the next quote ends it.
        const std::size_t id_at = doc.find("\"_id\":\"") + 7;
        docs[doc.substr(id_at, doc.find('"', id_at) - id_at)] = doc;
    }
    return docs;
}

// Two runs share one device directory. The first adds and renames a player and plays one
// instruction; the second only starts. The database is read after both, so anything the restart
// sent again as a new version would raise the count of player documents.
TEST(CouchServer, PlayersAndTheirRenamesReachTheDatabaseOnce) {
    CouchServer server(fresh_test_dir("server"));
    server.add_database("centre", {"tablet-1"});
    const auto dir = device_dir("device", server.url(), "centre", "tablet-1", "tablet-1-pw");
    // Wires one game to one replication. In both blocks below the replication is declared before
    // the driver, so the driver, which holds the hooks, is destroyed first.
    const auto game_setup = [&dir](Replication& replication) {
        GameSetup setup;
        // Progress is kept in the device's directory, so the second game finds the players the
        // first one saved and has no change to report.
        setup.progress_storage = progress_file_storage([dir] { return progress_file_in(dir); });
        setup.on_log_rows_written = replication.session_rows_hook();
        setup.on_level_rows_written = replication.level_rows_hook();
        setup.on_players_changed = replication.players_hook();
        return setup;
    };
    std::string kim;
    {
        auto replication = start_device(dir);
        GameDriver driver(game_setup(*replication));
        ASSERT_EQ(driver.game->add_player("김순자", 3), std::nullopt);
        // The game gives out the id, and the new player is taken to be last in the list. The id
        // stays the same through the rename, which is why the checks below search by id and not by
        // name.
        kim = driver.game->people().players.back().id;
        ASSERT_EQ(driver.game->rename_player(kim, "김순자 어르신", 3), std::nullopt);
        // Without this choice the level row would be logged for another player and the last check
        // would not find her id in it.
        driver.game->choose_player(kim);
        driver.key(SDLK_SPACE);
        driver.frame();
        driver.play_trial_by_keys();
        driver.let_feedback_run_out();
        driver.key(SDLK_ESCAPE);
        driver.frame();
        ASSERT_EQ(driver.game->state(), "menu");
        ASSERT_TRUE(eventually([&] { return replication->replicator->status().waiting == 0; }))
            << replication->replicator->status().last_error;
    }
    // The game started again: nothing has changed, nothing new is sent.
    {
        auto replication = start_device(dir);
        GameDriver driver(game_setup(*replication));
        driver.frame();
        // Zero waiting does not tell nothing queued from already sent. The count of player
        // documents below settles that.
        EXPECT_EQ(replication->replicator->status().waiting, 0u);
    }
    const auto players = docs_of_kind(server, "centre", "player");
    // The default player as the game started, then 김순자 added and renamed: three versions.
    ASSERT_EQ(players.size(), 3u);
    std::vector<std::string> kim_names;
    for (const auto& [id, doc] : players) {
        if (doc.find("\"player_id\":\"" + kim + "\"") != std::string::npos) {
            // The 12 characters cover the 10 of the key with its colon, then a one-digit version
            // and the character after it. With the version in front, sorting the strings puts
            // version 1 before version 2.
            kim_names.push_back(doc.substr(doc.find("\"version\":"), 12) + " " +
                                doc.substr(doc.find("\"name\":")));
        }
    }
    // The map is ordered by document id, which need not follow the versions, so the order is set
    // here before the entries are checked by index.
    std::sort(kim_names.begin(), kim_names.end());
    ASSERT_EQ(kim_names.size(), 2u);
    EXPECT_NE(kim_names[0].find("\"version\":1"), std::string::npos);
    // The closing quote is part of the search, so the longer name given by the rename would not
    // match here.
    EXPECT_NE(kim_names[0].find("\"name\":\"김순자\""), std::string::npos) << kim_names[0];
    EXPECT_NE(kim_names[1].find("\"version\":2"), std::string::npos);
    EXPECT_NE(kim_names[1].find("\"name\":\"김순자 어르신\""), std::string::npos) << kim_names[1];
    // Her level rows name her by id, so the centre can tell her rows from everyone else's.
    const auto levels = docs_of_kind(server, "centre", "level");
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_NE(levels.begin()->second.find("\"player_id\":\"" + kim + "\""), std::string::npos)
        << levels.begin()->second;
}

// A carer turns sending on at the settings' page, types the server, database, user and
// password, reads the notice, and later turns it off again: each takes effect in the running
// game, and the password never shows.
TEST(CouchServer, SettingsPageTurnsSendingOnAndOffWhileTheGameRuns) {
    // One game and one switch live through the whole test: off, on, then off again, with one
    // instruction played in each state. The count of documents in the database after each stage
    // shows which games were sent.
    CouchServer server(fresh_test_dir("server"));
    server.add_database("centre", {"tablet-1"});
    const std::filesystem::path dir = fresh_test_dir("device");
    ReplicationSwitch replication(dir, curl_post, [] { return format_local_time(local_now()); });
    GameSetup setup;
    // The hooks are taken once, while sending is off, and are not replaced later. They belong to
    // the switch and not to a single Replication, so the running game follows each change without
    // a restart.
    setup.on_log_rows_written = replication.session_rows_hook();
    setup.on_level_rows_written = replication.level_rows_hook();
    setup.on_players_changed = replication.players_hook();
    setup.replication = replication.control();
    GameDriver driver(std::move(setup));
    // A failed ASSERT inside a lambda returns from the lambda only; the test goes on and reports
    // later failures too.
    const auto play_one_instruction = [&driver] {
        driver.key(SDLK_SPACE);
        driver.frame();
        ASSERT_EQ(driver.game->state(), "playing");
        driver.play_trial_by_keys();
        driver.let_feedback_run_out();
        driver.key(SDLK_ESCAPE);
        driver.frame();
        ASSERT_EQ(driver.game->state(), "menu");
    };
    const auto open_page = [&driver] {
        driver.key(SDLK_s);
        driver.key(SDLK_s);
        driver.key(SDLK_c);
        driver.frame();
        ASSERT_EQ(driver.game->state(), "replication");
    };
    const auto leave_page = [&driver] {
        driver.key(SDLK_ESCAPE);
        driver.key(SDLK_ESCAPE);
        driver.frame();
        ASSERT_EQ(driver.game->state(), "menu");
    };
    // Off, as it starts: a game played sends nothing.
    play_one_instruction();
    // There is no replication object while sending is off. The rows of this first game are not
    // caught up on later: after the second game the database holds three documents, none of them
    // from here.
    EXPECT_EQ(replication.current(), nullptr);

    open_page();
    const std::string password = "tablet-1-pw";
    // In the order of the page's rows, since the loop below types each one and then moves down a
    // row.
    const std::vector<std::string> fields{server.url(), "centre", "tablet-1", password};
    for (const std::string& typed : fields) {
        // The first Return opens the field and the second closes it. `editing` holds the index of
        // the open field, or -1 when none is open, and both states are checked for each field.
        driver.key(SDLK_RETURN);
        driver.frame();
        EXPECT_GE(driver.view().replication->editing, 0);
        driver.text(typed);
        driver.key(SDLK_RETURN);
        driver.key(SDLK_DOWN);
        driver.frame();
        EXPECT_EQ(driver.view().replication->editing, -1);
    }
    // One star for each character: the 11 of this password show as 11 stars, so its length can be
    // seen but not its text.
    EXPECT_EQ(driver.view().replication->fields[3], std::string(password.size(), '*'));
    EXPECT_EQ(replication.current(), nullptr) << "typed, but not turned on";
    // The four moves down have brought the cursor past the fields to the switch. Space brings up
    // the notice with the destination, and Return accepts it; after that a replication exists.
    driver.key(SDLK_SPACE);
    driver.frame();
    ASSERT_TRUE(driver.view().replication->asking) << "the notice comes first";
    EXPECT_NE(driver.view().replication->destination.find(server.url()), std::string::npos);
    driver.key(SDLK_RETURN);
    driver.frame();
    ASSERT_NE(replication.current(), nullptr);
    using std::filesystem::perms;
    // The mask limits the comparison to the ordinary permission bits. They must equal owner read
    // and write exactly, so a bit for group or others fails the check.
    EXPECT_EQ(
        std::filesystem::status(dir / REPLICATION_SETTINGS_FILE_NAME).permissions() & perms::all,
        perms::owner_read | perms::owner_write);
    // The status line says the default player went; nothing else waits.
    ASSERT_TRUE(eventually([&] {
        driver.frame();
        const auto lines = driver.view().replication->status_lines;
        return lines.size() == 3 && lines[0].starts_with("마지막으로 맞춘 때: 20") &&
               lines[1] == "보낼 기록: 0개" && lines[2] == "문제 없음";
    })) << driver.view().replication->status_lines.front();
    const ScreenModel shown = driver.view();
    for (const std::string& line : shown.replication->status_lines) {
        EXPECT_EQ(line.find(password), std::string::npos) << line;
    }
    leave_page();

    play_one_instruction();
    ASSERT_TRUE(eventually([&] { return server.ids("centre").size() == 3; }))
        << "the player, the session and its level";
    EXPECT_TRUE(docs_of_kind(server, "centre", "session").size() == 1);

    // Off again: the next game's rows stay on the device.
    open_page();
    // The page opens with the cursor at the top again, so the switch is reached by counting rows.
    // Turning off takes a single Space, with no notice in between.
    for (int i = 0; i < REPLICATION_SWITCH_ROW; ++i) {
        driver.key(SDLK_DOWN);
    }
    driver.key(SDLK_SPACE);
    driver.frame();
    EXPECT_FALSE(driver.view().replication->enabled);
    EXPECT_EQ(driver.view().replication->status_lines.front(),
              "꺼져 있습니다. 아무것도 보내지 않습니다.");
    EXPECT_EQ(replication.current(), nullptr);
    leave_page();
    play_one_instruction();
    // That nothing arrives cannot be polled for, so a fixed pause gives a wrongly sent row time to
    // reach the server before the count is taken.
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(server.ids("centre").size(), 3u);
    EXPECT_EQ(driver.session_rows().size(), 4u) << "the header and three games, kept on the device";
    // Turning off clears the enabled state but leaves the typed settings in the file.
    EXPECT_EQ(read_replication_form(dir).settings.password, password) << "kept for next time";
}

// Two devices' members in the centre's database; a third device's "모두 보기" reads the
// database and shows both, page by page, and goes back to its own records.
TEST(CouchServer, EveryoneViewReadsEveryDeviceFromTheCentre) {
    // Two devices fill the database through their hooks, without a game. A third then reads it
    // twice: once directly with a small page size, once through the records screen. The two
    // results must be equal.
    CouchServer server(fresh_test_dir("server"));
    server.add_database("centre", {"tablet-1", "tablet-2", "office"});
    // The first ten characters of the local time are the date. The rows are dated today and the
    // same day is passed to the read, so both sides agree on the day.
    const std::string today = format_local_time(local_now()).substr(0, 10);
    const std::vector<std::tuple<std::string, Player, int>> members{
        {"tablet-1", {"p0000000000a1", "김순자", 2}, 5},
        {"tablet-2", {"p0000000000b2", "이영희", 7}, 9}};
    for (const auto& [device, player, level] : members) {
        const auto dir = device_dir(device, server.url(), "centre", device, device + "-pw");
        auto replication = start_device(dir);
        replication->players_hook()({player});
        // The last digit of the level becomes the seconds, 09:00:05 for level 5 and 09:00:09 for
        // level 9. It has to stay one digit for the time to keep its width.
        const std::string started = today + "T09:00:0" + std::to_string(level % 10);
        std::string session_row = "dalvo_41_instruction_following,stopped,";
        session_row += started;
        session_row += "," + today;
        session_row += "T09:10:00,600,ko,1,20,2,0,0,20\r\n";
        replication->session_rows_hook()(session_row);
        std::string level_row = started;
        // Position 10 is the T between date and time. The level row carries the same start as the
        // session row, but written with a space.
        level_row[10] = ' ';
        level_row += "," + player.name;
        level_row += "," + std::to_string(level);
        // The player's id is added as a tenth field; the level rows typed out in other tests stop
        // at nine.
        level_row += ",3,12,10,1,예,300," + player.id;
        replication->level_rows_hook()(level_row + "\r\n");
        // The replication is destroyed at the end of each turn of the loop, so the rows must have
        // gone before that or the office would not see them.
        ASSERT_TRUE(eventually([&] { return replication->replicator->status().waiting == 0; }))
            << replication->replicator->status().last_error;
    }
    const auto office = device_dir("office", server.url(), "centre", "office", "office-pw");

    // Read a page of two at a time: the same players as in one.
    const ReplicationChoice choice = read_replication_settings(office);
    ASSERT_TRUE(choice.settings);
    // The two devices sent a player, a session and a level each, six documents in all, so a page
    // size of 2 makes the read join several pages.
    const CentreRead paged = read_centre(
        *choice.settings, curl_post(), [] { return false; }, today, 2);
    ASSERT_TRUE(paged.read) << paged.line;
    // The office has an account on the database but has sent nothing, so it is not among the two
    // devices counted.
    EXPECT_EQ(paged.line, "기관 서버 · 기기 2대의 기록");

    ReplicationSwitch replication(office, curl_post, [] { return format_local_time(local_now()); });
    GameSetup setup;
    // Only the reader is connected. With no row or player hooks set, this game sends nothing and
    // so cannot change what it reads.
    setup.read_centre = replication.centre_reader();
    GameDriver driver(std::move(setup));
    driver.key(SDLK_r);
    driver.frame();
    driver.key(SDLK_5);
    driver.frame();
    ASSERT_TRUE(driver.view().records->centre);
    driver.key(SDLK_d);
    driver.frame();
    // The view changes some frames after the key, so frames are run until it is shown. If it is
    // not, the view's own line says why.
    ASSERT_TRUE(eventually([&] {
        driver.frame();
        return driver.view().records->centre->shown;
    })) << driver.view().records->centre->line;
    const ScreenModel shown = driver.view();
    std::map<std::string, int> highest;
    for (const PlayerOverview& player : shown.records->players) {
        highest[player.name] = player.highest_level;
    }
    // Indexing a missing name adds it with 0, so an absent player fails here as 0 against 5 rather
    // than crashing.
    EXPECT_EQ(highest["김순자"], 5);
    EXPECT_EQ(highest["이영희"], 9);
    // Compares whole entries and their order with the read made two at a time, so neither the page
    // size nor the path through the screen may alter the result.
    EXPECT_EQ(shown.records->players, paged.players);
    // Printable: the report of this view is the centre's.
    driver.key(SDLK_p);
    driver.frame();
    ASSERT_EQ(driver.opened_files.size(), 1u);
    const std::string report = read_file(driver.opened_files.front());
    EXPECT_NE(report.find("이영희"), std::string::npos);
    EXPECT_NE(report.find("김순자"), std::string::npos);

    driver.key(SDLK_d);
    driver.frame();
    const ScreenModel back = driver.view();
    EXPECT_FALSE(back.records->centre->shown);
    for (const PlayerOverview& player : back.records->players) {
        EXPECT_NE(player.name, "이영희") << "back to this device's own records";
    }
}

// Three causes, each with its own line for the carer: a refused login, a server out of reach, and
// sending turned off. In none of them is the read marked as done or left unexplained.
TEST(CouchServer, EveryoneViewNamesWhyTheCentreCannotBeRead) {
    CouchServer server(fresh_test_dir("server"));
    server.add_database("centre", {"office"});
    const auto office = device_dir("office", server.url(), "centre", "office", "wrong");
    const ReplicationChoice choice = read_replication_settings(office);
    ASSERT_TRUE(choice.settings);
    const CentreRead read = read_centre(
        *choice.settings, curl_post(), [] { return false; }, "2026-03-02");
    EXPECT_FALSE(read.read);
    EXPECT_EQ(read.line, "기관 서버의 사용자 이름이나 비밀번호가 맞지 않습니다.");
    server.stop();
    // An external server keeps running after stop(), so the unreachable case can be produced only
    // with the tests' own server.
    if (!server.external()) {
        const CentreRead gone = read_centre(
            *choice.settings, curl_post(), [] { return false; }, "2026-03-02");
        EXPECT_NE(gone.line.find("기관 서버에 닿지 않습니다"), std::string::npos) << gone.line;
    }
    // Sending off: the view does not even ask.
    const auto off = fresh_test_dir("off");
    // The directory is new and has no settings file, which counts as sending turned off.
    ReplicationSwitch replication(off, curl_post, [] { return std::string(); });
    const CentreRead not_asked = replication.centre_reader()("2026-03-02", [] { return false; });
    EXPECT_FALSE(not_asked.read);
    EXPECT_EQ(not_asked.line, "기관 서버로 보내기가 꺼져 있어 서버를 읽지 않습니다.");
}

// Three runs of one device over the same directory: online, offline, then online again. What a run
// could not send has to reach the next one through the files in that directory. `stored` starts
// from zero in each run, so the counts expected below are per run.
TEST(CouchServer, RestartsAndAStoppedServerLoseNothingAndDoubleNothing) {
    CouchServer server(fresh_test_dir("server"));
    if (server.external()) {
        GTEST_SKIP() << "a real CouchDB is not stopped by the tests";
    }
    server.add_database("centre", {"tablet-1"});
    const auto dir = device_dir("device", server.url(), "centre", "tablet-1", "tablet-1-pw");
    const std::string day_one =
        "2026-03-02 10:00:00,기본,1,2,8,8,0,예,40\r\n2026-03-02 10:00:00,기본,2,2,8,8,0,예,40\r\n";
    const std::string day_two = "2026-03-03 10:00:00,기본,1,2,8,8,0,예,40\r\n";
    {
        auto replication = start_device(dir);
        replication->level_rows_hook()(day_one);
        ASSERT_TRUE(eventually([&] { return replication->replicator->status().stored == 2; }));
    }
    // Offline: the server is gone while the device plays, and the game ends before it is back.
    server.stop();
    {
        auto replication = start_device(dir);
        // The row cannot be sent, and the block ends with it still waiting. Its only way into the
        // next run is the outbox on disk.
        replication->level_rows_hook()(day_two);
        ASSERT_TRUE(eventually([&] { return replication->replicator->status().retries >= 1; }));
        const ReplicationStatus status = replication->replicator->status();
        EXPECT_NE(status.last_error.find("서버에 닿지 않습니다"), std::string::npos)
            << status.last_error;
        EXPECT_EQ(status.waiting, 1u);
    }
    // Back the next day: the row that waited goes, the rows sent before do not go again, and a
    // row handed over twice is still one document.
    server.start();
    {
        auto replication = start_device(dir);
        // No hook has been called in this run; the one row stored is the one left over from the
        // offline run.
        ASSERT_TRUE(eventually([&] { return replication->replicator->status().stored == 1; }))
            << replication->replicator->status().last_error;
        replication->level_rows_hook()(day_one);
        // The two repeated rows count as stored although the database has them already: 1 + 2 = 3
        // here, while the database also ends at 3 documents. Equal rows from one device get the
        // same id, so handing them over again is harmless.
        ASSERT_TRUE(eventually([&] { return replication->replicator->status().stored == 3; }));
        EXPECT_EQ(replication->replicator->status().waiting, 0u);
        EXPECT_EQ(replication->replicator->status().last_error, "");
    }
    const std::vector<std::string> ids = server.ids("centre");
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 3u);
}

TEST(CouchServer, ServerStoppedMidSyncIsTriedAgain) {
    CouchServer server(fresh_test_dir("server"));
    if (server.external()) {
        GTEST_SKIP() << "a real CouchDB is not stopped by the tests";
    }
    server.add_database("centre", {"tablet-1"});
    const auto dir = device_dir("device", server.url(), "centre", "tablet-1", "tablet-1-pw");
    auto replication = start_device(dir);
    std::string rows;
    // Ten batches: the server goes while most of them are still to send.
    for (int month = 1; month <= 10; ++month) {
        for (int day = 1; day <= 25; ++day) {
            for (int level = 1; level <= 20; ++level) {
                char row[96];
                std::snprintf(row, sizeof row, "2026-%02d-%02d 10:00:00,기본,%d,2,8,8,0,예,40\r\n",
                              month, day, level);
                rows += row;
            }
        }
    }
    replication->level_rows_hook()(rows);
    // Waiting for the first stored rows puts the stop in the middle of the transfer. The check
    // after the stop confirms that rows were still left to send.
    ASSERT_TRUE(eventually([&] { return replication->replicator->status().stored > 0; }, 60s));
    server.stop();
    EXPECT_GT(replication->replicator->status().waiting, 0u);
    ASSERT_TRUE(eventually([&] { return replication->replicator->status().retries >= 1; }));
    server.start();
    replication->replicator->sync_now();
    ASSERT_TRUE(eventually([&] { return replication->replicator->status().waiting == 0; }, 120s))
        << replication->replicator->status().last_error;
    EXPECT_EQ(replication->replicator->status().last_error, "");
    const std::vector<std::string> ids = server.ids("centre");
    EXPECT_EQ(ids.size(), 5000u);
    // A batch may have been stored just as the server went, with its answer lost, and is then sent
    // again. The count of 5000 shows that nothing is missing, and the set that nothing is doubled.
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 5000u);
}

TEST(CouchServer, WrongPasswordIsNamedAndTheRowsWait) {
    CouchServer server(fresh_test_dir("server"));
    server.add_database("centre", {"tablet-1"});
    const std::string rows = "2026-03-02 10:00:00,기본,1,2,8,8,0,예,40\r\n";
    const auto dir = device_dir("device", server.url(), "centre", "tablet-1", "not-the-password");
    {
        auto replication = start_device(dir);
        replication->level_rows_hook()(rows);
        // A retry is counted once an attempt has failed, so by then the error text is set and the
        // status can be read.
        ASSERT_TRUE(eventually([&] { return replication->replicator->status().retries >= 1; }));
        const ReplicationStatus status = replication->replicator->status();
        EXPECT_EQ(status.last_error, "사용자 이름이나 비밀번호가 맞지 않습니다.");
        EXPECT_EQ(status.waiting, 1u);
        EXPECT_EQ(status.stored, 0u);
    }
    EXPECT_TRUE(server.ids("centre").empty());
    // The carer puts the right password in: what waited goes.
    const auto fixed = device_dir("fixed", server.url(), "centre", "tablet-1", "tablet-1-pw");
    // Copied after the first replication is gone, so the outbox is no longer being written. The
    // device id goes along so that the waiting row is sent as coming from the same device.
    std::filesystem::copy_file(dir / OUTBOX_FILE_NAME, fixed / OUTBOX_FILE_NAME);
    std::filesystem::copy_file(dir / DEVICE_ID_FILE_NAME, fixed / DEVICE_ID_FILE_NAME);
    auto replication = start_device(fixed);
    ASSERT_TRUE(eventually([&] { return replication->replicator->status().waiting == 0; }));
    EXPECT_EQ(server.ids("centre").size(), 1u);
}

// A server of the test's own on a loopback port that answers every request the same hostile
// way: never, with a 500, with JSON cut short, or with a flood of a hundred megabytes.
class HostileServer {
public:
    enum class Mode { hang, error_500, malformed, flood };

    // Once the constructor returns, url() can be used at once: the socket is already listening,
    // and a connection made before the thread reaches accept waits in the queue. The thread starts
    // last because it uses the listener set up before it.
    explicit HostileServer(Mode mode) : mode_(mode) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        const int yes = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // The zeroed address leaves the port at 0, which lets the system pick a free one.
        // getsockname then reads back which it was, and ntohs turns it into host byte order for
        // url().
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        listen(listener_, 8);
        thread_ = std::thread([this] { serve(); });
    }
    // The order matters. The flag is set first so that the waiting loops end, shutdown then wakes
    // a thread blocked in accept, and the join comes last, before the members the thread uses are
    // destroyed.
    ~HostileServer() {
        stopping_ = true;
        shutdown(listener_, SHUT_RDWR);
        close(listener_);
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int requests() const { return requests_; }

private:
    // Handles one connection at a time. In hang mode the first client is held until the server is
    // destroyed, so later ones stay in the queue and are not counted.
    void serve() {
        while (!stopping_) {
            const int client = accept(listener_, nullptr, nullptr);
            if (client < 0) {
                return;
            }
            // Counted on connection, before the request has been read, so a count of 1 means the
            // client got through, not that it was answered.
            ++requests_;
            // 200000 microseconds: recv gives up after 0.2 s without data, so the loop gets to
            // look at stopping_ even when the client is silent.
            timeval wait{0, 200000};
            setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            char buffer[65536];
            // The request whole, headers and body, before any answer.
            std::string request;
            while (!stopping_) {
                const auto got = recv(client, buffer, sizeof buffer, 0);
                if (got > 0) {
                    request.append(buffer, static_cast<std::size_t>(got));
                }
                const auto end = request.find("\r\n\r\n");
                const auto length_at = request.find("Content-Length: ");
                // Complete means headers, the 4 bytes of the blank line, and the announced body.
                // With the headers ending at 200 and a length of 50, that is 254 bytes. Closing
                // with unread data could reset the connection and cost the client the answer this
                // case is about.
                if (end != std::string::npos && length_at != std::string::npos &&
                    request.size() >= end + 4 + std::stoul(request.substr(length_at + 16))) {
                    break;
                }
            }
            answer(client);
            close(client);
        }
    }
    void answer(int client) {
        // MSG_NOSIGNAL turns a send to a client that has hung up into an error result. Without it
        // the SIGPIPE would end the whole test process.
        const auto send_text = [client](const std::string& text) {
            return send(client, text.data(), text.size(), MSG_NOSIGNAL) > 0;
        };
        switch (mode_) {
            case Mode::hang:
                while (!stopping_) {
                    std::this_thread::sleep_for(10ms);
                }
                return;
            case Mode::error_500:
                // The length matches the 5 bytes of the body, so the reply is sound HTTP and the
                // status alone makes it a failure.
                send_text("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 5\r\n\r\noops!");
                return;
            case Mode::malformed:
                // The announced 11 bytes are all sent, so the transfer succeeds with a 201, and
                // the fault shows only when the JSON is parsed. A client that trusted the status
                // would drop rows the server did not confirm.
                send_text(
                    "HTTP/1.1 201 Created\r\nContent-Type: application/json\r\n"
                    "Content-Length: 11\r\n\r\n[{\"id\":\"dal");
                return;
            case Mode::flood: {
                const std::size_t total = std::size_t{100} * 1024 * 1024;
                if (!send_text("HTTP/1.1 201 Created\r\nContent-Length: " + std::to_string(total) +
                               "\r\n\r\n")) {
                    return;
                }
                const std::string chunk(std::size_t{1024} * 1024, '[');
                // 100 chunks of 1 MiB, with the flag checked before each so that the server can be
                // destroyed partway through. The brackets never close, so the body is not valid
                // JSON at any length.
                for (std::size_t sent = 0; sent < total && !stopping_; sent += chunk.size()) {
                    if (!send_text(chunk)) {
                        return;  // the game hung up, as it should
                    }
                }
                return;
            }
        }
    }

    Mode mode_;
    int listener_ = -1;
    int port_ = 0;
    // Set by the test's thread and read by the server's, while requests_ goes the other way; both
    // are atomic because no lock guards them.
    std::atomic<bool> stopping_{false};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

// Each mode gets its own server and device directory, and the same short game is played against
// it. The rows must stay queued in memory while the game runs and in the outbox after it ends,
// whatever the server answered.
TEST(CouchServer, HostileServersNeitherHoldTheGameNorLoseItsRows) {
    struct Case {
        HostileServer::Mode mode;
        std::string error;  // empty: no answer comes at all
    };
    const std::vector<Case> cases = {
        {HostileServer::Mode::hang, ""},
        {HostileServer::Mode::error_500, "서버가 기록을 받지 못했습니다 (응답 500)."},
        {HostileServer::Mode::malformed, "서버의 답을 알아볼 수 없습니다."},
        {HostileServer::Mode::flood, "서버의 답을 알아볼 수 없습니다."},
    };
    for (const Case& hostile : cases) {
        HostileServer server(hostile.mode);
        const auto dir = device_dir("device" + std::to_string(static_cast<int>(hostile.mode)),
                                    server.url(), "centre", "tablet-1", "tablet-1-pw");
        auto replication = start_device(dir);
        const PlayedGame played = play_a_little(*replication);
        // Every frame ran as it would without a server: none waited for the network.
        EXPECT_LT(in_ms(played.worst_frame), 1000ms) << static_cast<int>(hostile.mode);
        ASSERT_TRUE(eventually([&] { return server.requests() >= 1; }));
        // In hang mode no reply arrives, so the test does not wait for a retry or an error text;
        // the request reaching the server is enough.
        if (!hostile.error.empty()) {
            ASSERT_TRUE(eventually([&] { return replication->replicator->status().retries >= 1; }));
            EXPECT_EQ(replication->replicator->status().last_error, hostile.error);
        }
        // One session row and two level rows. The malformed and flood replies carry status 201,
        // yet nothing may be counted as stored on the status alone.
        EXPECT_EQ(replication->replicator->status().waiting, 3u);
        EXPECT_EQ(replication->replicator->status().stored, 0u);
        const auto before = std::chrono::steady_clock::now();
        // The server is still alive and, in hang mode, still holding the connection, so this
        // measures ending a game in the middle of a request. The outbox is read afterwards, when
        // the replicator can no longer change it.
        replication.reset();
        EXPECT_LT(in_ms(std::chrono::steady_clock::now() - before), 5000ms)
            << "a game that ends does not wait for the server";
        EXPECT_EQ(read_outbox(dir / OUTBOX_FILE_NAME).size(), 3u) << "kept for the next run";
    }
}

TEST(CouchServer, FirstSyncOfTenThousandRowsRunsBesideTheFrames) {
    CouchServer server(fresh_test_dir("server"));
    server.add_database("centre", {"tablet-1"});
    const auto dir = device_dir("device", server.url(), "centre", "tablet-1", "tablet-1-pw");
    auto replication = start_device(dir);
    // This game has no hooks to the replication. Its frames only show whether a large transfer in
    // the same process slows them down.
    GameDriver driver;
    std::string rows;
    for (int session = 0; session < 500; ++session) {
        for (int level = 1; level <= 20; ++level) {
            char row[96];
            // Sessions 25 apart share a month and day but not an hour: 0 is January 1 at 00:00 and
            // 25 is January 1 at 01:00. All 10000 rows must differ, since equal rows would become
            // one document and the final count would fall short.
            std::snprintf(row, sizeof row, "2025-%02d-%02d %02d:00:00,기본,%d,2,8,8,0,예,40\r\n",
                          session / 50 + 1, session % 25 + 1, session % 24, level);
            rows += row;
        }
    }
    const auto started = std::chrono::steady_clock::now();
    // Handing over the rows happens before the first timed frame, so its cost is part of `took`
    // but not of `worst`.
    replication->level_rows_hook()(rows);
    std::chrono::steady_clock::duration worst{};
    int frames = 0;
    while (replication->replicator->status().waiting > 0 &&
           std::chrono::steady_clock::now() - started < 300s) {
        const auto before = std::chrono::steady_clock::now();
        driver.frame();
        worst = std::max(worst, std::chrono::steady_clock::now() - before);
        ++frames;
        // Paces the loop at roughly 60 frames a second. The pause lies outside the measured span,
        // so `worst` is frame time alone.
        std::this_thread::sleep_for(16ms);
    }
    const auto took = std::chrono::steady_clock::now() - started;
    const ReplicationStatus status = replication->replicator->status();
    EXPECT_EQ(status.waiting, 0u) << status.last_error;
    EXPECT_EQ(status.stored, 10000u);
    EXPECT_EQ(server.ids("centre").size(), 10000u);
    EXPECT_LT(in_ms(worst), 1000ms);
    // Printed for information: total time and retries have no limit of their own, apart from the
    // 300 s after which the loop gives up and the check on waiting rows fails.
    std::printf("first sync of 10000 rows: %lld ms, %d frames, worst frame %lld ms, retries %d\n",
                static_cast<long long>(in_ms(took).count()), frames,
                static_cast<long long>(in_ms(worst).count()), status.retries);
}

}  // namespace

// The replication's rules without a server: the documents rows become, what a server's answers
// mean, which addresses and settings are taken, and the outbox across restarts, failures and
// refusals, with the POST played by the test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sync/centre_records.h"
#include "sync/couch_docs.h"
#include "sync/couch_settings.h"
#include "sync/replication.h"
#include "sync/replicator.h"

namespace {

using namespace std::chrono_literals;

std::filesystem::path fresh_dir(const std::string& name) {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::filesystem::path dir = std::filesystem::path(testing::TempDir()) /
                                ("dalvo_sync_" + std::to_string(getpid())) /
                                (std::string(info->name()) + "." + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

void write_text(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

const std::string SESSION_ROWS =
    "dalvo_41_instruction_following,completed,2026-03-02T10:00:00,2026-03-02T10:20:00,1200,ko,"
    "20,250,3,0,0,250\r\n"
    "dalvo_41_instruction_following,stopped,2026-03-02T11:00:00,2026-03-02T11:01:00,60,ko,"
    "0,4,0,0,0,4\r\n";
const std::string LEVEL_ROWS =
    "2026-03-02 10:00:00,기본,1,2,8,8,0,예,40\r\n"
    "2026-03-02 10:00:00,기본,2,2,8,8,1,아니요,12\r\n"
    "2026-03-02 10:00:00,기본,2,2,8,8,0,예,30\r\n"
    "2026-03-02 10:00:00,\"김, \"\"순자\"\"\",3,2,8,8,0,예,30\r\n";

TEST(ReplicationDocs, RowsBecomeDocumentsNamedByWhatTheyAre) {
    const auto sessions = session_docs("d1", SESSION_ROWS);
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(sessions[0].id, "dalvo41:d1:s:2026-03-02T10:00:00");
    EXPECT_EQ(sessions[1].id, "dalvo41:d1:s:2026-03-02T11:00:00");
    EXPECT_EQ(sessions[0].json,
              "{\"_id\":\"dalvo41:d1:s:2026-03-02T10:00:00\",\"kind\":\"session\","
              "\"device\":\"d1\",\"game\":\"dalvo_41_instruction_following\","
              "\"status\":\"completed\",\"started_at\":\"2026-03-02T10:00:00\","
              "\"ended_at\":\"2026-03-02T10:20:00\",\"duration_seconds\":\"1200\","
              "\"language\":\"ko\",\"levels_cleared\":\"20\",\"correct_actions\":\"250\","
              "\"wrong_actions\":\"3\",\"hints_used\":\"0\",\"restarts\":\"0\","
              "\"score\":\"250\"}");

    const auto levels = level_docs("d1", LEVEL_ROWS);
    ASSERT_EQ(levels.size(), 4u);
    // Level 2 played twice in the session: two documents, in the order played.
    EXPECT_EQ(levels[0].id, "dalvo41:d1:l:2026-03-02 10:00:00:1:1");
    EXPECT_EQ(levels[1].id, "dalvo41:d1:l:2026-03-02 10:00:00:2:1");
    EXPECT_EQ(levels[2].id, "dalvo41:d1:l:2026-03-02 10:00:00:2:2");
    EXPECT_NE(levels[1].json.find("\"finished\":\"아니요\""), std::string::npos);
    EXPECT_NE(levels[3].json.find("\"player\":\"김, \\\"순자\\\"\""), std::string::npos);

    // The same rows again, on this device or after a restart, name the same documents; another
    // device's never do.
    EXPECT_EQ(level_docs("d1", LEVEL_ROWS), levels);
    EXPECT_NE(level_docs("d2", LEVEL_ROWS)[0].id, levels[0].id);
    // A row that is not the file's shape is left out, not sent half.
    EXPECT_TRUE(session_docs("d1", "a,b,c\r\n").empty());
}

TEST(ReplicationDocs, NamedPlayersLevelRowsCarryTheirId) {
    // The levels file names a player other than the default one in a tenth field.
    const std::string rows =
        "2026-03-02 10:00:00,기본,1,2,8,8,0,예,40\r\n"
        "2026-03-03 09:00:00,김순자,1,2,8,7,2,예,55,p00000000002a\r\n"
        "2026-03-03 09:00:00,김순자,2,2,8,3,0,아니요,20,p00000000002a\r\n";
    const auto docs = level_docs("d1", rows);
    ASSERT_EQ(docs.size(), 3u);
    EXPECT_EQ(docs[0].json.find("player_id"), std::string::npos)
        << "the default player's documents stay as they were";
    EXPECT_EQ(docs[1].id, "dalvo41:d1:l:2026-03-03 09:00:00:1:1");
    EXPECT_TRUE(docs[1].json.ends_with(",\"seconds\":\"55\",\"player_id\":\"p00000000002a\"}"))
        << docs[1].json;
    EXPECT_NE(docs[2].json.find("\"player\":\"김순자\""), std::string::npos);
}

TEST(ReplicationDocs, EachNameOfAPlayerIsANewDocument) {
    std::vector<HandedPlayer> handed;
    const Player kim{"p1", "김순자", 3};
    const Player lee{"p2", "이영희", 0};
    struct Step {
        std::vector<Player> players;
        std::vector<std::string> new_ids;
    };
    const Player kim_renamed{"p1", "김순자 어르신", 3};
    const Player kim_new_sign{"p1", "김순자 어르신", 5};
    const std::vector<Step> steps = {
        {{kim, lee},
         {"dalvo41:d1:p:p1:1:" + player_digest(kim), "dalvo41:d1:p:p2:1:" + player_digest(lee)}},
        {{kim, lee}, {}},  // handed over again, unchanged: nothing new
        {{kim_renamed, lee}, {"dalvo41:d1:p:p1:2:" + player_digest(kim_renamed)}},
        {{kim_new_sign, lee}, {"dalvo41:d1:p:p1:3:" + player_digest(kim_new_sign)}},
        // Back to the first name: a new version, so that the newest still says which.
        {{kim, lee}, {"dalvo41:d1:p:p1:4:" + player_digest(kim)}},
        {{lee}, {}},  // removed: the last name known stays the player's
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const auto docs = changed_player_docs("d1", steps[i].players, handed,
                                              "2026-03-0" + std::to_string(i + 1) + "T10:00:00");
        std::vector<std::string> ids;
        ids.reserve(docs.size());
        for (const CouchDoc& doc : docs) {
            ids.push_back(doc.id);
        }
        EXPECT_EQ(ids, steps[i].new_ids) << "step " << i;
        // Kept across restarts by the versions file.
        handed = parse_handed_players(handed_players_text(handed));
    }
    EXPECT_NE(player_digest(kim), player_digest(kim_renamed));
    EXPECT_NE(player_digest(kim_renamed), player_digest(kim_new_sign));

    std::vector<HandedPlayer> none_yet;
    const auto doc = changed_player_docs("d9", {kim}, none_yet, "2026-03-02T10:00:00");
    ASSERT_EQ(doc.size(), 1u);
    EXPECT_EQ(doc[0].json, "{\"_id\":\"dalvo41:d9:p:p1:1:" + player_digest(kim) +
                               "\",\"kind\":\"player\",\"device\":\"d9\",\"player_id\":\"p1\","
                               "\"name\":\"김순자\",\"sign\":3,\"version\":1,"
                               "\"noted_at\":\"2026-03-02T10:00:00\"}");
}

TEST(ReplicationDocs, VersionsFileKeepsOnlyWholeLines) {
    EXPECT_EQ(parse_handed_players("p1\t2\tabc\n"
                                   "broken line\n"
                                   "\t1\tabc\n"
                                   "p2\tx\tabc\n"
                                   "p3\t0\tabc\n"
                                   "p4\t1\t\n"
                                   "p5\t3\tdef\n"
                                   "p6\t1\tcut"),
              (std::vector<HandedPlayer>{{"p1", 2, "abc"}, {"p5", 3, "def"}}));
}

// A page of the centre's documents, as CouchDB answers `_all_docs?include_docs=true`, becomes the
// rows the device files would hold: the documents the device made, turned back.
TEST(CentreRecords, PagesBecomeTheRowsTheyWereMadeOf) {
    const std::string session_row = SESSION_ROWS.substr(0, SESSION_ROWS.find("\r\n") + 2);
    const std::string level_row = "2026-03-03 09:00:00,\"김, 순자\",1,2,8,7,2,예,55,p1\r\n";
    std::vector<HandedPlayer> handed;
    const auto first =
        changed_player_docs("d1", {{"p1", "김순자", 3}}, handed, "2026-03-01T09:00:00");
    const auto renamed =
        changed_player_docs("d1", {{"p1", "김순자 어르신", 3}}, handed, "2026-03-02T09:00:00");
    std::string answer = "{\"total_rows\":9,\"offset\":0,\"rows\":[";
    for (const CouchDoc& doc : {session_docs("d1", session_row)[0], level_docs("d2", level_row)[0],
                                renamed[0], first[0]}) {
        // As a server gives them back: its own members added, a name's letters escaped.
        std::string json = doc.json;
        json.insert(json.size() - 1, ",\"_rev\":\"1-abc\"");
        for (std::size_t at = json.find("어르신"); at != std::string::npos;
             at = std::string::npos) {
            json.replace(at, std::string("어르신").size(), "\\uc5b4\\ub974\\uc2e0");
        }
        answer += "{\"id\":\"" + doc.id + "\",\"key\":\"" + doc.id +
                  "\",\"value\":{\"rev\":\"1-abc\"},\"doc\":" + json + "},";
    }
    answer +=
        "{\"id\":\"dalvo41:gone\",\"key\":\"dalvo41:gone\",\"value\":{\"deleted\":true},"
        "\"doc\":null}]}";
    CentreRows rows;
    std::vector<PlayerSeen> versions;
    std::vector<std::string> devices;
    const auto page = take_centre_page(answer, rows, versions, devices);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->rows, 5u);
    EXPECT_EQ(page->documents, 4u);
    EXPECT_EQ(page->last_id, "dalvo41:gone");
    EXPECT_EQ(rows.session_text, session_row);
    EXPECT_EQ(rows.levels_text, level_row);
    EXPECT_EQ(devices, (std::vector<std::string>{"d1", "d2"}));
    EXPECT_EQ(newest_names(versions),
              (std::vector<std::pair<std::string, std::string>>{{"p1", "김순자 어르신"}}));

    const std::vector<std::string> bad_answers{"",
                                               "[]",
                                               "{\"rows\":{}}",
                                               "{\"rows\":[{\"doc\":{\"a\":}}]}",
                                               "<html>500</html>",
                                               std::string(100000, '[')};
    for (const std::string& bad : bad_answers) {
        EXPECT_FALSE(take_centre_page(bad, rows, versions, devices)) << bad.substr(0, 30);
    }
}

TEST(CentreRecords, PageAddressesStayInsideTheGamesIds) {
    const CouchSettings settings{"https://couch.example:6984", "centre", "u", "p"};
    EXPECT_EQ(centre_page_url(settings, "", 500),
              "https://couch.example:6984/centre/_all_docs?include_docs=true&limit=500"
              "&startkey=%22dalvo41%3A%22&endkey=%22dalvo41%3A%EF%BF%B0%22");
    EXPECT_EQ(centre_page_url(settings, "dalvo41:d1:l:2026-03-02 10:00:00:1:1", 2),
              "https://couch.example:6984/centre/_all_docs?include_docs=true&limit=2"
              "&startkey=%22dalvo41%3Ad1%3Al%3A2026-03-02%2010%3A00%3A00%3A1%3A1%22"
              "&endkey=%22dalvo41%3A%EF%BF%B0%22&skip=1");
}

TEST(ReplicationDocs, JsonStringsAreAlwaysValid) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"순자", "\"순자\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {std::string("\x01\n", 2), "\"\\u0001\\u000a\""},
        {"\xFF"
         "a",
         "\"\xEF\xBF\xBD"
         "a\""},
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // a surrogate
        {"\xEC\x88", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                  // cut short
    };
    for (const auto& [text, json] : cases) {
        EXPECT_EQ(json_string(text), json) << text;
    }
}

TEST(ReplicationDocs, BulkRepliesAreReadOrRefusedWhole) {
    const auto results = parse_bulk_reply(
        "[{\"ok\":true,\"id\":\"a\",\"rev\":\"1-x\"},"
        " {\"id\":\"b\",\"error\":\"conflict\",\"reason\":\"Document update conflict\"},\n"
        " {\"id\":\"c\",\"error\":\"forbidden\",\"reason\":{\"nested\":[1,2.5e3,null]}}]");
    ASSERT_TRUE(results);
    ASSERT_EQ(results->size(), 3u);
    EXPECT_EQ((*results)[0].id, "a");
    EXPECT_TRUE((*results)[0].stored());
    EXPECT_TRUE((*results)[1].stored()) << "a conflict means the server holds it already";
    EXPECT_FALSE((*results)[2].stored());
    EXPECT_TRUE(parse_bulk_reply("[]"));

    for (const std::string& bad : std::vector<std::string>{
             "", "{\"ok\":true}", "[{\"id\":\"a\"}", "[{\"id\":\"a\"}]x", "<html>500</html>",
             "[{\"id\":a}]", "[1]", std::string(100000, '[')}) {
        EXPECT_FALSE(parse_bulk_reply(bad)) << bad.substr(0, 40);
    }
}

TEST(ReplicationSettings, AddressesThatWouldLeakThePasswordAreRefused) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"https://couch.centre.example:6984", true},
        {"https://10.0.0.5", true},
        {"http://127.0.0.1:5984", true},
        {"http://127.9.8.7", true},
        {"http://localhost:5984", true},
        {"http://[::1]:5984", true},
        {"http://192.168.0.10:5984", false},
        {"http://couch.centre.example", false},
        {"http://127.0.0.1.evil.example", false},
        {"http://127.1", false},
        {"http://localhost.evil.example", false},
        {"https://tab:secret@couch.centre.example", false},
        {"http://tab:secret@127.0.0.1:5984", false},
        {"ftp://127.0.0.1", false},
        {"couch.centre.example", false},
        {"https://", false},
        {"https://[::1", false},
        {"https://:6984", false},
        {"https://couch.centre.example/db?x=1", false},
        {"https://couch.centre.example#top", false},
        {"https://couch.centre.example/couch", true},
    };
    for (const auto& [address, usable] : cases) {
        EXPECT_EQ(address_refusal(address).empty(), usable) << address;
    }
}

TEST(ReplicationSettings, FileTurnsReplicationOnOnlyWhenItSaysSo) {
    const std::string good =
        "# 기록 맞추기\n"
        "enabled = yes\r\n"
        "server = https://couch.centre.example:6984/\n"
        "database = centre/records\n"
        "user = tablet-3\n"
        "password = p=a ss\n";
    const ReplicationChoice on = parse_replication_settings(good);
    ASSERT_TRUE(on.settings);
    EXPECT_EQ(on.settings->server, "https://couch.centre.example:6984");
    EXPECT_EQ(on.settings->password, "p=a ss");
    EXPECT_EQ(bulk_docs_url(*on.settings),
              "https://couch.centre.example:6984/centre%2Frecords/_bulk_docs");
    EXPECT_EQ(bulk_docs_url(*on.settings).find("tablet"), std::string::npos);

    EXPECT_FALSE(parse_replication_settings("enabled = no\nserver = https://a\n").on());
    EXPECT_FALSE(parse_replication_settings("server = https://a\nuser=u\npassword=p\n").on());
    const std::vector<std::string> refused = {
        "enabled=yes\nserver=http://192.168.0.2:5984\ndatabase=db\nuser=u\npassword=p\n",
        "enabled=yes\nserver=https://a\ndatabase=Records\nuser=u\npassword=p\n",
        "enabled=yes\nserver=https://a\ndatabase=db\nuser=u\n",
    };
    for (const std::string& text : refused) {
        const ReplicationChoice choice = parse_replication_settings(text);
        EXPECT_TRUE(choice.on()) << text;
        EXPECT_FALSE(choice.settings) << text;
        EXPECT_FALSE(choice.refusal.empty()) << text;
    }

    const auto dir = fresh_dir("settings");
    EXPECT_FALSE(read_replication_settings(dir).on()) << "no file: off";
    const auto file = dir / REPLICATION_SETTINGS_FILE_NAME;
    write_text(file, good);
    std::filesystem::permissions(
        file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_TRUE(read_replication_settings(dir).settings);
    std::filesystem::permissions(file, std::filesystem::perms::others_read,
                                 std::filesystem::perm_options::add);
    const ReplicationChoice readable = read_replication_settings(dir);
    EXPECT_FALSE(readable.settings);
    EXPECT_NE(readable.refusal.find("다른 사용자"), std::string::npos);
}

TEST(ReplicationSettings, ScreenWritesAFileOnlyItsUserReads) {
    const auto dir = fresh_dir("data");
    ReplicationForm form;
    form.enabled = true;
    form.settings = {"https://couch.centre.example:6984", "centre", "tablet-1",
                     "pass\nenabled = no"};
    ASSERT_TRUE(write_replication_settings(dir, form));
    const auto file = dir / REPLICATION_SETTINGS_FILE_NAME;
    using std::filesystem::perms;
    EXPECT_EQ(std::filesystem::status(file).permissions() & perms::all,
              perms::owner_read | perms::owner_write);
    // A line break typed into the password makes no line of its own.
    const ReplicationForm read = read_replication_form(dir);
    EXPECT_TRUE(read.enabled);
    EXPECT_EQ(read.settings.password, "passenabled = no");
    EXPECT_EQ(read.settings.server, form.settings.server);
    const ReplicationChoice choice = read_replication_settings(dir);
    ASSERT_TRUE(choice.settings) << choice.refusal;
    EXPECT_EQ(choice.settings->user, "tablet-1");

    // Turned off, the fields stay for the next time it is turned on, and nothing is sent.
    form.enabled = false;
    ASSERT_TRUE(write_replication_settings(dir, form));
    EXPECT_FALSE(read_replication_settings(dir).on());
    EXPECT_EQ(read_replication_form(dir).settings.user, "tablet-1");
    EXPECT_EQ(read_replication_form(fresh_dir("none")), ReplicationForm{});
}

TEST(ReplicationSettings, DeviceIdIsMadeOnceAndKept) {
    const auto dir = fresh_dir("device");
    const auto first = device_id_in(dir);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), 32u);
    EXPECT_EQ(device_id_in(dir), first);
    EXPECT_NE(device_id_in(fresh_dir("other")), first);
    write_text(dir / DEVICE_ID_FILE_NAME, "not an id\n");
    const auto remade = device_id_in(dir);
    ASSERT_TRUE(remade);
    EXPECT_EQ(remade->size(), 32u);
    EXPECT_EQ(device_id_in(dir), remade);
}

// A server played by the test: it holds what it was sent, answers as told, and counts.
struct FakeServer {
    std::mutex mutex;
    std::map<std::string, int> received;  // id -> times sent
    std::set<std::string> held;
    std::vector<HttpRequest> requests;
    // What the next answers are, first to last; when none is left, a proper answer.
    std::vector<HttpReply> scripted;
    std::set<std::string> refuse_ids;

    HttpPost post() {
        return [this](const HttpRequest& request, const std::function<bool()>&) {
            const std::lock_guard lock(mutex);
            requests.push_back(request);
            if (!scripted.empty()) {
                HttpReply reply = scripted.front();
                scripted.erase(scripted.begin());
                return reply;
            }
            std::string body = "[";
            std::size_t at = 0;
            while ((at = request.body.find("{\"_id\":\"", at)) != std::string::npos) {
                at += 8;
                const std::string id = request.body.substr(at, request.body.find('"', at) - at);
                ++received[id];
                body += body.size() > 1 ? "," : "";
                if (refuse_ids.contains(id)) {
                    body += "{\"id\":\"" + id + "\",\"error\":\"forbidden\"}";
                } else if (!held.insert(id).second) {
                    body += "{\"id\":\"" + id + "\",\"error\":\"conflict\"}";
                } else {
                    body += "{\"ok\":true,\"id\":\"" + id + "\",\"rev\":\"1-a\"}";
                }
            }
            return HttpReply{HttpReply::Failure::none, 201, body + "]"};
        };
    }
    std::size_t held_count() {
        const std::lock_guard lock(mutex);
        return held.size();
    }
};

Replicator::Options options_for(const std::filesystem::path& dir, HttpPost post) {
    Replicator::Options options;
    options.settings = {"https://couch.centre.example", "centre", "tablet-1", "secret"};
    options.outbox_file = dir / OUTBOX_FILE_NAME;
    options.post = std::move(post);
    options.now = [] { return std::string("2026-03-02T12:00:00"); };
    options.first_retry = 5ms;
    options.last_retry = 40ms;
    options.batch_size = 3;
    return options;
}

// Waits, on the real clock, for what the replicator's thread does.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = 10s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

std::vector<CouchDoc> some_docs() {
    auto docs = session_docs("d1", SESSION_ROWS);
    for (auto& doc : level_docs("d1", LEVEL_ROWS)) {
        docs.push_back(std::move(doc));
    }
    return docs;
}

TEST(Replicator, SendsEveryRowOnceInBatches) {
    const auto dir = fresh_dir("outbox");
    FakeServer server;
    Replicator replicator(options_for(dir, server.post()));
    replicator.add(some_docs());
    ASSERT_TRUE(eventually([&] { return replicator.status().waiting == 0; }));
    const ReplicationStatus status = replicator.status();
    EXPECT_EQ(status.stored, 6u);
    EXPECT_EQ(status.retries, 0);
    EXPECT_EQ(status.last_success, "2026-03-02T12:00:00");
    EXPECT_EQ(status.last_error, "");
    EXPECT_EQ(server.requests.size(), 2u) << "six rows in batches of three";
    for (const auto& [id, times] : server.received) {
        EXPECT_EQ(times, 1) << id;
    }
    const HttpRequest& request = server.requests.front();
    EXPECT_EQ(request.url, "https://couch.centre.example/centre/_bulk_docs");
    EXPECT_EQ(request.user, "tablet-1");
    EXPECT_EQ(request.body.find("secret"), std::string::npos);
    EXPECT_TRUE(read_outbox(dir / OUTBOX_FILE_NAME).empty());
}

TEST(Replicator, FailuresAreRetriedLaterAndNamedPlainly) {
    struct Case {
        HttpReply reply;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{HttpReply::Failure::unreachable, 0, ""}, "서버에 닿지 않습니다"},
        {{HttpReply::Failure::certificate, 0, ""}, "인증서"},
        {{HttpReply::Failure::none, 401, "{\"error\":\"unauthorized\"}"},
         "비밀번호가 맞지 않습니다"},
        {{HttpReply::Failure::none, 500, "oops"}, "응답 500"},
        {{HttpReply::Failure::none, 201, "[{\"id\":"}, "알아볼 수 없습니다"},
        {{HttpReply::Failure::too_large, 201, ""}, "알아볼 수 없습니다"},
    };
    for (const Case& failure : cases) {
        const auto dir = fresh_dir("outbox");
        FakeServer server;
        // Fails twice, then takes everything.
        server.scripted = {failure.reply, failure.reply};
        auto options = options_for(dir, server.post());
        options.first_retry = 150ms;
        Replicator replicator(std::move(options));
        replicator.add(session_docs("d1", SESSION_ROWS));
        ASSERT_TRUE(eventually([&] { return replicator.status().retries >= 1; }));
        const ReplicationStatus failing = replicator.status();
        EXPECT_NE(failing.last_error.find(failure.error), std::string::npos) << failing.last_error;
        EXPECT_EQ(failing.waiting, 2u);
        EXPECT_EQ(failing.last_success, "");
        EXPECT_EQ(read_outbox(dir / OUTBOX_FILE_NAME).size(), 2u) << "kept for the retry";

        ASSERT_TRUE(eventually([&] { return replicator.status().waiting == 0; }));
        EXPECT_EQ(replicator.status().retries, 2);
        EXPECT_EQ(replicator.status().last_error, "");
        EXPECT_EQ(server.held_count(), 2u);
    }
}

TEST(Replicator, ConflictCountsAsStoredAndARefusedRowStays) {
    const auto dir = fresh_dir("outbox");
    FakeServer server;
    const auto docs = some_docs();
    server.held.insert(docs[0].id);  // sent before the last restart, its answer lost
    server.refuse_ids.insert(docs[1].id);
    Replicator replicator(options_for(dir, server.post()));
    replicator.add(docs);
    ASSERT_TRUE(eventually([&] { return replicator.status().stored == 5; }));
    ASSERT_TRUE(eventually([&] { return replicator.status().retries >= 2; }));
    EXPECT_EQ(replicator.status().waiting, 1u);
    EXPECT_FALSE(replicator.status().last_error.empty());
    const auto left = read_outbox(dir / OUTBOX_FILE_NAME);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].id, docs[1].id);
}

TEST(Replicator, OutboxKeepsRowsAcrossRestartsAndSendsThemOnce) {
    const auto dir = fresh_dir("outbox");
    FakeServer down;
    {
        down.scripted.assign(1000, {HttpReply::Failure::unreachable, 0, ""});
        Replicator replicator(options_for(dir, down.post()));
        replicator.add(some_docs());
        ASSERT_TRUE(eventually([&] { return replicator.status().retries >= 1; }));
    }
    EXPECT_EQ(read_outbox(dir / OUTBOX_FILE_NAME).size(), 6u);

    FakeServer up;
    {
        Replicator replicator(options_for(dir, up.post()));
        // Acknowledged, not only held by the server: rows handed over while their first sending
        // is still unanswered go with its answer and are never sent again.
        ASSERT_TRUE(eventually([&] {
            const ReplicationStatus status = replicator.status();
            return status.stored == 6 && status.waiting == 0;
        }));
        EXPECT_EQ(up.held_count(), 6u);
        // The same rows handed over again (a row written twice) change nothing.
        replicator.add(some_docs());
        ASSERT_TRUE(eventually([&] { return replicator.status().stored == 12; }));
    }
    {
        Replicator replicator(options_for(dir, up.post()));
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(replicator.status().waiting, 0u);
    }
    for (const auto& [id, times] : up.received) {
        EXPECT_LE(times, 2) << id << ": once from the outbox, once handed over again";
    }
    EXPECT_EQ(up.held_count(), 6u);
    EXPECT_TRUE(read_outbox(dir / OUTBOX_FILE_NAME).empty());
}

TEST(Replicator, TwoGamesAtOnceShareTheOutboxWithoutLosingRows) {
    const auto dir = fresh_dir("outbox");
    FakeServer down;
    down.scripted.assign(100000, {HttpReply::Failure::unreachable, 0, ""});
    {
        Replicator first(options_for(dir, down.post()));
        Replicator second(options_for(dir, down.post()));
        for (int i = 0; i < 40; ++i) {
            (i % 2 == 0 ? first : second).add(level_docs("d" + std::to_string(i), LEVEL_ROWS));
        }
    }
    EXPECT_EQ(read_outbox(dir / OUTBOX_FILE_NAME).size(), 40u * 4u);

    // Both running again, the server back: each row reaches it, none is lost in between.
    FakeServer up;
    {
        Replicator first(options_for(dir, up.post()));
        Replicator second(options_for(dir, up.post()));
        EXPECT_TRUE(eventually([&] { return up.held_count() == 160; }));
        EXPECT_TRUE(eventually(
            [&] { return first.status().waiting == 0 && second.status().waiting == 0; }));
    }
    EXPECT_TRUE(read_outbox(dir / OUTBOX_FILE_NAME).empty());
}

TEST(Replicator, OutboxFileReadsOnlyWholeLines) {
    const auto dir = fresh_dir("outbox");
    const auto file = dir / OUTBOX_FILE_NAME;
    write_text(file,
               "a\t{\"_id\":\"a\"}\n"
               "garbage\n"
               "a\t{\"_id\":\"a\"}\n"
               "\t{\"_id\":\"\"}\n"
               "b\t{\"_id\":\"b\"}\n"
               "c\t{\"_id\":\"c");
    const auto docs = read_outbox(file);
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(docs[0].id, "a");
    EXPECT_EQ(docs[1].id, "b");
    // Rows added after a line cut short are whole lines of their own.
    {
        FakeServer down;
        down.scripted.assign(1000, {HttpReply::Failure::unreachable, 0, ""});
        Replicator replicator(options_for(dir, down.post()));
        replicator.add(session_docs("d1", SESSION_ROWS));
        const auto added = read_outbox(file);
        ASSERT_EQ(added.size(), 4u);
        EXPECT_EQ(added[2].id, session_docs("d1", SESSION_ROWS)[0].id);
    }
    EXPECT_TRUE(read_outbox(dir / "missing").empty());
}

TEST(Replicator, AddNeverWaitsForTheNetworkAndEndingCancelsASend) {
    const auto dir = fresh_dir("outbox");
    std::atomic<bool> sending{false};
    std::atomic<bool> was_cancelled{false};
    // A server that takes the connection and never answers.
    const HttpPost hanging = [&](const HttpRequest&, const std::function<bool()>& cancelled) {
        sending = true;
        while (!cancelled()) {
            std::this_thread::sleep_for(1ms);
        }
        was_cancelled = true;
        return HttpReply{HttpReply::Failure::cancelled, 0, ""};
    };
    auto replicator = std::make_unique<Replicator>(options_for(dir, hanging));
    replicator->add(session_docs("d1", SESSION_ROWS));
    EXPECT_EQ(read_outbox(dir / OUTBOX_FILE_NAME).size(), 2u)
        << "in the file before anything is sent, for a game that ends at once";
    ASSERT_TRUE(eventually([&] { return sending.load(); }));
    const auto before = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i) {
        replicator->add(level_docs("d" + std::to_string(i), LEVEL_ROWS));
        (void)replicator->status();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
    replicator.reset();
    EXPECT_TRUE(was_cancelled);
    EXPECT_EQ(read_outbox(dir / OUTBOX_FILE_NAME).size(), 2u + 100u * 4u)
        << "everything handed over is kept for the next run";
}

TEST(Replication, OffMeansNoFileAndNoConnection) {
    const auto dir = fresh_dir("data");
    bool asked = false;
    const auto factory = [&asked] {
        asked = true;
        return HttpPost();
    };
    EXPECT_EQ(start_replication(dir, factory, [] { return std::string(); }), nullptr);
    write_text(dir / REPLICATION_SETTINGS_FILE_NAME,
               "enabled = no\nserver = https://a\ndatabase = db\nuser = u\npassword = p\n");
    EXPECT_EQ(start_replication(dir, factory, [] { return std::string(); }), nullptr);
    EXPECT_FALSE(asked);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1)
        << "nothing but the settings file";
}

TEST(Replication, RefusedSettingsKeepRowsAndNeverConnect) {
    const auto dir = fresh_dir("data");
    const auto file = dir / REPLICATION_SETTINGS_FILE_NAME;
    write_text(file,
               "enabled = yes\nserver = http://192.168.0.2:5984\ndatabase = db\nuser = u\n"
               "password = p\n");
    std::filesystem::permissions(
        file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    bool asked = false;
    auto replication = start_replication(
        dir,
        [&asked] {
            asked = true;
            return HttpPost();
        },
        [] { return std::string(); });
    ASSERT_NE(replication, nullptr);
    replication->session_rows_hook()(SESSION_ROWS);
    ASSERT_TRUE(eventually([&] { return read_outbox(dir / OUTBOX_FILE_NAME).size() == 2u; }));
    EXPECT_NE(replication->replicator->status().last_error.find("암호화되지 않은"),
              std::string::npos);
    replication.reset();
    EXPECT_FALSE(asked);
}

}  // namespace

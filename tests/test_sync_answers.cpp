// CouchDB's answers as the desktop's replication reads them: what each member becomes in the rows
// and results, whatever kind of JSON value the server sent for it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sync/centre_records.h"
#include "sync/couch_docs.h"

// Two rows go in: a session document with awkward values in its members, and a player document
// whose row has neither key nor value. The session becomes one line of comma-separated text, the
// player an entry in versions, and the devices stand in the order of their rows.
TEST(CentreAnswers, EveryMemberBecomesItsFieldAsTheServerWroteIt) {
    const std::string answer =
        R"({"total_rows":2,"offset":0,"rows":[)"
        R"({"id":"dalvo41:d1:s:1","key":"dalvo41:d1:s:1","value":{"rev":"1-a"},"doc":{)"
        R"("kind":"session","kind":"level","device":"d1","game":"dalvo41","status":"a,\"b\"",)"
        R"("started_at":"2026-03-02T10:00:00","ended_at":"2026-03-02T10:05:00",)"
        R"("duration_seconds":1.5e3,"language":"k\u006f","levels_cleared":true,)"
        R"("correct_actions":12345678901234,"wrong_actions":-0,"hints_used":null,)"
        R"("restarts":[1,2],"score":{"a":1}}},)"
        R"({"id":"dalvo41:d2:p:p1","doc":{"kind":"player","device":"d2","player_id":"p1",)"
        R"("name":"\uc21c\uc790 \ud83c\udf38","version":3,"noted_at":"2026-03-02"}}]})";
    CentreRows rows;
    std::vector<PlayerSeen> versions;
    std::vector<std::string> devices;
    const auto page = take_centre_page(answer, rows, versions, devices);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->rows, 2u);
    EXPECT_EQ(page->documents, 2u);
    EXPECT_EQ(page->last_id, "dalvo41:d2:p:p1");
    // The first of a repeated name counts; numbers pass as written; a truth value, null, an
    // array or an object is no field's text.
    EXPECT_EQ(rows.session_text,
              "dalvo41,\"a,\"\"b\"\"\",2026-03-02T10:00:00,2026-03-02T10:05:00,1.5e3,ko,,"
              "12345678901234,-0,,,\r\n");
    // The first document gives its kind twice, session and then level; taking the last would send
    // its line here.
    EXPECT_EQ(rows.levels_text, "");
    EXPECT_EQ(devices, (std::vector<std::string>{"d1", "d2"}));
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_EQ(versions[0].name, "순자 \xF0\x9F\x8C\xB8");
    EXPECT_EQ(versions[0].version, 3);
}

TEST(BulkAnswers, IdsAndErrorsAreTextsDecodedAndTheFirstOfEachCounts) {
    const auto results =
        parse_bulk_reply(R"([{"id":"d\u0031","error":"\u0063onflict","error":"forbidden"},)"
                         R"({"id":7,"error":"forbidden","reason":[{"a":[]},1e9]},)"
                         R"({"ok":true,"id":"d3","rev":"1-\u00e9"}])");
    ASSERT_TRUE(results);
    ASSERT_EQ(results->size(), 3u);
    EXPECT_EQ((*results)[0].id, "d1");
    EXPECT_EQ((*results)[0].error, "conflict");
    // A conflict counts as stored: in CouchDB it means that a document with this id is there
    // already. The forbidden item below does not count.
    EXPECT_TRUE((*results)[0].stored());
    EXPECT_EQ((*results)[1].id, "") << "an id that is not a text is none";
    EXPECT_FALSE((*results)[1].stored());
    EXPECT_EQ((*results)[2].id, "d3");
    EXPECT_TRUE((*results)[2].stored());

    // One bad item spoils the whole reply, even after a good one: here a malformed number, a
    // trailing comma, an item that is no object, a second value after the list, and an object in
    // place of the list.
    for (const std::string& bad :
         std::vector<std::string>{R"([{"id":"a","n":1-2}])", R"([{"id":"a"},])",
                                  R"([{"id":"a"},null])", R"([{"id":"a"}] [])", R"({"docs":[]})"}) {
        EXPECT_FALSE(parse_bulk_reply(bad)) << bad;
    }
}

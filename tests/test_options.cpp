// The carers' options as the progress record keeps them, and the staircase of "알맞게 조절".
#include <gtest/gtest.h>

#include <string>

#include "ladder.h"
#include "records/json_reader.h"
#include "records/options.h"

namespace {

PlayerOptions read_options(const std::string& text) {
    const std::optional<JsonValue> value = read_json(text);
    return options_from_json(value ? &*value : nullptr);
}

}  // namespace

// What each text of the options object is read as: the old record with "slow_messages" alone,
// every option set, and members that are missing, of the wrong kind or out of range.
TEST(PlayerOptionsRecord, ReadsEachOptionAndTakesTheRestAtItsDefault) {
    struct Case {
        std::string text;
        PlayerOptions expected;
    };
    const Case cases[] = {
        {R"({"slow_messages":false})", {}},
        {R"({"slow_messages":true})", {MessageTime::slow, 0, 0, false}},
        {R"({"slow_messages":false,"messages_until_press":true,"session_minutes":15,)"
         R"("start_level":9,"adapt_levels":true})",
         {MessageTime::until_press, 15, 9, true}},
        // Holding until a press wins over holding longer.
        {R"({"slow_messages":true,"messages_until_press":true})",
         {MessageTime::until_press, 0, 0, false}},
        {R"({"session_minutes":30,"start_level":20})", {MessageTime::normal, 30, 20, false}},
        // Lengths the screen does not offer, levels off the ladder, texts for numbers.
        {R"({"session_minutes":12,"start_level":21})", {}},
        {R"({"session_minutes":-10,"start_level":0})", {}},
        {R"({"session_minutes":"10","start_level":"3","adapt_levels":1})", {}},
        {R"({"session_minutes":10.5,"start_level":3e0})", {}},
        {R"({"session_minutes":99999999999999,"start_level":-1})", {}},
        {R"([])", {}},
        {R"("slow_messages")", {}},
        {R"(not json)", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read_options(c.text), c.expected);
    }
}

// Every option written reads back the same; at the defaults the object is the one every build
// has written, so an older build reads a record of this one as it always did.
TEST(PlayerOptionsRecord, WritesWhatItReadsAndTheDefaultsAsBefore) {
    EXPECT_EQ(options_json({}), R"({"slow_messages":false})");
    EXPECT_EQ(options_json({MessageTime::slow, 0, 0, false}), R"({"slow_messages":true})");
    for (const MessageTime messages :
         {MessageTime::normal, MessageTime::slow, MessageTime::until_press}) {
        for (const int minutes : {0, 10, 15, 20, 30}) {
            for (const int start : {0, 1, 14, 20}) {
                for (const bool adapt : {false, true}) {
                    const PlayerOptions options{messages, minutes, start, adapt};
                    const std::string text = options_json(options);
                    SCOPED_TRACE(text);
                    EXPECT_EQ(read_options(text), options);
                }
            }
        }
    }
}

// The staircase by the levels' worked cases: off, it climbs one level whatever happened; on, a
// level without a troubled instruction climbs, one with a single one is played again, one with
// two or more goes down, never below 1 nor above 20; the last level all clean ends the game.
TEST(Ladder, NextLevelByTheInstructionsDoneCleanly) {
    struct Case {
        int level;
        int clean;
        bool adapt;
        int next;
    };
    const Case cases[] = {
        {1, 0, false, 2},  {7, 2, false, 8},  {19, 0, false, 20}, {20, 0, false, 21},
        {1, 4, true, 2},   {14, 4, true, 15}, {20, 4, true, 21},  {15, 3, true, 15},
        {15, 2, true, 14}, {15, 0, true, 14}, {1, 0, true, 1},    {1, 3, true, 1},
        {20, 3, true, 20}, {20, 1, true, 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + " with " + std::to_string(c.clean) + " clean" +
                     (c.adapt ? ", adapting" : ""));
        EXPECT_EQ(next_level_after(c.level, c.clean, TRIALS_PER_LEVEL, c.adapt), c.next);
    }
}

// The order in which the board is read aloud, on a voice that reads at a realistic pace: what is
// read, when it starts and when it is cut off, for scripts of a player's quick and slow moves.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "recording_voice.h"
#include "speech/voice_reader.h"

namespace {

// Serves both as the step of the simulated clock and as the tolerance of the timing checks, since
// a move or a poll can only take effect on a frame.
constexpr double FRAME_MS = 1000.0 / 60.0;

const std::string INSTRUCTION = "먼저 노란 우산, 그다음 빨간 책 눌러 주세요.";
const std::string NEXT_INSTRUCTION = "먼저 파란 꽃, 그다음 노란 모자 눌러 주세요.";
const std::string WELL_DONE = "잘하셨습니다.";
const std::string WRONG = "차례가 다릅니다. 지시를 다시 읽어 보세요.";

// One scripted call on the reader. play() runs it once, on the first frame whose time has reached
// at_ms.
struct Move {
    double at_ms;
    std::function<void(VoiceReader&)> act;
};

struct Expected {
    std::string text;
    // When the reading starts, and when it is cut off (none: read to its end).
    double start_ms;
    std::optional<double> cut_at_ms;
};

// The moves must be listed in rising at_ms. play() walks them with a single index, so an early
// move listed after a late one would wait for the late one.
struct Script {
    const char* name;
    std::vector<Move> moves;
    std::vector<Expected> readings;
};

Move instruction(double at, const std::string& text) {
    // The text is captured by value because the call is made later, from play(), when the
    // parameter may no longer exist.
    return {at, [text](VoiceReader& reader) { reader.instruction(text); }};
}
Move message(double at, const std::string& text) {
    return {at, [text](VoiceReader& reader) { reader.message(text); }};
}
Move replay(double at) {
    return {at, [](VoiceReader& reader) { reader.replay(); }};
}
Move stop(double at) {
    return {at, [](VoiceReader& reader) { reader.stop(); }};
}
Move board_gone(double at) {
    return {at, [](VoiceReader& reader) { reader.board_gone(); }};
}

// Frames of 1/60 s for 20 s: the moves due by each frame, then the frame's poll.
std::vector<RecordingVoice::Reading> play(const Script& script) {
    // Declared before the reader that is built on its engine, so it is destroyed after the reader.
    RecordingVoice voice;
    VoiceReader reader(voice.engine());
    // Kept across frames, so a move that has run is never run again.
    std::size_t next = 0;
    for (int frame = 0; frame < 20 * 60; ++frame) {
        // The clock is set before the moves and the poll, so both see the same time within a
        // frame. A move at 1500 ms falls on frame 90, give or take a frame for rounding.
        voice.now_ms = frame * FRAME_MS;
        for (; next < script.moves.size() && script.moves[next].at_ms <= voice.now_ms; ++next) {
            script.moves[next].act(reader);
        }
        // After the last move this is the only call the reader gets, so a message waiting for the
        // end of a reading has to be started from here.
        reader.poll();
    }
    return voice.readings;
}

}  // namespace

TEST(VoiceReader, ReadsInTheOrderTheBoardShows) {
    const double instruction_end = RecordingVoice::reading_ms(INSTRUCTION);
    // The scripts place moves from 1000 to 3000 ms and count on the instruction still being read
    // then. With a shorter reading those cases would no longer test waiting or cutting off.
    ASSERT_GT(instruction_end, 4000) << "a two-step instruction takes seconds to read";
    // A reading that is cut off names the time of the cut, and the one replacing it starts at that
    // same time: 2000 for both when the next instruction arrives. Dropped messages are simply
    // absent from the expected readings, so WELL_DONE given at 1000 does not appear there.
    const std::vector<Script> scripts = {
        {"a message waits for the instruction it follows",
         {instruction(0, INSTRUCTION), message(1500, WELL_DONE)},
         {{INSTRUCTION, 0, std::nullopt}, {WELL_DONE, instruction_end, std::nullopt}}},
        {"only the newest message waits",
         {instruction(0, INSTRUCTION), message(1000, WELL_DONE), message(1500, WRONG)},
         {{INSTRUCTION, 0, std::nullopt}, {WRONG, instruction_end, std::nullopt}}},
        {"the next instruction cuts the reading off and drops the waiting message",
         {instruction(0, INSTRUCTION), message(1000, WELL_DONE),
          instruction(2000, NEXT_INSTRUCTION)},
         {{INSTRUCTION, 0, 2000}, {NEXT_INSTRUCTION, 2000, std::nullopt}}},
        {"a message after the reading has ended is read at once",
         {instruction(0, INSTRUCTION), message(8000, WRONG)},
         {{INSTRUCTION, 0, std::nullopt}, {WRONG, 8000, std::nullopt}}},
        {"a message cuts off no message: the newer one waits its turn",
         {instruction(0, INSTRUCTION), message(8000, WRONG), message(8500, WELL_DONE)},
         {{INSTRUCTION, 0, std::nullopt},
          {WRONG, 8000, std::nullopt},
          {WELL_DONE, 8000 + RecordingVoice::reading_ms(WRONG), std::nullopt}}},
        {"다시 듣기 reads the instruction again from its start",
         {instruction(0, INSTRUCTION), message(1000, WELL_DONE), replay(2000)},
         {{INSTRUCTION, 0, 2000}, {INSTRUCTION, 2000, std::nullopt}}},
        {"the menu silences the voice",
         {instruction(0, INSTRUCTION), message(1000, WELL_DONE), stop(3000)},
         {{INSTRUCTION, 0, 3000}}},
        {"the level's summary lets the last message finish, with nothing to read again",
         {instruction(0, INSTRUCTION), message(1000, WELL_DONE), board_gone(2000), replay(2500)},
         {{INSTRUCTION, 0, std::nullopt}, {WELL_DONE, instruction_end, std::nullopt}}},
    };
    for (const Script& script : scripts) {
        SCOPED_TRACE(script.name);
        const std::vector<RecordingVoice::Reading> readings = play(script);
        // A dropped message that was read after all shows up here as an extra reading. The
        // assertion also ends the test before the loop below could index past the expected
        // readings.
        ASSERT_EQ(readings.size(), script.readings.size());
        for (std::size_t i = 0; i < readings.size(); ++i) {
            SCOPED_TRACE(i);
            const Expected& expected = script.readings[i];
            EXPECT_EQ(readings[i].text, expected.text);
            // Moves and polls happen on frames: within one frame of the time named.
            EXPECT_NEAR(readings[i].start_ms, expected.start_ms, FRAME_MS);
            // Compared separately from the time, because a reading cut off where none was
            // expected, or the reverse, would otherwise slip past the guarded check below.
            EXPECT_EQ(readings[i].cut_at_ms.has_value(), expected.cut_at_ms.has_value());
            if (readings[i].cut_at_ms && expected.cut_at_ms) {
                EXPECT_NEAR(*readings[i].cut_at_ms, *expected.cut_at_ms, FRAME_MS);
            }
        }
    }
}

TEST(VoiceReader, AnEmptyTextIsNotRead) {
    RecordingVoice voice;
    VoiceReader reader(voice.engine());
    reader.instruction("");
    reader.message("");
    // With only an empty instruction given, a replay has nothing to read either. The poll after it
    // gives a wrongly stored empty message its chance to start.
    reader.replay();
    reader.poll();
    EXPECT_TRUE(voice.readings.empty());
}

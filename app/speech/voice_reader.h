// Reading the board aloud: the option "소리로 듣기". Each new instruction is read at once, cutting
// off whatever is still being read; a message is read after the reading in progress (the
// instruction it follows), never once the next instruction has come, and only the newest message
// waits, as only the newest one is on the screen. "다시 듣기" reads the instruction again.
//
// The reader keeps that order itself and hands the platform's voice one text at a time, because a
// queue left to the speech service falls behind a quick player: three quick instructions and it
// reads the second while the third is shown. The voice (speech-dispatcher, SAPI, or a recorder in
// the tests) is a `VoiceEngine`; the reader knows no platform and no clock.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

// The platform's voice. An engine whose functions are unset has no voice at all.
struct VoiceEngine {
    // Whether a Korean voice is there to read with, or nothing while that is still being found
    // out: a speech service may take seconds to list its voices, and the game does not wait.
    std::function<std::optional<bool>()> korean_voice;
    // Starts reading a text now, cutting off whatever is being read.
    std::function<void(const std::string& text)> speak;
    // Stops reading and drops whatever was still to be read.
    std::function<void()> cancel;
    // Whether the text last handed over is still being read.
    std::function<bool()> speaking;

    bool exists() const { return korean_voice && speak && cancel && speaking; }
};

class VoiceReader {
public:
    explicit VoiceReader(VoiceEngine engine) : engine_(std::move(engine)) {}

    // A new instruction on the board: read at once, in place of whatever was being read or
    // waiting.
    void instruction(const std::string& text);
    // A message: read now when nothing is being read, else once the reading in progress ends, in
    // place of any message that was waiting.
    void message(const std::string& text);
    // "다시 듣기": the instruction on the board again, from its start.
    void replay();
    // The board has gone (a level's summary): nothing is cut off, but there is no instruction to
    // read again.
    void board_gone();
    // Silence: the menu, or the option turned off.
    void stop();
    // Once a frame: the waiting message, when the reading before it has ended.
    void poll();

    const std::string& instruction_text() const { return instruction_; }

private:
    void read(const std::string& text);

    VoiceEngine engine_;
    std::string instruction_;
    std::string waiting_message_;
    // Whether a text was handed over and not yet seen to end.
    bool reading_ = false;
};

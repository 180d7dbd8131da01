/*
 * Hands the engine one text at a time and holds back at most one message. read() marks a reading
 * as under way until poll() sees the voice fall silent or stop() ends it, so a held message is
 * heard only if poll() keeps being called.
 */
#include "speech/voice_reader.h"

void VoiceReader::read(const std::string& text) {
    engine_.speak(text);
    reading_ = true;
}

void VoiceReader::instruction(const std::string& text) {
    instruction_ = text;
    waiting_message_.clear();
    if (!text.empty()) {
        read(text);
    }
}

void VoiceReader::message(const std::string& text) {
    if (text.empty()) {
        return;
    }
    if (reading_ && engine_.speaking()) {
        waiting_message_ = text;
        return;
    }
    read(text);
}

void VoiceReader::replay() {
    if (instruction_.empty()) {
        return;
    }
    waiting_message_.clear();
    read(instruction_);
}

void VoiceReader::board_gone() {
    instruction_.clear();
}

void VoiceReader::stop() {
    instruction_.clear();
    waiting_message_.clear();
    if (reading_) {
        engine_.cancel();
        reading_ = false;
    }
}

void VoiceReader::poll() {
    if (!reading_ || engine_.speaking()) {
        return;
    }
    reading_ = false;
    if (!waiting_message_.empty()) {
        const std::string message = std::move(waiting_message_);
        // A moved-from string has no promised content, so this is what really empties the slot and
        // keeps the message from being read twice.
        waiting_message_.clear();
        read(message);
    }
}

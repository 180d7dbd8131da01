// A voice for tests: it reads at the pace of a clear, unhurried Korean voice (about four
// syllables a second, with a pause at each comma and full stop) on the test's own clock, and
// records what it read, when, and when it was cut off.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "speech/voice_reader.h"

struct RecordingVoice {
    struct Reading {
        std::string text;
        double start_ms = 0;
        double end_ms = 0;
        std::optional<double> cut_at_ms;
    };

    static constexpr double SYLLABLE_MS = 230;
    static constexpr double PAUSE_MS = 300;

    // How long the text takes to read out whole.
    static double reading_ms(const std::string& text) {
        double ms = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto byte = static_cast<unsigned char>(text[i]);
            // A Hangul syllable is three bytes from EA B0 80 (가) to ED 9E A3 (힣).
            if (byte >= 0xEA && byte <= 0xED) {
                ms += SYLLABLE_MS;
                i += 2;
            } else if (byte == ',' || byte == '.') {
                ms += PAUSE_MS;
            }
        }
        return ms;
    }

    bool speaking() const {
        return !readings.empty() && !readings.back().cut_at_ms && readings.back().end_ms > now_ms;
    }

    void cut_off() {
        if (speaking()) {
            readings.back().cut_at_ms = now_ms;
        }
    }

    VoiceEngine engine() {
        return {[this] { return korean; },
                [this](const std::string& text) {
                    cut_off();
                    readings.push_back({text, now_ms, now_ms + reading_ms(text), std::nullopt});
                },
                [this] { cut_off(); }, [this] { return speaking(); }};
    }

    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const Reading& reading : readings) {
            out.push_back(reading.text);
        }
        return out;
    }

    double now_ms = 0;
    // Whether it has a Korean voice; nothing while it is still looking.
    std::optional<bool> korean = true;
    std::vector<Reading> readings;
};

// speech-dispatcher through libspeechd: one connection, opened when a Korean voice is first
// asked for (starting the service if it is not running), closed with the game. Opening it lists
// the service's voices, which takes espeak-ng seconds (it offers thousands), so it is done on a
// thread of its own while the game goes on.
#include <libspeechd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "speech/platform_voice.h"

namespace {

// The newest message the service has said it finished or dropped. libspeechd calls its
// notification callbacks on its own thread with no pointer of the caller's, so the one connection
// of the game reports here. Messages are numbered in the order they are handed over and every
// text cuts off the ones before it, so one number says whether the last one is still being read.
std::atomic<std::size_t> newest_finished_message{0};

void note_finished(std::size_t message_id, std::size_t /*client_id*/,
                   SPDNotificationType /*state*/) {
    std::size_t seen = newest_finished_message.load();
    while (seen < message_id && !newest_finished_message.compare_exchange_weak(seen, message_id)) {
    }
}

bool is_korean(const SPDVoice& voice) {
    const std::string_view language = voice.language != nullptr ? voice.language : "";
    return language == "ko" || language.starts_with("ko-") || language.starts_with("ko_");
}

// What the opening thread and the game share. The game may end while the thread still waits on
// a service that does not answer: it then leaves the thread to close what it opens, rather than
// wait for it.
struct Opening {
    std::mutex mutex;
    SPDConnection* connection = nullptr;
    bool finished = false;
    bool abandoned = false;
};

bool choose_korean_voice(SPDConnection* connection) {
    SPDVoice** voices = spd_list_synthesis_voices(connection);
    bool found = false;
    for (SPDVoice** voice = voices; voice != nullptr && *voice != nullptr; ++voice) {
        if (is_korean(**voice)) {
            found = true;
            break;
        }
    }
    free_spd_voices(voices);
    return found && spd_set_language(connection, "ko") == 0;
}

SPDConnection* open_korean_connection() {
    char* error = nullptr;
    SPDConnection* connection =
        spd_open2("dalvo_41", "instructions", nullptr, SPD_MODE_THREADED, nullptr, 1, &error);
    std::free(error);
    if (connection == nullptr) {
        return nullptr;
    }
    if (!choose_korean_voice(connection)) {
        spd_close(connection);
        return nullptr;
    }
    // A little slower than the service's usual pace, as the page reads.
    spd_set_voice_rate(connection, -15);
    connection->callback_end = note_finished;
    connection->callback_cancel = note_finished;
    spd_set_notification_on(connection, SPD_END);
    spd_set_notification_on(connection, SPD_CANCEL);
    return connection;
}

class SpeechDispatcher {
public:
    SpeechDispatcher() = default;
    SpeechDispatcher(const SpeechDispatcher&) = delete;
    SpeechDispatcher& operator=(const SpeechDispatcher&) = delete;
    ~SpeechDispatcher() {
        if (connection_ != nullptr) {
            spd_cancel(connection_);
            spd_close(connection_);
            return;
        }
        if (!opening_) {
            return;
        }
        const std::lock_guard lock(opening_->mutex);
        if (opening_->connection != nullptr) {
            spd_close(opening_->connection);
        }
        opening_->abandoned = true;
    }

    std::optional<bool> korean_voice() {
        if (!opening_) {
            start_opening();
        }
        if (!answer_) {
            const std::lock_guard lock(opening_->mutex);
            if (opening_->finished) {
                connection_ = opening_->connection;
                opening_->connection = nullptr;
                answer_ = connection_ != nullptr;
            }
        }
        return answer_;
    }

    void speak(const std::string& text) {
        if (connection_ == nullptr) {
            return;
        }
        spd_cancel(connection_);
        const int id = spd_say(connection_, SPD_TEXT, text.c_str());
        last_message_ = id > 0 ? static_cast<std::size_t>(id) : 0;
    }

    // A message dropped before it began may never be reported: it is taken as ended here.
    void cancel() {
        if (connection_ != nullptr) {
            spd_cancel(connection_);
        }
        last_message_ = 0;
    }

    bool speaking() const {
        return connection_ != nullptr && last_message_ > newest_finished_message.load();
    }

private:
    void start_opening() {
        opening_ = std::make_shared<Opening>();
        std::thread([opening = opening_] {
            SPDConnection* connection = open_korean_connection();
            const std::lock_guard lock(opening->mutex);
            if (opening->abandoned) {
                if (connection != nullptr) {
                    spd_close(connection);
                }
                return;
            }
            opening->connection = connection;
            opening->finished = true;
        }).detach();
    }

    std::shared_ptr<Opening> opening_;
    std::optional<bool> answer_;
    // The game's own connection, once the opening has handed it over.
    SPDConnection* connection_ = nullptr;
    std::size_t last_message_ = 0;
};

}  // namespace

VoiceEngine platform_voice() {
    auto service = std::make_shared<SpeechDispatcher>();
    return {[service] { return service->korean_voice(); },
            [service](const std::string& text) { service->speak(text); },
            [service] { service->cancel(); }, [service] { return service->speaking(); }};
}

// The real speech-dispatcher with espeak-ng's Korean voice, started for the test on a socket of
// its own and playing into a file instead of a sound card: the game's voice finds the Korean
// voice, reads an instruction at about the pace the recording voice of the other tests assumes,
// and reports the end of a reading, also of one cut off by the next. Skipped, saying why, where
// the game was built without speech-dispatcher or the machine has no server or Korean voice.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "game_driver.h"
#include "recording_voice.h"
#include "speech/platform_voice.h"

namespace fs = std::filesystem;

namespace {

const fs::path SERVER = "/usr/bin/speech-dispatcher";
const fs::path MODULE_CONFIG = "/etc/speech-dispatcher/modules/espeak-ng.conf";

// A server of the test's own, its sound written to `sound` as a WAV stream.
class PrivateServer {
public:
    explicit PrivateServer(const fs::path& dir)
        : socket(dir / "speechd.sock"), sound(dir / "voice.wav") {
        const fs::path config = dir / "config";
        fs::create_directories(config / "modules");
        fs::copy_file(MODULE_CONFIG, config / "modules" / "espeak-ng.conf");
        std::ofstream(config / "speechd.conf")
            << "LogLevel 3\n"
            << "LogDir \"" << (dir / "log").string() << "\"\n"
            << "AudioOutputMethod \"alsa\"\n"
            << "AudioALSADevice \"dalvo_capture\"\n"
            << "AddModule \"espeak-ng\" \"sd_espeak-ng\" \"espeak-ng.conf\"\n"
            << "DefaultModule espeak-ng\n";
        fs::create_directories(dir / "log");
        const fs::path alsa = dir / "asound.conf";
        std::ofstream(alsa) << "pcm.null { type null }\n"
                            << "pcm.dalvo_capture { type file slave.pcm \"null\" file \""
                            << sound.string() << "\" format \"wav\" }\n";
        pid = fork();
        if (pid == 0) {
            setenv("ALSA_CONFIG_PATH", alsa.c_str(), 1);
            // A pid file of its own: a server of the user's may be running beside it.
            const fs::path pid_file = dir / "speechd.pid";
            execl(SERVER.c_str(), SERVER.c_str(), "-C", config.c_str(), "-c", "unix_socket", "-S",
                  socket.c_str(), "-P", pid_file.c_str(), "-t", "20", "-l", "3",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 100 && !fs::exists(socket); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;
    ~PrivateServer() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }

    // The seconds of sound played so far: 16-bit samples after the 44 bytes of the WAV header.
    double seconds_played() const {
        std::ifstream in(sound, std::ios::binary);
        unsigned char header[44] = {};
        if (!in.read(reinterpret_cast<char*>(header), sizeof header)) {
            return 0;
        }
        const std::uint32_t rate = header[24] | header[25] << 8 | header[26] << 16 |
                                   static_cast<std::uint32_t>(header[27]) << 24;
        const int channels = header[22];
        std::error_code error;
        const auto size = fs::file_size(sound, error);
        if (error || rate == 0 || channels == 0) {
            return 0;
        }
        return static_cast<double>(size - sizeof header) / (2.0 * channels * rate);
    }

    fs::path socket;
    fs::path sound;
    pid_t pid = -1;
};

// Waits up to `seconds` for the voice to finish what it reads; false if it never said so.
bool reading_ends(const VoiceEngine& voice, int seconds) {
    for (int i = 0; i < seconds * 20; ++i) {
        if (!voice.speaking()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return !voice.speaking();
}

}  // namespace

TEST(SpeechDispatcher, ReadsAnInstructionInKoreanAtASpeakersPace) {
#if defined(__SANITIZE_ADDRESS__)
    // Started from the sanitizer build, the service never answered the voice lookup; the test is
    // of the service, and the plain build's suite runs it.
    GTEST_SKIP() << "the real speech-dispatcher is not run under the sanitizers";
#endif
    if (!platform_voice().exists()) {
        GTEST_SKIP() << "this build has no speech-dispatcher (libspeechd-dev was not installed)";
    }
    if (!fs::exists(SERVER) || !fs::exists(MODULE_CONFIG)) {
        GTEST_SKIP() << "no speech-dispatcher with espeak-ng here: apt-get install "
                        "speech-dispatcher speech-dispatcher-espeak-ng espeak-ng";
    }
    const PrivateServer server(fresh_test_dir("speechd"));
    ASSERT_TRUE(fs::exists(server.socket)) << "speech-dispatcher did not start";
    setenv("SPEECHD_ADDRESS", ("unix_socket:" + server.socket.string()).c_str(), 1);
    const VoiceEngine voice = platform_voice();
    std::optional<bool> korean = voice.korean_voice();
    EXPECT_FALSE(korean) << "the game does not wait while the service lists its voices";
    // Listing the service's thousands of voices takes seconds, far more on a loaded machine or
    // under the sanitizers: the bound is for a service that never answers.
    for (int i = 0; i < 2400 && !korean; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        korean = voice.korean_voice();
    }
    unsetenv("SPEECHD_ADDRESS");
    ASSERT_TRUE(korean) << "no answer within 120 s";
    if (!*korean) {
        GTEST_SKIP() << "speech-dispatcher runs but offers no Korean voice";
    }

    const std::string prompt = "먼저 파란 컵, 그다음 노란 책 눌러 주세요.";
    voice.speak(prompt);
    EXPECT_TRUE(voice.speaking());
    ASSERT_TRUE(reading_ends(voice, 60)) << "the end of the reading was never reported";
    const double seconds = server.seconds_played();
    const double assumed = RecordingVoice::reading_ms(prompt) / 1000;
    RecordProperty("seconds_read", std::to_string(seconds));
    RecordProperty("seconds_assumed", std::to_string(assumed));
    EXPECT_GT(seconds, assumed * 0.6) << "read far faster than the other tests assume";
    EXPECT_LT(seconds, assumed * 1.5) << "read far slower than the other tests assume";

    // A reading cut off by the next: the voice reports the end of the last one.
    voice.speak(
        "먼저 노란 우산, 그다음 빨간 책, 세 번째로 초록 책, 마지막으로 빨간 모자 눌러 주세요.");
    voice.speak("잘하셨습니다.");
    EXPECT_TRUE(voice.speaking());
    EXPECT_TRUE(reading_ends(voice, 60)) << "a reading after a cut-off one never ended";
    voice.speak(prompt);
    voice.cancel();
    EXPECT_TRUE(reading_ends(voice, 10));
}

// A service that takes the connection and never answers: the game neither waits for it while it
// plays nor when it ends.
TEST(SpeechDispatcher, AServiceThatNeverAnswersHoldsNothingUp) {
    if (!platform_voice().exists()) {
        GTEST_SKIP() << "this build has no speech-dispatcher (libspeechd-dev was not installed)";
    }
    const fs::path socket_path = fresh_test_dir("silent") / "speechd.sock";
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    setenv("SPEECHD_ADDRESS", ("unix_socket:" + socket_path.string()).c_str(), 1);

    const auto started = std::chrono::steady_clock::now();
    {
        const VoiceEngine voice = platform_voice();
        for (int frame = 0; frame < 30; ++frame) {
            EXPECT_FALSE(voice.korean_voice()) << "no answer, so not known";
            voice.speak("잘하셨습니다.");
            EXPECT_FALSE(voice.speaking());
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
    }
    const auto took = std::chrono::steady_clock::now() - started;
    unsetenv("SPEECHD_ADDRESS");
    close(listener);
    EXPECT_LT(took, std::chrono::seconds(3)) << "half a second of frames, then the end";
}

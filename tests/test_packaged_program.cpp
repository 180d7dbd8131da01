// The packaged program itself, started with no usable font anywhere: it still runs, shows its
// title and ends cleanly when the desktop closes it. Seconds of a real process each time, so it
// runs with the desktop tests rather than in the inner loop.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "test_files.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

void write_text(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << text;
}

}  // namespace

namespace {

// The packaged program, copied into a directory of its own with the given files beside it,
// started under the dummy video driver with no installed fonts at all, then closed the way a
// desktop closes a window. The exit status, or -1 when it did not end.
struct ProgramRun {
    int exit_status = -1;
    bool ran_until_closed = false;
    std::string output;
};

ProgramRun run_packaged_program(const fs::path& dir) {
    const fs::path exe = dir / "dalvo_41";
    fs::copy_file(DALVO_GAME_EXE, exe, fs::copy_options::overwrite_existing);
    write_text(dir / "fonts.conf",
               "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
               "<fontconfig><cachedir>" +
                   (dir / "fontcache").string() + "</cachedir></fontconfig>\n");
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        env.emplace_back(*entry);
    }
    for (const std::string& setting : std::vector<std::string>{
             "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
             "FONTCONFIG_FILE=" + (dir / "fonts.conf").string(), "HOME=" + dir.string(),
             "XDG_DATA_HOME=" + (dir / "data").string()}) {
        env.push_back(setting);
    }
    std::vector<char*> envp;
    envp.reserve(env.size() + 1);
    for (std::string& entry : env) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::string program = exe.string();
    char* argv[] = {program.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string output_file = (dir / "output.txt").string();
    posix_spawn_file_actions_addopen(&actions, 1, output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ProgramRun run;
    if (spawned != 0) {
        ADD_FAILURE() << "the program did not start";
        return run;
    }
    // The banner comes once SDL is up and handles the close signal; then the menu runs a while.
    const auto started = std::chrono::steady_clock::now();
    while (read_file(output_file).find("현재 플랫폼") == std::string::npos &&
           std::chrono::steady_clock::now() - started < 20s) {
        std::this_thread::sleep_for(20ms);
    }
    std::this_thread::sleep_for(700ms);
    int status = 0;
    run.ran_until_closed = waitpid(pid, &status, WNOHANG) == 0;
    kill(pid, SIGTERM);
    const auto closing = std::chrono::steady_clock::now();
    pid_t ended = 0;
    while ((ended = waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() - closing < 20s) {
        std::this_thread::sleep_for(20ms);
    }
    if (ended == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    } else if (WIFEXITED(status)) {
        run.exit_status = WEXITSTATUS(status);
    }
    run.output = read_file(output_file);
    return run;
}

}  // namespace

TEST(FontFaults, ThePackagedProgramRunsWithNoUsableFontAnywhere) {
    struct Case {
        std::string name;
        std::vector<std::pair<std::string, std::string>> files;
    };
    const Case cases[] = {
        {"no font file and no installed font", {}},
        {"only a first candidate that is not a font",
         {{"assets/fonts/malgun.ttf", "not a font"}, {"malgun.ttf", read_file(DALVO_TEST_FONT)}}},
        {"only a broken shipped font", {{"assets/fonts/NotoSansCJKkr-Game.otf", "not a font"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = fresh_test_dir(std::to_string(&c - cases));
        for (const auto& [file, text] : c.files) {
            write_text(dir / file, text);
        }
        const ProgramRun run = run_packaged_program(dir);
        EXPECT_TRUE(run.ran_until_closed) << run.output;
        EXPECT_EQ(run.exit_status, 0) << run.output;
        EXPECT_NE(run.output.find("지시 따르기"), std::string::npos) << run.output;
    }
}

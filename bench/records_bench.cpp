// How long the records screen takes to open on years of records: the real game headless, its log
// folder seeded with daily play (one game of 20 levels a day) for one player or twelve, over one
// year or five. Each size runs in a process of its own, so that its memory is its own: the time
// from the key press to the end of the frame that shows the screen (pressed once the menu has
// shown for a second, as a player would), its month view and "모두 보기", the slowest of a few
// opens, and the process's peak memory, each beside its budget. Then, unjudged, an open after a
// file was changed behind the game's back (a row added by hand), which reads the records afresh.
// --quick judges with margins wide enough for a busy machine.
//
//   dalvo_records_bench [--quick]
#include <sys/wait.h>
#include <unistd.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "constants.h"
#include "game.h"
#include "shared_session_logger.h"

namespace {

// What a player would notice: a screen that takes longer than this after the key.
constexpr double OPEN_BUDGET_MS = 100.0;
constexpr double MEMORY_BUDGET_MB = 60.0;

struct Size {
    const char* name;
    int players;
    int years;
};
constexpr Size SIZES[] = {
    {"1 player, 5 years", 1, 5}, {"12 players, 1 year", 12, 1}, {"12 players, 5 years", 12, 5}};

// Daily play up to 19 December 2026 for each player: a session row and its 20 level rows.
void seed(const std::filesystem::path& dir, const Size& size) {
    std::filesystem::create_directories(dir);
    std::ofstream sessions(dir / session_log_file_name(Game::SESSION_NAME), std::ios::binary);
    std::ofstream levels(dir / std::string(Game::LEVELS_FILE), std::ios::binary);
    sessions << "game,status,started_at,ended_at,duration_seconds,language,levels_cleared,"
                "correct_actions,wrong_actions,hints_used,restarts,score\r\n";
    levels << LEVELS_HEADER;
    using namespace std::chrono;
    const sys_days last{2026y / December / 19};
    const int days = 365 * size.years;
    for (int back = days - 1; back >= 0; --back) {
        const year_month_day day{last - std::chrono::days{back}};
        for (int player = 0; player < size.players; ++player) {
            char start[32];
            std::snprintf(start, sizeof start, "%04d-%02u-%02u %02d:%02d:00",
                          static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                          static_cast<unsigned>(day.day()), 9 + player / 6, (player % 6) * 10);
            std::string session_start = start;
            session_start[10] = 'T';
            sessions << Game::SESSION_NAME << ",completed," << session_start << "," << session_start
                     << ",1500,ko,20,240,12,0,0,240\r\n";
            const std::string id = player == 0 ? "" : ",p" + std::to_string(player);
            const std::string name = player == 0 ? "기본" : "이름" + std::to_string(player);
            for (int level = 1; level <= TOTAL_LEVELS; ++level) {
                const int steps = level <= 7 ? 2 : level <= 14 ? 3 : 4;
                levels << start << "," << name << "," << level << "," << steps << ","
                       << (level <= 7 ? 8 : 12) << "," << steps * TRIALS_PER_LEVEL << ","
                       << (back + level) % 3 << ",예,75" << id << "\r\n";
            }
        }
    }
}

double peak_mb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) {
            return std::atof(line.c_str() + 6) / 1024.0;
        }
    }
    return 0;
}

void press(Game& game, SDL_Keycode key) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    event.key.windowID = SDL_GetWindowID(game.window());
    SDL_PushEvent(&event);
}

// The slowest of `opens` frames that take `key`, in milliseconds.
double slowest(Game& game, SDL_Keycode key, SDL_Keycode after, int opens) {
    double most = 0;
    for (int i = 0; i < opens; ++i) {
        const auto started = std::chrono::steady_clock::now();
        press(game, key);
        game.run_frame();
        most = std::max(most, std::chrono::duration<double, std::milli>(
                                  std::chrono::steady_clock::now() - started)
                                  .count());
        if (after != SDLK_UNKNOWN) {
            press(game, after);
            game.run_frame();
        }
    }
    return most;
}

int run_size(const Size& size, int opens, double margin) {
    char pattern[] = "/tmp/dalvo_records_bench.XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        return 2;
    }
    const std::filesystem::path root = pattern;
    seed(root / "logs", size);
    std::uintmax_t bytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root / "logs")) {
        bytes += entry.file_size();
    }
    double records = 0;
    double month = 0;
    double everyone = 0;
    double afresh = 0;
    {
        GameSetup setup;
        setup.log_dir = root / "logs";
        setup.fallback_log_dir = root / "fallback";
        setup.font_loader = [](int font_size) -> std::unique_ptr<Font> {
            return load_ui_font_from(font_size, FontSources{std::nullopt, {}, DALVO_BENCH_FONT});
        };
        setup.records_clock = [] {
            using namespace std::chrono;
            return LocalTime{local_days{2026y / December / 19} + hours{12}};
        };
        setup.pacing = false;
        Game game(settings_for_screen({1440, 900}), std::move(setup));
        game.run_frame();
        // A player reads the menu for a moment before pressing R; the game reads the records
        // meanwhile.
        const auto menu_shown = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - menu_shown < std::chrono::seconds(1)) {
            game.run_frame();
            SDL_Delay(16);
        }
        records = slowest(game, SDLK_r, SDLK_ESCAPE, opens);
        press(game, SDLK_r);
        game.run_frame();
        month = slowest(game, SDLK_2, SDLK_1, opens);
        everyone = slowest(game, SDLK_5, SDLK_1, opens);
        press(game, SDLK_ESCAPE);
        game.run_frame();
        std::ofstream(root / "logs" / session_log_file_name(Game::SESSION_NAME),
                      std::ios::binary | std::ios::app)
            << Game::SESSION_NAME
            << ",stopped,2026-12-19T18:00:00,2026-12-19T18:05:00,300,ko,0,8,0,"
               "0,0,8\r\n";
        afresh = slowest(game, SDLK_r, SDLK_ESCAPE, 1);
    }
    const double memory = peak_mb();
    std::filesystem::remove_all(root);
    const auto verdict = [](double value, double budget) {
        return value <= budget ? "met" : "MISSED";
    };
    std::printf("%-20s %6.1f MB of records\n", size.name, static_cast<double>(bytes) / 1e6);
    std::printf("  records screen   %7.1f ms  (budget %.0f ms) %s\n", records, OPEN_BUDGET_MS,
                verdict(records, OPEN_BUDGET_MS));
    std::printf("  month view       %7.1f ms  (budget %.0f ms) %s\n", month, OPEN_BUDGET_MS,
                verdict(month, OPEN_BUDGET_MS));
    std::printf("  모두 보기        %7.1f ms  (budget %.0f ms) %s\n", everyone, OPEN_BUDGET_MS,
                verdict(everyone, OPEN_BUDGET_MS));
    std::printf("  peak memory      %7.1f MB  (budget %.0f MB) %s\n", memory, MEMORY_BUDGET_MB,
                verdict(memory, MEMORY_BUDGET_MB));
    std::printf("  read afresh      %7.1f ms  (a file changed behind the game's back)\n", afresh);
    std::fflush(stdout);
    const bool met = records <= OPEN_BUDGET_MS * margin && month <= OPEN_BUDGET_MS * margin &&
                     everyone <= OPEN_BUDGET_MS * margin && memory <= MEMORY_BUDGET_MB;
    return met ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const bool quick = argc > 1 && std::string(argv[1]) == "--quick";
    int status = 0;
    for (const Size& size : SIZES) {
        // Each size in a child of its own: its memory is the game's with those records alone.
        const pid_t child = fork();
        if (child == 0) {
            std::_Exit(run_size(size, quick ? 2 : 5, quick ? 3.0 : 1.0));
        }
        int child_status = 0;
        if (child < 0 || waitpid(child, &child_status, 0) != child || !WIFEXITED(child_status) ||
            WEXITSTATUS(child_status) != 0) {
            status = 1;
        }
    }
    std::printf(status == 0 ? "records: every budget met\n" : "records: budgets missed\n");
    return status;
}

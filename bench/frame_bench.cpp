// The frame benchmark. It drives the real game (no frame pacing) through its screens and
// measures the CPU time of every frame, next to a baseline loop that only fills an empty frame
// and presents it the way the game does: frames that show what the window shows already, and
// frames that change (a press, a focus move, a message running out, the next instruction, the
// first frame of each screen). Every scenario reaches its state by play. In child processes of
// their own it times the start of a fresh process up to its first presented frame beside a bare
// SDL2 and SDL2_ttf program that shows one line of Korean, and takes the peak memory and threads
// of a whole 20-level game, with the system font and with the shipped one. In a real X server it
// also times changed frames in a window maximised to 2560 by 1440 and 3840 by 2160, and sets the
// present paths side by side. Every figure is judged against its budget; a missed budget makes
// the exit status 1.
//
//   dalvo_bench [--xvfb] [--quick]
//     headless under SDL's dummy video driver, or (--xvfb) in the X server of $DISPLAY;
//     --quick runs a few frames of every scenario and judges them with generous margins, so that
//     a busy machine passes and a broken build does not
#include <SDL.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "game.h"

extern char** environ;

namespace {

// The budgets, each said as what a player would notice. The quick run's margins are wide: they
// catch a build gone wrong, not a slow moment, and its frames are judged by their median, which a
// handful of them gives reliably.
struct Budgets {
    // A change of the whole screen (the next instruction) to the same screen drawn whole from
    // scratch: keeping what the window shows must never cost more than starting afresh.
    double whole_change_ratio;
    // Every frame of play, changed or not, to the baseline's median: a frame at 60 Hz on a PC
    // four times slower. A quarter of 16.7 ms is 8.5 times the baseline where these were set
    // (0.49 ms headless, the median of five runs); as a ratio it follows the machine's speed and
    // load.
    double frame_ratio;
    // A frame that shows what the window shows already, to the baseline's median: next to nothing.
    double unchanged_ratio;
    // Which of a scenario's frames is set against those: the 99th percentile, or the median.
    bool by_p99;
    // The first frame to that of the bare program.
    double first_frame_ratio;
    double rss_mb;
    long threads;
};
// One frame at 60 frames a second.
constexpr double FRAME_60HZ_US = 1e6 / 60;
// The quick run's frames are given a whole 60 Hz frame.
constexpr Budgets FULL_BUDGETS{1.3, 8.5, 0.1, true, 1.3, 60.0, 4};
constexpr Budgets QUICK_MARGINS{3.0, 32.0, 0.5, false, 3.0, 90.0, 8};

std::int64_t clock_ns(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// The game's own font lookup restricted to its last fallback, the font it ships with.
UIRenderer::FontLoader shipped_font_loader() {
    return [](int size) -> std::unique_ptr<Font> {
        return load_ui_font_from(size, FontSources{std::nullopt, {}, DALVO_BENCH_FONT});
    };
}

UIRenderer::FontLoader font_loader_named(std::string_view name) {
    return name == "system" ? ui_font_loader() : shipped_font_loader();
}

// A directory for the session logs of the benchmark's games, removed at the end.
class TempDir {
public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "dalvo_bench.XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::system_error(errno, std::generic_category(), "mkdtemp");
        }
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// One real game and the input a player would give it, pushed as SDL events.
class Player {
public:
    Player(DisplayMode screen, const std::filesystem::path& log_dir,
           UIRenderer::FontLoader font_loader)
        : fonts(std::move(font_loader)) {
        GameSetup setup;
        setup.log_dir = log_dir;
        setup.fallback_log_dir = log_dir / "fallback";
        setup.font_loader = fonts;
        setup.seed = 41;
        setup.pacing = false;
        game = std::make_unique<Game>(settings_for_screen(screen), std::move(setup));
        frame();
    }

    // One whole frame, as the desktop loop runs it.
    void frame() { game->run_frame(); }

    void key(SDL_Keycode sym) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.windowID = SDL_GetWindowID(game->window());
        event.key.state = SDL_PRESSED;
        event.key.keysym.sym = sym;
        SDL_PushEvent(&event);
    }

    void click_card(int index) {
        const Rect& rect = game->cell_rects().at(static_cast<std::size_t>(index));
        // A click comes in the window's pixels, which SDL maps back to the frame's; they differ
        // once the window is resized.
        int x = 0;
        int y = 0;
        SDL_RenderLogicalToWindow(game->game_window().renderer(),
                                  static_cast<float>(rect.centerx()),
                                  static_cast<float>(rect.centery()), &x, &y);
        SDL_Event event{};
        event.type = SDL_MOUSEBUTTONDOWN;
        event.button.windowID = SDL_GetWindowID(game->window());
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = SDL_PRESSED;
        event.button.x = x;
        event.button.y = y;
        SDL_PushEvent(&event);
    }

    // The screen's three fonts opened afresh: every text they draw is rendered anew, as it is
    // the first time, since the texts the game keeps are kept per font.
    void fresh_fonts() {
        UIRenderer& ui = game->ui_renderer();
        ui.font_large = fonts(ui.settings.FONT_SIZE_LARGE);
        ui.font_medium = fonts(ui.settings.FONT_SIZE_MEDIUM);
        ui.font_small = fonts(ui.settings.FONT_SIZE_SMALL);
    }

    // The window was uncovered: the next frame is drawn whole.
    void expose() {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = SDL_WINDOWEVENT_EXPOSED;
        event.window.windowID = SDL_GetWindowID(game->window());
        SDL_PushEvent(&event);
    }

    void wheel(int y) {
        SDL_Event event{};
        event.type = SDL_MOUSEWHEEL;
        event.wheel.windowID = SDL_GetWindowID(game->window());
        event.wheel.y = y;
        SDL_PushEvent(&event);
    }

    // Presses the instruction's cards in order, a frame each, and waits the feedback out.
    void play_trial() {
        const std::vector<int> sequence = game->level_manager().get_current_trial()->sequence;
        for (const int target : sequence) {
            click_card(target);
            frame();
        }
        while (game->state() == GAME_STATES.FEEDBACK) {
            frame();
        }
    }

    // Plays the level on the board to its end: the level's summary, or the game's after the last.
    void play_level() {
        while (game->state() == GAME_STATES.PLAYING) {
            play_trial();
        }
    }

    // A card that is neither found nor the one whose turn it is.
    int wrong_card() const {
        const Trial& trial = *game->level_manager().get_current_trial();
        for (int i = 0; i < static_cast<int>(trial.cells.size()); ++i) {
            if (!trial.cells[static_cast<std::size_t>(i)].found &&
                i != trial.sequence[static_cast<std::size_t>(trial.step)]) {
                return i;
            }
        }
        return 0;
    }

    void expect_state(std::string_view state) const {
        if (game->state() != state) {
            std::fprintf(stderr, "dalvo_bench: expected the state %s, the game is in %s\n",
                         std::string(state).c_str(), game->state().c_str());
            std::exit(1);
        }
    }

    UIRenderer::FontLoader fonts;
    std::unique_ptr<Game> game;
};

// What SDL itself costs for one frame: the background filled and presented as the game does.
void baseline_frame(Game& game) {
    SDL_Surface* screen = game.game_window().frame();
    SDL_FillRect(
        screen, nullptr,
        SDL_MapRGB(screen->format, COLORS.BACKGROUND.r, COLORS.BACKGROUND.g, COLORS.BACKGROUND.b));
    game.game_window().present();
}

enum class Kind {
    baseline,
    // The frame shows what the window shows already, as most frames of the running game do.
    unchanged,
    // Every measured frame differs from the one before it.
    changed,
};

struct Scenario {
    std::string name;
    // Brings a fresh game (on the menu) to the state that is measured.
    std::function<void(Player&)> setup;
    // Runs before every measured frame, unmeasured: keeps the state where it is measured, or
    // sets up the change the measured frame shows.
    std::function<void(Player&)> hold = [](Player&) {};
    Kind kind = Kind::unchanged;
    // For a change of the whole screen: the scenario that draws the same screen whole from
    // scratch, which it must not cost much more than.
    std::string same_screen_drawn_whole{};
};

// A new game from the menu, played up to the first board of the level `level_index`.
void start_game(Player& p, int level_index) {
    p.key(SDLK_SPACE);
    p.frame();
    for (int level = 0; level < level_index; ++level) {
        p.play_level();
        p.expect_state(GAME_STATES.LEVEL_COMPLETE);
        p.key(SDLK_SPACE);
        p.frame();
    }
    p.expect_state(GAME_STATES.PLAYING);
}

// Plays on, unmeasured, until the board waits for a press: messages run out, a level's summary
// is left for the next level, a finished game starts again.
void until_playing(Player& p) {
    Game& game = *p.game;
    while (game.state() != GAME_STATES.PLAYING) {
        if (game.state() == GAME_STATES.FEEDBACK) {
            p.frame();
        } else {
            p.key(SDLK_SPACE);
            p.frame();
        }
    }
}

// A press on the card whose turn it is.
Scenario press(std::string name, int level_index) {
    return {std::move(name), [=](Player& p) { start_game(p, level_index); },
            [](Player& p) {
                until_playing(p);
                p.click_card(p.game->level_manager().get_current_trial()->sequence.at(
                    static_cast<std::size_t>(p.game->level_manager().get_current_trial()->step)));
            },
            Kind::changed};
}

// Presses the rest of the instruction's cards, a frame each, and runs its last message out to
// its final frame.
void finish_instruction(Player& p) {
    const Trial& trial = *p.game->level_manager().get_current_trial();
    for (std::size_t i = static_cast<std::size_t>(trial.step); i < trial.sequence.size(); ++i) {
        p.click_card(trial.sequence[i]);
        p.frame();
    }
    while (p.game->feedback_timer() > 1) {
        p.frame();
    }
}

// The last card of an instruction was pressed; its message runs out and the next instruction
// takes the board. A level's last instruction is played through unmeasured: its end is the
// level's summary, with the level's records written, not a next instruction.
Scenario next_instruction(std::string name, int level_index, std::string drawn_whole) {
    return {std::move(name), [=](Player& p) { start_game(p, level_index); },
            [](Player& p) {
                until_playing(p);
                const LevelManager& levels = p.game->level_manager();
                if (levels.current_trial == levels.trials.size() - 1) {
                    finish_instruction(p);
                    p.frame();
                    until_playing(p);
                }
                finish_instruction(p);
            },
            Kind::changed, std::move(drawn_whole)};
}

std::vector<Scenario> scenarios() {
    std::vector<Scenario> list;
    list.push_back({"baseline (fill + present)", [](Player&) {}, [](Player&) {}, Kind::baseline});
    list.push_back({"menu", [](Player& p) { p.expect_state(GAME_STATES.MENU); }});
    list.push_back({"board 8, focus on card 2", [](Player& p) {
                        start_game(p, 0);
                        p.key(SDLK_RIGHT);
                        p.frame();
                    }});
    // The toast shows for 60 frames after a press; the hold keeps it up for the whole run.
    list.push_back({"board 12", [](Player& p) { start_game(p, 7); }});
    list.push_back({"board 12 + toast, focus on card 6",
                    [](Player& p) {
                        start_game(p, 7);
                        p.key(SDLK_RIGHT);
                        p.key(SDLK_DOWN);
                        p.frame();
                        p.click_card(p.wrong_card());
                        p.frame();
                        p.expect_state(GAME_STATES.PLAYING);
                    },
                    // A wrong press again before the message runs out.
                    [](Player& p) {
                        if (p.game->feedback_timer() < 5) {
                            p.click_card(p.wrong_card());
                            p.frame();
                        }
                    }});
    list.push_back({"level-complete summary", [](Player& p) {
                        start_game(p, 0);
                        p.play_level();
                        p.expect_state(GAME_STATES.LEVEL_COMPLETE);
                    }});
    list.push_back({"game-complete summary", [](Player& p) {
                        start_game(p, TOTAL_LEVELS - 1);
                        p.play_level();
                        p.expect_state(GAME_STATES.GAME_COMPLETE);
                    }});
    list.push_back({"guide, scrolled 4 lines", [](Player& p) {
                        p.key(SDLK_i);
                        p.frame();
                        p.wheel(-4);
                        p.frame();
                        p.expect_state(GAME_STATES.LICENSE);
                    }});
    const std::size_t steady = list.size();
    // The first frame of each screen: drawn whole, from what the game keeps.
    for (std::size_t i = 1; i < steady; ++i) {
        Scenario whole = list[i];
        whole.name += ", drawn whole";
        whole.hold = [hold = list[i].hold](Player& p) {
            hold(p);
            p.expose();
        };
        whole.kind = Kind::changed;
        list.push_back(std::move(whole));
    }
    // The same screens drawn whole from scratch, their texts rendered anew: what a whole-screen
    // change must not cost much more than.
    for (const std::size_t i : {std::size_t{2}, std::size_t{3}}) {
        Scenario scratch = list[i];
        scratch.name += ", drawn whole from scratch";
        scratch.hold = [hold = list[i].hold](Player& p) {
            hold(p);
            p.fresh_fonts();
            p.expose();
        };
        scratch.kind = Kind::changed;
        list.push_back(std::move(scratch));
    }
    list.push_back(press("press: card found + toast, board 8", 0));
    list.push_back(press("press: card found + toast, board 12", 7));
    list.push_back({"arrow key: focus moves, board 12", [](Player& p) { start_game(p, 7); },
                    [turn = std::make_shared<int>(0)](Player& p) {
                        p.key(++*turn % 2 == 0 ? SDLK_LEFT : SDLK_RIGHT);
                    },
                    Kind::changed});
    list.push_back({"toast runs out, board 12",
                    [](Player& p) {
                        start_game(p, 7);
                        p.click_card(p.wrong_card());
                        p.frame();
                    },
                    [](Player& p) {
                        if (p.game->feedback_timer() == 0) {
                            p.click_card(p.wrong_card());
                        }
                        while (p.game->feedback_timer() != 1) {
                            p.frame();
                        }
                    },
                    Kind::changed});
    list.push_back(next_instruction("next instruction, board 8", 0,
                                    "board 8, focus on card 2, drawn whole from scratch"));
    list.push_back(
        next_instruction("next instruction, board 12", 7, "board 12, drawn whole from scratch"));
    return list;
}

struct Stats {
    double median_us = 0;
    double p99_us = 0;
    double rep_min_us = 0;  // the spread: the lowest and highest median of one repetition
    double rep_max_us = 0;
};

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    return values[index];
}

struct Run {
    int warmup_frames;
    int repetitions;
    int frames_per_repetition;
};
// The full run's 15 repetitions make three rounds, of 300 frames each.
constexpr int REPETITIONS_PER_ROUND = 5;

struct Row {
    DisplayMode size;
    std::string name;
    Kind kind = Kind::unchanged;
    std::string same_screen_drawn_whole{};
    Stats stats;
    // The median and the 99th percentile to the median of the same size's baseline.
    double ratio = 0;
    double p99_ratio = 0;
};

std::vector<Row> measure_size(DisplayMode size, const Run& run, const std::filesystem::path& logs) {
    const std::vector<Scenario> list = scenarios();
    std::vector<std::unique_ptr<Player>> players;
    for (const Scenario& scenario : list) {
        players.push_back(std::make_unique<Player>(size, logs, shipped_font_loader()));
        scenario.setup(*players.back());
    }
    const auto one_frame = [&](std::size_t s) {
        Player& player = *players[s];
        list[s].hold(player);
        const std::int64_t start = clock_ns(CLOCK_THREAD_CPUTIME_ID);
        if (list[s].kind == Kind::baseline) {
            baseline_frame(*player.game);
        } else {
            player.frame();
        }
        const double us = static_cast<double>(clock_ns(CLOCK_THREAD_CPUTIME_ID) - start) / 1000.0;
        // A scenario measures the kind of frame it names, or nothing is worth reporting.
        if (list[s].kind != Kind::baseline &&
            player.game->last_draw_painted() != (list[s].kind == Kind::changed)) {
            std::fprintf(stderr, "dalvo_bench: a frame of \"%s\" was %s\n", list[s].name.c_str(),
                         list[s].kind == Kind::changed ? "skipped" : "painted");
            std::exit(1);
        }
        return us;
    };
    for (std::size_t s = 0; s < list.size(); ++s) {
        for (int i = 0; i < run.warmup_frames; ++i) {
            one_frame(s);
        }
    }
    // Repetitions go round all scenarios in turn, so that a noisy moment of the machine falls
    // on every scenario alike rather than on one.
    std::vector<std::vector<double>> samples(list.size());
    std::vector<std::vector<double>> rep_medians(list.size());
    // The 99th percentile of each round of repetitions: a moment when the machine was busy
    // elsewhere lifts the tail of one round, not the median of the rounds'.
    std::vector<std::vector<double>> round_p99s(list.size());
    const int per_round = std::min(run.repetitions, REPETITIONS_PER_ROUND);
    for (int rep = 0; rep < run.repetitions; ++rep) {
        for (std::size_t s = 0; s < list.size(); ++s) {
            std::vector<double> this_rep;
            this_rep.reserve(static_cast<std::size_t>(run.frames_per_repetition));
            for (int i = 0; i < run.frames_per_repetition; ++i) {
                this_rep.push_back(one_frame(s));
            }
            rep_medians[s].push_back(percentile(this_rep, 0.5));
            samples[s].insert(samples[s].end(), this_rep.begin(), this_rep.end());
            if ((rep + 1) % per_round == 0) {
                const auto round_size =
                    static_cast<std::ptrdiff_t>(per_round * run.frames_per_repetition);
                round_p99s[s].push_back(percentile(
                    std::vector<double>(samples[s].end() - round_size, samples[s].end()), 0.99));
            }
        }
    }
    std::vector<Row> rows;
    for (std::size_t s = 0; s < list.size(); ++s) {
        Stats stats;
        stats.median_us = percentile(samples[s], 0.5);
        stats.p99_us = percentile(round_p99s[s], 0.5);
        stats.rep_min_us = *std::min_element(rep_medians[s].begin(), rep_medians[s].end());
        stats.rep_max_us = *std::max_element(rep_medians[s].begin(), rep_medians[s].end());
        rows.push_back({size, list[s].name, list[s].kind, list[s].same_screen_drawn_whole, stats});
    }
    for (Row& row : rows) {
        row.ratio = row.stats.median_us / rows.front().stats.median_us;
        row.p99_ratio = row.stats.p99_us / rows.front().stats.median_us;
    }
    return rows;
}

// Child processes --------------------------------------------------------------------------------

// Whether this run shows its frames in a real X server; its children do the same.
bool real_x_server = false;

std::string self_path() {
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string("dalvo_bench") : path.string();
}

struct ChildResult {
    std::string output;
    bool ok = false;
};

// Runs the program `command` names, with `env` added to the environment and the moment of the
// spawn (CLOCK_MONOTONIC nanoseconds) as its last argument, and takes its standard output.
ChildResult spawn(std::vector<std::string> command, const std::vector<std::string>& env) {
    ChildResult result;
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) {
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    command.push_back(std::to_string(clock_ns(CLOCK_MONOTONIC)));
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (std::string& arg : command) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> env_text(env);
    std::vector<char*> envp;
    for (std::string& entry : env_text) {
        envp.push_back(entry.data());
    }
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view name(*entry, std::strcspn(*entry, "="));
        const bool replaced = std::any_of(env.begin(), env.end(), [&](const std::string& e) {
            return e.size() > name.size() && e.compare(0, name.size(), name) == 0 &&
                   e[name.size()] == '=';
        });
        if (!replaced) {
            envp.push_back(*entry);
        }
    }
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    if (spawned == 0) {
        char buffer[256];
        ssize_t n = 0;
        while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) {
            result.output.append(buffer, static_cast<std::size_t>(n));
        }
        int status = 0;
        if (waitpid(pid, &status, 0) == pid) {
            result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
    }
    close(pipe_fds[0]);
    return result;
}

// This program again with `args`, in the same kind of video driver.
ChildResult run_child(const std::vector<std::string>& args,
                      const std::vector<std::string>& env = {}) {
    std::vector<std::string> command{self_path()};
    if (real_x_server) {
        command.emplace_back("--xvfb");
    }
    command.insert(command.end(), args.begin(), args.end());
    return spawn(std::move(command), env);
}

// A field of /proc/self/status, in its own unit (kB for memory).
long status_field(std::string_view name) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(name) && line.size() > name.size() && line[name.size()] == ':') {
            return std::strtol(line.c_str() + name.size() + 1, nullptr, 10);
        }
    }
    return -1;
}

// A fresh process: the settings as the game computes them at start, the game at 1440 by 900,
// one frame, then a press of the space bar answered with the first board. Prints the
// microseconds from the spawn to the end of the first present and to the board, and the peak
// resident memory (kB) at the first frame.
int first_frame_child(std::string_view font, std::int64_t spawned_ns) {
    TempDir logs;
    load_display_settings();
    Player player({1440, 900}, logs.path(), font_loader_named(font));
    const std::int64_t presented_ns = clock_ns(CLOCK_MONOTONIC);
    const long first_frame_kb = status_field("VmHWM");
    player.key(SDLK_SPACE);
    player.frame();
    const std::int64_t answered_ns = clock_ns(CLOCK_MONOTONIC);
    player.expect_state(GAME_STATES.PLAYING);
    std::printf("%lld %lld %ld\n", static_cast<long long>((presented_ns - spawned_ns) / 1000),
                static_cast<long long>((answered_ns - spawned_ns) / 1000), first_frame_kb);
    return 0;
}

// A whole game as a player goes through it: the guide opened and scrolled, then all 20 levels
// played card by card with a wrong press now and then, each level's summary left for the next,
// up to the game's summary; prints the peak resident memory (kB) and the most threads.
int session_child(std::string_view font) {
    TempDir logs;
    Player player({1440, 900}, logs.path(), font_loader_named(font));
    Game& game = *player.game;
    long most_threads = status_field("Threads");
    const auto frame = [&] {
        player.frame();
        most_threads = std::max(most_threads, status_field("Threads"));
    };
    player.key(SDLK_i);
    frame();
    for (int line = 0; line < 8; ++line) {
        player.wheel(-1);
        frame();
    }
    player.key(SDLK_ESCAPE);
    frame();
    player.key(SDLK_SPACE);
    frame();
    int presses = 0;
    for (int count = 0; game.state() != GAME_STATES.GAME_COMPLETE; ++count) {
        // A press every eighth frame: the messages show and run out as they do in play.
        if (count % 8 == 0 && game.state() == GAME_STATES.PLAYING) {
            const Trial& trial = *game.level_manager().get_current_trial();
            ++presses;
            player.click_card(presses % 5 == 0
                                  ? player.wrong_card()
                                  : trial.sequence[static_cast<std::size_t>(trial.step)]);
        } else if (game.state() == GAME_STATES.LEVEL_COMPLETE) {
            player.key(SDLK_SPACE);
        }
        frame();
    }
    frame();
    if (game.total_found() != 236) {
        std::fprintf(stderr, "dalvo_bench: the whole game found %d cards, not 236\n",
                     game.total_found());
        return 1;
    }
    // The high-water mark of this process's own memory: the rusage of a spawned child would
    // also count the parent's pages that it shared before its exec.
    std::printf("%ld %ld\n", status_field("VmHWM"), most_threads);
    return 0;
}

std::string renderer_of(Game& game) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(game.game_window().renderer(), &info) != 0 || info.name == nullptr) {
        return "none";
    }
    return info.name;
}

// The wall-clock time of the baseline frame (fill, upload, present), the median of `frames`.
double present_wall_us(Game& game, int frames) {
    std::vector<double> times;
    for (int i = 0; i < frames; ++i) {
        const std::int64_t start = clock_ns(CLOCK_MONOTONIC);
        baseline_frame(game);
        times.push_back(static_cast<double>(clock_ns(CLOCK_MONOTONIC) - start) / 1000.0);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Resizes the window and runs frames until the renderer draws at the new size; false when it
// does not get there.
bool resize_window(Player& player, int w, int h) {
    Game& game = *player.game;
    SDL_SetWindowSize(game.window(), w, h);
    for (int tries = 0; tries < 200; ++tries) {
        player.frame();
        int now_w = 0;
        int now_h = 0;
        SDL_GetRendererOutputSize(game.game_window().renderer(), &now_w, &now_h);
        if (now_w == w && now_h == h) {
            return true;
        }
        SDL_Delay(5);
    }
    return false;
}

// One present path in a fresh process: the presents at the start-up size and with the window
// scaled to 2560 by 1440; prints the renderer, the present times, the peak memory and the
// threads.
int present_child(int frames) {
    TempDir logs;
    Player player({1440, 900}, logs.path(), shipped_font_loader());
    Game& game = *player.game;
    const double at_start = present_wall_us(game, frames);
    resize_window(player, 2560, 1440);
    int w = 0;
    int h = 0;
    SDL_GetRendererOutputSize(game.game_window().renderer(), &w, &h);
    const double scaled = present_wall_us(game, frames);
    std::printf("%s %dx%d %.1f %.1f %ld %ld\n", renderer_of(game).c_str(), w, h, at_start, scaled,
                status_field("VmHWM"), status_field("Threads"));
    return 0;
}

// What SDL itself costs to show a whole window: its surface filled and shown, wall-clock.
double window_floor_us(Game& game) {
    SDL_Surface* surface = SDL_GetWindowSurface(game.window());
    const std::int64_t start = clock_ns(CLOCK_MONOTONIC);
    SDL_FillRect(
        surface, nullptr,
        SDL_MapRGB(surface->format, COLORS.BACKGROUND.r, COLORS.BACKGROUND.g, COLORS.BACKGROUND.b));
    SDL_UpdateWindowSurface(game.window());
    return static_cast<double>(clock_ns(CLOCK_MONOTONIC) - start) / 1000.0;
}

// What a bare SDL program does to show a changed frame of the game's size in that window: the
// whole frame uploaded to a streaming texture and copied into the window by SDL's renderer,
// scaled to fit (linear, proportions kept), then presented. The CPU time.
class SdlScaledPresent {
public:
    explicit SdlScaledPresent(Game& game)
        : renderer_(game.game_window().renderer()),
          frame_(game.game_window().frame()),
          texture_(SDL_CreateTexture(renderer_, frame_->format->format, SDL_TEXTUREACCESS_STREAMING,
                                     frame_->w, frame_->h)) {}
    bool ready() const { return texture_ != nullptr; }
    double cpu_us() {
        const std::int64_t start = clock_ns(CLOCK_THREAD_CPUTIME_ID);
        SDL_UpdateTexture(texture_.get(), nullptr, frame_->pixels, frame_->pitch);
        SDL_SetRenderDrawColor(renderer_, COLORS.BACKGROUND.r, COLORS.BACKGROUND.g,
                               COLORS.BACKGROUND.b, 255);
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture_.get(), nullptr, nullptr);
        SDL_RenderPresent(renderer_);
        return static_cast<double>(clock_ns(CLOCK_THREAD_CPUTIME_ID) - start) / 1000.0;
    }

private:
    SDL_Renderer* renderer_;
    SDL_Surface* frame_;
    TexturePtr texture_;
};

// Frames in a window maximised to `w` by `h`, the game's frame scaled into it, on a board of 12:
// focus moves and presses on the card whose turn it is (card found, counter, message), the next
// instruction taking the board, the board drawn whole from scratch, and SDL's own whole present of
// that window. Prints the median and the 99th percentile, in microseconds, of the CPU time of
// each kind of the game's frames, the wall-clock time of the next instruction and that of SDL's
// present.
int maximised_child(int w, int h, int frames) {
    TempDir logs;
    Player player({1440, 900}, logs.path(), shipped_font_loader());
    start_game(player, 7);
    if (!resize_window(player, w, h)) {
        std::fprintf(stderr, "dalvo_bench: the window did not take the size %dx%d\n", w, h);
        return 1;
    }
    // The frames after the resize are drawn whole; those measured are play's.
    for (int i = 0; i < 5; ++i) {
        player.frame();
    }
    std::vector<double> presses;
    std::vector<double> next;
    std::vector<double> next_wall;
    std::vector<double> whole;
    std::vector<double> floor;
    const auto timed_frame = [&](std::vector<double>& times) {
        const std::int64_t wall = clock_ns(CLOCK_MONOTONIC);
        const std::int64_t cpu = clock_ns(CLOCK_THREAD_CPUTIME_ID);
        player.frame();
        times.push_back(static_cast<double>(clock_ns(CLOCK_THREAD_CPUTIME_ID) - cpu) / 1000.0);
        if (!player.game->last_draw_painted()) {
            std::fprintf(stderr,
                         "dalvo_bench: a changed frame in a maximised window was "
                         "skipped\n");
            std::exit(1);
        }
        return static_cast<double>(clock_ns(CLOCK_MONOTONIC) - wall) / 1000.0;
    };
    for (int i = 0; i < frames; ++i) {
        until_playing(player);
        // A level's last instruction ends in the level's summary, not a next instruction: it is
        // played through unmeasured.
        const LevelManager& levels = player.game->level_manager();
        if (levels.current_trial == levels.trials.size() - 1) {
            finish_instruction(player);
            player.frame();
            until_playing(player);
        }
        player.key(player.game->keyboard_focus_index() == 0 ? SDLK_RIGHT : SDLK_LEFT);
        timed_frame(presses);
        // The instruction's cards in turn; the last one's message runs out into the next.
        const Trial& trial = *player.game->level_manager().get_current_trial();
        for (std::size_t card = static_cast<std::size_t>(trial.step); card < trial.sequence.size();
             ++card) {
            player.click_card(trial.sequence[card]);
            timed_frame(presses);
        }
        while (player.game->feedback_timer() > 1) {
            player.frame();
        }
        next_wall.push_back(timed_frame(next));
    }
    // Apart from play: fonts opened afresh lose every text kept for them, as no frame of play does.
    for (int i = 0; i < frames; ++i) {
        player.fresh_fonts();
        player.expose();
        timed_frame(whole);
    }
    floor.reserve(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        floor.push_back(window_floor_us(*player.game));
    }
    std::vector<double> sdl_scaled;
    SdlScaledPresent bare(*player.game);
    if (!bare.ready()) {
        std::fprintf(stderr, "dalvo_bench: no streaming texture: %s\n", SDL_GetError());
        return 1;
    }
    for (int i = 0; i < frames; ++i) {
        sdl_scaled.push_back(bare.cpu_us());
    }
    for (const auto* times : {&presses, &next, &whole, &next_wall, &floor, &sdl_scaled}) {
        std::printf("%.1f %.1f ", percentile(*times, 0.5), percentile(*times, 0.99));
    }
    std::printf("\n");
    return 0;
}

// Report -----------------------------------------------------------------------------------------

std::string size_text(DisplayMode size) {
    return std::to_string(size.w) + "x" + std::to_string(size.h);
}

void print_table(const std::vector<Row>& rows) {
    std::printf("\n%-10s %-46s %10s %10s %17s %7s %7s\n", "size", "scenario (CPU time per frame)",
                "median us", "p99 us", "spread of reps us", "ratio", "p99 r.");
    for (const Row& row : rows) {
        char spread[32];
        std::snprintf(spread, sizeof spread, "%.0f-%.0f", row.stats.rep_min_us,
                      row.stats.rep_max_us);
        std::printf("%-10s %-46s %10.1f %10.1f %17s %7.3f %7.3f\n", size_text(row.size).c_str(),
                    row.name.c_str(), row.stats.median_us, row.stats.p99_us, spread, row.ratio,
                    row.p99_ratio);
    }
    std::printf(
        "(p99: the median of the 99th percentiles of rounds of %d repetitions; ratio, p99 r.: "
        "the median and that p99 to the baseline's median)\n",
        REPETITIONS_PER_ROUND);
}

struct PathFigures {
    std::string label;
    std::string renderer;
    std::string scaled_size;
    double present_us = 0;
    double scaled_present_us = 0;
    double rss_mb = 0;
    long threads = 0;
};

std::optional<PathFigures> measure_path(std::string label, const std::vector<std::string>& env,
                                        int frames) {
    const ChildResult child = run_child({"--present", std::to_string(frames)}, env);
    if (!child.ok) {
        return std::nullopt;
    }
    char renderer[64] = {};
    char scaled[32] = {};
    PathFigures figures;
    long rss_kb = 0;
    if (std::sscanf(child.output.c_str(), "%63s %31s %lf %lf %ld %ld", renderer, scaled,
                    &figures.present_us, &figures.scaled_present_us, &rss_kb,
                    &figures.threads) != 6) {
        return std::nullopt;
    }
    figures.label = std::move(label);
    figures.renderer = renderer;
    figures.scaled_size = scaled;
    figures.rss_mb = static_cast<double>(rss_kb) / 1024.0;
    return figures;
}

// A maximised window's frames: presses and focus moves, the next instruction and the board drawn
// whole in the game's CPU time; the next instruction and SDL's own present of the whole window
// (its floor) in wall-clock time.
struct Maximised {
    DisplayMode size;
    bool measured = false;
    Stats presses{};
    Stats next{};
    Stats whole{};
    Stats next_wall{};
    Stats floor{};
    Stats sdl_scaled{};
};

// A game's start-up, the medians of its runs: to the first presented frame, to the menu's first
// press answered, and the peak memory at the first frame.
struct StartUp {
    double first_ms = 0;
    double usable_ms = 0;
    double first_frame_mb = 0;
};

struct FirstFrames {
    double floor_ms = 0;
    StartUp shipped;
    StartUp system;
};

// The first frames of the bare program and of the game with each font lookup, taken in turn so
// that a busy moment of the machine falls on all three alike; the median of each.
std::optional<FirstFrames> measure_first_frames(int runs) {
    std::vector<double> floor;
    std::vector<std::vector<double>> game(6);
    for (int i = 0; i < runs; ++i) {
        const ChildResult bare = spawn({DALVO_BENCH_FLOOR, DALVO_BENCH_FONT}, {});
        if (!bare.ok) {
            return std::nullopt;
        }
        floor.push_back(std::strtod(bare.output.c_str(), nullptr) / 1000.0);
        for (const auto& [font, at] : {std::pair{"shipped", 0}, {"system", 3}}) {
            const ChildResult child = run_child({"--first-frame", font});
            double first_us = 0;
            double usable_us = 0;
            double kb = 0;
            if (!child.ok ||
                std::sscanf(child.output.c_str(), "%lf %lf %lf", &first_us, &usable_us, &kb) != 3) {
                return std::nullopt;
            }
            game[at].push_back(first_us / 1000.0);
            game[at + 1].push_back(usable_us / 1000.0);
            game[at + 2].push_back(kb / 1024.0);
        }
    }
    const auto start_up = [&](std::size_t at) {
        return StartUp{percentile(game[at], 0.5), percentile(game[at + 1], 0.5),
                       percentile(game[at + 2], 0.5)};
    };
    return FirstFrames{percentile(floor, 0.5), start_up(0), start_up(3)};
}

struct Session {
    double rss_mb = 0;
    long threads = 0;
};

std::optional<Session> measure_session(std::string_view font) {
    const ChildResult child = run_child({"--session", std::string(font)});
    Session session;
    long rss_kb = 0;
    if (!child.ok || std::sscanf(child.output.c_str(), "%ld %ld", &rss_kb, &session.threads) != 2) {
        return std::nullopt;
    }
    session.rss_mb = static_cast<double>(rss_kb) / 1024.0;
    return session;
}

// The budgets' verdicts, printed together at the end.
class Verdicts {
public:
    explicit Verdicts(bool quick) : quick_(quick) {}
    void judge(bool met, const std::string& text) {
        lines_.push_back(std::string(met ? "met    " : "MISSED ") + text);
        missed_ = missed_ || !met;
    }
    // A figure the quick run shows but does not judge.
    void show(const std::string& text) { lines_.push_back("-      " + text); }
    void print(const char* where) const {
        std::printf("\nbudgets, %s%s\n", where,
                    quick_ ? " (a quick run: judged with the wide margins that keep a busy "
                             "machine from failing it)"
                           : "");
        for (const std::string& line : lines_) {
            std::printf("  %s\n", line.c_str());
        }
    }
    bool missed() const { return missed_; }

private:
    bool quick_;
    bool missed_ = false;
    std::vector<std::string> lines_;
};

std::string format(const char* pattern, auto... values) {
    char text[512];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

int full_run(bool quick, bool xvfb) {
    const Run run = quick ? Run{5, 2, 10} : Run{60, 15, 60};
    const Budgets& budget = quick ? QUICK_MARGINS : FULL_BUDGETS;
    std::printf(
        "dalvo_bench%s%s: %s, %d warm-up frames, %d repetitions of %d frames per scenario\n",
        xvfb ? " --xvfb" : "", quick ? " --quick" : "",
        xvfb ? "the game's own present path in a real X server"
             : "headless (SDL's dummy video driver)",
        run.warmup_frames, run.repetitions, run.frames_per_repetition);
    TempDir logs;
    std::vector<Row> rows;
    std::string renderer;
    const std::vector<DisplayMode> sizes{{1440, 900}, {1100, 740}};
    for (const DisplayMode size : sizes) {
        if (renderer.empty()) {
            Player probe(size, logs.path(), shipped_font_loader());
            renderer = renderer_of(*probe.game);
        }
        const std::vector<Row> part = measure_size(size, run, logs.path());
        rows.insert(rows.end(), part.begin(), part.end());
    }
    std::printf("video driver %s, renderer %s\n", SDL_GetCurrentVideoDriver(), renderer.c_str());
    print_table(rows);

    const auto first = measure_first_frames(quick ? 3 : 9);
    const auto session_shipped = measure_session("shipped");
    const auto session_system = measure_session("system");
    if (!first || !session_shipped || !session_system) {
        std::fprintf(stderr, "dalvo_bench: a child process failed\n");
        return 1;
    }
    std::printf(
        "\nstart-up at 1440x900 (medians of %d, taken in turn with the bare SDL2 + SDL2_ttf "
        "program, whose first frame takes %.1f ms):\n",
        quick ? 3 : 9, first->floor_ms);
    std::printf("  %-20s %18s %26s %22s\n", "font", "first frame ms",
                "process start to menu use ms", "memory at first MB");
    for (const auto& [which, start] :
         {std::pair{"system font lookup", first->system}, {"shipped font", first->shipped}}) {
        std::printf("  %-20s %18.1f %26.1f %22.1f\n", which, start.first_ms, start.usable_ms,
                    start.first_frame_mb);
    }
    std::printf(
        "(menu use: the menu's first press answered, its board presented; memory: the peak "
        "resident memory at the first frame)\n");
    std::printf(
        "a whole game of 20 levels (1440x900): peak resident memory %.1f MB with the system font "
        "lookup, %.1f MB with the shipped font; at most %ld threads\n",
        session_system->rss_mb, session_shipped->rss_mb,
        std::max(session_system->threads, session_shipped->threads));

    std::vector<PathFigures> paths;
    std::vector<Maximised> maximised;
    if (xvfb) {
        // The same game on each present path: the player's environment overrides the game's
        // choice, as it would for a player.
        const int frames = quick ? 5 : 120;
        const auto chosen = measure_path("the game's choice", {}, frames);
        const auto gl =
            measure_path("OpenGL (SDL's default)",
                         {"SDL_RENDER_DRIVER=opengl", "SDL_FRAMEBUFFER_ACCELERATION=1"}, frames);
        const auto texture =
            measure_path("software renderer, window shown through GL",
                         {"SDL_RENDER_DRIVER=software", "SDL_FRAMEBUFFER_ACCELERATION=1"}, frames);
        std::printf("\n%-44s %-10s %12s %20s %9s %8s\n", "present path", "renderer", "present us",
                    "scaled present us", "peak MB", "threads");
        for (const auto& path : {chosen, gl, texture}) {
            if (!path) {
                std::printf("%-44s (could not be measured)\n", "");
                continue;
            }
            std::printf("%-44s %-10s %12.1f %11.1f (%s) %9.1f %8ld\n", path->label.c_str(),
                        path->renderer.c_str(), path->present_us, path->scaled_present_us,
                        path->scaled_size.c_str(), path->rss_mb, path->threads);
            paths.push_back(*path);
        }
        std::printf(
            "(present: wall-clock time of fill, upload and present at 1440x900, and with "
            "the window scaled)\n");

        std::printf(
            "\nframes in a maximised window (a board of 12, its frame scaled into the "
            "window):\n");
        for (const DisplayMode size : {DisplayMode{2560, 1440}, DisplayMode{3840, 2160}}) {
            const ChildResult child =
                run_child({"--maximised", std::to_string(size.w), std::to_string(size.h),
                           std::to_string(quick ? 3 : 60)});
            Maximised figures{size};
            Stats* const read[] = {&figures.presses,   &figures.next,  &figures.whole,
                                   &figures.next_wall, &figures.floor, &figures.sdl_scaled};
            figures.measured = child.ok;
            const char* text = child.output.c_str();
            for (Stats* stats : read) {
                int used = 0;
                figures.measured =
                    figures.measured &&
                    std::sscanf(text, "%lf %lf %n", &stats->median_us, &stats->p99_us, &used) == 2;
                text += used;
            }
            if (figures.measured) {
                for (const auto& [what, stats] :
                     {std::pair{"presses and focus moves, CPU", figures.presses},
                      {"the next instruction, CPU", figures.next},
                      {"the board drawn whole from scratch, CPU", figures.whole},
                      {"the next instruction, wall-clock", figures.next_wall},
                      {"SDL's own whole present, wall-clock", figures.floor},
                      {"SDL's own scaled present of a frame, CPU", figures.sdl_scaled}}) {
                    std::printf("  %-10s %-40s median %8.1f us, p99 %8.1f us\n",
                                size_text(size).c_str(), what, stats.median_us, stats.p99_us);
                }
            } else {
                std::printf("  %-10s (could not be measured)\n", size_text(size).c_str());
            }
            maximised.push_back(figures);
        }
    }

    Verdicts verdicts(quick);
    const char* statistic = budget.by_p99 ? "p99" : "median";
    const auto us_of = [&](const Row& row) {
        return budget.by_p99 ? row.stats.p99_us : row.stats.median_us;
    };
    for (const DisplayMode size : sizes) {
        const std::string at = size_text(size);
        const Row* worst_frame = nullptr;
        const Row* worst_unchanged = nullptr;
        const Row* baseline = nullptr;
        for (const Row& row : rows) {
            if (row.size.w != size.w) {
                continue;
            }
            if (row.kind == Kind::baseline) {
                baseline = &row;
                continue;
            }
            // The screens drawn from scratch are a yardstick; play never shows one but the first.
            const bool played = row.name.find("from scratch") == std::string::npos;
            if (played && (!worst_frame || us_of(row) > us_of(*worst_frame))) {
                worst_frame = &row;
            }
            if (row.kind == Kind::unchanged &&
                (!worst_unchanged || us_of(row) > us_of(*worst_unchanged))) {
                worst_unchanged = &row;
            }
        }
        const double base_us = baseline->stats.median_us;
        verdicts.judge(
            us_of(*worst_frame) <= budget.frame_ratio * base_us,
            format("every frame of play %s <= %.1f x baseline at %s (%.0f us here; a "
                   "quarter of a 60 Hz frame is %.0f us): worst %.2f x, %.0f us (%s)",
                   statistic, budget.frame_ratio, at.c_str(), budget.frame_ratio * base_us,
                   FRAME_60HZ_US / 4, us_of(*worst_frame) / base_us, us_of(*worst_frame),
                   worst_frame->name.c_str()));
        verdicts.judge(
            us_of(*worst_unchanged) <= budget.unchanged_ratio * base_us,
            format("unchanged frames %s <= %.2f x baseline at %s: worst %.3f x, "
                   "%.0f us against %.0f us (%s)",
                   statistic, budget.unchanged_ratio, at.c_str(), us_of(*worst_unchanged) / base_us,
                   us_of(*worst_unchanged), base_us, worst_unchanged->name.c_str()));
        for (const Row& row : rows) {
            if (row.size.w != size.w || row.same_screen_drawn_whole.empty()) {
                continue;
            }
            const auto whole = std::find_if(rows.begin(), rows.end(), [&](const Row& other) {
                return other.size.w == size.w && other.name == row.same_screen_drawn_whole;
            });
            const double ratio = row.stats.median_us / whole->stats.median_us;
            verdicts.judge(ratio <= budget.whole_change_ratio,
                           format("%s <= %.1f x the same screen drawn whole at %s (medians): "
                                  "%.2f x, %.0f us against %.0f us",
                                  row.name.c_str(), budget.whole_change_ratio, at.c_str(), ratio,
                                  row.stats.median_us, whole->stats.median_us));
        }
    }
    const auto first_frame = [&](const char* which, double ms) {
        // Judged on the program players run, the installed game in Xvfb (bench/game_in_xvfb.sh),
        // timed from outside; the harness's own start carries its own extra work.
        verdicts.show(
            format("first frame <= %.1f x the bare program, %s: %.2f x (%.1f ms against %.1f "
                   "ms) (judged on the installed game)",
                   budget.first_frame_ratio, which, ms / first->floor_ms, ms, first->floor_ms));
    };
    first_frame("system font lookup", first->system.first_ms);
    first_frame("shipped font", first->shipped.first_ms);
    for (const auto& [which, session] :
         {std::pair{"system font lookup", *session_system}, {"shipped font", *session_shipped}}) {
        verdicts.judge(session.rss_mb < budget.rss_mb,
                       format("peak resident memory over a whole game < %.0f MB, %s: %.1f MB",
                              budget.rss_mb, which, session.rss_mb));
    }
    const long threads = std::max(session_system->threads, session_shipped->threads);
    verdicts.judge(threads <= budget.threads,
                   format("threads <= %ld over a whole game: %ld", budget.threads, threads));
    // The maximised windows' frames are set against the baseline at the start-up size.
    const double base_us = rows.front().stats.median_us;
    for (const Maximised& window : maximised) {
        const std::string at = size_text(window.size);
        if (!window.measured) {
            verdicts.judge(false, format("frames in a window maximised to %s: could not be "
                                         "measured",
                                         at.c_str()));
            continue;
        }
        const auto us = [&](const Stats& stats) {
            return budget.by_p99 ? stats.p99_us : stats.median_us;
        };
        verdicts.judge(us(window.presses) <= budget.frame_ratio * base_us,
                       format("presses and focus moves in a window maximised to %s, CPU %s <= "
                              "%.1f x baseline (%.0f us): %.0f us",
                              at.c_str(), statistic, budget.frame_ratio,
                              budget.frame_ratio * base_us, us(window.presses)));
        const double ratio = window.next.median_us / window.whole.median_us;
        verdicts.judge(
            ratio <= budget.whole_change_ratio,
            format("the next instruction <= %.1f x the board drawn whole from scratch in a window "
                   "maximised to %s (medians, CPU): %.2f x, %.0f us against %.0f us",
                   budget.whole_change_ratio, at.c_str(), ratio, window.next.median_us,
                   window.whole.median_us));
        // Judged as every frame of play. Where SDL's own way of showing one changed frame in
        // that window (a bare program's: the frame uploaded, scaled by SDL's renderer and
        // presented) takes longer than that budget by itself, the budget lies under SDL's floor:
        // the next instruction must then cost no more than that floor.
        const double budget_us = budget.frame_ratio * base_us;
        const double floor_us = us(window.sdl_scaled);
        const bool under_floor = floor_us > budget_us;
        verdicts.judge(
            us(window.next) <= budget_us || (under_floor && us(window.next) <= floor_us),
            format("the next instruction in a window maximised to %s, CPU %s <= %.1f x baseline "
                   "(%.0f us)%s: %.0f us (wall-clock %.0f us); SDL's own scaled present of a "
                   "frame there %.0f us, its whole present of the window %.0f us wall-clock",
                   at.c_str(), statistic, budget.frame_ratio, budget_us,
                   under_floor ? ", or SDL's floor where that is higher" : "", us(window.next),
                   us(window.next_wall), floor_us, us(window.floor)));
    }
    verdicts.print(xvfb ? "Xvfb" : "headless");
    return verdicts.missed() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    // Headless whatever the environment, as the tests run, unless asked for the real X server.
    const auto xvfb = std::find(args.begin(), args.end(), "--xvfb");
    const bool in_xvfb = xvfb != args.end();
    if (in_xvfb) {
        args.erase(xvfb);
        real_x_server = true;
        unsetenv("SDL_VIDEODRIVER");
    } else {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
    }
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!std::filesystem::exists(DALVO_BENCH_FONT)) {
        std::fprintf(stderr, "dalvo_bench: the shipped font %s is missing\n", DALVO_BENCH_FONT);
        return 1;
    }
    const auto number = [](std::string_view arg) { return std::atoi(std::string(arg).c_str()); };
    int status = 0;
    try {
        if (args.size() == 3 && args[0] == "--first-frame") {
            status = first_frame_child(args[1], std::strtoll(args[2].data(), nullptr, 10));
        } else if (args.size() == 3 && args[0] == "--session") {
            status = session_child(args[1]);
        } else if (args.size() == 3 && args[0] == "--present") {
            status = present_child(std::max(1, number(args[1])));
        } else if (args.size() == 5 && args[0] == "--maximised") {
            status =
                maximised_child(number(args[1]), number(args[2]), std::max(1, number(args[3])));
        } else if (args.empty() || (args.size() == 1 && args[0] == "--quick")) {
            status = full_run(!args.empty(), in_xvfb);
        } else {
            std::fprintf(stderr, "usage: dalvo_bench [--xvfb] [--quick]\n");
            status = 2;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "dalvo_bench: %s\n", error.what());
        status = 1;
    }
    SDL_Quit();
    return status;
}

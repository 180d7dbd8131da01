// Monkey soak: a long run of random keys, clicks, touches, wheel turns and, in the browser build,
// page actions, with a player's hand mixed in so that games get far, fail and finish. Checked
// after every frame: the state is one of the six, the focus is on a card, the session's counters
// are the presses judged so far, and every session that started ends in exactly one row, with
// those counts. The peak memory stays flat after the warm-up.
//
// DALVO_SOAK_FRAMES sets the number of frames of each run (200000 unless set); the sanitizer
// build runs fewer.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "game_driver.h"
#include "web/web_dom_overlay.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool MEMORY_IS_MEASURABLE = false;  // freed memory is held back in quarantine
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool MEMORY_IS_MEASURABLE = false;
#else
constexpr bool MEMORY_IS_MEASURABLE = true;
#endif
#else
constexpr bool MEMORY_IS_MEASURABLE = true;
#endif

long frames_to_run() {
    const char* text = std::getenv("DALVO_SOAK_FRAMES");
    const long frames = text != nullptr ? std::atol(text) : 200000;
    return frames > 0 ? frames : 200000;
}

long peak_memory_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A page that keeps only what a check needs, so that the soak itself holds no growing record.
class SoakPage final : public PageUi {
public:
    bool present() override { return true; }
    int object_id() override { return 1; }
    void focus_canvas() override {}
    PageValue consume_action() override {
        PageValue value = std::move(pending);
        pending = PageValue::absent();
        return value;
    }
    void set_state(const std::string& text) override {
        last_ascii = true;
        for (const char c : text) {
            last_ascii = last_ascii && c >= ' ' && c <= '~';
        }
    }

    PageValue pending;
    bool last_ascii = true;
};

const std::string STATES[] = {"menu",          "playing", "feedback", "level_complete",
                              "game_complete", "license", "records"};

class Monkey {
public:
    // Each reading one second on: every session has its own start, and the reads count the
    // starts and ends of sessions. The monkey's own look at the running session reads it too,
    // uncounted.
    GameSetup with_log_clock(GameSetup setup) {
        setup.log_clock = [this] {
            if (!looking_) {
                ++clock_reads_;
            }
            return LocalTime{} + std::chrono::hours(24 * 365 * 55) +
                   std::chrono::seconds(clock_reads_);
        };
        return setup;
    }

    // The running session's row as it stands; empty without one.
    std::vector<std::string> running_session() {
        looking_ = true;
        std::vector<std::string> fields = session_so_far(game());
        looking_ = false;
        return fields;
    }

    static GameSetup monkey_setup(bool web, unsigned seed) {
        GameSetup setup;
        setup.seed = seed;
        setup.web_build = web;
        // The shipped font, the one every machine has.
        setup.font_loader = [](int size) -> std::unique_ptr<Font> {
            return load_ui_font_from(size, FontSources{DALVO_TEST_FONT, {}, DALVO_TEST_FONT});
        };
        return setup;
    }

    Monkey(bool web, unsigned seed)
        : web_(web), rng_(seed), driver_(with_log_clock(monkey_setup(web, seed))) {
        if (web) {
            overlay_ = install_web_dom_overlay(game(), "dalvo_41", page_);
        }
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    Game& game() { return *driver_.game; }

    // Runs `frames` frames, drawing every few of them; checks after each.
    void run(long frames, long warm_up, long& memory_after_warm_up) {
        for (long frame = 0; frame < frames; ++frame) {
            step(frame % DRAW_EVERY == 0);
            if (::testing::Test::HasFatalFailure() || failures_ > 20) {
                return;
            }
            if (frame + 1 == warm_up) {
                memory_after_warm_up = peak_memory_kib();
            }
        }
        driver_.close_window();
        check_new_rows(counts_);
        EXPECT_EQ(static_cast<long>(rows_seen_) * 2, clock_reads_)
            << "a session started without ending in exactly one row";
    }

    std::size_t rows_seen() const { return rows_seen_; }
    long completed() const { return completed_; }
    long judged() const { return judged_; }

private:
    static constexpr long DRAW_EVERY = 250;

    struct Counts {
        long long correct = 0;
        long long wrong = 0;
    };

    template <typename T>
    T pick(T low, T high) {
        return std::uniform_int_distribution<T>(low, high)(rng_);
    }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }

    // The player's hand: the card whose turn it is, by keys, mouse or touch.
    std::optional<SDL_Event> player_event() {
        const Trial* trial = game().level_manager().get_current_trial();
        if (describe(game()).screen != "playing" || trial == nullptr) {
            return key_event(SDLK_SPACE);
        }
        const int target = trial->sequence[static_cast<std::size_t>(trial->step)];
        const Rect rect = card_rects(describe(game()))[static_cast<std::size_t>(target)];
        switch (pick(0, 2)) {
            case 0:
                return click_event(rect.centerx(), rect.centery());
            case 1:
                return finger_event((rect.centerx() + 0.5F) / 1440.0F,
                                    (rect.centery() + 0.5F) / 900.0F);
            default: {
                const int focus = focus_index(describe(game()));
                const int columns = Game::GRID_COLUMNS;
                if (focus == target) {
                    return key_event(chance(0.5) ? SDLK_SPACE : SDLK_RETURN);
                }
                if (focus / columns != target / columns) {
                    return key_event(focus / columns < target / columns ? SDLK_DOWN : SDLK_UP);
                }
                return key_event(focus < target ? SDLK_RIGHT : SDLK_LEFT);
            }
        }
    }

    // The monkey: anything at all, now and then.
    std::optional<SDL_Event> monkey_event() {
        static constexpr SDL_Keycode KEYS[] = {SDLK_SPACE, SDLK_RETURN, SDLK_i,    SDLK_LEFT,
                                               SDLK_RIGHT, SDLK_UP,     SDLK_DOWN, SDLK_a,
                                               SDLK_TAB,   SDLK_F1};
        switch (pick(0, 9)) {
            case 0:
            case 1:
                return key_event(KEYS[pick<std::size_t>(0, std::size(KEYS) - 1)],
                                 chance(0.1) ? 1 : 0);
            case 2:
            case 3:
                return click_event(pick(-50, 1490), pick(-50, 950),
                                   chance(0.1) ? SDL_BUTTON_RIGHT : SDL_BUTTON_LEFT);
            case 4:
                return click_event(chance(0.5) ? INT_MIN : INT_MAX, pick(INT_MIN, INT_MAX));
            case 5:
                return finger_event(std::uniform_real_distribution<float>(-0.2F, 1.2F)(rng_),
                                    std::uniform_real_distribution<float>(-0.2F, 1.2F)(rng_));
            case 6: {
                SDL_Event event{};
                event.type = SDL_MOUSEWHEEL;
                event.wheel.y = chance(0.9) ? pick(-3, 3) : pick(INT_MIN, INT_MAX);
                return event;
            }
            case 7:
                // Escape ends a game now and then, so that sessions end both ways.
                if (chance(0.002)) {
                    return key_event(SDLK_ESCAPE);
                }
                return std::nullopt;
            default:
                return std::nullopt;
        }
    }

    PageValue page_action() {
        static const std::string WORDS[] = {"start", "next", "menu", "restart", "", "go"};
        switch (pick(0, 5)) {
            case 0:
            case 1:
            case 2:
                return PageValue::text(WORDS[pick<std::size_t>(0, std::size(WORDS) - 1)]);
            case 3:
                return PageValue::number(pick(-2, 2));
            case 4:
                return PageValue::object("[object Object]");
            default:
                return PageValue::thrown();
        }
    }

    // What a press at this position, or Space on the focus, is judged in the playing state.
    void predict_judgement(const SDL_Event& event, Counts& counts) {
        if (describe(game()).screen != "playing" || card_rects(describe(game())).empty()) {
            return;
        }
        std::optional<int> card;
        if (event.type == SDL_KEYDOWN && event.key.repeat == 0 &&
            (event.key.keysym.sym == SDLK_SPACE || event.key.keysym.sym == SDLK_RETURN)) {
            card = focus_index(describe(game()));
        } else if (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_FINGERDOWN) {
            const std::optional<Point> pos =
                get_touch_pos(event, 1440, 900, false, MetricsSource{});
            for (std::size_t i = 0; pos && i < card_rects(describe(game())).size() && !card; ++i) {
                if (card_rects(describe(game()))[i].contains(pos->x, pos->y)) {
                    card = static_cast<int>(i);
                }
            }
        }
        if (!card) {
            return;
        }
        const Trial& trial = *game().level_manager().get_current_trial();
        if (trial.cells[static_cast<std::size_t>(*card)].found) {
            return;
        }
        ++judged_;
        if (*card == trial.sequence[static_cast<std::size_t>(trial.step)]) {
            counts.correct += 1;
        } else {
            counts.wrong += 1;
        }
    }

    void step(bool draw) {
        std::optional<SDL_Event> event =
            chance(0.45) && describe(game()).screen != "feedback" ? player_event() : monkey_event();
        if (web_ && chance(0.02)) {
            page_->pending = page_action();
        }
        const std::vector<std::string> session_before = running_session();
        const Counts before = counts_;
        Counts after = counts_;
        if (event) {
            predict_judgement(*event, after);
            SDL_PushEvent(&*event);
        }

        EXPECT_TRUE(game().run_frame(draw ? MultiSelectGame::Drawing::draw
                                          : MultiSelectGame::Drawing::skip));

        check_state();
        // A session that ended in this frame has its row, with the counts it had.
        check_new_rows(before);
        // A session's row names when it started.
        const std::vector<std::string> session = running_session();
        const bool new_session =
            !session.empty() && (session_before.empty() || session[2] != session_before[2]);
        counts_ = new_session ? Counts{} : after;
        if (new_session) {
            session_first_level_ = game().level_manager().current_level;
        }
        if (!session.empty()) {
            const std::string correct = std::to_string(counts_.correct);
            if (session[7] != correct || session[8] != std::to_string(counts_.wrong) ||
                session[11] != correct) {
                ++failures_;
                ADD_FAILURE() << "the session counts " << session[7] << " correct and "
                              << session[8] << " wrong, score " << session[11]
                              << ", the presses judged " << counts_.correct << " and "
                              << counts_.wrong;
            }
        }
    }

    void check_state() {
        const Game& g = *driver_.game;
        bool known = false;
        for (const std::string& state : STATES) {
            known = known || describe(g).screen == state;
        }
        // The focus ring shows on the board alone.
        const ScreenModel model = describe(g);
        const int cards = static_cast<int>(card_rects(model).size());
        const int focus = focus_index(model);
        const bool focus_on_a_card = !model.board ? focus == -1
                                     : cards == 0 ? focus == 0
                                                  : focus >= 0 && focus < cards;
        const bool on_board = describe(g).screen == "playing" || describe(g).screen == "feedback";
        const bool board_has_cards = !on_board || cards > 0;
        if (!known || !focus_on_a_card || !board_has_cards || !page_->last_ascii) {
            ++failures_;
            ADD_FAILURE() << "state " << describe(g).screen << ", focus "
                          << focus_index(describe(g)) << " of " << cards;
        }
    }

    void check_new_rows(const Counts& ended) {
        const std::filesystem::path file =
            driver_.log_dir / session_log_file_name(Game::SESSION_NAME);
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(file, error);
        if (error || size == file_size_) {
            return;
        }
        file_size_ = size;
        const std::vector<std::string> lines = split_crlf(read_file(file));
        // The header, then one row per session that ended.
        ASSERT_EQ(lines.size(), rows_seen_ + 2) << "not exactly one new row";
        std::vector<std::string> fields;
        std::stringstream row(lines.back());
        for (std::string field; std::getline(row, field, ',');) {
            fields.push_back(field);
        }
        ASSERT_EQ(fields.size(), 12u);
        const bool completed = describe(*driver_.game).screen == "game_complete";
        EXPECT_EQ(fields[1], completed ? "completed" : "stopped");
        EXPECT_EQ(fields[7], std::to_string(ended.correct));
        EXPECT_EQ(fields[8], std::to_string(ended.wrong));
        EXPECT_EQ(fields[11], std::to_string(ended.correct));
        if (completed) {
            // A game continued at a later level (its button pressed by chance) has the presses
            // of the levels it played.
            long long presses = 0;
            for (int level = session_first_level_; level < TOTAL_LEVELS; ++level) {
                presses += static_cast<long long>(get_level_config(level).steps) * TRIALS_PER_LEVEL;
            }
            EXPECT_EQ(fields[7], std::to_string(presses));
            if (session_first_level_ == 0) {
                EXPECT_EQ(fields[7], "236") << "a whole game has 236 correct presses";
            }
            ++completed_;
        }
        ++rows_seen_;
    }

    bool web_;
    std::mt19937 rng_;
    GameDriver driver_;
    std::shared_ptr<SoakPage> page_ = std::make_shared<SoakPage>();
    std::shared_ptr<WebOverlay> overlay_;
    Counts counts_;
    int session_first_level_ = 0;
    long clock_reads_ = 0;
    bool looking_ = false;
    std::uintmax_t file_size_ = 0;
    std::size_t rows_seen_ = 0;
    long completed_ = 0;
    long judged_ = 0;
    int failures_ = 0;
};

void soak(bool web, unsigned seed) {
    const long frames = frames_to_run();
    Monkey monkey(web, seed);
    long memory_after_warm_up = 0;
    const auto started = std::chrono::steady_clock::now();
    monkey.run(frames, frames / 4, memory_after_warm_up);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const long memory_at_end = peak_memory_kib();
    std::printf(
        "%ld frames in %.1f s: %zu sessions, %ld completed, %ld presses judged; peak "
        "memory %ld KiB after warm-up, %ld KiB at the end\n",
        frames, seconds, monkey.rows_seen(), monkey.completed(), monkey.judged(),
        memory_after_warm_up, memory_at_end);
    EXPECT_GT(monkey.rows_seen(), 0u);
    if (frames >= 100000) {
        EXPECT_GT(monkey.completed(), 0) << "no game was played to its end";
    }
    if (MEMORY_IS_MEASURABLE) {
        EXPECT_LE(memory_at_end - memory_after_warm_up, 4096) << "the peak memory grew";
    }
}

}  // namespace

TEST(Soak, DesktopGameUnderAMonkey) {
    soak(false, 20250314);
}

TEST(Soak, BrowserGameUnderAMonkeyWithPageActions) {
    soak(true, 41);
}

// The page-action handling of a real game as the browser build runs it (overlay installed on a
// page of the fuzzer's own, SDL's dummy video driver). An input is a script of page actions of
// any kind (words, any texts, huge texts, numbers, objects, failed calls), keys, clicks, touches,
// wheel turns, canvas metrics and frames. After every frame the game is in a valid state: one of
// the six states, the focus on a card, the counters of the running session equal to the
// controller's, the payload handed over in the exact form; after every input each session that
// started has exactly one row.
#include <SDL.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "game.h"
#include "reference_codecs.h"
#include "screen_reading.h"
#include "sdl_events.h"
#include "web/web_dom_overlay.h"

using reference::expect;
using reference::Json;

namespace {

class ScriptedPage final : public PageUi {
public:
    bool present() override { return installed; }
    int object_id() override { return installed ? object : 0; }
    void focus_canvas() override {}
    PageValue consume_action() override {
        if (actions.empty()) {
            return PageValue::absent();
        }
        PageValue value = std::move(actions.front());
        actions.pop_front();
        return value;
    }
    void set_state(const std::string& text) override {
        last_state = text;
        ++states;
    }

    bool installed = true;
    // Another number is another object put in place of the page's.
    int object = 1;
    std::deque<PageValue> actions;
    std::string last_state;
    int states = 0;
};

struct Harness {
    std::filesystem::path dir;
    std::unique_ptr<Game> game;
    std::shared_ptr<ScriptedPage> page = std::make_shared<ScriptedPage>();
    std::shared_ptr<WebOverlay> overlay;
    std::optional<CanvasMetrics> metrics;
    // Readings of the session clock by the game; the harness's own looks at the running
    // session read it too and are not counted, though they move it on.
    long long clock_reads = 0;
    long long clock_seconds = 0;
    bool looking = false;
    UIRenderer::FontLoader font_loader;
    // Holds the font's face open between the games.
    std::unique_ptr<Font> face_keeper;
    // The progress record of the game, as the browser's storage would keep it.
    std::optional<std::string> progress;
};

Harness* harness = nullptr;

constexpr std::string_view STATES[] = {"menu",           "playing",       "feedback",
                                       "level_complete", "game_complete", "license"};

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

PageValue draw_page_value(FuzzedDataProvider& in) {
    static const std::string WORDS[] = {"start",    "next", "restart", "menu",
                                        "continue", "",     "Start",   "menu "};
    switch (in.ConsumeIntegralInRange<int>(0, 9)) {
        case 0:
        case 1:
        case 2:
            return PageValue::text(
                WORDS[in.ConsumeIntegralInRange<std::size_t>(0, std::size(WORDS) - 1)]);
        case 3:
            return PageValue::text(in.ConsumeRandomLengthString(40));
        case 4:
            // A page that hands back megabytes: "start" with a tail, never an action.
            return PageValue::text(
                "start" + std::string(in.ConsumeIntegralInRange<std::size_t>(1, 4 << 20), 'x'));
        case 5: {
            double number = 0;
            const auto bits = in.ConsumeIntegral<std::uint64_t>();
            std::memcpy(&number, &bits, sizeof number);
            return PageValue::number(in.ConsumeBool() ? number : in.ConsumeIntegral<int>());
        }
        case 6:
            return PageValue::boolean(in.ConsumeBool());
        case 7:
            return PageValue::object(in.ConsumeBool() ? "[object Object]" : "menu");
        case 8:
            return PageValue::thrown();
        default:
            return in.ConsumeBool() ? PageValue::null() : PageValue::absent();
    }
}

void push(SDL_Event event) {
    event.common.timestamp = SDL_GetTicks();
    SDL_PushEvent(&event);
}

void push_key(SDL_Keycode key, Uint8 repeat = 0) {
    push(key_event(key, repeat));
}

void push_click(int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
    push(click_event(x, y, button, which));
}

float draw_float(FuzzedDataProvider& in) {
    if (in.ConsumeBool()) {
        return in.ConsumeFloatingPointInRange<float>(-0.5f, 1.5f);
    }
    const auto bits = in.ConsumeIntegral<std::uint32_t>();
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::optional<double> draw_metric(FuzzedDataProvider& in) {
    if (in.ConsumeIntegralInRange<int>(0, 4) == 0) {
        return std::nullopt;
    }
    if (in.ConsumeBool()) {
        return in.ConsumeFloatingPointInRange<double>(-2000.0, 2000.0);
    }
    const auto bits = in.ConsumeIntegral<std::uint64_t>();
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Presses the card whose turn it is, so that scripts get past the first instruction.
void press_the_named_card(Game& game, bool by_keys) {
    const Trial* trial = game.level_manager().get_current_trial();
    if (describe(game).screen != "playing" || trial == nullptr ||
        trial->step >= static_cast<int>(trial->sequence.size())) {
        return;
    }
    const int target = trial->sequence[static_cast<std::size_t>(trial->step)];
    const Rect rect = card_rects(describe(game)).at(static_cast<std::size_t>(target));
    if (!by_keys) {
        push_click(rect.centerx(), rect.centery());
        return;
    }
    // The arrow keys walk the grid's rows and columns to the card.
    const int columns = Game::GRID_COLUMNS;
    const int focus = focus_index(describe(game));
    for (int step = focus % columns; step < target % columns; ++step) {
        push_key(SDLK_RIGHT);
    }
    for (int step = focus % columns; step > target % columns; --step) {
        push_key(SDLK_LEFT);
    }
    for (int step = focus / columns; step < target / columns; ++step) {
        push_key(SDLK_DOWN);
    }
    for (int step = focus / columns; step > target / columns; --step) {
        push_key(SDLK_UP);
    }
    push_key(SDLK_SPACE);
}

void check_frame(Harness& h, int states_before) {
    const Game& game = *h.game;
    bool known = false;
    for (const std::string_view state : STATES) {
        known = known || describe(game).screen == state;
    }
    expect(known, "the game is in no state of its six");
    // The focus ring shows on the board alone.
    const ScreenModel model = describe(game);
    const int cards = static_cast<int>(card_rects(model).size());
    const int focus = focus_index(model);
    expect(!model.board ? focus == -1
           : cards == 0 ? focus == 0
                        : focus >= 0 && focus < cards,
           "the focus is on no card");
    if (describe(game).screen == "playing" || describe(game).screen == "feedback") {
        const Trial* trial = game.level_manager().get_current_trial();
        expect(trial != nullptr && cards == static_cast<int>(trial->cells.size()) && cards > 0,
               "the board has no cards of its instruction");
    }
    expect(describe(game).guide_offset >= 0, "the guide scrolled above its top");
    h.looking = true;
    const std::vector<std::string> session = session_so_far(game);
    h.looking = false;
    expect(session.empty() || (session.size() == 12 && session[7] == session[11]),
           "the session's counts are not the score");
    if (h.page->states != states_before) {
        const std::optional<Json> json = reference::StrictJsonReader::read(h.page->last_state);
        expect(json && json->kind == Json::Kind::Object && json->items.size() == 17,
               "the payload is not seventeen members in the exact form");
        const bool menu = describe(game).screen == "menu";
        const bool active =
            describe(game).screen == "playing" || describe(game).screen == "feedback";
        expect(json->items[0].truth == menu && json->items[1].truth == active,
               "the payload shows another state");
    }
}

// Every clock reading belongs to exactly one row: a session read it as it started and as it
// ended, so no session went without its row and none has two.
void check_rows(const Harness& h) {
    const std::string text =
        read_file(h.dir / "logs" / session_log_file_name(Game::SESSION_NAME)) +
        read_file(h.dir / "fallback" / session_log_file_name(Game::SESSION_NAME));
    std::set<std::string> times;
    std::size_t rows = 0;
    std::stringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("game,", 0) == 0) {
            continue;
        }
        ++rows;
        std::vector<std::string> fields;
        std::stringstream row(line.substr(0, line.size() - 1));
        for (std::string field; std::getline(row, field, ',');) {
            fields.push_back(field);
        }
        expect(fields.size() == 12 && (fields[1] == "completed" || fields[1] == "stopped"),
               "a session row is malformed");
        expect(fields[7] == fields[11], "a row's score is not its correct presses");
        expect(times.insert(fields[2]).second && times.insert(fields[3]).second,
               "two rows share a moment");
    }
    expect(static_cast<long long>(rows) * 2 == h.clock_reads,
           "a session started without ending in exactly one row");
}

// A new game for every input, on the fonts of the first: its window and frame are quick to make.
void reset(Harness& h, unsigned seed) {
    h.overlay.reset();
    h.game.reset();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    h.page->installed = true;
    h.page->object = 1;
    h.page->actions.clear();
    h.metrics.reset();
    h.clock_reads = 0;
    h.clock_seconds = 0;
    h.looking = false;
    std::error_code error;
    std::filesystem::remove_all(h.dir / "logs", error);
    std::filesystem::remove_all(h.dir / "fallback", error);
    GameSetup setup;
    setup.web_build = true;
    setup.log_dir = h.dir / "logs";
    setup.fallback_log_dir = h.dir / "fallback";
    setup.seed = seed;
    setup.font_loader = h.font_loader;
    setup.canvas_metrics = [] { return harness->metrics; };
    setup.pacing = false;
    // Each reading a second later: every start and end of a session has a moment of its own.
    setup.log_clock = [] {
        harness->clock_reads += harness->looking ? 0 : 1;
        return LocalTime{} + std::chrono::seconds(++harness->clock_seconds);
    };
    h.progress.reset();
    setup.progress_storage = {[] { return harness->progress; },
                              [](const std::string& text) {
                                  harness->progress = text;
                                  return true;
                              }};
    h.game = std::make_unique<Game>(settings_for_screen({1440, 900}), std::move(setup));
    h.overlay = install_web_dom_overlay(*h.game, "dalvo_41", h.page);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    static Harness instance;
    harness = &instance;
    std::string pattern =
        (std::filesystem::temp_directory_path() / "dalvo_fuzz_page.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        reference::fail("no temporary directory");
    }
    instance.dir = pattern;
    // One face of the Korean font serves every game of the run.
    instance.font_loader = [load = font_loader_from({DALVO_FUZZ_FONT, {}, DALVO_FUZZ_FONT})](
                               int size) -> std::unique_ptr<Font> {
        std::unique_ptr<Font> font = load(size);
        expect(dynamic_cast<const TtfFont*>(font.get()) != nullptr,
               "the Korean font does not open");
        return font;
    };
    std::atexit([] {
        harness->overlay.reset();
        harness->game.reset();
        harness->face_keeper.reset();
        std::error_code error;
        std::filesystem::remove_all(harness->dir, error);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Harness& h = *harness;
    FuzzedDataProvider in(data, size);
    reset(h, in.ConsumeIntegral<unsigned>());
    Game& game = *h.game;
    static constexpr SDL_Keycode KEYS[] = {SDLK_SPACE, SDLK_RETURN, SDLK_ESCAPE, SDLK_i,
                                           SDLK_LEFT,  SDLK_RIGHT,  SDLK_UP,     SDLK_DOWN};
    // The frame that handles the window's closing is the run's last, as in the browser.
    bool running = true;
    // An object put in place of the page's is owed the payload by the next drawn frame.
    bool payload_owed = false;
    // Most frames skip the drawing, which costs the most; every fourth one is whole.
    const auto frame = [&] {
        // The loop runs no frame after the one that handled the window's closing.
        if (!running) {
            return;
        }
        const int states_before = h.page->states;
        const auto drawing = in.ConsumeIntegralInRange<int>(0, 3) == 0
                                 ? MultiSelectGame::Drawing::draw
                                 : MultiSelectGame::Drawing::skip;
        running = game.run_frame(drawing) && running;
        check_frame(h, states_before);
        if (drawing == MultiSelectGame::Drawing::draw && h.page->installed) {
            expect(!payload_owed || h.page->states > states_before,
                   "a new page object was not handed the payload");
            payload_owed = false;
        }
    };
    for (int step = 0; step < 400 && running && in.remaining_bytes() > 0; ++step) {
        const int op = in.ConsumeIntegralInRange<int>(0, 99);
        if (op < 15) {
            h.page->actions.push_back(draw_page_value(in));
        } else if (op < 30) {
            push_key(in.ConsumeIntegralInRange<int>(0, 9) < 9
                         ? KEYS[in.ConsumeIntegralInRange<std::size_t>(0, std::size(KEYS) - 1)]
                         : in.ConsumeIntegral<SDL_Keycode>(),
                     in.ConsumeIntegralInRange<int>(0, 7) == 0 ? 1 : 0);
        } else if (op < 40) {
            push_click(
                in.ConsumeIntegralInRange<int>(-100, 1600),
                in.ConsumeIntegralInRange<int>(-100, 1000),
                in.ConsumeIntegralInRange<int>(0, 5) == 0 ? SDL_BUTTON_RIGHT : SDL_BUTTON_LEFT,
                in.ConsumeIntegralInRange<int>(0, 5) == 0 ? SDL_TOUCH_MOUSEID : 0);
        } else if (op < 45) {
            const SDL_TouchID touch =
                in.ConsumeIntegralInRange<int>(0, 5) == 0 ? SDL_MOUSE_TOUCHID : 1;
            const float x = draw_float(in);
            const float y = draw_float(in);
            push(finger_event(x, y, touch));
        } else if (op < 50) {
            SDL_Event event{};
            event.type = SDL_MOUSEWHEEL;
            event.wheel.y = in.ConsumeBool() ? in.ConsumeIntegralInRange<Sint32>(-3, 3)
                                             : in.ConsumeIntegral<Sint32>();
            push(event);
        } else if (op < 55) {
            if (in.ConsumeBool()) {
                h.metrics.reset();
            } else {
                CanvasMetrics m;
                for (std::optional<double>* field :
                     {&m.left, &m.top, &m.width, &m.height, &m.clientX, &m.clientY,
                      &m.viewportWidth, &m.viewportHeight}) {
                    *field = draw_metric(in);
                }
                h.metrics = m;
            }
        } else if (op < 58) {
            h.page->installed = in.ConsumeIntegralInRange<int>(0, 3) != 0;
        } else if (op < 60) {
            h.page->object += 1;
            payload_owed = true;
        } else if (op < 62) {
            // A look at the page while the loop rests; what it takes is the next frame's action.
            const std::string shown = describe(*h.game).screen;
            h.overlay->bridge.poll_at_rest();
            expect(describe(*h.game).screen == shown,
                   "a look at the page at rest acted on the game");
        } else if (op < 72) {
            press_the_named_card(game, in.ConsumeBool());
            frame();
        } else if (op < 86) {
            frame();
        } else if (op < 96) {
            // Time passing: frames without drawing, up to the end of a feedback period.
            const int frames = in.ConsumeIntegralInRange<int>(1, FEEDBACK_DURATION);
            for (int i = 0; i < frames; ++i) {
                game.update();
            }
            check_frame(h, h.page->states);
        } else if (op < 98) {
            // The rest of the instruction played out, and its feedback.
            for (int press = 0; press < 4 && running && describe(game).screen == "playing";
                 ++press) {
                press_the_named_card(game, in.ConsumeBool());
                frame();
            }
            for (int i = 0; i < FEEDBACK_DURATION; ++i) {
                game.update();
            }
            expect(!describe(game).toast, "a message outlasted its period");
            frame();
        } else if (op < 99) {
            SDL_Event event{};
            event.type = SDL_QUIT;
            push(event);
        } else if (describe(game).screen == "playing") {
            // A later level, to reach the end of a game within one script.
            game.start_level(in.ConsumeIntegralInRange<int>(0, TOTAL_LEVELS - 1));
        }
    }
    // The program's end: the window closes, unless a frame of the script has closed it already
    // (the loop then runs no more frames, and what was left queued goes unread).
    if (running) {
        frame();
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
        game.run_frame(MultiSelectGame::Drawing::skip);
    }
    check_rows(h);
    return 0;
}

// The browser program: the game run as one frame per animation frame of the page, its start-up
// in short tasks, its rest when nothing happens, and the calls the page's script makes into it.
#include <emscripten.h>
#include <emscripten/eventloop.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game.h"
#include "main.h"
#include "platform_utils.h"
#include "records/records.h"
#include "shared_session_logger.h"
#include "web/web_dom_overlay.h"

namespace {

// The browser calls the frame function back once per animation frame, so the running game lives
// here between calls; the page's closing hook and its wake-up call reach it too.
struct WebRun {
    std::optional<DisplaySettings> settings;
    FontLoader load_font;
    std::vector<int> font_sizes_to_open;
    std::map<int, std::unique_ptr<Font>> opened_fonts;
    std::unique_ptr<Game> game;
    std::shared_ptr<WebOverlay> overlay;
    // Frames in a row in which nothing happened, and whether the loop rests because of them.
    int quiet_frames = 0;
    bool resting = false;
    // The timer of the next look at the page while resting.
    long rest_poll = 0;
    // The rows of the page's store, kept read for "지난 기록"; the summary of the player shown and
    // the lines of "모두 보기" worked out so far from them, for the day, player and names in
    // `summary_for` and `everyone_for`.
    std::optional<RecordsLedger> ledger;
    std::optional<RecordsSummary> summary;
    std::string summary_for;
    std::string everyone_for;
    std::vector<std::string> everyone_ids;
    std::vector<PlayerOverview> everyone;
};

// A screen at rest asks the browser for no frames at all, so a tablet left on the menu does no
// work. The loop rests only after two quiet frames in a row, so that a frame which ends with work
// still to do for the next never puts it to sleep.
constexpr int QUIET_FRAMES_BEFORE_REST = 2;
// At rest the page is still asked for its actions and looked at for a new object this often: a
// host page may queue an action from a timer or a message, or install its object late, with no
// input at all. A look costs next to nothing, so the rest stays idle.
constexpr double REST_POLL_MS = 200;

WebRun& web_run() {
    static WebRun run;
    return run;
}

// Every session row, the moment it is written, goes to the page's side of the bundle, which adds
// it to the browser's storage shared by all tabs (web/pre.js).
EM_JS(void, keep_rows_in_browser, (const char* rows), {
    if (Module.dalvoKeepRows) {
        Module.dalvoKeepRows(UTF8ToString(rows));
    }
});

// The rows a running session would leave if it stopped now, kept while the page is hidden: a
// browser may then be closed or killed without a word. The session's own rows replace them.
EM_JS(void, keep_stopped_rows_in_browser, (const char* session_row, const char* level_rows), {
    if (Module.dalvoKeepRowsIfStopped) {
        Module.dalvoKeepRowsIfStopped(UTF8ToString(session_row), UTF8ToString(level_rows));
    }
});

// The progress record lives in the browser's storage, shared by the tabs (web/pre.js), which
// holds it in memory as last read or written.
// clang-format off
EM_JS(char*, read_progress_in_browser, (), {
    var text = Module.dalvoReadProgress ? Module.dalvoReadProgress() : null;
    if (!text) {
        return 0;
    }
    var bytes = lengthBytesUTF8(text);
    var copy = _malloc(bytes + 1);
    stringToUTF8(text, copy, bytes + 1);
    return copy;
});
// clang-format on

EM_JS(void, keep_progress_in_browser, (const char* text), {
    if (Module.dalvoKeepProgress) {
        Module.dalvoKeepProgress(UTF8ToString(text));
    }
});

ProgressStorage browser_progress_storage() {
    ProgressStorage storage;
    storage.read = []() -> std::optional<std::string> {
        char* text = read_progress_in_browser();
        if (text == nullptr) {
            return std::nullopt;
        }
        std::string copy(text);
        free(text);
        return copy;
    };
    storage.write = [](const std::string& text) {
        keep_progress_in_browser(text.c_str());
        return true;
    };
    return storage;
}

// The rows of the levels file go the same way, kept apart from the session rows.
EM_JS(void, keep_level_rows_in_browser, (const char* rows), {
    if (Module.dalvoKeepLevelRows) {
        Module.dalvoKeepLevelRows(UTF8ToString(rows));
    }
});

// A game that cannot start, or fails while it runs, goes on as the runtime's abort, which the
// console and the host page show (Module.onAbort).
EM_JS(void, abort_web_run, (const char* why), { abort(UTF8ToString(why)); });

void fail_web_run(std::string_view stage, const char* what) {
    abort_web_run((std::string(stage) + ": " + what).c_str());
}

void end_web_run(WebRun& run) {
    if (run.game) {
        try {
            run.game->_finish_session("stopped");
        } catch (...) {
        }
    }
    run.ledger.reset();
    run.game.reset();
    run.overlay.reset();
    run.opened_fonts.clear();
    SDL_Quit();
}

// Input, a page action or anything else that can change what the game shows: the loop runs again
// from the next animation frame, for at least as many frames as it waits before it rests.
void wake_from_rest(WebRun& run) {
    run.quiet_frames = 0;
    if (run.resting && run.game) {
        run.resting = false;
        emscripten_clear_timeout(run.rest_poll);
        emscripten_resume_main_loop();
    }
}

void poll_page_at_rest(void* arg) {
    WebRun& run = *static_cast<WebRun*>(arg);
    if (!run.resting || !run.game) {
        return;
    }
    if (run.overlay->bridge.poll_at_rest()) {
        wake_from_rest(run);
    } else if (run.resting) {
        run.rest_poll = emscripten_set_timeout(poll_page_at_rest, REST_POLL_MS, arg);
    }
}

void web_frame(void* arg) {
    WebRun& run = *static_cast<WebRun*>(arg);
    // Animation frames come as often as the display refreshes; FPS of them a second are run.
    if (!run.game->clock().due(emscripten_get_now())) {
        return;
    }
    const bool busy = run.game->is_anything_running();
    bool running = false;
    std::optional<std::string> failure;
    try {
        running = run.game->run_frame();
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "unknown error";
    }
    if (!running) {
        emscripten_cancel_main_loop();
        end_web_run(run);
    } else if (busy || run.game->is_anything_running()) {
        run.quiet_frames = 0;
    } else if (++run.quiet_frames >= QUIET_FRAMES_BEFORE_REST) {
        // Input wakes the loop at once (dalvo_wake); the page is looked at now and then.
        run.resting = true;
        emscripten_pause_main_loop();
        run.rest_poll = emscripten_set_timeout(poll_page_at_rest, REST_POLL_MS, arg);
    }
    if (failure) {
        fail_web_run("the game stopped", failure->c_str());
    }
}

}  // namespace

// Closing or reloading the tab is the browser's way of closing the window: the running session
// ends as "stopped", and its row reaches the page's storage before the page goes.
extern "C" EMSCRIPTEN_KEEPALIVE void dalvo_page_closing() {
    WebRun& run = web_run();
    if (run.game && run.game->session_active()) {
        try {
            run.game->_finish_session("stopped");
        } catch (...) {
        }
    }
}

// The page is hidden: it may never come back, and no pagehide is promised.
extern "C" EMSCRIPTEN_KEEPALIVE void dalvo_page_hidden() {
    WebRun& run = web_run();
    if (!run.game) {
        return;
    }
    if (const auto rows = run.game->rows_if_stopped_now()) {
        keep_stopped_rows_in_browser(rows->session_row.c_str(), rows->level_rows.c_str());
    }
}

// Called by the bundle on input anywhere on the page, a resize, the page shown or hidden and a
// change of focus (web/wake.js); a page may call it after queueing an action, to have it taken
// without waiting for the next look.
extern "C" EMSCRIPTEN_KEEPALIVE void dalvo_wake() {
    wake_from_rest(web_run());
}

// The page's "지난 기록" shows what the desktop's records screen shows, worked out by the same
// code from the rows the page keeps: it hands them over as it reads them from its store, a slice
// at a time, and each row it writes or replaces afterwards, so a view reads nothing again. Texts
// come with their lengths, so that a NUL in them cuts nothing. 0 before the game has started.
namespace {

RecordsLedger* records_ledger() {
    WebRun& run = web_run();
    if (!run.game) {
        return nullptr;
    }
    if (!run.ledger) {
        run.ledger.emplace(run.game->record_files().game_key);
    }
    return &*run.ledger;
}

void rows_changed(WebRun& run) {
    run.summary.reset();
    run.everyone_ids.clear();
}

// The day, the player and the names a view is for.
std::string view_key(const RecordFiles& files, const std::string& today) {
    std::string key = today + '\n' + files.player;
    for (const auto& [id, name] : files.player_names) {
        key += '\n' + id + '\t' + name;
    }
    return key;
}

const RecordsSummary& summary_now(WebRun& run, RecordsLedger& ledger, const RecordFiles& files,
                                  const std::string& today) {
    std::string key = view_key(files, today);
    if (!run.summary || run.summary_for != key) {
        run.summary = ledger.summary(files, today);
        run.summary_for = std::move(key);
    }
    return *run.summary;
}

// The lines of "모두 보기" start again when the rows, the day or the names change.
std::vector<PlayerOverview>& everyone_lines(WebRun& run, RecordsLedger& ledger,
                                            const RecordFiles& files, const std::string& today) {
    std::string key = view_key(files, today);
    if (run.everyone_for != key || run.everyone_ids.empty()) {
        run.everyone_for = std::move(key);
        run.everyone_ids = ledger.player_ids(files);
        run.everyone.clear();
    }
    return run.everyone;
}

// One more line of "모두 보기"; false once there are all.
bool add_everyone_line(WebRun& run, RecordsLedger& ledger, const RecordFiles& files,
                       const std::string& today) {
    std::vector<PlayerOverview>& lines = everyone_lines(run, ledger, files, today);
    if (lines.size() >= run.everyone_ids.size()) {
        return false;
    }
    lines.push_back(ledger.player_overview(files, run.everyone_ids[lines.size()], today));
    return true;
}

std::string records_today() {
    return format_local_time(local_now()).substr(0, 10);
}

std::string_view text_of(const char* bytes, int length) {
    return bytes == nullptr || length <= 0
               ? std::string_view()
               : std::string_view(bytes, static_cast<std::size_t>(length));
}

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE int dalvo_records_add(const char* sessions, int sessions_length,
                                                      const char* levels, int levels_length) {
    RecordsLedger* ledger = records_ledger();
    if (ledger == nullptr) {
        return 0;
    }
    if (sessions_length > 0 || levels_length > 0) {
        ledger->add(text_of(sessions, sessions_length), text_of(levels, levels_length));
        rows_changed(web_run());
    }
    return 1;
}

extern "C" EMSCRIPTEN_KEEPALIVE int dalvo_records_remove(const char* sessions, int sessions_length,
                                                         const char* levels, int levels_length) {
    RecordsLedger* ledger = records_ledger();
    if (ledger == nullptr) {
        return 0;
    }
    ledger->remove(text_of(sessions, sessions_length), text_of(levels, levels_length));
    rows_changed(web_run());
    return 1;
}

// Every row handed over goes: the page reads its store again from the start.
extern "C" EMSCRIPTEN_KEEPALIVE void dalvo_records_forget() {
    web_run().ledger.reset();
    rows_changed(web_run());
}

// The work of a view done a short step at a time, each a task of its own: `step` 0 tells the
// rows apart by player, 1 works out the summary of the player shown, 2 one more line of
// "모두 보기". 1 while there is more of it to do.
extern "C" EMSCRIPTEN_KEEPALIVE int dalvo_records_step(int step) {
    RecordsLedger* ledger = records_ledger();
    if (ledger == nullptr) {
        return 0;
    }
    WebRun& run = web_run();
    if (step == 0) {
        ledger->prepare();
        return 1;
    }
    const RecordFiles files = run.game->record_files();
    if (step == 1) {
        summary_now(run, *ledger, files, records_today());
        return 0;
    }
    return add_everyone_line(run, *ledger, files, records_today()) ? 1 : 0;
}

// The summary of the player playing now as JSON, or with `everyone` "모두 보기"; read back
// before the next call. Nothing before the game has started.
extern "C" EMSCRIPTEN_KEEPALIVE const char* dalvo_records_view(int everyone) {
    static std::string json;
    RecordsLedger* ledger = records_ledger();
    if (ledger == nullptr) {
        return nullptr;
    }
    WebRun& run = web_run();
    const RecordFiles files = run.game->record_files();
    const std::string today = records_today();
    if (everyone == 0) {
        json = records_summary_json(summary_now(run, *ledger, files, today));
    } else {
        while (add_everyone_line(run, *ledger, files, today)) {
        }
        json = players_overview_json(run.everyone, today);
    }
    return json.c_str();
}

// The page's players dialog (web/js/players.js): `change` is "add", "rename", "remove",
// "choose" or anything else to ask only; the name comes with its length, so that a NUL in it is
// refused rather than cutting it. The players as JSON afterwards, with what was wrong with the
// name, if anything; nothing before the game has started. A change is taken on the menu only.
extern "C" EMSCRIPTEN_KEEPALIVE const char* dalvo_players(const char* change, const char* id,
                                                          const char* name, int name_length,
                                                          int sign) {
    static std::string json;
    const WebRun& run = web_run();
    if (!run.game) {
        return nullptr;
    }
    MultiSelectGame& game = *run.game;
    const std::string_view kind = change == nullptr ? "" : change;
    const std::string player = id == nullptr ? "" : id;
    const std::string typed = name == nullptr || name_length <= 0
                                  ? std::string()
                                  : std::string(name, static_cast<std::size_t>(name_length));
    std::optional<std::string> problem;
    if (game.state() == GAME_STATES.MENU) {
        if (kind == "add") {
            problem = game.add_player(typed, sign);
        } else if (kind == "rename") {
            problem = game.rename_player(player, typed, sign);
        } else if (kind == "remove") {
            game.remove_player(player);
        } else if (kind == "choose") {
            game.choose_player(player);
        }
    }
    json = players_json(game.people(), game.player().id, problem.value_or(""));
    return json.c_str();
}

namespace {

// A step of the start-up failed: what was made goes, and the page shows the failure.
void fail_start(WebRun& run, const std::exception_ptr& failure) {
    end_web_run(run);
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        fail_web_run("the game could not start", error.what());
    } catch (...) {
        fail_web_run("the game could not start", "unknown error");
    }
}

// Start-up goes in steps, each a task of its own, so that none holds the page for long: the
// settings and the banner, each UI font opened ahead (the game takes these instead of opening its
// own), then the game; its frames follow on animation frames.
void start_up_step(void* arg) {
    WebRun& run = *static_cast<WebRun*>(arg);
    try {
        if (!run.font_sizes_to_open.empty()) {
            const int size = run.font_sizes_to_open.back();
            run.font_sizes_to_open.pop_back();
            run.opened_fonts[size] = run.load_font(size);
            emscripten_async_call(start_up_step, arg, 0);
            return;
        }
        GameSetup setup;
        setup.log_dir = std::filesystem::path(BROWSER_LOG_DIR);
        // The browser's animation frames set the pace.
        setup.pacing = false;
        setup.on_log_rows_written = [](const std::string& rows) {
            keep_rows_in_browser(rows.c_str());
        };
        setup.progress_storage = browser_progress_storage();
        setup.on_level_rows_written = [](const std::string& rows) {
            keep_level_rows_in_browser(rows.c_str());
        };
        setup.font_loader = [&run](int size) {
            const auto opened = run.opened_fonts.find(size);
            if (opened != run.opened_fonts.end() && opened->second) {
                return std::move(opened->second);
            }
            return run.load_font(size);
        };
        run.game = std::make_unique<Game>(*run.settings, std::move(setup));
        // As apply_web_dom_overlay does, keeping the overlay for the looks at the page at rest.
        run.overlay = install_web_dom_overlay(*run.game, "dalvo_41", browser_page_ui());
    } catch (...) {
        fail_start(run, std::current_exception());
        return;
    }
    emscripten_set_main_loop_arg(web_frame, &run, 0, 0);
}

}  // namespace

void run_web() {
    WebRun& run = web_run();
    try {
        run.settings = load_display_settings();
        // Through C's stdout: the C++ streams would bring their locales into the download.
        std::fputs(banner_text().c_str(), stdout);
        // Keys reach SDL only through the canvas, so the page's own buttons keep Space and Enter.
        SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, "#canvas");
        run.load_font = ui_font_loader();
        run.font_sizes_to_open = {run.settings->FONT_SIZE_SMALL, run.settings->FONT_SIZE_MEDIUM,
                                  run.settings->FONT_SIZE_LARGE};
    } catch (...) {
        fail_start(run, std::current_exception());
        return;
    }
    emscripten_async_call(start_up_step, &run, 0);
}

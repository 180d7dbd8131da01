#include "main.h"

#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "constants.h"
#include "desktop_endings.h"
#include "game.h"
#include "language.h"
#include "platform_utils.h"
#include "web_dom_overlay.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#endif

std::string banner_platform_line() {
    return std::string(PLATFORM_LINE_STEM) + get_platform();
}

void print_banner(std::ostream& out) {
    const std::string rule(60, '=');
    out << rule << '\n'
        << GAME_TITLE << '\n'
        << GAME_SUBTITLE << '\n'
        << rule << '\n'
        << banner_platform_line() << '\n';
    out.flush();
}

#ifndef __EMSCRIPTEN__
int run_desktop() {
    install_desktop_endings();
    std::unique_ptr<Game> game;
    try {
        const DisplaySettings settings = load_display_settings();
        print_banner(std::cout);
        game = std::make_unique<Game>(settings);
        const SessionWriteOnEnding write_on_ending(game->window.get(),
                                                   [&game] { game->_finish_session("stopped"); });
        while (!desktop_end_requested() && game->run_frame()) {
        }
    } catch (...) {
        // Whatever ended the game, the session row is written and SDL shut down below.
    }
    if (game) {
        try {
            game->_finish_session("stopped");
        } catch (...) {
        }
    }
    game.reset();
    SDL_Quit();
    return 0;
}
#endif

#ifdef __EMSCRIPTEN__
namespace {

// The browser calls the frame function back once per animation frame, so the running game lives
// here between calls; the page's closing hook reaches it too.
struct WebRun {
    std::unique_ptr<Game> game;
    bool session_was_active = false;
};

WebRun& web_run() {
    static WebRun run;
    return run;
}

// The session log lies on a persistent file system that the page syncs to the browser's storage.
void sync_session_log() {
    EM_ASM({
        if (Module.dalvoSyncLog) {
            Module.dalvoSyncLog();
        }
    });
}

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
    // Synced after the game is gone, so a row its logger could only write when destroyed is kept.
    run.game.reset();
    sync_session_log();
    SDL_Quit();
}

void web_frame(void* arg) {
    WebRun& run = *static_cast<WebRun*>(arg);
    // Animation frames come as often as the display refreshes; FPS of them a second are run.
    if (!run.game->clock.due(emscripten_get_now())) {
        return;
    }
    bool running = false;
    std::optional<std::string> failure;
    try {
        running = run_web_frame(*run.game);
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "unknown error";
    }
    if (run.session_was_active && !run.game->session_active) {
        sync_session_log();
    }
    run.session_was_active = run.game->session_active;
    if (!running) {
        emscripten_cancel_main_loop();
        end_web_run(run);
    }
    if (failure) {
        fail_web_run("the game stopped", failure->c_str());
    }
}

}  // namespace

// Closing or reloading the tab is the browser's way of closing the window: the running session
// ends as "stopped" and its row is synced before the page goes.
extern "C" EMSCRIPTEN_KEEPALIVE void dalvo_page_closing() {
    WebRun& run = web_run();
    if (run.game && run.game->session_active) {
        try {
            run.game->_finish_session("stopped");
        } catch (...) {
        }
        run.session_was_active = false;
        sync_session_log();
    }
}

void run_web() {
    WebRun& run = web_run();
    try {
        const DisplaySettings settings = load_display_settings();
        print_banner(std::cout);
        // Keys reach SDL only through the canvas, so the page's own buttons keep Space and Enter.
        SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, "#canvas");
        GameSetup setup;
        setup.log_dir = std::filesystem::path(BROWSER_LOG_DIR);
        run.game = std::make_unique<Game>(settings, std::move(setup));
        run.game->clock.pacing = false;
        apply_web_dom_overlay(*run.game, "dalvo_41");
    } catch (const std::exception& error) {
        end_web_run(run);
        fail_web_run("the game could not start", error.what());
    } catch (...) {
        end_web_run(run);
        fail_web_run("the game could not start", "unknown error");
    }
    emscripten_set_main_loop_arg(web_frame, &run, 0, 1);
}
#endif

#ifdef _WIN32
namespace {

// A GUI program gets no console of its own. Started from one, it writes the banner there; output
// redirected to a file or a pipe has its place already and keeps it.
void attach_parent_console() {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    const bool has_output =
        out != nullptr && out != INVALID_HANDLE_VALUE && GetFileType(out) != FILE_TYPE_UNKNOWN;
    if (!has_output && AttachConsole(ATTACH_PARENT_PROCESS)) {
        FILE* console = nullptr;
        if (freopen_s(&console, "CONOUT$", "w", stdout) == 0) {
            std::cout.clear();
        }
    }
    // The banner is UTF-8, which a console shows as such only in this code page.
    SetConsoleOutputCP(CP_UTF8);
}

}  // namespace
#endif

#ifndef DALVO_NO_MAIN
// On Windows SDL2main's WinMain calls this, with the arguments in UTF-8.
int main(int, char**) {
#ifdef __EMSCRIPTEN__
    run_web();
    return 0;
#else
#ifdef _WIN32
    attach_parent_console();
#endif
    return run_desktop();
#endif
}
#endif

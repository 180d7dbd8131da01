#include "main.h"

#include <iostream>
#include <memory>
#include <string>

#include "constants.h"
#include "game.h"
#include "language.h"
#include "platform_utils.h"
#include "records/progress.h"
#include "shared_session_logger.h"
#include "speech/platform_voice.h"
#include "window/desktop_endings.h"

#ifdef DALVO_HAS_REPLICATION
#include "sync/replication_switch.h"
#ifdef _WIN32
#include "sync/winhttp_post.h"
#else
#include "sync/curl_post.h"
#endif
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

std::string banner_text() {
    const std::string rule(60, '=');
    return rule + '\n' + std::string(GAME_TITLE) + '\n' + std::string(GAME_SUBTITLE) + '\n' + rule +
           '\n' + banner_platform_line() + '\n';
}

void print_banner(std::ostream& out) {
    out << banner_text();
    out.flush();
}

#ifndef __EMSCRIPTEN__
namespace {

#ifdef DALVO_HAS_REPLICATION
HttpPost platform_post() {
#ifdef _WIN32
    return winhttp_post();
#else
    return curl_post();
#endif
}
#endif

GameSetup desktop_setup() {
    GameSetup setup;
#ifdef DALVO_SYSTEM_INSTALL
    // Installed by the system's package manager: the game's directory belongs to the system even
    // when root could write it, so the rows go to the player's data directory, root's own too;
    // without a home directory there is none, and the sessions go unwritten.
    setup.log_dir = user_log_dir(Game::SESSION_NAME);
#endif
    return setup;
}

}  // namespace

int run_desktop() {
    install_desktop_endings();
#ifdef DALVO_HAS_REPLICATION
    // Made before the game and gone after it, so that the rows the game writes as it goes still
    // reach the outbox.
    std::unique_ptr<ReplicationSwitch> replication;
#endif
    std::unique_ptr<Game> game;
    try {
        const DisplaySettings settings = load_display_settings();
        print_banner(std::cout);
        GameSetup setup = desktop_setup();
        setup.progress_storage = progress_file_storage(
            [] { return progress_file_in(user_data_dir(Game::SESSION_NAME)); });
        setup.voice = platform_voice();
#ifdef DALVO_HAS_REPLICATION
        replication =
            std::make_unique<ReplicationSwitch>(user_data_dir(Game::SESSION_NAME), platform_post,
                                                [] { return format_local_time(local_now()); });
        setup.on_log_rows_written = replication->session_rows_hook();
        setup.on_level_rows_written = replication->level_rows_hook();
        setup.on_players_changed = replication->players_hook();
        setup.replication = replication->control();
        setup.read_centre = replication->centre_reader();
#endif
        game = std::make_unique<Game>(settings, std::move(setup));
        const SessionWriteOnEnding write_on_ending(game->window(), [&] {
            game->_finish_session("stopped");
#ifdef DALVO_HAS_REPLICATION
            // The sender ends at a clean point; the rows just written wait in the outbox for the
            // next run.
            if (Replication* running = replication->current()) {
                running->replicator->stop();
#ifdef _WIN32
                // Windows may end the process as soon as this returns, and one that has run a
                // thread of its own is then ended by force rather than let exit (Wine's test of
                // the session's end shows it): with everything written, it ends itself.
                ExitProcess(0);
#endif
            }
#endif
        });
        game->run(desktop_end_requested);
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

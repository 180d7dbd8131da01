#include "main.h"

#include <iostream>
#include <memory>
#include <string>

#include "constants.h"
#include "game.h"
#include "language.h"
#include "platform_utils.h"

void print_banner(std::ostream& out) {
    const std::string rule(60, '=');
    out << rule << '\n'
        << GAME_TITLE << '\n'
        << GAME_SUBTITLE << '\n'
        << rule << '\n'
        << "현재 플랫폼: " << get_platform() << '\n';
    out.flush();
}

int run_desktop() {
    std::unique_ptr<Game> game;
    try {
        const DisplaySettings settings = load_display_settings();
        print_banner(std::cout);
        game = std::make_unique<Game>(settings);
        game->run();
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

#ifndef DALVO_NO_MAIN
int main(int, char**) {
    return run_desktop();
}
#endif

// Drives a real Game in tests: real SDL events pushed into the queue (dummy video driver), whole
// frames run, and a session log in a directory of the test's own.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "game.h"
#include "screen_reading.h"
#include "sdl_events.h"
#include "test_files.h"

// True when every pixel of the frame is the background colour.
inline bool only_background(const SDL_Surface* surface) {
    const Uint32 background =
        SDL_MapRGB(surface->format, COLORS.BACKGROUND.r, COLORS.BACKGROUND.g, COLORS.BACKGROUND.b);
    for (int y = 0; y < surface->h; ++y) {
        const auto* row =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(surface->pixels) +
                                            static_cast<std::ptrdiff_t>(y) * surface->pitch);
        for (int x = 0; x < surface->w; ++x) {
            if ((row[x] & 0xFFFFFF) != (background & 0xFFFFFF)) {
                return false;
            }
        }
    }
    return true;
}

// What a test reads of a game: what its screen shows (`describe(game)` or `view()`, the
// `ScreenModel`, whose `screen` names the state; the readers of screen_reading.h), the files and
// payloads it writes, and these few members of the controller, none other:
//   run_frame()            one whole frame, as the desktop loop and the browser run it;
//   update, draw           the frame's two halves, which the browser overlay wraps;
//   window(), screen()     the window the events are addressed to, and the frame as drawn;
//   ui_renderer()          the screen operations a test may record, and the layouts that say
//                          where a button is drawn;
//   level_manager()        the instruction being played, so that a test presses the right cards;
//   start_level(n)         a game put straight on a level;
//   rows_if_stopped_now()  the running session as its rows stand (session_so_far);
//   is_anything_running()  whether the coming frames have work, which the page's frames go by.
// Whether a frame painted is read from the screen operations it called (ui_renderer()).
// Tests put a game in the states play never reaches through GameTestAccess.

class GameDriver {
public:
    explicit GameDriver(DisplayMode screen = {1440, 900}, unsigned seed = 7)
        : GameDriver(seeded(seed), screen) {}

    // A game with the test's own setup; what it leaves unset is the driver's: the log in a fresh
    // directory of the test's (`log_dir`), its fallback inside it, seed 7.
    // `paced`: the frames keep to the game's rate on the real clock, as the desktop loop's do.
    explicit GameDriver(GameSetup setup, DisplayMode screen = {1440, 900}, bool paced = false)
        : log_dir(fresh_test_dir("logs")), settings(settings_for_screen(screen)) {
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        if (!setup.log_dir) {
            setup.log_dir = log_dir;
        }
        if (!setup.fallback_log_dir) {
            setup.fallback_log_dir = log_dir / "fallback";
        }
        if (!setup.seed) {
            setup.seed = 7;
        }
        // No test opens a browser: the report's file is noted instead.
        if (!setup.open_file) {
            setup.open_file = [this](const std::filesystem::path& file) -> OpenRequest {
                opened_files.push_back(file);
                return [] { return OpenOutcome::opened; };
            };
        }
        setup.pacing = paced;
        game = std::make_unique<Game>(settings, std::move(setup));
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    static GameSetup seeded(unsigned seed) {
        GameSetup setup;
        setup.seed = seed;
        return setup;
    }

    Uint32 window_id() const { return SDL_GetWindowID(game->window()); }

    void key(SDL_Keycode sym, Uint8 repeat = 0) {
        SDL_Event event = key_event(sym, repeat);
        event.key.windowID = window_id();
        SDL_PushEvent(&event);
    }

    void click(int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
        SDL_Event event = click_event(x, y, button, which);
        event.button.windowID = window_id();
        SDL_PushEvent(&event);
    }

    void finger(float x, float y, SDL_TouchID touch = 1) {
        SDL_Event event = finger_event(x, y, touch);
        event.tfinger.windowID = window_id();
        SDL_PushEvent(&event);
    }

    void wheel(int y) {
        SDL_Event event{};
        event.type = SDL_MOUSEWHEEL;
        event.wheel.windowID = window_id();
        event.wheel.y = y;
        SDL_PushEvent(&event);
    }

    // Letters the input method has made whole, and the syllable it is composing.
    void text(const std::string& letters) {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        event.text.windowID = window_id();
        SDL_strlcpy(event.text.text, letters.c_str(), sizeof event.text.text);
        SDL_PushEvent(&event);
    }

    void editing(const std::string& composition) {
        SDL_Event event{};
        event.type = SDL_TEXTEDITING;
        event.edit.windowID = window_id();
        SDL_strlcpy(event.edit.text, composition.c_str(), sizeof event.edit.text);
        event.edit.length = 0;
        SDL_PushEvent(&event);
    }

    // The window was uncovered: what it showed is lost.
    void expose() {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = SDL_WINDOWEVENT_EXPOSED;
        event.window.windowID = window_id();
        SDL_PushEvent(&event);
    }

    // What the game shows now.
    ScreenModel view() const { return describe(*game); }

    // One whole frame, as the desktop loop runs it; false once the window is to close.
    bool frame() { return game->run_frame(); }

    // Runs the feedback period out without drawing every frame.
    void let_feedback_run_out() {
        for (int i = 0; i < FEEDBACK_DURATION && view().toast; ++i) {
            game->update();
        }
    }

    // Runs the message showing out, update by update, without drawing: how many updates it took.
    int message_frames_left() {
        int updates = 0;
        for (; updates <= 10 * FEEDBACK_DURATION && view().toast; ++updates) {
            game->update();
        }
        return updates;
    }

    // The window closed, as its close button or the program's end closes it: the frame that takes
    // it ends the running session. False, the loop's answer.
    bool close_window() {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
        return frame();
    }

    // Presses the instruction's cards in order with the arrow keys and Space.
    void play_trial_by_keys() {
        const Trial& trial = *game->level_manager().get_current_trial();
        for (int target : trial.sequence) {
            move_focus_to(target);
            key(SDLK_SPACE);
            frame();
        }
    }

    void move_focus_to(int target) {
        const int columns = Game::GRID_COLUMNS;
        int focus = focus_index(view());
        while (focus % columns < target % columns) {
            key(SDLK_RIGHT);
            ++focus;
        }
        while (focus % columns > target % columns) {
            key(SDLK_LEFT);
            --focus;
        }
        while (focus / columns < target / columns) {
            key(SDLK_DOWN);
            focus += columns;
        }
        while (focus / columns > target / columns) {
            key(SDLK_UP);
            focus -= columns;
        }
        frame();
        ASSERT_EQ(focus_index(view()), target);
    }

    // The first card of the current trial that is neither found nor the one whose turn it is.
    int wrong_card() const {
        const Trial& trial = *game->level_manager().get_current_trial();
        for (int i = 0; i < static_cast<int>(trial.cells.size()); ++i) {
            if (!trial.cells[i].found && i != trial.sequence[trial.step]) {
                return i;
            }
        }
        return -1;
    }

    std::vector<std::string> session_rows() const {
        const auto path = log_dir / session_log_file_name(Game::SESSION_NAME);
        if (!std::filesystem::exists(path)) {
            return {};
        }
        return split_crlf(read_file(path));
    }

    std::filesystem::path log_dir;
    // What the game was made with: the settings for its screen, and the texts of its language.
    DisplaySettings settings;
    LanguageManager language;
    // The addresses the game asked to open in a browser.
    std::vector<std::filesystem::path> opened_files;
    std::unique_ptr<Game> game;
};

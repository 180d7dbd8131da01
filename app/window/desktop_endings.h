// The ways the desktop program is ended from outside its window, each brought to the clean-up
// that writes the running session as "stopped" and exits with status 0: the signals that ask a
// program to end (SDL itself turns SIGINT and SIGTERM into a closed window; SIGHUP, when the
// terminal it was started from goes, and SIGQUIT come here), the X server going away, and on
// Windows the console it was started from closed (or Ctrl+C there) and the end of the user's
// session.
#pragma once

#include <SDL.h>

#include <functional>

// Installs the hooks that only ask the frame loop to end. Called once, as the desktop program
// starts, before SDL; a signal that the program was started with ignored (nohup) stays ignored.
void install_desktop_endings();

// True once the program was asked to end; the loop ends after the frame that sees it.
bool desktop_end_requested();

// While it lives, the endings after which the process cannot go back to its loop (the X
// connection lost, Windows ending the session) write the running session with `write_session`
// themselves. `window` is the game's window, which gets Windows' messages.
class SessionWriteOnEnding {
public:
    SessionWriteOnEnding(SDL_Window* window, std::function<void()> write_session);
    SessionWriteOnEnding(const SessionWriteOnEnding&) = delete;
    SessionWriteOnEnding& operator=(const SessionWriteOnEnding&) = delete;
    ~SessionWriteOnEnding();

private:
    std::function<void()> write_session_;
    [[maybe_unused]] SDL_Window* window_;
};

#include "window/desktop_endings.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <utility>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <SDL_syswm.h>
#include <windows.h>
#else
#include <signal.h>
#endif
#ifdef DALVO_HAS_X11
#include <X11/Xlib.h>
#endif

namespace {

// Signal handlers may only touch lock-free atomics; the console's handler runs on a thread of
// its own.
static_assert(std::atomic<bool>::is_always_lock_free);
std::atomic<bool> end_requested{false};

// The hooks are C callbacks without a context of their own, so what they reach lies here: the
// running game's session writer while a SessionWriteOnEnding lives.
const std::function<void()>* session_writer = nullptr;

void write_running_session() {
    if (session_writer) {
        try {
            (*session_writer)();
        } catch (...) {
            // The program ends now whatever happened to the row.
        }
    }
}

#ifdef DALVO_HAS_X11
// The X server went away (it crashed, or the desktop session ended without closing the window).
// Xlib ends the program as soon as this returns, and nothing may touch the display any more, so
// the row is written here and the program ends itself, with its usual status, without SDL's
// clean-up.
int x_connection_lost(Display*) {
    write_running_session();
    std::cout.flush();
    std::fputs("지시 따르기: 화면(X 서버)과의 연결이 끊어져 게임을 마칩니다.\n", stderr);
    std::fflush(nullptr);
    std::_Exit(0);
}
#endif

#if defined(_WIN32)
// Closing the console the game was started from (or Ctrl+C there). This runs on a thread of its
// own, and Windows ends the process as soon as it returns, so it never does: the frame loop ends,
// the row is written and the program exits with 0, which ends this thread too. Windows ends a
// process that takes too long anyway.
BOOL WINAPI console_event(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            end_requested = true;
            Sleep(INFINITE);
            return TRUE;
        default:
            return FALSE;
    }
}

// SDL's own window procedure, which every message goes on to.
WNDPROC sdl_window_proc = nullptr;

// Windows sends the end of the user's session (log off, shut down) straight to the window
// procedure, never through the queue that SDL's message hook sees, and may end the process as
// soon as the message is answered: the row is written first.
LRESULT CALLBACK window_messages(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_ENDSESSION && wparam) {
        write_running_session();
        end_requested = true;
    }
    return CallWindowProcW(sdl_window_proc, window, message, wparam, lparam);
}

HWND native_window(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_WINDOWS) {
        return info.info.win.window;
    }
    return nullptr;
}
#else
extern "C" void ask_to_end(int) {
    end_requested = true;
}
#endif

}  // namespace

void install_desktop_endings() {
#if defined(_WIN32)
    SetConsoleCtrlHandler(console_event, TRUE);
#else
    for (const int signal_number : {SIGHUP, SIGQUIT}) {
        struct sigaction current {};
        if (sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = ask_to_end;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(signal_number, &action, nullptr);
    }
#endif
#ifdef DALVO_HAS_X11
    XSetIOErrorHandler(x_connection_lost);
#endif
}

bool desktop_end_requested() {
    return end_requested;
}

SessionWriteOnEnding::SessionWriteOnEnding(SDL_Window* window, std::function<void()> write_session)
    : write_session_(std::move(write_session)), window_(window) {
    session_writer = &write_session_;
#if defined(_WIN32)
    if (const HWND hwnd = native_window(window_)) {
        sdl_window_proc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&window_messages)));
    }
#endif
}

SessionWriteOnEnding::~SessionWriteOnEnding() {
#if defined(_WIN32)
    const HWND hwnd = native_window(window_);
    if (hwnd && sdl_window_proc &&
        GetWindowLongPtrW(hwnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&window_messages)) {
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(sdl_window_proc));
    }
#endif
    session_writer = nullptr;
}

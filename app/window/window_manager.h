// Whether a window manager will put its frame around the game's window, as far as can be told
// before the window opens.
#pragma once

#include <string_view>

// True on Windows, which frames every window, and on X11 while a window manager announces itself
// on the root window (the EWMH check window); false elsewhere and when nothing can be told, for
// then the window's real borders are measured once it exists.
bool window_manager_frames_windows(std::string_view video_driver);

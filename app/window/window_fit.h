// Where the desktop window opens. At the frame's own size and centred on the display, as long as
// that window and the window manager's frame around it lie inside the display's usable area (the
// display less its taskbars and panels). Otherwise the window opens centred in the usable area,
// smaller if it must be, with the frame's proportions; the game still lays out and draws the
// whole frame at its own size and the window shows it scaled. No SDL here.
#pragma once

#include "geometry.h"

// What the window manager puts around the window's client area: title bar and borders.
struct WindowDecorations {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    bool operator==(const WindowDecorations&) const = default;
};

struct WindowPlacement {
    // The client area, where the frame is shown, in desktop pixels.
    Rect client;
    // The client area with the decorations around it.
    Rect outer;
    // The frame's size centred on the display, exactly as a window that fits opens.
    bool centred_on_display = true;
    bool operator==(const WindowPlacement&) const = default;
};

// The window never shrinks below this share of the frame's width and height, whatever a broken
// or tiny usable area says.
inline constexpr int WINDOW_MIN_SHARE_PERCENT = 50;

// `display` is the display's whole area and `usable` its usable part, both in desktop pixels; an
// empty usable area says nothing and changes nothing.
WindowPlacement fit_window(int frame_w, int frame_h, const Rect& display, const Rect& usable,
                           const WindowDecorations& decorations);

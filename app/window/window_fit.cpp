#include "window/window_fit.h"

#include <algorithm>

namespace {

Rect around(const Rect& client, const WindowDecorations& d) {
    return {client.x - d.left, client.y - d.top, client.w + d.left + d.right,
            client.h + d.top + d.bottom};
}

bool inside(const Rect& inner, const Rect& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.right() <= outer.right() &&
           inner.bottom() <= outer.bottom();
}

}  // namespace

WindowPlacement fit_window(int frame_w, int frame_h, const Rect& display, const Rect& usable,
                           const WindowDecorations& decorations) {
    // As SDL centres a window on a display.
    const Rect centred{display.x + (display.w - frame_w) / 2, display.y + (display.h - frame_h) / 2,
                       frame_w, frame_h};
    const WindowPlacement as_today{centred, around(centred, decorations), true};
    if (usable.w <= 0 || usable.h <= 0 || frame_w <= 0 || frame_h <= 0 ||
        inside(as_today.outer, usable)) {
        return as_today;
    }

    // The largest client area of the frame's proportions that leaves room for the decorations,
    // rounded down, and no larger than the frame.
    const long long room_w = usable.w - decorations.left - decorations.right;
    const long long room_h = usable.h - decorations.top - decorations.bottom;
    long long w = frame_w;
    long long h = frame_h;
    if (room_w < w || room_h < h) {
        if (room_w * frame_h <= room_h * frame_w) {
            w = room_w;
            h = room_w * frame_h / frame_w;
        } else {
            h = room_h;
            w = room_h * frame_w / frame_h;
        }
    }
    const long long min_w = static_cast<long long>(frame_w) * WINDOW_MIN_SHARE_PERCENT / 100;
    const long long min_h = static_cast<long long>(frame_h) * WINDOW_MIN_SHARE_PERCENT / 100;
    if (w < min_w || h < min_h) {
        w = min_w;
        h = min_h;
    }

    // Centred in the usable area; one too large for it keeps its title bar at the area's top left.
    const int outer_w = static_cast<int>(w) + decorations.left + decorations.right;
    const int outer_h = static_cast<int>(h) + decorations.top + decorations.bottom;
    const int outer_x = usable.x + std::max(0, (usable.w - outer_w) / 2);
    const int outer_y = usable.y + std::max(0, (usable.h - outer_h) / 2);
    const Rect client{outer_x + decorations.left, outer_y + decorations.top, static_cast<int>(w),
                      static_cast<int>(h)};
    return {client, around(client, decorations), false};
}

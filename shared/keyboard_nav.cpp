/*
 * Chooses which rectangle takes the focus after an arrow key, and outlines the focused one.
 * move_rect_focus measures the offset from the current centre to each other centre, drops those
 * not on the key's side and keeps the lowest score. When none is left, fallback_index decides from
 * the whole list. Nothing is kept between calls, so the same rectangles, index and key give the
 * same answer.
 */
#include "keyboard_nav.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <tuple>

namespace {

// Rounded down, as a rectangle's centre is.
long long half_down(long long v) {
    // Plain division would round toward zero: -5 must give -3, not -2, and -4 still gives -2.
    return v >= 0 ? v / 2 : -((-v + 1) / 2);
}

}  // namespace

// The halves are already long long, so each sum is formed wide and cannot overflow int.
Point2 _rect_center(const Rect& rect) {
    return {rect.x + half_down(rect.w), rect.y + half_down(rect.h)};
}

// Strict comparisons: a centre level with the current one along the key's axis matches neither
// direction. Smaller y is further up.
bool _direction_matches(long long dx, long long dy, SDL_Keycode key) {
    switch (key) {
        case SDLK_LEFT:
            return dx < 0;
        case SDLK_RIGHT:
            return dx > 0;
        case SDLK_UP:
            return dy < 0;
        case SDLK_DOWN:
            return dy > 0;
        default:
            return false;
    }
}

// Signed so that an offset which passed _direction_matches comes out positive, which lets the
// smallest value mean the nearest.
long long _primary_delta(long long dx, long long dy, SDL_Keycode key) {
    switch (key) {
        case SDLK_LEFT:
            return -dx;
        case SDLK_RIGHT:
            return dx;
        case SDLK_UP:
            return -dy;
        case SDLK_DOWN:
            return dy;
        default:
            return 0;
    }
}

long long _secondary_delta(long long dx, long long dy, SDL_Keycode key) {
    switch (key) {
        case SDLK_LEFT:
        case SDLK_RIGHT:
            return std::abs(dy);
        case SDLK_UP:
        case SDLK_DOWN:
            return std::abs(dx);
        default:
            return 0;
    }
}

namespace {

// Nothing lies beyond the current rectangle: take the rectangles at the far end of the key's axis
// and, of those, the one nearest the current centre across that axis.
int fallback_index(const std::vector<Rect>& rects, Point2 current, SDL_Keycode key) {
    // Keys other than the arrows leave both flags false and so behave as SDLK_DOWN.
    const bool horizontal = key == SDLK_LEFT || key == SDLK_RIGHT;
    const bool smallest = key == SDLK_LEFT || key == SDLK_UP;
    const auto along = [&](const Rect& r) {
        const Point2 c = _rect_center(r);
        return horizontal ? c.x : c.y;
    };
    const auto across = [&](const Rect& r) {
        const Point2 c = _rect_center(r);
        return horizontal ? std::abs(c.y - current.y) : std::abs(c.x - current.x);
    };
    // Needs a non-empty list; move_rect_focus has returned by then for an empty one.
    long long extreme = along(rects.front());
    for (const Rect& r : rects) {
        extreme = smallest ? std::min(extreme, along(r)) : std::max(extreme, along(r));
    }
    std::vector<int> candidates;
    for (int i = 0; i < static_cast<int>(rects.size()); ++i) {
        if (along(rects[i]) == extreme) {
            candidates.push_back(i);
        }
    }
    int best = candidates.front();
    for (const int i : candidates) {
        // Strictly less, so the lowest index wins a tie. After an arrow key the current rectangle
        // is itself at the extreme with distance 0, so focus stays on it, or goes to an earlier
        // one with the same centre.
        if (across(rects[i]) < across(rects[best])) {
            best = i;
        }
    }
    return best;
}

}  // namespace

int move_rect_focus(const std::vector<Rect>& rects, std::optional<int> current_index,
                    SDL_Keycode key) {
    if (rects.empty()) {
        return 0;
    }
    const int count = static_cast<int>(rects.size());
    const int current =
        current_index && *current_index >= 0 && *current_index < count ? *current_index : 0;
    const Point2 origin = _rect_center(rects[current]);

    using Score = std::tuple<long long, long long, double, int>;
    std::optional<Score> best;
    for (int i = 0; i < count; ++i) {
        if (i == current) {
            continue;
        }
        const Point2 c = _rect_center(rects[i]);
        const long long dx = c.x - origin.x;
        const long long dy = c.y - origin.y;
        if (!_direction_matches(dx, dy, key)) {
            continue;
        }
        // Compared left to right, so distance along the key's axis outranks everything else: for
        // SDLK_RIGHT an offset of (50, 200) beats (60, 0). Equal first and second parts also give
        // equal hypot, which leaves the index to settle ties in favour of the earlier rectangle.
        const Score score{_primary_delta(dx, dy, key), _secondary_delta(dx, dy, key),
                          std::hypot(static_cast<double>(dx), static_cast<double>(dy)), i};
        if (!best || score < *best) {
            best = score;
        }
    }
    if (best) {
        return std::get<3>(*best);
    }
    return fallback_index(rects, origin, key);
}

void draw_rect_focus(Canvas& screen, const Rect& rect, Color color, int padding, int width,
                     int radius) {
    const Rect ring = rect.inflate(2 * padding, 2 * padding);
    // Half the shorter side caps the radius, but it never drops below 8: a 112 by 32 ring with
    // radius 18 gets 16, and one 10 high gets 8.
    const int safe_radius =
        std::max(8, std::min({radius, Rect::floor_half(ring.w), Rect::floor_half(ring.h)}));
    screen.outline_rounded_rect(ring, color, safe_radius, width);
}

// Arrow-key focus over any set of on-screen rectangles, chosen by geometry alone (centre
// points), and the focus ring. No state: the caller holds the focus index.
#pragma once

#include <SDL.h>

#include <optional>
#include <vector>

#include "canvas.h"

// Centres and their differences are wide: a rectangle anywhere in the int range has its centre
// and its distance to any other exactly.
struct Point2 {
    long long x = 0;
    long long y = 0;
};

Point2 _rect_center(const Rect& rect);
bool _direction_matches(long long dx, long long dy, SDL_Keycode key);
long long _primary_delta(long long dx, long long dy, SDL_Keycode key);
long long _secondary_delta(long long dx, long long dy, SDL_Keycode key);

// The index to focus after `key`; 0 for an empty list. An absent or out-of-range current index
// counts as 0. Any key other than the four arrows takes the fallback of SDLK_DOWN.
int move_rect_focus(const std::vector<Rect>& rects, std::optional<int> current_index,
                    SDL_Keycode key);

void draw_rect_focus(Canvas& screen, const Rect& rect, Color color, int padding = 6, int width = 4,
                     int radius = 18);

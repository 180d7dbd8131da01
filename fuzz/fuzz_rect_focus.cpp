// Arrow-key focus over any rectangles, from any index, for any key: the result lies inside the
// list (0 for an empty one) and is the rectangle the focus rules pick, worked out here again in
// wide integers, so that no size or position of a rectangle can overflow the comparison.
#include <SDL.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <tuple>
#include <vector>

#include "keyboard_nav.h"
#include "reference_codecs.h"

using reference::expect;

namespace {

struct Centre {
    std::int64_t x;
    std::int64_t y;
};

// Halves rounded down, as rectangle centres are.
std::int64_t floor_half(std::int64_t v) {
    return v >= 0 ? v / 2 : -((-v + 1) / 2);
}

Centre centre_of(const Rect& r) {
    return {std::int64_t{r.x} + floor_half(r.w), std::int64_t{r.y} + floor_half(r.h)};
}

// The focus rules: the nearest rectangle in the key's direction (then the least off it, then the
// lowest index); with none there, of the rectangles at the far end of the key's axis the one
// nearest across it (then the lowest index). Any other key acts as down.
int expected_focus(const std::vector<Rect>& rects, std::optional<int> current_index,
                   SDL_Keycode key) {
    if (rects.empty()) {
        return 0;
    }
    const int count = static_cast<int>(rects.size());
    const int current =
        current_index && *current_index >= 0 && *current_index < count ? *current_index : 0;
    if (key != SDLK_LEFT && key != SDLK_RIGHT && key != SDLK_UP) {
        key = key == SDLK_DOWN ? SDLK_DOWN : 0;
    }
    const bool horizontal = key == SDLK_LEFT || key == SDLK_RIGHT;
    const std::int64_t sign = key == SDLK_LEFT || key == SDLK_UP ? -1 : 1;
    const Centre origin = centre_of(rects[current]);
    const auto along = [&](const Centre& c) { return horizontal ? c.x : c.y; };
    const auto across = [&](const Centre& c) { return horizontal ? c.y : c.x; };

    std::optional<std::tuple<std::int64_t, std::int64_t, int>> best;
    if (key != 0) {
        for (int i = 0; i < count; ++i) {
            const Centre c = centre_of(rects[i]);
            const std::int64_t primary = sign * (along(c) - along(origin));
            if (i == current || primary <= 0) {
                continue;
            }
            const std::tuple<std::int64_t, std::int64_t, int> score{
                primary, std::llabs(across(c) - across(origin)), i};
            if (!best || score < *best) {
                best = score;
            }
        }
    }
    if (best) {
        return std::get<2>(*best);
    }
    const std::int64_t fallback_sign = key == 0 ? 1 : sign;
    std::int64_t extreme = along(centre_of(rects[0])) * fallback_sign;
    for (const Rect& r : rects) {
        extreme = std::max(extreme, along(centre_of(r)) * fallback_sign);
    }
    std::optional<std::pair<std::int64_t, int>> nearest;
    for (int i = 0; i < count; ++i) {
        const Centre c = centre_of(rects[i]);
        if (along(c) * fallback_sign != extreme) {
            continue;
        }
        const std::pair<std::int64_t, int> distance{std::llabs(across(c) - across(origin)), i};
        if (!nearest || distance < *nearest) {
            nearest = distance;
        }
    }
    return nearest->second;
}

int draw_coordinate(FuzzedDataProvider& in, bool wide) {
    return wide ? in.ConsumeIntegral<int>() : in.ConsumeIntegralInRange<int>(-40, 1500);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    std::optional<int> current;
    if (in.ConsumeBool()) {
        current =
            in.ConsumeBool() ? in.ConsumeIntegralInRange<int>(-2, 14) : in.ConsumeIntegral<int>();
    }
    static constexpr SDL_Keycode ARROWS[] = {SDLK_LEFT, SDLK_RIGHT, SDLK_UP, SDLK_DOWN};
    const SDL_Keycode key = in.ConsumeIntegralInRange<int>(0, 4) < 4
                                ? ARROWS[in.ConsumeIntegralInRange<std::size_t>(0, 3)]
                                : in.ConsumeIntegral<SDL_Keycode>();
    std::vector<Rect> rects;
    while (in.remaining_bytes() > 0 && rects.size() < 64) {
        const bool wide = in.ConsumeProbability<double>() < 0.2;
        rects.push_back({draw_coordinate(in, wide), draw_coordinate(in, wide),
                         draw_coordinate(in, wide), draw_coordinate(in, wide)});
    }
    const int focus = move_rect_focus(rects, current, key);
    if (rects.empty()) {
        expect(focus == 0, "an empty list does not give 0");
        return 0;
    }
    expect(focus >= 0 && focus < static_cast<int>(rects.size()), "the focus left the list");
    expect(focus == expected_focus(rects, current, key), "the focus rules picked another card");
    return 0;
}

// The pointer mapping with any canvas metrics (fields absent, zero, negative, huge, NaN,
// infinite, changing between two reads) and any press: a mouse press keeps its own position, a
// finger press gives no position or one inside 0..surface size, and nothing is undefined.
#include <SDL.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "platform_utils.h"
#include "reference_codecs.h"

using reference::expect;

namespace {

// Draws a double from one of three sources: the table of edge values, a plain range of 3000 either
// way, or raw bits. The result may be NaN or infinite, so callers that compare it have to allow
// for that.
double draw_double(FuzzedDataProvider& in) {
    static constexpr double SPECIAL[] = {0.0,
                                         -0.0,
                                         1.0,
                                         -1.0,
                                         0.5,
                                         720.0,
                                         1440.0,
                                         1e-300,
                                         1e300,
                                         -1e300,
                                         std::numeric_limits<double>::infinity(),
                                         -std::numeric_limits<double>::infinity(),
                                         std::numeric_limits<double>::quiet_NaN(),
                                         std::numeric_limits<double>::denorm_min(),
                                         std::numeric_limits<double>::max(),
                                         2147483648.0,
                                         -2147483649.0};
    switch (in.ConsumeIntegralInRange<int>(0, 2)) {
        case 0:
            return SPECIAL[in.ConsumeIntegralInRange<std::size_t>(0, std::size(SPECIAL) - 1)];
        case 1:
            return in.ConsumeFloatingPointInRange<double>(-3000.0, 3000.0);
        default: {
            // Copying 64 drawn bits reaches every double there is, including subnormals and NaNs
            // that the ranged draw above cannot give.
            const auto bits = in.ConsumeIntegral<std::uint64_t>();
            double value = 0;
            std::memcpy(&value, &bits, sizeof value);
            return value;
        }
    }
}

// One draw in six leaves the field absent; otherwise it takes any double, NaN included.
std::optional<double> draw_field(FuzzedDataProvider& in) {
    if (in.ConsumeIntegralInRange<int>(0, 5) == 0) {
        return std::nullopt;
    }
    return draw_double(in);
}

// One reading in eight has no metrics at all. In the others each field is drawn on its own, so a
// width may come without a left edge, or a zero height beside a huge viewport.
std::optional<CanvasMetrics> draw_metrics(FuzzedDataProvider& in) {
    if (in.ConsumeIntegralInRange<int>(0, 7) == 0) {
        return std::nullopt;
    }
    CanvasMetrics m;
    for (std::optional<double>* field : {&m.left, &m.top, &m.width, &m.height, &m.clientX,
                                         &m.clientY, &m.viewportWidth, &m.viewportHeight}) {
        *field = draw_field(in);
    }
    return m;
}

// No position counts as inside, so a caller that needs one must check for it separately. Both
// bounds are inclusive: on a surface 0 wide only x = 0 passes.
bool inside(const std::optional<Point>& pos, int w, int h) {
    return !pos || (pos->x >= 0 && pos->x <= w && pos->y >= 0 && pos->y <= h);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    // Sizes start at 0, so the mapping also has to cope with an empty surface.
    const int surface_w = in.ConsumeIntegralInRange<int>(0, 1 << 20);
    const int surface_h = in.ConsumeIntegralInRange<int>(0, 1 << 20);
    const bool is_web = in.ConsumeBool();

    // The page may change its metrics between two reads of one press: each read takes the next.
    std::vector<std::optional<CanvasMetrics>> readings(3);
    for (auto& reading : readings) {
        reading = draw_metrics(in);
    }
    // The lambda holds this counter by reference, so it runs on through both mapping calls: if the
    // press took one reading, the client point below starts at the second. After the third the
    // readings begin again.
    std::size_t reads = 0;
    const MetricsSource metrics = [&]() -> std::optional<CanvasMetrics> {
        return readings[reads++ % readings.size()];
    };

    SDL_Event event{};
    switch (in.ConsumeIntegralInRange<int>(0, 2)) {
        case 0:
            event.type = SDL_MOUSEBUTTONDOWN;
            event.button.button = in.ConsumeIntegralInRange<Uint8>(0, 5);
            event.button.x = in.ConsumeIntegral<Sint32>();
            event.button.y = in.ConsumeIntegral<Sint32>();
            break;
        case 1:
            event.type = SDL_FINGERDOWN;
            event.tfinger.x = static_cast<float>(draw_double(in));
            event.tfinger.y = static_cast<float>(draw_double(in));
            break;
        default:
            // The type drawn here may by chance be one of the two presses. The checks below
            // therefore go by event.type, and the zeroed event gives such a press button 0 or the
            // finger position 0, 0.
            event.type = in.ConsumeIntegral<Uint32>();
            break;
    }

    const std::optional<Point> pos = get_touch_pos(event, surface_w, surface_h, is_web, metrics);
    if (event.type == SDL_MOUSEBUTTONDOWN) {
        if (event.button.button == SDL_BUTTON_LEFT) {
            // An empty result is unequal to any Point, so this also demands a position. It is not
            // held to the surface: a press at x = -5 must come back as -5.
            expect(pos == Point{event.button.x, event.button.y}, "a mouse press moved");
        } else {
            expect(!pos, "a press of another button gave a position");
        }
    } else if (event.type == SDL_FINGERDOWN) {
        expect(inside(pos, surface_w, surface_h), "a finger press left the surface");
        // Without the page's help the finger's own coordinates are scaled.
        if (!is_web && !std::isnan(event.tfinger.x) && !std::isnan(event.tfinger.y)) {
            expect(pos.has_value(), "a finger press of real coordinates gave no position");
        }
    } else {
        expect(!pos, "an event that is no press gave a position");
    }

    const double client_x = draw_double(in);
    const double client_y = draw_double(in);
    // Runs whatever the event and is_web were, with client points that may themselves be NaN or
    // infinite.
    expect(inside(_map_web_client_to_screen(metrics, surface_w, surface_h, client_x, client_y),
                  surface_w, surface_h),
           "a client point left the surface");

    const double value = draw_double(in);
    const double low = draw_double(in);
    const double high = draw_double(in);
    const double clamped = _clamp(value, low, high);
    // The value itself may be NaN and is still checked: with low 0 and high 1 the result must be a
    // number from 0 to 1. For reversed or NaN bounds the call is made but its result is not
    // judged.
    if (!std::isnan(low) && !std::isnan(high) && low <= high) {
        expect(clamped >= low && clamped <= high, "a clamped value lies outside its range");
    }
    return 0;
}

// The host page's canvas metrics in the browser build, reached through Emscripten. Only the
// browser build compiles this file.
#include <emscripten.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <optional>

#include "web/page_seam.h"

namespace {

// Field numbers follow the order of the names below.
constexpr std::array<std::optional<double> CanvasMetrics::*, 8> METRIC_FIELDS = {
    &CanvasMetrics::left,          &CanvasMetrics::top,
    &CanvasMetrics::width,         &CanvasMetrics::height,
    &CanvasMetrics::clientX,       &CanvasMetrics::clientY,
    &CanvasMetrics::viewportWidth, &CanvasMetrics::viewportHeight,
};

// The page may lack the object or break in any way; that only means no metrics. (Kept out of
// clang-format, which would split the script's operators.)
// clang-format off
EM_JS(int, dalvo_has_canvas_metrics, (), {
    try {
        return window.__nuvraCanvasMetrics != null ? 1 : 0;
    } catch (error) {
        return 0;
    }
});

// NaN stands for a field that is missing or holds no finite number.
EM_JS(double, dalvo_canvas_metric, (int field), {
    try {
        var names = ['left', 'top', 'width', 'height', 'clientX', 'clientY', 'viewportWidth',
                     'viewportHeight'];
        var value = window.__nuvraCanvasMetrics[names[field]];
        return (typeof value == 'number' && isFinite(value)) ? value : NaN;
    } catch (error) {
        return NaN;
    }
});
// clang-format on

std::optional<CanvasMetrics> read_page_canvas_metrics() {
    if (dalvo_has_canvas_metrics() == 0) {
        return std::nullopt;
    }
    CanvasMetrics metrics;
    for (std::size_t field = 0; field < METRIC_FIELDS.size(); ++field) {
        const double value = dalvo_canvas_metric(static_cast<int>(field));
        if (std::isfinite(value)) {
            metrics.*METRIC_FIELDS[field] = value;
        }
    }
    return metrics;
}

}  // namespace

MetricsSource page_canvas_metrics() {
    return read_page_canvas_metrics;
}

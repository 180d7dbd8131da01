// Outside the browser there is no host page: no `__nuvraGameUi` and no canvas metrics.
#include "web/page_seam.h"

namespace {

class AbsentPageUi final : public PageUi {
public:
    bool present() override { return false; }
    int object_id() override { return 0; }
    void focus_canvas() override {}
    PageValue consume_action() override { return PageValue::absent(); }
    void set_state(const std::string&) override {}
};

}  // namespace

std::shared_ptr<PageUi> browser_page_ui() {
    return std::make_shared<AbsentPageUi>();
}

MetricsSource page_canvas_metrics() {
    return [] { return std::optional<CanvasMetrics>(); };
}

void put_on_page_canvas(const std::uint32_t*, int, int, const std::vector<Rect>&) {}

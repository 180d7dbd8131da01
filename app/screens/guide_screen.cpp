// The guide ("도움말과 라이선스"): it scrolls by line, by page and to either end with the keys,
// and with the mouse wheel; a press anywhere leaves it.
#include <limits>

#include "constants.h"
#include "screens/game_view.h"
#include "screens/screen.h"
#include "ui.h"

namespace {

void describe_guide(const GameView& game, ScreenModel& model) {
    model.guide_offset = game.license_scroll_offset();
}

void paint_guide(ScreenPainter& painter, const ScreenModel& model) {
    painter.ui.draw_license(model.guide_offset);
}

std::optional<ScreenAction> scroll_keys(const ScreenInput& input, SDL_Keycode key) {
    const long long page = input.ui.guide_page_lines();
    switch (key) {
        case SDLK_UP:
            return ScreenAction{Command::scroll_guide, -1};
        case SDLK_DOWN:
            return ScreenAction{Command::scroll_guide, 1};
        case SDLK_PAGEUP:
            return ScreenAction{Command::scroll_guide, -page};
        case SDLK_PAGEDOWN:
            return ScreenAction{Command::scroll_guide, page};
        case SDLK_HOME:
            return ScreenAction{Command::scroll_guide, std::numeric_limits<int>::min()};
        case SDLK_END:
            return ScreenAction{Command::scroll_guide, std::numeric_limits<int>::max()};
        default:
            return std::nullopt;
    }
}

// The wheel turned away from the player shows the lines above.
ScreenAction scroll_wheel(const ScreenInput& /*input*/, int lines) {
    return {Command::scroll_guide, -static_cast<long long>(lines)};
}

}  // namespace

const GameScreen GUIDE_SCREEN{GAME_STATES.LICENSE, describe_guide, paint_guide,
                              press_taps,          scroll_keys,    scroll_wheel};

// The menu: the renderer's menu, and on the desktop the button that continues the last game, the
// switch "메시지를 천천히" and the corner buttons of the records and the settings. The page has its
// own buttons, so in the browser a press anywhere starts a game.
#include "multi_select_engine.h"
#include "screens/records_screen.h"
#include "screens/screen.h"
#include "screens/settings_screen.h"

namespace {

void describe_menu(const MultiSelectGame& game, ScreenModel& model) {
    if (!game.web_build()) {
        model.continue_level = game.level_to_continue();
        model.slow_messages = game.slow_messages();
        model.settings_armed = game.settings_armed();
    }
}

void paint_menu(ScreenPainter& painter, const ScreenModel& model) {
    painter.ui.draw_menu();
    if (painter.web_build) {
        return;
    }
    if (model.continue_level) {
        painter.ui.paint_continue_button(*model.continue_level);
    }
    painter.ui.paint_slow_switch(model.slow_messages);
    paint_records_menu_button(painter.ui);
    paint_settings_menu_button(painter.ui, model.settings_armed);
}

ScreenAction press_menu(const ScreenInput& input, Point pos) {
    if (!input.game.web_build()) {
        const std::optional<int> level = input.game.level_to_continue();
        if (level && input.ui.continue_button_area(*level).contains(pos.x, pos.y)) {
            return {Command::continue_game};
        }
        if (input.ui.slow_switch_area().contains(pos.x, pos.y)) {
            return {Command::slow_messages};
        }
        if (records_menu_button(input.ui).contains(pos.x, pos.y)) {
            return {Command::records};
        }
        if (settings_menu_button(input.ui, input.game.settings_armed()).contains(pos.x, pos.y)) {
            return {Command::settings};
        }
    }
    return {Command::tap};
}

}  // namespace

const GameScreen MENU_SCREEN{GAME_STATES.MENU, describe_menu, paint_menu,
                             press_menu,       no_own_keys,   wheel_nothing};

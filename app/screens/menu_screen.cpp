// The menu: the renderer's menu, and on the desktop the button that continues the last game, the
// switch "메시지를 천천히", the corner buttons of the records and the settings, and with several
// players who is playing and the button that changes it. The page has its own buttons, so in the
// browser a press anywhere starts a game.
#include "constants.h"
#include "screens/game_view.h"
#include "screens/players_screen.h"
#include "screens/records_screen.h"
#include "screens/screen.h"
#include "screens/settings_screen.h"
#include "ui.h"

namespace {

void describe_menu(const GameView& game, ScreenModel& model) {
    if (!game.web_build()) {
        model.continue_level = game.level_to_continue();
        model.slow_messages = game.slow_messages();
        if (game.people().players.size() > 1) {
            model.playing = game.player();
        }
        model.settings_armed = game.settings_armed();
        if (game.voice_offered()) {
            model.voice_switch =
                VoiceSwitchModel{game.read_aloud_switch_on(), game.no_korean_voice_noted()};
        }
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
    if (model.voice_switch) {
        painter.ui.paint_voice_switch(model.voice_switch->on, model.voice_switch->no_korean_voice);
    }
    paint_records_menu_button(painter.ui);
    if (model.playing) {
        paint_menu_player_band(painter.ui, *model.playing);
    }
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
        if (input.game.voice_offered() &&
            input.ui.voice_switch_area(input.game.no_korean_voice_noted()).contains(pos.x, pos.y)) {
            return {Command::read_aloud};
        }
        if (records_menu_button(input.ui).contains(pos.x, pos.y)) {
            return {Command::records};
        }
        if (settings_menu_button(input.ui, input.game.settings_armed()).contains(pos.x, pos.y)) {
            return {Command::settings};
        }
        if (input.game.people().players.size() > 1 &&
            change_player_button(input.ui).contains(pos.x, pos.y)) {
            return {Command::players};
        }
    }
    return {Command::tap};
}

}  // namespace

const GameScreen MENU_SCREEN{GAME_STATES.MENU, describe_menu, paint_menu,
                             press_menu,       no_own_keys,   wheel_nothing};

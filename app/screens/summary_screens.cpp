// The two summaries: a level's, after its last instruction, and the game's, after its last level.
// A press or enter goes on from either.
#include "constants.h"
#include "screens/game_view.h"
#include "screens/screen.h"
#include "ui.h"

namespace {

// The lines come ready from the game; only the kind of dialog is chosen here.
void describe_level_summary(const GameView& game, ScreenModel& model) {
    model.dialog = DialogKind::level_complete;
    model.summary_lines = game.summary_lines();
}

// Draws in every build, without the web_build check that paint_done_for_today makes.
void paint_level_summary(ScreenPainter& painter, const ScreenModel& model) {
    painter.ui.draw_level_complete(model.summary_lines, false);
}

// Builds its single line here instead of taking summary_lines from the game: the fixed text, a
// space and the total, so a total of 12 ends the line with " 12".
void describe_game_summary(const GameView& game, ScreenModel& model) {
    model.dialog = DialogKind::game_complete;
    model.summary_lines = {std::string(GAME_SUMMARY_TEXT) + " " +
                           std::to_string(game.total_found())};
}

void paint_game_summary(ScreenPainter& painter, const ScreenModel& model) {
    painter.ui.draw_game_complete(model.summary_lines);
}

}  // namespace

// This and the game's summary differ only in state, describe and paint; sharing press_taps and
// no_own_keys makes both answer presses and keys alike.
const GameScreen LEVEL_SUMMARY_SCREEN{GAME_STATES.LEVEL_COMPLETE,
                                      describe_level_summary,
                                      paint_level_summary,
                                      press_taps,
                                      no_own_keys,
                                      wheel_nothing};
const GameScreen GAME_SUMMARY_SCREEN{GAME_STATES.GAME_COMPLETE,
                                     describe_game_summary,
                                     paint_game_summary,
                                     press_taps,
                                     no_own_keys,
                                     wheel_nothing};

#include "screens/screen_model.h"

std::vector<Rect> changed_areas(const ScreenModel& before, const ScreenModel& after,
                                const ElementPlaces& places) {
    if (before == after) {
        return {};
    }
    // "playing" and "feedback" show the same board.
    const bool same_board = before.board && after.board && before.dialog == after.dialog &&
                            before.board->prompt_rect == after.board->prompt_rect &&
                            before.board->prompt == after.board->prompt &&
                            before.board->prompt_font_size == after.board->prompt_font_size &&
                            before.board->cards.size() == after.board->cards.size();
    if (!same_board) {
        return {places.frame};
    }
    const BoardModel& was = *before.board;
    const BoardModel& now = *after.board;
    std::vector<Rect> areas;
    if (!(was.top_bar == now.top_bar)) {
        // A press changes the count on the right alone; the bar keeps its size while it has as
        // many lines.
        const bool right_alone = was.top_bar.left_lines == now.top_bar.left_lines &&
                                 was.top_bar.center_line == now.top_bar.center_line &&
                                 was.top_bar.right_lines.size() == now.top_bar.right_lines.size();
        const auto& place = right_alone ? places.top_bar_right : places.top_bar;
        areas.push_back(place(was.top_bar));
        areas.push_back(place(now.top_bar));
    }
    for (std::size_t i = 0; i < now.cards.size(); ++i) {
        if (!(was.cards[i] == now.cards[i])) {
            areas.push_back(now.cards[i].rect);
        }
    }
    if (was.focus_index != now.focus_index) {
        const int reach = 2 * places.focus_reach;
        for (const int index : {was.focus_index, now.focus_index}) {
            if (index >= 0 && index < static_cast<int>(now.cards.size())) {
                areas.push_back(
                    now.cards[static_cast<std::size_t>(index)].rect.inflate(reach, reach));
            }
        }
    }
    if (!(before.toast == after.toast)) {
        for (const std::optional<ToastModel>& toast : {before.toast, after.toast}) {
            if (toast) {
                areas.push_back(places.toast(*toast));
            }
        }
    }
    return areas;
}

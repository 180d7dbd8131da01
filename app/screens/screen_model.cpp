#include "screens/screen_model.h"

#include <algorithm>

#include "senior_helpers.h"

namespace {

// Each area is painted by a pass over all the screen's elements, clipped to it: two areas are
// painted as one where the box around both adds fewer pixels than such a pass costs (about as
// much as filling and showing these many).
constexpr long long JOIN_SLACK_PIXELS = 16384;

long long pixels_of(const Rect& area) {
    return static_cast<long long>(area.w) * area.h;
}

Rect box_around(const Rect& a, const Rect& b) {
    const int left = std::min(a.x, b.x);
    const int top = std::min(a.y, b.y);
    return {left, top, std::max(a.right(), b.right()) - left,
            std::max(a.bottom(), b.bottom()) - top};
}

// The same pixels, in fewer areas: the same area twice, overlapping ones and near ones joined.
std::vector<Rect> joined(std::vector<Rect> areas) {
    std::erase_if(areas, [](const Rect& area) { return area.w <= 0 || area.h <= 0; });
    for (bool joining = true; joining;) {
        joining = false;
        for (std::size_t i = 0; i < areas.size() && !joining; ++i) {
            for (std::size_t j = i + 1; j < areas.size() && !joining; ++j) {
                const Rect box = box_around(areas[i], areas[j]);
                if (pixels_of(box) <=
                    pixels_of(areas[i]) + pixels_of(areas[j]) + JOIN_SLACK_PIXELS) {
                    areas[i] = box;
                    areas.erase(areas.begin() + static_cast<std::ptrdiff_t>(j));
                    joining = true;
                }
            }
        }
    }
    return areas;
}

}  // namespace

std::vector<Rect> changed_areas(const ScreenModel& before, const ScreenModel& after,
                                const ElementPlaces& places) {
    if (before == after) {
        return {};
    }
    // The board's cards and instruction panel in the same places: "playing" and "feedback" show
    // the same board, and the next instruction of a level is laid out as the one before it.
    const bool same_layout =
        before.board && after.board && before.dialog == after.dialog &&
        before.board->prompt_rect == after.board->prompt_rect &&
        std::equal(before.board->cards.begin(), before.board->cards.end(),
                   after.board->cards.begin(), after.board->cards.end(),
                   [](const CardModel& a, const CardModel& b) { return a.rect == b.rect; }) &&
        before.board->replay_button == after.board->replay_button;
    if (!same_layout) {
        return {places.frame};
    }
    const BoardModel& was = *before.board;
    const BoardModel& now = *after.board;
    std::vector<Rect> areas;
    // The panel grows to hold its instruction, which never reaches past it.
    if (was.prompt != now.prompt || was.prompt_font_size != now.prompt_font_size) {
        areas.push_back(now.prompt_rect);
    }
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
        const CardModel& card_was = was.cards[i];
        const CardModel& card_now = now.cards[i];
        if (card_was.found != card_now.found) {
            areas.push_back(card_now.rect);
        } else if (card_was.text != card_now.text) {
            // A new word on the same card: its panel stays as it was.
            areas.push_back(places.card_text(card_was));
            areas.push_back(places.card_text(card_now));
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
    return joined(std::move(areas));
}

Rect card_text_rect(const Font& font, const CardModel& card) {
    const TextSize size = font.text_size(card.text);
    return Rect::centered_at(size.w, size.h, card.rect.centerx(), card.rect.centery());
}

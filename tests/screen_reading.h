// What a test or a fuzz target reads of a game: what its screen shows, from the model the screen
// paints, and the running session, from the rows it would write.
#pragma once

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "multi_select_engine.h"

// The fields of one CSV row that needs no quoting.
inline std::vector<std::string> csv_fields(const std::string& row) {
    std::vector<std::string> fields;
    std::stringstream in(row);
    for (std::string field; std::getline(in, field, ',');) {
        fields.push_back(field);
    }
    return fields;
}

// The cards' places on the board, in order; none off the board.
inline std::vector<Rect> card_rects(const ScreenModel& model) {
    std::vector<Rect> rects;
    if (model.board) {
        for (const CardModel& card : model.board->cards) {
            rects.push_back(card.rect);
        }
    }
    return rects;
}

// The card under the focus ring; -1 off the board.
inline int focus_index(const ScreenModel& model) {
    return model.board ? model.board->focus_index : -1;
}

// The message showing, or nothing.
inline std::string toast_text(const ScreenModel& model) {
    return model.toast ? model.toast->text : std::string();
}

// The running session's row as the log would get it if the session stopped now, in fields;
// empty when no session runs.
inline std::vector<std::string> session_so_far(const MultiSelectGame& game) {
    const std::optional<MultiSelectGame::StoppedRows> rows = game.rows_if_stopped_now();
    if (!rows) {
        return {};
    }
    std::string row = rows->session_row;
    while (!row.empty() && (row.back() == '\n' || row.back() == '\r')) {
        row.pop_back();
    }
    return csv_fields(row);
}

inline bool session_running(const MultiSelectGame& game) {
    return game.rows_if_stopped_now().has_value();
}

// The cards found in the whole game so far: the running session's score, or -1 without one.
inline int score_so_far(const MultiSelectGame& game) {
    const std::vector<std::string> fields = session_so_far(game);
    return fields.size() > 11 ? std::stoi(fields[11]) : -1;
}

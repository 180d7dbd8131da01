// The transitions of the carers' page of sending to a centre's server, and of "모두 보기" read
// from the centre's database.
#include <SDL.h>

#include <algorithm>
#include <future>

#include "multi_select_engine.h"
#include "screens/players_screen.h"

void MultiSelectGame::_toggle_centre() {
    // The future stays valid until its result is taken, so a press during a running read is
    // ignored and does not start a second one.
    if (!centre_source() || centre_ahead_.valid()) {
        return;
    }
    if (centre_source_.shown) {
        centre_source_ = {};
        centre_players_.clear();
        return;
    }
    centre_source_.line = "기관 서버에서 읽는 중…";
    const std::string today = format_local_time(records_clock_()).substr(0, 10);
    // The task works on its own copies of the reader, the date and the stop flag's handle, not on
    // the game. An async future waits for its task when destroyed, so the flag is the way to cut a
    // long read short.
    centre_ahead_ = std::async(std::launch::async,
                               [read = read_centre_, today, ending = centre_reading_.ending] {
                                   return read(today, [ending] { return ending->load(); });
                               });
}

void MultiSelectGame::_open_replication() {
    if (!replication_desk()) {
        return;
    }
    // A fresh desk drops the focus, question, editing and problem of an earlier visit before the
    // stored form is read in.
    replication_desk_ = ReplicationDesk{};
    replication_desk_.form = replication_control_.read();
    replication_desk_.status = replication_control_.status();
    state_ = std::string(REPLICATION_STATE);
}

void MultiSelectGame::save_replication() {
    replication_desk_.problem = replication_control_.apply(replication_desk_.form);
    replication_desk_.status = replication_control_.status();
}

// Only the editing state goes; the form keeps its text, so a caller that wants the old text back
// must restore it before before_editing is cleared here.
void MultiSelectGame::stop_editing_field() {
    replication_desk_.editing = -1;
    replication_desk_.composition.clear();
    replication_desk_.before_editing.clear();
    SDL_StopTextInput();
}

void MultiSelectGame::_press_replication_row(int row) {
    ReplicationDesk& desk = replication_desk_;
    if (row < 0 || row >= REPLICATION_ROWS || desk.asking) {
        return;
    }
    // Kept apart because stop_editing_field resets desk.editing, and the pressed row is compared
    // with it below.
    const int edited = desk.editing;
    if (edited >= 0) {
        // What the input method still composes is kept as typed.
        std::string& field = form_field(desk.form, edited);
        field += desk.composition;
        const bool changed = field != desk.before_editing;
        stop_editing_field();
        if (changed) {
            save_replication();
        }
    }
    desk.focus = row;
    if (row < REPLICATION_FIELDS) {
        if (row == edited) {
            return;  // the press that ends the editing
        }
        // One press can close one field and open the next, so the old text is noted only after the
        // other field is dealt with.
        desk.editing = row;
        desk.before_editing = form_field(desk.form, row);
        const Rect field = replication_layout(*ui_renderer_).fields[static_cast<std::size_t>(row)];
        SDL_Rect place{field.x, field.y, field.w, field.h};
        SDL_SetTextInputRect(&place);
        SDL_StartTextInput();
    } else if (row == REPLICATION_SWITCH_ROW) {
        // Switching off takes effect at once; switching on only raises the question, and
        // _confirm_replication does the rest.
        if (desk.form.enabled) {
            desk.form.enabled = false;
            save_replication();
        } else {
            desk.asking = true;
        }
    } else if (desk.form.enabled) {
        replication_control_.sync_now();
    }
}

void MultiSelectGame::_focus_replication_row(int row) {
    if (replication_desk_.editing < 0 && !replication_desk_.asking) {
        replication_desk_.focus = std::clamp(row, 0, REPLICATION_ROWS - 1);
    }
}

void MultiSelectGame::_confirm_replication() {
    if (replication_desk_.asking) {
        replication_desk_.asking = false;
        replication_desk_.form.enabled = true;
        save_replication();
    }
}

// Each call undoes one layer: the question, then the editing, then the page itself. The old text
// returns without saving, since the edit was never applied.
void MultiSelectGame::_replication_back() {
    ReplicationDesk& desk = replication_desk_;
    if (desk.asking) {
        desk.asking = false;
    } else if (desk.editing >= 0) {
        form_field(desk.form, desk.editing) = desk.before_editing;
        stop_editing_field();
    } else {
        _open_settings();
    }
}

void MultiSelectGame::_erase_replication_letter() {
    ReplicationDesk& desk = replication_desk_;
    // While a syllable is composed the input method takes the key itself.
    if (desk.editing >= 0 && desk.composition.empty()) {
        std::string& field = form_field(desk.form, desk.editing);
        field = without_last_character(field);
    }
}

void MultiSelectGame::_type_into_field(std::string_view letters) {
    ReplicationDesk& desk = replication_desk_;
    if (desk.editing < 0) {
        return;
    }
    std::string& field = form_field(desk.form, desk.editing);
    // Sizes are in bytes, three for a Hangul syllable. Letters that would pass the limit are
    // dropped whole, so a character is not cut in two.
    if (field.size() + letters.size() <= LONGEST_FIELD) {
        field += letters;
    }
    desk.composition.clear();
}

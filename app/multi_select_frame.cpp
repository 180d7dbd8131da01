// The engine's frame: the table of transitions, the input that picks a command, the update, the
// drawing and the loop.
#include "multi_select_engine.h"

#include "screens/records_screen.h"
#include "screens/settings_screen.h"

namespace {

// A row joins a command and a state to the method that runs when both match. The method takes no
// argument, which is why commands that carry an amount cannot be rows here and are handled in
// carry_out.
struct Transition {
    Command command;
    // This is a view, not a copy, so a row's state name must outlive the table.
    std::string_view state;
    void (MultiSelectGame::*apply)();
};

// The state machine's table for keys and presses, tried in order; a command that no row names
// for the current state does nothing. Presses on the board's cards, the arrow keys and the guide's
// scrolling take a position or a distance and are carried out beside it.
constexpr Transition TRANSITIONS[] = {
    {Command::activate, GAME_STATES.MENU, &MultiSelectGame::_start_new_game},
    {Command::activate, GAME_STATES.LEVEL_COMPLETE, &MultiSelectGame::_go_next_level},
    {Command::activate, GAME_STATES.GAME_COMPLETE, &MultiSelectGame::_go_menu},
    {Command::tap, GAME_STATES.MENU, &MultiSelectGame::_start_new_game},
    {Command::tap, GAME_STATES.LEVEL_COMPLETE, &MultiSelectGame::_go_next_level},
    {Command::tap, GAME_STATES.GAME_COMPLETE, &MultiSelectGame::_go_menu},
    {Command::tap, GAME_STATES.LICENSE, &MultiSelectGame::_go_menu},
    {Command::back, GAME_STATES.PLAYING, &MultiSelectGame::_go_menu},
    {Command::back, GAME_STATES.FEEDBACK, &MultiSelectGame::_go_menu},
    {Command::back, GAME_STATES.LICENSE, &MultiSelectGame::_go_menu},
    {Command::back, RECORDS_STATE, &MultiSelectGame::_go_menu},
    {Command::guide, GAME_STATES.MENU, &MultiSelectGame::_open_guide},
    {Command::continue_game, GAME_STATES.MENU, &MultiSelectGame::_continue_game},
    {Command::slow_messages, GAME_STATES.MENU, &MultiSelectGame::_toggle_slow_messages},
    {Command::records, GAME_STATES.MENU, &MultiSelectGame::_open_records},
    {Command::settings, GAME_STATES.MENU, &MultiSelectGame::_ask_for_settings},
    {Command::back, SETTINGS_STATE, &MultiSelectGame::_go_menu},
    {Command::replication, SETTINGS_STATE, &MultiSelectGame::_open_replication},
    {Command::back, REPLICATION_STATE, &MultiSelectGame::_replication_back},
    {Command::confirm, REPLICATION_STATE, &MultiSelectGame::_confirm_replication},
    {Command::erase_letter, REPLICATION_STATE, &MultiSelectGame::_erase_replication_letter},
    {Command::activate, DONE_FOR_TODAY_STATE, &MultiSelectGame::_go_menu},
    {Command::tap, DONE_FOR_TODAY_STATE, &MultiSelectGame::_go_menu},
    {Command::back, DONE_FOR_TODAY_STATE, &MultiSelectGame::_go_menu},
    {Command::read_aloud, GAME_STATES.MENU, &MultiSelectGame::_toggle_read_aloud},
    {Command::replay, GAME_STATES.PLAYING, &MultiSelectGame::_replay_instruction},
    {Command::replay, GAME_STATES.FEEDBACK, &MultiSelectGame::_replay_instruction},
    {Command::report, RECORDS_STATE, &MultiSelectGame::_open_report},
    {Command::centre, RECORDS_STATE, &MultiSelectGame::_toggle_centre},
    {Command::players, GAME_STATES.MENU, &MultiSelectGame::_open_players},
    {Command::back, PLAYERS_STATE, &MultiSelectGame::_players_back},
    {Command::rename_players, PLAYERS_STATE, &MultiSelectGame::_toggle_renaming},
    {Command::remove_players, PLAYERS_STATE, &MultiSelectGame::_toggle_removing},
    {Command::confirm, PLAYERS_STATE, &MultiSelectGame::_remove_player},
    {Command::back, NAME_ENTRY_STATE, &MultiSelectGame::_players_back},
    {Command::save_name, NAME_ENTRY_STATE, &MultiSelectGame::_save_name},
    {Command::erase_letter, NAME_ENTRY_STATE, &MultiSelectGame::_erase_letter},
};

// The first matching row wins and the search stops there. The method it calls may change the
// state, so going on would test the later rows against a new state and one key could set off two
// transitions.
void apply_command(MultiSelectGame& game, Command command) {
    for (const Transition& row : TRANSITIONS) {
        // Both parts must match, because one command means different things in different states:
        // back leads from PLAYING to _go_menu, but from NAME_ENTRY_STATE to _players_back.
        if (row.command == command && game.state() == row.state) {
            (game.*row.apply)();
            return;
        }
    }
}

// What a key means on every screen that gives it no meaning of its own.
Command shared_key_command(SDL_Keycode key, bool web_build) {
    // The current state is not looked at here. A key yields its command on any screen, and the
    // table then decides whether it counts: p gives Command::report on the menu too, but the row
    // for it names RECORDS_STATE, so nothing happens there.
    switch (key) {
        case SDLK_i:
            return Command::guide;
        case SDLK_c:
            return Command::continue_game;
        case SDLK_o:
            // The page has its own switch.
            return web_build ? Command::none : Command::slow_messages;
        case SDLK_r:
            return Command::records;
        case SDLK_v:
            // The page has its own switch and button.
            return web_build ? Command::none : Command::read_aloud;
        case SDLK_p:
            return Command::report;
        case SDLK_n:
            // The page has its own button.
            return web_build ? Command::none : Command::players;
        case SDLK_s:
            // The page has its own settings dialog.
            return web_build ? Command::none : Command::settings;
        case SDLK_ESCAPE:
            return Command::back;
        case SDLK_SPACE:
        case SDLK_RETURN:
            return Command::activate;
        default:
            return Command::none;
    }
}

}  // namespace

// Actions from keys, presses and the wheel all end here. Commands whose amount is an index are
// handled by the cases, with the amount cast to int; scrolling passes it on uncast. A new command
// that needs its amount must get a case here, since the table's methods receive none.
void MultiSelectGame::carry_out(const ScreenAction& action) {
    switch (action.command) {
        case Command::none:
            return;
        case Command::press_card:
            _handle_cell(static_cast<int>(action.amount));
            return;
        case Command::focus_card:
            keyboard_focus_index_ = static_cast<int>(action.amount);
            return;
        case Command::scroll_guide:
            _scroll_guide(action.amount);
            return;
        case Command::press_player:
            _press_player(static_cast<int>(action.amount));
            return;
        case Command::focus_player:
            players_desk_.focus_index = static_cast<int>(action.amount);
            return;
        case Command::pick_sign:
            players_desk_.sign = static_cast<int>(action.amount);
            return;

        case Command::focus_setting:
            _focus_setting(static_cast<int>(action.amount));
            return;
        // This and the next case share one method: the amount is its first argument, and the step
        // of 1 or -1 gives the direction.
        case Command::next_choice:
            _step_setting(static_cast<int>(action.amount), 1);
            return;
        case Command::previous_choice:
            _step_setting(static_cast<int>(action.amount), -1);
            return;
        case Command::focus_row:
            _focus_replication_row(static_cast<int>(action.amount));
            return;
        case Command::press_row:
            _press_replication_row(static_cast<int>(action.amount));
            return;
        // Both commands hand over the whole action, because the new place depends on the command
        // as well as the amount. The place is worked out from the old one and then replaces it.
        case Command::records_view:
        case Command::records_step:
            records_place_ = moved_records_place(records_place_, action, records_);
            return;
        // What remains needs no amount, so the state table decides, and a command without a row
        // for this state is dropped.
        default:
            apply_command(*this, action.command);
            return;
    }
}

void MultiSelectGame::_pointer_pressed(Point pointer_pos) {
    // The screen only translates the point into an action; carry_out does the work. A state
    // without a screen ignores the press.
    if (const GameScreen* screen = screen_for(state_)) {
        carry_out(screen->press(ScreenInput{*this, *ui_renderer_}, pointer_pos));
    }
}

// Empties the queue before the frame goes on. False means that the game should end: it is returned
// at once, leaving later events in the queue, and run_frame passes it on to run.
bool MultiSelectGame::handle_events() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (!_handle_event(event)) {
            return false;
        }
    }
    return true;
}

bool MultiSelectGame::_handle_event(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            // The session is finished here, before the last update and drawing that run_frame
            // still makes after a false result.
            finish_session_quietly("stopped");
            return false;
        case SDL_KEYDOWN: {
            // SDL sends further key-down events while a key is held. Dropping them makes one press
            // act once, however long it lasts.
            if (event.key.repeat != 0) {
                break;
            }
            const SDL_Keycode key = event.key.keysym.sym;
            // A key that releases a held message is used up by it and never reaches the screen.
            // The argument tells whether the key was Escape.
            if (release_held_message(key == SDLK_ESCAPE)) {
                break;
            }
            const GameScreen* screen = screen_for(state_);
            // The screen has the first say. An empty result means that it gives the key no
            // meaning, and the shared meaning applies; an action with Command::none is different,
            // as it swallows the key.
            const std::optional<ScreenAction> own =
                screen ? screen->key(ScreenInput{*this, *ui_renderer_}, key) : std::nullopt;
            carry_out(own ? *own : ScreenAction{shared_key_command(key, web_build_)});
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_FINGERDOWN: {
            // A touch also arrives as a mouse event, and a mouse click as a touch; each press is
            // taken once, from the device that made it.
            const bool own_press = event.type == SDL_MOUSEBUTTONDOWN
                                       ? event.button.button == SDL_BUTTON_LEFT &&
                                             event.button.which != SDL_TOUCH_MOUSEID
                                       : event.tfinger.touchId != SDL_MOUSE_TOUCHID;
            // The order matters: the duplicate event of a touch is dropped before it can reach
            // release_held_message. A press that does release a message stops here, so it does not
            // also press what lies on the screen.
            if (!own_press || release_held_message(false)) {
                break;
            }
            // An event for which no position comes back is ignored.
            if (const auto pos =
                    get_touch_pos(event, settings_.SCREEN_WIDTH, settings_.SCREEN_HEIGHT,
                                  web_build_, canvas_metrics_)) {
                _pointer_pressed(*pos);
            }
            break;
        }
        case SDL_WINDOWEVENT:
            // The window may have been uncovered or resized: the next frame is shown anew.
            window_lost_frame_ = true;
            window_.borders_may_be_known();
            break;
        // Finished text counts only on the two screens with typing. Elsewhere it is ignored, since
        // a letter key may arrive both as a key press and as text, and its command has then come
        // from the key press.
        case SDL_TEXTINPUT:
            if (state_ == NAME_ENTRY_STATE) {
                _type_letters(event.text.text);
            } else if (state_ == REPLICATION_STATE) {
                _type_into_field(event.text.text);
            }
            break;
        // This is text that an input method is still composing. An event replaces the earlier
        // composition instead of adding to it, and a negative editing index means that no field is
        // there to take it.
        case SDL_TEXTEDITING:
            if (state_ == NAME_ENTRY_STATE) {
                players_desk_.composition = event.edit.text;
            } else if (state_ == REPLICATION_STATE && replication_desk_.editing >= 0) {
                replication_desk_.composition = event.edit.text;
            }
            break;
        case SDL_MOUSEWHEEL:
            if (const GameScreen* screen = screen_for(state_)) {
                carry_out(screen->wheel(ScreenInput{*this, *ui_renderer_}, event.wheel.y));
            }
            break;
        default:
            break;
    }
    return true;
}

// Runs once in a frame, after the events. The two futures are asked with a wait of zero, so a slow
// read never holds up the frame.
void MultiSelectGame::_update() {
    _follow_report_opening();
    // Counted in frames, not in time: a value of 3 becomes 2, 1 and 0 over three updates, and then
    // stays at 0.
    if (settings_confirm_frames_ > 0) {
        settings_confirm_frames_ -= 1;
    }
    // valid() must be asked first, as waiting on a future without a result to come is undefined.
    // get() leaves the future invalid, so one result is taken once and this block is skipped until
    // another read is started.
    if (centre_ahead_.valid() &&
        centre_ahead_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        CentreRead read = centre_ahead_.get();
        centre_source_ = {read.read, std::move(read.line)};
        centre_players_ = std::move(read.players);
    }
    // The status as the sending thread has it now; a new one repaints the page.
    if (state_ == REPLICATION_STATE && replication_control_) {
        replication_desk_.status = replication_control_.status();
    }
    if (voice_offered_) {
        // A voice found while an instruction shows reads it at once.
        if (!korean_voice_ && options().read_aloud && look_for_korean_voice() == true) {
            read_board_instruction();
        }
        voice_reader_.poll();
    }
    // The records read ahead are taken as soon as they are there, and their thread is done with.
    if (records_ahead_.valid() &&
        records_ahead_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        _keep_records(records_ahead_.get());
    }
    // Starting from 2, the first update leaves 1 and the second reaches 0 and moves on. The outer
    // test keeps this from happening again at 0. The state is checked because the player may have
    // gone back to the menu meanwhile, and the timer must not then advance a game that was left.
    if (feedback_timer_ > 0) {
        feedback_timer_ -= 1;
        if (feedback_timer_ == 0 && state_ == GAME_STATES.FEEDBACK) {
            _advance_after_feedback();
        }
    }
}

void MultiSelectGame::_draw() {
    // The decision to paint rests on comparing this model with the one last shown. Anything
    // visible must therefore be part of the model, or a change in it would not reach the screen.
    ScreenModel model = describe(*this);
    last_draw_painted_ = !shown_ || !(*shown_ == model) || window_lost_frame_;
    if (!last_draw_painted_) {
        // A frame with nothing new to show prepares what the next ones will.
        keep_texts_ahead();
        return;
    }
    // Without an earlier model, or after a window event, the old pixels cannot be relied on, so
    // the whole frame is painted and presented.
    if (!shown_ || window_lost_frame_) {
        paint(model);
        window_.present();
    } else {
        // The frame holds the screen shown: only the elements that changed are painted anew. A
        // change that moves no pixel still paints, clipped to nothing, so that a replaced screen
        // operation (the browser's) records the new screen.
        const std::vector<Rect> areas = changed_areas(*shown_, model, element_places());
        // The whole model is painted once for each area, and the clip limits what changes: two
        // areas mean two full calls of paint. With no areas, one empty rectangle makes the loop
        // run once.
        for (const Rect& area : areas.empty() ? std::vector<Rect>{Rect{}} : areas) {
            const SDL_Rect clip{area.x, area.y, area.w, area.h};
            SDL_SetClipRect(window_.frame(), &clip);
            paint(model);
        }
        // Lifting the clip is required, or a later full painting would stay confined to the last
        // area.
        SDL_SetClipRect(window_.frame(), nullptr);
        window_.present(areas);
    }
    // The model is moved only now, because comparing and painting still needed it. The flag is
    // cleared after the painting that answers it.
    shown_ = std::move(model);
    window_lost_frame_ = false;
}

// Gives changed_areas the means to measure elements. The callbacks refer to the renderer itself,
// not to a local copy, so they stay usable after this method returns, for as long as the renderer
// lives.
ElementPlaces MultiSelectGame::element_places() const {
    const UIRenderer& ui = *ui_renderer_;
    return {{0, 0, settings_.SCREEN_WIDTH, settings_.SCREEN_HEIGHT},
            [&ui](const TopBarModel& bar) {
                return ui.top_bar_area(static_cast<int>(bar.left_lines.size()),
                                       static_cast<int>(bar.right_lines.size()));
            },
            [&ui](const TopBarModel& bar) { return ui.top_bar_right_area(bar.right_lines); },
            [&ui](const ToastModel& toast) { return ui.feedback_area(toast.text); },
            [&ui](const CardModel& card) { return card_text_rect(*ui.font_medium, card); },
            FOCUS_RING_REACH};
}

// The callbacks hold this, so a painter must not outlive the game. paint keeps it as a local for a
// single call.
ScreenPainter MultiSelectGame::painter() {
    return {*ui_renderer_,
            canvas_,
            settings_,
            web_build_,
            [this](int size) -> const Font& { return prompt_font(size); },
            [this](const Rect& rect, const std::string& text, const BlockStyle& style) {
                _add_web_content_block(rect, text, style);
            }};
}

void MultiSelectGame::paint(const ScreenModel& model) {
    // Painting adds these blocks anew through the painter's callback. As _draw may call paint
    // several times for one frame, the list must start empty each time or the blocks would pile
    // up.
    _web_content_blocks.clear();
    canvas_.fill(COLORS.BACKGROUND);
    // The screen is chosen by the model, not by state_, so that what is painted fits the model
    // handed in. Without a screen the background alone is left.
    if (const GameScreen* screen = screen_for(model.screen)) {
        ScreenPainter screen_painter = painter();
        screen->paint(screen_painter, model);
    }
}

// Events come before the update and the drawing, so a press can show in the same frame. When
// drawing is not asked for, the update and the clock still run. The result is held back to the
// end, so a frame that quits is completed too.
bool MultiSelectGame::run_frame(Drawing drawing) {
    const bool running = handle_events();
    update();
    if (drawing == Drawing::draw) {
        draw();
    }
    clock_.tick();
    return running;
}

// True while a countdown is running or an event waits. SDL_HasEvents only looks, so the events
// stay in the queue for handle_events.
bool MultiSelectGame::is_anything_running() const {
    return feedback_timer_ > 0 || settings_confirm_frames_ > 0 ||
           SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE;
}

void MultiSelectGame::run(const std::function<bool()>& stop_requested) {
    while (run_frame()) {
        // Asked after a complete frame, so at least one frame runs even if a stop is already
        // requested. An empty function is allowed and means that only quitting ends the loop.
        if (stop_requested && stop_requested()) {
            return;
        }
    }
}

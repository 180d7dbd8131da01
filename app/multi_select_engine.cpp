#include "multi_select_engine.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <limits>
#include <stdexcept>

#include "keyboard_nav.h"
#include "present_path.h"
#include "senior_helpers.h"
#include "window_icon.h"

std::string _css_color(Color color) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", color.r, color.g, color.b);
    return text;
}

void FrameClock::tick() {
    if (!pacing) {
        return;
    }
    const auto now_ms = [] {
        return static_cast<double>(SDL_GetPerformanceCounter()) * 1000.0 /
               static_cast<double>(SDL_GetPerformanceFrequency());
    };
    // Whole milliseconds of sleep; the accumulating deadlines even out what they lose.
    SDL_Delay(static_cast<Uint32>(pacer_.wait_after_frame(now_ms())));
}

MultiSelectGame::MultiSelectGame(const DisplaySettings& settings, GameSetup setup)
    : MultiSelectGame(Identity{CAPTION, SESSION_NAME, GRID_COLUMNS}, settings, std::move(setup)) {}

MultiSelectGame::MultiSelectGame(Identity identity, const DisplaySettings& settings,
                                 GameSetup setup)
    : settings(settings),
      caption(identity.caption),
      session_name(identity.session_name),
      grid_columns(identity.grid_columns),
      web_build(setup.web_build),
      level_manager(setup.seed ? std::mt19937(*setup.seed) : std::mt19937(std::random_device{}())),
      session_logger(session_name, setup.log_dir),
      font_loader_(std::move(setup.font_loader)) {
    if (setup.canvas_metrics) {
        canvas_metrics = std::move(setup.canvas_metrics);
    }
    if (setup.fallback_log_dir) {
        session_logger.fallback_dir = *setup.fallback_log_dir;
    }
    setup_display_environment();
    if (!start_sdl()) {
        throw std::runtime_error(SDL_GetError());
    }
    const Uint32 flags = web_build ? 0 : SDL_WINDOW_RESIZABLE;
    window.reset(SDL_CreateWindow(caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  settings.SCREEN_WIDTH, settings.SCREEN_HEIGHT, flags));
    if (!window) {
        throw std::runtime_error(SDL_GetError());
    }
    SDL_SetWindowTitle(window.get(), caption.c_str());
    // No text is read, and a Korean input method in 한글 mode would otherwise take keys such as I.
    // In the browser SDL would then cancel every key's default, the browser's zoom keys too.
    if (!IS_WEB_PLATFORM) {
        SDL_StopTextInput();
    }
    set_window_icon(window.get());
    // A resized window shows the whole frame scaled to fit, proportions kept, and SDL maps
    // presses back to frame pixels; at the start-up size the frame is copied pixel for pixel.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    renderer.reset(create_frame_renderer(window.get(), present_path_for(PLATFORM_ID, web_build)));
    if (!renderer) {
        throw std::runtime_error(SDL_GetError());
    }
    SDL_RenderSetLogicalSize(renderer.get(), settings.SCREEN_WIDTH, settings.SCREEN_HEIGHT);
    frame_texture.reset(SDL_CreateTexture(renderer.get(), SDL_PIXELFORMAT_RGB888,
                                          SDL_TEXTUREACCESS_STREAMING, settings.SCREEN_WIDTH,
                                          settings.SCREEN_HEIGHT));
    screen.reset(SDL_CreateRGBSurfaceWithFormat(0, settings.SCREEN_WIDTH, settings.SCREEN_HEIGHT,
                                                32, SDL_PIXELFORMAT_RGB888));
    if (!frame_texture || !screen) {
        throw std::runtime_error(SDL_GetError());
    }
    canvas = std::make_unique<SurfaceCanvas>(screen.get());
    ui_renderer = std::make_unique<UIRenderer>(*canvas, language_manager, settings, font_loader_);
    update = [this] { _update(); };
    draw = [this] { _draw(); };
}

void MultiSelectGame::_ensure_session_started() {
    if (!session_active) {
        session_logger.start(language_manager.get_current_language());
        session_active = true;
    }
}

void MultiSelectGame::_finish_session(const std::string& status) {
    if (session_active) {
        session_logger.finish(status);
        session_active = false;
    }
}

void MultiSelectGame::_add_web_content_block(
    const Rect& rect, const std::string& text,
    const std::vector<std::pair<std::string, StyleInput>>& style) {
    if (!web_build || text.empty()) {
        return;
    }
    ContentBlock block{rect, text, {}};
    for (const auto& entry : style) {
        std::visit(
            [&](const auto& v) {
                using V = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<V, Color>) {
                    block.style.emplace_back(entry.first, _css_color(v));
                } else {
                    block.style.emplace_back(entry.first, v);
                }
            },
            entry.second);
    }
    _web_content_blocks.push_back(std::move(block));
}

void MultiSelectGame::_layout(int cell_count) {
    const int board_width = std::min(1160, settings.SCREEN_WIDTH - 60);
    const int board_x = (settings.SCREEN_WIDTH - board_width) / 2;
    prompt_rect = {board_x, 126, board_width, static_cast<int>(settings.FONT_SIZE_MEDIUM * 1.9)};
    const Rect area{board_x, prompt_rect.bottom() + 16, board_width,
                    settings.SCREEN_HEIGHT - prompt_rect.bottom() - 80};
    cell_rects = get_grid_rects(area, cell_count, grid_columns, std::nullopt, 14);
}

int MultiSelectGame::fitted_prompt_size(const std::string& prompt) {
    // The same breathing room inside the panel as the page gives the instruction's block.
    const int max_width = prompt_rect.w - 2 * PROMPT_PADDING_X;
    const int max_height = prompt_rect.h - 2 * PROMPT_PADDING_Y;
    constexpr int smallest = 12;
    int size = settings.FONT_SIZE_MEDIUM;
    for (; size > smallest; --size) {
        const Font& font = prompt_font(size);
        const std::vector<std::string> lines = wrap_text(prompt, font, prompt_rect.w);
        const int line_height = font.line_height() + 8;
        const bool narrow_enough = std::all_of(lines.begin(), lines.end(), [&](const auto& line) {
            return font.text_size(line).w <= max_width;
        });
        const int block_height = static_cast<int>(lines.size()) * line_height - 8;
        if (narrow_enough && block_height <= max_height) {
            break;
        }
    }
    // The smallest size is taken whether it fits or not; it is made here if the loop did not.
    prompt_font(size);
    return size;
}

const Font& MultiSelectGame::prompt_font(int size) {
    auto& font = _prompt_fonts[size];
    if (!font) {
        font = font_loader_(size);
    }
    return *font;
}

void MultiSelectGame::fit_prompt_font() {
    const Trial* trial = level_manager.get_current_trial();
    _prompt_font_size = fitted_prompt_size(trial ? trial->prompt : std::string());
}

void MultiSelectGame::queue_texts_to_warm() {
    texts_to_warm_.clear();
    const Trial* trial = level_manager.get_current_trial();
    if (web_build || trial == nullptr) {
        return;
    }
    // What the presses of this instruction will show: each card found, the three messages and
    // the counts; then the next instruction of the level with its cards.
    // Cards and messages are both drawn in the medium font.
    const Font& medium = *ui_renderer->font_medium;
    for (const Cell& cell : trial->cells) {
        texts_to_warm_.push_back({&medium, cell.text, COLORS.DARK_GRAY});
    }
    texts_to_warm_.push_back({&medium, language_manager.get_text("wrong"), COLORS.ERROR});
    texts_to_warm_.push_back({&medium, language_manager.get_text("correct"), COLORS.SUCCESS});
    texts_to_warm_.push_back({&medium, language_manager.get_text("trial_done"), COLORS.SUCCESS});
    const LevelInfo info = level_manager.get_level_info();
    for (int found = info.found + 1; found <= info.targets; ++found) {
        texts_to_warm_.push_back({ui_renderer->font_small.get(),
                                  std::to_string(found) + " / " + std::to_string(info.targets),
                                  COLORS.BLACK});
    }
    const std::size_t next = level_manager.current_trial.value_or(0) + 1;
    if (next < level_manager.trials.size()) {
        const Trial& coming = level_manager.trials[next];
        for (const Cell& cell : coming.cells) {
            texts_to_warm_.push_back({&medium, cell.text, COLORS.BLACK});
        }
        // The coming instruction's lines depend on the size it will be fitted to, which is
        // worked out in a quiet frame too, when this entry is reached.
        texts_to_warm_.push_back({nullptr, coming.prompt, COLORS.BLACK});
    }
    // Taken from the back: the first press's texts first.
    std::reverse(texts_to_warm_.begin(), texts_to_warm_.end());
}

void MultiSelectGame::start_level(int level_index) {
    _ensure_session_started();
    level_manager.start_level(level_index);
    _prepare_trial();
}

void MultiSelectGame::_prepare_trial() {
    const Trial* trial = level_manager.get_current_trial();
    _layout(trial ? static_cast<int>(trial->cells.size()) : 0);
    // In the browser the page draws the instruction and fits it itself.
    if (!web_build) {
        fit_prompt_font();
    }
    keyboard_focus_index = 0;
    pending_advance = false;
    state = GAME_STATES.PLAYING;
    queue_texts_to_warm();
}

void MultiSelectGame::_set_feedback(std::string_view message_key, Color color) {
    feedback_text = language_manager.get_text(message_key);
    feedback_color = color;
    feedback_timer = web_build ? std::min(FEEDBACK_DURATION, FPS / 2) : FEEDBACK_DURATION;
}

void MultiSelectGame::_clear_feedback() {
    feedback_text.clear();
    feedback_timer = 0;
    pending_advance = false;
}

void MultiSelectGame::_handle_cell(int cell_index) {
    if (state != GAME_STATES.PLAYING) {
        return;
    }
    const SelectResult result = level_manager.select_cell(cell_index);
    if (!result || *result == "already") {
        return;
    }
    if (*result == "wrong") {
        session_logger.increment("wrong_actions");
        _set_feedback("wrong", COLORS.ERROR);
        return;
    }
    total_found += 1;
    session_logger.increment("correct_actions");
    session_logger.set_metric("score", total_found);
    if (*result == "trial_complete") {
        _set_feedback("trial_done", COLORS.SUCCESS);
        pending_advance = true;
        state = GAME_STATES.FEEDBACK;
    } else {
        _set_feedback("correct", COLORS.SUCCESS);
    }
}

void MultiSelectGame::finish_session_quietly(const std::string& status) {
    try {
        _finish_session(status);
    } catch (const std::exception&) {
        return;
    }
}

void MultiSelectGame::_go_menu() {
    // After the game-complete summary the session has already ended as "completed".
    finish_session_quietly("stopped");
    _clear_feedback();
    summary_lines.clear();
    state = GAME_STATES.MENU;
}

void MultiSelectGame::_start_new_game() {
    _clear_feedback();
    summary_lines.clear();
    total_found = 0;
    start_level(0);
}

void MultiSelectGame::_go_next_level() {
    summary_lines.clear();
    if (level_manager.is_last_level()) {
        state = GAME_STATES.GAME_COMPLETE;
        finish_session_quietly("completed");
        return;
    }
    level_manager.next_level();
    start_level(level_manager.current_level);
}

void MultiSelectGame::_open_guide() {
    state = GAME_STATES.LICENSE;
}

void MultiSelectGame::_advance_after_feedback() {
    if (!pending_advance) {
        state = GAME_STATES.PLAYING;
        return;
    }
    pending_advance = false;
    if (level_manager.next_trial()) {
        _prepare_trial();
        return;
    }
    const LevelInfo info = level_manager.get_level_info();
    summary_lines = {std::string(LEVEL_SUMMARY_TEXT) + " " + std::to_string(info.found) + " / " +
                     std::to_string(info.targets)};
    if (level_manager.is_last_level()) {
        state = GAME_STATES.GAME_COMPLETE;
        finish_session_quietly("completed");
    } else {
        state = GAME_STATES.LEVEL_COMPLETE;
    }
}

void MultiSelectGame::press_focused_card() {
    if (!cell_rects.empty()) {
        _handle_cell(keyboard_focus_index);
    }
}

void MultiSelectGame::_scroll_guide(long long lines) {
    const long long offset = static_cast<long long>(license_scroll_offset) + lines;
    license_scroll_offset =
        static_cast<int>(std::clamp<long long>(offset, 0, ui_renderer->guide_scroll_limit()));
}

namespace {

// The inputs that change the screen, each meaning the same in every state that takes it.
enum class Command { activate, tap, back, guide };

struct Transition {
    Command command;
    std::string_view state;
    void (MultiSelectGame::*apply)();
};

// The state machine's table for keys and presses, tried in order; a command that no row names
// for the current state does nothing. Presses on the board's cards, the arrow keys and the guide's
// scrolling take a position or a distance and are handled beside it.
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
    {Command::guide, GAME_STATES.MENU, &MultiSelectGame::_open_guide},
};

void apply_command(MultiSelectGame& game, Command command) {
    for (const Transition& row : TRANSITIONS) {
        if (row.command == command && game.state == row.state) {
            (game.*row.apply)();
            return;
        }
    }
}

// Lines the guide moves for a scrolling key, or none for another key.
std::optional<long long> guide_scroll_for(SDL_Keycode key, int page_lines) {
    switch (key) {
        case SDLK_UP:
            return -1;
        case SDLK_DOWN:
            return 1;
        case SDLK_PAGEUP:
            return -page_lines;
        case SDLK_PAGEDOWN:
            return page_lines;
        case SDLK_HOME:
            return std::numeric_limits<int>::min();
        case SDLK_END:
            return std::numeric_limits<int>::max();
        default:
            return std::nullopt;
    }
}

}  // namespace

void MultiSelectGame::_pointer_pressed(Point pointer_pos) {
    if (state != GAME_STATES.PLAYING) {
        apply_command(*this, Command::tap);
        return;
    }
    for (std::size_t i = 0; i < cell_rects.size(); ++i) {
        if (cell_rects[i].contains(pointer_pos.x, pointer_pos.y)) {
            _handle_cell(static_cast<int>(i));
            return;
        }
    }
}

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
            finish_session_quietly("stopped");
            return false;
        case SDL_KEYDOWN: {
            if (event.key.repeat != 0) {
                break;
            }
            const SDL_Keycode key = event.key.keysym.sym;
            if (state == GAME_STATES.LICENSE) {
                if (const auto lines = guide_scroll_for(key, ui_renderer->guide_page_lines())) {
                    _scroll_guide(*lines);
                    break;
                }
            }
            if (key == SDLK_i) {
                apply_command(*this, Command::guide);
            } else if (key == SDLK_ESCAPE) {
                apply_command(*this, Command::back);
            } else if (key == SDLK_LEFT || key == SDLK_RIGHT || key == SDLK_UP ||
                       key == SDLK_DOWN) {
                if (state == GAME_STATES.PLAYING && !cell_rects.empty()) {
                    keyboard_focus_index = move_rect_focus(cell_rects, keyboard_focus_index, key);
                }
            } else if (key == SDLK_SPACE || key == SDLK_RETURN) {
                if (state == GAME_STATES.PLAYING) {
                    press_focused_card();
                } else {
                    apply_command(*this, Command::activate);
                }
            }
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
            if (!own_press) {
                break;
            }
            if (const auto pos = get_touch_pos(event, settings.SCREEN_WIDTH, settings.SCREEN_HEIGHT,
                                               web_build, canvas_metrics)) {
                _pointer_pressed(*pos);
            }
            break;
        }
        case SDL_WINDOWEVENT:
            // The window may have been uncovered or resized: the next frame is shown anew.
            canvas->invalidate();
            break;
        case SDL_MOUSEWHEEL:
            if (state == GAME_STATES.LICENSE) {
                _scroll_guide(-static_cast<long long>(event.wheel.y));
            }
            break;
        default:
            break;
    }
    return true;
}

void MultiSelectGame::_update() {
    if (feedback_timer > 0) {
        feedback_timer -= 1;
        if (feedback_timer == 0 && state == GAME_STATES.FEEDBACK) {
            _advance_after_feedback();
        }
    }
}

void MultiSelectGame::_draw() {
    _web_content_blocks.clear();
    canvas->begin_frame();
    canvas->fill(COLORS.BACKGROUND);
    if (state == GAME_STATES.MENU) {
        ui_renderer->draw_menu();
    } else if (state == GAME_STATES.PLAYING || state == GAME_STATES.FEEDBACK) {
        _draw_board();
        if (feedback_timer > 0) {
            ui_renderer->draw_feedback(feedback_text, feedback_color);
        }
    } else if (state == GAME_STATES.LEVEL_COMPLETE) {
        ui_renderer->draw_level_complete(summary_lines, false);
    } else if (state == GAME_STATES.GAME_COMPLETE) {
        ui_renderer->draw_game_complete(
            {std::string(GAME_SUMMARY_TEXT) + " " + std::to_string(total_found)});
    } else if (state == GAME_STATES.LICENSE) {
        ui_renderer->draw_license(license_scroll_offset);
    }
    present();
}

void MultiSelectGame::warm_one_text() {
    if (texts_to_warm_.empty()) {
        return;
    }
    const TextToWarm text = std::move(texts_to_warm_.back());
    texts_to_warm_.pop_back();
    if (text.font != nullptr) {
        canvas->prepare_text(*text.font, text.text, text.color);
        return;
    }
    const Font& font = prompt_font(fitted_prompt_size(text.text));
    for (const std::string& line : wrap_text(text.text, font, prompt_rect.w)) {
        texts_to_warm_.push_back({&font, line, text.color});
    }
}

void MultiSelectGame::present() {
    // An unchanged frame is on the window already: it is neither uploaded nor presented again.
    // Its time goes to rendering one text that a coming frame will show, so that a press does
    // not wait for the font.
    if (!canvas->end_frame()) {
        warm_one_text();
        return;
    }
    // Only what changed goes up to the texture; it keeps the rest from the frames before.
    for (const Rect& area : canvas->damage()) {
        const SDL_Rect part{area.x, area.y, area.w, area.h};
        SDL_UpdateTexture(frame_texture.get(), &part,
                          static_cast<const Uint8*>(screen->pixels) +
                              static_cast<std::ptrdiff_t>(area.y) * screen->pitch +
                              static_cast<std::ptrdiff_t>(area.x) * 4,
                          screen->pitch);
    }
    SDL_SetRenderDrawColor(renderer.get(), COLORS.BACKGROUND.r, COLORS.BACKGROUND.g,
                           COLORS.BACKGROUND.b, 255);
    SDL_RenderClear(renderer.get());
    SDL_RenderCopy(renderer.get(), frame_texture.get(), nullptr, nullptr);
    SDL_RenderPresent(renderer.get());
}

void MultiSelectGame::_draw_board() {
    const Trial* trial = level_manager.get_current_trial();
    if (!trial) {
        return;
    }
    const LevelInfo info = level_manager.get_level_info();
    const std::vector<std::string> left_lines{
        language_manager.get_text("level") + " " + std::to_string(info.level),
        language_manager.get_text("question") + " " + std::to_string(info.question) + " / " +
            std::to_string(info.total_questions)};
    const std::vector<std::string> right_lines{std::to_string(info.found) + " / " +
                                               std::to_string(info.targets)};
    ui_renderer->draw_top_bar(left_lines, language_manager.get_text("find_all"), right_lines);

    draw_panel(*canvas, prompt_rect, COLORS.SOFT_BLUE, COLORS.PANEL_BORDER, 18);
    if (web_build) {
        _add_web_content_block(prompt_rect, trial->prompt,
                               {{"fontSize", settings.FONT_SIZE_MEDIUM},
                                {"fontWeight", 800},
                                {"color", COLORS.BLACK},
                                {"paddingX", PROMPT_PADDING_X},
                                {"paddingY", PROMPT_PADDING_Y},
                                {"lineHeight", 1.2}});
    } else {
        draw_wrapped_text(*canvas, trial->prompt, _prompt_font(), COLORS.BLACK, prompt_rect);
    }

    const Font& card_font = *ui_renderer->font_medium;
    for (std::size_t i = 0; i < cell_rects.size() && i < trial->cells.size(); ++i) {
        const Rect& rect = cell_rects[i];
        const Cell& cell = trial->cells[i];
        draw_panel(*canvas, rect, cell.found ? COLORS.PANEL : COLORS.WHITE,
                   cell.found ? COLORS.SUCCESS : COLORS.PANEL_BORDER, 14, 3);
        const Color text_color = cell.found ? COLORS.DARK_GRAY : COLORS.BLACK;
        if (web_build) {
            _add_web_content_block(rect, cell.text,
                                   {{"fontSize", settings.FONT_SIZE_MEDIUM},
                                    {"fontWeight", 800},
                                    {"color", text_color},
                                    {"paddingX", 8},
                                    {"paddingY", 6},
                                    {"lineHeight", 1.1}});
        } else {
            const TextSize size = card_font.text_size(cell.text);
            const Rect text_rect =
                Rect::centered_at(size.w, size.h, rect.centerx(), rect.centery());
            canvas->draw_text(card_font, cell.text, text_color, text_rect.x, text_rect.y);
        }
    }
    if (!cell_rects.empty()) {
        draw_rect_focus(*canvas, cell_rects[keyboard_focus_index], COLORS.ACCENT);
    }
}

bool MultiSelectGame::run_frame(Drawing drawing) {
    const bool running = handle_events();
    update();
    if (drawing == Drawing::draw) {
        draw();
    }
    clock.tick();
    return running;
}

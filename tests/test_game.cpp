/*
 * Plays the game through its SDL window, event queue, frame loop and session log, and checks what
 * the player sees, what is counted and what is written down. A test queues input on a GameDriver,
 * lets frame() handle it, then reads the result through describe(), the level manager or the
 * session rows, so a press shows no effect until a frame has run. The session opens when play
 * starts from the menu, stays open across level summaries, and gets its row when the game is
 * completed, left with Escape or closed. Each test builds its own driver, but SDL's event queue
 * belongs to the whole process.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "game_driver.h"
#include "game_test_access.h"
#include "recording_canvas.h"
#include "senior_helpers.h"

namespace {

// The tests read a row by position in this list, counting from 0: 1 is the status, 5 the language,
// 7 the correct actions, 8 the wrong ones and 11 the score. A column added or moved here shifts
// those indices in every test that uses csv_fields.
const std::string HEADER =
    "game,status,started_at,ended_at,duration_seconds,language,levels_cleared,correct_actions,"
    "wrong_actions,hints_used,restarts,score";

}  // namespace

// Checks the state before any input and the first step out of it. The window carries the game's
// own title, not the different caption of MultiSelectGame, and no session runs while the menu
// shows; the session with the game's key exists once Space has been handled by a frame.
TEST(Game, ClassConstantsAndStartState) {
    GameDriver driver;
    Game& game = *driver.game;
    EXPECT_EQ(Game::CAPTION, GAME_TITLE);
    EXPECT_EQ(MultiSelectGame::CAPTION, "인지 훈련");
    EXPECT_STREQ(SDL_GetWindowTitle(game.window()), "지시 따르기");
    EXPECT_TRUE(SDL_GetWindowFlags(game.window()) & SDL_WINDOW_RESIZABLE);
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(game.window(), &w, &h);
    EXPECT_EQ(w, 1440);
    EXPECT_EQ(h, 900);
    EXPECT_EQ(describe(game).screen, "menu");
    EXPECT_FALSE(session_running(game));
    EXPECT_TRUE(driver.frame());
    // A game's session is logged under the game's own key.
    driver.key(SDLK_SPACE);
    driver.frame();
    EXPECT_EQ(session_so_far(game).at(0), "dalvo_41_instruction_following");
}

// One start-up window size and the pixel rectangles expected for it. The first card is given twice
// because the height of the instruction panel and the number of rows both change between the first
// and the last level.
struct LayoutCase {
    DisplayMode screen;
    Rect prompt;
    Rect card0_of_8;
    Rect card0_of_12;
};

// Level 1 lays out 8 cards under a one-line instruction; the last level 12 under a two-line one,
// its panel a line taller and its cards shorter by a third of that.
TEST(Game, LayoutWorkedValues) {
    // At 1440 by 900 the cards start 16 pixels below the panel: 126 + 93 + 16 = 235. Four columns
    // of 279 with 14 between them take 1158 of the 1160 pixels of width. Two rows of 293 and one
    // gap end at 835, and three rows of 164 and two gaps end at 314 + 520 = 834, both within the
    // limit of 900 - 64 = 836.
    const LayoutCase cases[] = {
        {{1440, 900}, {140, 126, 1160, 93}, {140, 235, 279, 293}, {140, 314, 279, 164}},
        {{1100, 740}, {30, 126, 1040, 76}, {30, 218, 249, 222}, {30, 284, 249, 121}},
    };
    for (const LayoutCase& c : cases) {
        GameDriver driver(c.screen);
        Game& game = *driver.game;
        game.start_level(0);
        EXPECT_EQ(describe(game).board->prompt_rect, c.prompt);
        ASSERT_EQ(card_rects(describe(game)).size(), 8u);
        EXPECT_EQ(card_rects(describe(game))[0], c.card0_of_8);
        // Card 7 is the last of the second row of four, so its top is one card height and one gap
        // of 14 below card 0: 235 + 293 + 14 = 542 in the larger window.
        EXPECT_EQ(card_rects(describe(game))[7].y, c.card0_of_8.y + c.card0_of_8.h + 14);
        game.start_level(TOTAL_LEVELS - 1);
        ASSERT_EQ(card_rects(describe(game)).size(), 12u);
        EXPECT_EQ(card_rects(describe(game))[0], c.card0_of_12);
        // The card area leaves 64 pixels free below it.
        EXPECT_LE(card_rects(describe(game))[11].bottom(), c.screen.h - 64);
    }
    // Cards away from the corner check the steps in both directions. Card 11 is in column 3 of row
    // 2: x = 140 + 3 * (279 + 14) = 1019 and y = 314 + 2 * (164 + 14) = 670. Card 5 is in column 1
    // of row 1: x = 140 + 293 = 433 and y = 235 + 307 = 542.
    GameDriver big;
    big.game->start_level(TOTAL_LEVELS - 1);
    EXPECT_EQ(card_rects(describe(*big.game))[11], (Rect{1019, 670, 279, 164}));
    big.game->start_level(0);
    EXPECT_EQ(card_rects(describe(*big.game))[5], (Rect{433, 542, 279, 293}));
}

// Plays without a mistake from the menu to the final summary, using keys alone. The loop follows
// the screen the game reports: a level summary is dismissed with Return, and on the board one
// whole instruction is carried out and its feedback waited for. With no wrong press, the correct
// actions and the score are both 236.
TEST(Game, WholeGameByKeysEndsCompletedWith236) {
    GameDriver driver;
    Game& game = *driver.game;
    std::vector<std::string> shown;
    // Takes the place of the renderer's drawing of the final summary and keeps the lines it is
    // handed. This shows that the text reaches the renderer, which the screen model read through
    // describe() could not prove by itself.
    game.ui_renderer().draw_game_complete = [&](const std::vector<std::string>& lines) {
        shown = lines;
    };
    driver.key(SDLK_SPACE);
    driver.frame();
    ASSERT_EQ(describe(game).screen, "playing");
    ASSERT_TRUE(session_running(game));
    std::set<int> levels_seen;
    int trials = 0;
    while (describe(game).screen != "game_complete") {
        // Keeps a game that never finishes from looping forever. It also fixes how the game ends:
        // after instruction 80 the count is 80, so another level summary in place of the final one
        // would fail here.
        ASSERT_LT(trials, 80) << "more instructions than a game has";
        if (describe(game).screen == "level_complete") {
            const LevelInfo info = game.level_manager().get_level_info();
            // Without mistakes each target of the level has been found, so the same number stands
            // on both sides of the slash, as in 8 / 8 for the first level.
            std::string line(LEVEL_SUMMARY_TEXT);
            line.append(" ").append(std::to_string(info.targets));
            line.append(" / ").append(std::to_string(info.targets));
            EXPECT_EQ(describe(game).summary_lines, std::vector<std::string>{line});
            driver.key(SDLK_RETURN);
            driver.frame();
            continue;
        }
        ASSERT_EQ(describe(game).screen, "playing");
        levels_seen.insert(game.level_manager().current_level);
        EXPECT_EQ(focus_index(describe(game)), 0) << "the focus starts over at every trial";
        driver.play_trial_by_keys();
        ASSERT_EQ(describe(game).screen, "feedback");
        EXPECT_EQ(toast_text(describe(game)), driver.language.get_text("trial_done"));
        driver.let_feedback_run_out();
        ++trials;
    }
    // One more frame with the final summary as the current screen, so that the replaced drawing
    // function has surely been called before its lines are compared.
    driver.frame();
    EXPECT_EQ(trials, 80);
    EXPECT_EQ(levels_seen.size(), 20u);
    EXPECT_EQ(describe(game).summary_lines,
              std::vector<std::string>{std::string(GAME_SUMMARY_TEXT) + " 236"});
    EXPECT_EQ(shown, std::vector<std::string>{std::string(GAME_SUMMARY_TEXT) + " 236"});
    EXPECT_FALSE(session_running(game));

    const std::vector<std::string> rows = driver.session_rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], HEADER);
    const std::vector<std::string> fields = csv_fields(rows[1]);
    ASSERT_EQ(fields.size(), 12u);
    EXPECT_EQ(fields[0], "dalvo_41_instruction_following");
    EXPECT_EQ(fields[1], "completed");
    EXPECT_EQ(fields[5], "ko");
    EXPECT_EQ(fields[6], "0");
    EXPECT_EQ(fields[7], "236");
    EXPECT_EQ(fields[8], "0");
    EXPECT_EQ(fields[11], "236");

    // Space on the game-complete summary goes back to the menu; the next game is a new session.
    driver.key(SDLK_SPACE);
    driver.frame();
    EXPECT_EQ(describe(game).screen, "menu");
    driver.key(SDLK_SPACE);
    driver.frame();
    EXPECT_EQ(score_so_far(game), 0);
    EXPECT_TRUE(session_running(game));
    // The second game is running but has no row yet: the header and the first game's row are still
    // all there is, because a session is written when it ends.
    EXPECT_EQ(driver.session_rows().size(), 2u);
}

TEST(Game, EscapeInLevelFiveWritesOneStoppedRow) {
    GameDriver driver;
    Game& game = *driver.game;
    driver.key(SDLK_SPACE);
    driver.frame();
    // The level index counts from 0, so index 4 is level 5. The index has to stay at 3 while the
    // summary of level 4 is up; if it moved on earlier, the loop would end on that summary and the
    // check for the playing screen below would fail.
    while (game.level_manager().current_level < 4) {
        if (describe(game).screen == "level_complete") {
            driver.key(SDLK_SPACE);
            driver.frame();
            continue;
        }
        driver.play_trial_by_keys();
        driver.let_feedback_run_out();
    }
    ASSERT_EQ(describe(game).screen, "playing");
    EXPECT_EQ(game.level_manager().get_level_info().level, 5);
    // A wrong card gives the row something to tell apart: one wrong action beside 32 correct ones.
    // The score stays at 32, so a wrong press takes no points away.
    driver.move_focus_to(driver.wrong_card());
    driver.key(SDLK_SPACE);
    driver.frame();
    EXPECT_EQ(describe(game).screen, "playing");
    EXPECT_EQ(toast_text(describe(game)), driver.language.get_text("wrong"));
    EXPECT_EQ(describe(game).toast->color, COLORS.ERROR);
    EXPECT_EQ(driver.message_frames_left(), FEEDBACK_DURATION - 1)
        << "the frame of the press ran one update";
    driver.key(SDLK_ESCAPE);
    driver.frame();
    EXPECT_EQ(describe(game).screen, "menu");
    EXPECT_FALSE(session_running(game));

    const std::vector<std::string> rows = driver.session_rows();
    ASSERT_EQ(rows.size(), 2u);
    const std::vector<std::string> fields = csv_fields(rows[1]);
    EXPECT_EQ(fields[1], "stopped");
    EXPECT_EQ(fields[7], "32");  // four levels of two-step instructions
    EXPECT_EQ(fields[8], "1");
    EXPECT_EQ(fields[11], "32");
    // Nothing more is written when the program then ends.
    driver.close_window();
    EXPECT_EQ(driver.session_rows().size(), 2u);
}

TEST(Game, PressesByMouseAndTouchAreJudgedOnce) {
    GameDriver driver;
    Game& game = *driver.game;
    driver.click(700, 450);
    driver.frame();
    ASSERT_EQ(describe(game).screen, "playing");
    // A reference to the live trial, not a copy: the checks below read step and found through it
    // after each frame, and a copy would keep showing the values from before the presses.
    const Trial& trial = *game.level_manager().get_current_trial();
    const Rect first = card_rects(describe(game))[trial.sequence[0]];

    // Right and middle buttons, and a click between cards, do nothing.
    driver.click(first.centerx(), first.centery(), SDL_BUTTON_RIGHT);
    driver.click(first.centerx(), first.centery(), SDL_BUTTON_MIDDLE);
    // Neighbouring cards are 14 pixels apart, so 7 past the right edge is the middle of the gap.
    // If the card is in the last column, the point lies beyond the grid, which is no card either.
    driver.click(first.right() + 7, first.centery());
    driver.frame();
    EXPECT_EQ(trial.step, 0);
    EXPECT_EQ(game.level_manager().misses, 0);

    // A touch that SDL also reports as a mouse press counts once.
    driver.finger((first.centerx() + 0.5F) / 1440.0F, (first.centery() + 0.5F) / 900.0F);
    driver.click(first.centerx(), first.centery(), SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID);
    driver.frame();
    EXPECT_EQ(trial.step, 1);
    EXPECT_TRUE(trial.cells[trial.sequence[0]].found);
    EXPECT_EQ(score_so_far(game), 1);
    EXPECT_EQ(toast_text(describe(game)), driver.language.get_text("correct"));

    // A found card pressed again is "already": no counter moves, the message keeps running.
    game.update();
    driver.click(first.centerx(), first.centery());
    driver.frame();
    EXPECT_EQ(game.level_manager().misses, 0);
    EXPECT_EQ(score_so_far(game), 1);
    EXPECT_EQ(toast_text(describe(game)), driver.language.get_text("correct"));
    EXPECT_EQ(driver.message_frames_left(), FEEDBACK_DURATION - 3)
        << "two frames and an update have passed since the praise began";
}

TEST(Game, AWrongPressWhileThePraiseShowsReplacesIt) {
    GameDriver driver;
    Game& game = *driver.game;
    driver.key(SDLK_SPACE);
    driver.frame();
    const Trial& trial = *game.level_manager().get_current_trial();
    const Rect first = card_rects(describe(game))[trial.sequence[0]];
    driver.click(first.centerx(), first.centery());
    driver.frame();
    game.update();
    ASSERT_EQ(toast_text(describe(game)), driver.language.get_text("correct"));
    const Rect wrong = card_rects(describe(game))[driver.wrong_card()];
    // The top-left corner pixel counts as part of the card, so this press is judged like one in
    // the middle.
    driver.click(wrong.x, wrong.y);
    driver.frame();
    EXPECT_EQ(toast_text(describe(game)), driver.language.get_text("wrong"));
    EXPECT_EQ(game.level_manager().misses, 1);
    EXPECT_EQ(driver.message_frames_left(), FEEDBACK_DURATION - 1) << "the count starts over";
}

// Finishing an instruction opens a pause that ends by its timer alone. The input queued here must
// not shorten the pause, move the focus or count as a press on the next instruction.
TEST(Game, FeedbackStateTakesNoPressAndAdvancesWhenTimerEnds) {
    GameDriver driver;
    Game& game = *driver.game;
    driver.key(SDLK_SPACE);
    driver.frame();
    driver.play_trial_by_keys();
    ASSERT_EQ(describe(game).screen, "feedback");
    ASSERT_EQ(toast_text(describe(game)), driver.language.get_text("trial_done"));
    const Trial* before = game.level_manager().get_current_trial();
    driver.key(SDLK_SPACE);
    driver.key(SDLK_RIGHT);
    driver.click(card_rects(describe(game))[0].centerx(), card_rects(describe(game))[0].centery());
    driver.finger(0.5F, 0.5F);
    // The frame that finished the instruction was the first of the pause, so counting starts at 2.
    // The loop stops one frame short of the full duration, and the single frame after it must be
    // the one that brings up the next instruction.
    for (int frame = 2; frame < FEEDBACK_DURATION; ++frame) {
        driver.frame();
        ASSERT_EQ(describe(game).screen, "feedback") << "frame " << frame;
    }
    EXPECT_EQ(focus_index(describe(game)),
              game.level_manager().get_current_trial()->sequence.back());
    driver.frame();
    EXPECT_EQ(describe(game).screen, "playing");
    EXPECT_EQ(game.level_manager().current_trial_index, 1);
    EXPECT_NE(game.level_manager().get_current_trial(), before);
    EXPECT_EQ(focus_index(describe(game)), 0);
    // The two points come from the two steps of the first instruction; the Space and the card
    // press during the pause added nothing.
    EXPECT_EQ(score_so_far(game), 2);
    // The advance happened once: the next instruction stays.
    for (int frame = 0; frame < FEEDBACK_DURATION; ++frame) {
        driver.frame();
    }
    EXPECT_EQ(game.level_manager().current_trial_index, 1);
}

// Three instructions are played out and the fourth, the last of level 1, is left during its
// feedback. The timer then still had a level summary ahead of it.
TEST(Game, EscapeDuringFinalFeedbackStopsWithoutSummary) {
    GameDriver driver;
    Game& game = *driver.game;
    driver.key(SDLK_SPACE);
    driver.frame();
    for (int t = 0; t < 3; ++t) {
        driver.play_trial_by_keys();
        driver.let_feedback_run_out();
    }
    driver.play_trial_by_keys();
    ASSERT_EQ(describe(game).screen, "feedback");
    driver.key(SDLK_ESCAPE);
    driver.frame();
    EXPECT_EQ(describe(game).screen, "menu");
    // As many updates as the whole feedback lasts, enough for a timer that survived Escape to run
    // out. If leaving did not cancel the pending advance, the menu would give way to a level
    // summary here.
    for (int i = 0; i < FEEDBACK_DURATION; ++i) {
        game.update();
    }
    EXPECT_EQ(describe(game).screen, "menu");
    EXPECT_TRUE(describe(game).summary_lines.empty());
    ASSERT_EQ(driver.session_rows().size(), 2u);
    EXPECT_EQ(csv_fields(driver.session_rows()[1])[1], "stopped");
}

TEST(Game, LevelCompleteWaitsForSpaceReturnOrPress) {
    GameDriver driver;
    Game& game = *driver.game;
    driver.key(SDLK_SPACE);
    driver.frame();
    for (int t = 0; t < 4; ++t) {
        driver.play_trial_by_keys();
        driver.let_feedback_run_out();
    }
    ASSERT_EQ(describe(game).screen, "level_complete");
    EXPECT_EQ(describe(game).summary_lines,
              std::vector<std::string>{std::string(LEVEL_SUMMARY_TEXT) + " 8 / 8"});
    // Keys and wheel turns with no meaning on the summary are queued together. Escape is among
    // them: it leaves a game in play, but here it neither closes the summary nor ends the session.
    driver.key(SDLK_ESCAPE);
    driver.key(SDLK_LEFT);
    driver.wheel(3);
    driver.frame();
    EXPECT_EQ(describe(game).screen, "level_complete");
    EXPECT_TRUE(session_running(game)) << "the session stays open across the summary";
    // Far from any button or card position that matters: a touch anywhere on the summary moves on
    // to level 2.
    driver.finger(0.1F, 0.9F);
    driver.frame();
    EXPECT_EQ(describe(game).screen, "playing");
    EXPECT_EQ(game.level_manager().get_level_info().level, 2);
    EXPECT_TRUE(driver.session_rows().empty());
}

TEST(Game, GuideScreenScrollsAndKeepsItsPlace) {
    GameDriver driver;
    Game& game = *driver.game;
    driver.wheel(-3);
    driver.key(SDLK_i);
    driver.frame();
    ASSERT_EQ(describe(game).screen, "license");
    EXPECT_EQ(describe(game).guide_offset, 0) << "the wheel did nothing on the menu";
    const int limit = game.ui_renderer().guide_scroll_limit();
    // The first turn below must land on offset 3 without being cut off, so the guide needs more
    // than 3 lines of scroll.
    ASSERT_GT(limit, 3);
    struct Turn {
        int wheel;
        int offset;
    };
    // The turns build on one another. Negative values go towards the end: -3 gives 3, and -40
    // would give 43 but is held at the limit. Two back from there gives limit - 2, and 100 back
    // stops at 0. A turn beyond an end is dropped, not saved up, or the step back from the limit
    // would not show at once.
    for (const Turn turn : {Turn{-3, 3}, Turn{-40, limit}, Turn{-1, limit}, Turn{2, limit - 2},
                            Turn{100, 0}, Turn{1, 0}}) {
        driver.wheel(turn.wheel);
        driver.frame();
        EXPECT_EQ(describe(game).guide_offset, turn.offset) << "wheel " << turn.wheel;
    }
    // The wheel turn and the Escape are handled in the same frame and in this order, so the offset
    // of 2 is stored before the guide closes and is found again when it reopens.
    driver.wheel(-2);
    driver.key(SDLK_ESCAPE);
    driver.frame();
    EXPECT_EQ(describe(game).screen, "menu");
    driver.key(SDLK_i);
    driver.frame();
    EXPECT_EQ(describe(game).guide_offset, 2);
    driver.click(5, 5);
    driver.frame();
    EXPECT_EQ(describe(game).screen, "menu");
    EXPECT_TRUE(driver.session_rows().empty());
}

// A state with no screen of its own (the family's game-over state) shows the background alone, and
// no press, key or wheel means anything there: nothing falls back to another screen's meaning.
TEST(Game, AStateWithoutAScreenShowsNothingAndTakesNoInput) {
    GameDriver driver;
    Game& game = *driver.game;
    driver.key(SDLK_SPACE);
    driver.frame();
    ASSERT_EQ(describe(game).screen, "playing");
    // Read while the board is still showing, so that the click below lands where a card was.
    const Rect card = card_rects(describe(game)).at(0);
    GameTestAccess::enter_state(game, "game_over");
    // Kept as separate actions so that each gets a frame and a check of its own; if one of them
    // changed the state, its number in the message tells which.
    const std::function<void()> inputs[] = {
        [&] { driver.click(card.centerx(), card.centery()); },
        [&] { driver.finger(0.5F, 0.5F); },
        [&] { driver.key(SDLK_SPACE); },
        [&] { driver.key(SDLK_RETURN); },
        [&] { driver.key(SDLK_RIGHT); },
        [&] { driver.key(SDLK_ESCAPE); },
        [&] { driver.key(SDLK_i); },
        [&] { driver.key(SDLK_c); },
        [&] { driver.key(SDLK_r); },
        [&] { driver.wheel(-3); },
    };
    for (std::size_t i = 0; i < std::size(inputs); ++i) {
        inputs[i]();
        driver.frame();
        EXPECT_EQ(describe(game).screen, "game_over") << "input " << i;
        EXPECT_TRUE(only_background(game.screen())) << "input " << i;
    }
    // Back on its board, the game shows the focus where it was.
    GameTestAccess::enter_state(game, "playing");
    EXPECT_EQ(focus_index(describe(game)), 0);
    EXPECT_EQ(game.level_manager().get_level_info().found, 0);
}

// A keyboard player reaches the guide's last lines: Up and Down move a line, Page Up and Page Down
// a screen, Home and End go to the ends, and at the end the last line is drawn whole above the
// footer, at both ends of the window sizes.
TEST(Game, GuideScrollsByKeysToItsLastLine) {
    for (const DisplayMode screen : {DisplayMode{1440, 900}, DisplayMode{1100, 740}}) {
        GameDriver driver(screen);
        Game& game = *driver.game;
        driver.key(SDLK_i);
        driver.frame();
        const int page = game.ui_renderer().guide_page_lines();
        struct Press {
            SDL_Keycode key;
            int offset;
        };
        const int limit = game.ui_renderer().guide_scroll_limit();
        ASSERT_GT(limit, 0) << "the guide is longer than one screen";
        // Each offset follows from the press before it, so the order matters. Page Down from 0
        // goes one page or to the limit, whichever is nearer, and Page Up from the limit stops at
        // 0 when the guide is shorter than two screens.
        for (const Press press :
             {Press{SDLK_DOWN, 1}, Press{SDLK_DOWN, 2}, Press{SDLK_UP, 1}, Press{SDLK_UP, 0},
              Press{SDLK_UP, 0}, Press{SDLK_PAGEDOWN, std::min(page, limit)},
              Press{SDLK_END, limit}, Press{SDLK_DOWN, limit}, Press{SDLK_PAGEDOWN, limit},
              Press{SDLK_PAGEUP, std::max(0, limit - page)}, Press{SDLK_HOME, 0}}) {
            driver.key(press.key);
            driver.frame();
            EXPECT_EQ(describe(game).guide_offset, press.offset)
                << SDL_GetKeyName(press.key) << " at " << screen.w << "x" << screen.h;
            EXPECT_EQ(describe(game).screen, "license");
        }
        driver.key(SDLK_END);
        driver.frame();

        // The guide as the screen draws it at that offset, with the game's own fonts.
        RecordingCanvas canvas(driver.settings.SCREEN_WIDTH, driver.settings.SCREEN_HEIGHT);
        UIRenderer ui(canvas, driver.language, driver.settings, ui_font_loader());
        ui.draw_license(describe(game).guide_offset);
        const std::vector<DrawCall> texts = canvas.texts();
        ASSERT_GE(texts.size(), 3u);
        // The footer is the last text drawn and the guide's lowest visible line comes just before
        // it. The check on the count above keeps both lookups in range; a text drawn after the
        // footer would break this pairing.
        const DrawCall& footer = texts.back();
        const DrawCall& last_drawn = texts[texts.size() - 2];
        std::string_view guide = LICENSE_TEXT;
        // Drops the final line break of the guide. With it in place, the search for the last break
        // would find that one and the last line would come out empty.
        guide.remove_suffix(1);
        const std::string last_line(guide.substr(guide.rfind('\n') + 1));
        EXPECT_EQ(last_drawn.text, last_line);
        EXPECT_LE(last_drawn.rect.bottom(), footer.rect.y);
        EXPECT_LE(footer.rect.bottom(), driver.settings.SCREEN_HEIGHT);
        // The "not a diagnosis" notice is on this screen too.
        bool notice_shown = false;
        for (const DrawCall& text : texts) {
            notice_shown = notice_shown || text.text.find("치매를 진단하거나") != std::string::npos;
        }
        EXPECT_TRUE(notice_shown);
    }
}

TEST(Game, KeysOutsideTheirStatesAndRepeatsDoNothing) {
    GameDriver driver;
    Game& game = *driver.game;
    driver.frame();
    // The whole screen model is kept for comparison, so a change in anything the menu shows is
    // noticed, not just a change of screen.
    const ScreenModel menu = describe(game);
    driver.key(SDLK_SPACE, 1);
    driver.key(SDLK_ESCAPE);
    driver.key(SDLK_RIGHT);
    driver.frame();
    EXPECT_EQ(describe(game).screen, "menu");
    EXPECT_TRUE(describe(game) == menu) << "the menu shows what it showed";
    driver.key(SDLK_RETURN);
    driver.frame();
    ASSERT_EQ(describe(game).screen, "playing");
    driver.key(SDLK_RIGHT);
    // The second argument marks the event as the repeat of a held key. The focus ends on 1, not 2,
    // so holding an arrow does not run across the cards.
    driver.key(SDLK_RIGHT, 1);
    driver.key(SDLK_i);
    driver.frame();
    EXPECT_EQ(focus_index(describe(game)), 1);
    EXPECT_EQ(describe(game).screen, "playing");
}

TEST(Game, ClosingTheWindowStopsTheSessionAndEndsTheLoop) {
    GameDriver driver;
    Game& game = *driver.game;
    driver.key(SDLK_SPACE);
    driver.frame();
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    // Queued behind the close and waiting for the same frame. If it were still handled, the screen
    // would be the menu rather than the board.
    driver.key(SDLK_ESCAPE);
    EXPECT_FALSE(driver.frame());
    EXPECT_EQ(describe(game).screen, "playing") << "events after the close are not handled";
    EXPECT_FALSE(session_running(game));
    ASSERT_EQ(driver.session_rows().size(), 2u);
    EXPECT_EQ(csv_fields(driver.session_rows()[1])[1], "stopped");
    // Empties the event queue that all tests in this process share, so that an Escape still
    // waiting in it cannot reach the game of a later test.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

// Level 1 has two-step instructions, short enough for the medium font, so their text must not be
// made smaller to fit the panel.
TEST(Game, TwoStepInstructionKeepsTheMediumFont) {
    GameDriver driver;
    Game& game = *driver.game;
    game.start_level(0);
    EXPECT_EQ(describe(game).board->prompt_font_size, driver.settings.FONT_SIZE_MEDIUM);
}

// The frame reaches the window pixel for pixel at the start-up size.
TEST(Game, PresentedFrameEqualsTheDrawnFrame) {
    GameDriver driver(DisplayMode{1100, 740});
    Game& game = *driver.game;
    driver.key(SDLK_SPACE);
    driver.key(SDLK_RIGHT);
    driver.frame();
    const SDL_Surface* frame = game.screen();
    // Filled without padding, four bytes to a pixel, while a surface row may be longer than its
    // pixels. That is why the frame is walked by its pitch in bytes and this buffer by its width.
    std::vector<Uint32> shown(static_cast<std::size_t>(frame->w) * frame->h);
    ASSERT_EQ(SDL_RenderReadPixels(SDL_GetRenderer(game.window()), nullptr, frame->format->format,
                                   shown.data(), frame->w * 4),
              0)
        << SDL_GetError();
    std::size_t differing = 0;
    for (int y = 0; y < frame->h; ++y) {
        const auto* row =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(frame->pixels) +
                                            static_cast<std::ptrdiff_t>(y) * frame->pitch);
        for (int x = 0; x < frame->w; ++x) {
            // Compares the three low bytes, which leaves the top byte of each 32-bit pixel out,
            // and counts the differences so that a failure tells how much of the picture is wrong.
            differing += (row[x] & 0xFFFFFF) != (shown[y * frame->w + x] & 0xFFFFFF);
        }
    }
    EXPECT_EQ(differing, 0u);
}

// A window made larger shows the frame scaled, and presses land on what the player sees.
TEST(Game, PressesInAResizedWindowMapToFramePixels) {
    GameDriver driver;
    Game& game = *driver.game;
    // Exactly twice 1440 by 900, so the scale is 2 with no bars at the sides, and a frame pixel is
    // pressed at double its coordinates.
    SDL_SetWindowSize(game.window(), 2880, 1800);
    driver.frame();
    driver.key(SDLK_SPACE);
    driver.frame();
    const Trial& trial = *game.level_manager().get_current_trial();
    const Rect first = card_rects(describe(game))[trial.sequence[0]];
    driver.click(first.centerx() * 2, first.centery() * 2);
    driver.frame();
    EXPECT_EQ(trial.step, 1);
    EXPECT_EQ(game.level_manager().misses, 0);
}

// With the window wider than the frame, the frame is centred between bars of background; a touch
// is mapped through the same scaling as the picture.
TEST(Game, TouchesInALetterboxedWindowMapToFramePixels) {
    GameDriver driver;
    Game& game = *driver.game;
    SDL_SetWindowSize(game.window(), 2880, 900);
    driver.frame();
    driver.key(SDLK_SPACE);
    driver.frame();
    const Trial& trial = *game.level_manager().get_current_trial();
    const Rect first = card_rects(describe(game))[trial.sequence[0]];
    // The window's height equals the frame's, so the scale is 1 and the spare width is split into
    // two bars of (2880 - 1440) / 2 = 720 pixels. The card's x is moved by the left bar before it
    // becomes a fraction of the whole window.
    driver.finger((720.0F + first.centerx()) / 2880.0F, (first.centery() + 0.5F) / 900.0F);
    driver.frame();
    EXPECT_EQ(trial.step, 1);
    EXPECT_EQ(game.level_manager().misses, 0);
    // A touch on the bar beside the frame lands on no card.
    driver.finger(0.1F, 0.5F);
    driver.frame();
    EXPECT_EQ(game.level_manager().misses, 0);
    EXPECT_EQ(trial.step, 1);
}

// A wrong press shows its message; Escape leaves the game while the message still runs. The new
// game that Space starts then shows no message at all, on the desktop and in the browser alike.
TEST(Game, ANewGameStartsWithNoMessageShowing) {
    for (const bool web : {false, true}) {
        SCOPED_TRACE(web ? "browser" : "desktop");
        GameSetup setup;
        setup.web_build = web;
        GameDriver driver(std::move(setup));
        Game& game = *driver.game;
        driver.key(SDLK_SPACE);
        driver.frame();
        driver.move_focus_to(driver.wrong_card());
        driver.key(SDLK_SPACE);
        driver.frame();
        ASSERT_EQ(toast_text(describe(game)), driver.language.get_text("wrong"));
        ASSERT_TRUE(describe(game).toast.has_value());
        // Sent right after the frame of the wrong press, so nearly all of the message's time is
        // still left when the game is abandoned. A message that was not cleared would reappear in
        // the next game.
        driver.key(SDLK_ESCAPE);
        driver.frame();
        ASSERT_EQ(describe(game).screen, "menu");
        driver.key(SDLK_SPACE);
        driver.frame();
        ASSERT_EQ(describe(game).screen, "playing");
        EXPECT_FALSE(describe(game).toast.has_value());
        // Nothing but the board: the toast's white band at the bottom is not drawn.
        const Color below_cards =
            pixel_at(game.screen(), driver.settings.SCREEN_WIDTH / 2,
                     driver.settings.SCREEN_HEIGHT - game.ui_renderer().medium_line / 2 - 24);
        EXPECT_EQ(below_cards, COLORS.BACKGROUND);
        ASSERT_EQ(driver.session_rows().size(), 2u);
        EXPECT_EQ(csv_fields(driver.session_rows()[1])[8], "1") << "the wrong press was counted";
    }
}

// The browser overlay on a real game: the payload it hands the page in each state, and the page's
// actions it takes.
#include "web/web_dom_overlay.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "game_test_access.h"
#include "web_driver.h"

// Payload per state
// --------------------------------------------------------------------------------

TEST(WebDomOverlay, MenuFrameHandsOverOneTextAndPaintsNothing) {
    // Five frames of an unchanged menu yield a single payload because the text is handed over only
    // when it differs from the last one. Asking for an action has no such filter, so the request
    // count follows the frame count.
    WebDriver driver;
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(driver.web_frame());
    }
    ASSERT_EQ(driver.page->states.size(), 1u);
    EXPECT_EQ(driver.page->states[0], MENU_JSON);
    EXPECT_TRUE(only_background(driver.game->screen())) << "the page draws the menu";
    EXPECT_EQ(driver.page->focus_calls, 0);
    EXPECT_EQ(driver.page->consume_calls, 5) << "one page action is taken every frame";
}

// The whole payload is compared as one string, so key order, spacing and escapes count as much as
// the values. The prompt and card texts come from the running trial, while positions and styles
// are written out.
TEST(WebDomOverlay, PlayingPayloadOfTheFirstInstruction) {
    WebDriver driver;
    driver.web_frame();
    driver.action("start");
    // The first frame handed over the menu, and this one takes "start" and draws the playing
    // screen, so the payload of interest is at index 1.
    driver.web_frame();
    const Game& game = *driver.game;
    ASSERT_EQ(describe(game).screen, "playing");
    ASSERT_EQ(driver.page->states.size(), 2u);
    const Trial& trial = *game.level_manager().get_current_trial();
    // The expected string below is built for two rows of four cards, so another card count has to
    // stop the test here.
    ASSERT_EQ(trial.cells.size(), 8u);

    std::string expected =
        R"({"menuVisible": false, "hudVisible": true, "modalVisible": false, )"
        R"("blockPointer": false, "leftLines": ["\ub2e8\uacc4 1", "\ubb38\ud56d 1 / 4"], )"
        R"("rightLines": ["0 / 8"], )"
        R"("centerLine": "\ub9d0\ud55c \ucc28\ub840\ub300\ub85c \ub20c\ub7ec \uc8fc\uc138\uc694.", )"
        R"("contentBlocks": [{"x": 140, "y": 126, "w": 1160, "h": 93, "text": )" +
        _json_string(trial.prompt) +
        R"(, "fontSize": 49, "fontWeight": 800, "color": "#30343c", "paddingX": 18, )"
        R"("paddingY": 8, "lineHeight": 1.2})";
    // Cards run left to right, four to a row. A step is the card size plus a gap of 14: 279 + 14 =
    // 293 across and 293 + 14 = 307 down. Card 5 is in column 1 of row 1, at x = 140 + 293 = 433
    // and y = 235 + 307 = 542.
    for (int i = 0; i < 8; ++i) {
        expected += R"(, {"x": )" + std::to_string(140 + (i % 4) * 293) + R"(, "y": )" +
                    std::to_string(235 + (i / 4) * 307) + R"(, "w": 279, "h": 293, "text": )" +
                    _json_string(trial.cells[i].text) +
                    R"(, "fontSize": 49, "fontWeight": 800, "color": "#30343c", )"
                    R"("paddingX": 8, "paddingY": 6, "lineHeight": 1.1})";
    }
    expected +=
        R"(], "toastText": "", "modalKicker": "", "modalTitle": "", "modalBody": "", )"
        R"("modalLines": [], "primaryAction": "", "primaryLabel": "", "secondaryAction": "", )"
        R"("secondaryLabel": ""})";
    EXPECT_EQ(driver.page->states[1], expected);
}

// Follows one correct press from its payload to the end of its toast. In between, the payload must
// stay the same, or the page would be handed a new text for nothing.
TEST(WebDomOverlay, CorrectPressChangesThePayloadAtThePressAndWhenTheToastEnds) {
    WebDriver driver;
    driver.start_by_key();
    const Trial& trial = *driver.game->level_manager().get_current_trial();
    // The sequence holds card indices in the order they must be pressed, so its first entry is the
    // one card that counts as correct now.
    const int first = trial.sequence[0];
    driver.move_focus_to(first);
    // The count is 1, not 2: the Space that starts the game is handled within the first frame,
    // before anything is handed over, so the menu text never reaches this page.
    const std::size_t before = driver.page->states.size();
    EXPECT_EQ(before, 1u) << "the focus ring is drawn on the canvas only";

    // The key is only queued here. The frame that follows handles it, starts the feedback and
    // hands over the changed text in one go.
    driver.key(SDLK_SPACE);
    driver.web_frame();
    ASSERT_EQ(driver.page->states.size(), before + 1);
    const std::string pressed = driver.page->states.back();
    EXPECT_TRUE(contains(pressed, R"("toastText": )" + PRAISE_JSON)) << pressed;
    EXPECT_TRUE(contains(pressed, R"("rightLines": ["1 / 8"])"));
    EXPECT_TRUE(contains(pressed, "\"text\": " + _json_string(trial.cells[first].text) +
                                      R"(, "fontSize": 49, "fontWeight": 800, "color": "#707884")"))
        << "a found card's text turns dark grey";

    // 30 frames of feedback in the browser: the press frame already counted one.
    for (int i = 0; i < 28; ++i) {
        driver.web_frame();
        ASSERT_EQ(driver.page->states.size(), before + 1) << "frame " << i;
    }
    // The press frame and the 28 quiet ones make 29, so this is the thirtieth. It removes the
    // toast, which changes the text and causes exactly one more payload.
    driver.web_frame();
    ASSERT_EQ(driver.page->states.size(), before + 2);
    const std::string after = driver.page->states.back();
    EXPECT_TRUE(contains(after, R"("toastText": "")"));
    // The found count must outlive the toast: the end of the feedback clears the message, not the
    // progress.
    EXPECT_TRUE(contains(after, R"("rightLines": ["1 / 8"])"));
    EXPECT_FALSE(driver.view().toast.has_value());
}

// Finishing a level leaves the session open, so nothing is recorded until the page's menu button
// ends it as "stopped".
TEST(WebDomOverlay, LevelCompletePayloadAndItsMenuButton) {
    WebDriver driver;
    driver.reach_level_complete();
    EXPECT_EQ(driver.page->states.back(), LEVEL_COMPLETE_JSON);
    EXPECT_TRUE(only_background(driver.game->screen()));
    // Checks every payload so far, the playing ones with their prompts and card texts included,
    // since the encoder has to write characters outside ASCII as escapes.
    for (const std::string& text : driver.page->states) {
        EXPECT_TRUE(pure_ascii(text)) << text;
    }
    EXPECT_TRUE(driver.session_rows().empty());

    driver.action("menu");
    driver.web_frame();
    EXPECT_EQ(driver.view().screen, "menu");
    // Leaving through the button must also clear the summary, or its lines would still be there on
    // the menu.
    EXPECT_TRUE(driver.view().summary_lines.empty());
    EXPECT_EQ(driver.page->focus_calls, 1);
    EXPECT_EQ(driver.page->states.back(), MENU_JSON);
    const std::vector<std::string> rows = driver.session_rows();
    // A finished session makes the row list go from empty to two entries, and its record is the
    // one at index 1.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(status_of(rows[1]), "stopped");
    EXPECT_FALSE(session_running(*driver.game));
}

// Reaching the end of the game records the session at once as "completed", unlike a finished
// level. The menu button then only changes the screen and must not write a second record.
TEST(WebDomOverlay, GameCompleteAndGuidePayloads) {
    WebDriver driver;
    driver.reach_game_complete();
    EXPECT_EQ(driver.page->states.back(), GAME_COMPLETE_JSON);
    ASSERT_EQ(driver.session_rows().size(), 2u);
    EXPECT_EQ(status_of(driver.session_rows()[1]), "completed");
    driver.action("menu");
    driver.web_frame();
    EXPECT_EQ(driver.view().screen, "menu");
    EXPECT_EQ(driver.session_rows().size(), 2u) << "the session had already ended";

    // The guide is opened by key from the menu, in the same game that was just completed, so the
    // row and focus counts carry on from the first half.
    driver.reach_guide();
    EXPECT_EQ(driver.page->states.back(), GUIDE_JSON);
    EXPECT_TRUE(only_background(driver.game->screen()));
    driver.action("menu");
    driver.web_frame();
    EXPECT_EQ(driver.view().screen, "menu");
    EXPECT_EQ(driver.session_rows().size(), 2u) << "no session runs in the guide";
    // One for each of the two "menu" actions. Opening the guide by key adds none.
    EXPECT_EQ(driver.page->focus_calls, 2);
}

// Page actions
// -------------------------------------------------------------------------------------

TEST(WebDomOverlay, PageActionsAppliedInTheirStates) {
    // Each case brings a new driver into a state, sends one page action and checks the result. The
    // lambdas return nothing because gtest's ASSERT macros need a void function. A failed ASSERT
    // leaves only the lambda, and the loop body goes on.
    struct Case {
        std::string name;
        std::function<void(WebDriver&)> prepare;
        std::string action;
        std::function<void(WebDriver&)> check;
    };
    const Case cases[] = {
        {"start in the menu",
         [](WebDriver& d) {
             // Cards found, a message showing and the guide scrolled, then back to the menu.
             d.start_by_key();
             d.play_trial_by_keys();
             // Without a score above zero here, the later check that "start" resets it to 0 would
             // prove nothing.
             ASSERT_GT(score_so_far(*d.game), 0);
             d.key(SDLK_ESCAPE);
             d.web_frame();
             d.key(SDLK_i);
             // A negative wheel step scrolls the guide down, one unit of offset per step, so -5
             // gives the offset 5 asserted below.
             d.wheel(-5);
             d.web_frame();
             ASSERT_EQ(describe(*d.game).guide_offset, 5);
             d.key(SDLK_ESCAPE);
             d.web_frame();
             ASSERT_EQ(describe(*d.game).screen, "menu");
             // Escape has already closed the first session. A running session after "start" must
             // therefore be a new one.
             ASSERT_EQ(d.session_rows().size(), 2u);
         },
         "start",
         [](WebDriver& d) {
             const Game& game = *d.game;
             EXPECT_EQ(describe(game).screen, "playing");
             EXPECT_EQ(game.level_manager().current_level, 0);
             EXPECT_EQ(score_so_far(game), 0);
             EXPECT_TRUE(session_running(game));
             EXPECT_EQ(describe(game).guide_offset, 0);
             EXPECT_TRUE(describe(game).summary_lines.empty());
             EXPECT_FALSE(describe(game).toast.has_value());
             EXPECT_TRUE(contains(d.page->states.back(), R"("toastText": "")"));
         }},
        {"next in the level-complete dialog", [](WebDriver& d) { d.reach_level_complete(); },
         "next",
         [](WebDriver& d) {
             EXPECT_EQ(describe(*d.game).screen, "playing");
             // Levels count from 0 in the game and from 1 in the payload, so current_level 1
             // appears as 2 in leftLines. The session carries on across levels, which is why no
             // row exists yet.
             EXPECT_EQ(d.game->level_manager().current_level, 1);
             EXPECT_TRUE(session_running(*d.game));
             EXPECT_TRUE(d.session_rows().empty());
             EXPECT_TRUE(contains(d.page->states.back(), R"("leftLines": ["\ub2e8\uacc4 2")"));
         }},
        {"menu in the game-complete dialog", [](WebDriver& d) { d.reach_game_complete(); }, "menu",
         [](WebDriver& d) {
             EXPECT_EQ(describe(*d.game).screen, "menu");
             ASSERT_EQ(d.session_rows().size(), 2u);
             // Index 11 is the twelfth field of the record. Its 16 is the same total that the
             // game-complete payload shows, and returning to the menu must not reset it.
             EXPECT_EQ(csv_fields(d.session_rows()[1]).at(11), "16")
                 << "the running totals are left as they are";
         }},
        {"menu in the guide",
         [](WebDriver& d) {
             // Scrolls first, so that the offset of 0 checked afterwards shows a reset and not
             // merely an untouched value.
             d.reach_guide();
             d.wheel(-4);
             d.web_frame();
         },
         "menu",
         [](WebDriver& d) {
             EXPECT_EQ(describe(*d.game).screen, "menu");
             EXPECT_EQ(describe(*d.game).guide_offset, 0);
             EXPECT_TRUE(d.session_rows().empty());
         }},
        {"restart in a game-over state",
         [](WebDriver& d) {
             d.start_by_key();
             // Level 3 with one instruction already played puts both counters away from 0.
             // "restart" must keep the level at 3 and take only the trial index back to 0, within
             // the same session.
             d.game->start_level(3);
             d.play_trial_by_keys();
             d.let_feedback_run_out();
             // The state is entered directly through the test access, not by playing, so the case
             // depends only on what the overlay does in it.
             GameTestAccess::enter_state(*d.game, "game_over");
         },
         "restart",
         [](WebDriver& d) {
             EXPECT_EQ(describe(*d.game).screen, "playing");
             EXPECT_EQ(d.game->level_manager().current_level, 3);
             EXPECT_EQ(d.game->level_manager().current_trial_index, 0);
             EXPECT_TRUE(session_running(*d.game));
             EXPECT_TRUE(d.session_rows().empty());
         }},
        {"menu in a game-over state",
         [](WebDriver& d) {
             d.start_by_key();
             // The session is still open in this state, so "menu" has to close it, and the record
             // reads "stopped".
             GameTestAccess::enter_state(*d.game, "game_over");
         },
         "menu",
         [](WebDriver& d) {
             EXPECT_EQ(describe(*d.game).screen, "menu");
             ASSERT_EQ(d.session_rows().size(), 2u);
             EXPECT_EQ(status_of(d.session_rows()[1]), "stopped");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WebDriver driver;
        c.prepare(driver);
        // Preparation uses keys and direct calls only. A page action in it would already have
        // moved the focus and spoilt the count of 1 expected below.
        ASSERT_EQ(driver.page->focus_calls, 0);
        driver.action(c.action);
        driver.web_frame();
        EXPECT_EQ(driver.page->focus_calls, 1) << "one focusCanvas() per applied action";
        EXPECT_TRUE(driver.page->actions.empty());
        c.check(driver);
    }
}

// An action is valid only in certain states and only as an exactly matching text: "START" fails on
// its case, and a number, boolean or object is no text at all. What is dropped must still leave
// the queue, or it could act in a later state.
TEST(WebDomOverlay, PageActionsOutsideTheirStatesAreDropped) {
    struct Case {
        // Serves both as the state to set up and as the screen expected afterwards, since a
        // dropped action changes nothing. The guide goes by the name "license".
        std::string state;
        PageValue action;
    };
    const Case cases[] = {
        {"playing", PageValue::text("next")},
        {"playing", PageValue::text("start")},
        {"playing", PageValue::text("menu")},
        {"menu", PageValue::text("menu")},
        {"menu", PageValue::text("next")},
        {"menu", PageValue::text("restart")},
        // Nothing saved to continue.
        {"menu", PageValue::text("continue")},
        {"playing", PageValue::text("restart")},
        {"level_complete", PageValue::text("restart")},
        {"level_complete", PageValue::text("start")},
        {"license", PageValue::text("restart")},
        {"license", PageValue::text("next")},
        {"menu", PageValue::text("START")},
        {"menu", PageValue::text("go")},
        {"menu", PageValue::number(1)},
        {"menu", PageValue::boolean(true)},
        {"menu", PageValue::object("[object Object]")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state + " / " + c.action.text_value);
        WebDriver driver;
        // The menu needs no branch, because a new driver starts there.
        if (c.state == "playing") {
            driver.start_by_key();
        } else if (c.state == "level_complete") {
            driver.reach_level_complete();
        } else if (c.state == "license") {
            driver.reach_guide();
        }
        // Taken before the frame, so that an action which moved the game while keeping the same
        // screen would still be noticed.
        const int level = driver.game->level_manager().current_level;
        const int trial = driver.game->level_manager().current_trial_index;
        // Pushed directly because the driver's action() wraps text only, and some cases are other
        // kinds of value.
        driver.page->actions.push_back(c.action);
        driver.web_frame();
        EXPECT_EQ(driver.view().screen, c.state);
        EXPECT_EQ(driver.game->level_manager().current_level, level);
        EXPECT_EQ(driver.game->level_manager().current_trial_index, trial);
        EXPECT_EQ(driver.page->focus_calls, 0);
        EXPECT_TRUE(driver.page->actions.empty()) << "the action was taken from the page";
        // Holds for both kinds of state: where a session runs it must not have been ended, and
        // where none runs none may be recorded.
        EXPECT_TRUE(driver.session_rows().empty());
    }
}

TEST(WebDomOverlay, OnePageActionIsTakenPerFrame) {
    WebDriver driver;
    driver.reach_guide();
    // "next" means nothing in the guide, yet it uses up the frame's single take. "menu" therefore
    // stays queued and is applied one frame later.
    driver.action("next");
    driver.action("menu");
    driver.web_frame();
    EXPECT_EQ(driver.view().screen, "license");
    EXPECT_EQ(driver.page->focus_calls, 0);
    EXPECT_EQ(driver.page->actions.size(), 1u);
    driver.web_frame();
    EXPECT_EQ(driver.view().screen, "menu");
    EXPECT_EQ(driver.page->focus_calls, 1);
}

// Space and "start" would each begin a game. With the key handled first, the page action finds the
// game already playing and is dropped, so a double trigger cannot open two sessions.
TEST(WebDomOverlay, KeyPressIsHandledBeforeThePageActionOfTheSameFrame) {
    WebDriver driver;
    driver.web_frame();
    driver.key(SDLK_SPACE);
    driver.action("start");
    driver.web_frame();
    EXPECT_EQ(driver.view().screen, "playing");
    EXPECT_EQ(driver.page->focus_calls, 0) << "\"start\" met the playing state and was dropped";
    EXPECT_TRUE(driver.page->actions.empty());
    // Ending the game makes the session visible as a record. A second start would have left one
    // more row.
    driver.key(SDLK_ESCAPE);
    driver.web_frame();
    ASSERT_EQ(driver.session_rows().size(), 2u) << "one game, one session";
    EXPECT_EQ(status_of(driver.session_rows()[1]), "stopped");
}

// From the last level "next" has no level to go to, so it ends the game and records the session as
// completed.
TEST(WebDomOverlay, AdvancingFromTheLastLevelCompletesTheGame) {
    WebDriver driver;
    driver.start_by_key();
    GameTestAccess::enter_last_level_summary(*driver.game);
    EXPECT_TRUE(_safe_is_last(*driver.game));
    driver.action("next");
    driver.web_frame();
    EXPECT_EQ(driver.view().screen, "game_complete");
    EXPECT_EQ(driver.page->focus_calls, 1);
    ASSERT_EQ(driver.session_rows().size(), 2u);
    EXPECT_EQ(status_of(driver.session_rows()[1]), "completed");
}

// The overlay has to cope with the page object missing in some frames. The game goes on by keys,
// nothing is handed over or asked, and the cache keeps the last text the page really received.
TEST(WebDomOverlay, PageObjectGoingAwayAndComingBack) {
    WebDriver driver;
    driver.web_frame();
    ASSERT_EQ(driver.page->states.size(), 1u);
    driver.page->installed = false;
    driver.key(SDLK_i);
    driver.web_frame();
    EXPECT_EQ(driver.view().screen, "license") << "the canvas keys still work";
    driver.key(SDLK_ESCAPE);
    driver.web_frame();
    EXPECT_EQ(driver.view().screen, "menu");
    EXPECT_EQ(driver.page->consume_calls, 1) << "nothing is asked of a missing object";
    // The guide was shown while the object was away, but its text was not delivered and so must
    // not be cached. Otherwise the menu would look like a change on return.
    EXPECT_EQ(driver.overlay->bridge._cache, MENU_JSON);

    // Back on the menu, whose text the page already holds: nothing is handed over again.
    driver.page->installed = true;
    driver.web_frame();
    EXPECT_EQ(driver.page->states.size(), 1u);

    // An action set while the object is away waits in the page until it is back.
    driver.page->installed = false;
    driver.action("start");
    driver.web_frame();
    EXPECT_EQ(driver.view().screen, "menu");
    EXPECT_EQ(driver.page->actions.size(), 1u);
    driver.page->installed = true;
    driver.web_frame();
    EXPECT_EQ(driver.view().screen, "playing");
    EXPECT_EQ(driver.page->focus_calls, 1);
    // The menu text and the playing text. The frames without an object added nothing.
    EXPECT_EQ(driver.page->states.size(), 2u);
}

TEST(WebDomOverlay, AnObjectPutInPlaceOfTheFirstIsHandedThePayload) {
    WebDriver driver;
    driver.web_frame();
    driver.web_frame();
    ASSERT_EQ(driver.page->states.size(), 1u);
    // Another number stands for another object in the same place. The text is unchanged, so only a
    // check of the object's identity can cause the second hand-over.
    driver.page->object = 2;
    driver.web_frame();
    ASSERT_EQ(driver.page->states.size(), 2u) << "the new object holds nothing yet";
    EXPECT_EQ(driver.page->states[1], driver.page->states[0]);
    driver.web_frame();
    EXPECT_EQ(driver.page->states.size(), 2u) << "and then only changed texts";
    // Away and back as the same object: it holds the text already.
    driver.page->installed = false;
    driver.web_frame();
    driver.page->installed = true;
    driver.web_frame();
    EXPECT_EQ(driver.page->states.size(), 2u);
}

// While the loop rests no frame runs: the looks at the page take its actions and notice a new
// object, and the next frame gets what they found.
TEST(BrowserOverlayBridge, LooksAtRestTakeActionsAndNoticeANewObject) {
    WebDriver driver;
    driver.web_frame();
    BrowserOverlayBridge& bridge = driver.overlay->bridge;
    // The later counts are relative to this one, which makes it visible whether a look asked the
    // page or stopped before that.
    const int asked = driver.page->consume_calls;
    EXPECT_FALSE(bridge.poll_at_rest()) << "nothing queued, no frame wanted";
    EXPECT_EQ(driver.page->consume_calls, asked + 1);

    // A page with no object yet is not asked anything.
    driver.page->installed = false;
    EXPECT_FALSE(bridge.poll_at_rest());
    EXPECT_EQ(driver.page->consume_calls, asked + 1);

    // Installed late, or replaced: a frame is wanted until one has handed the object the payload.
    driver.page->installed = true;
    driver.page->object = 2;
    // Repeated looks give the same answer because only a frame that hands over the payload settles
    // the matter. A look on its own must not mark the new object as served.
    EXPECT_TRUE(bridge.poll_at_rest());
    EXPECT_TRUE(bridge.poll_at_rest());
    EXPECT_EQ(driver.page->consume_calls, asked + 1) << "its actions wait for the frame";
    driver.web_frame();
    EXPECT_EQ(driver.page->states.size(), 2u);
    EXPECT_FALSE(bridge.poll_at_rest());

    // An action taken at rest is the next frame's page action, applied and followed by the
    // focus; the page's own queue is not asked in that frame.
    driver.action("start");
    driver.action("menu");
    // This look takes "start" from the page and holds it for the next frame. While one action is
    // held no other is taken, so "menu" stays in the queue.
    EXPECT_TRUE(bridge.poll_at_rest());
    EXPECT_TRUE(bridge.poll_at_rest()) << "still wanted, and nothing more taken";
    EXPECT_EQ(driver.page->actions.size(), 1u);
    EXPECT_EQ(driver.view().screen, "menu");
    driver.web_frame();
    EXPECT_EQ(driver.view().screen, "playing");
    EXPECT_EQ(driver.page->focus_calls, 1);
    EXPECT_EQ(driver.page->actions.size(), 1u) << "one action per frame";

    // Taken at rest and then the object gone: the action was the page's, and still counts.
    driver.key(SDLK_ESCAPE);
    driver.web_frame();
    driver.page->actions = {PageValue::text("start")};
    ASSERT_TRUE(bridge.poll_at_rest());
    driver.page->installed = false;
    driver.web_frame();
    EXPECT_EQ(driver.view().screen, "playing");

    // What names no action wants no frame and is gone, as a frame's take would drop it.
    driver.page->installed = true;
    driver.key(SDLK_ESCAPE);
    driver.web_frame();
    // Each look takes one value, so three looks empty the queue. The thrown value stands beside
    // the others to show that a failing take also counts as no action.
    driver.page->actions = {PageValue::number(0), PageValue::thrown(), PageValue::text("")};
    EXPECT_FALSE(bridge.poll_at_rest());
    EXPECT_FALSE(bridge.poll_at_rest());
    EXPECT_FALSE(bridge.poll_at_rest());
    EXPECT_TRUE(driver.page->actions.empty());
}

// A quit event in the same queue as a key press must not cut the frame short: the press is still
// judged, drawn and handed over, and only then does the frame report false.
TEST(WebDomOverlay, ClosingTheWindowStillRunsAndSyncsThatFrame) {
    WebDriver driver;
    driver.start_by_key();
    const Trial& trial = *driver.game->level_manager().get_current_trial();
    driver.move_focus_to(trial.sequence[0]);
    const std::size_t before = driver.page->states.size();
    driver.key(SDLK_SPACE);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_FALSE(driver.web_frame());
    EXPECT_EQ(toast_text(driver.view()), driver.language.get_text("correct"));
    ASSERT_EQ(driver.page->states.size(), before + 1) << "the draw handed over its payload";
    EXPECT_TRUE(contains(driver.page->states.back(), R"("toastText": )" + PRAISE_JSON));
    ASSERT_EQ(driver.session_rows().size(), 2u);
    EXPECT_EQ(status_of(driver.session_rows()[1]), "stopped");
    // The feedback starts at 30 frames and this frame's update has used one.
    EXPECT_EQ(driver.message_frames_left(), 29) << "the update ran";
    // The session was already recorded when the quit event was handled, so closing must not add
    // another row.
    driver.close_window();
    EXPECT_EQ(driver.session_rows().size(), 2u);
    // SDL keeps one event queue for the whole process, so anything left in it would reach the next
    // test.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

// Uses the plain driver without the browser setup. The counters are put in before the overlay is
// applied and must each be reached exactly once afterwards.
TEST(WebDomOverlay, ApplyOutsideTheBrowserLeavesTheGameUntouched) {
    GameDriver driver;
    Game& game = *driver.game;
    int updates = 0;
    int draws = 0;
    int menus = 0;
    game.update = [&] { ++updates; };
    game.draw = [&] { ++draws; };
    // In the browser the page draws the menu in place of the canvas, so a count of 1 shows that
    // the canvas menu was not switched off here.
    game.ui_renderer().draw_menu = [&] { ++menus; };
    EXPECT_EQ(&apply_web_dom_overlay(game, "dalvo_41"), &game);
    game.update();
    game.draw();
    game.ui_renderer().draw_menu();
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(draws, 1);
    EXPECT_EQ(menus, 1);
}

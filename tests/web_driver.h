// The browser overlay's tests: the payloads a real game hands the fake page, and a game driven as
// the browser build runs it.
#pragma once

#include <memory>
#include <sstream>
#include <string>

#include "fake_page.h"
#include "game_driver.h"
#include "web/web_dom_overlay.h"

// Golden texts; the escapes were worked out with Python's json.dumps (ensure_ascii, the default
// separators), independently of the encoder.
inline const std::string MENU_JSON =
    R"({"menuVisible": true, "hudVisible": false, "modalVisible": false, "blockPointer": true, )"
    R"("leftLines": [], "rightLines": [], "centerLine": "", "contentBlocks": [], "toastText": "", )"
    R"("modalKicker": "", "modalTitle": "", "modalBody": "", "modalLines": [], )"
    R"("primaryAction": "", "primaryLabel": "", "secondaryAction": "", "secondaryLabel": ""})";

// Both buttons are filled in, and their action words "next" and "menu" are the ones the page sends
// back. Adjacent literals join without a separator, so a text split over two lines must carry its
// own spaces.
inline const std::string LEVEL_COMPLETE_JSON =
    R"({"menuVisible": false, "hudVisible": false, "modalVisible": true, "blockPointer": true, )"
    R"("leftLines": [], "rightLines": [], "centerLine": "", "contentBlocks": [], "toastText": "", )"
    R"("modalKicker": "ROUND CLEAR", )"
    R"("modalTitle": "\ub2e8\uacc4\ub97c \ub9c8\ucce4\uc2b5\ub2c8\ub2e4", )"
    R"("modalBody": "\ub2e4\uc74c \ub2e8\uacc4 \ubc84\ud2bc\uc774\ub098 \uc2a4\ud398\uc774\uc2a4)"
    R"(\ubc14\ub85c \uacc4\uc18d \uc9c4\ud589\ud560 \uc218 \uc788\uc2b5\ub2c8\ub2e4.", )"
    R"("modalLines": ["\uc774\ubc88 \ub2e8\uacc4\uc5d0\uc11c \ucc3e\uc740 \ub0b1\ub9d0 8 / 8"], )"
    R"("primaryAction": "next", "primaryLabel": "\ub2e4\uc74c \ub2e8\uacc4", )"
    R"("secondaryAction": "menu", "secondaryLabel": "\uba54\uc778\uc73c\ub85c"})";

// Only the primary button is used, and it sends "menu". The total of 16 comes from the last level
// alone, because reach_game_complete() jumps there without playing the others.
inline const std::string GAME_COMPLETE_JSON =
    R"({"menuVisible": false, "hudVisible": false, "modalVisible": true, "blockPointer": true, )"
    R"("leftLines": [], "rightLines": [], "centerLine": "", "contentBlocks": [], "toastText": "", )"
    R"("modalKicker": "COMPLETE", "modalTitle": "\ubaa8\ub4e0 \ub2e8\uacc4\ub97c \ub9c8\ucce4)"
    R"(\uc2b5\ub2c8\ub2e4", "modalBody": "\uba54\uc778\uc73c\ub85c \ub3cc\uc544\uac00\uba74 )"
    R"(\ub2e4\uc2dc \ucc98\uc74c\ubd80\ud130 \uc2dc\uc791\ud560 \uc218 \uc788\uc2b5\ub2c8\ub2e4.", )"
    R"("modalLines": ["\uc804\uccb4 \ucc3e\uc740 \ub0b1\ub9d0 16"], "primaryAction": "menu", )"
    R"("primaryLabel": "\uba54\uc778\uc73c\ub85c", "secondaryAction": "", "secondaryLabel": ""})";

inline const std::string GUIDE_JSON =
    R"({"menuVisible": false, "hudVisible": false, "modalVisible": true, "blockPointer": true, )"
    R"("leftLines": [], "rightLines": [], "centerLine": "", "contentBlocks": [], "toastText": "", )"
    R"("modalKicker": "GUIDE", "modalTitle": "\uac8c\uc784 \uc548\ub0b4", )"
    R"("modalBody": "\uba54\uc778\uc73c\ub85c \ub3cc\uc544\uac00\uae30 \ubc84\ud2bc\uc774\ub098 )"
    R"(Esc \ud0a4\ub85c \ube60\uc838\ub098\uc62c \uc218 \uc788\uc2b5\ub2c8\ub2e4.", )"
    R"("modalLines": [], "primaryAction": "menu", "primaryLabel": "\uba54\uc778\uc73c\ub85c", )"
    R"("secondaryAction": "", "secondaryLabel": ""})";

// "잘하셨습니다. 다음 차례입니다."
inline const std::string PRAISE_JSON =
    R"("\uc798\ud558\uc168\uc2b5\ub2c8\ub2e4. \ub2e4\uc74c \ucc28\ub840\uc785\ub2c8\ub2e4.")";

// A plain substring search, so callers pass the key together with its quotes and value. "1 / 8"
// alone could match in some other field.
inline bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The cast matters where char is signed: the byte 0xEB would be -21 there and pass as ASCII, while
// as unsigned it is 235 and is caught.
inline bool pure_ascii(const std::string& text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) > 127) {
            return false;
        }
    }
    return true;
}

// Returns the second field: the second read overwrites the first, so "a,stopped,b" gives
// "stopped". Quotes have no special meaning here, so the first two fields must not contain a
// comma.
inline std::string status_of(const std::string& row) {
    std::stringstream in(row);
    std::string field;
    std::getline(in, field, ',');
    std::getline(in, field, ',');
    return field;
}

// A real Game as the browser build runs it (fixed window, content blocks, 30-frame feedback),
// with the overlay installed on a fake page.
class WebDriver : public GameDriver {
public:
    // The base creates the game first, then the page member is initialised, and only then does
    // this body run. The installation needs both, so it belongs here and not in an initialiser of
    // overlay.
    WebDriver() : GameDriver(browser_setup()) {
        overlay = install_web_dom_overlay(*game, "dalvo_41", page);
    }

    // Static because it is called for the base's argument, before any part of this object exists.
    static GameSetup browser_setup() {
        GameSetup setup;
        setup.web_build = true;
        return setup;
    }

    // Runs one complete frame and returns false once the game has been told to quit.
    bool web_frame() { return game->run_frame(); }

    // Only queues the word. It takes effect in a later frame, and several words are taken one per
    // frame in the order they were added.
    void action(const std::string& word) { page->actions.push_back(PageValue::text(word)); }

    // Expects the menu. As the first call on a new driver it leaves the playing text as the page's
    // first payload, with no menu text before it. A failed ASSERT returns from this helper only,
    // not from the calling test.
    void start_by_key() {
        key(SDLK_SPACE);
        web_frame();
        ASSERT_EQ(describe(*game).screen, "playing");
    }

    // Plays the current level's four instructions; the frame after the last one shows the
    // summary.
    void finish_level() {
        for (int t = 0; t < TRIALS_PER_LEVEL; ++t) {
            play_trial_by_keys();
            // The feedback of the last press has to end before the next instruction can be played
            // or the level can finish.
            let_feedback_run_out();
        }
        web_frame();
    }

    void reach_level_complete() {
        start_by_key();
        finish_level();
        ASSERT_EQ(describe(*game).screen, "level_complete");
    }

    // Jumps straight to the last level, as levels count from 0, and plays only that one. The
    // session opened by the start key stays the same.
    void reach_game_complete() {
        start_by_key();
        game->start_level(TOTAL_LEVELS - 1);
        finish_level();
        ASSERT_EQ(describe(*game).screen, "game_complete");
    }

    // Works from the menu and starts no session. The guide's screen is called "license" in the
    // game.
    void reach_guide() {
        key(SDLK_i);
        web_frame();
        ASSERT_EQ(describe(*game).screen, "license");
    }

    // Shared with the overlay, so a test can queue actions, swap the object or read the payloads
    // while the overlay works on the same page.
    std::shared_ptr<FakePage> page = std::make_shared<FakePage>();
    // Empty until the constructor body has run. Tests reach the bridge through it, to look at the
    // cache or to poll between frames.
    std::shared_ptr<WebOverlay> overlay;
};

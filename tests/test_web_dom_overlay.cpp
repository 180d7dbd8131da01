#include "web/web_dom_overlay.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

#include "fake_page.h"
#include "game_driver.h"
#include "game_test_access.h"

namespace {

// Golden texts; the escapes were worked out with Python's json.dumps (ensure_ascii, the default
// separators), independently of the encoder.
const std::string MENU_JSON =
    R"({"menuVisible": true, "hudVisible": false, "modalVisible": false, "blockPointer": true, )"
    R"("leftLines": [], "rightLines": [], "centerLine": "", "contentBlocks": [], "toastText": "", )"
    R"("modalKicker": "", "modalTitle": "", "modalBody": "", "modalLines": [], )"
    R"("primaryAction": "", "primaryLabel": "", "secondaryAction": "", "secondaryLabel": ""})";

const std::string LEVEL_COMPLETE_JSON =
    R"({"menuVisible": false, "hudVisible": false, "modalVisible": true, "blockPointer": true, )"
    R"("leftLines": [], "rightLines": [], "centerLine": "", "contentBlocks": [], "toastText": "", )"
    R"("modalKicker": "ROUND CLEAR", )"
    R"("modalTitle": "\ub2e8\uacc4\ub97c \ub9c8\ucce4\uc2b5\ub2c8\ub2e4", )"
    R"("modalBody": "\ub2e4\uc74c \ub2e8\uacc4 \ubc84\ud2bc\uc774\ub098 \uc2a4\ud398\uc774\uc2a4)"
    R"(\ubc14\ub85c \uacc4\uc18d \uc9c4\ud589\ud560 \uc218 \uc788\uc2b5\ub2c8\ub2e4.", )"
    R"("modalLines": ["\uc774\ubc88 \ub2e8\uacc4\uc5d0\uc11c \ucc3e\uc740 \ub0b1\ub9d0 8 / 8"], )"
    R"("primaryAction": "next", "primaryLabel": "\ub2e4\uc74c \ub2e8\uacc4", )"
    R"("secondaryAction": "menu", "secondaryLabel": "\uba54\uc778\uc73c\ub85c"})";

const std::string GAME_COMPLETE_JSON =
    R"({"menuVisible": false, "hudVisible": false, "modalVisible": true, "blockPointer": true, )"
    R"("leftLines": [], "rightLines": [], "centerLine": "", "contentBlocks": [], "toastText": "", )"
    R"("modalKicker": "COMPLETE", "modalTitle": "\ubaa8\ub4e0 \ub2e8\uacc4\ub97c \ub9c8\ucce4)"
    R"(\uc2b5\ub2c8\ub2e4", "modalBody": "\uba54\uc778\uc73c\ub85c \ub3cc\uc544\uac00\uba74 )"
    R"(\ub2e4\uc2dc \ucc98\uc74c\ubd80\ud130 \uc2dc\uc791\ud560 \uc218 \uc788\uc2b5\ub2c8\ub2e4.", )"
    R"("modalLines": ["\uc804\uccb4 \ucc3e\uc740 \ub0b1\ub9d0 16"], "primaryAction": "menu", )"
    R"("primaryLabel": "\uba54\uc778\uc73c\ub85c", "secondaryAction": "", "secondaryLabel": ""})";

const std::string GUIDE_JSON =
    R"({"menuVisible": false, "hudVisible": false, "modalVisible": true, "blockPointer": true, )"
    R"("leftLines": [], "rightLines": [], "centerLine": "", "contentBlocks": [], "toastText": "", )"
    R"("modalKicker": "GUIDE", "modalTitle": "\uac8c\uc784 \uc548\ub0b4", )"
    R"("modalBody": "\uba54\uc778\uc73c\ub85c \ub3cc\uc544\uac00\uae30 \ubc84\ud2bc\uc774\ub098 )"
    R"(Esc \ud0a4\ub85c \ube60\uc838\ub098\uc62c \uc218 \uc788\uc2b5\ub2c8\ub2e4.", )"
    R"("modalLines": [], "primaryAction": "menu", "primaryLabel": "\uba54\uc778\uc73c\ub85c", )"
    R"("secondaryAction": "", "secondaryLabel": ""})";

// "잘하셨습니다. 다음 차례입니다."
const std::string PRAISE_JSON =
    R"("\uc798\ud558\uc168\uc2b5\ub2c8\ub2e4. \ub2e4\uc74c \ucc28\ub840\uc785\ub2c8\ub2e4.")";

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

bool pure_ascii(const std::string& text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) > 127) {
            return false;
        }
    }
    return true;
}

std::string status_of(const std::string& row) {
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
    WebDriver() : GameDriver(browser_setup()) {
        overlay = install_web_dom_overlay(*game, "dalvo_41", page);
    }

    static GameSetup browser_setup() {
        GameSetup setup;
        setup.web_build = true;
        return setup;
    }

    bool web_frame() { return game->run_frame(); }

    void action(const std::string& word) { page->actions.push_back(PageValue::text(word)); }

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
            let_feedback_run_out();
        }
        web_frame();
    }

    void reach_level_complete() {
        start_by_key();
        finish_level();
        ASSERT_EQ(describe(*game).screen, "level_complete");
    }

    void reach_game_complete() {
        start_by_key();
        game->start_level(TOTAL_LEVELS - 1);
        finish_level();
        ASSERT_EQ(describe(*game).screen, "game_complete");
    }

    void reach_guide() {
        key(SDLK_i);
        web_frame();
        ASSERT_EQ(describe(*game).screen, "license");
    }

    std::shared_ptr<FakePage> page = std::make_shared<FakePage>();
    std::shared_ptr<WebOverlay> overlay;
};

}  // namespace

// Numbers
// ------------------------------------------------------------------------------------------

TEST(WebDomOverlay, NumbersAreWrittenAsThePageScriptWritesThem) {
    struct Case {
        double number;
        const char* text;  // String(number)
        const char* json;  // JSON.stringify(number)
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {1.2, "1.2", "1.2"},
        {1.1, "1.1", "1.1"},
        {2.0, "2", "2"},
        {-0.0, "0", "0"},
        {100, "100", "100"},
        {-2.5, "-2.5", "-2.5"},
        {0.1 + 0.2, "0.30000000000000004", "0.30000000000000004"},
        {0.05, "0.05", "0.05"},
        {0.125, "0.125", "0.125"},
        {0.0625, "0.0625", "0.0625"},
        {12345.678, "12345.678", "12345.678"},
        {999999999999999.0, "999999999999999", "999999999999999"},
        {1e15, "1000000000000000", "1000000000000000"},
        {123456789012.3456, "123456789012.3456", "123456789012.3456"},
        {100.0 / 3.0, "33.333333333333336", "33.333333333333336"},
        {2.675, "2.675", "2.675"},
        {1e20, "100000000000000000000", "100000000000000000000"},
        {123456789012345680000.0, "123456789012345680000", "123456789012345680000"},
        {1e21, "1e+21", "1e+21"},
        {1234567890123456789012.0, "1.2345678901234568e+21", "1.2345678901234568e+21"},
        {0.000001, "0.000001", "0.000001"},
        {0.00000125, "0.00000125", "0.00000125"},
        {1.5e-7, "1.5e-7", "1.5e-7"},
        {5e-324, "5e-324", "5e-324"},
        // Powers of two, where the shortest digits lie above the correctly rounded ones.
        {std::ldexp(1.0, -140), "7.174648137343064e-43", "7.174648137343064e-43"},
        {std::ldexp(1.0, 182), "6.129982163463556e+54", "6.129982163463556e+54"},
        {1.7976931348623157e308, "1.7976931348623157e+308", "1.7976931348623157e+308"},
        {std::nan(""), "NaN", "null"},
        {inf, "Infinity", "null"},
        {-inf, "-Infinity", "null"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(_js_number_text(c.number), c.text) << c.text;
        EXPECT_EQ(_json_number(c.number), c.json) << c.text;
    }
}

TEST(WebDomOverlay, PageActionOfWhatConsumeActionReturned) {
    struct Case {
        PageValue value;
        std::optional<std::string> action;
    };
    const Case cases[] = {
        {PageValue::absent(), std::nullopt},
        {PageValue::null(), std::nullopt},
        {PageValue::thrown(), std::nullopt},
        {PageValue::text(""), std::nullopt},
        {PageValue::boolean(false), std::nullopt},
        {PageValue::number(0), std::nullopt},
        {PageValue::number(-0.0), std::nullopt},
        {PageValue::number(std::nan("")), std::nullopt},
        {PageValue::text("menu"), "menu"},
        {PageValue::text(" start"), " start"},
        {PageValue::boolean(true), "true"},
        {PageValue::number(1), "1"},
        {PageValue::number(2.5), "2.5"},
        {PageValue::number(-3), "-3"},
        {PageValue::object("[object Object]"), std::nullopt},
        {PageValue::object("next"), std::nullopt},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(_page_action_of(cases[i].value), cases[i].action) << "case " << i;
    }
}

// Strings
// ------------------------------------------------------------------------------------------

TEST(WebDomOverlay, StringsAreEscapedIntoPureAscii) {
    struct Case {
        std::string utf8;
        std::string json;
    };
    // Expected texts from Python: json.dumps(bytes.decode("utf-8", "replace")).
    const Case cases[] = {
        {"", R"("")"},
        {"plain ~ text", R"("plain ~ text")"},
        {"a \"quote\" and \\ back/slash", R"("a \"quote\" and \\ back/slash")"},
        {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
        {std::string("\x00\x01\x1f\x7f", 4), R"("\u0000\u0001\u001f\u007f")"},
        {"단계", R"("\ub2e8\uacc4")"},
        {"é€", R"("\u00e9\u20ac")"},
        {"a😀b", R"("a\ud83d\ude00b")"},
        {"𝄞", R"("\ud834\udd1e")"},
        {"\xff", R"("\ufffd")"},
        {"\xc3\xa9\x80", R"("\u00e9\ufffd")"},
        {"\xc0\xaf", R"("\ufffd\ufffd")"},
        {"\xe0\x80\x80", R"("\ufffd\ufffd\ufffd")"},
        {"\xe2\x82", R"("\ufffd")"},
        {"\xe2\x82"
         "A",
         R"("\ufffdA")"},
        {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},
        {"\xf0\x9f\x98", R"("\ufffd")"},
        {"\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},
        {"invalid \xff here \xe2\x82 end \xed\xa0\x80",
         R"("invalid \ufffd here \ufffd end \ufffd\ufffd\ufffd")"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(_json_string(c.utf8), c.json) << c.json;
    }
}

// An independent parser (Python's json module) reads the text back: every string comes back as
// it went in, and re-encoding with Python's defaults gives the same text byte for byte.
TEST(WebDomOverlay, IndependentParserReadsBackEveryString) {
    const std::filesystem::path python = "/usr/bin/python3";
    if (!std::filesystem::exists(python)) {
        GTEST_SKIP() << "Debian's python3 is not installed";
    }
    WebDriver driver;
    driver.start_by_key();
    const std::string playing = driver.page->states.back();

    StatePayload odd;
    odd.leftLines = {"단계 1", "say \"hi\" \\ back/slash"};
    odd.rightLines = {"tab\tnl\ncr\rbs\bff\f", std::string("nul\0del\x7f", 8), "\x01\x1f"};
    odd.centerLine = "emoji 😀 and 𝄞";
    odd.contentBlocks = {
        {{1, 2, 3, 4},
         "카드 \"A\"",
         {{"fontSize", 49}, {"lineHeight", 1.2}, {"color", std::string("#30343c")}}}};
    odd.toastText = "invalid \xff here";
    odd.modalKicker = "ROUND CLEAR";
    odd.modalTitle = "마지막 단계를 마쳤습니다";
    odd.modalBody = "é € ✓";
    odd.modalLines = {"이번 단계에서 찾은 낱말 8 / 8", ""};
    odd.primaryAction = "next";
    odd.primaryLabel = "마무리 보기";
    odd.secondaryAction = "menu";
    odd.secondaryLabel = "메인으로";
    const std::vector<std::string> odd_strings{"단계 1",
                                               "say \"hi\" \\ back/slash",
                                               "tab\tnl\ncr\rbs\bff\f",
                                               std::string("nul\0del\x7f", 8),
                                               "\x01\x1f",
                                               "emoji 😀 and 𝄞",
                                               "카드 \"A\"",
                                               "#30343c",
                                               "invalid \xef\xbf\xbd here",
                                               "ROUND CLEAR",
                                               "마지막 단계를 마쳤습니다",
                                               "é € ✓",
                                               "이번 단계에서 찾은 낱말 8 / 8",
                                               "",
                                               "next",
                                               "마무리 보기",
                                               "menu",
                                               "메인으로"};

    const std::filesystem::path dir = fresh_test_dir("python");
    {
        std::ofstream script(dir / "read_back.py");
        script << "import json, sys\n"
                  "text = open(sys.argv[1], encoding='ascii').read()\n"
                  "value = json.loads(text)\n"
                  "print('same' if json.dumps(value) == text else 'different')\n"
                  "def walk(v):\n"
                  "    if isinstance(v, str):\n"
                  "        print('s' + v.encode('utf-8', 'surrogatepass').hex())\n"
                  "    elif isinstance(v, list):\n"
                  "        for x in v: walk(x)\n"
                  "    elif isinstance(v, dict):\n"
                  "        for x in v.values(): walk(x)\n"
                  "walk(value)\n";
    }
    const auto read_back = [&](const std::string& text) {
        {
            std::ofstream out(dir / "payload.json", std::ios::binary);
            out << text;
        }
        const std::string command = python.string() + " " + (dir / "read_back.py").string() + " " +
                                    (dir / "payload.json").string() + " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        EXPECT_NE(pipe, nullptr);
        std::string output;
        std::array<char, 4096> chunk{};
        while (pipe != nullptr && std::fgets(chunk.data(), chunk.size(), pipe) != nullptr) {
            output += chunk.data();
        }
        if (pipe != nullptr) {
            EXPECT_EQ(pclose(pipe), 0) << output;
        }
        std::vector<std::string> lines;
        std::stringstream in(output);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    };
    const auto hex = [](const std::string& text) {
        static constexpr char DIGITS[] = "0123456789abcdef";
        std::string out = "s";
        for (const char c : text) {
            out += DIGITS[static_cast<unsigned char>(c) >> 4];
            out += DIGITS[static_cast<unsigned char>(c) & 0xF];
        }
        return out;
    };

    const std::string odd_text = _encode_payload(odd);
    EXPECT_TRUE(pure_ascii(odd_text));
    const std::vector<std::string> odd_lines = read_back(odd_text);
    ASSERT_EQ(odd_lines.size(), odd_strings.size() + 1) << odd_text;
    EXPECT_EQ(odd_lines[0], "same");
    for (std::size_t i = 0; i < odd_strings.size(); ++i) {
        EXPECT_EQ(odd_lines[i + 1], hex(odd_strings[i])) << "string " << i;
    }

    const Game& game = *driver.game;
    const Trial& trial = *game.level_manager().get_current_trial();
    std::vector<std::string> playing_strings{
        "단계 1", "문항 1 / 4", "0 / 8", "말한 차례대로 눌러 주세요.", trial.prompt, "#30343c"};
    for (const Cell& cell : trial.cells) {
        playing_strings.push_back(cell.text);
        playing_strings.push_back("#30343c");
    }
    // toastText and the seven text fields of the absent modal.
    playing_strings.resize(playing_strings.size() + 8, "");
    const std::vector<std::string> playing_lines = read_back(playing);
    ASSERT_EQ(playing_lines.size(), playing_strings.size() + 1) << playing;
    EXPECT_EQ(playing_lines[0], "same");
    for (std::size_t i = 0; i < playing_strings.size(); ++i) {
        EXPECT_EQ(playing_lines[i + 1], hex(playing_strings[i])) << "string " << i;
    }
}

// Bridge
// -------------------------------------------------------------------------------------------

TEST(BrowserOverlayBridge, FocusAndActionsNeedThePageObject) {
    auto page = std::make_shared<FakePage>();
    BrowserOverlayBridge bridge(page);
    page->installed = false;
    page->actions = {PageValue::text("menu")};
    bridge.focus();
    EXPECT_EQ(bridge.consume_action(), std::nullopt);
    EXPECT_EQ(bridge._bridge(), nullptr);
    EXPECT_EQ(page->focus_calls, 0);
    EXPECT_EQ(page->consume_calls, 0) << "the action waits in the page";

    page->installed = true;
    EXPECT_EQ(bridge._bridge(), page.get());
    bridge.focus();
    EXPECT_EQ(page->focus_calls, 1);
    EXPECT_EQ(bridge.consume_action(), "menu");
    page->actions = {PageValue::thrown(), PageValue::number(0), PageValue::text("next")};
    EXPECT_EQ(bridge.consume_action(), std::nullopt);
    EXPECT_EQ(bridge.consume_action(), std::nullopt);
    EXPECT_EQ(bridge.consume_action(), "next");
    EXPECT_EQ(bridge.consume_action(), std::nullopt);
    EXPECT_EQ(page->consume_calls, 5) << "one call per take";
}

TEST(BrowserOverlayBridge, SyncHandsOverChangedTextsOnly) {
    auto page = std::make_shared<FakePage>();
    BrowserOverlayBridge bridge(page);
    EXPECT_EQ(bridge._cache, std::nullopt);
    StatePayload menu;
    menu.menuVisible = true;
    menu.blockPointer = true;
    StatePayload other = menu;
    other.toastText = "x";

    bridge.sync(menu);
    bridge.sync(menu);
    ASSERT_EQ(page->states.size(), 1u);
    EXPECT_EQ(page->states[0], MENU_JSON);
    EXPECT_EQ(bridge._cache, MENU_JSON);

    // Without the page object nothing is handed over and the cache keeps its text.
    page->installed = false;
    bridge.sync(other);
    EXPECT_EQ(bridge._cache, MENU_JSON);
    page->installed = true;
    bridge.sync(menu);
    EXPECT_EQ(page->states.size(), 1u) << "the page already holds this text";
    bridge.sync(other);
    bridge.sync(menu);
    ASSERT_EQ(page->states.size(), 3u);
    EXPECT_EQ(page->states[2], MENU_JSON);
}

// Records
// ------------------------------------------------------------------------------------------

TEST(WebDomOverlay, ModalRecordsOfTheThreeDialogs) {
    const std::vector<std::string> lines{"이번 단계에서 찾은 낱말 8 / 8"};
    EXPECT_EQ(_capture_level_complete(lines, false),
              (ModalRecord{"ROUND CLEAR", "단계를 마쳤습니다",
                           "다음 단계 버튼이나 스페이스바로 계속 진행할 수 있습니다.", lines,
                           "next", "다음 단계", "menu", "메인으로"}));
    EXPECT_EQ(_capture_level_complete(lines, true),
              (ModalRecord{"ROUND CLEAR", "마지막 단계를 마쳤습니다",
                           "버튼이나 스페이스바로 마무리 화면으로 넘어갑니다.", lines, "next",
                           "마무리 보기", "menu", "메인으로"}));
    EXPECT_EQ(_capture_level_complete(), _capture_level_complete({}, false));
    EXPECT_EQ(_capture_game_complete({"전체 찾은 낱말 3"}),
              (ModalRecord{"COMPLETE",
                           "모든 단계를 마쳤습니다",
                           "메인으로 돌아가면 다시 처음부터 시작할 수 있습니다.",
                           {"전체 찾은 낱말 3"},
                           "menu",
                           "메인으로",
                           "",
                           ""}));
    EXPECT_TRUE(_capture_game_complete().modalLines.empty());
    EXPECT_EQ(_capture_license(),
              (ModalRecord{"GUIDE",
                           "게임 안내",
                           "메인으로 돌아가기 버튼이나 Esc 키로 빠져나올 수 있습니다.",
                           {},
                           "menu",
                           "메인으로",
                           "",
                           ""}));
    EXPECT_EQ(_safe_text(std::nullopt), "");
    EXPECT_EQ(_safe_text("단계"), "단계");
}

TEST(WebDomOverlay, PayloadBuilderFallsBackWithoutACapture) {
    struct Case {
        std::string state;
        std::optional<ModalRecord> modal;
        bool active;
    };
    const Case cases[] = {
        {"license", _capture_license(), false},
        {"game_complete", _capture_game_complete(), false},
        {"level_complete", _capture_level_complete(), false},
        {"game_over", std::nullopt, false},
        {"menu", std::nullopt, false},
        {"playing", std::nullopt, true},
        {"feedback", std::nullopt, true},
    };
    // The blocks of a board of eight cards and its instruction, to see which states carry them.
    const ContentBlocks blocks(9, ContentBlock{Rect{40, 200, 280, 190}, "낱말", {}});
    for (const Case& c : cases) {
        OverlayCapture capture;
        capture.toast = "toast";
        const StatePayload payload = _build_payload(c.state, blocks, capture);
        EXPECT_EQ(payload.menuVisible, c.state == "menu") << c.state;
        EXPECT_EQ(payload.hudVisible, c.active) << c.state;
        EXPECT_EQ(payload.modalVisible, c.modal.has_value()) << c.state;
        EXPECT_EQ(payload.blockPointer, c.state == "menu" || c.modal.has_value()) << c.state;
        EXPECT_TRUE(payload.leftLines.empty() && payload.rightLines.empty() &&
                    payload.centerLine.empty())
            << c.state;
        EXPECT_EQ(payload.contentBlocks.size(), c.active ? 9u : 0u) << c.state;
        EXPECT_EQ(payload.toastText, c.active ? "toast" : "") << c.state;
        const ModalRecord modal = c.modal.value_or(ModalRecord{});
        EXPECT_EQ(payload.modalTitle, modal.modalTitle) << c.state;
        EXPECT_EQ(payload.modalLines, modal.modalLines) << c.state;
        EXPECT_EQ(payload.primaryAction, modal.primaryAction) << c.state;
        EXPECT_EQ(payload.secondaryLabel, modal.secondaryLabel) << c.state;
    }
    // A captured modal wins over the fallback.
    OverlayCapture capture;
    capture.modal = _capture_level_complete({"a"}, true);
    EXPECT_EQ(_build_payload("level_complete", blocks, capture).modalTitle,
              "마지막 단계를 마쳤습니다");
    EXPECT_EQ(_build_payload("level_complete", blocks, capture).modalLines,
              std::vector<std::string>{"a"});
}

// Payload per state
// --------------------------------------------------------------------------------

TEST(WebDomOverlay, MenuFrameHandsOverOneTextAndPaintsNothing) {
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

TEST(WebDomOverlay, PlayingPayloadOfTheFirstInstruction) {
    WebDriver driver;
    driver.web_frame();
    driver.action("start");
    driver.web_frame();
    const Game& game = *driver.game;
    ASSERT_EQ(describe(game).screen, "playing");
    ASSERT_EQ(driver.page->states.size(), 2u);
    const Trial& trial = *game.level_manager().get_current_trial();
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

TEST(WebDomOverlay, CorrectPressChangesThePayloadAtThePressAndWhenTheToastEnds) {
    WebDriver driver;
    driver.start_by_key();
    const Trial& trial = *driver.game->level_manager().get_current_trial();
    const int first = trial.sequence[0];
    driver.move_focus_to(first);
    const std::size_t before = driver.page->states.size();
    EXPECT_EQ(before, 1u) << "the focus ring is drawn on the canvas only";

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
    driver.web_frame();
    ASSERT_EQ(driver.page->states.size(), before + 2);
    const std::string after = driver.page->states.back();
    EXPECT_TRUE(contains(after, R"("toastText": "")"));
    EXPECT_TRUE(contains(after, R"("rightLines": ["1 / 8"])"));
    EXPECT_FALSE(driver.view().toast.has_value());
}

TEST(WebDomOverlay, LevelCompletePayloadAndItsMenuButton) {
    WebDriver driver;
    driver.reach_level_complete();
    EXPECT_EQ(driver.page->states.back(), LEVEL_COMPLETE_JSON);
    EXPECT_TRUE(only_background(driver.game->screen()));
    for (const std::string& text : driver.page->states) {
        EXPECT_TRUE(pure_ascii(text)) << text;
    }
    EXPECT_TRUE(driver.session_rows().empty());

    driver.action("menu");
    driver.web_frame();
    EXPECT_EQ(driver.view().screen, "menu");
    EXPECT_TRUE(driver.view().summary_lines.empty());
    EXPECT_EQ(driver.page->focus_calls, 1);
    EXPECT_EQ(driver.page->states.back(), MENU_JSON);
    const std::vector<std::string> rows = driver.session_rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(status_of(rows[1]), "stopped");
    EXPECT_FALSE(session_running(*driver.game));
}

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

    driver.reach_guide();
    EXPECT_EQ(driver.page->states.back(), GUIDE_JSON);
    EXPECT_TRUE(only_background(driver.game->screen()));
    driver.action("menu");
    driver.web_frame();
    EXPECT_EQ(driver.view().screen, "menu");
    EXPECT_EQ(driver.session_rows().size(), 2u) << "no session runs in the guide";
    EXPECT_EQ(driver.page->focus_calls, 2);
}

// Page actions
// -------------------------------------------------------------------------------------

TEST(WebDomOverlay, PageActionsAppliedInTheirStates) {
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
             ASSERT_GT(score_so_far(*d.game), 0);
             d.key(SDLK_ESCAPE);
             d.web_frame();
             d.key(SDLK_i);
             d.wheel(-5);
             d.web_frame();
             ASSERT_EQ(describe(*d.game).guide_offset, 5);
             d.key(SDLK_ESCAPE);
             d.web_frame();
             ASSERT_EQ(describe(*d.game).screen, "menu");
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
             EXPECT_EQ(d.game->level_manager().current_level, 1);
             EXPECT_TRUE(session_running(*d.game));
             EXPECT_TRUE(d.session_rows().empty());
             EXPECT_TRUE(contains(d.page->states.back(), R"("leftLines": ["\ub2e8\uacc4 2")"));
         }},
        {"menu in the game-complete dialog", [](WebDriver& d) { d.reach_game_complete(); }, "menu",
         [](WebDriver& d) {
             EXPECT_EQ(describe(*d.game).screen, "menu");
             ASSERT_EQ(d.session_rows().size(), 2u);
             EXPECT_EQ(csv_fields(d.session_rows()[1]).at(11), "16")
                 << "the running totals are left as they are";
         }},
        {"menu in the guide",
         [](WebDriver& d) {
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
             d.game->start_level(3);
             d.play_trial_by_keys();
             d.let_feedback_run_out();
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
        ASSERT_EQ(driver.page->focus_calls, 0);
        driver.action(c.action);
        driver.web_frame();
        EXPECT_EQ(driver.page->focus_calls, 1) << "one focusCanvas() per applied action";
        EXPECT_TRUE(driver.page->actions.empty());
        c.check(driver);
    }
}

TEST(WebDomOverlay, PageActionsOutsideTheirStatesAreDropped) {
    struct Case {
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
        if (c.state == "playing") {
            driver.start_by_key();
        } else if (c.state == "level_complete") {
            driver.reach_level_complete();
        } else if (c.state == "license") {
            driver.reach_guide();
        }
        const int level = driver.game->level_manager().current_level;
        const int trial = driver.game->level_manager().current_trial_index;
        driver.page->actions.push_back(c.action);
        driver.web_frame();
        EXPECT_EQ(driver.view().screen, c.state);
        EXPECT_EQ(driver.game->level_manager().current_level, level);
        EXPECT_EQ(driver.game->level_manager().current_trial_index, trial);
        EXPECT_EQ(driver.page->focus_calls, 0);
        EXPECT_TRUE(driver.page->actions.empty()) << "the action was taken from the page";
        EXPECT_TRUE(driver.session_rows().empty());
    }
}

TEST(WebDomOverlay, OnePageActionIsTakenPerFrame) {
    WebDriver driver;
    driver.reach_guide();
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

TEST(WebDomOverlay, KeyPressIsHandledBeforeThePageActionOfTheSameFrame) {
    WebDriver driver;
    driver.web_frame();
    driver.key(SDLK_SPACE);
    driver.action("start");
    driver.web_frame();
    EXPECT_EQ(driver.view().screen, "playing");
    EXPECT_EQ(driver.page->focus_calls, 0) << "\"start\" met the playing state and was dropped";
    EXPECT_TRUE(driver.page->actions.empty());
    driver.key(SDLK_ESCAPE);
    driver.web_frame();
    ASSERT_EQ(driver.session_rows().size(), 2u) << "one game, one session";
    EXPECT_EQ(status_of(driver.session_rows()[1]), "stopped");
}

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
    EXPECT_EQ(driver.page->states.size(), 2u);
}

TEST(WebDomOverlay, AnObjectPutInPlaceOfTheFirstIsHandedThePayload) {
    WebDriver driver;
    driver.web_frame();
    driver.web_frame();
    ASSERT_EQ(driver.page->states.size(), 1u);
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
    driver.page->actions = {PageValue::number(0), PageValue::thrown(), PageValue::text("")};
    EXPECT_FALSE(bridge.poll_at_rest());
    EXPECT_FALSE(bridge.poll_at_rest());
    EXPECT_FALSE(bridge.poll_at_rest());
    EXPECT_TRUE(driver.page->actions.empty());
}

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
    EXPECT_EQ(driver.message_frames_left(), 29) << "the update ran";
    driver.close_window();
    EXPECT_EQ(driver.session_rows().size(), 2u);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

TEST(WebDomOverlay, ApplyOutsideTheBrowserLeavesTheGameUntouched) {
    GameDriver driver;
    Game& game = *driver.game;
    int updates = 0;
    int draws = 0;
    int menus = 0;
    game.update = [&] { ++updates; };
    game.draw = [&] { ++draws; };
    game.ui_renderer().draw_menu = [&] { ++menus; };
    EXPECT_EQ(&apply_web_dom_overlay(game, "dalvo_41"), &game);
    game.update();
    game.draw();
    game.ui_renderer().draw_menu();
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(draws, 1);
    EXPECT_EQ(menus, 1);
}

/*
 * Checks the text that the game hands to a web page and the actions it takes back. Numbers and
 * strings are written as JSON first; the state, its content blocks and a dialog record are
 * gathered in a StatePayload, which is encoded whole. The bridge passes that text on only when the
 * page object is there and the text differs from the last one handed over. In the other direction
 * it takes a value from the page and reduces it to an action text or to nothing. A fake page
 * stores the states and counts the calls, and one test has Python parse the encoded text of a
 * running game.
 */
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

#include "web_driver.h"

// Numbers
// ------------------------------------------------------------------------------------------

TEST(WebDomOverlay, NumbersAreWrittenAsThePageScriptWritesThem) {
    struct Case {
        double number;
        const char* text;  // String(number)
        const char* json;  // JSON.stringify(number)
    };
    // JSON has no spelling for NaN or the infinities, so these are the rows where the two texts
    // differ: String() names them, JSON.stringify() writes null. Negative zero loses its sign in
    // both.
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
    // The rows sit on both sides of the switch to exponents: 1e20 is written out in full and 1e21
    // is not, while 0.000001 stays decimal and 1.5e-7 does not. Digits must be the shortest that
    // read back to the same double, hence 0.30000000000000004 for 0.1 + 0.2.
    for (const Case& c : cases) {
        EXPECT_EQ(_js_number_text(c.number), c.text) << c.text;
        EXPECT_EQ(_json_number(c.number), c.json) << c.text;
    }
}

TEST(WebDomOverlay, PageActionOfWhatConsumeActionReturned) {
    // No action is expected for an absent, null or thrown value, nor for what a script counts as
    // false: empty text, false, zero of either sign and NaN. Other booleans and numbers become
    // their text, so 2.5 gives "2.5". Text is kept as it is, leading space included, and an object
    // gives no action even when its own text is "next".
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
    // The index names the failing case, since several rows share the same expected result and
    // could not be told apart by it.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(_page_action_of(cases[i].value), cases[i].action) << "case " << i;
    }
}

// Strings
// ------------------------------------------------------------------------------------------

TEST(WebDomOverlay, StringsAreEscapedIntoPureAscii) {
    // Invalid UTF-8 does not fail; it turns into U+FFFD. A sequence that is merely cut short gives
    // one replacement, as E2 82 does, while bytes that can never begin a valid sequence give one
    // each, so E0 80 80 gives three. An encoded surrogate such as ED A0 80 is invalid too.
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
    // Characters above U+FFFF need two escapes. For U+1F600, subtracting 0x10000 leaves 0xF600;
    // its upper ten bits 0x3D give d83d and its lower ten 0x200 give de00. DEL is escaped as well,
    // although JSON would allow it raw, but the slash is not.
    for (const Case& c : cases) {
        EXPECT_EQ(_json_string(c.utf8), c.json) << c.json;
    }
}

// An independent parser (Python's json module) reads the text back: every string comes back as
// it went in, and re-encoding with Python's defaults gives the same text byte for byte.
TEST(WebDomOverlay, IndependentParserReadsBackEveryString) {
    const std::filesystem::path python = "/usr/bin/python3";
    // Without the interpreter the test is skipped rather than failed, so the rest of the suite
    // still runs on such a machine.
    if (!std::filesystem::exists(python)) {
        GTEST_SKIP() << "Debian's python3 is not installed";
    }
    WebDriver driver;
    driver.start_by_key();
    // The text last handed to the page after the start. It is copied here and read back at the end
    // of the test, as the counterpart to the hand-made payload.
    const std::string playing = driver.page->states.back();

    // Fills the text fields with what an encoder could get wrong: quotes, backslashes, control
    // characters, an embedded NUL, characters outside the basic plane, an invalid byte and an
    // empty line.
    StatePayload odd;
    odd.leftLines = {"단계 1", "say \"hi\" \\ back/slash"};
    // The length is given because the text holds a NUL, at which a plain literal would end. The
    // eight bytes are nul, the NUL itself, del and 0x7F.
    odd.rightLines = {"tab\tnl\ncr\rbs\bff\f", std::string("nul\0del\x7f", 8), "\x01\x1f"};
    odd.centerLine = "emoji 😀 and 𝄞";
    // Only the color of this style is a string. The script prints no numbers and no keys, so 49,
    // 1.2 and the style names have no entry in the expected list.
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
    // Must follow the order in which the encoded payload holds its strings, because the comparison
    // goes by position. The invalid byte FF is expected as EF BF BD, the UTF-8 form of U+FFFD,
    // since the encoder has already replaced it.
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
        // The inner block closes the stream, which writes the script out in full before Python is
        // started on it.
        std::ofstream script(dir / "read_back.py");
        // Prints "same" or "different" first, then one line per string value. Hex keeps a newline
        // inside a string from splitting its line, and the leading s keeps an empty string
        // visible. Opening the file as ASCII makes any other byte an error.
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
    // Writes the text to a file, runs the script on it and returns the lines it printed. The file
    // is overwritten by each call, which is fine because the script has ended before the call
    // returns.
    const auto read_back = [&](const std::string& text) {
        {
            // Binary mode keeps the bytes unchanged, and the enclosing block closes the file
            // before the command reads it.
            std::ofstream out(dir / "payload.json", std::ios::binary);
            out << text;
        }
        // Error output is merged into the pipe, so a Python traceback ends up in the failure
        // message of the exit status check.
        const std::string command = python.string() + " " + (dir / "read_back.py").string() + " " +
                                    (dir / "payload.json").string() + " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        // An EXPECT, since a fatal assertion needs a function returning void and this one returns
        // the lines. That is why the code after it still tests for null.
        EXPECT_NE(pipe, nullptr);
        std::string output;
        std::array<char, 4096> chunk{};
        while (pipe != nullptr && std::fgets(chunk.data(), chunk.size(), pipe) != nullptr) {
            // A line longer than the chunk arrives in pieces; appending them joins it again, and
            // the split into lines comes only after the whole output is read.
            output += chunk.data();
        }
        if (pipe != nullptr) {
            // pclose waits for the script to end and returns its status, which is nonzero when
            // Python could not open, decode or parse the text.
            EXPECT_EQ(pclose(pipe), 0) << output;
        }
        std::vector<std::string> lines;
        std::stringstream in(output);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    };
    // Builds the same form as the script prints: "A" gives s41, and the two bytes of é give sc3a9.
    const auto hex = [](const std::string& text) {
        static constexpr char DIGITS[] = "0123456789abcdef";
        std::string out = "s";
        for (const char c : text) {
            // The cast matters where char is signed: a byte such as 0xC3 would be negative, and
            // its shifted value would index before the table.
            out += DIGITS[static_cast<unsigned char>(c) >> 4];
            out += DIGITS[static_cast<unsigned char>(c) & 0xF];
        }
        return out;
    };

    const std::string odd_text = _encode_payload(odd);
    EXPECT_TRUE(pure_ascii(odd_text));
    const std::vector<std::string> odd_lines = read_back(odd_text);
    // One line more than there are strings, for the verdict line. Stopping here on a mismatch
    // keeps the indexing below within range.
    ASSERT_EQ(odd_lines.size(), odd_strings.size() + 1) << odd_text;
    EXPECT_EQ(odd_lines[0], "same");
    for (std::size_t i = 0; i < odd_strings.size(); ++i) {
        EXPECT_EQ(odd_lines[i + 1], hex(odd_strings[i])) << "string " << i;
    }

    const Game& game = *driver.game;
    // The prompt and the card texts are taken from the game itself, so the expectation holds
    // whichever trial the start has produced.
    const Trial& trial = *game.level_manager().get_current_trial();
    std::vector<std::string> playing_strings{
        "단계 1", "문항 1 / 4", "0 / 8", "말한 차례대로 눌러 주세요.", trial.prompt, "#30343c"};
    // Each card is a content block with its text followed by its color, in the order of the cells,
    // just as the prompt and its color come before them.
    for (const Cell& cell : trial.cells) {
        playing_strings.push_back(cell.text);
        playing_strings.push_back("#30343c");
    }
    // toastText and the seven text fields of the absent modal.
    playing_strings.resize(playing_strings.size() + 8, "");
    // The empty list of modal lines adds no entry, as the script prints nothing for an empty list;
    // only the eight empty text fields do.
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
    // The page is shared with the bridge, so the test can change it and read its counters while
    // the bridge is using it.
    auto page = std::make_shared<FakePage>();
    BrowserOverlayBridge bridge(page);
    // With the page object missing, focus and consume_action must return quietly without reaching
    // the page, so the queued action is still there once the object appears.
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
    // A value that gives no action is still used up. The thrown value and the zero each cost one
    // call and yield nothing, and "next" is reached on the third.
    page->actions = {PageValue::thrown(), PageValue::number(0), PageValue::text("next")};
    EXPECT_EQ(bridge.consume_action(), std::nullopt);
    EXPECT_EQ(bridge.consume_action(), std::nullopt);
    EXPECT_EQ(bridge.consume_action(), "next");
    EXPECT_EQ(bridge.consume_action(), std::nullopt);
    // One call for "menu", three for the queue and one on the emptied queue make five. The attempt
    // made while the page object was missing does not count.
    EXPECT_EQ(page->consume_calls, 5) << "one call per take";
}

TEST(BrowserOverlayBridge, SyncHandsOverChangedTextsOnly) {
    auto page = std::make_shared<FakePage>();
    BrowserOverlayBridge bridge(page);
    // The cache starts with no text at all, which differs from every text, so the first sync hands
    // its state over.
    EXPECT_EQ(bridge._cache, std::nullopt);
    StatePayload menu;
    menu.menuVisible = true;
    menu.blockPointer = true;
    StatePayload other = menu;
    other.toastText = "x";

    // The second call encodes to the same text as the first and is held back, which leaves one
    // state in the page.
    bridge.sync(menu);
    bridge.sync(menu);
    ASSERT_EQ(page->states.size(), 1u);
    EXPECT_EQ(page->states[0], MENU_JSON);
    EXPECT_EQ(bridge._cache, MENU_JSON);

    // Without the page object nothing is handed over and the cache keeps its text.
    page->installed = false;
    // If this sync stored its text although nothing was handed over, the cache would claim a state
    // that the page never received, and a later sync of it would be skipped.
    bridge.sync(other);
    EXPECT_EQ(bridge._cache, MENU_JSON);
    page->installed = true;
    // The menu was the last text to reach the page, so it is not sent again even though another
    // state was tried in between.
    bridge.sync(menu);
    EXPECT_EQ(page->states.size(), 1u) << "the page already holds this text";
    bridge.sync(other);
    bridge.sync(menu);
    // Only the last text is remembered, not every text ever sent: menu, other and menu again make
    // three states, the third equal to the first.
    ASSERT_EQ(page->states.size(), 3u);
    EXPECT_EQ(page->states[2], MENU_JSON);
}

// Records
// ------------------------------------------------------------------------------------------

TEST(WebDomOverlay, ModalRecordsOfTheThreeDialogs) {
    const std::vector<std::string> lines{"이번 단계에서 찾은 낱말 8 / 8"};
    // The flag tells the last level from the others. It changes the title, the body and the label
    // of the primary button, while both actions stay "next" and "menu".
    EXPECT_EQ(_capture_level_complete(lines, false),
              (ModalRecord{"ROUND CLEAR", "단계를 마쳤습니다",
                           "다음 단계 버튼이나 스페이스바로 계속 진행할 수 있습니다.", lines,
                           "next", "다음 단계", "menu", "메인으로"}));
    EXPECT_EQ(_capture_level_complete(lines, true),
              (ModalRecord{"ROUND CLEAR", "마지막 단계를 마쳤습니다",
                           "버튼이나 스페이스바로 마무리 화면으로 넘어갑니다.", lines, "next",
                           "마무리 보기", "menu", "메인으로"}));
    // Called without arguments it must equal a level that is not the last and has no lines; the
    // payload builder's fallback is compared with this form further down.
    EXPECT_EQ(_capture_level_complete(), _capture_level_complete({}, false));
    // This dialog has one button: the primary one leads to the menu, and the empty action and
    // label stand for no secondary button. The guide below is built the same way.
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
    // A missing text becomes an empty one, so that a record field always holds a string.
    EXPECT_EQ(_safe_text(std::nullopt), "");
    EXPECT_EQ(_safe_text("단계"), "단계");
}

TEST(WebDomOverlay, PayloadBuilderFallsBackWithoutACapture) {
    struct Case {
        std::string state;
        std::optional<ModalRecord> modal;
        bool active;
    };
    // Each state is listed with the dialog expected when none was captured and with whether it is
    // in play. The state "game_over" has neither, so it shows no menu, no dialog and no HUD.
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
        // Holds a toast but no modal and no HUD lines. That forces the fallback dialogs and shows
        // that the toast is dropped in the states that are not in play.
        OverlayCapture capture;
        capture.toast = "toast";
        const StatePayload payload = _build_payload(c.state, blocks, capture);
        EXPECT_EQ(payload.menuVisible, c.state == "menu") << c.state;
        EXPECT_EQ(payload.hudVisible, c.active) << c.state;
        EXPECT_EQ(payload.modalVisible, c.modal.has_value()) << c.state;
        // The pointer is blocked for the menu and for any dialog, and left free in play, where the
        // cards themselves have to be pressed.
        EXPECT_EQ(payload.blockPointer, c.state == "menu" || c.modal.has_value()) << c.state;
        EXPECT_TRUE(payload.leftLines.empty() && payload.rightLines.empty() &&
                    payload.centerLine.empty())
            << c.state;
        // The same nine blocks are passed for every state, so a count of zero proves that the
        // builder left them out.
        EXPECT_EQ(payload.contentBlocks.size(), c.active ? 9u : 0u) << c.state;
        EXPECT_EQ(payload.toastText, c.active ? "toast" : "") << c.state;
        // A state without a dialog is compared with an empty record, which requires its modal
        // fields to be empty rather than left unchecked.
        const ModalRecord modal = c.modal.value_or(ModalRecord{});
        EXPECT_EQ(payload.modalTitle, modal.modalTitle) << c.state;
        EXPECT_EQ(payload.modalLines, modal.modalLines) << c.state;
        EXPECT_EQ(payload.primaryAction, modal.primaryAction) << c.state;
        EXPECT_EQ(payload.secondaryLabel, modal.secondaryLabel) << c.state;
    }
    // A captured modal wins over the fallback.
    OverlayCapture capture;
    // Differs from the fallback for "level_complete" in both title and lines, since the fallback
    // is the form for a level that is not the last, without lines. Either check would therefore
    // show which of the two was used.
    capture.modal = _capture_level_complete({"a"}, true);
    EXPECT_EQ(_build_payload("level_complete", blocks, capture).modalTitle,
              "마지막 단계를 마쳤습니다");
    EXPECT_EQ(_build_payload("level_complete", blocks, capture).modalLines,
              std::vector<std::string>{"a"});
}

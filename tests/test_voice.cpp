// "소리로 듣기" in the whole game: the menu's switch and the board's "다시 듣기" driven by real
// keys and clicks, the board read by a recording voice at a realistic pace, one frame a sixtieth of
// a second: what is read, when, and what is cut off, as a quick and a slow player play.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "game_driver.h"
#include "recording_voice.h"

namespace {

constexpr double FRAME_MS = 1000.0 / 60.0;

// A game whose voice reads on the game's own frames, and keeps its options in a file.
struct VoiceGame {
    // korean is what the voice answers when asked for a Korean voice: yes, no, or nothing while it
    // is not known yet. A test may change voice.korean later, and the running game sees it.
    explicit VoiceGame(std::optional<bool> korean = true, DisplayMode screen = {1440, 900})
        : progress_file(fresh_test_dir("data") / PROGRESS_FILE_NAME),
          driver(setup(korean), screen) {}

    GameSetup setup(std::optional<bool> korean) {
        voice.korean = korean;
        GameSetup setup;
        setup.voice = voice.engine();
        setup.progress_storage = progress_file_storage([file = progress_file] { return file; });
        return setup;
    }

    // The voice's clock is set before the game runs, so whatever starts or is cut off in this
    // frame bears this frame's time. The count rises afterwards, which is why now() takes one off:
    // after 31 frames it gives 30 * 16.67 = 500 ms. It means nothing before the first frame.
    void frame() {
        voice.now_ms = frames * FRAME_MS;
        driver.frame();
        ++frames;
    }
    void frames_for(int count) {
        for (int i = 0; i < count; ++i) {
            frame();
        }
    }
    double now() const { return (frames - 1) * FRAME_MS; }

    // A press and the frame that handles it go together, so now() right afterwards is the time of
    // the press. click() works the same way.
    void key(SDL_Keycode key) {
        driver.key(key);
        frame();
    }
    void click(const Rect& rect) {
        driver.click(rect.centerx(), rect.centery());
        frame();
    }

    ScreenModel shown() const { return describe(*driver.game); }
    // Call this only while a board shows. The reference points into model, which the next call
    // overwrites, so copy whatever must outlive that call.
    const BoardModel& board() {
        model = shown();
        EXPECT_TRUE(model.board);
        return *model.board;
    }

    // The cards the instruction names, in the order it names them, as the board shows them.
    std::vector<Rect> targets() {
        // A card counts as named if its text occurs in the instruction, and the place where it
        // occurs gives the order. The rectangles are returned as copies, so a test can go on
        // clicking them while the board changes.
        const BoardModel& shown_board = board();
        std::vector<std::pair<std::size_t, Rect>> named;
        for (const CardModel& card : shown_board.cards) {
            const std::size_t at = shown_board.prompt.find(card.text);
            if (at != std::string::npos) {
                named.emplace_back(at, card.rect);
            }
        }
        std::sort(named.begin(), named.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<Rect> rects;
        rects.reserve(named.size());
        for (const auto& entry : named) {
            rects.push_back(entry.second);
        }
        return rects;
    }
    Rect card_not_named() {
        const BoardModel& shown_board = board();
        for (const CardModel& card : shown_board.cards) {
            if (shown_board.prompt.find(card.text) == std::string::npos) {
                return card.rect;
            }
        }
        ADD_FAILURE() << "every card is named";
        return {};
    }

    // The menu's switch, turned on, and a game started.
    void start_reading_aloud() {
        frame();
        key(SDLK_v);
        ASSERT_TRUE(shown().voice_switch);
        ASSERT_TRUE(shown().voice_switch->on);
        key(SDLK_SPACE);
        ASSERT_EQ(shown().screen, GAME_STATES.PLAYING);
    }

    // The order matters: setup() uses voice and progress_file while driver is being built, so both
    // stand before it. They are also destroyed after it, and the game speaks through voice as long
    // as it lives.
    RecordingVoice voice;
    std::filesystem::path progress_file;
    GameDriver driver;
    int frames = 0;
    ScreenModel model;
};

std::string text_of(const std::string& key) {
    return LanguageManager().get_text(key);
}

}  // namespace

TEST(ReadAloud, OffByDefaultTheGameReadsNothingAndItsBoardIsUnchanged) {
    VoiceGame game;
    game.frame();
    ASSERT_TRUE(game.shown().voice_switch) << "offered where the computer has a voice";
    EXPECT_FALSE(game.shown().voice_switch->on);
    EXPECT_FALSE(game.shown().voice_switch->no_korean_voice);

    GameDriver voiceless;
    voiceless.frame();
    EXPECT_FALSE(describe(*voiceless.game).voice_switch) << "no switch without a voice";

    game.key(SDLK_SPACE);
    voiceless.key(SDLK_SPACE);
    // driver.key() is followed by a frame of its own here, since only VoiceGame::key() adds one.
    // Both games have then run two frames, and their boards can be compared whole.
    voiceless.frame();
    EXPECT_EQ(game.board(), *describe(*voiceless.game).board);
    EXPECT_FALSE(game.board().replay_button);
    for (const Rect& card : game.targets()) {
        game.click(card);
    }
    game.key(SDLK_v);
    // Two seconds, long enough for the next board to come up, so a reading of its instruction
    // would be caught as well.
    game.frames_for(120);
    EXPECT_TRUE(game.voice.readings.empty());
    // The file need not exist at all; if it does, it must not mention the option.
    EXPECT_FALSE(std::filesystem::exists(game.progress_file) &&
                 read_file(game.progress_file).find("read_aloud") != std::string::npos);
}

TEST(ReadAloud, TheSwitchIsRememberedAndTurnsOffAgain) {
    {
        VoiceGame game;
        game.frame();
        game.click(game.driver.game->ui_renderer().voice_switch_area(false));
        EXPECT_TRUE(game.shown().voice_switch->on);
        EXPECT_TRUE(parse_progress(read_file(game.progress_file)).options.read_aloud);
    }
    // The second game starts from a file written here, not from the one the first game left, so
    // loading is tested apart from saving.
    GameSetup setup;
    RecordingVoice voice;
    setup.voice = voice.engine();
    std::filesystem::path file = fresh_test_dir("data") / PROGRESS_FILE_NAME;
    std::ofstream(file, std::ios::binary)
        << R"({"players":{},"options":{"slow_messages":false,"read_aloud":true}})";
    setup.progress_storage = progress_file_storage([file] { return file; });
    GameDriver next(std::move(setup));
    next.frame();
    EXPECT_TRUE(describe(*next.game).voice_switch->on) << "kept from the last run";
    next.key(SDLK_v);
    next.frame();
    EXPECT_FALSE(describe(*next.game).voice_switch->on);
    // An option that is off is left out, not written as false. The newline, which the text written
    // above lacks, shows that the file was saved anew.
    EXPECT_EQ(read_file(file), R"({"players":{},"options":{"slow_messages":false}})"
                               "\n");
}

// Both cards pressed while the instruction is still being read: the messages of the presses
// wait for it, and the next instruction, a second later, cuts it off and drops them.
TEST(ReadAloud, AQuickPlayerHearsEachNewInstructionAndNoMessageOfTheOldOne) {
    VoiceGame game;
    game.start_reading_aloud();
    const std::string first = game.board().prompt;
    ASSERT_EQ(game.voice.texts(), std::vector<std::string>{first});
    EXPECT_NEAR(game.voice.readings[0].start_ms, game.now(), FRAME_MS);
    EXPECT_TRUE(game.board().replay_button);

    // targets() is called once, before the first click, so the list stays that of the first board.
    for (const Rect& card : game.targets()) {
        game.click(card);
    }
    ASSERT_EQ(game.shown().screen, GAME_STATES.FEEDBACK);
    int waited = 0;
    while (game.shown().screen != GAME_STATES.PLAYING && waited++ < 200) {
        game.frame();
    }
    const std::string second = game.board().prompt;
    const double second_shown = game.now();
    // Exactly two readings: the messages of both presses were waiting and have been dropped.
    ASSERT_EQ(game.voice.texts(), (std::vector<std::string>{first, second}));
    ASSERT_TRUE(game.voice.readings[0].cut_at_ms);
    EXPECT_NEAR(*game.voice.readings[0].cut_at_ms, second_shown, FRAME_MS);
    EXPECT_NEAR(game.voice.readings[1].start_ms, second_shown, FRAME_MS);
    // Guards the test itself: had the first instruction been shorter than this, it would have
    // ended by itself and nothing would have been cut off.
    EXPECT_LT(second_shown, RecordingVoice::reading_ms(first)) << "the player was quick";
}

// A player who listens to the whole instruction and then presses: a message is read at its press,
// or once the message before it has been read; the next instruction cuts off what is still being
// read.
TEST(ReadAloud, ASlowPlayerHearsEachMessageAfterTheInstruction) {
    VoiceGame game;
    game.start_reading_aloud();
    const std::string first = game.board().prompt;
    const auto wait_for_quiet = [&game] {
        // At most 1200 frames, 20 seconds, so a voice that never falls quiet fails the test and
        // does not hang it.
        for (int waited = 0; game.voice.speaking() && waited < 20 * 60; ++waited) {
            game.frame();
        }
        ASSERT_FALSE(game.voice.speaking());
    };
    wait_for_quiet();

    game.click(game.card_not_named());
    const double wrong_at = game.now();
    const std::vector<Rect> targets = game.targets();
    // Pressed one frame after the wrong card, while that message is still being read, so this one
    // has to wait; the press after the pause finds the voice quiet and is read at once.
    game.click(targets[0]);
    wait_for_quiet();
    game.click(targets[1]);
    const double done_at = game.now();
    for (int waited = 0; game.shown().screen != GAME_STATES.PLAYING && waited < 200; ++waited) {
        game.frame();
    }
    const double next_shown = game.now();
    const std::vector<RecordingVoice::Reading>& readings = game.voice.readings;
    // The last right press gives only trial_done, without another "correct" before it.
    ASSERT_EQ(game.voice.texts(),
              (std::vector<std::string>{first, text_of("wrong"), text_of("correct"),
                                        text_of("trial_done"), game.board().prompt}));
    EXPECT_FALSE(readings[0].cut_at_ms);
    EXPECT_NEAR(readings[1].start_ms, wrong_at, FRAME_MS);
    EXPECT_FALSE(readings[1].cut_at_ms) << "a message is not cut off by the next message";
    EXPECT_NEAR(readings[2].start_ms, readings[1].end_ms, FRAME_MS);
    EXPECT_NEAR(readings[3].start_ms, done_at, FRAME_MS);
    ASSERT_TRUE(readings[3].cut_at_ms) << "the next board comes a second after the last press";
    EXPECT_NEAR(*readings[3].cut_at_ms, next_shown, FRAME_MS);
    EXPECT_NEAR(readings[4].start_ms, next_shown, FRAME_MS);
}

TEST(ReadAloud, ReplayByKeyAndByTheButtonReadsTheInstructionAgain) {
    VoiceGame game;
    game.start_reading_aloud();
    const std::string prompt = game.board().prompt;
    // Half a second in, the instruction is still being read, so the replay has something to cut
    // off. A replay starts over at once and does not wait its turn.
    game.frames_for(30);
    game.key(SDLK_v);
    const double by_key = game.now();
    game.frames_for(30);
    // The button's place depends on the lines at the right of the bar, so the test takes them from
    // the board that shows.
    const TopBarModel bar = game.board().top_bar;
    game.click(game.driver.game->ui_renderer().replay_button_area(bar.right_lines));
    const double by_button = game.now();
    ASSERT_EQ(game.voice.texts(), (std::vector<std::string>{prompt, prompt, prompt}));
    EXPECT_NEAR(*game.voice.readings[0].cut_at_ms, by_key, FRAME_MS);
    EXPECT_NEAR(game.voice.readings[1].start_ms, by_key, FRAME_MS);
    EXPECT_NEAR(game.voice.readings[2].start_ms, by_button, FRAME_MS);
    EXPECT_EQ(game.shown().board->cards, game.board().cards) << "no card was pressed";
    EXPECT_EQ(game.board().top_bar.right_lines, bar.right_lines);

    // While a message shows too.
    game.click(game.card_not_named());
    ASSERT_EQ(game.shown().screen, GAME_STATES.PLAYING);
    game.click(game.targets()[0]);
    game.click(game.targets()[1]);
    ASSERT_EQ(game.shown().screen, GAME_STATES.FEEDBACK);
    // The presses came while the instruction was being read, so their messages are still waiting.
    // The replay goes ahead of them and is the newest reading, begun in this very frame.
    game.key(SDLK_v);
    EXPECT_EQ(game.voice.readings.back().text, prompt);
    EXPECT_NEAR(game.voice.readings.back().start_ms, game.now(), FRAME_MS);
}

TEST(ReadAloud, LeavingTheBoardSilencesTheVoice) {
    VoiceGame game;
    game.start_reading_aloud();
    game.frames_for(30);
    game.key(SDLK_ESCAPE);
    ASSERT_EQ(game.shown().screen, GAME_STATES.MENU);
    // Still the one reading: the menu reads nothing aloud, and the instruction was stopped in the
    // frame of the key.
    ASSERT_EQ(game.voice.readings.size(), 1U);
    ASSERT_TRUE(game.voice.readings[0].cut_at_ms);
    EXPECT_NEAR(*game.voice.readings[0].cut_at_ms, game.now(), FRAME_MS);
    EXPECT_FALSE(game.voice.speaking());
}

TEST(ReadAloud, WithoutAKoreanVoiceTheMenuSaysSoAndTheGameCarriesOn) {
    VoiceGame game(/*korean=*/false);
    game.frame();
    EXPECT_FALSE(game.shown().voice_switch->no_korean_voice) << "said once asked for";
    game.key(SDLK_v);
    ASSERT_TRUE(game.shown().voice_switch);
    EXPECT_FALSE(game.shown().voice_switch->on);
    EXPECT_TRUE(game.shown().voice_switch->no_korean_voice);
    EXPECT_FALSE(std::filesystem::exists(game.progress_file) &&
                 parse_progress(read_file(game.progress_file)).options.read_aloud);

    game.key(SDLK_SPACE);
    EXPECT_FALSE(game.board().replay_button);
    for (const Rect& card : game.targets()) {
        game.click(card);
    }
    // A second and a half, enough for the next board to follow the last press: without a voice the
    // game keeps its usual pace.
    game.frames_for(90);
    EXPECT_EQ(game.shown().screen, GAME_STATES.PLAYING);
    EXPECT_TRUE(game.voice.readings.empty());
}

// An option kept on from a computer that had a voice, on one that has none.
TEST(ReadAloud, AnOptionKeptOnWithoutAKoreanVoiceShowsOffAndSaysWhy) {
    RecordingVoice voice;
    voice.korean = false;
    GameSetup setup;
    setup.voice = voice.engine();
    std::filesystem::path file = fresh_test_dir("data") / PROGRESS_FILE_NAME;
    std::ofstream(file, std::ios::binary)
        << R"({"players":{},"options":{"slow_messages":false,"read_aloud":true}})";
    setup.progress_storage = progress_file_storage([file] { return file; });
    GameDriver driver(std::move(setup));
    driver.frame();
    const ScreenModel menu = describe(*driver.game);
    ASSERT_TRUE(menu.voice_switch);
    EXPECT_FALSE(menu.voice_switch->on);
    // Here the notice shows with no key pressed, because the kept option already asks for the
    // voice; in the test before, it waited for V.
    EXPECT_TRUE(menu.voice_switch->no_korean_voice);
}

// A service that takes seconds to list its voices: the switch shows on at once, the game does not
// wait, and the instruction on the board is read in the frame the Korean voice is found.
TEST(ReadAloud, AVoiceFoundLateReadsTheInstructionThatShows) {
    VoiceGame game(std::nullopt);
    game.frame();
    game.key(SDLK_v);
    EXPECT_TRUE(game.shown().voice_switch->on);
    EXPECT_FALSE(game.shown().voice_switch->no_korean_voice);
    game.key(SDLK_SPACE);
    game.frames_for(30);
    // The instruction has been up for half a second without a reading or a replay button: as long
    // as the voice is unknown, the board looks as it does without one.
    EXPECT_TRUE(game.voice.readings.empty());
    EXPECT_FALSE(game.board().replay_button);

    game.voice.korean = true;
    // One frame is enough. No key is pressed and no new board comes, so the reading can only come
    // from the voice being found.
    game.frame();
    ASSERT_EQ(game.voice.texts(), std::vector<std::string>{game.board().prompt});
    EXPECT_NEAR(game.voice.readings[0].start_ms, game.now(), FRAME_MS);
    EXPECT_TRUE(game.board().replay_button);
}

TEST(ReadAloud, AVoiceServiceThatFindsNoKoreanVoiceLateTurnsTheSwitchOff) {
    VoiceGame game(std::nullopt);
    game.frame();
    game.key(SDLK_v);
    ASSERT_TRUE(game.shown().voice_switch->on);
    // The answer arrives while the menu still shows. The switch that was on goes off by itself in
    // the next frame and gives the reason, and the game started afterwards stays silent.
    game.voice.korean = false;
    game.frame();
    EXPECT_FALSE(game.shown().voice_switch->on);
    EXPECT_TRUE(game.shown().voice_switch->no_korean_voice);
    game.key(SDLK_SPACE);
    game.frames_for(30);
    EXPECT_TRUE(game.voice.readings.empty());
}

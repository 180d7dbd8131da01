// Several players on one device: the names a carer may give, the record that keeps them, and whole
// games of two players taking turns, each with their own continue level, options and level rows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "game_driver.h"
#include "records/players.h"
#include "records/progress.h"

namespace {

namespace fs = std::filesystem;

// A game that keeps its progress in `file`, on a wall clock that moves a minute each time it is
// read, so that every session starts at a time of its own.
GameSetup keeping_progress_in(const fs::path& file) {
    GameSetup setup;
    setup.progress_storage = progress_file_storage([file] { return file; });
    auto now = std::make_shared<LocalTime>(std::chrono::floor<std::chrono::seconds>(local_now()));
    setup.log_clock = [now] { return *now += std::chrono::minutes{1}; };
    setup.records_clock = [now] { return *now; };
    return setup;
}

// The level rows of the levels file, read back through the game's own CSV reader.
std::vector<std::vector<std::string>> level_rows_of(const GameDriver& driver) {
    std::vector<std::vector<std::string>> rows;
    for_each_csv_row(
        read_file(driver.log_dir / Game::LEVELS_FILE), 9, 10,
        [&](std::span<const std::string> row) { rows.emplace_back(row.begin(), row.end()); });
    return rows;
}

void finish_level(GameDriver& driver) {
    for (int t = 0; t < TRIALS_PER_LEVEL; ++t) {
        driver.play_trial_by_keys();
        driver.message_frames_left();
    }
    driver.frame();
}

// Plays level 1 to its end and leaves as level 2 begins.
void play_one_level_and_leave(GameDriver& driver) {
    driver.key(SDLK_SPACE);
    driver.frame();
    ASSERT_EQ(driver.view().screen, "playing");
    finish_level(driver);
    ASSERT_EQ(driver.view().screen, "level_complete");
    driver.key(SDLK_SPACE);
    driver.key(SDLK_ESCAPE);
    driver.frame();
    ASSERT_EQ(driver.view().screen, "menu");
}

// From the menu to the name entry of a new player: N, then "새 사람", the card after everyone.
void open_new_player(GameDriver& driver) {
    driver.key(SDLK_n);
    driver.frame();
    ASSERT_EQ(driver.view().screen, "players");
    // The card after everyone's is "새 사람".
    const int everyone = static_cast<int>(describe(*driver.game).players->players.size());
    const Rect new_player = players_layout(driver.game->ui_renderer(), everyone).cards.at(everyone);
    driver.click(new_player.centerx(), new_player.centery());
    driver.frame();
    ASSERT_EQ(driver.view().screen, "player_name");
}

// Types a name as the input method gives it: each syllable composed, then made whole.
void type_name(GameDriver& driver, const std::vector<std::string>& syllables) {
    for (const std::string& syllable : syllables) {
        driver.editing(syllable);
        driver.frame();
        ASSERT_EQ(describe(*driver.game).name_entry->composition, syllable);
        driver.text(syllable);
        driver.frame();
    }
}

void add_player(GameDriver& driver, const std::vector<std::string>& syllables) {
    open_new_player(driver);
    type_name(driver, syllables);
    driver.key(SDLK_RETURN);
    driver.frame();
    ASSERT_EQ(driver.view().screen, "players") << describe(*driver.game).name_entry->problem;
    driver.key(SDLK_ESCAPE);
    driver.frame();
}

// Chooses the player of that name on the players screen, by a press on the card.
void choose(GameDriver& driver, const std::string& name) {
    driver.key(SDLK_n);
    driver.frame();
    const ScreenModel model = describe(*driver.game);
    ASSERT_TRUE(model.players);
    const std::vector<Player>& players = model.players->players;
    const auto found = std::find_if(players.begin(), players.end(),
                                    [&](const Player& p) { return p.name == name; });
    ASSERT_NE(found, players.end()) << name;
    const PlayersLayout layout =
        players_layout(driver.game->ui_renderer(), static_cast<int>(players.size()));
    const Rect& card = layout.cards[static_cast<std::size_t>(found - players.begin())];
    driver.click(card.centerx(), card.centery());
    driver.frame();
    ASSERT_EQ(driver.view().screen, "menu");
    ASSERT_EQ(describe(*driver.game).playing->name, name);
}

}  // namespace

TEST(PlayerNames, WhatACarerMayType) {
    PlayerList list;
    list.add("김순자", 1, "p000000000001");
    struct Case {
        std::string typed;
        std::string kept;
        bool refused;
    };
    const Case cases[] = {
        {"  이영희  ", "이영희", false},
        {"\xE3\x80\x80박정숙", "박정숙", false},
        {"김순자", "김순자", true},
        {" 김순자 ", "김순자", true},
        {"", "", false},  // a sign and a number alone
        {"이름\n둘", "이름\n둘", true},
        {"탭\t", "탭\t", true},
        {"\x7F", "\x7F", true},
        {"\xC2\x85", "\xC2\x85", true},          // C1 next line
        {"\xE2\x80\xA8", "\xE2\x80\xA8", true},  // line separator
        {"\xED\xA0\x80", "\xED\xA0\x80", true},  // a surrogate half
        {"\xEC\x9D", "\xEC\x9D", true},          // a cut sequence
        {"\xC0\xAF", "\xC0\xAF", true},          // overlong
        {std::string(20, 'a'), std::string(20, 'a'), false},
        {std::string(21, 'a'), std::string(21, 'a'), true},
        {"가나다라마바사아자차카타파하가나다라마바", "가나다라마바사아자차카타파하가나다라마바",
         false},
        {"\"따옴표\", <script>", "\"따옴표\", <script>", false},
    };
    for (const Case& c : cases) {
        const std::string kept = trimmed_name(c.typed);
        EXPECT_EQ(kept, c.kept) << c.typed;
        EXPECT_EQ(name_problem(kept, list).has_value(), c.refused) << c.typed;
    }
    // A player keeps its own name when renamed to it.
    EXPECT_FALSE(name_problem("김순자", list, "p000000000001"));
    EXPECT_EQ(*name_problem(std::string(200, 'x'), list), "이름은 20자까지 쓸 수 있습니다.");
}

TEST(PlayerNames, TheListAndItsRecord) {
    PlayerList list;
    EXPECT_EQ(list.everyone().size(), 1u);
    EXPECT_EQ(list.chosen_id(), DEFAULT_PLAYER);
    list.add("", 4, new_player_id(list, 7));
    ASSERT_EQ(list.players.size(), 2u);
    EXPECT_EQ(list.players[0].id, DEFAULT_PLAYER);
    EXPECT_EQ(list.players[1].name, "2번");
    EXPECT_EQ(list.players[1].id, "p000000000007");
    EXPECT_EQ(new_player_id(list, 7), "p000000000008") << "never an id the list has";
    list.add("\"이\",<b>\\", 11, "p000000000009");
    list.chosen = "p000000000009";

    Progress progress;
    progress.people = list;
    progress.set_options("p000000000009", PlayerOptions{MessageTime::slow});
    const Progress read = parse_progress(progress_json(progress));
    EXPECT_EQ(read, progress);
    EXPECT_EQ(read.options_of("p000000000009").messages, MessageTime::slow);
    EXPECT_EQ(read.options_of(DEFAULT_PLAYER).messages, MessageTime::normal);

    // A record of one player is written as it always was.
    Progress one;
    one.reach(DEFAULT_PLAYER, 5, false);
    one.options.messages = MessageTime::slow;
    EXPECT_EQ(progress_json(one),
              "{\"players\":{\"기본\":{\"level\":5,\"finished\":false}},"
              "\"options\":{\"slow_messages\":true}}\n");

    // Players the game would refuse are left out of a record; the last player is never removed.
    const Progress odd = parse_progress(
        R"({"people":{"기본":{"name":"기본"},"a":{"name":"x\ny"},"b":{"name":"기본"},)"
        R"("c":{"name":"셋","sign":99},"c":{"name":"넷"}},"chosen":"gone"})");
    ASSERT_EQ(odd.people.players.size(), 2u);
    EXPECT_EQ(odd.people.players[1].sign, 0);
    EXPECT_EQ(odd.people.chosen_id(), DEFAULT_PLAYER);
    PlayerList last = odd.people;
    EXPECT_TRUE(last.remove("c"));
    EXPECT_FALSE(last.remove(DEFAULT_PLAYER));
}

// Two players take turns on one device: each one's continue level, option and level rows are
// their own, and the default player's rows stay as they were before there were others.
TEST(Players, TwoPlayersTakingTurnsKeepTheirOwn) {
    const fs::path file = fresh_test_dir("data") / PROGRESS_FILE_NAME;
    GameDriver driver(keeping_progress_in(file));
    driver.frame();
    ASSERT_FALSE(describe(*driver.game).playing) << "one player: the menu as before";
    play_one_level_and_leave(driver);
    ASSERT_EQ(describe(*driver.game).continue_level, 2);

    add_player(driver, {"김", "순", "자"});
    choose(driver, "김순자");
    EXPECT_FALSE(describe(*driver.game).continue_level) << "her own: nothing to continue";
    driver.key(SDLK_o);
    driver.frame();
    EXPECT_TRUE(describe(*driver.game).slow_messages);
    play_one_level_and_leave(driver);
    EXPECT_EQ(describe(*driver.game).continue_level, 2);

    choose(driver, "기본");
    EXPECT_FALSE(describe(*driver.game).slow_messages) << "the option was hers alone";
    EXPECT_EQ(describe(*driver.game).continue_level, 2);
    driver.key(SDLK_c);
    driver.frame();
    ASSERT_EQ(driver.game->level_manager().current_level, 1);
    finish_level(driver);
    driver.key(SDLK_SPACE);
    driver.key(SDLK_ESCAPE);
    driver.frame();
    EXPECT_EQ(describe(*driver.game).continue_level, 3);

    // Each game's two levels: the default player's, hers, and the default player's again.
    const std::vector<std::vector<std::string>> rows = level_rows_of(driver);
    ASSERT_EQ(rows.size(), 6u);
    const std::string her_id = rows[2].back();
    const std::vector<std::vector<std::string>> whose = {
        {"기본", "1"},           {"기본", "2"}, {"김순자", "1", her_id},
        {"김순자", "2", her_id}, {"기본", "2"}, {"기본", "3"}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i][1], whose[i][0]) << i;
        EXPECT_EQ(rows[i][2], whose[i][1]) << i;
        EXPECT_EQ(rows[i].size(), whose[i].size() == 3 ? 10u : 9u) << i;
    }
    EXPECT_TRUE(her_id.starts_with("p")) << her_id;

    // 지난 기록 shows each player's own sessions and levels.
    driver.key(SDLK_r);
    driver.frame();
    const RecordsSummary mine = describe(*driver.game).records->summary;
    EXPECT_EQ(mine.sessions.size(), 2u);
    EXPECT_EQ(mine.highest_level, 3);
    driver.key(SDLK_ESCAPE);
    driver.frame();
    choose(driver, "김순자");
    driver.key(SDLK_r);
    driver.frame();
    const RecordsSummary hers = describe(*driver.game).records->summary;
    ASSERT_EQ(hers.sessions.size(), 1u);
    EXPECT_EQ(hers.highest_level, 2);
    EXPECT_EQ(hers.sessions[0].correct, std::stoll(rows[2][5]) + std::stoll(rows[3][5]));
    driver.key(SDLK_ESCAPE);
    driver.frame();
    choose(driver, "기본");

    // A new window reads both back, and the one chosen last.
    GameDriver next(keeping_progress_in(file));
    next.frame();
    EXPECT_EQ(describe(*next.game).playing->name, "기본");
    EXPECT_EQ(describe(*next.game).continue_level, 3);
    choose(next, "김순자");
    EXPECT_TRUE(describe(*next.game).slow_messages);
    EXPECT_EQ(describe(*next.game).continue_level, 2);
    EXPECT_EQ(describe(*next.game).playing->id, her_id);
}

// Text reaches the game only while a name is typed, and the name is stored and shown exactly.
TEST(Players, AKoreanNameTypedThroughTheInputMethod) {
    const fs::path file = fresh_test_dir("data") / PROGRESS_FILE_NAME;
    GameDriver driver(keeping_progress_in(file));
    driver.frame();
    EXPECT_EQ(SDL_IsTextInputActive(), SDL_FALSE);
    driver.text("x");
    driver.frame();
    open_new_player(driver);
    EXPECT_EQ(SDL_IsTextInputActive(), SDL_TRUE);
    // Syllable by syllable, as an input method composes "이영희": letters, then the syllable.
    for (const char* composing : {"ㅇ", "이"}) {
        driver.editing(composing);
    }
    driver.text("이");
    for (const char* composing : {"ㅇ", "여", "영"}) {
        driver.editing(composing);
    }
    driver.text("영");
    driver.editing("ㅎ");
    driver.editing("희");
    driver.frame();
    NameEntryModel entry = *describe(*driver.game).name_entry;
    EXPECT_EQ(entry.typed, "이영");
    EXPECT_EQ(entry.composition, "희");
    // Backspace while a syllable is composed is the input method's; after it, the game's.
    driver.key(SDLK_BACKSPACE);
    driver.frame();
    EXPECT_EQ(describe(*driver.game).name_entry->typed, "이영");
    driver.text("희");
    driver.text("X");
    driver.key(SDLK_BACKSPACE);
    driver.key(SDLK_r);  // a letter key is text here, not the records
    driver.frame();
    entry = *describe(*driver.game).name_entry;
    EXPECT_EQ(entry.typed, "이영희");
    EXPECT_EQ(entry.composition, "");
    driver.key(SDLK_RETURN);
    driver.frame();
    EXPECT_EQ(driver.view().screen, "players");
    EXPECT_EQ(SDL_IsTextInputActive(), SDL_FALSE);
    const Progress stored = parse_progress(read_file(file));
    ASSERT_EQ(stored.people.players.size(), 2u);
    EXPECT_EQ(stored.people.players[1].name, "이영희");
    choose(driver, "이영희");
}

// What a carer may not type is refused with a short sentence, and the entry stays open; names
// with quotes, commas and markup are names like any other and go through the levels file whole.
TEST(Players, HostileNames) {
    const fs::path file = fresh_test_dir("data") / PROGRESS_FILE_NAME;
    GameDriver driver(keeping_progress_in(file));
    driver.frame();
    open_new_player(driver);
    const auto refused = [&](const std::string& typed) {
        while (!describe(*driver.game).name_entry->typed.empty()) {
            driver.key(SDLK_BACKSPACE);
            driver.frame();
        }
        for (std::size_t at = 0; at < typed.size(); at += 20) {
            driver.text(typed.substr(at, 20));
        }
        driver.key(SDLK_RETURN);
        driver.frame();
        return driver.view().screen == "player_name" ? describe(*driver.game).name_entry->problem
                                                     : std::string();
    };
    EXPECT_EQ(refused("첫줄\n둘째줄"), "이름에 쓸 수 없는 글자가 있습니다.");
    EXPECT_EQ(refused(std::string(200, 'a')), "이름은 20자까지 쓸 수 있습니다.");
    EXPECT_EQ(refused("기본"), "같은 이름이 벌써 있습니다.");
    const std::string hostile = "\"할머니\", <script>";
    EXPECT_EQ(refused(hostile), "");
    ASSERT_EQ(driver.view().screen, "players");
    choose(driver, hostile);
    driver.key(SDLK_SPACE);
    driver.frame();
    driver.key(SDLK_ESCAPE);
    driver.frame();
    const std::string text = read_file(driver.log_dir / Game::LEVELS_FILE);
    EXPECT_NE(text.find("\"\"\"할머니\"\", <script>\""), std::string::npos) << text;
    const std::vector<std::vector<std::string>> rows = level_rows_of(driver);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][1], hostile);
    EXPECT_EQ(rows[0].size(), 10u);
}

// Renaming keeps the id, so the rows stay the player's; removing asks once and keeps the rows.
TEST(Players, RenameAndRemove) {
    const fs::path file = fresh_test_dir("data") / PROGRESS_FILE_NAME;
    GameDriver driver(keeping_progress_in(file));
    driver.frame();
    add_player(driver, {"박"});
    choose(driver, "박");
    const std::string id = describe(*driver.game).playing->id;
    driver.key(SDLK_SPACE);
    driver.frame();
    driver.key(SDLK_ESCAPE);
    driver.frame();

    driver.key(SDLK_n);
    driver.key(SDLK_F2);
    driver.frame();
    EXPECT_EQ(describe(*driver.game).players->mode, PlayersMode::rename);
    const PlayersLayout layout = players_layout(driver.game->ui_renderer(), 2);
    driver.click(layout.cards[1].centerx(), layout.cards[1].centery());
    driver.frame();
    ASSERT_EQ(driver.view().screen, "player_name");
    EXPECT_EQ(describe(*driver.game).name_entry->typed, "박");
    type_name(driver, {"정", "숙"});
    driver.key(SDLK_RETURN);
    driver.frame();
    ASSERT_EQ(driver.view().screen, "players");
    EXPECT_EQ(describe(*driver.game).players->players[1].name, "박정숙");
    EXPECT_EQ(describe(*driver.game).players->players[1].id, id);

    // Remove: the card asks, "그만두기" keeps the player, "지우기" removes it.
    driver.key(SDLK_DELETE);
    driver.frame();
    driver.click(layout.cards[1].centerx(), layout.cards[1].centery());
    driver.frame();
    ASSERT_TRUE(describe(*driver.game).players->removing);
    EXPECT_EQ(describe(*driver.game).players->removing->name, "박정숙");
    driver.click(layout.no_button.centerx(), layout.no_button.centery());
    driver.frame();
    EXPECT_FALSE(describe(*driver.game).players->removing);
    EXPECT_EQ(describe(*driver.game).players->players.size(), 2u);
    driver.click(layout.cards[1].centerx(), layout.cards[1].centery());
    driver.click(layout.yes_button.centerx(), layout.yes_button.centery());
    driver.frame();
    EXPECT_EQ(describe(*driver.game).players->players.size(), 1u);
    driver.key(SDLK_ESCAPE);
    driver.frame();
    // One player left: the menu names no one, and the players screen shows who plays.
    EXPECT_FALSE(describe(*driver.game).playing);
    driver.key(SDLK_n);
    driver.frame();
    EXPECT_EQ(describe(*driver.game).players->playing, DEFAULT_PLAYER)
        << "the removed player no longer plays";
    const std::vector<std::vector<std::string>> rows = level_rows_of(driver);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][9], id) << "the rows stay in the file";
}

// Twelve players and "새 사람" fit the smallest window and a tablet's, every card whole and apart.
TEST(Players, TwelveFitOneScreen) {
    for (const DisplayMode screen : {DisplayMode{1100, 740}, DisplayMode{1280, 800}}) {
        GameDriver driver(GameSetup{}, screen);
        const PlayersLayout layout = players_layout(driver.game->ui_renderer(), 12);
        ASSERT_EQ(layout.cards.size(), 13u);
        for (std::size_t i = 0; i < layout.cards.size(); ++i) {
            const Rect& card = layout.cards[i];
            EXPECT_GE(card.h, 80) << "a card large enough to press";
            EXPECT_GE(card.x, 0);
            EXPECT_LE(card.right(), screen.w);
            EXPECT_LE(card.bottom(), layout.back_button.y) << i;
            for (std::size_t j = i + 1; j < layout.cards.size(); ++j) {
                const Rect& other = layout.cards[j];
                EXPECT_TRUE(card.right() <= other.x || other.right() <= card.x ||
                            card.bottom() <= other.y || other.bottom() <= card.y)
                    << i << " and " << j;
            }
        }
    }
}

// Files written before there were players read as the default player's: an old progress record,
// and an old levels file whose header has nine columns, to which a second player's rows are added.
TEST(Players, OldFilesReadAsTheDefaultPlayer) {
    const fs::path root = fresh_test_dir("old");
    const fs::path file = root / PROGRESS_FILE_NAME;
    {
        std::ofstream(file, std::ios::binary)
            << R"({"players":{"기본":{"level":4,"finished":false}},"options":{"slow_messages":true}})";
    }
    GameSetup setup = keeping_progress_in(file);
    setup.log_dir = root / "logs";
    fs::create_directories(root / "logs");
    const std::string old_levels =
        "\xEF\xBB\xBF시작 시각,사용자,단계,지시 길이,카드 수,맞게 누름,잘못 누름,단계 마침,걸린 "
        "시간(초)\r\n2026-12-18 10:00:00,기본,3,2,8,8,1,예,50\r\n";
    std::ofstream(root / "logs" / std::string(Game::LEVELS_FILE), std::ios::binary) << old_levels;
    setup.records_clock = [] {
        return LocalTime{
            std::chrono::local_days{std::chrono::year{2026} / 12 / 19}.time_since_epoch() +
            std::chrono::hours{9}};
    };
    GameDriver driver(std::move(setup));
    driver.frame();
    ScreenModel menu = describe(*driver.game);
    EXPECT_EQ(menu.continue_level, 4);
    EXPECT_TRUE(menu.slow_messages);
    EXPECT_FALSE(menu.playing);
    driver.key(SDLK_r);
    driver.frame();
    EXPECT_EQ(describe(*driver.game).records->summary.highest_level, 3);
    driver.key(SDLK_ESCAPE);
    driver.frame();

    add_player(driver, {"최"});
    choose(driver, "최");
    EXPECT_FALSE(describe(*driver.game).continue_level);
    driver.key(SDLK_r);
    driver.frame();
    EXPECT_EQ(describe(*driver.game).records->summary.highest_level, 0) << "not hers";
    const std::string text = read_file(root / "logs" / std::string(Game::LEVELS_FILE));
    EXPECT_TRUE(text.starts_with(old_levels)) << "the old rows stay as they were";
}

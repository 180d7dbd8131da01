// The printable report: written beside the logs (or in the fallback), through a staging file no
// planted link can redirect, opened in the browser or else named by its folder in two lines that
// fit the window, and written anew whenever a session ends.
#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game_driver.h"
#include "recording_canvas.h"
#include "records_fixture.h"
#include "screens/records_screen.h"
#include "utf8_path.h"

namespace fs = std::filesystem;

using namespace records_fixture;

namespace {

void click_at(GameDriver& driver, const Rect& rect) {
    driver.click(rect.centerx(), rect.centery());
    driver.frame();
}

// An opener that answers `outcome` once it has been asked `pending_polls` times.
// `answered`, when given, counts the answers the game has taken.
std::function<OpenRequest(const fs::path&)> opener_answering(OpenOutcome outcome, int pending_polls,
                                                             std::vector<fs::path>* opened,
                                                             int* answered = nullptr) {
    return [=](const fs::path& file) -> OpenRequest {
        opened->push_back(file);
        return [outcome, answered, left = pending_polls]() mutable {
            if (left-- > 0) {
                return OpenOutcome::pending;
            }
            if (answered) {
                ++*answered;
            }
            return outcome;
        };
    };
}

std::vector<fs::path> entries_of(const fs::path& dir) {
    std::vector<fs::path> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(Report, WrittenBesideTheLogsAndOpened) {
    const fs::path root = fresh_test_dir("report");
    write_week(root / "logs", root / "fallback");
    GameDriver driver(records_setup(root));
    driver.key(SDLK_r);
    driver.key(SDLK_p);
    driver.frame();
    const fs::path report = root / "logs" / REPORT_FILE_NAME;
    ASSERT_TRUE(fs::is_regular_file(report));
    EXPECT_EQ(driver.opened_files, std::vector<fs::path>{report});
    EXPECT_EQ(driver.view().records->note, REPORT_OPENED);
    const std::string html = read_file(report);
    for (const std::string_view part :
         {"<svg", "@media print", "word-break: keep-all", "인쇄하기", "단계 9", "89%", "86%", "73%",
          "12월 19일 09:05", "20분", "12월 13일 10:00",
          "기본님 · 2026년 12월 6일(일) – 12월 19일(토)", "실수 없이 한 지시", "맞게 누른 비율",
          "12월 14일 주", "맞게 누름 / 잘못 누름", "아직 없음", "<th>최고 단계</th>"}) {
        EXPECT_NE(html.find(part), std::string::npos) << part;
    }
    // The chart's bars, day by day from 6 December: the day of 20 instructions the tallest.
    std::vector<int> heights;
    for (std::size_t at = html.find("<rect"); at != std::string::npos;
         at = html.find("<rect", at + 1)) {
        const std::size_t height = html.find("height=\"", at) + 8;
        heights.push_back(std::stoi(html.substr(height)));
    }
    EXPECT_EQ(heights, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 55, 0, 110, 0, 5, 0, 77}));
    // The session of 1 December lies before the fortnight: only its week and its day in the
    // month's calendar show it.
    EXPECT_EQ(html.find("12월 1일"), std::string::npos);
    EXPECT_NE(html.find("<td class=\"played\">1<small>10분</small></td>"), std::string::npos);
    // No staging file is left beside it.
    EXPECT_EQ(entries_of(root / "logs"),
              (std::vector<fs::path>{SESSIONS, LEVELS, std::string(REPORT_FILE_NAME)}));
}

TEST(Report, GoesToTheFallbackOrSaysWhatBecameOfIt) {
    struct Case {
        std::string name;
        bool log_dir_blocked;
        bool fallback_blocked;
        OpenOutcome outcome;
        std::string note;  // "<saved>" for the saved note naming the report's folder
    };
    const std::vector<Case> cases = {
        {"log directory blocked", true, false, OpenOutcome::opened, std::string(REPORT_OPENED)},
        {"no browser", false, false, OpenOutcome::failed, "<saved>"},
        {"nowhere to write", true, true, OpenOutcome::opened, std::string(REPORT_FAILED)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path root = fresh_test_dir(std::to_string(&c - cases.data()));
        if (c.log_dir_blocked) {
            write_text(root / "logs", "not a directory");
        }
        if (c.fallback_blocked) {
            write_text(root / "fallback", "not a directory");
        }
        GameSetup setup = records_setup(root);
        std::vector<fs::path> opened;
        setup.open_file = opener_answering(c.outcome, 0, &opened);
        GameDriver driver(std::move(setup));
        driver.key(SDLK_r);
        driver.frame();
        const RecordsScreenLayout layout = records_screen_layout(driver.game->ui_renderer());
        click_at(driver, layout.report_button);
        const fs::path where =
            (c.log_dir_blocked ? root / "fallback" : root / "logs") / std::string(REPORT_FILE_NAME);
        EXPECT_EQ(driver.view().records->note,
                  c.note == "<saved>" ? report_saved_note(where.parent_path()) : c.note);
        if (c.fallback_blocked) {
            EXPECT_TRUE(opened.empty());
        } else {
            EXPECT_EQ(opened, std::vector<fs::path>{where});
            // The empty report still says so in one friendly line.
            EXPECT_NE(read_file(where).find("아직 기록이 없습니다."), std::string::npos);
        }
    }
}

// The desktop's answer may take a while: the screen says the report is being opened and keeps
// running frames until the answer comes, then says what it was.
TEST(Report, TheNoteWaitsForTheDesktopsAnswer) {
    for (const OpenOutcome outcome : {OpenOutcome::opened, OpenOutcome::failed}) {
        const fs::path root = fresh_test_dir("answer");
        GameSetup setup = records_setup(root);
        std::vector<fs::path> opened;
        int answered = 0;
        setup.open_file = opener_answering(outcome, 5, &opened, &answered);
        GameDriver driver(std::move(setup));
        driver.key(SDLK_r);
        driver.key(SDLK_p);
        driver.frame();
        EXPECT_EQ(driver.view().records->note, REPORT_OPENING);
        driver.frame();
        driver.frame();
        EXPECT_EQ(driver.view().records->note, REPORT_OPENING);
        EXPECT_EQ(answered, 0);
        // The player went back to the menu meanwhile: the answer still lands.
        driver.key(SDLK_ESCAPE);
        driver.frame();
        EXPECT_EQ(driver.view().screen, "menu");
        EXPECT_EQ(answered, 0);
        driver.frame();
        EXPECT_EQ(answered, 1);
        EXPECT_EQ(opened.size(), 1u);
    }
}

// Links planted at the old fixed staging name and at the report's own name lead to a file of
// someone else's: neither is written through, and the report is still written.
TEST(Report, APlantedLinkIsNeverFollowed) {
    const fs::path root = fresh_test_dir("planted");
    const fs::path logs = root / "logs";
    fs::create_directories(logs);
    const fs::path victim = root / "victim.txt";
    write_text(victim, "keep me");
    const fs::path report = logs / REPORT_FILE_NAME;
    fs::path old_staging = report;
    old_staging += ".new";
    fs::create_symlink(victim, old_staging);
    fs::create_symlink(victim, report);

    const std::optional<fs::path> written = write_report({logs}, "<p>report</p>");
    ASSERT_EQ(written, report);
    EXPECT_EQ(read_file(victim), "keep me");
    EXPECT_FALSE(fs::is_symlink(report));
    EXPECT_EQ(read_file(report), "<p>report</p>");
    // The planted staging link is left as it was, and no staging file of ours stays.
    EXPECT_TRUE(fs::is_symlink(old_staging));
    EXPECT_EQ(entries_of(logs),
              (std::vector<fs::path>{std::string(REPORT_FILE_NAME), old_staging.filename()}));
}

// A write cut short leaves its staging file; the next report removes ours once they are old, and
// nothing else: not one that may be another game's write under way, nor a file of another name.
TEST(Report, StaleStagingFilesOfOursGo) {
    const fs::path root = fresh_test_dir("stale");
    const fs::path logs = root / "logs";
    const std::string ours = std::string(REPORT_FILE_NAME) + ".0123456789abcdef.new";
    const std::string fresh = std::string(REPORT_FILE_NAME) + ".fedcba9876543210.new";
    const std::string other = std::string(REPORT_FILE_NAME) + ".notes.new";
    for (const std::string& name : {ours, fresh, other}) {
        write_text(logs / name, "half a page");
    }
    const auto day_ago = fs::file_time_type::clock::now() - std::chrono::hours(24);
    fs::last_write_time(logs / ours, day_ago);
    fs::last_write_time(logs / other, day_ago);
    ASSERT_TRUE(write_report({logs}, "<p>report</p>"));
    EXPECT_EQ(entries_of(logs),
              (std::vector<fs::path>{std::string(REPORT_FILE_NAME), fresh, other}));
}

// What the Start menu's entry and a carer opening the file find: every session, also those played
// after the report was last printed.
TEST(Report, WrittenAnewWhenASessionEnds) {
    const fs::path root = fresh_test_dir("anew");
    write_week(root / "logs", root / "fallback");
    GameSetup setup = records_setup(root);
    setup.log_clock = [] { return december(19, 15); };
    GameDriver driver(std::move(setup));
    const fs::path report = root / "logs" / REPORT_FILE_NAME;
    driver.key(SDLK_r);
    driver.key(SDLK_p);
    driver.frame();
    ASSERT_TRUE(fs::is_regular_file(report));
    EXPECT_EQ(read_file(report).find("12월 19일 15:00"), std::string::npos);

    driver.key(SDLK_ESCAPE);
    driver.frame();
    ASSERT_EQ(driver.view().screen, "menu");
    driver.key(SDLK_SPACE);
    driver.frame();
    ASSERT_EQ(driver.view().screen, "playing");
    driver.play_trial_by_keys();
    driver.let_feedback_run_out();
    driver.key(SDLK_ESCAPE);
    driver.frame();
    ASSERT_NE(read_file(root / "logs" / SESSIONS).find("2026-12-19T15:00:00"), std::string::npos);
    const std::string html = read_file(report);
    EXPECT_NE(html.find("12월 19일 15:00"), std::string::npos);
    // Still one report and the logs, nothing else.
    EXPECT_EQ(entries_of(root / "logs"),
              (std::vector<fs::path>{SESSIONS, LEVELS, std::string(REPORT_FILE_NAME)}));
    // Only the browser asked to open it, and only once.
    EXPECT_EQ(driver.opened_files.size(), 1u);
}

// A session whose row went nowhere writes no report and makes no folder for one.
TEST(Report, NoFolderIsMadeForIt) {
    const fs::path root = fresh_test_dir("nofolder");
    GameSetup setup = records_setup(root);
    write_text(root / "logs", "not a directory");
    write_text(root / "fallback", "not a directory");
    GameDriver driver(std::move(setup));
    driver.key(SDLK_SPACE);
    driver.frame();
    driver.key(SDLK_ESCAPE);
    driver.frame();
    EXPECT_TRUE(fs::is_regular_file(root / "logs"));
    EXPECT_TRUE(fs::is_regular_file(root / "fallback"));
    EXPECT_EQ(entries_of(root).size(), 2u);
}

// Saved but not opened, from a folder deep in a Korean home: two lines in the table's place,
// each drawn inside it at the smallest window, the folder shortened in its middle.
TEST(Report, TheSavedNoteFitsTheSmallestWindow) {
    const fs::path root = fresh_test_dir("deep");
    fs::path logs = root;
    for (const char* name : {"사용자", "김희정 할머니의 문서", "지시 따르기 기록 보관함",
                             "주간보호센터 어르신 기록", "2026년 12월", "session_logs"}) {
        logs /= path_from_utf8(name);
    }
    write_week(logs, root / "fallback");
    GameSetup setup = records_setup(root);
    setup.log_dir = logs;
    std::vector<fs::path> opened;
    setup.open_file = opener_answering(OpenOutcome::failed, 0, &opened);
    GameDriver driver(std::move(setup), {1100, 740});
    driver.key(SDLK_r);
    driver.key(SDLK_p);
    driver.frame();
    ASSERT_EQ(driver.view().records->note, report_saved_note(logs));

    const Game& game = *driver.game;
    RecordingCanvas canvas(driver.settings.SCREEN_WIDTH, driver.settings.SCREEN_HEIGHT);
    UIRenderer ui(canvas, driver.language, driver.settings, records_setup(root).font_loader);
    paint_records_screen(ui, describe(game).records.value_or(RecordsModel{}));
    std::vector<DrawCall> note;
    for (const DrawCall& call : canvas.of_kind(DrawKind::draw_text)) {
        if (call.color == COLORS.SUCCESS) {
            note.push_back(call);
        }
        EXPECT_EQ(call.text.find("12월 19일 09:05"), std::string::npos) << "a table row drawn";
    }
    ASSERT_EQ(note.size(), 2u);
    EXPECT_EQ(note[0].text, REPORT_SAVED);
    EXPECT_LT(note[0].rect.bottom(), note[1].rect.bottom());
    // Whole names of the folder's beginning and its end, the middle ones left out.
    const std::string folder = utf8_of(logs);
    const std::size_t cut = note[1].text.find("/…/");
    ASSERT_NE(cut, std::string::npos) << note[1].text;
    EXPECT_TRUE(folder.starts_with(note[1].text.substr(0, cut + 1))) << note[1].text;
    EXPECT_TRUE(folder.ends_with(note[1].text.substr(cut + 4))) << note[1].text;
    EXPECT_TRUE(note[1].text.ends_with("/2026년 12월/session_logs")) << note[1].text;
    const Rect table = records_screen_layout(ui).table;
    for (const DrawCall& call : note) {
        EXPECT_GE(call.rect.x, table.x) << call.text;
        EXPECT_LE(call.rect.right(), table.right()) << call.text;
        EXPECT_GE(call.rect.y, table.y) << call.text;
        EXPECT_LE(call.rect.bottom(), table.bottom()) << call.text;
    }
}

// Folders of either kind of separator keep whole names at both ends; a name too long for the
// line on its own is cut by characters. Every line fits the panel.
TEST(Report, ALongFolderKeepsWholeNamesAtBothEnds) {
    const std::string filler(70, 'x');
    struct Case {
        std::string folder;
        std::string starts;
        std::string ends;
    };
    const std::vector<Case> cases = {
        {"C:\\Users\\김희정\\AppData\\Local\\Programs\\" + filler + "\\지시 따르기\\session_logs",
         "C:\\Users\\김희정\\AppData\\Local\\Programs\\…\\", "\\지시 따르기\\session_logs"},
        {"/home/김희정/" + filler + "/.local/share/dalvo/dalvo_41/session_logs", "/home/김희정/…/",
         "/.local/share/dalvo/dalvo_41/session_logs"},
        {filler + filler, "xxxxxxxx", "xxxxxxxx"},
    };
    const DisplaySettings settings = settings_for_screen({1100, 740});
    LanguageManager language;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        RecordingCanvas canvas(settings.SCREEN_WIDTH, settings.SCREEN_HEIGHT);
        UIRenderer ui(canvas, language, settings,
                      [](int size) { return std::make_unique<FakeFont>(size, 10); });
        RecordsModel model;
        model.note = report_saved_note(path_from_utf8(c.folder));
        paint_records_screen(ui, model);
        std::vector<DrawCall> note;
        for (const DrawCall& call : canvas.of_kind(DrawKind::draw_text)) {
            if (call.color == COLORS.SUCCESS) {
                note.push_back(call);
            }
        }
        ASSERT_EQ(note.size(), 2u);
        const std::string& line = note[1].text;
        EXPECT_TRUE(line.starts_with(c.starts)) << line;
        EXPECT_TRUE(line.ends_with(c.ends)) << line;
        EXPECT_LT(line.size(), c.folder.size()) << line;
        const Rect table = records_screen_layout(ui).table;
        EXPECT_GE(note[1].rect.x, table.x + 24) << line;
        EXPECT_LE(note[1].rect.right(), table.right() - 24) << line;
    }
}

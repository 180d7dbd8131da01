// The names that the game and the browser page's scripts must agree on are defined once, in the
// game; the scripts in web/ are read here and every such name they spell must be the game's.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "game.h"
#include "game_driver.h"
#include "main.h"
#include "records/records.h"
#include "shared_session_logger.h"

namespace {

// Every match of `pattern` in the page's scripts and markup.
std::set<std::string> spelled_in_web_sources(const std::regex& pattern) {
    std::set<std::string> found;
    const std::filesystem::path web = std::filesystem::path(DALVO_SOURCE_DIR) / "web";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(web)) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() ||
            (extension != ".js" && extension != ".mjs" && extension != ".html")) {
            continue;
        }
        const std::string text = read_file(entry.path());
        for (auto match = std::sregex_iterator(text.begin(), text.end(), pattern);
             match != std::sregex_iterator(); ++match) {
            found.insert(match->str(1));
        }
    }
    return found;
}

}  // namespace

TEST(Names, TheLogFileNameIsTheGamesEverywhere) {
    const std::string expected = session_log_file_name(Game::SESSION_NAME);
    EXPECT_EQ(expected, "dalvo_41_instruction_following_sessions.csv");
    const std::set<std::string> spelled =
        spelled_in_web_sources(std::regex(R"(['"/]([A-Za-z0-9_]+_sessions\.csv)['"])"));
    ASSERT_FALSE(spelled.empty()) << "the page names the file it downloads";
    EXPECT_EQ(spelled, std::set<std::string>{expected});
}

TEST(Names, TheBrowserLogFolderIsTheGamesEverywhere) {
    const std::string data_dir(
        std::string_view(BROWSER_LOG_DIR).substr(0, BROWSER_LOG_DIR.rfind('/')));
    const std::set<std::string> spelled =
        spelled_in_web_sources(std::regex(R"(['"](/dalvo[a-z_]*(?:/[a-z_]+)?)['"])"));
    ASSERT_FALSE(spelled.empty());
    for (const std::string& path : spelled) {
        EXPECT_TRUE(path == data_dir || path == BROWSER_LOG_DIR) << path;
    }
}

// The page writes the header of the file it downloads; it must be the logger's own first line.
TEST(Names, TheDownloadsHeaderIsTheLoggersFirstLine) {
    const std::filesystem::path dir = fresh_test_dir("names_header");
    {
        SessionLogger logger(std::string(Game::SESSION_NAME), dir);
        logger.start();
        logger.finish("stopped");
    }
    const std::string file = read_file(dir / session_log_file_name(Game::SESSION_NAME));
    const std::string header = file.substr(0, file.find("\r\n") + 2);

    const std::string names =
        read_file(std::filesystem::path(DALVO_SOURCE_DIR) / "web" / "js" / "names.js");
    std::smatch declaration;
    ASSERT_TRUE(std::regex_search(
        names, declaration, std::regex(R"(export const LOG_HEADER =((?:\s*'[^']*'\s*\+?)+);)")));
    std::string spelled;
    const std::string pieces = declaration.str(1);
    const std::regex piece("'([^']*)'");
    for (auto match = std::sregex_iterator(pieces.begin(), pieces.end(), piece);
         match != std::sregex_iterator(); ++match) {
        spelled += match->str(1);
    }
    EXPECT_EQ(std::regex_replace(spelled, std::regex(R"(\\r\\n)"), "\r\n"), header);
}

// The page downloads the levels file under the game's name for it, with the game's first line.
TEST(Names, TheLevelsDownloadIsTheGamesLevelsFile) {
    const std::string names =
        read_file(std::filesystem::path(DALVO_SOURCE_DIR) / "web" / "js" / "names.js");
    std::smatch name;
    ASSERT_TRUE(std::regex_search(names, name,
                                  std::regex(R"(export const LEVELS_DOWNLOAD_NAME = '([^']*)';)")));
    EXPECT_EQ(name.str(1), Game::LEVELS_FILE);
    std::smatch header;
    ASSERT_TRUE(std::regex_search(names, header,
                                  std::regex(R"(export const LEVELS_HEADER =\s*'([^']*)';)")));
    std::string spelled = std::regex_replace(header.str(1), std::regex(R"(\\r\\n)"), "\r\n");
    spelled = std::regex_replace(spelled, std::regex(R"(\\ufeff)"), "\xEF\xBB\xBF");
    EXPECT_EQ(spelled, LEVELS_HEADER);
}

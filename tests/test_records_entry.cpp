#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "records/records_entry.h"

namespace {

namespace fs = std::filesystem;

// Two log folders as the game has them: beside the game and in the user's data folder, under a
// temporary folder removed afterwards.
class RecordsEntry : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("dalvo_records_entry_" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path game() const { return root_ / "지시 따르기" / "session_logs"; }
    fs::path user() const { return root_ / "AppData" / "dalvo" / "dalvo_41" / "session_logs"; }
    std::vector<fs::path> folders() const { return {game(), user()}; }

    // A file written `age` ago, its folder made as needed.
    static fs::path write(const fs::path& file, std::chrono::seconds age) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "x\r\n";
        fs::last_write_time(file, fs::file_time_type::clock::now() - age);
        return file;
    }

    fs::path root_;
};

using std::chrono::hours;

TEST_F(RecordsEntry, NothingWhileNoGameMadeAFolder) {
    EXPECT_EQ(records_to_open(folders()), std::nullopt);
    // A file where a folder would be is not one.
    write(root_ / "지시 따르기" / "session_logs", hours(1));
    EXPECT_EQ(records_to_open(folders()), std::nullopt);
    EXPECT_EQ(records_to_open({}), std::nullopt);
}

TEST_F(RecordsEntry, AFolderWithoutLogsIsOpenedInTheGamesOrder) {
    fs::create_directories(user());
    EXPECT_EQ(records_to_open(folders()), user());
    fs::create_directories(game());
    EXPECT_EQ(records_to_open(folders()), game());
}

TEST_F(RecordsEntry, TheFolderWhoseLogWasWrittenLast) {
    // A locked file sent today's row to the user's folder: that is where today's records are.
    write(game() / RECORDS_SESSION_LOG_FILE_NAME, hours(24));
    write(user() / RECORDS_SESSION_LOG_FILE_NAME, hours(1));
    EXPECT_EQ(records_to_open(folders()), user());
    write(game() / RECORDS_SESSION_LOG_FILE_NAME, hours(0));
    EXPECT_EQ(records_to_open(folders()), game());
    // Only the session log counts: other files in a folder do not make it the newest.
    write(user() / "dalvo_41_progress.json", hours(0));
    EXPECT_EQ(records_to_open(folders()), game());
}

TEST_F(RecordsEntry, TheNewestReportBeforeAnyFolder) {
    write(game() / RECORDS_SESSION_LOG_FILE_NAME, hours(0));
    const fs::path old_report = write(game() / RECORDS_REPORT_FILE_NAME, hours(48));
    EXPECT_EQ(records_to_open(folders()), old_report);
    const fs::path new_report = write(user() / RECORDS_REPORT_FILE_NAME, hours(2));
    EXPECT_EQ(records_to_open(folders()), new_report);
    // A folder of that name is no report.
    fs::remove(new_report);
    fs::create_directories(new_report);
    EXPECT_EQ(records_to_open(folders()), old_report);
}

}  // namespace

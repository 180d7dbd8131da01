// What the Windows Start menu's records entry ("지시 따르기 기록") opens. Plain file-system rules,
// kept apart from the Win32 program that carries them out so that they are tested everywhere.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

// The printable report the records screen writes beside the logs.
inline constexpr std::string_view RECORDS_REPORT_FILE_NAME = "dalvo_41_records.html";
inline constexpr std::string_view RECORDS_SESSION_LOG_FILE_NAME =
    "dalvo_41_instruction_following_sessions.csv";

// The newest report in `log_folders`; else the folder whose session log was written last; else the
// first folder that exists; nothing while no game has made one. `log_folders` go first to last
// as the game tries them: beside the game, then the user's data directory.
std::optional<std::filesystem::path> records_to_open(
    const std::vector<std::filesystem::path>& log_folders);

// A week of records for the records screen's tests and its golden image.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "game.h"
#include "records/records.h"
#include "shared_session_logger.h"

namespace records_fixture {

namespace fs = std::filesystem;

inline const std::string SESSIONS = session_log_file_name(Game::SESSION_NAME);
inline const std::string LEVELS{Game::LEVELS_FILE};
constexpr std::string_view SESSION_HEADER =
    "game,status,started_at,ended_at,duration_seconds,language,levels_cleared,correct_actions,"
    "wrong_actions,hints_used,restarts,score\r\n";

inline void write_text(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << text;
}

inline std::string session_row(const std::string& start, long long seconds, int correct,
                               int wrong) {
    return std::string(Game::SESSION_NAME) + ",stopped," + start + ",2026-01-01T00:00:00," +
           std::to_string(seconds) + ",ko,0," + std::to_string(correct) + "," +
           std::to_string(wrong) + ",0,0," + std::to_string(correct) + "\r\n";
}

// A week of play up to Saturday 19 December 2026: four sessions in the log directory (one of them
// before the fortnight shown), today's in the fallback, where a locked file sent it, and a row of
// another player (its id in a tenth field) that is not counted.
inline void write_week(const fs::path& log_dir, const fs::path& fallback) {
    write_text(log_dir / SESSIONS, std::string(SESSION_HEADER) +
                                       session_row("2026-12-01T10:00:00", 600, 24, 0) +
                                       session_row("2026-12-13T10:00:00", 750, 20, 2) +
                                       session_row("2026-12-15T09:30:00", 1500, 40, 5) +
                                       session_row("2026-12-17T14:00:00", 45, 3, 1));
    write_text(log_dir / LEVELS, LEVELS_HEADER +
                                     "2026-12-01 10:00:00,기본,9,3,12,24,0,예,300\r\n"
                                     "2026-12-13 10:00:00,기본,1,2,8,8,1,예,200\r\n"
                                     "2026-12-13 10:00:00,기본,2,2,8,8,1,예,190\r\n"
                                     "2026-12-13 10:00:00,기본,3,2,8,4,0,아니요,100\r\n"
                                     "2026-12-15 09:30:00,기본,1,2,8,8,0,예,300\r\n"
                                     "2026-12-15 09:30:00,기본,2,2,8,8,1,예,300\r\n"
                                     "2026-12-15 09:30:00,기본,3,2,8,8,2,예,300\r\n"
                                     "2026-12-15 09:30:00,기본,4,2,8,8,0,예,300\r\n"
                                     "2026-12-15 09:30:00,기본,5,2,8,8,2,예,300\r\n"
                                     "2026-12-17 14:00:00,기본,1,2,8,3,1,아니요,45\r\n"
                                     "2026-12-18 10:00:00,민수,12,3,12,12,0,예,100,p2\r\n");
    write_text(fallback / SESSIONS,
               std::string(SESSION_HEADER) + session_row("2026-12-19T09:05:07", 1200, 36, 4));
    write_text(fallback / LEVELS, LEVELS_HEADER +
                                      "2026-12-19 09:05:07,기본,6,2,8,8,1,예,250\r\n"
                                      "2026-12-19 09:05:07,기본,7,2,8,8,0,예,250\r\n"
                                      "2026-12-19 09:05:07,기본,8,3,12,12,2,예,400\r\n"
                                      "2026-12-19 09:05:07,기본,9,3,12,8,1,아니요,300\r\n");
}

// Eleven more players on the same device, each with a session this week and one a month ago, as
// their rows name them: by id in the levels file's tenth field.
inline void write_other_players(const fs::path& log_dir) {
    std::string sessions;
    std::string levels;
    for (int player = 2; player <= 12; ++player) {
        const std::string id = "p" + std::to_string(player);
        char start[32];
        for (const int day : {18 - player % 5, 1}) {
            const int month = day == 1 ? 11 : 12;
            std::snprintf(start, sizeof start, "2026-%02d-%02d %02d:%02d:00", month, day,
                          8 + player % 9, player);
            std::string session_start = start;
            session_start[10] = 'T';
            const int correct = 8 * player;
            sessions += session_row(session_start, 60L * (5 + player), correct, player % 4);
            levels += std::string(start) + ",이름" + std::to_string(player) + "," +
                      std::to_string(player) + ",2,8," + std::to_string(correct) + "," +
                      std::to_string(player % 4) + ",예,300," + id + "\r\n";
        }
    }
    const auto append = [](const fs::path& file, const std::string& text) {
        std::ofstream out(file, std::ios::binary | std::ios::app);
        out << text;
    };
    append(log_dir / SESSIONS, sessions);
    append(log_dir / LEVELS, levels);
}

inline LocalTime december(int day, int hour = 12) {
    using namespace std::chrono;
    return LocalTime{local_days{2026y / December / day} + hours{hour}};
}

// The game as every machine draws it (the shipped font), its records read on 19 December.
inline GameSetup records_setup(const fs::path& root) {
    GameSetup setup;
    setup.seed = 41;
    setup.log_dir = root / "logs";
    setup.fallback_log_dir = root / "fallback";
    setup.records_clock = [] { return december(19); };
    setup.font_loader = [](int size) -> std::unique_ptr<Font> {
        return load_ui_font_from(size, FontSources{DALVO_TEST_FONT, {}, DALVO_TEST_FONT});
    };
    return setup;
}

}  // namespace records_fixture

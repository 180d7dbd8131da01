// The printable reports as a printer takes them: printed to PDF by headless Chromium on A4 and on
// Letter, each must be one page; the pages are rendered to PNG beside the PDFs for a look.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "records/records.h"
#include "records_fixture.h"

namespace fs = std::filesystem;
using namespace records_fixture;

namespace {

// The output of a command, run by the shell; the arguments are paths of ours, quoted.
std::string output_of(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.append(buffer, got);
    }
    ::pclose(pipe);
    return out;
}

std::string shell_quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

struct Printed {
    int pages = 0;
    std::string size;  // as pdfinfo gives it, "595.276 x 841.89 pts (A4)"
};

// The report printed on `paper` ("A4" or "Letter") into `dir/name-paper.pdf`, its first page
// rendered beside it.
Printed print(const std::string& html, const fs::path& dir, const std::string& name,
              const std::string& paper) {
    // The printer's paper, as a print dialog would choose it.
    std::string on_paper = html;
    on_paper.insert(on_paper.find("</head>"), "<style>@page { size: " + paper + "; }</style>\n");
    const fs::path page = dir / (name + "-" + paper + ".html");
    std::ofstream(page, std::ios::binary) << on_paper;
    const fs::path pdf = dir / (name + "-" + paper + ".pdf");
    fs::remove(pdf);
    output_of(
        "chromium --headless --no-sandbox --disable-gpu --no-pdf-header-footer "
        "--user-data-dir=" +
        shell_quoted(dir / "profile") + " --print-to-pdf=" + shell_quoted(pdf) + " " +
        shell_quoted("file://" + page.string()) + " 2>/dev/null");
    Printed printed;
    const std::string info = output_of("pdfinfo " + shell_quoted(pdf) + " 2>&1");
    for (std::size_t at = 0; at < info.size();) {
        const std::size_t end = std::min(info.find('\n', at), info.size());
        const std::string line = info.substr(at, end - at);
        if (line.starts_with("Pages:")) {
            printed.pages = std::stoi(line.substr(6));
        } else if (line.starts_with("Page size:")) {
            printed.size = line.substr(10);
        }
        at = end + 1;
    }
    output_of("pdftoppm -r 70 -png " + shell_quoted(pdf) + " " +
              shell_quoted(dir / (name + "-" + paper)));
    return printed;
}

// The longest report there can be: a 200-character name, a month of six calendar rows (August
// 2026 begins on a Saturday and has 31 days), a week of play in every one of the 8 weeks, more
// sessions than the table lists and the line about a file read in part.
RecordsSummary longest_summary() {
    RecordFiles files;
    files.session_file = SESSIONS;
    files.game_key = Game::SESSION_NAME;
    files.levels_file = LEVELS;
    files.player_names = {
        {std::string(DEFAULT_PLAYER),
         std::string(60, 'W') + "가나다라마바사아자차카타파하" + std::string(126, 'x')}};
    std::string sessions(SESSION_HEADER);
    std::string levels = LEVELS_HEADER;
    for (int day = 1; day <= 31; ++day) {
        char start[32];
        std::snprintf(start, sizeof start, "2026-08-%02d 10:00:00", day);
        std::string session_start = start;
        session_start[10] = 'T';
        sessions += session_row(session_start, 1500, 60, day % 5);
        for (int level = 1; level <= 6; ++level) {
            levels += std::string(start) + ",기본," + std::to_string(level) + "," +
                      std::to_string(2 + level / 3) + ",8,10," + std::to_string(level % 3) +
                      ",예,100\r\n";
        }
    }
    RecordsSummary summary = summarize_records({sessions}, {levels}, files, "2026-08-31");
    summary.newest_only = true;
    return summary;
}

std::vector<PlayerOverview> twelve_players() {
    std::vector<PlayerOverview> players;
    for (int i = 0; i < 12; ++i) {
        PlayerOverview player;
        player.id = "p" + std::to_string(i);
        player.name =
            i == 0 ? std::string(200, 'x') : "이용자 " + std::to_string(i) + "님의 긴 이름";
        player.last_played = "2026-12-19";
        player.week_sessions = 7;
        player.week_seconds = 7LL * 1500;
        player.month_sessions = 19;
        player.month_seconds = 19LL * 1500;
        player.highest_level = 20;
        for (int w = 0; w < RECORD_WEEKS; ++w) {
            WeekLine week;
            week.accuracy = {0, 100, 10, 40, 30 + w};
            player.weeks.push_back(week);
        }
        players.push_back(player);
    }
    return players;
}

}  // namespace

TEST(ReportPrint, EachReportIsOnePageOfA4AndOfLetter) {
    const fs::path dir = fs::path(DALVO_PRINT_DIR);
    fs::create_directories(dir);
    const fs::path root = dir / "records";
    fs::remove_all(root);
    write_week(root / "logs", root / "fallback");
    RecordFiles files;
    files.dirs = {root / "logs", root / "fallback"};
    files.session_file = SESSIONS;
    files.game_key = Game::SESSION_NAME;
    files.levels_file = LEVELS;
    const std::vector<std::pair<std::string, std::string>> reports = {
        {"week", records_report_html(read_records(files, "2026-12-19"))},
        {"longest", records_report_html(longest_summary())},
        {"everyone", players_report_html(twelve_players(), "2026-12-19")},
    };
    for (const auto& [name, html] : reports) {
        for (const std::string paper : {"A4", "Letter"}) {
            const std::string printed_as = name + "-" + std::string(paper);
            SCOPED_TRACE(printed_as);
            const Printed printed = print(html, dir, name, paper);
            EXPECT_EQ(printed.pages, 1);
            EXPECT_NE(printed.size.find(paper == "A4" ? "(A4)" : "(letter)"), std::string::npos)
                << printed.size;
            EXPECT_TRUE(fs::exists(dir / (printed_as + "-1.png")));
        }
    }
}

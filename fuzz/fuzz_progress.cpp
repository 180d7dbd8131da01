// The progress record read back from whatever text its file holds. Any text is taken without
// fault as some record: what it gives is written and read back unchanged, its level to continue
// lies within the game's levels, and a level reached afterwards never takes the level kept back
// unless the game was finished. The file storage hands back the text it was given.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "constants.h"
#include "records/progress.h"
#include "reference_codecs.h"

using reference::expect;

namespace {

const std::filesystem::path& record_file() {
    static const std::filesystem::path file = [] {
        const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                          ("dalvo_fuzz_progress_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        return dir / PROGRESS_FILE_NAME;
    }();
    return file;
}

void check_levels(const Progress& progress) {
    for (const auto& [player, reached] : progress.players) {
        expect(reached.level >= 1 && reached.level <= TOTAL_LEVELS, "a level outside the game");
        expect(reached.finished || reached.level >= 2, "an unfinished level 1 kept");
    }
    if (const auto level = progress.level_to_continue(DEFAULT_PLAYER)) {
        expect(*level >= 2 && *level <= TOTAL_LEVELS, "a level to continue outside the game");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const int reached = in.ConsumeIntegralInRange<int>(1, TOTAL_LEVELS);
    const bool finished = in.ConsumeBool();
    const std::string text = in.ConsumeRemainingBytesAsString();

    const Progress progress = parse_progress(text);
    check_levels(progress);
    const std::string written = progress_json(progress);
    expect(parse_progress(written) == progress, "a record read back differs");

    // A level reached later: kept, or below the unfinished level kept, which stays.
    Progress later = progress;
    later.reach(DEFAULT_PLAYER, reached, finished);
    check_levels(later);
    const auto before = progress.players.find(DEFAULT_PLAYER);
    const auto after = later.players.find(DEFAULT_PLAYER);
    if (before != progress.players.end() && !before->second.finished && !finished) {
        expect(after->second.level == std::max(before->second.level, reached),
               "a game started again took the level kept back");
    }
    if (finished) {
        expect(later.level_to_continue(DEFAULT_PLAYER) == std::nullopt,
               "a finished game left something to continue");
    }

    // The file's round trip syncs to the disk, which is slow: for one input in twenty.
    if (reached == TOTAL_LEVELS) {
        const ProgressStorage storage = progress_file_storage(record_file);
        expect(storage.write(text), "the record file was not written");
        expect(storage.read() == text, "the record file gave back another text");
    }
    return 0;
}

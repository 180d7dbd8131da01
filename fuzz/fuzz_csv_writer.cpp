// The session log's CSV writing. Any field text, quoted by `csv_field` and put in a row, is read
// back unchanged by an RFC 4180 reader written here; a field is quoted exactly when it holds a
// comma, a quote, a CR or an LF. The same holds for whole session rows written to a file by the
// logger, with texts in its status and language columns and any counter values.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "reference_codecs.h"
#include "shared_session_logger.h"

using reference::expect;

namespace {

using Record = std::vector<std::string>;

// RFC 4180: records end in CR LF; a field is either plain (no comma, quote, CR or LF) or quoted,
// with a doubled quote standing for one. Anything else is refused.
std::optional<std::vector<Record>> read_csv(std::string_view text) {
    std::vector<Record> records;
    std::size_t pos = 0;
    while (pos < text.size()) {
        Record record;
        while (true) {
            std::string field;
            if (pos < text.size() && text[pos] == '"') {
                ++pos;
                while (true) {
                    if (pos >= text.size()) {
                        return std::nullopt;
                    }
                    if (text[pos] == '"') {
                        if (pos + 1 < text.size() && text[pos + 1] == '"') {
                            field += '"';
                            pos += 2;
                            continue;
                        }
                        ++pos;
                        break;
                    }
                    field += text[pos++];
                }
            } else {
                while (pos < text.size() && text[pos] != ',' && text[pos] != '\r' &&
                       text[pos] != '\n') {
                    if (text[pos] == '"') {
                        return std::nullopt;
                    }
                    field += text[pos++];
                }
            }
            record.push_back(std::move(field));
            if (pos < text.size() && text[pos] == ',') {
                ++pos;
                continue;
            }
            if (text.substr(pos, 2) != "\r\n") {
                return std::nullopt;
            }
            pos += 2;
            break;
        }
        records.push_back(std::move(record));
    }
    return records;
}

bool needs_quotes(const std::string& field) {
    for (const char c : field) {
        if (c == ',' || c == '"' || c == '\r' || c == '\n') {
            return true;
        }
    }
    return false;
}

std::filesystem::path log_dir;

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "dalvo_fuzz_csv.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        reference::fail("no temporary directory");
    }
    log_dir = pattern;
    std::atexit([] {
        std::error_code error;
        std::filesystem::remove_all(log_dir, error);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    Record fields(in.ConsumeIntegralInRange<std::size_t>(1, 5));
    for (std::string& field : fields) {
        field = in.ConsumeRandomLengthString(64);
    }
    std::string row;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string written = csv_field(fields[i]);
        expect((written != fields[i]) == needs_quotes(fields[i]),
               "a field is quoted without need, or not quoted with need");
        row += (i > 0 ? "," : "") + written;
    }
    row += "\r\n";
    const std::optional<std::vector<Record>> read = read_csv(row);
    expect(read && read->size() == 1 && read->front() == fields, "a row does not read back");

    // A whole session row through the logger and the file.
    const std::string status = in.ConsumeRandomLengthString(32);
    const std::string language = in.ConsumeRandomLengthString(16);
    const long long correct = in.ConsumeIntegral<long long>();
    const long long score = in.ConsumeIntegral<long long>();
    SessionLogger logger("fuzz,\"key\"", log_dir);
    logger.clock = [] { return LocalTime{}; };
    std::filesystem::remove(logger.file_path());
    logger.start(language);
    logger.set_metric("correct_actions", correct);
    logger.set_metric("score", score);
    logger.finish(status);
    expect(!logger.active, "the row was not written");
    const std::optional<std::vector<Record>> file = read_csv(read_file(logger.file_path()));
    expect(file && file->size() == 2, "the session file is not a header and one row");
    const Record expected{"fuzz,\"key\"",
                          status,
                          "1970-01-01T00:00:00",
                          "1970-01-01T00:00:00",
                          "0",
                          language,
                          "0",
                          std::to_string(correct),
                          "0",
                          "0",
                          "0",
                          std::to_string(score)};
    expect(file->at(0).size() == 12 && file->at(1) == expected, "the session row changed");
    return 0;
}

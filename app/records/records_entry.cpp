/*
 * Chooses what to open by comparing the times files were last written, asking the disk anew on
 * each call and keeping nothing between calls. The search runs over the folders for the report
 * first, and for the session log only when no report turns up. A found report is returned as a
 * file, while a found log yields its folder.
 */
#include "records/records_entry.h"

#include <system_error>

namespace {

// The time `path` was last written, if it is a regular file.
std::optional<std::filesystem::file_time_type> written_at(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return std::nullopt;
    }
    // The file can vanish after the check above; the error then counts as no file.
    const auto time = std::filesystem::last_write_time(path, error);
    return error ? std::nullopt : std::optional(time);
}

// The newest file of that name in `folders`; the earlier folder wins a tie.
std::optional<std::filesystem::path> newest(const std::vector<std::filesystem::path>& folders,
                                            std::string_view name) {
    std::optional<std::filesystem::path> found;
    std::optional<std::filesystem::file_time_type> found_at;
    for (const std::filesystem::path& folder : folders) {
        const std::filesystem::path file = folder / name;
        const auto time = written_at(file);
        if (time && (!found_at || *time > *found_at)) {
            found = file;
            found_at = time;
        }
    }
    return found;
}

}  // namespace

std::optional<std::filesystem::path> records_to_open(
    const std::vector<std::filesystem::path>& log_folders) {
    if (auto report = newest(log_folders, RECORDS_REPORT_FILE_NAME)) {
        return report;
    }
    if (const auto log = newest(log_folders, RECORDS_SESSION_LOG_FILE_NAME)) {
        return log->parent_path();
    }
    for (const std::filesystem::path& folder : log_folders) {
        // With an error code, a folder that cannot be queried is passed over instead of throwing.
        std::error_code error;
        if (std::filesystem::is_directory(folder, error)) {
            return folder;
        }
    }
    return std::nullopt;
}

// Reading back a file the program wrote itself, without trusting what now lies at its path: a
// link is not followed, only a regular file is read (never a named pipe, which would wait for a
// writer, nor a device such as /dev/zero, which never ends), and never more than a cap, however
// large the file is or grows while it is read.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

// What a file larger than the cap gives.
enum class OverCap {
    refuse,     // nothing, as for a file that is not ours
    keep_tail,  // its last `cap` bytes: the newest rows of a file that is appended to
};

struct FileText {
    std::string text;
    // The start of the file was left out (`OverCap::keep_tail`); `text` may begin mid-line.
    bool cut = false;
};

inline constexpr std::size_t READ_CAP_BYTES = std::size_t{32} * 1024 * 1024;

// The file's bytes; nothing when it is missing, a link, not a regular file, unreadable, or over
// the cap with `OverCap::refuse`.
std::optional<FileText> read_regular_file(const std::filesystem::path& file,
                                          std::size_t cap = READ_CAP_BYTES,
                                          OverCap over_cap = OverCap::refuse);

/*
 * Replaces a file by way of a staging file: write_aside draws a name, stage creates and fills that
 * file, and move_over renames it into place. Each platform branch supplies its own OwnedFile,
 * write_all, stage and move_over, so write_aside and remove_stale_files are written once below
 * them. Staged carries the distinction the retry loop needs: a taken name is worth another draw,
 * any other failure ends the attempt.
 */
#include "file_io.h"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <algorithm>
#include <system_error>
#include <vector>

#include "utf8_path.h"

namespace {

// The staging file could not be made because its name is taken, or for another reason.
enum class Staged { written, name_taken, failed };

}  // namespace

#if defined(_WIN32)

bool OwnedFile::valid() const {
    return file_ != INVALID_HANDLE_VALUE && file_ != nullptr;
}

bool OwnedFile::close() {
    const bool closed = !valid() || CloseHandle(file_);
    // Forgetting the handle makes a second close, such as the destructor's, a no-op that returns
    // true.
    file_ = INVALID_HANDLE_VALUE;
    return closed;
}

bool write_all(NativeFile file, std::string_view text) {
    while (!text.empty()) {
        // WriteFile takes a 32-bit count, so the text goes in pieces of at most 1 GiB; 2.5 GiB
        // needs at least three writes.
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1 << 30));
        DWORD written = 0;
        if (!WriteFile(file, text.data(), want, &written, nullptr) || written == 0) {
            return false;
        }
        text.remove_prefix(written);
    }
    return true;
}

namespace {

Staged stage(const std::filesystem::path& staging, std::string_view text, FileAccess) {
    OwnedFile out(CreateFileW(staging.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out.valid()) {
        return GetLastError() == ERROR_FILE_EXISTS ? Staged::name_taken : Staged::failed;
    }
    const bool whole = write_all(out.get(), text) && FlushFileBuffers(out.get());
    // close() comes first so that it runs even after a failed write: the file was opened without
    // sharing, and DeleteFileW would fail while the handle is open.
    if (!out.close() || !whole) {
        DeleteFileW(staging.c_str());
        return Staged::failed;
    }
    return Staged::written;
}

bool move_over(const std::filesystem::path& staging, const std::filesystem::path& file) {
    return MoveFileExW(staging.c_str(), file.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace

#else

bool OwnedFile::valid() const {
    return file_ >= 0;
}

bool OwnedFile::close() {
    const bool closed = file_ < 0 || ::close(file_) == 0;
    file_ = -1;
    return closed;
}

bool write_all(NativeFile file, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(file, text.data(), text.size());
        // A signal arrived before any byte was written, so the same bytes are tried again.
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // Zero counts as failure too, since the text would not shrink and the loop might never
        // end.
        if (written <= 0) {
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

namespace {

Staged stage(const std::filesystem::path& staging, std::string_view text, FileAccess access) {
    // Made with its final permissions, so that a secret in it is never readable by others even
    // for a moment.
    const mode_t mode = access == FileAccess::owner_only ? 0600 : 0644;
    OwnedFile out(
        ::open(staging.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!out.valid()) {
        return errno == EEXIST ? Staged::name_taken : Staged::failed;
    }
    // Synced before it replaces the file, so that a power cut after the rename finds the new
    // text, not an empty file.
    const bool whole = write_all(out.get(), text) && ::fsync(out.get()) == 0;
    if (!out.close() || !whole) {
        ::unlink(staging.c_str());
        return Staged::failed;
    }
    return Staged::written;
}

bool move_over(const std::filesystem::path& staging, const std::filesystem::path& file) {
    // rename swaps the name in one step but cannot cross file systems, so the staging file must
    // lie on the same one as its target.
    if (::rename(staging.c_str(), file.c_str()) != 0) {
        return false;
    }
    // The folder holds the rename itself.
    const OwnedFile dir(::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid()) {
        ::fsync(dir.get());
    }
    return true;
}

}  // namespace

#endif

bool write_aside(const std::filesystem::path& file, std::string_view text,
                 const std::function<std::filesystem::path()>& staging_name, FileAccess access) {
    constexpr int ATTEMPTS = 4;
    // Starting as name_taken lets the first attempt in; after that only a collision repeats the
    // loop, up to four draws.
    Staged staged = Staged::name_taken;
    std::filesystem::path staging;
    for (int attempt = 0; attempt < ATTEMPTS && staged == Staged::name_taken; ++attempt) {
        staging = staging_name();
        staged = stage(staging, text, access);
    }
    if (staged != Staged::written) {
        return false;
    }
    // A failed stage deletes what it made, so only a failed move leaves a staging file to remove
    // here.
    if (!move_over(staging, file)) {
        std::error_code ignored;
        std::filesystem::remove(staging, ignored);
        return false;
    }
    return true;
}

void remove_stale_files(const std::filesystem::path& dir,
                        const std::function<bool(std::string_view name)>& ours,
                        std::chrono::seconds age) {
    std::error_code error;
    const auto now = std::filesystem::file_time_type::clock::now();
    // Paths are gathered first and removed after the walk, so the folder is not changed under its
    // iterator.
    std::vector<std::filesystem::path> stale;
    for (std::filesystem::directory_iterator entry(dir, error), end; !error && entry != end;
         entry.increment(error)) {
        std::error_code ignored;
        // symlink_status does not follow links, so a link is skipped even when it points to a
        // regular file.
        if (ours(utf8_of(entry->path().filename())) &&
            entry->symlink_status(ignored).type() == std::filesystem::file_type::regular &&
            now - entry->last_write_time(ignored) > age) {
            stale.push_back(entry->path());
        }
    }
    // One failed removal does not stop the rest.
    for (const std::filesystem::path& file : stale) {
        std::filesystem::remove(file, error);
    }
}

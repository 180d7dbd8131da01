// The few careful file operations every writer of the game's files shares: a file that closes
// itself, a write of every byte, and writing a file aside and renaming it over the old one, so
// that a reader (or a power cut) finds the old text or the new, never half of one.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string_view>

#if defined(_WIN32)
using NativeFile = void*;  // a HANDLE, without windows.h in every includer
#else
using NativeFile = int;
#endif

// An open file, closed when it goes.
class OwnedFile {
public:
    explicit OwnedFile(NativeFile file) : file_(file) {}
    OwnedFile(const OwnedFile&) = delete;
    OwnedFile& operator=(const OwnedFile&) = delete;
    ~OwnedFile() { close(); }
    bool valid() const;
    NativeFile get() const { return file_; }
    // False when the data did not reach the file after all (a network file system says so here).
    bool close();

private:
    NativeFile file_;
};

// Every byte of `text`, however many writes it takes.
bool write_all(NativeFile file, std::string_view text);

// Replaces `file` with `text`: written into a new file beside it under a name from `staging_name`
// (made exclusively, so a file or a link already there is never written through; a name taken is
// drawn again a few times), flushed to the disk, renamed over `file`, and the folder flushed for
// the rename. False when any step fails; the staging file is then gone and `file` as it was.
// `owner_only` makes the file readable by its user alone (on POSIX systems; elsewhere it is as
// any other).
enum class FileAccess { everyone_reads, owner_only };
bool write_aside(const std::filesystem::path& file, std::string_view text,
                 const std::function<std::filesystem::path()>& staging_name,
                 FileAccess access = FileAccess::everyone_reads);

// Removes the plain files of `dir` that `ours` claims by name and that are older than `age`:
// staging files left by writes cut short, which no write still under way can be using.
void remove_stale_files(const std::filesystem::path& dir,
                        const std::function<bool(std::string_view name)>& ours,
                        std::chrono::seconds age);

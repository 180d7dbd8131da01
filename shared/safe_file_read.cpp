#include "safe_file_read.h"

#include "file_io.h"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <algorithm>
#include <cstdint>

namespace {

// Where to start reading a file of `size` bytes, and how much to read; nothing when refused.
struct Span {
    std::uint64_t offset = 0;
    std::size_t length = 0;
    bool cut = false;
};

std::optional<Span> span_of(std::uint64_t size, std::size_t cap, OverCap over_cap) {
    if (size <= cap) {
        return Span{0, static_cast<std::size_t>(size), false};
    }
    if (over_cap == OverCap::refuse) {
        return std::nullopt;
    }
    return Span{size - cap, cap, true};
}

}  // namespace

#if defined(_WIN32)

namespace {

HANDLE open_for_reading(const std::filesystem::path& file, DWORD flags) {
    // The sharing lets a spreadsheet program keep the file open meanwhile.
    return CreateFileW(file.c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, flags, nullptr);
}

}  // namespace

std::optional<FileText> read_regular_file(const std::filesystem::path& file, std::size_t cap,
                                          OverCap over_cap) {
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link (a symbolic link, a junction) itself, which its
    // tag then refuses.
    OwnedFile unfollowed(open_for_reading(file, FILE_FLAG_OPEN_REPARSE_POINT));
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!unfollowed.valid() ||
        !GetFileInformationByHandleEx(unfollowed.get(), FileAttributeTagInfo, &tag, sizeof tag) ||
        (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return std::nullopt;
    }
    const bool reparse = (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (reparse && IsReparseTagNameSurrogate(tag.ReparseTag)) {
        return std::nullopt;
    }
    // A reparse point of another kind (a file of a OneDrive folder, say) holds its own data, which
    // it gives when opened plainly.
    OwnedFile plain(reparse ? open_for_reading(file, FILE_ATTRIBUTE_NORMAL) : INVALID_HANDLE_VALUE);
    const HANDLE in = reparse ? plain.get() : unfollowed.get();
    BY_HANDLE_FILE_INFORMATION info{};
    if (in == INVALID_HANDLE_VALUE || GetFileType(in) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(in, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return std::nullopt;
    }
    const std::uint64_t size =
        (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    const auto span = span_of(size, cap, over_cap);
    if (!span) {
        return std::nullopt;
    }
    LARGE_INTEGER offset{};
    offset.QuadPart = static_cast<LONGLONG>(span->offset);
    if (!SetFilePointerEx(in, offset, nullptr, FILE_BEGIN)) {
        return std::nullopt;
    }
    FileText result{std::string(span->length, '\0'), span->cut};
    std::size_t got = 0;
    while (got < span->length) {
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(span->length - got, 1 << 20));
        DWORD read = 0;
        if (!ReadFile(in, result.text.data() + got, want, &read, nullptr)) {
            return std::nullopt;
        }
        if (read == 0) {
            break;
        }
        got += read;
    }
    result.text.resize(got);
    return result;
}

#else

std::optional<FileText> read_regular_file(const std::filesystem::path& file, std::size_t cap,
                                          OverCap over_cap) {
    // O_NONBLOCK: opening a named pipe would otherwise wait for a writer before fstat can refuse
    // it. O_NOFOLLOW: a link at the path is refused, whatever it points to.
    OwnedFile in(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!in.valid() || fstat(in.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
        return std::nullopt;
    }
    const auto span = span_of(static_cast<std::uint64_t>(info.st_size), cap, over_cap);
    if (!span) {
        return std::nullopt;
    }
    // The length known now bounds the read, so a file that grows meanwhile costs no more.
    FileText result{std::string(span->length, '\0'), span->cut};
    std::size_t got = 0;
    while (got < span->length) {
        const ssize_t read = ::pread(in.get(), result.text.data() + got, span->length - got,
                                     static_cast<off_t>(span->offset + got));
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read < 0) {
            return std::nullopt;
        }
        if (read == 0) {
            break;
        }
        got += static_cast<std::size_t>(read);
    }
    result.text.resize(got);
    return result;
}

#endif

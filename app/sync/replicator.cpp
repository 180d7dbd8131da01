#include "sync/replicator.h"

#include <algorithm>
#include <random>
#include <unordered_set>
#include <utility>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "file_io.h"
#include "safe_file_read.h"

namespace {

// Five years of a centre's rows that never reached the server stay well below this.
constexpr std::size_t OUTBOX_CAP = std::size_t{128} * 1024 * 1024;

std::string failure_text(const HttpReply& reply) {
    using Failure = HttpReply::Failure;
    switch (reply.failure) {
        case Failure::unreachable:
            return "서버에 닿지 않습니다. 인터넷 연결과 서버 주소를 살펴봐 주세요.";
        case Failure::certificate:
            return "서버의 인증서를 믿을 수 없습니다. 주소와 서버의 인증서를 살펴봐 주세요.";
        case Failure::too_large:
            return "서버의 답을 알아볼 수 없습니다.";
        case Failure::cancelled:
        case Failure::none:
            break;
    }
    if (reply.status == 401 || reply.status == 403) {
        return "사용자 이름이나 비밀번호가 맞지 않습니다.";
    }
    if (reply.status == 404) {
        return "서버에 그 데이터베이스가 없습니다.";
    }
    return "서버가 기록을 받지 못했습니다 (응답 " + std::to_string(reply.status) + ").";
}

}  // namespace

std::vector<CouchDoc> read_outbox(const std::filesystem::path& file) {
    std::vector<CouchDoc> docs;
    const auto text = read_regular_file(file, OUTBOX_CAP, OverCap::keep_tail);
    if (!text) {
        return docs;
    }
    std::unordered_set<std::string> ids;
    std::string_view rest = text->text;
    bool first = true;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        if (end == std::string_view::npos) {
            break;  // a line cut short by a write that never finished
        }
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        if (std::exchange(first, false) && text->cut) {
            continue;
        }
        const std::size_t tab = line.find('\t');
        if (tab == 0 || tab == std::string_view::npos || line.size() < tab + 3 ||
            line[tab + 1] != '{' || line.back() != '}') {
            continue;
        }
        std::string id(line.substr(0, tab));
        if (ids.insert(id).second) {
            docs.push_back({std::move(id), std::string(line.substr(tab + 1))});
        }
    }
    return docs;
}

bool write_outbox(const std::filesystem::path& file, const std::vector<CouchDoc>& docs) {
    std::string text;
    for (const CouchDoc& doc : docs) {
        text += doc.id + '\t' + doc.json + '\n';
    }
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    return write_aside(file, text, [&file] {
        std::filesystem::path aside = file;
        aside += ".tmp" + std::to_string(std::random_device{}());
        return aside;
    });
}

namespace {

#if defined(_WIN32)
// Held while a game changes the outbox file: two games running at once on one device share it,
// and each reads it afresh under the lock, so neither writes over what the other added.
class OutboxLock {
public:
    explicit OutboxLock(const std::filesystem::path& outbox_file) {
        std::filesystem::path lock_file = outbox_file;
        lock_file += ".lock";
        file_ = CreateFileW(lock_file.c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file_ != INVALID_HANDLE_VALUE) {
            OVERLAPPED whole{};
            locked_ = LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &whole) != 0;
        }
    }
    OutboxLock(const OutboxLock&) = delete;
    OutboxLock& operator=(const OutboxLock&) = delete;
    ~OutboxLock() {
        if (file_ != INVALID_HANDLE_VALUE) {
            if (locked_) {
                OVERLAPPED whole{};
                UnlockFileEx(file_, 0, 1, 0, &whole);
            }
            CloseHandle(file_);
        }
    }

private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
    bool locked_ = false;
};

// Adds the documents at the end of the outbox file, whose lock the caller holds; false when they
// could not be. A line that a write cut short is ended first, so that it spoils no other.
bool append_to_outbox(const std::filesystem::path& file, const std::vector<CouchDoc>& docs) {
    // A link or a junction in the outbox's place is opened as itself, and then refused.
    OwnedFile out(CreateFileW(file.c_str(), GENERIC_READ | FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                              nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    LARGE_INTEGER size{};
    if (!out.valid() || !GetFileInformationByHandle(out.get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
        !GetFileSizeEx(out.get(), &size)) {
        return false;
    }
    std::string text;
    if (size.QuadPart > 0) {
        char last = '\n';
        DWORD read = 0;
        OVERLAPPED at{};
        const auto end = static_cast<ULONGLONG>(size.QuadPart - 1);
        at.Offset = static_cast<DWORD>(end & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>(end >> 32);
        if (ReadFile(out.get(), &last, 1, &read, &at) && read == 1 && last != '\n') {
            text += '\n';
        }
    }
    for (const CouchDoc& doc : docs) {
        text += doc.id + '\t' + doc.json + '\n';
    }
    return write_all(out.get(), text) && FlushFileBuffers(out.get()) && out.close();
}
#else
// Held while a game changes the outbox file: two games running at once on one device share it,
// and each reads it afresh under the lock, so neither writes over what the other added.
class OutboxLock {
public:
    explicit OutboxLock(const std::filesystem::path& outbox_file) {
        std::filesystem::path lock_file = outbox_file;
        lock_file += ".lock";
        fd_ = open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ >= 0) {
            while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    OutboxLock(const OutboxLock&) = delete;
    OutboxLock& operator=(const OutboxLock&) = delete;
    ~OutboxLock() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }

private:
    int fd_ = -1;
};

// Adds the documents at the end of the outbox file, whose lock the caller holds; false when they
// could not be. A line that a write cut short is ended first, so that it spoils no other.
bool append_to_outbox(const std::filesystem::path& file, const std::vector<CouchDoc>& docs) {
    OwnedFile out(open(file.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    struct stat status {};
    if (!out.valid() || fstat(out.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    std::string text;
    char last = '\n';
    if (status.st_size > 0 && pread(out.get(), &last, 1, status.st_size - 1) == 1 && last != '\n') {
        text += '\n';
    }
    for (const CouchDoc& doc : docs) {
        text += doc.id + '\t' + doc.json + '\n';
    }
    return write_all(out.get(), text) && fdatasync(out.get()) == 0 && out.close();
}

#endif

}  // namespace

Replicator::Replicator(Options options) : options_(std::move(options)) {
    status_.last_error = options_.refusal;
    // Read before the thread starts, so that the status counts what waits from the first.
    outbox_ = read_outbox(options_.outbox_file);
    status_.waiting = outbox_.size();
    thread_ = std::thread([this] { run(); });
}

Replicator::~Replicator() {
    stop();
}

void Replicator::stop() {
    if (!thread_.joinable()) {
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    cancel_ = true;
    wake_.notify_all();
    thread_.join();
}

void Replicator::add(std::vector<CouchDoc> docs) {
    if (docs.empty()) {
        return;
    }
    // Written ahead at once, a few lines at the end of a small local file, so that a game ended
    // right after (killed, or its display gone) still has them for its next run.
    std::error_code error;
    std::filesystem::create_directories(options_.outbox_file.parent_path(), error);
    {
        // Counted while the file's lock is held, so that the thread, which reads the file under
        // it, never counts these documents twice: once read, and once as added since.
        const OutboxLock outbox_lock(options_.outbox_file);
        const bool kept = append_to_outbox(options_.outbox_file, docs);
        const std::lock_guard lock(mutex_);
        status_.waiting += docs.size();
        if (kept) {
            appended_ += docs.size();
            reload_ = true;
        } else {
            for (CouchDoc& doc : docs) {
                incoming_.push_back(std::move(doc));
            }
        }
    }
    wake_.notify_all();
}

void Replicator::sync_now() {
    {
        const std::lock_guard lock(mutex_);
        now_asked_ = true;
    }
    wake_.notify_all();
}

ReplicationStatus Replicator::status() const {
    const std::lock_guard lock(mutex_);
    return status_;
}

void Replicator::change_outbox(const std::function<bool(std::vector<CouchDoc>& docs)>& change) {
    std::error_code error;
    std::filesystem::create_directories(options_.outbox_file.parent_path(), error);
    const OutboxLock lock(options_.outbox_file);
    std::vector<CouchDoc> docs = read_outbox(options_.outbox_file);
    {
        const std::lock_guard status_lock(mutex_);
        appended_ = 0;
    }
    if (change(docs) && !write_outbox(options_.outbox_file, docs)) {
        const std::lock_guard status_lock(mutex_);
        status_.last_error = "보낼 기록을 이 기기에 적어 둘 수 없습니다.";
        // Kept in memory at least, to be sent while the game runs.
        change(outbox_);
        return;
    }
    outbox_ = std::move(docs);
}

void Replicator::take_incoming(std::unique_lock<std::mutex>& lock) {
    std::vector<CouchDoc> incoming = std::exchange(incoming_, {});
    const bool reload = std::exchange(reload_, false);
    lock.unlock();
    if (!incoming.empty() || reload) {
        change_outbox([&incoming](std::vector<CouchDoc>& docs) {
            std::unordered_set<std::string> ids;
            for (const CouchDoc& doc : docs) {
                ids.insert(doc.id);
            }
            bool grew = false;
            for (const CouchDoc& doc : incoming) {
                if (ids.insert(doc.id).second) {
                    docs.push_back(doc);
                    grew = true;
                }
            }
            return grew;
        });
    }
    lock.lock();
    status_.waiting = outbox_.size() + incoming_.size() + appended_;
}

void Replicator::send_batch(std::unique_lock<std::mutex>& lock) {
    const std::size_t count = std::min(options_.batch_size, outbox_.size());
    std::vector<const CouchDoc*> batch;
    for (std::size_t i = 0; i < count; ++i) {
        batch.push_back(&outbox_[i]);
    }
    lock.unlock();
    const HttpRequest request{bulk_docs_url(options_.settings), options_.settings.user,
                              options_.settings.password, bulk_docs_body(batch)};
    const HttpReply reply = options_.post(request, [this] { return cancel_.load(); });
    if (reply.failure == HttpReply::Failure::cancelled) {
        lock.lock();
        return;
    }
    std::string error;
    std::size_t stored = 0;
    const bool answered =
        reply.failure == HttpReply::Failure::none && (reply.status == 200 || reply.status == 201);
    const auto results = answered ? parse_bulk_reply(reply.body) : std::nullopt;
    if (results) {
        std::unordered_set<std::string> held;
        for (const BulkResult& result : *results) {
            if (result.stored()) {
                held.insert(result.id);
            }
        }
        for (const CouchDoc* doc : batch) {
            stored += held.contains(doc->id) ? 1 : 0;
        }
        if (stored > 0) {
            change_outbox([&held](std::vector<CouchDoc>& docs) {
                return std::erase_if(
                           docs, [&](const CouchDoc& doc) { return held.contains(doc.id); }) > 0;
            });
        }
        if (stored < count) {
            error = "서버가 기록 몇 개를 받지 않았습니다. 다시 보내 보겠습니다.";
        }
    } else if (answered) {
        error = "서버의 답을 알아볼 수 없습니다.";
    } else {
        error = failure_text(reply);
    }
    lock.lock();
    status_.stored += stored;
    status_.waiting = outbox_.size() + incoming_.size() + appended_;
    if (stored > 0) {
        status_.last_success = options_.now ? options_.now() : std::string();
    }
    status_.last_error = error;
    if (error.empty()) {
        delay_ = std::chrono::milliseconds(0);
        next_try_.reset();
        return;
    }
    ++status_.retries;
    delay_ = delay_.count() == 0 ? options_.first_retry : std::min(delay_ * 2, options_.last_retry);
    next_try_ = std::chrono::steady_clock::now() + delay_;
}

void Replicator::run() {
    std::unique_lock lock(mutex_);
    take_incoming(lock);
    const auto woken = [this] { return stopping_ || now_asked_ || reload_ || !incoming_.empty(); };
    while (!stopping_) {
        if (!options_.refusal.empty() || outbox_.empty()) {
            wake_.wait(lock, woken);
            now_asked_ = false;
        } else if (next_try_ && !now_asked_ && std::chrono::steady_clock::now() < *next_try_) {
            wake_.wait_until(lock, *next_try_, woken);
        } else {
            now_asked_ = false;
            send_batch(lock);
        }
        take_incoming(lock);
    }
    // What was handed over while the last of it was being written.
    take_incoming(lock);
}

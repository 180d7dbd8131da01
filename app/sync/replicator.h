// Sends the rows the game writes to the centre's database, on a thread of its own, so that no
// frame ever waits for the network. Rows wait in a small outbox file beside the progress file
// until the server has said it holds them; a row it held already ("conflict") counts as held.
// A failed send is tried again later and later (up to a few minutes), a "지금 맞추기" at once.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sync/couch_docs.h"
#include "sync/couch_settings.h"

struct HttpRequest {
    std::string url;
    std::string user;
    std::string password;
    std::string body;
    // A GET has no body: the centre's view reads the database's pages with one.
    enum class Method { post, get };
    Method method = Method::post;
};

struct HttpReply {
    enum class Failure {
        none,         // the server answered; `status` and `body` say what
        unreachable,  // no connection, or it broke or stalled
        certificate,  // the server's certificate could not be trusted
        too_large,    // the answer grew past what a batch's answer can be
        cancelled,    // the game is ending
    };
    Failure failure = Failure::none;
    long status = 0;
    std::string body;
};

// The most of an answer a POST takes in: a `_bulk_docs` answer names each document of the batch in
// a line or so, and anything longer is a server gone wrong.
inline constexpr std::size_t HTTP_REPLY_CAP = std::size_t{4} * 1024 * 1024;

// One POST of JSON (or a GET); `cancelled` turns true when the game ends, and the request should
// then stop.
using HttpPost =
    std::function<HttpReply(const HttpRequest& request, const std::function<bool()>& cancelled)>;

// What the settings screen shows of the replication: a plain value.
struct ReplicationStatus {
    // When the server last took a batch, YYYY-MM-DDTHH:MM:SS local time; empty for never.
    std::string last_success;
    // Rows not yet held by the server.
    std::size_t waiting = 0;
    // Rows the server has said it holds since the game started.
    std::size_t stored = 0;
    // Sends that failed and were tried again since the game started.
    int retries = 0;
    // Why the last send failed, in plain Korean; empty when it went well.
    std::string last_error;
    bool operator==(const ReplicationStatus&) const = default;
};

class Replicator {
public:
    struct Options {
        CouchSettings settings;
        // The settings could not be used: the rows are kept in the outbox and nothing is sent.
        std::string refusal;
        std::filesystem::path outbox_file;
        HttpPost post;
        std::function<std::string()> now;
        std::chrono::milliseconds first_retry{2000};
        std::chrono::milliseconds last_retry{std::chrono::minutes(5)};
        std::size_t batch_size = 500;
    };

    explicit Replicator(Options options);
    Replicator(const Replicator&) = delete;
    Replicator& operator=(const Replicator&) = delete;
    // Keeps in the outbox what is not sent yet, ends a send under way, and waits for the thread.
    ~Replicator();

    // Ends the thread before the game itself ends, as the destructor would: a send under way is
    // abandoned. Rows added afterwards still reach the outbox file, for the next run.
    void stop();

    // Hands over documents to send: written to the outbox file at once, sent later.
    void add(std::vector<CouchDoc> docs);
    // Tries at once, whatever the wait after the last failure.
    void sync_now();
    ReplicationStatus status() const;

private:
    void run();
    // Takes in what `add` handed over, keeping each id once, and writes the outbox when it grew.
    void take_incoming(std::unique_lock<std::mutex>& lock);
    // Applies `change` to the outbox file as it is now, under its lock, and writes it back when
    // `change` says it changed anything.
    void change_outbox(const std::function<bool(std::vector<CouchDoc>& docs)>& change);
    void send_batch(std::unique_lock<std::mutex>& lock);

    Options options_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<CouchDoc> incoming_;
    // The outbox as last read or written; once the thread runs, only it touches this.
    std::vector<CouchDoc> outbox_;
    ReplicationStatus status_;
    // `add` wrote to the outbox file: the thread reads it again. The documents added to the file
    // since the thread last read it.
    bool reload_ = false;
    std::size_t appended_ = 0;
    bool stopping_ = false;
    bool now_asked_ = false;
    std::atomic<bool> cancel_{false};
    std::optional<std::chrono::steady_clock::time_point> next_try_;
    std::chrono::milliseconds delay_{0};
    std::thread thread_;
};

// The outbox file's documents, each once, in the order they were added.
std::vector<CouchDoc> read_outbox(const std::filesystem::path& file);
// Replaces the outbox file with these documents; false when it could not be written.
bool write_outbox(const std::filesystem::path& file, const std::vector<CouchDoc>& docs);

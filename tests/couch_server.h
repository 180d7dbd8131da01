// A CouchDB-compatible server for the replication's tests: PouchDB Server (npm, pinned in
// package-lock.json) started on a free loopback port with its databases in a directory of the
// test's own, so that it can be stopped and started again with what it held. Set
// DALVO_TEST_COUCH=http://127.0.0.1:5984 and DALVO_TEST_COUCH_ADMIN=name:password to run the same
// tests against a real CouchDB instead (the tests that stop the server are then skipped).
#pragma once

#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

struct AdminReply {
    long status = 0;
    std::string body;
};

// One request as the centre's administrator would make it.
inline AdminReply admin_request(const std::string& method, const std::string& url,
                                const std::string& body, const std::string& credentials) {
    AdminReply reply;
    CURL* curl = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
    if (!credentials.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERPWD, credentials.c_str());
    }
    if (method != "GET") {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    }
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION,
        +[](char* data, std::size_t size, std::size_t count, void* out) {
            static_cast<std::string*>(out)->append(data, size * count);
            return size * count;
        });
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
    if (curl_easy_perform(curl) == CURLE_OK) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return reply;
}

// A loopback port nothing listens on just now.
inline int free_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

class CouchServer {
public:
    explicit CouchServer(std::filesystem::path dir) : dir_(std::move(dir)) {
        if (const char* url = std::getenv("DALVO_TEST_COUCH")) {
            url_ = url;
            const char* admin = std::getenv("DALVO_TEST_COUCH_ADMIN");
            admin_ = admin ? admin : "";
            external_ = true;
            return;
        }
        port_ = free_port();
        url_ = "http://127.0.0.1:" + std::to_string(port_);
        admin_ = "admin:secret";
        start();
        // A fresh server's first administrator, who then needs a password for everything.
        admin_request("PUT", url_ + "/_config/admins/admin", "\"secret\"", "");
    }
    CouchServer(const CouchServer&) = delete;
    CouchServer& operator=(const CouchServer&) = delete;
    ~CouchServer() { stop(); }

    bool external() const { return external_; }
    const std::string& url() const { return url_; }

    void start() {
        const std::filesystem::path script = std::filesystem::path(DALVO_SOURCE_DIR) /
                                             "node_modules/pouchdb-server/bin/pouchdb-server";
        ASSERT_TRUE(std::filesystem::exists(script))
            << "PouchDB Server is not installed: run `npm ci` in the source directory";
        std::filesystem::create_directories(dir_ / "db");
        pid_ = fork();
        if (pid_ == 0) {
            // The server writes its log beside its configuration; both stay in the test's dir.
            if (chdir(dir_.c_str()) != 0) {
                _exit(127);
            }
            const std::string port = std::to_string(port_);
            const std::string db = (dir_ / "db").string();
            const std::string config = (dir_ / "config.json").string();
            execlp("node", "node", script.c_str(), "-p", port.c_str(), "-o", "127.0.0.1", "-d",
                   db.c_str(), "-c", config.c_str(), "-n", static_cast<char*>(nullptr));
            _exit(127);
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (admin_request("GET", url_ + "/", "", "").status != 200) {
            ASSERT_LT(std::chrono::steady_clock::now(), until) << "PouchDB Server did not start";
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

    // A database of the centre's, and a user per device who may only write into it.
    void add_database(const std::string& name, const std::vector<std::string>& users) {
        admin_request("DELETE", url_ + "/" + name, "", admin_);
        ASSERT_EQ(admin_request("PUT", url_ + "/" + name, "", admin_).status, 201);
        std::string names;
        for (const std::string& user : users) {
            const std::string doc_url = url_ + "/_users/org.couchdb.user:" + user;
            const AdminReply old = admin_request("GET", doc_url, "", admin_);
            const auto rev_at = old.body.find("\"_rev\":\"");
            std::string rev;
            if (old.status == 200 && rev_at != std::string::npos) {
                rev = old.body.substr(rev_at + 8, old.body.find('"', rev_at + 8) - rev_at - 8);
            }
            std::string body = "{\"name\":\"" + user;
            body += "\",\"password\":\"" + user;
            body += "-pw\",\"roles\":[],\"type\":\"user\"";
            if (!rev.empty()) {
                body += ",\"_rev\":\"" + rev + "\"";
            }
            body += "}";
            ASSERT_EQ(admin_request("PUT", doc_url, body, admin_).status, 201) << user;
            names += (names.empty() ? "\"" : ",\"") + user + "\"";
        }
        ASSERT_EQ(admin_request("PUT", url_ + "/" + name + "/_security",
                                "{\"admins\":{\"names\":[],\"roles\":[]},\"members\":{\"names\":[" +
                                    names + "],\"roles\":[]}}",
                                admin_)
                      .status,
                  200);
    }

    // A request of the administrator's to a path of the server's.
    AdminReply admin(const std::string& method, const std::string& path,
                     const std::string& body = {}) const {
        return admin_request(method, url_ + path, body, admin_);
    }

    // The ids of the database's documents, as often as the database holds them.
    std::vector<std::string> ids(const std::string& database) {
        const AdminReply reply =
            admin_request("GET", url_ + "/" + database + "/_all_docs", "", admin_);
        std::vector<std::string> ids;
        std::size_t at = 0;
        while ((at = reply.body.find("\"id\":\"", at)) != std::string::npos) {
            at += 6;
            ids.push_back(reply.body.substr(at, reply.body.find('"', at) - at));
        }
        return ids;
    }

private:
    std::filesystem::path dir_;
    std::string url_;
    std::string admin_;
    int port_ = 0;
    pid_t pid_ = -1;
    bool external_ = false;
};

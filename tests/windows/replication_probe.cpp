// Runs the game's replication alone, as the game starts it, over WinHTTP and the settings file
// with its DPAPI password, and writes what came of it, in UTF-8, into the file named second: what
// the Wine tests read the status line and the sender's ending by.
//     replication_probe.exe DATA_DIR OUTPUT_FILE SECONDS
// It waits up to SECONDS for the outbox to empty or a send to fail, then ends the sender and says
// how long that took.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <shellapi.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "sync/replication.h"
#include "sync/winhttp_post.h"

namespace {

std::wstring argument(int index) {
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::wstring value = arguments && index < count ? arguments[index] : L"";
    LocalFree(arguments);
    return value;
}

}  // namespace

int main() {
    const std::filesystem::path data_dir = argument(1);
    std::ofstream out(std::filesystem::path(argument(2)), std::ios::binary);
    const int seconds = std::stoi(argument(3).empty() ? L"10" : argument(3));
    const auto replication = start_replication(data_dir, winhttp_post, [] { return "now"; });
    if (!replication) {
        out << "off\n";
        return 0;
    }
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    ReplicationStatus status = replication->replicator->status();
    while (Clock::now() < until && status.last_error.empty() && status.waiting > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        status = replication->replicator->status();
    }
    const auto stopping = Clock::now();
    replication->replicator->stop();
    const auto stopped_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - stopping).count();
    out << "waiting=" << status.waiting << "\nstored=" << status.stored
        << "\nretries=" << status.retries << "\nerror=" << status.last_error
        << "\nstop_ms=" << stopped_ms << "\n";
    out.close();
    return out ? 0 : 2;
}

#include "sync/replication.h"

#include <utility>

#include "sync/couch_settings.h"

std::function<void(const std::string& rows)> Replication::session_rows_hook() {
    return [this](const std::string& rows) {
        if (!device_id.empty()) {
            replicator->add(session_docs(device_id, rows));
        }
    };
}

std::function<void(const std::string& rows)> Replication::level_rows_hook() {
    return [this](const std::string& rows) {
        if (!device_id.empty()) {
            replicator->add(level_docs(device_id, rows));
        }
    };
}

std::unique_ptr<Replication> start_replication(const std::filesystem::path& data_dir,
                                               const std::function<HttpPost()>& post,
                                               std::function<std::string()> now) {
    ReplicationChoice choice = read_replication_settings(data_dir);
    if (!choice.on()) {
        return nullptr;
    }
    auto replication = std::make_unique<Replication>();
    Replicator::Options options;
    options.refusal = std::move(choice.refusal);
    if (const auto id = device_id_in(data_dir)) {
        replication->device_id = *id;
    } else if (options.refusal.empty()) {
        options.refusal = "이 기기의 이름표를 만들 수 없어 기록을 보내지 않습니다.";
    }
    if (choice.settings) {
        options.settings = std::move(*choice.settings);
    }
    options.outbox_file = data_dir / OUTBOX_FILE_NAME;
    options.now = std::move(now);
    if (options.refusal.empty()) {
        options.post = post();
    }
    replication->replicator = std::make_unique<Replicator>(std::move(options));
    return replication;
}

// Where a centre's records go, when a carer has chosen to send them there: the centre's own
// CouchDB (or a server that speaks its protocol), its database, and this device's own user and
// password on it: a small file in the game's data directory that only the user may read, written
// by the carers' settings screen (or by hand); without it, or with `enabled` not "yes", nothing is
// sent and no connection is ever opened.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

inline constexpr std::string_view REPLICATION_SETTINGS_FILE_NAME = "dalvo_41_replication.conf";
inline constexpr std::string_view DEVICE_ID_FILE_NAME = "dalvo_41_device_id";
inline constexpr std::string_view OUTBOX_FILE_NAME = "dalvo_41_replication_outbox.txt";
// The version of each player's name and sign the device has handed over last.
inline constexpr std::string_view PLAYER_VERSIONS_FILE_NAME = "dalvo_41_replication_players.txt";

struct CouchSettings {
    // The server's address, such as https://couch.centre.example:6984, without a path's slash
    // at its end.
    std::string server;
    std::string database;
    std::string user;
    std::string password;
    bool operator==(const CouchSettings&) const = default;
};

// What the settings file says: nothing at all when replication is off; otherwise the settings,
// or the plain Korean reason they cannot be used (the file readable by others, an address that
// would send the password unencrypted, a field missing), with which nothing is sent.
struct ReplicationChoice {
    std::optional<CouchSettings> settings;
    std::string refusal;
    bool on() const { return settings.has_value() || !refusal.empty(); }
};

// The settings file's fields as the carers' settings screen edits them, on or off.
struct ReplicationForm {
    bool enabled = false;
    CouchSettings settings;
    bool operator==(const ReplicationForm&) const = default;
};
ReplicationForm parse_replication_form(std::string_view text);
// The file's fields as they stand; all empty and off when there is no file to read.
ReplicationForm read_replication_form(const std::filesystem::path& data_dir);
// The file's text for a form; a line break or other control character typed into a field is
// left out.
std::string replication_settings_text(const ReplicationForm& form);
// Replaces the file with the form's, made readable by the user alone from its first byte; false
// when it could not be written.
bool write_replication_settings(const std::filesystem::path& data_dir, const ReplicationForm& form);

// Lines of `name = value`; `#` starts a comment line. Names: enabled (yes or no), server,
// database, user, password.
ReplicationChoice parse_replication_settings(std::string_view text);
// On Windows the password is kept in the file encrypted for the user (a `password_protected`
// line in place of `password`). Both take a password's text and give its other form, or nothing.
using PasswordTransform = std::function<std::optional<std::string>(std::string_view)>;
// The text with a `password` line a carer wrote in plain text replaced by its `password_protected`
// form (an older such line goes); nothing when it holds no plain password or `protect` fails.
std::optional<std::string> with_password_protected(std::string_view text,
                                                   const PasswordTransform& protect);
// As parse_replication_settings, the password taken from a `password_protected` line through
// `unprotect` when there is no plain one; one that cannot be decrypted (another user's, or
// spoiled) is refused in plain Korean.
ReplicationChoice parse_protected_replication_settings(std::string_view text,
                                                       const PasswordTransform& unprotect);
// The file in `data_dir`; a file that the group or others may read is refused (its password is
// no longer the device's alone), and so is a link or anything but a small regular file. On
// Windows its plain password is encrypted in the file at the first read.
ReplicationChoice read_replication_settings(const std::filesystem::path& data_dir);

// Why an address cannot be used, in plain Korean, or empty when it can: https anywhere, plain
// http only to this machine itself (127.0.0.0/8, ::1, localhost), never a name and password
// inside the address.
std::string address_refusal(std::string_view server);
// Whether `name` is a database name CouchDB accepts.
bool valid_database_name(std::string_view name);
// The database's address, and its `_bulk_docs` address.
std::string database_url(const CouchSettings& settings);
std::string bulk_docs_url(const CouchSettings& settings);

// This device's id: random, made once and kept in `data_dir`; nothing when it can be neither
// read nor made (then the device cannot name its documents, and nothing is sent).
std::optional<std::string> device_id_in(const std::filesystem::path& data_dir);

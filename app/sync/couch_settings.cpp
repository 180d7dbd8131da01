/*
 * Turns the replication settings file into checked settings and back, builds the database's
 * addresses from them, and keeps this device's random id. parse_replication_form only picks out
 * the fields; parse_replication_settings then judges them and answers with settings, a refusal to
 * show, or nothing when replication is off. On Windows the text first goes through
 * with_password_protected, and parse_protected_replication_settings recovers the password before
 * that same check. The address builders check nothing themselves, so they need settings that have
 * passed it. No state is held between calls except the files in the data directory.
 */
#include "sync/couch_settings.h"

#include <array>
#include <cstdio>
#include <random>
#include <system_error>

#include "file_io.h"
#include "safe_file_read.h"
#if defined(_WIN32)
#include "sync/dpapi_password.h"
#endif

namespace {

// Passed with OverCap::refuse, so a longer file counts as unreadable instead of being parsed from
// a cut-off text.
constexpr std::size_t SETTINGS_CAP = std::size_t{16} * 1024;
constexpr std::size_t DEVICE_ID_LENGTH = 32;

// Leaves '\n' alone, as callers split lines first. Dropping '\r' lets a file with Windows line
// ends parse the same way. The result is a view into the caller's text and is valid only as long
// as that is.
std::string_view trimmed(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Expects the host without its port, and an IPv6 address still in its brackets, as address_refusal
// cuts it. The comparison is exact, so "LOCALHOST" or a longer spelling of ::1 does not count.
bool is_loopback_host(std::string_view host) {
    if (host == "localhost" || host == "[::1]") {
        return true;
    }
    // 127.a.b.c, each part a number up to 255.
    if (!host.starts_with("127.")) {
        return false;
    }
    int parts = 0;
    std::size_t at = 0;
    // The bound is <= so that a trailing dot is seen as one more, empty part: "127.0.0." reaches
    // at == size and is refused. After a real last part, at is size + 1 and the loop ends.
    while (at <= host.size()) {
        const std::size_t end = std::min(host.find('.', at), host.size());
        const std::string_view part = host.substr(at, end - at);
        // Length and digits are tested before std::stoi, which would throw on a part that is
        // empty, not a number or too long for an int.
        if (part.empty() || part.size() > 3 ||
            part.find_first_not_of("0123456789") != std::string_view::npos ||
            std::stoi(std::string(part)) > 255) {
            return false;
        }
        ++parts;
        at = end + 1;
    }
    return parts == 4;
}

// += appends to the file name where / would start a new component, so the result stays in the same
// directory: "x.conf" becomes "x.conf.tmp" and a random number, drawn anew on each call.
std::filesystem::path aside_of(const std::filesystem::path& file) {
    std::filesystem::path aside = file;
    aside += ".tmp" + std::to_string(std::random_device{}());
    return aside;
}

constexpr std::string_view PROTECTED_PASSWORD = "password_protected";

// Calls `each` with every line of the settings text (without its '\n') and the name it sets, empty
// for a comment or a line without '='.
void for_each_setting(std::string_view text,
                      const std::function<void(std::string_view line, std::string_view name,
                                               std::string_view value)>& each) {
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        // The min keeps the prefix within the text when the last line has no '\n'; that line is
        // still visited, and a final '\n' adds no empty line after it.
        text.remove_prefix(std::min(end + 1, text.size()));
        const std::string_view content = trimmed(line);
        const std::size_t equals = content.find('=');
        if (content.empty() || content.front() == '#' || equals == std::string_view::npos) {
            each(line, {}, {});
        } else {
            // Only the name and value are trimmed. The line itself goes out untouched, with any
            // '\r', because with_password_protected copies it back into the file.
            each(line, trimmed(content.substr(0, equals)), trimmed(content.substr(equals + 1)));
        }
    }
}

bool is_device_id(std::string_view text) {
    return text.size() == DEVICE_ID_LENGTH &&
           text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace

// The scheme must be in lower case. The checks run from the scheme to the authority to the host,
// and the first one that fails gives the message.
std::string address_refusal(std::string_view server) {
    constexpr std::string_view BAD = "서버 주소를 알아볼 수 없습니다.";
    std::string_view rest;
    bool encrypted = false;
    if (server.starts_with("https://")) {
        rest = server.substr(8);
        encrypted = true;
    } else if (server.starts_with("http://")) {
        rest = server.substr(7);
    } else {
        return std::string(BAD);
    }
    const std::string_view authority = rest.substr(0, rest.find('/'));
    if (authority.find('@') != std::string_view::npos) {
        return "비밀번호는 주소에 넣지 말고 설정의 password 줄에 적어 주세요.";
    }
    // The database's path is added to the address, so a query or a fragment has no place in it.
    if (authority.empty() ||
        rest.find_first_of(" \t\r\n\"<>\\^`{|}?#%") != std::string_view::npos) {
        return std::string(BAD);
    }
    // Cuts the port off. A bracketed host ends at its ']' because an IPv6 address is itself full
    // of colons; without a ']' it becomes empty and is refused. "couch:6984" gives "couch", and
    // ":6984" gives an empty host, refused as well.
    std::string_view host = authority;
    if (host.starts_with('[')) {
        const std::size_t close = host.find(']');
        host = close == std::string_view::npos ? std::string_view() : host.substr(0, close + 1);
    } else {
        host = host.substr(0, host.find(':'));
    }
    if (host.empty()) {
        return std::string(BAD);
    }
    if (!encrypted && !is_loopback_host(host)) {
        return "암호화되지 않은 주소(http)로는 기록을 보내지 않습니다. https 주소를 적어 주세요.";
    }
    return {};
}

// The first character must be a lower-case letter, so a name such as "_users" is refused although
// '_' is allowed further on.
bool valid_database_name(std::string_view name) {
    return !name.empty() && name.size() <= 238 && name.front() >= 'a' && name.front() <= 'z' &&
           name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_$()+-/") ==
               std::string_view::npos;
}

std::string bulk_docs_url(const CouchSettings& settings) {
    return database_url(settings) + "/_bulk_docs";
}

std::string database_url(const CouchSettings& settings) {
    std::string url = settings.server;
    while (!url.empty() && url.back() == '/') {
        url.pop_back();
    }
    url += '/';
    // A database name may hold a slash, which its address writes as %2F.
    for (const char c : settings.database) {
        if (c == '/') {
            url += "%2F";
        } else if (c == '$' || c == '(' || c == ')' || c == '+') {
            // Room for '%', two hex digits and the closing zero: '$' becomes "%24".
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            url += escaped;
        } else {
            url += c;
        }
    }
    return url;
}

// Judges nothing: unknown names are skipped, and when a name comes twice the later line wins,
// which parse_protected_replication_settings relies on when it appends a password.
ReplicationForm parse_replication_form(std::string_view text) {
    ReplicationForm form;
    CouchSettings& settings = form.settings;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = trimmed(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        // The first '=' divides the line, so "password = a=b" keeps "a=b". A '#' makes a comment
        // only at the start of a line and may stand inside a value.
        const std::size_t equals = line.find('=');
        if (line.empty() || line.front() == '#' || equals == std::string_view::npos) {
            continue;
        }
        const std::string_view name = trimmed(line.substr(0, equals));
        const std::string value(trimmed(line.substr(equals + 1)));
        if (name == "enabled") {
            // Exactly "yes" turns it on; "Yes", "true" or an empty value leaves it off.
            form.enabled = value == "yes";
        } else if (name == "server") {
            settings.server = value;
        } else if (name == "database") {
            settings.database = value;
        } else if (name == "user") {
            settings.user = value;
        } else if (name == "password") {
            settings.password = value;
        }
    }
    return form;
}

std::string replication_settings_text(const ReplicationForm& form) {
    // A line break typed into a field would make a line of its own, a setting nobody chose.
    const auto line = [](std::string_view name, std::string_view value) {
        std::string text(name);
        text += " = ";
        for (const char c : trimmed(value)) {
            // The cast keeps bytes from 0x80 up, such as UTF-8 Korean, which a signed char would
            // make negative and so drop as control characters. A typed "ab\nserver = x" comes out
            // as the single value "abserver = x".
            if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) {
                text += c;
            }
        }
        return text + '\n';
    };
    return "# 기관 서버로 기록 보내기: 설정 화면이 적은 파일입니다.\n" +
           line("enabled", form.enabled ? "yes" : "no") + line("server", form.settings.server) +
           line("database", form.settings.database) + line("user", form.settings.user) +
           line("password", form.settings.password);
}

ReplicationForm read_replication_form(const std::filesystem::path& data_dir) {
    if (data_dir.empty()) {
        return {};
    }
    const auto text =
        read_regular_file(data_dir / REPLICATION_SETTINGS_FILE_NAME, SETTINGS_CAP, OverCap::refuse);
    return text ? parse_replication_form(text->text) : ReplicationForm{};
}

bool write_replication_settings(const std::filesystem::path& data_dir,
                                const ReplicationForm& form) {
    std::error_code error;
    // The error is not looked at here: without the directory the write below cannot succeed, and
    // its result is what the caller gets.
    std::filesystem::create_directories(data_dir, error);
    const std::filesystem::path file = data_dir / REPLICATION_SETTINGS_FILE_NAME;
    return write_aside(
        file, replication_settings_text(form), [&file] { return aside_of(file); },
        FileAccess::owner_only);
}

// Off is decided before any check, so a half-filled form that is not enabled gives no refusal.
// Otherwise the first problem found is the one reported.
ReplicationChoice parse_replication_settings(std::string_view text) {
    ReplicationForm form = parse_replication_form(text);
    if (!form.enabled) {
        return {};
    }
    CouchSettings& settings = form.settings;
    while (!settings.server.empty() && settings.server.back() == '/') {
        settings.server.pop_back();
    }
    if (std::string refusal = address_refusal(settings.server); !refusal.empty()) {
        return {std::nullopt, std::move(refusal)};
    }
    if (!valid_database_name(settings.database)) {
        return {std::nullopt, "데이터베이스 이름이 알맞지 않습니다."};
    }
    if (settings.user.empty() || settings.password.empty()) {
        return {std::nullopt, "이 기기의 사용자 이름과 비밀번호를 적어 주세요."};
    }
    return {std::move(settings), {}};
}

// Goes over the text twice: first to find the password, the last non-empty one if there are
// several, then to copy the lines around it. Nothing is rebuilt unless `protect` succeeded, so the
// caller can keep the old text on nullopt.
std::optional<std::string> with_password_protected(std::string_view text,
                                                   const PasswordTransform& protect) {
    std::optional<std::string> password;
    for_each_setting(text, [&](std::string_view, std::string_view name, std::string_view value) {
        if (name == "password" && !value.empty()) {
            password = std::string(value);
        }
    });
    if (!password) {
        return std::nullopt;
    }
    const std::optional<std::string> encrypted = protect(*password);
    if (!encrypted) {
        return std::nullopt;
    }
    std::string kept;
    bool written = false;
    for_each_setting(text, [&](std::string_view line, std::string_view name, std::string_view) {
        // Old protected lines and repeated password lines are dropped, leaving one protected line
        // where the first password line stood. "password = a\npassword = b" ends as a single line
        // holding b encrypted.
        if (name == PROTECTED_PASSWORD || (name == "password" && written)) {
            return;
        }
        if (name == "password") {
            kept += std::string(PROTECTED_PASSWORD) + " = " + *encrypted +
                    (line.ends_with('\r') ? "\r\n" : "\n");
            written = true;
            return;
        }
        kept += std::string(line) + '\n';
    });
    // Every copied line was given a '\n'; the last one is taken off again if the original text did
    // not end with one.
    if (!text.ends_with('\n') && kept.ends_with('\n')) {
        kept.pop_back();
    }
    return kept;
}

ReplicationChoice parse_protected_replication_settings(std::string_view text,
                                                       const PasswordTransform& unprotect) {
    // This first parse tells whether replication is on at all. With only a protected password it
    // ends in a refusal for the missing one, which is why the text is parsed again once the
    // password is known.
    ReplicationChoice plain = parse_replication_settings(text);
    std::optional<std::string> encrypted;
    bool has_plain = false;
    for_each_setting(text, [&](std::string_view, std::string_view name, std::string_view value) {
        if (name == PROTECTED_PASSWORD) {
            encrypted = std::string(value);
        } else if (name == "password" && !value.empty()) {
            has_plain = true;
        }
    });
    // A plain password wins over a protected one, so a carer can type a new one without removing
    // the old line. When replication is off, nothing is decrypted.
    if (!plain.on() || has_plain || !encrypted) {
        return plain;
    }
    const std::optional<std::string> password = unprotect(*encrypted);
    // A line break inside the password would end its line early in the text built below and turn
    // the rest into another setting.
    if (!password || password->empty() || password->find_first_of("\r\n") != std::string::npos) {
        return {std::nullopt,
                "맞추기 설정의 비밀번호를 이 사용자가 풀 수 없습니다. password 줄에 비밀번호를 "
                "다시 적어 주세요."};
    }
    // The leading '\n' closes a last line that has none. The decrypted password exists only in
    // memory; this text is parsed and not written.
    std::string with_password(text);
    with_password += "\npassword = " + *password + "\n";
    return parse_replication_settings(with_password);
}

ReplicationChoice read_replication_settings(const std::filesystem::path& data_dir) {
    if (data_dir.empty()) {
        return {};
    }
    const std::filesystem::path file = data_dir / REPLICATION_SETTINGS_FILE_NAME;
    std::error_code error;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // present and goes on to the read. No file, or no status for it, means replication is off,
    // while a file that is there but unreadable is a refusal.
    const std::filesystem::file_status status = std::filesystem::symlink_status(file, error);
    if (error || !std::filesystem::exists(status)) {
        return {};
    }
    const auto text = read_regular_file(file, SETTINGS_CAP, OverCap::refuse);
    if (!text) {
        return {std::nullopt, "맞추기 설정 파일을 읽을 수 없습니다."};
    }
#if defined(_WIN32)
    // The file lies in the user's own profile folder, which no other user (but an administrator)
    // may open, and its password is encrypted for this user alone as soon as the game first reads
    // it: written back at once, or, should that fail, used as the carer wrote it.
    std::string kept = text->text;
    // The new text replaces `kept` only after it is on disk. Once that has worked, later reads
    // find no plain password, with_password_protected gives nothing, and the file is left as it
    // is.
    if (std::optional<std::string> rewritten = with_password_protected(kept, protect_for_user);
        rewritten && write_aside(file, *rewritten, [&file] { return aside_of(file); })) {
        kept = std::move(*rewritten);
    }
    return parse_protected_replication_settings(kept, unprotect_for_user);
#else
    ReplicationChoice choice = parse_replication_settings(text->text);
    using std::filesystem::perms;
    const perms others = perms::group_all | perms::others_all;
    // Tests every group and other bit, so mode 0600 passes and 0640 or 0644 is refused. A choice
    // that is off is left alone, as nothing would be sent with it.
    if (choice.on() && (status.permissions() & others) != perms::none) {
        return {std::nullopt,
                "맞추기 설정 파일을 다른 사용자도 읽을 수 있습니다. 이 사용자만 읽게 해 주세요."};
    }
    return choice;
#endif
}

// A kept id is used only if its first line is exactly 32 lower-case hex digits; with anything
// else, or no file, a new id is drawn and saved.
std::optional<std::string> device_id_in(const std::filesystem::path& data_dir) {
    if (data_dir.empty()) {
        return std::nullopt;
    }
    const std::filesystem::path file = data_dir / DEVICE_ID_FILE_NAME;
    if (const auto kept = read_regular_file(file, 64, OverCap::refuse)) {
        const std::string_view id = trimmed(kept->text);
        if (is_device_id(id.substr(0, id.find('\n')))) {
            return std::string(id.substr(0, DEVICE_ID_LENGTH));
        }
    }
    std::random_device random;
    static constexpr char HEX[] = "0123456789abcdef";
    std::string id;
    while (id.size() < DEVICE_ID_LENGTH) {
        const unsigned bits = random();
        // Takes four bits at a time, lowest first, so one 32-bit draw gives eight digits and four
        // draws fill the id.
        for (int shift = 0; shift < 32 && id.size() < DEVICE_ID_LENGTH; shift += 4) {
            id += HEX[(bits >> shift) & 0xF];
        }
    }
    std::error_code error;
    std::filesystem::create_directories(data_dir, error);
    // An id that could not be saved is not handed out, as the next start would draw a different
    // one and the device would appear under two names.
    if (!write_aside(file, id + "\n", [&file] { return aside_of(file); })) {
        return std::nullopt;
    }
    return id;
}

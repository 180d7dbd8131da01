// The settings file as Windows keeps it, with its password encrypted for the user: the base64 it
// is written in, the plain password a carer wrote turned into its encrypted line and back, and
// the sender ended before the game (Windows' end of the session). The encryption is played by the
// test here; the Wine tests run DPAPI itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "sync/base64.h"
#include "sync/couch_docs.h"
#include "sync/couch_settings.h"
#include "sync/replicator.h"

namespace {

using namespace std::chrono_literals;

TEST(Base64, KnownValuesAndEveryByteRoundTrip) {
    // "f", "fo" and "foo" cover the three endings base64 has: two padding signs, one, and none.
    // The last row holds Korean text, whose 15 UTF-8 bytes make 20 characters with no padding, so
    // bytes above 127 are checked against a fixed text too.
    const std::pair<std::string, std::string> table[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"tablet-1:비밀", "dGFibGV0LTE667mE67CA"},
    };
    for (const auto& [bytes, text] : table) {
        EXPECT_EQ(base64_encoded(bytes), text) << bytes;
        EXPECT_EQ(base64_decoded(text), bytes) << text;
    }
    std::string every;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // not end.
    for (int byte = 0; byte < 256; ++byte) {
        every += static_cast<char>(byte);
    }
    // The three lengths leave different remainders by three: 256 leaves 1 (two padding signs), 255
    // leaves 0 (none) and 254 leaves 2 (one).
    for (std::size_t length : {every.size(), every.size() - 1, every.size() - 2}) {
        const std::string part = every.substr(0, length);
        EXPECT_EQ(base64_decoded(base64_encoded(part)), part) << length;
    }
}

TEST(Base64, AnythingButPaddedBase64IsRefused) {
    // Each text breaks one or more rules: a length that is not a multiple of four, too much
    // padding, padding before the end, or a character outside the alphabet. Whitespace counts as
    // such a character, so a line ending has to be cut off before decoding.
    for (const std::string text :
         {"Zg=", "Z===", "====", "Zg==Zm8=", "Zm9v!A==", "Zg=a", "Zm 9v", "Zm9v\n", "=Zm9"}) {
        EXPECT_EQ(base64_decoded(text), std::nullopt) << text;
    }
}

// Stands in for DPAPI: reversible, and visibly not the password.
std::optional<std::string> fake_protect(std::string_view secret) {
    return base64_encoded("sealed:" + std::string(secret));
}
// Undoes fake_protect. Text that is not base64, or that decodes without the "sealed:" mark, gives
// nullopt, the same answer as a refused decryption. The 7 cut off below is the length of that
// mark.
std::optional<std::string> fake_unprotect(std::string_view text) {
    const auto bytes = base64_decoded(text);
    if (!bytes || !bytes->starts_with("sealed:")) {
        return std::nullopt;
    }
    return bytes->substr(7);
}

// The password line is awkward on purpose: spaces around the value, spaces within it and a second
// equals sign. The value expected from it is "its own p=ssword", so only the outer spaces go and
// the line splits at its first equals sign. The lines end in CRLF, which the rewriting must keep.
const std::string CARER_FILE =
    "# 우리 센터\r\n"
    "enabled = yes\r\n"
    "server = https://couch.centre.example:6984\r\n"
    "database = centre\r\n"
    "user = tablet-1\r\n"
    "password =  its own p=ssword \r\n";

TEST(ProtectedSettings, PlainPasswordBecomesItsEncryptedLineAndReadsBack) {
    const auto rewritten = with_password_protected(CARER_FILE, fake_protect);
    ASSERT_TRUE(rewritten);
    EXPECT_EQ(*rewritten,
              "# 우리 센터\r\n"
              "enabled = yes\r\n"
              "server = https://couch.centre.example:6984\r\n"
              "database = centre\r\n"
              "user = tablet-1\r\n"
              "password_protected = " +
                  *fake_protect("its own p=ssword") + "\r\n")
        << "every other line as the carer wrote it";
    EXPECT_EQ(rewritten->find("its own"), std::string::npos);
    const ReplicationChoice read = parse_protected_replication_settings(*rewritten, fake_unprotect);
    ASSERT_TRUE(read.settings) << read.refusal;
    EXPECT_EQ(read.settings->password, "its own p=ssword");
    EXPECT_EQ(read.settings->user, "tablet-1");
    EXPECT_EQ(read.settings->server, "https://couch.centre.example:6984");
    // A nullopt here means there is no new text to write, so running the step on its own output
    // changes nothing.
    EXPECT_EQ(with_password_protected(*rewritten, fake_protect), std::nullopt)
        << "nothing left to encrypt: the file is not written again";
}

TEST(ProtectedSettings, ANewPlainPasswordReplacesTheEncryptedOne) {
    // The file now holds both an encrypted line and a plain one, as when a carer adds a new
    // password below the old encrypted line.
    const std::string changed =
        *with_password_protected(CARER_FILE, fake_protect) + "password = a new one\n";
    EXPECT_EQ(parse_protected_replication_settings(changed, fake_unprotect).settings->password,
              "a new one")
        << "before it is encrypted, the carer's new password is the one used";
    const auto rewritten = with_password_protected(changed, fake_protect);
    ASSERT_TRUE(rewritten);
    // The old line can be searched for exactly because fake_protect gives the same text for the
    // same password.
    EXPECT_EQ(rewritten->find("password_protected = " + *fake_protect("its own p=ssword")),
              std::string::npos);
    EXPECT_EQ(parse_protected_replication_settings(*rewritten, fake_unprotect).settings->password,
              "a new one");
}

TEST(ProtectedSettings, NothingToEncryptOrNoEncryptionLeavesTheFileAlone) {
    // An empty password and one that is commented out both count as no password to encrypt.
    EXPECT_EQ(with_password_protected("enabled = yes\npassword =\n", fake_protect), std::nullopt);
    EXPECT_EQ(with_password_protected("enabled = yes\n# password = old\n", fake_protect),
              std::nullopt);
    EXPECT_EQ(with_password_protected(
                  CARER_FILE, [](std::string_view) { return std::optional<std::string>(); }),
              std::nullopt)
        << "Windows refused to encrypt: the plain file stays, and is used as it is";
}

TEST(ProtectedSettings, APasswordThatCannotBeDecryptedIsRefusedPlainly) {
    const std::string rewritten = *with_password_protected(CARER_FILE, fake_protect);
    // Decryption that fails, as it would for a user other than the one who encrypted.
    const auto other_user = [](std::string_view) { return std::optional<std::string>(); };
    const ReplicationChoice refused = parse_protected_replication_settings(rewritten, other_user);
    EXPECT_FALSE(refused.settings);
    EXPECT_TRUE(refused.on()) << "on, so the rows wait and the status says why";
    EXPECT_EQ(refused.refusal,
              "맞추기 설정의 비밀번호를 이 사용자가 풀 수 없습니다. password 줄에 비밀번호를 "
              "다시 적어 주세요.");
    // Decryption that succeeds but yields a line break. Put back into the settings as text, its
    // second line would read as a server setting and send the rows elsewhere.
    const auto two_lines = [](std::string_view) {
        return std::optional<std::string>("pw\nserver = http://elsewhere.example");
    };
    const ReplicationChoice spoiled = parse_protected_replication_settings(rewritten, two_lines);
    EXPECT_FALSE(spoiled.settings) << "a decrypted text may not add settings of its own";
    EXPECT_FALSE(spoiled.refusal.empty());
    std::string off = rewritten;
    // 13 is the length of "enabled = yes". With sending switched off, a password that cannot be
    // decrypted no longer makes the choice count as on.
    off.replace(off.find("enabled = yes"), 13, "enabled = no");
    EXPECT_FALSE(parse_protected_replication_settings(off, other_user).on());
}

TEST(Replicator, StoppedBeforeTheGameEndsItsSendAndKeepsWhatComesAfter) {
    const std::filesystem::path dir =
        std::filesystem::path(testing::TempDir()) / ("dalvo_protected_" + std::to_string(getpid()));
    // The count of two rows at the end relies on starting without an outbox, and a process id can
    // be reused.
    std::filesystem::remove_all(dir);
    // Shared between the post callback and the waiting loop below, hence atomic. It is declared
    // before the replicator, so it outlives it.
    std::atomic<bool> sending{false};
    Replicator::Options options;
    options.settings = {"http://127.0.0.1:9", "centre", "tablet-1", "pw"};
    options.outbox_file = dir / OUTBOX_FILE_NAME;
    // A server that takes the connection and never answers.
    options.post = [&](const HttpRequest&, const std::function<bool()>& cancelled) {
        sending = true;
        // Only cancellation ends this loop, so the test can pass only if stop() makes cancelled()
        // true for a request already under way.
        while (!cancelled()) {
            std::this_thread::sleep_for(1ms);
        }
        return HttpReply{HttpReply::Failure::cancelled, 0, ""};
    };
    Replicator replicator(std::move(options));
    replicator.add(session_docs(
        "d1",
        "dalvo_41_instruction_following,stopped,2026-03-02T11:00:00,2026-03-02T11:01:00,"
        "60,ko,0,4,0,0,0,4\r\n"));
    // Stopping before the request has begun would not test cancellation, so the test waits for the
    // callback to start. The deadline turns a sender that never starts into a failure instead of a
    // hang.
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!sending && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(sending);
    const auto before = std::chrono::steady_clock::now();
    replicator.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
    replicator.add(session_docs(
        "d1",
        "dalvo_41_instruction_following,stopped,2026-03-02T12:00:00,2026-03-02T12:01:00,"
        "60,ko,0,4,0,0,0,4\r\n"));
    // The first row was never accepted by a server, so it is still kept; the second starts an hour
    // later and counts as a row of its own. Together they make two.
    EXPECT_EQ(read_outbox(dir / OUTBOX_FILE_NAME).size(), 2u)
        << "the row written after the sender ended waits for the next run";
    // A second stop, with the sender already ended, must also return normally.
    replicator.stop();
    std::filesystem::remove_all(dir);
}

}  // namespace

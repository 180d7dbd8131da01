#include "sync/dpapi_password.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After windows.h, which it needs.
#include <dpapi.h>

#include <memory>

#include "sync/base64.h"

namespace {

// What DPAPI hands back is the caller's to free with LocalFree.
struct LocalDeleter {
    void operator()(BYTE* bytes) const { LocalFree(bytes); }
};

DATA_BLOB blob_of(std::string_view bytes) {
    return {static_cast<DWORD>(bytes.size()),
            reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
}

}  // namespace

std::optional<std::string> protect_for_user(std::string_view secret) {
    if (secret.size() > 0xFFFF) {
        return std::nullopt;
    }
    DATA_BLOB in = blob_of(secret);
    DATA_BLOB out{};
    // No prompt can be shown, and no flag for the machine's scope: the user's key alone.
    if (!CryptProtectData(&in, L"dalvo_41 replication", nullptr, nullptr, nullptr,
                          CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        return std::nullopt;
    }
    const std::unique_ptr<BYTE, LocalDeleter> owned(out.pbData);
    return base64_encoded(std::string_view(reinterpret_cast<const char*>(out.pbData), out.cbData));
}

std::optional<std::string> unprotect_for_user(std::string_view protected_text) {
    const std::optional<std::string> bytes = base64_decoded(protected_text);
    if (!bytes || bytes->empty()) {
        return std::nullopt;
    }
    DATA_BLOB in = blob_of(*bytes);
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &out)) {
        return std::nullopt;
    }
    const std::unique_ptr<BYTE, LocalDeleter> owned(out.pbData);
    std::string secret(reinterpret_cast<const char*>(out.pbData), out.cbData);
    // Wiped before it goes back to the heap.
    SecureZeroMemory(out.pbData, out.cbData);
    return secret;
}

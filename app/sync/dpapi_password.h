// The replication's password kept in its settings file on Windows encrypted for this Windows user
// alone (DPAPI in the user's scope): another user of the PC, or a copy of the file taken to
// another one, reads only base64 that no one else can decrypt.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The secret encrypted for the current user, as base64; nothing when Windows would not.
std::optional<std::string> protect_for_user(std::string_view secret);
// The secret back from what `protect_for_user` gave; nothing when it is not this user's, or not
// base64 at all.
std::optional<std::string> unprotect_for_user(std::string_view protected_text);

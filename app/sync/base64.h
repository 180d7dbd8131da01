// Base64 (RFC 4648, with padding), for the Authorization header's name and password and for the
// encrypted password kept in the settings file on Windows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

std::string base64_encoded(std::string_view bytes);
// Nothing when `text` is not padded base64 (a stray character, a wrong length).
std::optional<std::string> base64_decoded(std::string_view text);

/*
 * Doubles each quote inside a value that needs quoting, so a"b becomes "a""b"; an empty value
 * returns unchanged.
 */
#include "csv_field.h"

std::string csv_field(const std::string& value) {
    if (value.find_first_of(",\"\r\n") == std::string::npos) {
        return value;
    }
    std::string quoted = "\"";
    for (const char c : value) {
        if (c == '"') {
            quoted += '"';
        }
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

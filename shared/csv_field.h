// The CSV field of the session logs, for the logger and for every other writer of its rows.
#pragma once

#include <string>

// One CSV field: quoted only when it holds a comma, a quote, a CR or an LF.
std::string csv_field(const std::string& value);

// The replication's POST on Windows, through WinHTTP: certificates verified against the system's
// store, plain http only to this machine itself, no redirects followed, the answer capped as on
// Linux, a silent server given up, and a send under way abandoned at once when the game ends.
#pragma once

#include "sync/replicator.h"

HttpPost winhttp_post();

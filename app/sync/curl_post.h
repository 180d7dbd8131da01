// The replication's POST on Linux, through libcurl: certificates verified against the system's,
// no redirects followed, the answer capped, and a stalled connection given up.
#pragma once

#include "sync/replicator.h"

// Starts libcurl (once, on the calling thread, before any other thread uses it) and gives the
// POST.
HttpPost curl_post();

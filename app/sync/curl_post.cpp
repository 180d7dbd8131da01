/*
 * Carries out one HTTP request through libcurl and reduces its outcome to an HttpReply. post sets
 * up a fresh handle and blocks in curl_easy_perform, during which libcurl calls take_bytes to
 * gather the answer and check_cancelled to ask whether to stop. Both share one Transfer on post's
 * stack, and failure_of reads it afterwards. curl_post must be called first, since it starts the
 * library and hands out post.
 */
#include "sync/curl_post.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace {

struct Transfer {
    std::string body;
    bool too_large = false;
    // Borrowed from post's caller, and called without a null check, so it must be set before the
    // transfer starts.
    const std::function<bool()>* cancelled = nullptr;
};

std::size_t take_bytes(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    // Checked before appending, so the body never grows past the cap. The flag is what later tells
    // this stop from other write errors.
    if (transfer.body.size() + bytes > HTTP_REPLY_CAP) {
        transfer.too_large = true;
        return 0;  // libcurl ends the transfer with CURLE_WRITE_ERROR
    }
    transfer.body.append(data, bytes);
    return bytes;
}

int check_cancelled(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto& transfer = *static_cast<Transfer*>(user);
    // Any value but zero makes libcurl stop with CURLE_ABORTED_BY_CALLBACK, which failure_of
    // reports as cancelled.
    return (*transfer.cancelled)() ? 1 : 0;
}

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct HeadersDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Speaks only of the transfer: an answer with status 404 or 500 is still Failure::none, and the
// caller has to look at the status.
HttpReply::Failure failure_of(CURLcode code, const Transfer& transfer) {
    using Failure = HttpReply::Failure;
    switch (code) {
        case CURLE_OK:
            return Failure::none;
        case CURLE_ABORTED_BY_CALLBACK:
            return Failure::cancelled;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
            return Failure::certificate;
        case CURLE_WRITE_ERROR:
            return transfer.too_large ? Failure::too_large : Failure::unreachable;
        default:
            return Failure::unreachable;
    }
}

HttpReply post(const HttpRequest& request, const std::function<bool()>& cancelled) {
    const std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        return {HttpReply::Failure::unreachable, 0, {}};
    }
    Transfer transfer;
    transfer.cancelled = &cancelled;
    std::unique_ptr<curl_slist, HeadersDeleter> headers(
        curl_slist_append(nullptr, "Content-Type: application/json"));
    // Released before the call because curl_slist_append gives back the same head for a list that
    // has entries; resetting to a pointer still owned would free the list in use.
    headers.reset(curl_slist_append(headers.release(), "Accept: application/json"));
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // A 3xx answer comes back as it is, so the records and password go to no address but the one
    // in the settings.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its timeouts, which is not safe in a program with
    // several threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // The password goes in the request's Authorization header, never in its address.
    curl_easy_setopt(handle, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(handle, CURLOPT_USERNAME, request.user.c_str());
    curl_easy_setopt(handle, CURLOPT_PASSWORD, request.password.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    if (request.method == HttpRequest::Method::get) {
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    } else {
        // libcurl does not copy the body, so the request must stay alive until the transfer ends.
        // The explicit size replaces strlen, which would stop at a zero byte.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
    }
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, take_bytes);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    // Progress reporting is off by default, and without this check_cancelled would not be called.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, check_cancelled);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 15L);
    // A server that stops sending for half a minute is taken as gone.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, 30L);
    // Bounds the whole request, connecting included, to five minutes, even when data keeps
    // trickling in.
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, 300L);
    const CURLcode code = curl_easy_perform(handle);
    HttpReply reply;
    reply.failure = failure_of(code, transfer);
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &reply.status);
    reply.body = std::move(transfer.body);
    return reply;
}

}  // namespace

HttpPost curl_post() {
    static std::once_flag started;
    std::call_once(started, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    return post;
}

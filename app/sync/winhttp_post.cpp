#include "sync/winhttp_post.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After windows.h, which it needs.
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "sync/base64.h"
#include "sync/couch_settings.h"

namespace {

using Failure = HttpReply::Failure;
using Clock = std::chrono::steady_clock;

// Each step (resolving, connecting, sending, waiting for an answer) gives up on a server that
// stays silent this long, and the whole request after five minutes, as on Linux.
constexpr int STEP_TIMEOUT_MS = 30'000;
constexpr int CONNECT_TIMEOUT_MS = 15'000;
constexpr std::chrono::minutes REQUEST_LIMIT{5};
// How often a wait looks whether the game is ending.
constexpr DWORD CANCEL_POLL_MS = 100;

std::wstring wide(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                         static_cast<int>(text.size()), nullptr, 0);
    if (size <= 0) {
        return {};
    }
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        out.data(), size);
    return out;
}

class Handle {
public:
    explicit Handle(HINTERNET handle) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { close(); }
    HINTERNET get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    void reset(HINTERNET handle) {
        close();
        handle_ = handle;
    }
    void close() {
        if (handle_) {
            WinHttpCloseHandle(handle_);
            handle_ = nullptr;
        }
    }

private:
    HINTERNET handle_;
};

// Set once for each step that WinHTTP finished, and cleared by the wait that sees it.
class Event {
public:
    Event() : event_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    ~Event() {
        if (event_) {
            CloseHandle(event_);
        }
    }
    HANDLE get() const { return event_; }

private:
    HANDLE event_;
};

// What WinHTTP's callback tells the thread that waits for each step of the request, and what
// WinHTTP reads from and writes into. WinHTTP calls back, on a thread of its own or inside a call,
// until the request's handle has closed, which may be long after the request was abandoned (Wine
// finishes a step under way first): so it holds this until then, and the thread that sent may
// have gone on long before.
struct Progress {
    Event step_done;
    DWORD status = 0;
    DWORD error = 0;
    DWORD bytes = 0;
    bool certificate_refused = false;
    std::string body;
    std::string buffer;
    std::shared_ptr<Progress> held_for_winhttp;
};

void CALLBACK on_progress(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
    auto* progress = reinterpret_cast<Progress*>(context);
    if (!progress) {
        return;  // the session's and the connection's own notices
    }
    switch (status) {
        case WINHTTP_CALLBACK_STATUS_SECURE_FAILURE:
            progress->certificate_refused = true;
            return;
        case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING: {
            // WinHTTP's last word on the request: the progress goes once this returns.
            const std::shared_ptr<Progress> last = std::move(progress->held_for_winhttp);
            return;
        }
        case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
            progress->bytes = *static_cast<DWORD*>(info);
            break;
        case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
            progress->bytes = length;
            break;
        case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
            progress->error = static_cast<WINHTTP_ASYNC_RESULT*>(info)->dwError;
            break;
        case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
        case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
            break;
        default:
            return;
    }
    progress->status = status;
    SetEvent(progress->step_done.get());
}

Failure failure_of(DWORD error, bool certificate_refused) {
    switch (error) {
        case ERROR_WINHTTP_SECURE_FAILURE:
        case ERROR_WINHTTP_SECURE_INVALID_CA:
        case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
        case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
        case ERROR_WINHTTP_SECURE_INVALID_CERT:
        case ERROR_WINHTTP_SECURE_CERT_REVOKED:
        case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
        case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
        // No secure channel could be made: Wine says so of a certificate it refused, Windows of
        // TLS that it and the server do not share. Either way the server's TLS is to be looked at.
        case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
            return Failure::certificate;
        default:
            return certificate_refused ? Failure::certificate : Failure::unreachable;
    }
}

// One request in WinHTTP's asynchronous mode, so that the thread that sends can look between
// the steps whether the game is ending, and end the request at once by closing its handle.
class Exchange {
public:
    explicit Exchange(const std::function<bool()>& cancelled)
        : cancelled_(cancelled), deadline_(Clock::now() + REQUEST_LIMIT) {}
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    HttpReply post(const HttpRequest& request);

private:
    // Waits for the step under way: none when it went well.
    Failure wait_step(DWORD expected) {
        for (;;) {
            const DWORD waited = WaitForSingleObject(progress_->step_done.get(), CANCEL_POLL_MS);
            if (waited == WAIT_OBJECT_0) {
                if (progress_->status == expected) {
                    return Failure::none;
                }
                return failure_of(progress_->error, progress_->certificate_refused);
            }
            if (waited != WAIT_TIMEOUT) {
                return Failure::unreachable;
            }
            if (cancelled_()) {
                return Failure::cancelled;
            }
            if (Clock::now() > deadline_) {
                return Failure::unreachable;
            }
        }
    }
    // A call that starts a step: its failure, or the step's once it is done.
    Failure step(BOOL started, DWORD expected) {
        if (!started) {
            return failure_of(GetLastError(), progress_->certificate_refused);
        }
        return wait_step(expected);
    }

    const std::function<bool()>& cancelled_;
    Clock::time_point deadline_;
    std::shared_ptr<Progress> progress_ = std::make_shared<Progress>();
    // Closed the request first, which ends a step still under way.
    Handle session_{nullptr};
    Handle connection_{nullptr};
    Handle request_{nullptr};
};

HttpReply Exchange::post(const HttpRequest& request) {
    HttpReply reply{Failure::unreachable, 0, {}};
    // The same check as the settings', again where the password leaves the device.
    const std::size_t scheme_end = request.url.find("://");
    const std::size_t path_at =
        scheme_end == std::string::npos ? std::string::npos : request.url.find('/', scheme_end + 3);
    if (path_at == std::string::npos || !address_refusal(request.url.substr(0, path_at)).empty()) {
        return reply;
    }
    std::wstring url = wide(request.url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    if (url.empty() || !WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts) ||
        (parts.nScheme != INTERNET_SCHEME_HTTPS && parts.nScheme != INTERNET_SCHEME_HTTP)) {
        return reply;
    }
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    const std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
    const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;

    if (!progress_->step_done.get()) {
        return reply;
    }
    session_.reset(WinHttpOpen(L"dalvo_41", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                               WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC));
    if (!session_ || WinHttpSetStatusCallback(session_.get(), on_progress,
                                              WINHTTP_CALLBACK_FLAG_ALL_NOTIFICATIONS,
                                              0) == WINHTTP_INVALID_STATUS_CALLBACK) {
        return reply;
    }
    WinHttpSetTimeouts(session_.get(), STEP_TIMEOUT_MS, CONNECT_TIMEOUT_MS, STEP_TIMEOUT_MS,
                       STEP_TIMEOUT_MS);
    connection_.reset(WinHttpConnect(session_.get(), host.c_str(), parts.nPort, 0));
    if (!connection_) {
        return reply;
    }
    const wchar_t* verb = request.method == HttpRequest::Method::get ? L"GET" : L"POST";
    request_.reset(WinHttpOpenRequest(connection_.get(), verb, path.c_str(), nullptr,
                                      WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                      secure ? WINHTTP_FLAG_SECURE : 0));
    if (!request_) {
        return reply;
    }
    Progress* progress = progress_.get();
    progress_->held_for_winhttp = progress_;
    if (!WinHttpSetOption(request_.get(), WINHTTP_OPTION_CONTEXT_VALUE, &progress,
                          sizeof progress)) {
        // No notice will name it: it is this thread's alone again.
        progress_->held_for_winhttp.reset();
        return reply;
    }
    // Redirects are never followed (the password would go along), and Windows' own sign-in is
    // never offered to the server. The certificate is checked as WinHTTP always does: no flag
    // here lets a bad one through.
    DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    DWORD no_logon = WINHTTP_AUTOLOGON_SECURITY_LEVEL_HIGH;
    if (!WinHttpSetOption(request_.get(), WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never)) {
        return reply;
    }
    WinHttpSetOption(request_.get(), WINHTTP_OPTION_AUTOLOGON_POLICY, &no_logon, sizeof no_logon);
    // The password goes in the request's Authorization header, never in its address.
    const std::wstring headers =
        L"Content-Type: application/json\r\nAccept: application/json\r\nAuthorization: Basic " +
        wide(base64_encoded(request.user + ":" + request.password));
    progress_->body = request.body;
    const auto body_size = static_cast<DWORD>(progress_->body.size());
    Failure failure =
        step(WinHttpSendRequest(request_.get(), headers.c_str(), static_cast<DWORD>(headers.size()),
                                progress_->body.data(), body_size, body_size,
                                reinterpret_cast<DWORD_PTR>(progress)),
             WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE);
    if (failure == Failure::none) {
        failure = step(WinHttpReceiveResponse(request_.get(), nullptr),
                       WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE);
    }
    if (failure == Failure::none) {
        DWORD code = 0;
        DWORD size = sizeof code;
        WinHttpQueryHeaders(request_.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                            WINHTTP_HEADER_NAME_BY_INDEX, &code, &size, WINHTTP_NO_HEADER_INDEX);
        reply.status = static_cast<long>(code);
    }
    while (failure == Failure::none) {
        failure = step(WinHttpQueryDataAvailable(request_.get(), nullptr),
                       WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE);
        const std::size_t available = progress_->bytes;
        if (failure != Failure::none || available == 0) {
            break;
        }
        if (reply.body.size() + available > HTTP_REPLY_CAP) {
            failure = Failure::too_large;
            break;
        }
        progress_->buffer.resize(available);
        failure = step(WinHttpReadData(request_.get(), progress_->buffer.data(),
                                       static_cast<DWORD>(available), nullptr),
                       WINHTTP_CALLBACK_STATUS_READ_COMPLETE);
        if (failure == Failure::none) {
            reply.body.append(progress_->buffer.data(),
                              std::min<std::size_t>(progress_->bytes, available));
        }
    }
    reply.failure = failure;
    return reply;
}

HttpReply post(const HttpRequest& request, const std::function<bool()>& cancelled) {
    Exchange exchange(cancelled);
    return exchange.post(request);
}

}  // namespace

HttpPost winhttp_post() {
    return post;
}

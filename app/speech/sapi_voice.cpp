// SAPI's voice on Windows: a Korean voice of the system's (Language 412), reading asynchronously,
// each text purging the one before. COM and the voice are set up when a Korean voice is first
// asked for, and released with the game.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// windows.h first: sapi.h needs its types.
#include <sapi.h>

#include <memory>
#include <optional>
#include <string>

#include "speech/platform_voice.h"

namespace {

// The registry key of SAPI's voices (SPCAT_VOICES of the SDK's sphelper).
constexpr const wchar_t* VOICES_CATEGORY =
    L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Speech\\Voices";
constexpr DWORD READ_ASYNC = SPF_ASYNC | SPF_PURGEBEFORESPEAK | SPF_IS_NOT_XML;

template <typename Interface>
struct ComRelease {
    void operator()(Interface* object) const {
        if (object != nullptr) {
            object->Release();
        }
    }
};
template <typename Interface>
using ComPtr = std::unique_ptr<Interface, ComRelease<Interface>>;

std::wstring wide(const std::string& text) {
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0) {
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                            length);
    }
    return out;
}

class SapiVoice {
public:
    SapiVoice() = default;
    SapiVoice(const SapiVoice&) = delete;
    SapiVoice& operator=(const SapiVoice&) = delete;
    ~SapiVoice() {
        if (voice_) {
            voice_->Speak(nullptr, SPF_PURGEBEFORESPEAK, nullptr);
        }
        voice_.reset();
        if (com_started_) {
            CoUninitialize();
        }
    }

    // SAPI lists its few voices at once: known on the first call.
    std::optional<bool> korean_voice() {
        if (!tried_) {
            tried_ = true;
            open();
        }
        return voice_ != nullptr;
    }

    void speak(const std::string& text) {
        if (voice_) {
            const std::wstring words = wide(text);
            voice_->Speak(words.c_str(), READ_ASYNC, nullptr);
        }
    }

    void cancel() {
        if (voice_) {
            voice_->Speak(nullptr, SPF_PURGEBEFORESPEAK, nullptr);
        }
    }

    // Still reading while waiting no time at all does not find it done.
    bool speaking() const { return voice_ && voice_->WaitUntilDone(0) == S_FALSE; }

private:
    void open() {
        const HRESULT started = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // Started already on this thread in another mode: usable, and not ours to end.
        com_started_ = SUCCEEDED(started);
        if (FAILED(started) && started != RPC_E_CHANGED_MODE) {
            return;
        }
        ComPtr<ISpObjectToken> korean = korean_voice_token();
        if (!korean) {
            return;
        }
        ISpVoice* voice = nullptr;
        if (FAILED(CoCreateInstance(CLSID_SpVoice, nullptr, CLSCTX_ALL, IID_ISpVoice,
                                    reinterpret_cast<void**>(&voice)))) {
            return;
        }
        ComPtr<ISpVoice> owned(voice);
        if (FAILED(owned->SetVoice(korean.get()))) {
            return;
        }
        // A little slower than the voice's usual pace, as the page reads.
        owned->SetRate(-1);
        voice_ = std::move(owned);
    }

    static ComPtr<ISpObjectToken> korean_voice_token() {
        ISpObjectTokenCategory* category = nullptr;
        if (FAILED(CoCreateInstance(CLSID_SpObjectTokenCategory, nullptr, CLSCTX_ALL,
                                    IID_ISpObjectTokenCategory,
                                    reinterpret_cast<void**>(&category)))) {
            return nullptr;
        }
        ComPtr<ISpObjectTokenCategory> voices(category);
        if (FAILED(voices->SetId(VOICES_CATEGORY, FALSE))) {
            return nullptr;
        }
        IEnumSpObjectTokens* found = nullptr;
        // 412: Korean, as SAPI names a voice's language.
        if (FAILED(voices->EnumTokens(L"Language=412", nullptr, &found)) || found == nullptr) {
            return nullptr;
        }
        ComPtr<IEnumSpObjectTokens> tokens(found);
        ISpObjectToken* token = nullptr;
        ULONG fetched = 0;
        if (tokens->Next(1, &token, &fetched) != S_OK || fetched != 1) {
            return nullptr;
        }
        return ComPtr<ISpObjectToken>(token);
    }

    ComPtr<ISpVoice> voice_;
    bool tried_ = false;
    bool com_started_ = false;
};

}  // namespace

VoiceEngine platform_voice() {
    auto service = std::make_shared<SapiVoice>();
    return {[service] { return service->korean_voice(); },
            [service](const std::string& text) { service->speak(text); },
            [service] { service->cancel(); }, [service] { return service->speaking(); }};
}

// The Start menu's "지시 따르기 기록": opens the printable report of the records in the default
// browser, or the folder that holds the records while there is no report, or says where they will
// be while no game has been played. Installed beside the game; it needs neither SDL nor a window
// of its own.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <filesystem>
#include <string>
#include <vector>

#include "records/records_entry.h"

namespace {

constexpr const wchar_t* TITLE = L"지시 따르기 기록";

// `session_logs` beside this program, as beside the game.
std::filesystem::path game_log_folder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            return std::filesystem::path(path).parent_path() / L"session_logs";
        }
        path.resize(path.size() * 2);
    }
}

// Where the game writes when its own folder cannot be written: the folder SDL gives it in the
// roaming application data, %APPDATA%\dalvo\dalvo_41\session_logs.
std::filesystem::path user_log_folder() {
    PWSTR roaming = nullptr;
    std::filesystem::path folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &roaming))) {
        folder = std::filesystem::path(roaming) / L"dalvo" / L"dalvo_41" / L"session_logs";
    }
    CoTaskMemFree(roaming);
    return folder;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    std::vector<std::filesystem::path> folders = {game_log_folder()};
    if (std::filesystem::path user = user_log_folder(); !user.empty()) {
        folders.push_back(std::move(user));
    }
    const std::optional<std::filesystem::path> target = records_to_open(folders);
    if (!target) {
        const std::wstring text =
            L"아직 기록이 없습니다.\n게임을 한 번 하면 이 폴더에 기록이 남습니다.\n\n" +
            folders.front().wstring();
        MessageBoxW(nullptr, text.c_str(), TITLE, MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    // The shell's handlers of a file type may be COM objects.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const auto opened = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", target->c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (SUCCEEDED(com)) {
        CoUninitialize();
    }
    if (opened <= 32) {
        const std::wstring text = L"기록을 열지 못했습니다.\n\n" + target->wstring();
        MessageBoxW(nullptr, text.c_str(), TITLE, MB_OK | MB_ICONWARNING);
        return 1;
    }
    return 0;
}

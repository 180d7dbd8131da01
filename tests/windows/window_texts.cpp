// Prints, in UTF-8, the texts of the visible top-level windows of the programs of one file name,
// and of all their child windows (the labels and buttons of an installer's page), one per line,
// into the file named second: what the Wine tests read a page by.
//     window_texts.exe PROGRAM.exe OUTPUT_FILE
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <shellapi.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

std::string utf8(const std::wstring& text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
    return out;
}

// WM_GETTEXT, which the system carries across processes (GetWindowText does not).
std::wstring window_text(HWND window) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length)) {
        return {};
    }
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                        SMTO_ABORTIFHUNG, 2000, &copied);
    text.resize(copied);
    return text;
}

struct Search {
    std::wstring program;
    std::vector<std::wstring> texts;
};

// The file name of the program that made `window`, such as setup.exe.
std::wstring program_of(HWND window) {
    DWORD process_id = 0;
    GetWindowThreadProcessId(window, &process_id);
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
    if (process == nullptr) {
        return {};
    }
    std::wstring path(MAX_PATH * 4, L'\0');
    DWORD size = static_cast<DWORD>(path.size());
    const bool named = QueryFullProcessImageNameW(process, 0, path.data(), &size);
    CloseHandle(process);
    if (!named) {
        return {};
    }
    path.resize(size);
    return path.substr(path.find_last_of(L"\\/") + 1);
}

BOOL CALLBACK add_child(HWND child, LPARAM search) {
    const std::wstring text = window_text(child);
    if (!text.empty() && IsWindowVisible(child)) {
        reinterpret_cast<Search*>(search)->texts.push_back(text);
    }
    return TRUE;
}

BOOL CALLBACK add_top_level(HWND window, LPARAM search) {
    Search& found = *reinterpret_cast<Search*>(search);
    if (IsWindowVisible(window) &&
        lstrcmpiW(program_of(window).c_str(), found.program.c_str()) == 0) {
        found.texts.push_back(window_text(window));
        EnumChildWindows(window, add_child, search);
    }
    return TRUE;
}

}  // namespace

int main() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr || count != 3) {
        return 2;
    }
    Search search{arguments[1], {}};
    EnumWindows(add_top_level, reinterpret_cast<LPARAM>(&search));
    std::ofstream out(arguments[2], std::ios::binary);
    LocalFree(arguments);
    for (const std::wstring& text : search.texts) {
        out << utf8(text) << '\n';
    }
    return search.texts.empty() ? 1 : 0;
}

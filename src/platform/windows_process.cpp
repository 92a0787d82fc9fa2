// The process on Windows: its executable and its environment.
#include "platform/windows_internal.h"

#include <cstdio>
#include <cwchar>

#include "platform/platform.h"

namespace platform {

using namespace windows;

bool ExecutableDirectory(char*, std::uint32_t) { return false; }  // its catalogs are built in

void ExecutableName(char* buffer, std::uint32_t size) {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    const wchar_t* name = L"prac.exe";
    if (length > 0 && length < MAX_PATH) {
        const wchar_t* slash = std::wcsrchr(path, L'\\');
        const wchar_t* forward = std::wcsrchr(path, L'/');
        if (forward > slash) slash = forward;
        name = slash ? slash + 1 : path;
    }
    if (WideCharToMultiByte(ansiCodePage, 0, name, -1, buffer, static_cast<int>(size), nullptr, nullptr) == 0)
        std::snprintf(buffer, size, "prac.exe");
}

std::uintptr_t ImageBase() { return reinterpret_cast<std::uintptr_t>(GetModuleHandleW(nullptr)); }

namespace {

// UTF-16 text as UTF-8 in `buffer` when it has room; the UTF-8 length.
std::uint32_t Utf8Of(const wchar_t* text, int units, char* buffer, std::uint32_t size) {
    const int length = units > 0 ? WideCharToMultiByte(CP_UTF8, 0, text, units, nullptr, 0, nullptr, nullptr) : 0;
    if (size > static_cast<std::uint32_t>(length)) {
        if (length > 0) WideCharToMultiByte(CP_UTF8, 0, text, units, buffer, length, nullptr, nullptr);
        buffer[length] = '\0';
    } else if (size > 0) {
        buffer[0] = '\0';  // too small: the caller asks again with the length
    }
    return static_cast<std::uint32_t>(length);
}

}  // namespace

std::uint32_t EnvironmentValue(const char* name, char* buffer, std::uint32_t size) {
    // Wide, so that a value such as an editor's path keeps every character.
    static wchar_t wideName[256], value[32768];
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, wideName, 256) == 0) return 0;
    const DWORD units = GetEnvironmentVariableW(wideName, value, 32768);
    return units < 32768 ? Utf8Of(value, static_cast<int>(units), buffer, size) : 0;
}

bool CommandLineText(char* buffer, std::uint32_t size, std::uint32_t& length) {
    const wchar_t* line = GetCommandLineW();
    length = Utf8Of(line, static_cast<int>(std::wcslen(line)), buffer, size);
    return true;
}

}  // namespace platform

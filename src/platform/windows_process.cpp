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

std::uint32_t EnvironmentValue(const char* name, char* buffer, std::uint32_t size) {
    const DWORD length = GetEnvironmentVariableA(name, buffer, size);
    // Too small a buffer: the length needed, its NUL included.
    return length >= size ? length - 1 : length;
}

}  // namespace platform

// The console and the standard streams on Windows: the process's start and
// end, and the standard handles.
#include "platform/windows_internal.h"

#include "platform/platform.h"

namespace platform {

using namespace windows;

void StartUp() { ansiCodePage = GetACP(); }

void ExitProcess(int status) {
    sys.exitProcess(static_cast<UINT>(status));
    ::ExitProcess(static_cast<UINT>(status));  // the table's entry is not declared noreturn
}

bool OpenStandardInput(Handle& input) {
    const HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return false;
    input = FromHandle(handle);
    return true;
}

bool OpenStandardOutput(Handle& output, bool& isConsole) {
    const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return false;
    const DWORD type = sys.getFileType(handle);
    if (type == FILE_TYPE_UNKNOWN) return false;
    output = FromHandle(handle);
    isConsole = type == FILE_TYPE_CHAR;
    return true;
}

bool InputIsTerminal(Handle input) { return sys.getFileType(AsHandle(input)) == FILE_TYPE_CHAR; }

Result ReadStream(Handle input, void* buffer, std::uint32_t size, std::uint32_t& delivered) {
    DWORD read = 0;
    const BOOL done = sys.readFile(AsHandle(input), buffer, size, &read, nullptr);
    delivered = done ? read : 0;
    // A pipe whose writer has gone has simply ended.
    if (!done && GetLastError() == ERROR_BROKEN_PIPE) return 0;
    return done ? Result{} : LastCode();
}

Result WriteStream(Handle output, const void* bytes, std::uint32_t size) {
    const char* next = static_cast<const char*>(bytes);
    while (size > 0) {
        DWORD written = 0;
        if (!sys.writeFile(AsHandle(output), next, size, &written, nullptr)) return LastCode();
        if (written == 0) return CodeWriteFault;  // no progress
        next += written;
        size -= written;
    }
    return 0;
}

void WriteStandardError(const char* bytes, std::uint32_t size) {
    // Straight to the system: the report must go out whatever the table does.
    const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return;
    // The report is read in a console, whose code page is the OEM one.
    wchar_t wide[2048];
    char oem[4096];
    const int wideLength = MultiByteToWideChar(ansiCodePage, 0, bytes, static_cast<int>(size), wide, 2048);
    const int oemLength =
        wideLength > 0 ? WideCharToMultiByte(CP_OEMCP, 0, wide, wideLength, oem, sizeof oem, nullptr, nullptr) : 0;
    DWORD written = 0;
    if (oemLength > 0) {
        ::WriteFile(handle, oem, static_cast<DWORD>(oemLength), &written, nullptr);
    } else {
        ::WriteFile(handle, bytes, size, &written, nullptr);
    }
}

}  // namespace platform

// The Windows layer's base: the table of system calls (windows_calls.h says
// which calls are made outside it, and why), codes, paths as the system
// takes them, random bytes and a file's owner-only access. Its codes are
// already the program's and pass through.
#include "platform/windows_internal.h"  // windows.h first: bcrypt.h builds on it

#include <aclapi.h>
#include <bcrypt.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "platform/platform.h"
#include "platform/random_names.h"

namespace platform {
namespace {

// Plain functions, so that the table below needs no start-up code.
HANDLE CallCreateFile(LPCWSTR name, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security, DWORD disposition,
                      DWORD flags) {
    return CreateFileW(name, access, share, security, disposition, flags, nullptr);
}
BOOL CallReadFile(HANDLE file, void* buffer, DWORD size, DWORD* read, OVERLAPPED* at) {
    return ::ReadFile(file, buffer, size, read, at);
}
BOOL CallWriteFile(HANDLE file, const void* bytes, DWORD size, DWORD* written, OVERLAPPED* at) {
    return ::WriteFile(file, bytes, size, written, at);
}
BOOL CallSetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* position, DWORD method) {
    return SetFilePointerEx(file, distance, position, method);
}
BOOL CallGetFileSizeEx(HANDLE file, LARGE_INTEGER* size) { return GetFileSizeEx(file, size); }
BOOL CallCloseHandle(HANDLE handle) { return CloseHandle(handle); }
BOOL CallFlushFileBuffers(HANDLE file) { return FlushFileBuffers(file); }
BOOL CallSetEndOfFile(HANDLE file) { return SetEndOfFile(file); }
BOOL CallSetFileInformation(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, void* information, DWORD size) {
    return SetFileInformationByHandle(file, kind, information, size);
}
// One byte far past the end of any register is its lock: it keeps saves
// and readers apart by agreement, and no other program's reads.
BOOL CallLockFile(HANDLE file, BOOL exclusive) {
    OVERLAPPED at{};
    at.Offset = 0xFFFFFFFEu;
    at.OffsetHigh = 0x7FFFFFFFu;
    return LockFileEx(file, (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0) | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at);
}
BOOL CallMoveFileEx(LPCWSTR from, LPCWSTR to, DWORD flags) { return MoveFileExW(from, to, flags); }
BOOL CallCreateHardLink(LPCWSTR link, LPCWSTR existing) { return CreateHardLinkW(link, existing, nullptr); }
// The replaced file's attributes and access control lists go to the replacement.
BOOL CallReplaceFile(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup) {
    return ReplaceFileW(replaced, replacement, backup, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
}
BOOL CallGetFileInformation(HANDLE file, BY_HANDLE_FILE_INFORMATION* information) {
    return GetFileInformationByHandle(file, information);
}
DWORD CallGetFileType(HANDLE handle) { return GetFileType(handle); }
BOOL CallDeleteFile(LPCWSTR name) { return DeleteFileW(name); }
BOOL CallCreateDirectory(LPCWSTR name, SECURITY_ATTRIBUTES* security) { return CreateDirectoryW(name, security); }
BOOL CallRemoveDirectory(LPCWSTR name) { return RemoveDirectoryW(name); }
HANDLE CallFindFirstFile(LPCWSTR pattern, WIN32_FIND_DATAW* found) { return FindFirstFileW(pattern, found); }
BOOL CallFindNextFile(HANDLE search, WIN32_FIND_DATAW* found) { return FindNextFileW(search, found); }
BOOL CallFindClose(HANDLE search) { return FindClose(search); }
DWORD CallInheritAccess(HANDLE file) {
    ACL empty;
    if (!InitializeAcl(&empty, sizeof empty, ACL_REVISION)) return GetLastError();
    return SetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION,
                           nullptr, nullptr, &empty, nullptr);
}
// The owner's SID of a file, into `room`; false when it cannot be asked.
bool OwnerOf(HANDLE file, unsigned char (&room)[SECURITY_MAX_SID_SIZE]) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS)
        return false;
    const bool copied = owner != nullptr && CopySid(sizeof room, room, owner);
    LocalFree(descriptor);
    return copied;
}
BOOL CallOwnedHere(HANDLE file, HANDLE other) {
    unsigned char owner[SECURITY_MAX_SID_SIZE], otherOwner[SECURITY_MAX_SID_SIZE];
    if (!OwnerOf(file, owner)) return FALSE;
    if (OwnerOf(other, otherOwner) && EqualSid(owner, otherOwner)) return TRUE;
    HANDLE process = nullptr;
    union {
        TOKEN_USER user;
        unsigned char room[256];
    } token;
    DWORD size = 0;
    const bool asked = OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &process) &&
                       GetTokenInformation(process, TokenUser, &token, sizeof token, &size);
    if (process != nullptr) CloseHandle(process);
    return asked && EqualSid(owner, token.user.User.Sid);
}
BOOL CallCopyAccess(HANDLE from, HANDLE to) {
    PSID owner = nullptr, group = nullptr;
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD error = GetSecurityInfo(from, SE_FILE_OBJECT,
                                  OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                  &owner, &group, &list, nullptr, &descriptor);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    // The list as it stands, passed on from the directory or not.
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    const SECURITY_INFORMATION protection = (control & SE_DACL_PROTECTED) != 0 ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                               : UNPROTECTED_DACL_SECURITY_INFORMATION;
    error = SetSecurityInfo(
        to, SE_FILE_OBJECT,
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION | protection, owner, group,
        list, nullptr);
    LocalFree(descriptor);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(from, FileBasicInfo, &basic, sizeof basic)) return FALSE;
    // The times stay the copy's own (0: unchanged); the attributes are the old file's.
    FILE_BASIC_INFO attributes{};
    attributes.FileAttributes = basic.FileAttributes;
    return SetFileInformationByHandle(to, FileBasicInfo, &attributes, sizeof attributes);
}
BOOL CallRandomBytes(void* buffer, ULONG size) {
    return BCRYPT_SUCCESS(BCryptGenRandom(nullptr, static_cast<PUCHAR>(buffer), size, BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}
BOOL CallSetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add) { return SetConsoleCtrlHandler(handler, add); }
BOOL CallRunProcess(LPWSTR commandLine, DWORD* exitCode) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
        return FALSE;
    const BOOL waited = WaitForSingleObject(process.hProcess, INFINITE) == WAIT_OBJECT_0 &&
                        GetExitCodeProcess(process.hProcess, exitCode);
    const DWORD error = GetLastError();
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    SetLastError(error);
    return waited;
}
BOOL CallWriteConsole(HANDLE console, const wchar_t* text, DWORD length, DWORD* written) {
    return WriteConsoleW(console, text, length, written, nullptr);
}
void CallExitProcess(UINT status) { ::ExitProcess(status); }

}  // namespace

WindowsCalls windowsCalls = {
#define PLATFORM_CALL(name, Result, parameters, implementation, ...) .name = implementation,
#include "platform/windows_calls.inc"
#undef PLATFORM_CALL
};

namespace windows {

UINT ansiCodePage = CP_ACP;

Result LastCode() {
    const DWORD code = GetLastError();
    return {code == 0 ? CodeGeneralFailure : static_cast<std::int32_t>(code), static_cast<std::int32_t>(code)};
}

bool SystemPath(const char* name, wchar_t (&path)[MaxPath]) {
    // Full, since not every call takes a relative path (Wine's ReplaceFileW
    // refuses one). (Neither call touches the file system.)
    static wchar_t wide[MaxPath], full[MaxPath];
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, wide, MaxPath) == 0) return false;
    const DWORD length = GetFullPathNameW(wide, MaxPath, full, nullptr);
    if (length == 0 || length >= MaxPath - 8) {
        if (length != 0) SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    // The old limit, less room for a temporary file's ending.
    if (length < MAX_PATH - 24 || std::wcsncmp(full, L"\\\\?\\", 4) == 0) {
        std::wcscpy(path, full);
        return true;
    }
    if (full[0] == L'\\' && full[1] == L'\\') {  // \\server\share: \\?\UNC\server\share
        std::swprintf(path, MaxPath, L"\\\\?\\UNC\\%ls", full + 2);
    } else {
        std::swprintf(path, MaxPath, L"\\\\?\\%ls", full);
    }
    return true;
}

void RandomBytes(unsigned char* bytes, int count) {
    if (sys.randomBytes(bytes, static_cast<ULONG>(count))) return;
    // No random source: neither call can fail.
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    temporary::MixedBytes(
        static_cast<std::uint64_t>(now.QuadPart) ^ (static_cast<std::uint64_t>(GetCurrentProcessId()) << 40), bytes,
        count);
}

SECURITY_ATTRIBUTES* OwnerOnly() {
    // The user this process runs as, alone, and nothing passed on from the
    // directory: made once (the calls only fill the buffers given them).
    static SECURITY_DESCRIPTOR descriptor;
    static union {
        ACL acl;
        unsigned char room[256];
    } list;
    static union {
        TOKEN_USER user;
        unsigned char room[256];
    } token;
    static SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
    static int made = 0;  // 0 not yet, 1 made, -1 not possible
    if (made == 0) {
        HANDLE process = nullptr;
        DWORD size = 0;
        const bool user = OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &process) &&
                          GetTokenInformation(process, TokenUser, &token, sizeof token, &size);
        if (process != nullptr) CloseHandle(process);
        made = user && InitializeAcl(&list.acl, sizeof list, ACL_REVISION) &&
                       AddAccessAllowedAce(&list.acl, ACL_REVISION, FILE_ALL_ACCESS, token.user.User.Sid) &&
                       InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
                       SetSecurityDescriptorDacl(&descriptor, TRUE, &list.acl, FALSE) &&
                       SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED)
                   ? 1
                   : -1;
    }
    return made == 1 ? &attributes : nullptr;
}

}  // namespace windows

}  // namespace platform

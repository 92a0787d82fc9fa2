// The user's editor on Windows, run on a scratch file in a directory of
// the user's own, removed by Ctrl-C or the console's closing.
#include "platform/windows_internal.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "platform/platform.h"
#include "platform/random_names.h"

namespace platform {

using namespace windows;

namespace {

constexpr char ScratchPrefix[] = "pracdat-";

// What the control handler needs to remove a scratch file and its
// directory: each path is written whole before the state names it, since
// the handler runs on a thread of its own at any moment.
enum : LONG { NothingPending = 0, DirectoryPending = 1, FilePending = 2 };
volatile LONG scratchPending = NothingPending;
wchar_t pendingDirectory[MaxPath], pendingFile[MaxPath];

BOOL WINAPI RemoveScratch(DWORD) {
    const LONG pending = InterlockedCompareExchange(&scratchPending, 0, 0);
    // Straight to the system, on the handler's own thread.
    if (pending == FilePending) DeleteFileW(pendingFile);
    if (pending != NothingPending) RemoveDirectoryW(pendingDirectory);
    return FALSE;
}

}  // namespace

std::int32_t CreateScratchFile(const char* name, Scratch& scratch, Handle& file) {
    scratch = Scratch{};
    static bool installed = false;
    if (!installed && !sys.setConsoleCtrlHandler(RemoveScratch, TRUE)) return LastCode();
    installed = true;
    wchar_t temporary[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, temporary);
    if (length == 0 || length > MAX_PATH) return LastCode();
    char narrow[MAX_PATH * 4];
    if (WideCharToMultiByte(ansiCodePage, 0, temporary, -1, narrow, sizeof narrow, nullptr, nullptr) == 0)
        return LastCode();
    // A directory of its own that only this user may enter; held open
    // without sharing its deletion, so nobody can move it or put another in
    // its place, and the file's path stays the one made here.
    std::int32_t code = CodeFileExists;
    for (int attempt = 0; attempt < 100 && code == CodeFileExists; ++attempt) {
        char directory[sizeof ScratchPrefix + temporary::RandomLength] = {};
        std::memcpy(directory, ScratchPrefix, sizeof ScratchPrefix - 1);
        unsigned char random[temporary::RandomLength];
        RandomBytes(random, temporary::RandomLength);
        temporary::LettersFrom(random, temporary::RandomLength, directory + sizeof ScratchPrefix - 1);
        std::snprintf(scratch.path, sizeof scratch.path, "%s%s", narrow, directory);
        if (!SystemPath(scratch.path, pendingDirectory)) return LastCode();
        if (sys.createDirectory(pendingDirectory, OwnerOnly())) {
            code = 0;
        } else {
            code = GetLastError() == ERROR_ALREADY_EXISTS ? CodeFileExists : LastCode();
        }
    }
    if (code != 0) return code;
    InterlockedExchange(&scratchPending, DirectoryPending);
    const HANDLE held = sys.createFile(pendingDirectory, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (held == INVALID_HANDLE_VALUE) code = LastCode();
    scratch.directory = FromHandle(held);
    const std::size_t used = std::strlen(scratch.path);
    if (code == 0 && std::snprintf(scratch.path + used, sizeof scratch.path - used, "\\%s", name) >=
                         static_cast<int>(sizeof scratch.path - used))
        code = ERROR_FILENAME_EXCED_RANGE;
    if (code == 0 && !SystemPath(scratch.path, pendingFile)) code = LastCode();
    if (code == 0) InterlockedExchange(&scratchPending, FilePending);
    if (code == 0) {
        const HANDLE handle = sys.createFile(pendingFile, GENERIC_READ | GENERIC_WRITE, 0, OwnerOnly(), CREATE_NEW,
                                             FILE_ATTRIBUTE_NORMAL);
        if (handle == INVALID_HANDLE_VALUE) code = LastCode();
        file = FromHandle(handle);
    }
    if (code != 0) ReleaseScratch(scratch, false);
    return code;
}

std::int32_t OpenScratchFile(const Scratch&, Handle& file) {
    // By its path, which the held directory keeps pointing at this file.
    const HANDLE handle =
        sys.createFile(pendingFile, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    if (handle == INVALID_HANDLE_VALUE) return LastCode();
    file = FromHandle(handle);
    return 0;
}

void ReleaseScratch(Scratch& scratch, bool keep) {
    if (scratch.directory != NoHandle && AsHandle(scratch.directory) != INVALID_HANDLE_VALUE)
        sys.closeHandle(AsHandle(scratch.directory));
    scratch.directory = NoHandle;
    // Nothing pending first: the handler never removes what is being removed here.
    const LONG pending = InterlockedExchange(&scratchPending, NothingPending);
    if (!keep && pending == FilePending) sys.deleteFile(pendingFile);
    if (!keep && pending != NothingPending) sys.removeDirectory(pendingDirectory);
}

const char* DefaultEditor() { return "notepad"; }

std::int32_t RunEditor(const char* command, const char* file, int& status) {
    // The command as the user gave it, then the file as one quoted argument.
    static wchar_t line[MaxPath];
    const int commandLength = MultiByteToWideChar(ansiCodePage, 0, command, -1, line, MaxPath);
    if (commandLength == 0) return LastCode();
    const int used = commandLength - 1;
    if (used + 4 >= MaxPath) return ERROR_FILENAME_EXCED_RANGE;
    line[used] = L' ';
    line[used + 1] = L'"';
    const int fileLength = MultiByteToWideChar(ansiCodePage, 0, file, -1, line + used + 2, MaxPath - used - 4);
    if (fileLength == 0) return LastCode();
    std::wcscpy(line + used + 2 + fileLength - 1, L"\"");
    DWORD exitCode = 0;
    if (!sys.runProcess(line, &exitCode)) return LastCode();
    status = static_cast<int>(exitCode);
    return 0;
}

}  // namespace platform

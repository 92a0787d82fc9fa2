// The user's editor on Windows, run on a scratch file in a directory of
// the user's own under %LOCALAPPDATA%, which a reboot does not empty;
// removed by Ctrl-C or the console's closing before the editor runs. From
// the editor's start Ctrl-C while it runs is the editor's, and any other
// event waits for pracdat to keep what was edited, but while the user is
// asked, when the file is kept and named as the process ends.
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

// `holding` from the editor's start until the edit is dealt with,
// `editorRuns` while the editor runs, `asking` while the user is asked;
// `closing` once an event came meanwhile, and `dealtWith` once pracdat has
// kept or removed what was edited.
volatile LONG holding = 0, editorRuns = 0, asking = 0, closing = 0, dealtWith = 0;

// Said as an event ends the process while the user is asked (UTF-8);
// written whole before its length names it.
char wordsOnEnd[4096];
volatile LONG wordsOnEndLength = 0;

// How long an event waits for the editor to end and the edit to be kept:
// the system ends the process itself after 5 seconds of a closing.
constexpr DWORD ClosingWait = 4000;

BOOL WINAPI RemoveScratch(DWORD event) {
    if (InterlockedCompareExchange(&holding, 0, 0) != 0) {
        // The keys are the editor's, as on POSIX.
        const bool key = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
        if (key && InterlockedCompareExchange(&editorRuns, 0, 0) != 0) return TRUE;
        // The file is the user's: kept, and named where the user waits to be asked.
        if (InterlockedCompareExchange(&asking, 0, 0) != 0) {
            const LONG length = InterlockedCompareExchange(&wordsOnEndLength, 0, 0);
            if (length > 0) WriteText(Stream::Error, wordsOnEnd, static_cast<std::uint32_t>(length));
            return FALSE;
        }
        // The process ends: pracdat keeps what was typed if it comes to it
        // in time; if it does not, the file stays where it is, where a
        // reboot leaves it. (Sleep cannot fail.)
        InterlockedExchange(&closing, 1);
        for (DWORD waited = 0; waited < ClosingWait && InterlockedCompareExchange(&dealtWith, 0, 0) == 0; waited += 10)
            Sleep(10);
        return FALSE;
    }
    const LONG pending = InterlockedCompareExchange(&scratchPending, 0, 0);
    // Straight to the system, on the handler's own thread.
    if (pending == FilePending) DeleteFileW(pendingFile);
    if (pending != NothingPending) RemoveDirectoryW(pendingDirectory);
    return FALSE;
}

// The directory scratch directories are made in, as the ANSI code page
// spells it, ending in a backslash: "pracdat" in %LOCALAPPDATA%, made for
// this user alone; else the directory for temporary files.
bool ScratchParent(char (&narrow)[MAX_PATH * 4]) {
    wchar_t parent[MAX_PATH + 1];
    const DWORD local = GetEnvironmentVariableW(L"LOCALAPPDATA", parent, MAX_PATH + 1);
    bool made = local > 0 && local + 9 < MAX_PATH;
    if (made) {
        std::wcscat(parent, parent[local - 1] == L'\\' ? L"pracdat\\" : L"\\pracdat\\");
        made = sys.createDirectory(parent, OwnerOnly()) || GetLastError() == ERROR_ALREADY_EXISTS;
    }
    if (!made) {
        const DWORD length = GetTempPathW(MAX_PATH + 1, parent);
        if (length == 0 || length > MAX_PATH) return false;
    }
    return WideCharToMultiByte(CP_UTF8, 0, parent, -1, narrow, sizeof narrow, nullptr, nullptr) != 0;
}

}  // namespace

Result CreateScratchFile(const char* name, Scratch& scratch, Handle& file) {
    scratch = Scratch{};
    static bool installed = false;
    if (!installed && !sys.setConsoleCtrlHandler(RemoveScratch, TRUE)) return LastCode();
    installed = true;
    char narrow[MAX_PATH * 4];
    if (!ScratchParent(narrow)) return LastCode();
    // A directory of its own that only this user may enter; held open
    // without sharing its deletion, so nobody can move it or put another in
    // its place, and the file's path stays the one made here.
    Result code = CodeFileExists;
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
            code = GetLastError() == ERROR_ALREADY_EXISTS ? Result{CodeFileExists} : LastCode();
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

Result OpenScratchFile(const Scratch&, Handle& file) {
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
    InterlockedExchange(&wordsOnEndLength, 0);
    if (!keep && pending == FilePending) sys.deleteFile(pendingFile);
    if (!keep && pending != NothingPending) sys.removeDirectory(pendingDirectory);
}

void KeepScratchOnEnd(const char* words) {
    // The handler removes nothing while the edit is held; these words are for its end.
    InterlockedExchange(&wordsOnEndLength, 0);
    const std::size_t length = std::strlen(words);
    if (length > sizeof wordsOnEnd) return;
    std::memcpy(wordsOnEnd, words, length);
    InterlockedExchange(&wordsOnEndLength, static_cast<LONG>(length));
}

const char* DefaultEditor() { return "notepad"; }

Result RunEditor(const char* command, const char* file, int& status, bool& interrupted) {
    interrupted = false;
    // The command as the user gave it, then the file as one quoted argument.
    static wchar_t line[MaxPath];
    const int commandLength = MultiByteToWideChar(CP_UTF8, 0, command, -1, line, MaxPath);
    if (commandLength == 0) return LastCode();
    const int used = commandLength - 1;
    if (used + 4 >= MaxPath) return ERROR_FILENAME_EXCED_RANGE;
    line[used] = L' ';
    line[used + 1] = L'"';
    const int fileLength = MultiByteToWideChar(CP_UTF8, 0, file, -1, line + used + 2, MaxPath - used - 4);
    if (fileLength == 0) return LastCode();
    std::wcscpy(line + used + 2 + fileLength - 1, L"\"");
    DWORD exitCode = 0;
    if (InterlockedExchange(&holding, 1) == 0) {
        InterlockedExchange(&closing, 0);
        InterlockedExchange(&dealtWith, 0);
    }
    InterlockedExchange(&editorRuns, 1);
    const BOOL ran = sys.runProcess(line, &exitCode);
    const DWORD error = GetLastError();
    InterlockedExchange(&editorRuns, 0);
    interrupted = InterlockedCompareExchange(&closing, 0, 0) != 0;
    if (!ran) {
        SetLastError(error);
        return LastCode();
    }
    // An error status (a crash, a process ended by Ctrl-C or from outside)
    // is no exit of the editor's own.
    status = exitCode >= 0xC0000000 ? -1 : static_cast<int>(exitCode);
    return 0;
}

bool EndingSignalWaits() { return InterlockedCompareExchange(&closing, 0, 0) != 0; }

void AskingUser(bool now) { InterlockedExchange(&asking, now ? 1 : 0); }

void LetSignalsIn() {
    if (InterlockedExchange(&holding, 0) == 0) return;
    // The waiting handler returns, and the process ends as the event ends it.
    if (InterlockedCompareExchange(&closing, 0, 0) == 0) return;
    InterlockedExchange(&dealtWith, 1);
    sys.exitProcess(STATUS_CONTROL_C_EXIT);
}

}  // namespace platform

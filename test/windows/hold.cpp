// A helper of the Windows tests: holds a file open with share mode 0 until
// its standard input ends, as another program locking the register would;
// or, given "shared" or "exclusive", shares the file and holds that kind of
// the register's lock (a byte far past its end) instead.
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2 && argc != 3) return 2;
    const bool locking = argc == 3;
    const HANDLE file = CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE,
                                    locking ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE : 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    OVERLAPPED at{};
    at.Offset = 0xFFFFFFFEu;
    at.OffsetHigh = 0x7FFFFFFFu;
    const DWORD kind = locking && argv[2][0] == L'e' ? LOCKFILE_EXCLUSIVE_LOCK : 0;
    if (locking && !LockFileEx(file, kind, 0, 1, 0, &at)) return 1;
    std::puts("held");
    std::fflush(stdout);
    char buffer[64];
    DWORD read = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &read, nullptr) && read > 0) {
    }
    CloseHandle(file);
    return 0;
}

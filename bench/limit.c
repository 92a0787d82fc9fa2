/* The physical limit of a session: a statically linked program that makes
 * exactly the system calls the design prescribes for it and writes the same
 * bytes, with nothing else: no loader, no parsing, no formatting. bench/run
 * generates one per session by compiling this with the session's facts:
 *
 *   OUTPUT_FILE   the session's standard output, taken in whole (.incbin)
 *   INPUT_SIZE    bytes of standard input, read in blocks of 128
 *   RECORDS       records loaded (LOAD) or saved (otherwise)
 *   LOAD          defined for a load session
 *
 * Prescribed: the trial open of prac.dat and its close when it opened; the
 * reads of standard input; the 128-byte hand-overs of standard output and
 * its rest; for a load, a second open and, before each record and once
 * after the last, the position and the size, with one 40-byte read per
 * record, then the close; for a save of a new register, the directory
 * opened, the register written aside record by record in a file that only
 * its owner may open, synced, given an ordinary create's mode, closed,
 * renamed over prac.dat, and the directory synced. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#define STRINGIFY(x) #x
#define TEXT(x) STRINGIFY(x)

__asm__(".section .rodata\n"
        ".global output_bytes\n"
        "output_bytes:\n"
        ".incbin \"" TEXT(OUTPUT_FILE) "\"\n"
        ".global output_end\n"
        "output_end:\n"
        ".previous\n");
extern const char output_bytes[], output_end[];

int main(void) {
    char block[128];
    char record[40] = {0};
    const int trial = open("prac.dat", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (trial >= 0) close(trial);
    for (long left = INPUT_SIZE; left > 0; left -= 128)
        if (read(0, block, sizeof block) <= 0) break;
#ifdef LOAD
    const int file = open("prac.dat", O_RDWR | O_CLOEXEC | O_NOCTTY);
    struct stat status;
    for (int k = 0; k <= RECORDS; ++k) {
        lseek(file, 0, SEEK_CUR);
        fstat(file, &status);
        if (k < RECORDS && read(file, record, sizeof record) != sizeof record) return 1;
    }
    close(file);
#else
    const int directory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int file = openat(directory, "prac.dat.tmp", O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    for (int k = 0; k < RECORDS; ++k)
        if (write(file, record, sizeof record) != sizeof record) return 1;
    fsync(file);
    fchmod(file, 0644);
    close(file);
    renameat(directory, "prac.dat.tmp", directory, "prac.dat");
    fsync(directory);
    close(directory);
#endif
    const char* next = output_bytes;
    for (; output_end - next >= 128; next += 128)
        if (write(1, next, 128) != 128) return 1;
    if (next < output_end && write(1, next, (size_t)(output_end - next)) != output_end - next) return 1;
    _exit(0);
}

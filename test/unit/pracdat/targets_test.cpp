// The names that Windows takes for its devices in every folder: no register
// is saved to one unasked.
#include <gtest/gtest.h>

#include <string>

#include "pracdat/commands.h"

namespace {

TEST(Targets, DeviceNamesAreKnownAsWindowsKnowsThem) {
    const struct {
        const char* name;
        const char* device;  // empty: a file's name
    } cases[] = {
        {"aux.dat", "AUX"},
        {"NUL", "NUL"},
        {"con.csv", "CON"},
        {"Prn.dat.bak", "PRN"},
        {"COM1", "COM1"},
        {"lpt9.dat", "LPT9"},
        {"com0.dat", "COM0"},
        {"com\xC2\xB9.dat", "COM\xC2\xB9"},
        {"conin$", "CONIN$"},
        {"CONOUT$.txt", "CONOUT$"},
        // In any folder, after a drive, with a colon after it.
        {"C:\\Users\\eva\\aux.dat", "AUX"},
        {"data/nul.dat", "NUL"},
        {"C:aux", "AUX"},
        {"COM1:", "COM1"},
        // Trailing dots and blanks fall away.
        {"aux.", "AUX"},
        {"aux .dat", "AUX"},
        {"nul. ", "NUL"},
        // "\\.\" names a device outright; "\\?\" takes every name as a file's.
        {"\\\\.\\COM3", "COM3"},
        {"\\\\?\\C:\\data\\aux.dat", ""},
        // Names of files.
        {"prac.dat", ""},
        {"auxiliary.dat", ""},
        {"aux1.dat", ""},
        {"com10.dat", ""},
        {"xcon.dat", ""},
        {"aux\\prac.dat", ""},
        {" aux.dat", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(pracdat::ReservedDeviceName(c.name), c.device) << c.name;
}

}  // namespace

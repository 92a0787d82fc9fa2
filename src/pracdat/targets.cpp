// Where a register may be saved: not to a device that Windows hides behind
// a file's name, where a save would vanish or go to a port.
#include <string>

#include "pracdat/commands.h"
#include "pracdat/output.h"
#include "pracdat/words.h"

namespace pracdat {

std::string ReservedDeviceName(const std::string& path) {
    // "\\.\" names a device outright; after "\\?\" no name is one.
    if (path.size() > 4 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/') &&
        (path[3] == '\\' || path[3] == '/')) {
        if (path[2] == '.') return path.substr(4);
        if (path[2] == '?') return "";
    }
    std::size_t start = path.find_last_of("\\/");
    start = start == std::string::npos ? 0 : start + 1;
    if (start == 0 && path.size() >= 2 && path[1] == ':') start = 2;  // "C:aux.dat"
    std::string base = path.substr(start);
    if (!base.empty() && base.back() == ':') base.pop_back();  // "COM1:"
    base = base.substr(0, base.find('.'));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    std::string device;
    for (const char c : base) device += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    static const char* const fixed[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* name : fixed)
        if (device == name) return device;
    // COM0 to COM9 and LPT0 to LPT9, and with the superscript digits 1, 2 and 3.
    const std::string port = device.substr(0, 3);
    if (port != "COM" && port != "LPT") return "";
    const std::string number = device.substr(3);
    if (number.size() == 1 && number[0] >= '0' && number[0] <= '9') return device;
    if (number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3") return device;
    return "";
}

bool MaySaveTo(const std::string& file, const Options& options) {
#ifdef _WIN32
    const std::string device = ReservedDeviceName(file);
    if (device.empty() || options.force) return true;
    Message(
        Say("%1: Windows takes this name for the device %2, in every folder and with any extension, so no file "
            "would be saved; choose another name (--force writes to the device all the same)",
            {file, device}));
    Message(UnchangedWords(file, false));
    return false;
#else
    (void)file;
    (void)options;
    return true;  // names are files' alone
#endif
}

}  // namespace pracdat

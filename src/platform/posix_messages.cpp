// Messages in the user's language on a POSIX system: the C library's
// gettext, over the catalogs installed for the program, and the system's
// words for an error.
#include <libintl.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "platform/posix_internal.h"

namespace platform {

using namespace posix;

namespace {
const char* messageDomain = nullptr;  // gettext's, once a language is chosen
}  // namespace

void ChooseLanguage(const char* domain, const char* directory, const BuiltInCatalog*, std::uint32_t) {
    // The C library's catalogs, for the locale (LC_MESSAGES, LANGUAGE),
    // in the locale's character set.
    TakeLocale();
    std::setlocale(LC_MESSAGES, "");
    bindtextdomain(domain, directory);
    // UTF-8, as every text inside pracdat is; WriteText puts it in the locale's set.
    bind_textdomain_codeset(domain, "UTF-8");
    messageDomain = domain;
}

const char* Translate(const char* text) { return messageDomain != nullptr ? dgettext(messageDomain, text) : text; }

const char* TranslatePlural(const char* singular, const char* plural, std::uint64_t n) {
    if (messageDomain == nullptr) return n == 1 ? singular : plural;
    // Past an unsigned long, reduced as gettext's manual says: the rules
    // look at the last digits only.
    const auto number = static_cast<unsigned long>(n > 1000000 ? 1000000 + n % 1000000 : n);
    return dngettext(messageDomain, singular, plural, number);
}

void SystemErrorText(std::int32_t code, std::int32_t reason, char* text, std::uint32_t size) {
    // The reason the system gave, when it is the one behind this code;
    // otherwise the usual reason for the code.
    int error = reason;
    if (error == 0 || CodeOfErrno(error) != code) {
        switch (code) {
        case CodeFileNotFound: error = ENOENT; break;
        case CodePathNotFound: error = ENOTDIR; break;
        case CodeTooManyOpenFiles: error = EMFILE; break;
        case CodeAccessDenied: error = EACCES; break;
        case CodeInvalidHandle: error = EBADF; break;
        case CodeNotEnoughMemory: error = ENOMEM; break;
        case CodeFileExists: error = EEXIST; break;
        case CodeInvalidParameter: error = EINVAL; break;
        case CodeDiskFull: error = ENOSPC; break;
        case CodeNameTooLong: error = ENAMETOOLONG; break;
        case CodeFileTooLarge: error = EFBIG; break;
        case CodePipeClosed: error = EPIPE; break;
        case CodeDeviceError: error = EIO; break;
        case CodeTooManyLinks: error = ELOOP; break;
        default: std::snprintf(text, size, "system error %d", static_cast<int>(code)); return;
        }
    }
    std::snprintf(text, size, "%s", std::strerror(error));
    LocaleToUtf8(text, size);
}

}  // namespace platform

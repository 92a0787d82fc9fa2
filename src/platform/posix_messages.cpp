// Messages in the user's language on a POSIX system: the C library's
// gettext, over the catalogs installed for the program.
#include <libintl.h>

#include <clocale>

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

}  // namespace platform

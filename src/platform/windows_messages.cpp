// Messages in the user's language on Windows, which has no gettext: the
// catalogs built into the program, read by the catalog reader; and the
// system's words for an error.
#include "platform/windows_internal.h"

#include <cstdio>
#include <string>

#include "messages/catalog.h"
#include "platform/platform.h"

namespace platform {

using namespace windows;

namespace {

const BuiltInCatalog* chosenCatalog = nullptr;

// The language that LANGUAGE names first ("cs" of "cs_CZ:en"), as gettext
// reads it; else the user's interface language's ("cs" of "cs-CZ").
std::string WantedLanguage() {
    wchar_t value[256];
    const DWORD length = GetEnvironmentVariableW(L"LANGUAGE", value, 256);
    std::wstring wanted;
    if (length > 0 && length < 256) {
        wanted = value;
    } else if (LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), value, 256, 0) > 0) {
        wanted = value;
    }
    std::string language;
    for (const wchar_t c : wanted) {
        if (c == L'_' || c == L'-' || c == L'.' || c == L'@' || c == L':') break;
        language += static_cast<char>(c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c & 0x7F);
    }
    return language;
}

}  // namespace

void ChooseLanguage(const char*, const char*, const BuiltInCatalog* catalogs, std::uint32_t count) {
    const std::string language = WantedLanguage();
    for (std::uint32_t i = 0; i < count; ++i)
        if (language == catalogs[i].language) chosenCatalog = &catalogs[i];
}

const char* Translate(const char* text) {
    std::uint32_t size = 0;
    const char* found =
        chosenCatalog != nullptr ? messages::Lookup(chosenCatalog->image, chosenCatalog->size, text, size) : nullptr;
    return found != nullptr ? found : text;
}

const char* TranslatePlural(const char* singular, const char* plural, std::uint64_t n) {
    std::uint32_t size = 0;
    const char* found = chosenCatalog != nullptr
                            ? messages::Lookup(chosenCatalog->image, chosenCatalog->size, singular, size)
                            : nullptr;
    if (found == nullptr) return n == 1 ? singular : plural;
    return messages::Form(found, size, messages::PluralForm(chosenCatalog->image, chosenCatalog->size, n));
}

// Windows' codes are its own error numbers, and so their reasons: the words
// are the code's, whatever reason came with it.
void SystemErrorText(std::int32_t code, std::int32_t, char* text, std::uint32_t size) {
    wchar_t wide[512];
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                  static_cast<DWORD>(code), 0, wide, 512, nullptr);
    // Without the line end and full stop the system puts after its words.
    while (length > 0 && (wide[length - 1] == L'\r' || wide[length - 1] == L'\n' || wide[length - 1] == L' ' ||
                          wide[length - 1] == L'.'))
        --length;
    const int written = length > 0 ? WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), text,
                                                         static_cast<int>(size) - 1, nullptr, nullptr)
                                   : 0;
    if (written <= 0) {
        std::snprintf(text, size, "system error %ld", static_cast<long>(code));
        return;
    }
    text[written] = '\0';
}

}  // namespace platform

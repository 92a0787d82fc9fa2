// Names between the register's bytes and text: in the register's character
// set (--encoding, or the one names are typed in here), converted to and
// from the text's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pracdat {

struct Charsets {
    std::string registerCharset;  // the names' (--encoding); empty: as typed here
    std::string file;             // an exchange text's (--file-encoding); empty: the locale's
    bool Converting() const { return !registerCharset.empty(); }
};

// The locale's character set by name; empty in the C locale, which names
// none: there, what no option names passes as bytes.
std::string LocaleCharsetName();
// The register's character set: --encoding's, or else the one names are
// typed in on this system, as prac stores them (the locale's on POSIX, the
// console's on Windows); empty in the C locale, where names are bytes.
std::string RegisterCharset(const Charsets& charsets);

// A name from a CSV field, UTF-8 (`utf8`) or the bytes of a text in no
// named character set, as the register holds it; false when it cannot be.
// Without --encoding a register's names are in the locale's character set,
// or, in the C locale, the bytes of the text.
bool NameFromText(const Charsets& charsets, const std::string& field, bool utf8, std::string& name);
// A register's name for a CSV field: UTF-8 (`utf8`), or its bytes as the
// locale writes them; false when it is not text in the register's set.
bool NameToText(const Charsets& charsets, const std::string& name, bool utf8, std::string& field);

// The name's bytes as the locale writes them; false when it cannot.
bool NameToLocale(const Charsets& charsets, const std::string& name, std::string& text);
// A name in the locale's characters, as the register holds it; false when it cannot.
bool NameFromLocale(const Charsets& charsets, const std::string& text, std::string& name);

// For a person, as UTF-8 (bytes in the C locale): bytes that are no
// character of the register's set become '?'; `characters` receives how
// many characters the text shows.
std::string NameForDisplay(const Charsets& charsets, const std::string& name, std::size_t& characters);

// The name as Unicode code points, decoded by the register's character set
// (or the locale's); false when it is no text there.
bool NameToCodePoints(const Charsets& charsets, const std::string& name, std::vector<std::uint32_t>& text);
// Code points to the register's bytes (by its character set, or the locale's).
bool NameFromCodePoints(const Charsets& charsets, const std::vector<std::uint32_t>& text, std::string& name);

}  // namespace pracdat

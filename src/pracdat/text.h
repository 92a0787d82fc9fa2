// The text of an exchange file, in and out: read in its own encoding (a
// byte-order mark, --file-encoding, or the locale's) and made UTF-8 for the
// readers, or written from UTF-8 into the encoding asked. In the C locale,
// with no encoding named, text passes as bytes, as it always has.
#pragma once

#include <string>
#include <vector>

#include "pracdat/exchange.h"
#include "pracdat/names.h"

namespace pracdat {

struct InputText {
    std::string text;      // without a byte-order mark
    bool utf8 = true;      // UTF-8; otherwise the bytes of a text in no named character set
    std::string charset;   // the set it was read in ("UTF-8", "UTF-16", "CP1250"); empty for bytes
    std::string setAside;  // the single-byte default that UTF-8 was read in place of; else empty
};

// Text in `charset` as UTF-8; false when it is not text there.
bool ToUtf8(const std::string& charset, const std::string& bytes, std::string& utf8);

// The encodings for a text of this format: JSON is UTF-8 by its own rule
// unless --file-encoding says otherwise; CSV is in the locale's. In the C
// locale both stay bytes.
Charsets ForFormat(const Charsets& charsets, Format format);

// The input as UTF-8 text; false, with the line where it stops being text
// in its encoding and a guess at the right one, when it is not, or when it
// is a register rather than text. Where no option names the encoding and the
// default is a single-byte set (an ANSI code page, a single-byte locale),
// bytes that are valid UTF-8 beyond ASCII are read as UTF-8: that is almost
// never an accident of a single-byte text.
bool DecodeInput(const std::string& bytes, const Charsets& charsets, InputText& input, std::vector<Problem>& problems);

// The line that says an input was read as UTF-8 in place of its default.
std::string ReadAsUtf8Words(const InputText& input);

// Whether a set gives every byte a character of its own: no byte beyond
// ASCII begins a character of two, as in the multi-byte sets of East Asia.
bool SingleByte(const std::string& charset);

// Whether an exchange text goes out as UTF-8 (to be encoded by EncodeOutput)
// rather than as the register's bytes.
bool OutputIsText(const Charsets& charsets);

// UTF-8 text in the encoding of the output (--file-encoding, or the
// locale's), with a UTF-8 byte-order mark first when `bom`; false, with the
// line of a character the encoding lacks, when it cannot be.
bool EncodeOutput(const std::string& utf8, const Charsets& charsets, bool bom, std::string& bytes,
                  std::vector<Problem>& problems);

// Whether UTF-8 text can be written in the output's encoding.
bool Encodable(const std::string& utf8, const Charsets& charsets);

// The encoding that output takes, by name ("UTF-8", "CP1250"); empty for bytes.
std::string OutputCharset(const Charsets& charsets);
// Whether that is UTF-8, however it is spelled.
bool OutputIsUtf8(const Charsets& charsets);

}  // namespace pracdat

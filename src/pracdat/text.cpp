#include "pracdat/text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "pracdat/detect.h"
#include "pracdat/words.h"
#include "register/worker.h"

namespace pracdat {

using namespace roster;

namespace {

// UTF-16 after its byte-order mark; false at a unit that makes no character.
bool FromUtf16(const std::string& bytes, bool littleEndian, std::string& utf8, std::size_t& badLine) {
    std::vector<std::uint32_t> points;
    badLine = 1;
    // Two bytes make a unit in the order the mark gave: 41 00 is 0x0041 when little-endian and
    // 0x4100 otherwise. The even length checked below keeps the second byte in range.
    const auto unitAt = [&](std::size_t at) {
        const auto first = static_cast<unsigned char>(bytes[at]), second = static_cast<unsigned char>(bytes[at + 1]);
        return static_cast<std::uint32_t>(littleEndian ? first | second << 8 : second | first << 8);
    };
    if (bytes.size() % 2 != 0) return false;
    for (std::size_t at = 2; at < bytes.size(); at += 2) {
        std::uint32_t unit = unitAt(at);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (at + 3 >= bytes.size()) return false;
            const std::uint32_t low = unitAt(at + 2);
            if (low < 0xDC00 || low > 0xDFFF) return false;
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
            // extra step in `at` then skips the low half, which on its own would be refused.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            at += 2;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return false;
        }
        // Counted after the unit is accepted, so a bad unit is reported on the line it stands in.
        if (unit == '\n') ++badLine;
        points.push_back(unit);
    }
    utf8 = EncodeUtf8(points);
    return true;
}

// The lines from `at` to `end` from `charset` to UTF-8, one at a time (as
// the systems convert a line at a time); false, with the line where they
// stop being text there.
bool EachLineToUtf8(const std::string& charset, const std::string& bytes, std::size_t at, std::size_t end,
                    std::string& utf8, std::size_t& badLine) {
    for (; at < end; ++badLine) {
        const std::size_t lineEnd = std::min(bytes.find('\n', at), end - 1) + 1;
        std::string line;
        if (!ToUtf8(charset, bytes.substr(at, lineEnd - at), line)) return false;
        utf8 += line;
        at = lineEnd;
    }
    return true;
}

// The whole text from `charset` to UTF-8; false, with the line where it
// stops being text there.
bool LinesToUtf8(const std::string& charset, const std::string& bytes, std::size_t start, std::string& utf8,
                 std::size_t& badLine) {
    badLine = 1;
    // UTF-8 is told whole, without a copy of each line; a line only to say where it fails.
    if (SameCharset(charset, "UTF-8") && IsUtf8(std::string_view(bytes).substr(start))) {
        utf8.assign(bytes, start);
        return true;
    }
    // Whole lines up to 64 KiB at a time: a call of the system for each of
    // millions of short lines took seconds. Only a piece that fails is gone
    // through line by line, for the line to name.
    constexpr std::size_t Piece = 64 * 1024;
    // A line longer than that is cut where a character cannot be: anywhere,
    // in a set of one byte a character; whole lines otherwise.
    int cutAnywhere = -1;  // not yet known
    utf8.reserve(bytes.size() - start);
    for (std::size_t at = start; at < bytes.size();) {
        std::size_t end = bytes.size();
        if (end - at > Piece) {
            const std::size_t last = bytes.rfind('\n', at + Piece - 1);
            if (last != std::string::npos && last >= at) {
                end = last + 1;
            } else {
                if (cutAnywhere < 0) cutAnywhere = SingleByte(charset) ? 1 : 0;
                end = cutAnywhere == 1 ? at + Piece : std::min(bytes.find('\n', at + Piece), end - 1) + 1;
            }
        }
        std::string text;
        if (ToUtf8(charset, bytes.substr(at, end - at), text)) {
            utf8 += text;
            badLine += static_cast<std::size_t>(std::count(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                                           bytes.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
        } else if (!EachLineToUtf8(charset, bytes, at, end, utf8, badLine)) {
            return false;
        }
        at = end;
    }
    return true;
}

// A guess at the encoding a text is in, when it is not in `tried`: the set
// that reads it best, if it reads it as names at all.
std::string Guess(const std::string& bytes, std::size_t start, const std::string& tried) {
    std::vector<std::string> lines;
    for (std::size_t at = start; at < bytes.size();) {
        std::size_t end = bytes.find('\n', at);
        end = end == std::string::npos ? bytes.size() : end + 1;
        lines.push_back(bytes.substr(at, end - at));
        at = end;
    }
    const Detection detection = DetectCharset(lines);
    // The charset that has just failed would be no help as a guess, so the result is then empty,
    // as it is for a detection other than Likely.
    return detection.kind == Detection::Likely && !SameCharset(detection.charset, tried) ? detection.charset : "";
}

// How many characters the bytes make in `charset`; -1 when they are no text there.
long CharactersIn(const std::string& charset, const std::string& bytes) {
    std::uint32_t points[8];
    std::uint32_t decoded = 0;
    if (bytes.size() > 8 || !platform::DecodeText(charset.c_str(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                                  static_cast<std::uint32_t>(bytes.size()), points, 8, decoded))
        return -1;
    return decoded;
}

bool BeyondAscii(const std::string& bytes, std::size_t start) {
    for (std::size_t at = start; at < bytes.size(); ++at)
        if (static_cast<unsigned char>(bytes[at]) >= 0x80) return true;
    return false;
}

// Whether the bytes are a register of prac rather than text: a 40-byte
// record first, with a name's length of at most 20 and the zeros prac writes
// between its fields. No text has those NUL bytes.
bool LooksLikeRegister(const std::string& bytes) {
    if (bytes.size() < sizeof(TWorker) || static_cast<unsigned char>(bytes[0]) > MaxNameLength) return false;
    for (std::size_t at = offsetof(TWorker, Gap1); at < offsetof(TWorker, Age); ++at)
        if (bytes[at] != '\0') return false;
    for (std::size_t at = offsetof(TWorker, Gap2); at < offsetof(TWorker, Salary); ++at)
        if (bytes[at] != '\0') return false;
    return true;
}

}  // namespace

bool SingleByte(const std::string& charset) {
    for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
        const std::string alone(1, static_cast<char>(byte));
        if (CharactersIn(charset, alone) >= 0) continue;
        // A byte that is no character alone: a lead byte if some byte after
        // it makes one character of the two. These two follow a lead in
        // every multi-byte set of East Asia.
        for (const char trail : {'\x41', '\xA1'})
            if (CharactersIn(charset, alone + trail) == 1) return false;
    }
    return true;
}

std::string ReadAsUtf8Words(const InputText& input) {
    return Say(
        "read as UTF-8, not %1: its bytes are UTF-8 text, which %1 text hardly ever is "
        "(--file-encoding=%1 reads it as %1)",
        {input.setAside});
}

bool ToUtf8(const std::string& charset, const std::string& bytes, std::string& utf8) {
    if (SameCharset(charset, "UTF-8")) {
        if (!IsUtf8(bytes)) return false;
        utf8 = bytes;
        return true;
    }
    std::vector<std::uint32_t> points;
    points.resize(bytes.size() + 1);
    std::uint32_t decoded = 0;
    if (!platform::DecodeText(charset.c_str(), reinterpret_cast<const unsigned char*>(bytes.data()),
                              static_cast<std::uint32_t>(bytes.size()), points.data(),
                              static_cast<std::uint32_t>(points.size()), decoded))
        return false;
    points.resize(decoded);
    utf8 = EncodeUtf8(points);
    return true;
}

Charsets ForFormat(const Charsets& charsets, Format format) {
    Charsets forFormat = charsets;
    if (format == Format::Json && forFormat.file.empty() && !LocaleCharsetName().empty()) forFormat.file = "UTF-8";
    return forFormat;
}

bool DecodeInput(const std::string& bytes, const Charsets& charsets, InputText& input, std::vector<Problem>& problems) {
    input = InputText{};
    // A byte-order mark says what the text is, whatever else is said.
    const bool littleEndian = bytes.compare(0, 2, "\xFF\xFE") == 0;
    if (littleEndian || bytes.compare(0, 2, "\xFE\xFF") == 0) {
        std::size_t badLine = 0;
        input.charset = "UTF-16";
        if (FromUtf16(bytes, littleEndian, input.text, badLine)) return true;
        problems.push_back({badLine, "", Say("not UTF-16 text, though it begins with UTF-16's byte-order mark")});
        return false;
    }
    std::string charset = charsets.file.empty() ? LocaleCharsetName() : charsets.file;
    std::size_t start = 0;
    if (Utf8MarkLength(bytes) != 0) {
        charset = "UTF-8";
        start = 3;
    } else if (LooksLikeRegister(bytes)) {
        problems.push_back({1, "",
                            Say("a register of prac (records of 40 bytes), not CSV or JSON text; 'pracdat export' "
                                "writes its workers as text")});
        return false;
    }
    if (charsets.file.empty() && !charset.empty() && start == 0 && !SameCharset(charset, "UTF-8") &&
        BeyondAscii(bytes, start) && IsUtf8(bytes) && SingleByte(charset)) {
        input.setAside = charset;
        charset = "UTF-8";
    }
    input.charset = charset;
    if (charset.empty()) {  // the C locale: bytes, as they come
        input.text = bytes.substr(start);
        input.utf8 = false;
        return true;
    }
    std::size_t badLine = 0;
    if (LinesToUtf8(charset, bytes, start, input.text, badLine)) return true;
    const std::string guess = Guess(bytes, start, charset);
    problems.push_back({badLine, "",
                        guess.empty() ? Say("not %1 text", {charset})
                                      : Say("not %1 text (%2? try --file-encoding=%2)", {charset, guess})});
    return false;
}

std::string OutputCharset(const Charsets& charsets) {
    return charsets.file.empty() ? LocaleCharsetName() : charsets.file;
}

bool OutputIsText(const Charsets& charsets) { return !OutputCharset(charsets).empty(); }

bool OutputIsUtf8(const Charsets& charsets) { return SameCharset(OutputCharset(charsets), "UTF-8"); }

bool Encodable(const std::string& utf8, const Charsets& charsets) {
    std::string bytes;
    std::vector<Problem> ignored;
    // A trial run of the real conversion, with the bytes and the problem thrown away.
    return EncodeOutput(utf8, charsets, false, bytes, ignored);
}

bool EncodeOutput(const std::string& utf8, const Charsets& charsets, bool bom, std::string& bytes,
                  std::vector<Problem>& problems) {
    const std::string charset = OutputCharset(charsets);
    bytes = bom ? Utf8Mark : "";
    if (charset.empty() || SameCharset(charset, "UTF-8")) {
        bytes += utf8;
        return true;
    }
    std::size_t line = 1;
    for (std::size_t at = 0; at < utf8.size(); ++line) {
        std::size_t end = utf8.find('\n', at);
        end = end == std::string::npos ? utf8.size() : end + 1;
        std::vector<std::uint32_t> points;
        DecodeUtf8(utf8.substr(at, end - at), points);
        // Four bytes a point and four over: 10 points get 44. Only the bytes reported as written
        // are appended below.
        std::string out(points.size() * 4 + 4, '\0');
        std::uint32_t encoded = 0;
        if (!platform::EncodeText(charset.c_str(), points.data(), static_cast<std::uint32_t>(points.size()),
                                  reinterpret_cast<unsigned char*>(out.data()), static_cast<std::uint32_t>(out.size()),
                                  encoded)) {
            // The lines before this one are already in `bytes`, so after false it holds only part
            // of the text.
            problems.push_back({line, "", Say("has characters that %1 lacks", {charset})});
            return false;
        }
        bytes.append(out.data(), encoded);
        at = end;
    }
    return true;
}

}  // namespace pracdat

#include "pracdat/detect.h"

#include <cstdint>

#include "platform/platform.h"
#include "pracdat/strings.h"
#include "pracdat/utf8.h"
#include "pracdat/words.h"

namespace pracdat {

namespace {

// In the order a tie is settled: UTF-8 tells itself, then Windows' ANSI
// code page, the Unix one it mostly agrees with, and the console's.
const char* const Candidates[] = {"UTF-8", "CP1250", "ISO-8859-2", "CP852"};

// The letters of Czech and Slovak beyond ASCII.
constexpr char32_t CzechLetters[] = U"áäčďéěíĺľňóôŕřšťúůýžÁÄČĎÉĚÍĹĽŇÓÔŔŘŠŤÚŮÝŽ";

bool IsCzech(std::uint32_t point) {
    for (const char32_t letter : CzechLetters)
        if (letter != 0 && letter == point) return true;
    return false;
}

enum class Letter { None, Upper, Lower };

// The case of a Latin letter, the ones names are written in.
Letter CaseOf(std::uint32_t point) {
    if ((point >= 'A' && point <= 'Z')) return Letter::Upper;
    if ((point >= 'a' && point <= 'z')) return Letter::Lower;
    if (point >= 0xC0 && point <= 0xDE && point != 0xD7) return Letter::Upper;
    if (point >= 0xDF && point <= 0xFF && point != 0xF7) return Letter::Lower;
    if (point < 0x100 || point > 0x17E || point == 0x138) return Letter::None;
    // Latin Extended-A pairs its letters upper then lower, on even codes
    // and, from Ĺ to Ň and from Ź on, on odd ones.
    const bool oddUpper = (point >= 0x139 && point <= 0x148) || point >= 0x179;
    if (point == 0x178) return Letter::Upper;
    return ((point % 2 == 1) == oddUpper) ? Letter::Upper : Letter::Lower;
}

// What one character beyond ASCII says of a reading: a Czech letter in a
// likely case counts for it; another Latin letter says nothing; anything
// else (a symbol, a frame of a table, a control) counts against it, as
// does a capital just after a small letter, which no name has.
long ScoreOf(std::uint32_t point, std::uint32_t before) {
    const Letter letter = CaseOf(point);
    if (letter == Letter::None) return -1;
    if (letter == Letter::Upper && CaseOf(before) == Letter::Lower) return -1;
    return IsCzech(point) ? 1 : 0;
}

bool Decode(const std::string& charset, const std::string& bytes, std::vector<std::uint32_t>& points) {
    if (SameCharset(charset, "UTF-8")) return DecodeUtf8(bytes, points);
    points.assign(bytes.size() + 1, 0);
    std::uint32_t decoded = 0;
    const bool whole = platform::DecodeText(charset.c_str(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                            static_cast<std::uint32_t>(bytes.size()), points.data(),
                                            static_cast<std::uint32_t>(points.size()), decoded);
    points.resize(decoded);
    return whole;
}

// Upper-case ASCII letters and digits alone: how "utf8", "UTF-8" and
// "windows-1250" are compared.
std::string Plain(const std::string& charset) {
    std::string plain;
    for (const char c : Lower(charset))
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) plain += c;
    if (plain.compare(0, 7, "windows") == 0) plain = "cp" + plain.substr(7);
    if (plain.compare(0, 3, "ibm") == 0) plain = "cp" + plain.substr(3);
    if (plain == "latin2") plain = "iso88592";
    return plain;
}

}  // namespace

bool SameCharset(const std::string& a, const std::string& b) { return Plain(a) == Plain(b); }

CharsetReading ReadAs(const std::string& charset, const std::vector<std::string>& texts) {
    CharsetReading reading;
    reading.charset = charset;
    reading.valid = SameCharset(charset, "UTF-8") || platform::CharsetKnown(charset.c_str());
    for (const std::string& text : texts) {
        std::vector<std::uint32_t> points;
        if (!reading.valid || !Decode(charset, text, points)) {
            reading.valid = false;
            break;
        }
        std::uint32_t before = 0;
        for (const std::uint32_t point : points) {
            if (point >= 0x80) reading.score += ScoreOf(point, before);
            before = point;
        }
        reading.text += EncodeUtf8(points);
        reading.text += '\n';
    }
    if (!reading.valid) {
        reading.score = 0;
        reading.text.clear();
    }
    return reading;
}

bool ReadsFarBetter(const CharsetReading& better, const CharsetReading& worse) {
    if (!better.valid || better.score <= 0) return false;
    if (!worse.valid) return true;
    return better.text != worse.text && better.score >= worse.score + 2;
}

Detection DetectCharset(const std::vector<std::string>& texts) {
    Detection detection;
    bool beyondAscii = false;
    for (const std::string& text : texts)
        for (const char c : text) beyondAscii = beyondAscii || static_cast<unsigned char>(c) >= 0x80;
    if (!beyondAscii) return detection;
    const CharsetReading* best = nullptr;
    for (const char* candidate : Candidates) {
        detection.readings.push_back(ReadAs(candidate, texts));
    }
    for (const CharsetReading& reading : detection.readings) {
        // Text beyond ASCII that is UTF-8 throughout hardly happens by chance.
        const bool utf8 = SameCharset(reading.charset, "UTF-8");
        if (reading.valid && (utf8 || best == nullptr || reading.score > best->score)) best = &reading;
        if (best != nullptr && SameCharset(best->charset, "UTF-8")) break;
    }
    const bool utf8 = best != nullptr && SameCharset(best->charset, "UTF-8");
    if (best == nullptr || (!utf8 && best->score <= 0)) {
        detection.kind = Detection::Unknown;
        return detection;
    }
    detection.kind = Detection::Likely;
    detection.charset = best->charset;
    detection.sure = true;
    for (const CharsetReading& other : detection.readings)
        if (!utf8 && &other != best && other.valid && other.text != best->text && !ReadsFarBetter(*best, other))
            detection.sure = false;
    return detection;
}

NamesVerdict JudgeNames(const std::vector<std::string>& names, const std::string& assumed) {
    NamesVerdict verdict;
    verdict.assumed = assumed;
    if (assumed.empty()) return verdict;
    const Detection detection = DetectCharset(names);
    if (detection.kind == Detection::Ascii) return verdict;
    const CharsetReading read = ReadAs(assumed, names);
    const bool other = detection.kind == Detection::Likely && !SameCharset(detection.charset, assumed);
    if (!read.valid) {
        verdict.kind = NamesVerdict::NotText;
        if (other) verdict.guess = detection.charset;
        return verdict;
    }
    if (!other || !detection.sure) return verdict;
    for (const CharsetReading& reading : detection.readings)
        if (SameCharset(reading.charset, detection.charset) && ReadsFarBetter(reading, read)) {
            verdict.kind = NamesVerdict::ReadsWrong;
            verdict.guess = detection.charset;
        }
    return verdict;
}

std::string VerdictWords(const std::string& file, const NamesVerdict& verdict) {
    switch (verdict.kind) {
    case NamesVerdict::Fine: return "";
    case NamesVerdict::NotText:
        return verdict.guess.empty() ? Say("%1: the names are not %2 text; name their character set with --encoding",
                                           {file, verdict.assumed})
                                     // TRANSLATORS: %2 and %3 are character sets: "UTF-8", "CP852".
                                     : Say("%1: the names are not %2 text; they look like %3: try --encoding=%3",
                                           {file, verdict.assumed, verdict.guess});
    case NamesVerdict::ReadsWrong:
        return Say("%1: the names read as %2 look wrong; they look like %3: try --encoding=%3",
                   {file, verdict.assumed, verdict.guess});
    }
    return "";
}

}  // namespace pracdat

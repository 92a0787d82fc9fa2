// Which character set a text is in, judged from the text itself: names of a
// register, or the lines of an exchange file. Almost any bytes are some text
// in a single-byte set (every byte of CP852 is a character, and so are all
// but five of CP1250), so validity alone cannot tell those sets apart; the
// Czech and Slovak letters each reading gives can.
#pragma once

#include <string>
#include <vector>

namespace pracdat {

// How one character set reads the texts.
struct CharsetReading {
    std::string charset;
    bool valid = false;  // every text is text in it
    long score = 0;      // Czech and Slovak letters, less the characters no name has
    std::string text;    // all the texts read as UTF-8, one after another
};

struct Detection {
    enum Kind {
        Ascii,    // nothing beyond ASCII: the same text in every set
        Likely,   // `charset` reads best, and `sure` says by how much
        Unknown,  // no set that is tried reads the bytes as names
    } kind = Ascii;
    std::string charset;  // for Likely: "UTF-8", "CP852", "CP1250" or "ISO-8859-2"
    bool sure = false;    // every other set that reads differently reads far worse
    std::vector<CharsetReading> readings;
};

// How `charset` reads the texts.
CharsetReading ReadAs(const std::string& charset, const std::vector<std::string>& texts);

// The set the texts are most likely in, of UTF-8 and the sets Czech and
// Slovak text has been kept in on Windows, DOS and Unix.
Detection DetectCharset(const std::vector<std::string>& texts);

// Whether `better` reads the texts far better than `worse`: with more
// letters and fewer stray characters, by a margin no chance gives.
bool ReadsFarBetter(const CharsetReading& better, const CharsetReading& worse);

// What a register's names say of the set they are read in.
struct NamesVerdict {
    enum Kind {
        Fine,        // text in it, and no other set reads them far better
        NotText,     // some are not text in it
        ReadsWrong,  // text in it, but `guess` reads them far better
    } kind = Fine;
    std::string assumed;  // the set they are read in
    std::string guess;    // the set they look like; empty when none does
};
// Names read in `assumed`; empty: bytes, which nothing is said of.
NamesVerdict JudgeNames(const std::vector<std::string>& names, const std::string& assumed);
// The verdict in words, for FILE: "the names are not UTF-8 text; they look
// like CP852: try --encoding=CP852"; empty for Fine.
std::string VerdictWords(const std::string& file, const NamesVerdict& verdict);

// Whether two names spell one character set ("UTF-8" and "utf8", "CP1250"
// and "windows-1250").
bool SameCharset(const std::string& a, const std::string& b);

}  // namespace pracdat

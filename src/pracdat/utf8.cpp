/*
 * Turns UTF-8 bytes into code points and back. One strict decoder serves both the check and the
 * decoding, so the two cannot disagree on what is valid. It stops at the first bad sequence.
 */
#include "pracdat/utf8.h"

namespace pracdat {

namespace {

// Each character's code point to `points`, when given.
bool Decode(std::string_view bytes, std::vector<std::uint32_t>* points) {
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        // C0 and C1 could only begin overlong forms, and F5 up only points past 0x10FFFF; they get
        // 0, as a stray continuation byte does.
        int length = lead < 0x80                    ? 1
                     : lead >= 0xC2 && lead <= 0xDF ? 2
                     : lead >= 0xE0 && lead <= 0xEF ? 3
                     : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                    : 0;
        if (length == 0 || i + static_cast<std::size_t>(length) > bytes.size()) return false;
        // The shift leaves the lead's own bits: 0x1F, 0x0F or 0x07 for lengths 2 to 4. E2 82 AC
        // gives 0x2, 0x82, then 0x20AC.
        std::uint32_t point = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80) return false;
            point = (point << 6) | (next & 0x3F);
        }
        // The smallest point of each length: a longer form is no UTF-8.
        const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        // The lead alone lets these through: E0 80 80 gives 0, ED A0 80 the surrogate 0xD800, F4
        // 90 80 80 gives 0x110000.
        if (point < smallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
        if (points != nullptr) points->push_back(point);
        i += static_cast<std::size_t>(length);
    }
    return true;
}

}  // namespace

// On false, `points` keeps the characters decoded before the bad one.
bool DecodeUtf8(const std::string& bytes, std::vector<std::uint32_t>& points) {
    points.clear();
    return Decode(bytes, &points);
}

bool IsUtf8(std::string_view bytes) { return Decode(bytes, nullptr); }

std::string EncodeUtf8(const std::vector<std::uint32_t>& points) {
    std::string bytes;
    for (const std::uint32_t point : points) {
        if (point < 0x80) {
            bytes += static_cast<char>(point);
        } else if (point < 0x800) {
            bytes += static_cast<char>(0xC0 | (point >> 6));
            bytes += static_cast<char>(0x80 | (point & 0x3F));
        } else if (point < 0x10000) {
            // 0x20AC splits into 0x2, 0x02 and 0x2C: E2 82 AC.
            bytes += static_cast<char>(0xE0 | (point >> 12));
            bytes += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (point & 0x3F));
        } else {
            bytes += static_cast<char>(0xF0 | (point >> 18));
            bytes += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
            bytes += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (point & 0x3F));
        }
    }
    return bytes;
}

}  // namespace pracdat

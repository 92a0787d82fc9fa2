// UTF-8, the text inside pracdat: its byte-order mark, and its bytes to
// code points and back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pracdat {

// The UTF-8 byte-order mark, and its length at the start of a text: 3 or 0.
constexpr char Utf8Mark[] = "\xEF\xBB\xBF";
inline std::size_t Utf8MarkLength(const std::string& text) { return text.compare(0, 3, Utf8Mark) == 0 ? 3 : 0; }

// UTF-8 to code points and back (JSON is UTF-8); false for bytes that are no UTF-8.
bool DecodeUtf8(const std::string& bytes, std::vector<std::uint32_t>& points);
std::string EncodeUtf8(const std::vector<std::uint32_t>& points);
// Whether bytes are UTF-8, without decoding them (a text may be long).
bool IsUtf8(std::string_view bytes);

}  // namespace pracdat

// CSV as RFC 4180 writes it, with the header name,age,salary: fields
// separated by ',' (or ';' with a decimal comma, as continental
// spreadsheets save it), lines ended by CR LF, a field quoted when it holds
// the separator, a quote, a line end or blanks at its ends.
#pragma once

#include <string>
#include <vector>

#include "pracdat/exchange.h"

namespace pracdat {

// A name as a cell that no spreadsheet runs as a formula: one that begins,
// after any apostrophes, with =, +, -, @, a tab or a CR gets one apostrophe
// more in front, which spreadsheets take for "this is text". FromCell takes
// exactly that one off again, so every name comes back as it was.
std::string AsCell(const std::string& name);
std::string FromCell(const std::string& cell);

// The header and one line per worker: the name's bytes as they are, the
// age, the salary's shortest text (decimal comma with ';').
std::string CsvHeader(char separator);
std::string CsvLine(const std::string& name, std::int32_t age, double salary, char separator);

// The header's words, in lower case: English's, and the user's language's
// when it has its own (Czech: jméno, věk, plat).
std::vector<std::vector<std::string>> HeaderWords();
// Whether a line's fields are a header in one of them.
bool IsHeader(const std::vector<std::string>& fields);

// The rows of a CSV text: the separator (',', ';' or a tab) is told by the
// header line, a byte-order mark before it is skipped, lines may end in LF
// alone, and empty lines are passed over. False, with the problems, when
// the text is no such CSV.
bool ReadCsv(const std::string& text, std::vector<Row>& rows, std::vector<Problem>& problems, char& separator);

}  // namespace pracdat

// A register as rows of text for other programs (CSV, JSON) and back: the
// text of each field, and the checks that every row passes before anything
// is saved.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pracdat/names.h"
#include "register/worker.h"

namespace pracdat {

enum class Format { Csv, Json };

// One field of a row as the file gives it, before it is checked.
struct Field {
    bool present = false;
    bool isString = true;  // JSON: a string rather than a number
    std::string text;      // CSV: the field's bytes; JSON: a string's UTF-8, or a number as written
};

struct Row {
    std::size_t line = 0;  // where the row starts
    Field name, nameHex, age, salary;
};

// A problem of an input, reported as INPUT:LINE: field: what is wrong.
struct Problem {
    std::size_t line;
    std::string field;
    std::string what;
};

// The salary's text: the shortest decimal that reads back as the same
// double, with `mark` as its decimal mark; "nan", "inf" or "-inf".
std::string SalaryText(double salary, char mark);

// The rows as worker records, or the problems of every row that is wrong.
bool RowsToWorkers(const std::vector<Row>& rows, Format format, const Charsets& charsets,
                   std::vector<TWorker>& workers, std::vector<Problem>& problems);

// UTF-8 to code points and back (JSON is UTF-8); false for bytes that are no UTF-8.
bool DecodeUtf8(const std::string& bytes, std::vector<std::uint32_t>& points);
std::string EncodeUtf8(const std::vector<std::uint32_t>& points);

std::string Hex(const std::string& bytes);
// A hexadecimal digit's value, or -1.
int HexDigit(char c);

// Without blanks and tabs at either end; in lower-case ASCII.
std::string Trimmed(const std::string& text);
std::string Lower(std::string text);

}  // namespace pracdat

// A register as rows of text for other programs (CSV, JSON) and back: the
// text of each field, and the checks that every row passes before anything
// is saved.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pracdat/names.h"
#include "pracdat/utf8.h"
#include "register/worker.h"

namespace pracdat {

enum class Format { Csv, Json };

// A problem of an input, reported as INPUT:LINE: field: what is wrong.
struct Problem {
    std::size_t line;
    std::string field;
    std::string what;
    std::size_t worker = 0;  // JSON: the worker's place + 1, which orders the problems of one line
};

// A CSV column as a problem names it, and a worker's field as a list of
// changes does, in the user's language: "age" is "věk" in Czech. (JSON's
// problems name the file's own keys: "[3].age".)
std::string FieldWords(const std::string& field);

// One field of a row as the file gives it, before it is checked.
struct Field {
    bool present = false;
    bool isString = true;  // JSON: a string rather than a number
    std::string text;      // CSV: the field's bytes; JSON: a string's UTF-8, or a number as written
};

struct Row {
    std::size_t line = 0;   // where the row starts
    std::size_t index = 0;  // JSON: its place in the array, from 0
    bool json = false;
    Field name, nameHex, age, salary;

    // A problem of one of its fields, at `at`: a JSON worker's field named
    // by the worker's place, "[3].age".
    Problem ProblemAt(std::size_t at, const std::string& field, std::string what) const {
        return {at, json ? "[" + std::to_string(index) + "]." + field : FieldWords(field), std::move(what),
                json ? index + 1 : 0};
    }
};

// The salary's text: the shortest decimal that reads back as the same
// double, with `mark` as its decimal mark; "nan", "inf" or "-inf".
std::string SalaryText(double salary, char mark);

// What a salary that is not a number does to prac, in the words check uses.
std::string NotANumberWords();

// What becomes of a name too long for the register: refused (saying that
// import's --cut-names would cut it), or cut after its last whole
// character, with a warning.
enum class LongNames { Refused, RefusedSayingCut, Cut };

// How an input's rows were read, for what their fields mean.
struct Reading {
    Format format = Format::Csv;
    char separator = ',';  // CSV: ',', ';' or '\t'
    bool utf8 = true;      // the fields are UTF-8, not the bytes of a text in no named set
    std::string charset;   // the set the text was read in, for what a message quotes from it
    LongNames longNames = LongNames::Refused;
};

// The rows as worker records, or the problems of every row that is wrong;
// `warnings` holds what was done to a row that is right (a name cut).
bool RowsToWorkers(const std::vector<Row>& rows, const Reading& reading, const Charsets& charsets,
                   std::vector<roster::TWorker>& workers, std::vector<Problem>& problems,
                   std::vector<Problem>& warnings);

}  // namespace pracdat

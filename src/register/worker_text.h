// The worker line as both programs show it: the slot number, ": ", then
// "  jmeno: " and the name right-aligned in 20, "  vek: " and the age in 5,
// "  plat: " and the salary in 10 with 2 decimals, then CR LF. Fields pad
// on the left with blanks and are never cut.
#pragma once

#include <cstdint>

#include "numeric/salary_text.h"
#include "register/worker.h"

constexpr char SlotEnd[] = ": ";
constexpr char NameLabel[] = "  jmeno: ";
constexpr int NameWidth = 20;
constexpr char AgeLabel[] = "  vek: ";
constexpr int AgeWidth = 5;
constexpr char SalaryLabel[] = "  plat: ";
constexpr int SalaryWidth = 10;
constexpr int SalaryDecimals = 2;

constexpr std::uint32_t MaxWorkerLine = 64 + MaxRealText;

// The whole line of one worker in slot `slot`, CR LF included, into `line`;
// returns its length. A NaN salary, of either kind, shows as "Nan".
std::uint32_t FormatWorkerLine(std::int32_t slot, const TWorker& worker, char (&line)[MaxWorkerLine]);

// The numeric cores against the C library on the same inputs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "numeric/number_forms.h"
#include "numeric/salary_text.h"

using namespace numeric;

namespace {

// The seed is fixed, so each call returns the same 1024 salaries, from 0.00 to 999999.99, and the
// two benchmarks that use them time equal inputs. The loops below index with & 1023, so the size
// must stay 1024.
std::vector<double> TypicalSalaries() {
    std::mt19937_64 random(1);
    std::vector<double> values(1024);
    for (double& value : values) value = static_cast<double>(random() % 100000000) / 100;  // cents
    return values;
}

std::vector<double> WholeRange() {
    std::mt19937_64 random(2);
    std::vector<double> values(1024);
    for (double& value : values) {
        // The mask clears the sign and the lowest exponent bit, which leaves an exponent field of
        // at most 2046; 2047, the mark of infinities and NaNs, cannot occur.
        std::uint64_t bits = random() & 0x7FEFFFFFFFFFFFFFu;  // finite, any magnitude
        std::memcpy(&value, &bits, sizeof value);
    }
    return values;
}

std::vector<std::string> RealTokens() {
    std::mt19937_64 random(3);
    std::vector<std::string> tokens(1024);
    for (std::string& token : tokens) {
        token = std::to_string(random() % 10000000) + "." + std::to_string(random() % 100);
        // About one token in four gets an exponent, from -20 to 19. The cast to int comes before
        // the subtraction because the unsigned remainder would wrap below zero.
        if (random() % 4 == 0) token += "e" + std::to_string(static_cast<int>(random() % 40) - 20);
    }
    return tokens;
}

std::vector<std::string> IntegerTokens() {
    std::mt19937_64 random(4);
    std::vector<std::string> tokens(1024);
    // Taking 32 bits as a signed number and dividing by 1000 gives tokens of both signs, from
    // -2147483 to 2147483.
    for (std::string& token : tokens) token = std::to_string(static_cast<std::int32_t>(random()) / 1000);
    return tokens;
}

void SalaryText(benchmark::State& state, const std::vector<double>& values) {
    char text[MaxRealText];
    std::size_t i = 0;
    for (auto _ : state) {
        // The index wraps from 1023 to 0. DoNotOptimize keeps the returned length alive and
        // ClobberMemory the bytes in text; without them the compiler could drop the work being
        // timed.
        benchmark::DoNotOptimize(FormatReal(values[i++ & 1023], 10, 2, text));
        benchmark::ClobberMemory();
    }
}

void Snprintf(benchmark::State& state, const std::vector<double>& values) {
    // The largest double has 309 digits before the point, so with two decimals it takes 312
    // characters and is not cut.
    char text[400];
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::snprintf(text, sizeof text, "%10.2f", values[i++ & 1023]));
        benchmark::ClobberMemory();
    }
}

void BM_SalaryText_Typical(benchmark::State& state) { SalaryText(state, TypicalSalaries()); }
void BM_Snprintf_Typical(benchmark::State& state) { Snprintf(state, TypicalSalaries()); }
void BM_SalaryText_WholeRange(benchmark::State& state) { SalaryText(state, WholeRange()); }
void BM_Snprintf_WholeRange(benchmark::State& state) { Snprintf(state, WholeRange()); }

void BM_RealToken(benchmark::State& state) {
    const auto tokens = RealTokens();
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string& token = tokens[i++ & 1023];
        Extended value;
        // Parsing and narrowing to double are timed together, since strtod does both in one call.
        benchmark::DoNotOptimize(ParseRealToken(token.data(), static_cast<int>(token.size()), value));
        double stored;
        benchmark::DoNotOptimize(ToDouble(value, stored));
        benchmark::DoNotOptimize(stored);
    }
}

void BM_Strtod(benchmark::State& state) {
    const auto tokens = RealTokens();
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(std::strtod(tokens[i++ & 1023].c_str(), nullptr));
}

void BM_IntegerToken(benchmark::State& state) {
    const auto tokens = IntegerTokens();
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string& token = tokens[i++ & 1023];
        std::int32_t value;
        benchmark::DoNotOptimize(ParseIntegerToken(token.data(), static_cast<int>(token.size()), value));
        benchmark::DoNotOptimize(value);
    }
}

void BM_Strtol(benchmark::State& state) {
    const auto tokens = IntegerTokens();
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(std::strtol(tokens[i++ & 1023].c_str(), nullptr, 10));
}

BENCHMARK(BM_SalaryText_Typical);
BENCHMARK(BM_Snprintf_Typical);
BENCHMARK(BM_SalaryText_WholeRange);
BENCHMARK(BM_Snprintf_WholeRange);
BENCHMARK(BM_RealToken);
BENCHMARK(BM_Strtod);
BENCHMARK(BM_IntegerToken);
BENCHMARK(BM_Strtol);

}  // namespace

// This defines main, so it has to stand outside the unnamed namespace, where it would not be the
// program's entry point.
BENCHMARK_MAIN();

// The only place that knows about compilers. Everything else uses these names.
#pragma once

#include <cstdint>

#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#define PRAC_NOINLINE __declspec(noinline)
#define PRAC_ALWAYS_INLINE __forceinline
#define PRAC_ALWAYS_INLINE_LAMBDA [[msvc::forceinline]]
#define PRAC_NORETURN __declspec(noreturn)
#define PRAC_RETURN_ADDRESS() reinterpret_cast<std::uintptr_t>(_ReturnAddress())
#else
#define PRAC_NOINLINE __attribute__((noinline))
#define PRAC_ALWAYS_INLINE inline __attribute__((always_inline))
#define PRAC_ALWAYS_INLINE_LAMBDA __attribute__((always_inline))
#define PRAC_NORETURN __attribute__((noreturn))
#define PRAC_RETURN_ADDRESS() reinterpret_cast<std::uintptr_t>(__builtin_return_address(0))
#endif

// The line of the call that a default argument stands in (where the
// library's std::source_location needs what the compiler lacks, the
// compiler's own).
#include <version>
#if defined(__cpp_lib_source_location)
#include <source_location>
#define PRAC_CALLER_LINE() static_cast<int>(std::source_location::current().line())
#else
#define PRAC_CALLER_LINE() __builtin_LINE()
#endif

// Calls that must keep places of their own (a report names its place).
#if defined(__clang__)
#define PRAC_NOMERGE __attribute__((nomerge))
#else
#define PRAC_NOMERGE
#endif

// Under AddressSanitizer, its leak check, which the programs ask for before
// they end through _exit (no atexit handler of the sanitizer's runs there).
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PRAC_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define PRAC_ADDRESS_SANITIZER 1
#endif
#if defined(PRAC_ADDRESS_SANITIZER)
#include <sanitizer/lsan_interface.h>
#define PRAC_LEAK_CHECK() __lsan_do_leak_check()
#else
#define PRAC_LEAK_CHECK() ((void)0)
#endif

namespace portability {

// The bytes of a number the other way round.
inline std::uint32_t ByteSwap(std::uint32_t value) {
#if defined(_MSC_VER) && !defined(__clang__)
    return _byteswap_ulong(value);
#else
    return __builtin_bswap32(value);
#endif
}
inline std::uint64_t ByteSwap(std::uint64_t value) {
#if defined(_MSC_VER) && !defined(__clang__)
    return _byteswap_uint64(value);
#else
    return __builtin_bswap64(value);
#endif
}

#if defined(__SIZEOF_INT128__)
__extension__ typedef unsigned __int128 UInt128;
#endif

// Full 64 x 64 -> 128-bit product, as two halves.
inline void MultiplyWide(std::uint64_t a, std::uint64_t b, std::uint64_t& high, std::uint64_t& low) {
#if defined(__SIZEOF_INT128__)
    const UInt128 product = static_cast<UInt128>(a) * b;
    high = static_cast<std::uint64_t>(product >> 64);
    low = static_cast<std::uint64_t>(product);
#else
    const std::uint64_t aLow = a & 0xFFFFFFFFu, aHigh = a >> 32;
    const std::uint64_t bLow = b & 0xFFFFFFFFu, bHigh = b >> 32;
    const std::uint64_t lowLow = aLow * bLow;
    const std::uint64_t highLow = aHigh * bLow;
    const std::uint64_t lowHigh = aLow * bHigh;
    const std::uint64_t highHigh = aHigh * bHigh;
    const std::uint64_t middle = (lowLow >> 32) + (highLow & 0xFFFFFFFFu) + lowHigh;
    high = highHigh + (highLow >> 32) + (middle >> 32);
    low = (middle << 32) | (lowLow & 0xFFFFFFFFu);
#endif
}

// (high:low) / divisor with high < divisor, so the quotient fits 64 bits.
inline std::uint64_t DivideWide(std::uint64_t high, std::uint64_t low, std::uint64_t divisor,
                                std::uint64_t& remainder) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    // One instruction; the library's 128-bit division would take dozens.
    std::uint64_t quotient;
    __asm__("divq %4" : "=a"(quotient), "=d"(remainder) : "a"(low), "d"(high), "rm"(divisor));
    return quotient;
#elif defined(__SIZEOF_INT128__)
    const UInt128 dividend = (static_cast<UInt128>(high) << 64) | low;
    remainder = static_cast<std::uint64_t>(dividend % divisor);
    return static_cast<std::uint64_t>(dividend / divisor);
#else
    std::uint64_t quotient = 0;
    for (int bit = 0; bit < 64; ++bit) {
        const bool carry = (high >> 63) != 0;
        high = (high << 1) | (low >> 63);
        low <<= 1;
        quotient <<= 1;
        if (carry || high >= divisor) {
            high -= divisor;
            quotient |= 1;
        }
    }
    remainder = high;
    return quotient;
#endif
}

}  // namespace portability

#ifndef DD_WIDEARITHMETIC_H
#define DD_WIDEARITHMETIC_H

#include <cstdint>
#include <utility>

#include "core/DDAssert.h"
#include "core/DDMachineMatrix.h"

namespace double_description {

// 128-bit integers, which hold every product of two machine integers and
// the sums of a few. A division of two of them is a library call, so these
// helpers divide by 64-bit divisors with the processor's 128-by-64 division.
__extension__ typedef __int128 WideInteger;
__extension__ typedef unsigned __int128 WideMagnitude;

inline WideMagnitude wideMagnitude(WideInteger v) {
  return v < 0 ? WideMagnitude(0) - static_cast<WideMagnitude>(v) : static_cast<WideMagnitude>(v);
}

inline std::uint64_t highWord(WideMagnitude v) { return static_cast<std::uint64_t>(v >> 64); }
inline std::uint64_t lowWord(WideMagnitude v) { return static_cast<std::uint64_t>(v); }

// (high 2^64 + low) / m and its remainder, for high < m: the quotient fits.
inline std::uint64_t divideWords(std::uint64_t high, std::uint64_t low, std::uint64_t m,
                                 std::uint64_t& remainder) {
  DD_ASSERT(high < m);
#if defined(__x86_64__)
  std::uint64_t quotient;
  __asm__("divq %4" : "=a"(quotient), "=d"(remainder) : "a"(low), "d"(high), "rm"(m));
  return quotient;
#else
  const WideMagnitude v = (static_cast<WideMagnitude>(high) << 64) | low;
  remainder = static_cast<std::uint64_t>(v % m);
  return static_cast<std::uint64_t>(v / m);
#endif
}

// v mod m, m > 0.
inline std::uint64_t wideRemainder(WideMagnitude v, std::uint64_t m) {
  std::uint64_t high = highWord(v);
  if (high == 0)
    return lowWord(v) % m;
  if (high >= m)
    high %= m;
  std::uint64_t remainder;
  divideWords(high, lowWord(v), m, remainder);
  return remainder;
}

// v / m for 0 < m and v < m 2^64, where the quotient fits 64 bits.
inline std::uint64_t wideQuotient(WideMagnitude v, std::uint64_t m) {
  if (highWord(v) == 0)
    return lowWord(v) / m;
  std::uint64_t remainder;
  return divideWords(highWord(v), lowWord(v), m, remainder);
}

inline unsigned wideBitLength(WideMagnitude v) {
  return highWord(v) != 0 ? 128 - static_cast<unsigned>(__builtin_clzll(highWord(v)))
         : lowWord(v) != 0 ? 64 - static_cast<unsigned>(__builtin_clzll(lowWord(v)))
                           : 0;
}

inline unsigned wideTrailingZeros(WideMagnitude v) {
  return lowWord(v) != 0 ? static_cast<unsigned>(__builtin_ctzll(lowWord(v)))
                         : 64 + static_cast<unsigned>(__builtin_ctzll(highWord(v)));
}

// gcd(x, y), 0 for two zeros: binary steps while both take two words, then
// one division and the gcd of single words.
inline WideMagnitude gcdWide(WideMagnitude x, WideMagnitude y) {
  if (highWord(x | y) == 0)
    return gcdUnsigned(lowWord(x), lowWord(y));
  if (x > y)
    std::swap(x, y);
  if (x == 0)
    return y;
  unsigned shift = 0;
  if (highWord(x) != 0) {
    shift = wideTrailingZeros(x | y);
    x >>= wideTrailingZeros(x);
    do {
      y >>= wideTrailingZeros(y);
      if (x > y)
        std::swap(x, y);
      y -= x;
    } while (y != 0 && highWord(x) != 0);
    if (y == 0)
      return x << shift;
  }
  // x < 2^64 <= y, or x odd below 2^64 with the common twos in shift.
  const std::uint64_t low = lowWord(x);
  return static_cast<WideMagnitude>(gcdUnsigned(low, wideRemainder(y, low))) << shift;
}

} // namespace double_description

#endif

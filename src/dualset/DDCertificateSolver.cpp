#include "dualset/DDCertificateSolver.h"

#include "core/DDArithmetic.h"
#include "core/DDAssert.h"
#include "core/DDMachineMatrix.h"

#include <algorithm>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <utility>

namespace double_description {

namespace {

// out[i] += a_t * e_t[i] for i < n, over the rows e_t of E (stride apart) with
// a_t = row[columns[t]] not 0; every sum fits.
inline void accumulateRows(std::int64_t* __restrict out, std::int64_t const* row,
                           unsigned const* columns, std::int64_t const* __restrict e,
                           unsigned stride, unsigned n) {
  for (unsigned t = 0; t < n; ++t) {
    const std::int64_t a = row[columns[t]];
    if (a == 0)
      continue;
    std::int64_t const* __restrict et = e + static_cast<std::size_t>(t) * stride;
    for (unsigned i = 0; i < n; ++i)
      out[i] += a * et[i];
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same with AVX-512's 64-bit products, eight to an instruction; picked at
// run time, as the other wide loops. Sets of up to 16 rows, most of them,
// keep the sums in two registers.
__attribute__((target("avx512f,avx512dq"))) void
accumulateRowsAvx512(std::int64_t* __restrict out, std::int64_t const* row,
                     unsigned const* columns, std::int64_t const* __restrict e, unsigned stride,
                     unsigned n) {
  if (n > 16) {
    accumulateRows(out, row, columns, e, stride, n);
    return;
  }
  const auto low = static_cast<__mmask8>(n >= 8 ? 0xFF : (1u << n) - 1);
  const auto high = static_cast<__mmask8>(n > 8 ? (1u << (n - 8)) - 1 : 0);
  __m512i sumLow = _mm512_maskz_loadu_epi64(low, out);
  __m512i sumHigh = _mm512_maskz_loadu_epi64(high, out + 8);
  for (unsigned t = 0; t < n; ++t) {
    const std::int64_t a = row[columns[t]];
    if (a == 0)
      continue;
    const __m512i factor = _mm512_set1_epi64(a);
    std::int64_t const* et = e + static_cast<std::size_t>(t) * stride;
    sumLow = _mm512_add_epi64(sumLow,
                              _mm512_mullo_epi64(factor, _mm512_maskz_loadu_epi64(low, et)));
    sumHigh = _mm512_add_epi64(
        sumHigh, _mm512_mullo_epi64(factor, _mm512_maskz_loadu_epi64(high, et + 8)));
  }
  _mm512_mask_storeu_epi64(out, low, sumLow);
  _mm512_mask_storeu_epi64(out + 8, high, sumHigh);
}
#endif

// row[j] := row[j] * factor - pivot[j] * multiple for j in [from, to), where
// no product or difference can leave the symmetric range; returns the or of
// the magnitudes written.
inline std::uint64_t updateRows(std::int64_t* __restrict row, std::int64_t const* __restrict pivot,
                                std::int64_t factor, std::int64_t multiple, unsigned from,
                                unsigned to) {
  std::uint64_t magnitudes = 0;
  for (unsigned j = from; j < to; ++j) {
    const std::int64_t value = row[j] * factor - pivot[j] * multiple;
    row[j] = value;
    magnitudes |= abs64(value);
  }
  return magnitudes;
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx512f,avx512dq"))) std::uint64_t
updateRowsAvx512(std::int64_t* __restrict row, std::int64_t const* __restrict pivot,
                 std::int64_t factor, std::int64_t multiple, unsigned from, unsigned to) {
  return updateRows(row, pivot, factor, multiple, from, to);
}
#endif

bool hasWideProducts() {
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool AVX512 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
  }();
  return AVX512;
#else
  return false;
#endif
}

std::uint64_t update(std::int64_t* row, std::int64_t const* pivot, std::int64_t factor,
                     std::int64_t multiple, unsigned from, unsigned to) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (hasWideProducts())
    return updateRowsAvx512(row, pivot, factor, multiple, from, to);
#endif
  return updateRows(row, pivot, factor, multiple, from, to);
}

// The bits of a magnitude: |v| < 2^bits.
unsigned bitsOf(std::uint64_t magnitude) {
  return magnitude == 0 ? 0 : 64 - static_cast<unsigned>(__builtin_clzll(magnitude));
}

void accumulate(std::int64_t* out, std::int64_t const* row, unsigned const* columns,
                std::int64_t const* e, unsigned stride, unsigned n) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (hasWideProducts()) {
    accumulateRowsAvx512(out, row, columns, e, stride, n);
    return;
  }
#endif
  accumulateRows(out, row, columns, e, stride, n);
}

} // namespace

CertificateSolver::CertificateSolver(MachineMatrix const& rows, unsigned d)
    : mRows(rows), mColumns(d), mWidth(d > 0 ? 2 * d - 1 : 0) {
  const unsigned n = d > 0 ? d - 1 : 0;
  mReduced.resize(static_cast<std::size_t>(n) * mWidth);
  mBounds.resize(n);
  mSetRows.reserve(n);
  mPivotColumns.reserve(n);
}

bool CertificateSolver::prepare(BitList const& set) {
  const unsigned d = mColumns;
  mSetRows.clear();
  set.forEachSetBit([&](std::uint64_t r) { mSetRows.push_back(static_cast<unsigned>(r)); });
  const unsigned n = setSize();
  DD_ASSERT(n + 1 == d);
  for (unsigned i = 0; i < n; ++i) {
    std::int64_t const* row = mRows.row(mSetRows[i]);
    if (row == nullptr)
      return false;
    std::uint64_t magnitudes = 1;
    for (unsigned j = 0; j < d; ++j) {
      at(i, j) = row[j];
      magnitudes |= abs64(row[j]);
    }
    for (unsigned j = 0; j < n; ++j)
      at(i, d + j) = i == j ? 1 : 0;
    mBounds[i] = magnitudes;
  }

  // Gauss-Jordan by integer row combinations, each row over the gcd of its
  // two multipliers: unlike a fraction-free scheme, a row with a zero in the
  // pivot column is left alone, and the matrices are sparse. Row t then reads
  // E_t * A_S = D_t at pivot column J_t and 0 at the other pivot columns.
  // Columns up to the pivot's are read no more, so only later ones are kept
  // up; the pivot values of earlier rows are tracked aside.
  const MachineArithmetic machine;
  mPivotColumns.clear();
  mPivotValues.clear();
  unsigned t = 0;
  for (unsigned c = 0; c < d && t < n; ++c) {
    unsigned i = t;
    while (i < n && at(i, c) == 0)
      ++i;
    if (i == n)
      continue;
    if (i != t) {
      for (unsigned j = c; j < mWidth; ++j)
        std::swap(at(i, j), at(t, j));
      std::swap(mBounds[i], mBounds[t]);
    }
    const std::int64_t p = at(t, c);
    std::int64_t const* pivotRow = &at(t, 0);
    for (unsigned u = 0; u < n; ++u) {
      std::int64_t* row = &at(u, 0);
      const std::int64_t e = row[c];
      if (u == t || e == 0)
        continue;
      const auto g = static_cast<std::int64_t>(gcd64(p, e));
      const std::int64_t factor = p / g;
      const std::int64_t multiple = e / g;
      std::uint64_t magnitudes = 0;
      // Where the bounds of both rows leave room, no product needs a check
      // and the loop is vectorised; else the rows of E, which start as unit
      // vectors, pass over pairs of zeros.
      if (bitsOf(mBounds[u]) + bitsOf(abs64(factor)) <= 62 &&
          bitsOf(mBounds[t]) + bitsOf(abs64(multiple)) <= 62)
        magnitudes = update(row, pivotRow, factor, multiple, c + 1, mWidth);
      else if (!MachineArithmetic::update<true>(row, pivotRow, factor, multiple, c + 1, mWidth,
                                                magnitudes))
        return false;
      // Only the columns after c are read again.
      mBounds[u] = magnitudes;
      if (u < t) {
        std::int64_t& pivot = mPivotValues[u];
        if (!machine.multiply(pivot, factor, pivot))
          return false;
        magnitudes |= abs64(pivot);
      }
      // Small rows stay as they are: the gcds would cost more than the
      // growth they prevent.
      if (magnitudes >> 24) {
        std::uint64_t content = u < t ? abs64(mPivotValues[u]) : 0;
        for (unsigned j = c + 1; j < mWidth && content != 1; ++j)
          if (row[j] != 0)
            content = gcdUnsigned(content, abs64(row[j]));
        if (content > 1) {
          const auto divisor = static_cast<std::int64_t>(content);
          for (unsigned j = c + 1; j < mWidth; ++j)
            row[j] /= divisor;
          if (u < t)
            mPivotValues[u] /= divisor;
        }
      }
    }
    mPivotColumns.push_back(c);
    mPivotValues.push_back(p);
    ++t;
  }
  DD_ASSERT(t == n);

  // D = lcm of the pivot values; row t of E is scaled by D / D_t, so that
  // D * a_r = sum over t of a_r[J_t] * (row t of E) * A_S.
  mDeterminant = 1;
  for (std::int64_t v : mPivotValues)
    if (!machine.lcm(mDeterminant, v))
      return false;
  mLargestE = 0;
  for (unsigned i = 0; i < n; ++i) {
    const std::int64_t scale = mDeterminant / mPivotValues[i];
    for (unsigned j = d; j < mWidth; ++j) {
      std::int64_t& v = at(i, j);
      if (!machine.multiply(v, scale, v))
        return false;
      mLargestE = std::max(mLargestE, abs64(v));
    }
  }
  return true;
}

bool CertificateSolver::certify(unsigned r, std::int64_t* values) const {
  std::int64_t const* row = mRows.row(r);
  if (row == nullptr)
    return false;
  const unsigned n = setSize();
  const unsigned d = mColumns;
  values[0] = mDeterminant;
  // When the sum of the row's magnitudes times E's largest one fits, no sum
  // can overflow and the products need no checks.
  std::uint64_t weight = 0;
  for (unsigned t = 0; t < n; ++t)
    if (__builtin_add_overflow(weight, abs64(row[mPivotColumns[t]]), &weight))
      weight = UINT64_MAX;
  std::uint64_t bound;
  if (!__builtin_mul_overflow(weight, mLargestE, &bound) && bound <= INT64_MAX) {
    std::int64_t* out = values + 1;
    std::fill(out, out + n, 0);
    accumulate(out, row, mPivotColumns.data(), &mReduced[d], mWidth, n);
    return true;
  }
  for (unsigned i = 0; i < n; ++i) {
    WideInteger sum = 0;
    for (unsigned t = 0; t < n; ++t) {
      const std::int64_t a = row[mPivotColumns[t]];
      if (a == 0)
        continue;
      if (__builtin_add_overflow(sum, static_cast<WideInteger>(a) * at(t, d + i), &sum))
        return false;
    }
    if (!MachineArithmetic::narrow(sum, values[i + 1]))
      return false;
  }
  return true;
}

} // namespace double_description

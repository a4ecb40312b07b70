#include "core/DDSlackCalculator.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "core/DDWideArithmetic.h"

namespace double_description {

namespace {

using Wide = WideInteger;
using UWide = WideMagnitude;

constexpr std::int64_t MACHINE_MAX = INT64_MAX;

UWide magnitude(Wide v) { return wideMagnitude(v); }

// Writes the d values over c to out and the or of their magnitudes to
// magnitudes; false when c leaves a remainder or a quotient leaves the
// machine range. (The values are not const: GCC would take a const pointer to
// the caller's array, of which only d entries are set, for a read of it all.)
bool divideAll(Wide* values, unsigned d, UWide c, std::int64_t* out,
               std::uint64_t& magnitudes) {
  std::uint64_t all = 0;
  if (c == 1) {
    for (unsigned j = 0; j < d; ++j) {
      const UWide m = magnitude(values[j]);
      if (m > static_cast<UWide>(MACHINE_MAX))
        return false;
      all |= lowWord(m);
      out[j] = static_cast<std::int64_t>(values[j]);
    }
    magnitudes = all;
    return true;
  }
  const std::uint64_t narrow = highWord(c) == 0 ? lowWord(c) : 0;
  for (unsigned j = 0; j < d; ++j) {
    const UWide m = magnitude(values[j]);
    std::uint64_t q, r;
    if (highWord(m) < narrow) {
      if (highWord(m) == 0) {
        q = lowWord(m) / narrow;
        r = lowWord(m) % narrow;
      } else {
        q = divideWords(highWord(m), lowWord(m), narrow, r);
      }
      if (r != 0)
        return false;
    } else {
      if (m % c != 0)
        return false;
      const UWide wide = m / c;
      if (highWord(wide) != 0)
        return false;
      q = lowWord(wide);
    }
    if (q > static_cast<std::uint64_t>(MACHINE_MAX))
      return false;
    all |= q;
    out[j] = values[j] < 0 ? -static_cast<std::int64_t>(q) : static_cast<std::int64_t>(q);
  }
  magnitudes = all;
  return true;
}

// The gcd of the d values, given one nonzero value among them.
UWide contentOf(Wide* values, unsigned d, UWide value) {
  if (highWord(value) != 0) {
    for (unsigned j = 0; j < d && value != 1; ++j)
      value = gcdWide(value, magnitude(values[j]));
    return value;
  }
  std::uint64_t c = lowWord(value);
  for (unsigned j = 0; j < d && c != 1; ++j) {
    const UWide m = magnitude(values[j]);
    if (m > c) {
      const std::uint64_t r = wideRemainder(m, c);
      if (r != 0)
        c = gcdUnsigned(r, c);
    }
  }
  return c;
}

// markZeroRows where no sum of products can overflow a Sum; D is the column
// count, unrolled, or 0 for any.
template <class Sum, unsigned D>
unsigned markZeroRowsUnchecked(MachineMatrix const& machine, unsigned rowCount,
                               std::int64_t const* x, unsigned from, BitList& zero) {
  const unsigned d = D == 0 ? machine.getColumns() : D;
  for (unsigned k = from; k < rowCount; ++k) {
    std::int64_t const* a = machine.row(k);
    Sum sum = 0;
    for (unsigned j = 0; j < d; ++j)
      sum += static_cast<Sum>(a[j]) * x[j];
    if (sum < 0)
      return k;
    if (sum == 0)
      zero.set(k);
  }
  return rowCount;
}

template <class Sum>
unsigned markZeroRowsUnchecked(MachineMatrix const& machine, unsigned rowCount,
                               std::int64_t const* x, unsigned from, BitList& zero) {
  switch (machine.getColumns()) {
  case 3:
    return markZeroRowsUnchecked<Sum, 3>(machine, rowCount, x, from, zero);
  case 4:
    return markZeroRowsUnchecked<Sum, 4>(machine, rowCount, x, from, zero);
  default:
    return markZeroRowsUnchecked<Sum, 0>(machine, rowCount, x, from, zero);
  }
}

void assign(mpz_class& out, Wide v) {
  const UWide m = magnitude(v);
  const std::uint64_t high = static_cast<std::uint64_t>(m >> 64);
  const std::uint64_t low = static_cast<std::uint64_t>(m);
  mpz_set_ui(out.get_mpz_t(), high);
  mpz_mul_2exp(out.get_mpz_t(), out.get_mpz_t(), 64);
  mpz_add_ui(out.get_mpz_t(), out.get_mpz_t(), low);
  if (v < 0)
    mpz_neg(out.get_mpz_t(), out.get_mpz_t());
}

// a . x exactly, for a row and coordinates in any form.
void exactProduct(CalculationVector const& row, RayCoordinates const& x, mpz_class& out) {
  thread_local mpz_class product;
  mpz_set_ui(out.get_mpz_t(), 0);
  const unsigned d = x.size();
  if (x.isMachine()) {
    std::int64_t const* v = x.machine();
    for (unsigned j = 0; j < d; ++j)
      if (v[j] != 0) {
        mpz_mul_si(product.get_mpz_t(), row[j].get_mpz_t(), v[j]);
        mpz_add(out.get_mpz_t(), out.get_mpz_t(), product.get_mpz_t());
      }
    return;
  }
  mpz_class const* v = x.exact();
  for (unsigned j = 0; j < d; ++j)
    mpz_addmul(out.get_mpz_t(), row[j].get_mpz_t(), v[j].get_mpz_t());
}

// a . x for a machine row and big-integer coordinates, the products of like
// and of unlike signs summed apart in this thread's limbs, with no big
// integer made on the way. The sign of the sum; its value goes to out if
// given.
int bigSum(std::int64_t const* a, mpz_class const* x, unsigned d, mpz_ptr out) {
  std::size_t longest = 0;
  for (unsigned j = 0; j < d; ++j)
    longest = std::max(longest, mpz_size(x[j].get_mpz_t()));
  // Each product takes at most longest + 1 limbs, and fewer than 2^64 of
  // them add up to at most longest + 2.
  const std::size_t width = longest + 2;
  thread_local std::vector<mp_limb_t> limbs;
  limbs.assign(2 * width, 0);
  mp_limb_t* const sums[2] = {limbs.data(), limbs.data() + width};
  for (unsigned j = 0; j < d; ++j) {
    mpz_srcptr v = x[j].get_mpz_t();
    if (a[j] == 0 || mpz_sgn(v) == 0)
      continue;
    mp_limb_t* sum = sums[(a[j] < 0) != (mpz_sgn(v) < 0)];
    const auto size = static_cast<mp_size_t>(mpz_size(v));
    const mp_limb_t carry = mpn_addmul_1(sum, mpz_limbs_read(v), size, abs64(a[j]));
    mpn_add_1(sum + size, sum + size, static_cast<mp_size_t>(width) - size, carry);
  }
  const int order = mpn_cmp(sums[0], sums[1], static_cast<mp_size_t>(width));
  if (out != nullptr) {
    const bool negative = order < 0;
    mp_limb_t* value = mpz_limbs_write(out, static_cast<mp_size_t>(width));
    mpn_sub_n(value, sums[negative], sums[!negative], static_cast<mp_size_t>(width));
    mpz_limbs_finish(out, negative ? -static_cast<mp_size_t>(width) : static_cast<mp_size_t>(width));
  }
  return order > 0 ? 1 : (order < 0 ? -1 : 0);
}

} // namespace

SlackCalculator::SlackCalculator(Matrix const& working)
    : mWorking(working), mMachine(working), mRowCount(working.getRowCount()),
      mColumns(working.getColumns()), mRowBits(working.getRowCount(), NO_MACHINE_ROW), mSumBits(0) {
  while ((1u << mSumBits) < mColumns)
    ++mSumBits;
  for (unsigned k = 0; k < mRowCount; ++k) {
    std::int64_t const* row = mMachine.row(k);
    if (row == nullptr)
      continue;
    std::uint64_t all = 0;
    bool symmetric = true;
    for (unsigned j = 0; j < mColumns; ++j) {
      symmetric = symmetric && row[j] != INT64_MIN;
      all |=
          row[j] < 0 ? 0 - static_cast<std::uint64_t>(row[j]) : static_cast<std::uint64_t>(row[j]);
    }
    if (symmetric)
      mRowBits[k] = static_cast<std::uint8_t>(all == 0 ? 0 : 64 - __builtin_clzll(all));
  }
  mRowBitsFrom = mRowBits;
  for (unsigned k = mRowCount; k-- > 1;)
    mRowBitsFrom[k - 1] = std::max(mRowBitsFrom[k - 1], mRowBitsFrom[k]);
}

bool SlackCalculator::machineSlack(unsigned k, RayCoordinates const& x, Wide& out) const {
  if (!x.isMachine() || mRowBits[k] == NO_MACHINE_ROW)
    return false;
  std::int64_t const* a = mMachine.row(k);
  std::int64_t const* v = x.machine();
  Wide sum = 0;
  // Every product is below 2^126 in magnitude; only their sum can overflow.
  if (mRowBits[k] + x.machineBits() + mSumBits <= 126) {
    for (unsigned j = 0; j < mColumns; ++j)
      sum += static_cast<Wide>(a[j]) * v[j];
  } else {
    for (unsigned j = 0; j < mColumns; ++j)
      if (__builtin_add_overflow(sum, static_cast<Wide>(a[j]) * v[j], &sum))
        return false;
  }
  out = sum;
  return true;
}

int SlackCalculator::sign(unsigned k, RayCoordinates const& x) const {
  Wide s;
  if (machineSlack(k, x, s))
    return s > 0 ? 1 : (s < 0 ? -1 : 0);
  if (!x.isMachine() && mRowBits[k] != NO_MACHINE_ROW)
    return bigSum(mMachine.row(k), x.exact(), mColumns, nullptr);
  thread_local mpz_class exact;
  exactProduct(mWorking.row(k), x, exact);
  return sgn(exact);
}

void SlackCalculator::slack(unsigned k, RayCoordinates const& x, mpz_class& out) const {
  Wide s;
  if (machineSlack(k, x, s))
    assign(out, s);
  else if (!x.isMachine() && mRowBits[k] != NO_MACHINE_ROW)
    bigSum(mMachine.row(k), x.exact(), mColumns, out.get_mpz_t());
  else
    exactProduct(mWorking.row(k), x, out);
}

RayCoordinates SlackCalculator::combine(RayCoordinates const& p, RayCoordinates const& n,
                                        unsigned a) const {
  Wide pa, na;
  if (!machineSlack(a, p, pa) || !machineSlack(a, n, na))
    return combineExactly(p, n, a);
  DD_ASSERT(pa > 0 && na < 0);
  // p_a n - n_a p, a positive combination, then made primitive. Dividing
  // the slacks by their gcd first only keeps the values small, as the content
  // takes the gcd in anyway: it pays for short slacks and many columns, where
  // the gcd costs less than the d divisions by it that it may spare.
  UWide cp = magnitude(pa);
  UWide cn = magnitude(na);
  const unsigned d = mColumns;
  const UWide MAX = static_cast<UWide>(MACHINE_MAX);
  if (cp > MAX || cn > MAX || wideBitLength(cp | cn) <= 4 * d) {
    const UWide g = gcdWide(cp, cn);
    if (g != 1) {
      if (highWord(g) == 0 && highWord(cp) < g && highWord(cn) < g) {
        cp = wideQuotient(cp, lowWord(g));
        cn = wideQuotient(cn, lowWord(g));
      } else {
        cp /= g;
        cn /= g;
      }
    }
    if (cp > MAX || cn > MAX)
      return combineExactly(p, n, a);
  }

  // Both products are below 2^126 in magnitude, so their sum fits.
  Wide values[256];
  std::int64_t const* x = p.machine();
  std::int64_t const* y = n.machine();
  const auto fromNegative = static_cast<std::int64_t>(cp);
  const auto fromPositive = static_cast<std::int64_t>(cn);
  UWide smallest = ~UWide(0);
  for (unsigned j = 0; j < d; ++j) {
    values[j] = static_cast<Wide>(fromNegative) * y[j] + static_cast<Wide>(fromPositive) * x[j];
    const UWide m = magnitude(values[j]);
    if (m != 0 && m < smallest)
      smallest = m;
  }
  DD_ASSERT(smallest != ~UWide(0));
  // The content divides the smallest value and is nearly always that value.
  std::int64_t coordinates[256];
  std::uint64_t magnitudes;
  if (!divideAll(values, d, smallest, coordinates, magnitudes)) {
    const UWide content = contentOf(values, d, smallest);
    if (content == smallest || !divideAll(values, d, content, coordinates, magnitudes))
      return combineExactly(p, n, a);
  }
  return RayCoordinates(coordinates, d, magnitudes);
}

RayCoordinates SlackCalculator::combineExactly(RayCoordinates const& p, RayCoordinates const& n,
                                               unsigned a) const {
  // This thread's integers keep their limbs from one combination to the next.
  thread_local mpz_class pa, na, content;
  thread_local std::vector<mpz_class> values;
  slack(a, p, pa);
  slack(a, n, na);
  DD_ASSERT(sgn(pa) > 0 && sgn(na) < 0);
  mpz_neg(na.get_mpz_t(), na.get_mpz_t());
  const unsigned d = mColumns;
  if (values.size() < d)
    values.resize(d);
  // p_a n + |n_a| p, made primitive; as in combine, the content takes the
  // slacks' gcd in.
  unsigned smallest = d;
  for (unsigned j = 0; j < d; ++j) {
    mpz_ptr v = values[j].get_mpz_t();
    if (n.isMachine())
      mpz_mul_si(v, pa.get_mpz_t(), n.machine()[j]);
    else
      mpz_mul(v, pa.get_mpz_t(), n.exact()[j].get_mpz_t());
    if (!p.isMachine())
      mpz_addmul(v, na.get_mpz_t(), p.exact()[j].get_mpz_t());
    else if (p.machine()[j] >= 0)
      mpz_addmul_ui(v, na.get_mpz_t(), static_cast<unsigned long>(p.machine()[j]));
    else
      mpz_submul_ui(v, na.get_mpz_t(), static_cast<unsigned long>(-p.machine()[j]));
    if (mpz_sgn(v) != 0 && (smallest == d || mpz_cmpabs(v, values[smallest].get_mpz_t()) < 0))
      smallest = j;
  }
  DD_ASSERT(smallest < d);
  // The content divides the smallest value; the others mostly divide by it
  // once it has met one of them. Each value is divided as its remainder is
  // found, and the quotients so far are scaled up when the content shrinks.
  thread_local mpz_class remainder, shrink;
  mpz_abs(content.get_mpz_t(), values[smallest].get_mpz_t());
  auto out = std::make_unique<mpz_class[]>(d);
  for (unsigned j = 0; j < d; ++j) {
    mpz_tdiv_qr(out[j].get_mpz_t(), remainder.get_mpz_t(), values[j].get_mpz_t(),
                content.get_mpz_t());
    if (mpz_sgn(remainder.get_mpz_t()) == 0)
      continue;
    mpz_set(shrink.get_mpz_t(), content.get_mpz_t());
    mpz_gcd(content.get_mpz_t(), content.get_mpz_t(), remainder.get_mpz_t());
    mpz_divexact(shrink.get_mpz_t(), shrink.get_mpz_t(), content.get_mpz_t());
    for (unsigned k = 0; k < j; ++k)
      mpz_mul(out[k].get_mpz_t(), out[k].get_mpz_t(), shrink.get_mpz_t());
    mpz_divexact(out[j].get_mpz_t(), values[j].get_mpz_t(), content.get_mpz_t());
  }
  return RayCoordinates(std::move(out), d);
}

unsigned SlackCalculator::markZeroRows(RayCoordinates const& x, unsigned from,
                                       BitList& zero) const {
  if (from < mRowCount && x.isMachine()) {
    const unsigned bits = mRowBitsFrom[from] + x.machineBits() + mSumBits;
    if (bits <= 62)
      return markZeroRowsUnchecked<std::int64_t>(mMachine, mRowCount, x.machine(), from, zero);
    if (bits <= 126)
      return markZeroRowsUnchecked<Wide>(mMachine, mRowCount, x.machine(), from, zero);
  }
  if (from < mRowCount && !x.isMachine() && mRowBitsFrom[from] != NO_MACHINE_ROW)
    return markZeroRowsFiltered(x, from, zero);
  for (unsigned k = from; k < mRowCount; ++k) {
    const int s = sign(k, x);
    if (s < 0)
      return k;
    if (s == 0)
      zero.set(k);
  }
  return mRowCount;
}

unsigned SlackCalculator::markZeroRowsFiltered(RayCoordinates const& x, unsigned from,
                                               BitList& zero) const {
  const unsigned d = mColumns;
  mpz_class const* exact = x.exact();
  // Doubles hold the coordinates, truncated, while products and their sums
  // stay far below 2^1024.
  std::size_t bits = 0;
  for (unsigned j = 0; j < d; ++j)
    bits = std::max(bits, mpz_sizeinbase(exact[j].get_mpz_t(), 2));
  if (bits > 900) {
    for (unsigned k = from; k < mRowCount; ++k) {
      const int s = bigSum(mMachine.row(k), exact, d, nullptr);
      if (s < 0)
        return k;
      if (s == 0)
        zero.set(k);
    }
    return mRowCount;
  }
  thread_local std::vector<double> approximate;
  approximate.resize(d);
  for (unsigned j = 0; j < d; ++j)
    approximate[j] = mpz_get_d(exact[j].get_mpz_t());
  // Each product is within 2^-51 of a_j x_j relatively (the coordinate
  // truncated, the entry and the product rounded), and the sum adds d - 1
  // roundings of 2^-53 of the magnitudes summed: a sum beyond this bound
  // times those magnitudes has the sign of the exact one.
  const double bound = (d + 8) * 0x1p-53;
  for (unsigned k = from; k < mRowCount; ++k) {
    std::int64_t const* a = mMachine.row(k);
    double sum = 0, magnitudes = 0;
    for (unsigned j = 0; j < d; ++j) {
      const double product = static_cast<double>(a[j]) * approximate[j];
      sum += product;
      magnitudes += std::fabs(product);
    }
    int s;
    if (sum > bound * magnitudes)
      s = 1;
    else if (sum < -bound * magnitudes)
      s = -1;
    else
      s = bigSum(a, exact, d, nullptr);
    if (s < 0)
      return k;
    if (s == 0)
      zero.set(k);
  }
  return mRowCount;
}

} // namespace double_description

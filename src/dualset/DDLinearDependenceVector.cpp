#include "dualset/DDLinearDependenceVector.h"

#include "core/DDBitOps.h"
#include "core/DDFreeListPool.h"
#include "core/DDMachineMatrix.h"

#include <algorithm>
#include <sstream>

namespace double_description {

namespace {

using BlockPool = FreeListPool<LinearDependenceEntry>;

std::size_t wordsFor(std::size_t bytes) {
  return (bytes + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t);
}

} // namespace

void* LinearDependenceEntry::operator new(std::size_t bytes) {
  return BlockPool::take(wordsFor(bytes));
}

void LinearDependenceEntry::operator delete(void* p, std::size_t bytes) {
  BlockPool::give(p, wordsFor(bytes));
}

LinearDependenceEntry::~LinearDependenceEntry() {
  if (mData != nullptr)
    BlockPool::give(mData, mWords);
}

void LinearDependenceEntry::allocate(unsigned n, bool machine, bool cleared) {
  DD_ASSERT(!isComputed());
  mSize = static_cast<std::uint16_t>(n);
  mMachine = machine;
  // One word at least, so that a computed entry always has a block.
  mWords = std::max(1u, (machine ? n + 1u : 0u) + (n + 3u) / 4u);
  mData = static_cast<std::uint64_t*>(BlockPool::take(mWords));
  if (cleared)
    std::fill(mData, mData + mWords, 0);
}

void LinearDependenceEntry::assign(unsigned const* rows, unsigned n, mpz_class const* values) {
  DD_ASSERT(sgn(values[0]) != 0);
  thread_local mpz_class g;
  mpz_abs(g.get_mpz_t(), values[0].get_mpz_t());
  unsigned size = 0;
  for (unsigned i = 0; i < n; ++i)
    if (sgn(values[i + 1]) != 0) {
      mpz_gcd(g.get_mpz_t(), g.get_mpz_t(), values[i + 1].get_mpz_t());
      ++size;
    }
  const bool negate = sgn(values[0]) < 0;
  // The coprime values, and whether they fit machine integers.
  std::vector<mpz_class> reduced;
  reduced.reserve(size + 1u);
  bool machine = true;
  auto push = [&](mpz_class const& v) {
    reduced.emplace_back();
    mpz_divexact(reduced.back().get_mpz_t(), v.get_mpz_t(), g.get_mpz_t());
    if (negate)
      mpz_neg(reduced.back().get_mpz_t(), reduced.back().get_mpz_t());
    machine = machine && mpz_fits_slong_p(reduced.back().get_mpz_t()) &&
              mpz_cmp_si(reduced.back().get_mpz_t(), -INT64_MAX) >= 0;
  };
  push(values[0]);
  for (unsigned i = 0; i < n; ++i)
    if (sgn(values[i + 1]) != 0)
      push(values[i + 1]);

  allocate(size, machine);
  unsigned k = 0;
  for (unsigned i = 0; i < n; ++i)
    if (sgn(values[i + 1]) != 0)
      setSupportRow(k++, rows[i]);
  if (machine) {
    auto* out = reinterpret_cast<std::int64_t*>(mData);
    for (unsigned i = 0; i <= size; ++i)
      out[i] = mpz_get_si(reduced[i].get_mpz_t());
  } else {
    mExact.reset(new mpz_class[size + 1u]);
    for (unsigned i = 0; i <= size; ++i)
      mExact[i] = std::move(reduced[i]);
  }
}

void LinearDependenceEntry::assign(unsigned const* rows, unsigned n, std::int64_t const* values) {
  DD_ASSERT(values[0] != 0);
  // The nonzero values as a mask first, without a branch: which values are
  // zero follows no pattern that a branch would learn.
  constexpr unsigned MOST_WORDS = 4; // n < 255
  DD_ASSERT(n <= 64 * MOST_WORDS);
  std::uint64_t nonzero[MOST_WORDS] = {};
  for (unsigned i = 0; i < n; ++i)
    nonzero[i / 64] |= std::uint64_t(values[i + 1] != 0) << (i % 64);
  const unsigned words = (n + 63) / 64;
  unsigned size = 0;
  for (unsigned w = 0; w < words; ++w)
    size += static_cast<unsigned>(__builtin_popcountll(nonzero[w]));
  std::uint64_t g = abs64(values[0]);
  for (unsigned w = 0; w < words && g != 1; ++w)
    for (std::uint64_t bits = nonzero[w]; bits != 0 && g != 1; bits &= bits - 1)
      g = gcdUnsigned(g, abs64(values[64 * w + lowestBit(bits) + 1]));
  // Within the symmetric range g < 2^63, and the quotients stay in it.
  const auto divisor = static_cast<std::int64_t>(g);
  const std::int64_t sign = values[0] < 0 ? -1 : 1;
  // Every word of the block is written below: none is cleared first.
  allocate(size, true, false);
  auto* out = reinterpret_cast<std::int64_t*>(mData);
  std::uint64_t* rowWords = mData + rowsOffset();
  // Most values are coprime already, and a division costs far more than the
  // test.
  auto quotient = [&](std::int64_t v) { return sign * (divisor == 1 ? v : v / divisor); };
  out[0] = quotient(values[0]);
  // Four support rows a word, put together in a register.
  unsigned k = 0;
  std::uint64_t packed = 0;
  for (unsigned w = 0; w < words; ++w)
    forEachSetBitOf(nonzero[w], 64 * w, [&](std::uint64_t i) {
      out[k + 1] = quotient(values[i + 1]);
      packed |= static_cast<std::uint64_t>(rows[i]) << (16u * (k % 4u));
      if (k % 4u == 3u) {
        rowWords[k / 4u] = packed;
        packed = 0;
      }
      ++k;
    });
  if (k % 4u != 0)
    rowWords[k / 4u] = packed;
}

void LinearDependenceEntry::value(unsigned i, mpz_class& out) const {
  DD_ASSERT(isComputed() && i <= mSize);
  if (mMachine)
    out = static_cast<long>(machineValues()[i]);
  else
    out = mExact[i];
}

// A list none of whose counts has fallen to 0 would be rebuilt as it is.
void LinearDependenceVector::compact() {
  DD_ASSERT(patternCount() == mCertificates.size());
  const std::size_t count = mCertificates.size();
  // Certificates mostly die young, so the first unreferenced one is sought
  // from the end: once as many are found as counts fell to 0, the ones
  // before are all referenced.
  std::size_t start = count;
  for (std::uint32_t found = 0; start > 0 && found < mUnused;)
    if (mCertificates[--start]->referenceCount() == 0)
      ++found;
  mUnused = 0;
  // Kept entries move up over the freed ones, their records with them.
  std::size_t kept = start;
  for (std::size_t j = start; j < count; ++j) {
    if (mCertificates[j]->referenceCount() == 0) {
      mCertificates[j].reset();
      continue;
    }
    if (kept != j) {
      mCertificates[kept] = std::move(mCertificates[j]);
      std::copy(mSupports.begin() + static_cast<std::ptrdiff_t>(j * mRecordWidth),
                mSupports.begin() + static_cast<std::ptrdiff_t>((j + 1) * mRecordWidth),
                mSupports.begin() + static_cast<std::ptrdiff_t>(kept * mRecordWidth));
      mSignatures[kept] = mSignatures[j];
    }
    ++kept;
  }
  mCertificates.resize(kept);
  mSupports.resize(kept * mRecordWidth);
  mSignatures.resize(kept);
}

std::string LinearDependenceVector::toString() const {
  std::ostringstream out;
  out << mCertificates.size() << " entries.";
  return out.str();
}

} // namespace double_description

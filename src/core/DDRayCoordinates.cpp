/*
 * Stores a ray's coordinates in one of three forms: in the object itself for at most INLINE
 * machine values, in a block from this thread's word pool for more, or as big integers when any
 * value leaves the machine range. Each machine form gets mBits from measure or from a given or of
 * magnitudes.
 */
#include "core/DDRayCoordinates.h"

#include <algorithm>

#include "core/DDFreeListPool.h"
#include "core/DDRepresentationVector.h"

namespace double_description {

namespace {

// The blocks of machine values, each with its length in the word before them.
using ValuePool = FreeListPool<RayCoordinates>;

// Whether v fits the symmetric machine range |v| <= 2^63 - 1.
bool fitsMachine(mpz_class const& v) {
  // The second test keeps out -2^63, which the signed long range admits, so that measure's
  // negation never wraps.
  return mpz_fits_slong_p(v.get_mpz_t()) && mpz_cmp_si(v.get_mpz_t(), INT64_MIN) != 0;
}

} // namespace

MachineValues makeMachineValues(unsigned d) {
  // One word more than d: block[0] holds d, so the deleter finds the block's size without being
  // told, and the caller sees block + 1.
  auto* block = static_cast<std::int64_t*>(ValuePool::take(d + 1));
  block[0] = d;
  for (unsigned j = 1; j <= d; ++j)
    block[j] = 0;
  return MachineValues(block + 1);
}

void PooledValuesDelete::operator()(std::int64_t* values) const {
  // values[-1] is the d stored by makeMachineValues, and d + 1 words were taken, so the block goes
  // back to the list of its own size.
  ValuePool::give(values - 1, static_cast<std::size_t>(values[-1]) + 1);
}

RayCoordinates::RayCoordinates(MachineValues values, unsigned d) {
  // At most INLINE values are copied into the object, and their pooled block goes back to the pool
  // when values is destroyed; longer ones are kept as given.
  if (d <= INLINE) {
    std::copy(values.get(), values.get() + d, makeMachine(d));
  } else {
    mSize = static_cast<std::uint16_t>(d);
    mKind = POOLED_VALUES;
    mPooled = values.release();
  }
  measure();
}

RayCoordinates::RayCoordinates(std::int64_t const* values, unsigned d, std::uint64_t magnitudes) {
  std::copy(values, values + d, makeMachine(d));
  mBits = bitLength(magnitudes);
#ifdef REDIVEZ_ASSERTIONS
  measure();
  DD_ASSERT(mBits == bitLength(magnitudes));
#endif
}

RayCoordinates::RayCoordinates(std::unique_ptr<mpz_class[]> values, unsigned d) {
  bool fits = true;
  for (unsigned j = 0; j < d && fits; ++j)
    fits = fitsMachine(values[j]);
  // One entry outside the machine range keeps every entry as a big integer.
  if (!fits) {
    mSize = static_cast<std::uint16_t>(d);
    mKind = EXACT;
    mExact = values.release();
    return;
  }
  std::int64_t* out = makeMachine(d);
  for (unsigned j = 0; j < d; ++j)
    out[j] = mpz_get_si(values[j].get_mpz_t());
  measure();
}

RayCoordinates::RayCoordinates(RepresentationVector const& x) {
  const unsigned d = x.mLength;
  auto values = std::make_unique<mpz_class[]>(d);
  for (unsigned j = 0; j < d; ++j)
    if (x.mPosition[j] != 0)
      values[j] = x.mValues[x.mPosition[j] - 1];
  *this = RayCoordinates(std::move(values), d);
}

std::int64_t* RayCoordinates::makeMachine(unsigned d) {
  DD_ASSERT(mKind == NONE);
  mSize = static_cast<std::uint16_t>(d);
  if (d <= INLINE) {
    mKind = INLINE_VALUES;
    return mInline;
  }
  mKind = POOLED_VALUES;
  mPooled = makeMachineValues(d).release();
  return mPooled;
}

void RayCoordinates::releaseHeld() {
  if (mKind == POOLED_VALUES)
    PooledValuesDelete()(mPooled);
  else
    delete[] mExact;
}

void RayCoordinates::measure() {
  std::uint64_t all = 0;
  std::int64_t const* values = machine();
  for (unsigned j = 0; j < mSize; ++j) {
    const std::int64_t v = values[j];
    DD_ASSERT(v != INT64_MIN);
    // The or of the magnitudes has the bit length of the largest: 3 | 5 = 7, three bits, as 5 has.
    all |= static_cast<std::uint64_t>(v < 0 ? -v : v);
  }
  mBits = bitLength(all);
}

mpz_class RayCoordinates::get(unsigned j) const {
  DD_ASSERT(j < mSize);
  if (isMachine())
    return mpz_class(static_cast<long>(machine()[j]));
  return mExact[j];
}

} // namespace double_description

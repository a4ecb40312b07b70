#ifndef DD_RAYCOORDINATES_H
#define DD_RAYCOORDINATES_H

#include <cstdint>
#include <cstring>
#include <memory>

#include <gmpxx.h>

#include "core/DDAssert.h"

namespace double_description {

class RepresentationVector;

// Frees machine values made by makeMachineValues.
struct PooledValuesDelete {
  void operator()(std::int64_t* values) const;
};
// d machine values from this thread's word pool: rays are made and deleted
// by the thousand a step, and the general heap would merge and split their
// small blocks over and over.
using MachineValues = std::unique_ptr<std::int64_t[], PooledValuesDelete>;
MachineValues makeMachineValues(unsigned d);

// The exact coordinates of a ray, in machine integers while every one of them
// fits (|x_j| < 2^63), in big integers otherwise. Only the direction matters:
// the iteration keeps them primitive so that they stay small.
class RayCoordinates {
public:
  // Machine coordinates of at most this many columns live in the object
  // itself: a new ray reads both parents', and a miss on the ray is then
  // not followed by one on its values.
  static constexpr unsigned INLINE = 4;

  RayCoordinates() = default;
  // Takes over d machine integers.
  RayCoordinates(MachineValues values, unsigned d);
  // Copies d machine integers, given the or of their magnitudes.
  RayCoordinates(std::int64_t const* values, unsigned d, std::uint64_t magnitudes);
  // Takes over d big integers; kept as machine integers when they all fit.
  RayCoordinates(std::unique_ptr<mpz_class[]> values, unsigned d);
  // The d coordinates of x.
  explicit RayCoordinates(RepresentationVector const& x);

  RayCoordinates(RayCoordinates&& other) noexcept { take(other); }
  RayCoordinates& operator=(RayCoordinates&& other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }
  ~RayCoordinates() { release(); }

  unsigned size() const { return mSize; }
  bool isMachine() const { return mKind >= INLINE_VALUES; }
  std::int64_t const* machine() const {
    DD_ASSERT(isMachine());
    return mKind == INLINE_VALUES ? mInline : mPooled;
  }
  mpz_class const* exact() const {
    DD_ASSERT(!isMachine());
    return mKind == EXACT ? mExact : nullptr;
  }
  // An upper bound of the bit length of every machine coordinate.
  unsigned machineBits() const { return mBits; }
  // Coordinate j, exactly.
  mpz_class get(unsigned j) const;

private:
  enum Kind : std::uint8_t { NONE, EXACT, INLINE_VALUES, POOLED_VALUES };

  // Room for d machine values, left in mKind's form.
  std::int64_t* makeMachine(unsigned d);
  void measure();
  static std::uint8_t bitLength(std::uint64_t v) {
    return static_cast<std::uint8_t>(v == 0 ? 0 : 64 - __builtin_clzll(v));
  }
  void take(RayCoordinates& other) {
    std::memcpy(static_cast<void*>(mInline), other.mInline, sizeof mInline);
    mSize = other.mSize;
    mBits = other.mBits;
    mKind = other.mKind;
    other.mKind = NONE;
  }
  void release() {
    if (mKind == POOLED_VALUES || mKind == EXACT)
      releaseHeld();
    mKind = NONE;
  }
  void releaseHeld();

  union {
    std::int64_t mInline[INLINE];
    std::int64_t* mPooled; // from makeMachineValues
    mpz_class* mExact = nullptr;
  };
  std::uint16_t mSize = 0;
  std::uint8_t mBits = 0;
  Kind mKind = NONE;
};

} // namespace double_description

#endif

#ifndef DD_PEELINGINDEX_H
#define DD_PEELINGINDEX_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/DDBitList.h"
#include "core/DDRayReference.h"

namespace double_description {

// The references of a set that a tree splits on one bit after another, each
// split taking few of them: the narrowing trees of patterns of a few rows far
// apart peel a reference or two a level off a set of thousands. Indexed by
// bit once, each split reads only the references with its bit, the counts
// of each bit among those left give the folds of the rest, and the rest is
// written out once, where the splits end.
class PeelingIndex {
public:
  // Takes over the references, whose patterns have words words.
  PeelingIndex(std::vector<RayReference>&& references, std::uint64_t words);

  std::size_t size() const { return mLeft; }

  // Calls take(reference) for the references left that have bit, in order,
  // and drops them; clearBit(b) for each bit b that no reference left has
  // any more.
  template <class Take, class ClearBit> void peel(std::uint64_t bit, Take take, ClearBit clearBit);
  // Calls f(b) for every bit b of the first reference left (its pattern
  // holds every bit the references left all have). There must be one.
  template <class F> void forEachBitOfFirst(F f) const;
  // The references left with bit b.
  std::uint32_t count(std::uint64_t b) const { return mCounts[b]; }
  // The least and the greatest cardinality left.
  std::uint32_t minCardinality() const;
  std::uint32_t maxCardinality() const;
  // The references left, in order.
  std::vector<RayReference> left() const;

private:
  bool gone(std::size_t i) const { return (mGone[i / 64] >> (i % 64) & 1) != 0; }
  template <class F> static void forEachBit(RayReference const& r, F f);

  std::vector<RayReference> mReferences;
  std::vector<std::uint64_t> mGone;
  std::size_t mLeft;
  std::size_t mFirstLeft = 0;
  // The references with each bit, increasing, from mStarts[b] on.
  std::vector<std::uint32_t> mStarts;
  std::vector<std::uint32_t> mEntries;
  // The references left with each bit, and with each cardinality.
  std::vector<std::uint32_t> mCounts;
  std::vector<std::uint32_t> mCardinalities;
};

template <class F> void PeelingIndex::forEachBit(RayReference const& r, F f) {
  std::uint64_t const* words = r.bits().words();
  r.forEachWord([&](std::uint64_t w) {
    for (std::uint64_t bits = words[w]; bits != 0; bits &= bits - 1)
      f(64 * w + static_cast<std::uint64_t>(__builtin_ctzll(bits)));
  });
}

template <class Take, class ClearBit>
void PeelingIndex::peel(std::uint64_t bit, Take take, ClearBit clearBit) {
  for (std::uint32_t e = mStarts[bit]; e < mStarts[bit + 1]; ++e) {
    const std::uint32_t i = mEntries[e];
    if (gone(i))
      continue;
    mGone[i / 64] |= std::uint64_t(1) << (i % 64);
    --mLeft;
    RayReference const& r = mReferences[i];
    take(r);
    --mCardinalities[r.mCardinality];
    forEachBit(r, [&](std::uint64_t b) {
      if (--mCounts[b] == 0)
        clearBit(b);
    });
  }
  while (mFirstLeft < mReferences.size() && gone(mFirstLeft))
    ++mFirstLeft;
}

template <class F> void PeelingIndex::forEachBitOfFirst(F f) const {
  DD_ASSERT(mLeft != 0);
  forEachBit(mReferences[mFirstLeft], f);
}

} // namespace double_description

#endif

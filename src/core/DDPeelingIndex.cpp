/*
 * Indexes the references by bit in one counting pass and one filling pass: the entries of bit b
 * lie in mEntries from mStarts[b] to mStarts[b + 1]. The per-bit and per-cardinality counts are
 * what peel lowers, and the queries below read them.
 */
#include "core/DDPeelingIndex.h"

#include <algorithm>

namespace double_description {

PeelingIndex::PeelingIndex(std::vector<RayReference>&& references, std::uint64_t words)
    : mReferences(std::move(references)), mGone((mReferences.size() + 63) / 64, 0),
      mLeft(mReferences.size()), mStarts(64 * words + 1, 0), mCounts(64 * words, 0) {
  std::uint32_t most = 0;
  for (RayReference const& r : mReferences) {
    forEachBit(r, [&](std::uint64_t b) { ++mCounts[b]; });
    most = std::max<std::uint32_t>(most, r.mCardinality);
  }
  mCardinalities.assign(most + 1, 0);
  for (RayReference const& r : mReferences)
    ++mCardinalities[r.mCardinality];
  // Prefix sums of the counts: counts 2, 0, 3 give starts 0, 2, 2, 5, the last being the number of
  // entries.
  for (std::uint64_t b = 0; b < 64 * words; ++b)
    mStarts[b + 1] = mStarts[b] + mCounts[b];
  mEntries.resize(mStarts.back());
  std::vector<std::uint32_t> next(mStarts.begin(), mStarts.end() - 1);
  // Filling in reference order keeps each bit's entries increasing, so peel takes the references
  // in order.
  for (std::size_t i = 0; i < mReferences.size(); ++i)
    forEachBit(mReferences[i],
               [&](std::uint64_t b) { mEntries[next[b]++] = static_cast<std::uint32_t>(i); });
}

std::uint32_t PeelingIndex::minCardinality() const {
  for (std::uint32_t c = 0; c < mCardinalities.size(); ++c)
    if (mCardinalities[c] != 0)
      return c;
  return 0xFFFFFFFFu;
}

std::uint32_t PeelingIndex::maxCardinality() const {
  for (std::size_t c = mCardinalities.size(); c-- > 0;)
    if (mCardinalities[c] != 0)
      return static_cast<std::uint32_t>(c);
  return 0;
}

std::vector<RayReference> PeelingIndex::left() const {
  std::vector<RayReference> left;
  left.reserve(mLeft);
  for (std::size_t i = mFirstLeft; i < mReferences.size(); ++i)
    if (!gone(i))
      left.push_back(mReferences[i]);
  return left;
}

} // namespace double_description

#include "core/DDSingleSetRay.h"

#include <algorithm>

#include "core/DDFreeListPool.h"

namespace double_description {

namespace {

using RayPool = FreeListPool<SingleSetRay>;

std::size_t wordsOf(std::size_t bytes) {
  return (bytes + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t);
}

// The parents' common zero set plus row a, over n's word count. Only the
// words where both parents have zero rows are read.
BitList commonZeroSet(SingleSetRay const* p, SingleSetRay const* n, unsigned a) {
  BitList zero = BitList::cleared(n->mActiveSet.wordCount());
  const std::uint32_t first = std::max(p->mZeroFirstWord, n->mZeroFirstWord);
  const std::uint32_t end = std::min<std::uint32_t>(
      std::min(p->mZeroEndWord, n->mZeroEndWord),
      static_cast<std::uint32_t>(std::min(p->mActiveSet.wordCount(), zero.wordCount())));
  std::uint64_t* out = zero.words();
  for (std::uint32_t w = first; w < end; ++w)
    out[w] = p->mActiveSet.words()[w] & n->mActiveSet.words()[w];
  zero.set(a);
  return zero;
}

// Whether x and y have the same rows before row.
[[maybe_unused]] bool sameBefore(BitList const& x, BitList const& y, unsigned row) {
  for (unsigned k = 0; k < row; ++k)
    if (x.test(k) != y.test(k))
      return false;
  return true;
}

} // namespace

SingleSetRay::Combination SingleSetRay::combine(SingleSetRay const* p, SingleSetRay const* n,
                                                unsigned a, SlackCalculator const& slacks) {
  Combination c{slacks.combine(p->coordinates(), n->coordinates(), a), commonZeroSet(p, n, a), 0,
                {}};
  c.mFirstNegativeRow = slacks.markZeroRows(c.mCoordinates, a + 1, c.mZeroSet);
  DD_ASSERT(c.mZeroSet.noneFrom(slacks.rowCount()));
  c.mZeroWords.add(c.mZeroSet.words(), 0, c.mZeroSet.wordCount());
  return c;
}

SingleSetRay::Combination SingleSetRay::combine(RayReference const& p, RayReference const& n,
                                                unsigned a, SlackCalculator const& slacks) {
  SingleSetRay const* pRay = p.ray<SingleSetRay>();
  SingleSetRay const* nRay = n.ray<SingleSetRay>();
  DD_ASSERT(nRay->firstNegativeRow() == a && nRay->mZeroEnd <= a);
  Combination c{slacks.combine(pRay->coordinates(), nRay->coordinates(), a),
                BitList::cleared(nRay->mActiveSet.wordCount()), 0, {}};
  std::uint64_t* zero = c.mZeroSet.words();
  std::uint64_t const* x = p.bits().words();
  std::uint64_t const* y = n.bits().words();
  // The words of the sparser pattern within the other's range.
  const bool fromP = p.mInnerWord != PatternWords::SPREAD || n.mInnerWord == PatternWords::SPREAD;
  RayReference const& few = fromP ? p : n;
  RayReference const& other = fromP ? n : p;
  const std::uint32_t cut = a / 64;
  few.words().forEachWithin(other.mFirstWord, other.mEndWord, [&](std::uint32_t w) {
    zero[w] = x[w] & y[w];
    if (w < cut)
      c.mZeroWords.add(w, zero[w]);
  });
  zero[cut] |= std::uint64_t(1) << (a % 64);
  c.mFirstNegativeRow = slacks.markZeroRows(c.mCoordinates, a + 1, c.mZeroSet);
  // Row a and the new zero rows lie in the words from a's to the last
  // before the first negative row.
  const std::uint32_t last = std::min(c.mFirstNegativeRow, slacks.rowCount()) - 1;
  c.mZeroWords.add(zero, cut, last / 64 + 1);
  DD_ASSERT(c.mZeroSet.noneFrom(slacks.rowCount()));
  DD_ASSERT(sameBefore(c.mZeroSet, commonZeroSet(pRay, nRay, a), a + 1));
  return c;
}

SingleSetRay::SingleSetRay(SingleSetRay const* p, SingleSetRay const* n, unsigned a,
                           SlackCalculator const& slacks)
    : SingleSetRay(p->firstSecondaryRow(), a, combine(p, n, a, slacks)) {}

SingleSetRay::SingleSetRay(RayReference const& p, RayReference const& n, unsigned a,
                           SlackCalculator const& slacks)
    : SingleSetRay(p.ray<SingleSetRay>()->firstSecondaryRow(), a, combine(p, n, a, slacks)) {}

SingleSetRay::~SingleSetRay() {
  // A zero set of many words is cleared where its rows lie, for the next
  // ray's, instead of that ray's clearing every word.
  if (mActiveSet.wordCount() <= BitList::INLINE_WORDS)
    return;
  std::uint64_t* words = mActiveSet.words();
  PatternWords::forEach(mZeroFirstWord, mZeroInnerWord, mZeroEndWord,
                        [&](std::uint32_t w) { words[w] = 0; });
  mActiveSet.giveCleared();
}

void* SingleSetRay::operator new(std::size_t bytes) { return RayPool::take(wordsOf(bytes)); }

void SingleSetRay::operator delete(void* ray, std::size_t bytes) {
  RayPool::give(ray, wordsOf(bytes));
}

std::string SingleSetRay::toString() const {
  return Ray::toString() + "\n" + "\tactive set:" + mActiveSet.toString() + "\n";
}

} // namespace double_description

#ifndef DD_BITPATTERNTREECACHEENTRY_H
#define DD_BITPATTERNTREECACHEENTRY_H

#include "core/DDAssert.h"
#include "core/DDBitList.h"
#include "core/DDRayReference.h"
#include "core/DDRayReferenceContainer.h"
#include "core/DDSingleSetRay.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace double_description {

// The words outside which maskedZeroSet(ray, mask) has no bit; other ray
// types may supply their own overload in this namespace.
template <class R>
std::pair<std::uint64_t, std::uint64_t> maskedZeroSetWords(R const&, BitList const& mask) {
  return {0, mask.wordCount()};
}
inline std::pair<std::uint64_t, std::uint64_t> maskedZeroSetWords(SingleSetRay const& ray,
                                                                  BitList const& mask) {
  const std::uint64_t end = std::min<std::uint64_t>(ray.mZeroEndWord, mask.wordCount());
  return {std::min<std::uint64_t>(ray.mZeroFirstWord, end), end};
}

// A ray's zero set restricted to the rows of mask, over the mask's words.
// Other ray types supply their own overload in this namespace.
inline BitList maskedZeroSet(SingleSetRay const& ray, BitList const& mask) {
  DD_ASSERT(ray.mActiveSet.wordCount() >= mask.wordCount());
  BitList pattern(mask.wordCount());
  const auto words = maskedZeroSetWords(ray, mask);
  for (std::uint64_t w = words.first; w < words.second; ++w)
    pattern.words()[w] = mask.words()[w] & ray.mActiveSet.words()[w];
  return pattern;
}

// Writes maskedZeroSet(ray, mask) into pattern, of the mask's words and all
// zero; other ray types may supply their own overload in this namespace.
template <class R> void writeMaskedZeroSet(BitList& pattern, R const& ray, BitList const& mask) {
  pattern = maskedZeroSet(ray, mask);
}
inline void writeMaskedZeroSet(BitList& pattern, SingleSetRay const& ray, BitList const& mask) {
  DD_ASSERT(pattern.wordCount() == mask.wordCount() && pattern.none());
  const auto words = maskedZeroSetWords(ray, mask);
  for (std::uint64_t w = words.first; w < words.second; ++w)
    pattern.words()[w] = mask.words()[w] & ray.mActiveSet.words()[w];
}

// Whether a ray is zero on a row after the one that created it.
inline bool isZeroOn(SingleSetRay const& ray, unsigned row) { return ray.mActiveSet.test(row); }

// Starts loading the words of the zero set that filing the ray for the step
// of row reads first.
inline void prefetchZeroSet(SingleSetRay const& ray, unsigned row) {
  ray.mActiveSet.prefetchBit(0);
  ray.mActiveSet.prefetchBit(row);
}

// What the step of a row needs of a live ray without visiting it: its first
// negative row and, for the steps of rows from mWholeFrom on, where its
// pattern is its whole zero set, that set's words, count and nonzero words
// (single-set rays, and other rays where takeWholeZeroSet(ray, facts)
// finds such a set; the patterns of the others are always made).
struct LiveRayFacts {
  // mWholeFrom of rays whose pattern is always made: no row reaches it.
  static constexpr std::uint16_t NEVER = 0xFFFF;

  LiveRayFacts() = default;
  // Made where it is kept: a copy through the stack, written in pieces and
  // read whole, would wait for the pieces to be stored.
  template <class R> explicit LiveRayFacts(R const& ray) {
    mFirstNegativeRow = static_cast<std::uint16_t>(ray.firstNegativeRow());
    if constexpr (std::is_base_of_v<SingleSetRay, R>) {
      mZeroSet = ray.mActiveSet.words();
      mWholeFrom = std::min<std::uint16_t>(ray.mZeroEnd, NEVER);
      mZeroCount = ray.mZeroCount;
      mZeroWords.mFirst = static_cast<std::uint16_t>(ray.mZeroFirstWord);
      mZeroWords.mInner = ray.mZeroInnerWord;
      mZeroWords.mEnd = static_cast<std::uint16_t>(ray.mZeroEndWord);
    } else {
      takeWholeZeroSet(ray, *this);
    }
  }

  std::uint64_t const* mZeroSet = nullptr;
  std::uint16_t mFirstNegativeRow = 0;
  std::uint16_t mWholeFrom = NEVER;
  std::uint16_t mZeroCount = 0;
  PatternWords mZeroWords;
};

// The rays the step of one row needs, each referenced with its zero set among
// the rows before that row.
template <class R> class BitPatternTreeCacheEntry {
public:
  std::uint16_t mRowCount;
  std::uint16_t mRow;
  std::uint16_t mWordCount;
  std::uint32_t mThreshold;
  RayReferenceContainer mPosDegenerate;
  RayReferenceContainer mPosNondegenerate;
  RayReferenceContainer mVerification;
  RayReferenceContainer mNegative;
  BitList mMask;

  BitPatternTreeCacheEntry(std::uint16_t rowCount, std::uint32_t threshold)
      : mRowCount(rowCount), mRow(0),
        mWordCount(static_cast<std::uint16_t>(BitList::wordsFor(rowCount))), mThreshold(threshold),
        mMask(mWordCount) {}

  BitPatternTreeCacheEntry(BitPatternTreeCacheEntry const&) = delete;
  BitPatternTreeCacheEntry& operator=(BitPatternTreeCacheEntry const&) = delete;

  // Where a live ray goes in the step of the entry's row.
  enum class Filing : std::uint8_t { NONE, POSITIVE, NEGATIVE, ZERO };

  // Empty, for the step of row, with a pattern for each of rays live rays.
  // The patterns of the step cover only the rows before it, so they get only
  // the words those rows need.
  void clear(std::uint16_t row, std::size_t rays) {
    mRow = row;
    const std::uint64_t words = BitList::wordsFor(row);
    const std::uint64_t previous = mMask.wordCount();
    for (RayReferenceContainer* set :
         {&mPosDegenerate, &mPosNondegenerate, &mVerification, &mNegative})
      set->clear();
    if (previous != words) {
      mPatterns.clear();
      mPatternWords.clear();
      mWhole.clear();
      mMask = BitList(words);
      // Rows only grow: the patterns, trees and candidates of later steps
      // have more words, and the arrays kept for the old size would stay
      // unused until the end of the run.
      BitList::releasePooled(previous);
    }
    mMask.setFirst(row);
    if (mPatterns.size() < rays) {
      // The live rays grow by a few a step: room for many more at once.
      mPatterns.reserve(std::max(rays, 2 * mPatterns.size()));
      mPatternWords.reserve(mPatterns.capacity());
      mWhole.reserve(mPatterns.capacity());
      while (mPatterns.size() < rays) {
        mPatterns.emplace_back(words);
        mPatternWords.emplace_back();
        mWhole.push_back(false);
      }
    }
  }

  // The slot of live ray from is now that of ray to, from >= to, as the
  // cache drops the rays a step deleted: the slot's pattern goes with it,
  // and the pattern of to's old slot to the free slot from.
  void moveSlot(std::size_t from, std::size_t to) {
    if (from == to || from >= mPatterns.size())
      return;
    if (to >= mPatterns.size()) {
      mWhole[from] = false;
      return;
    }
    std::swap(mPatterns[from], mPatterns[to]);
    std::swap(mPatternWords[from], mPatternWords[to]);
    mWhole[to] = mWhole[from];
    mWhole[from] = false;
  }
  // Slot slot, from now on that of a ray new to the steps.
  void freeSlot(std::size_t slot) {
    if (slot < mWhole.size())
      mWhole[slot] = false;
  }

  // Files a live ray, the slot-th of the step, by its sign on the entry's
  // row: positive into a positive set (degenerate ones also into the
  // verification set), negative into the negative set (degenerate ones also
  // into the verification set), zero into the verification set when zeroToo.
  void insert(std::size_t slot, R const* ray, bool zeroToo) {
    const Filing filing = filingOf(*ray, zeroToo);
    if (filing != Filing::NONE)
      file(filing, reference(slot, ray));
  }

  Filing filingOf(R const& ray, bool zeroToo) const {
    if (ray.firstNegativeRow() == mRow)
      return Filing::NEGATIVE;
    if (!isZeroOn(ray, mRow))
      return Filing::POSITIVE;
    return zeroToo ? Filing::ZERO : Filing::NONE;
  }
  // The same from the ray's facts, visiting the ray only where it may be
  // zero on the row.
  Filing filingOf(R const& ray, LiveRayFacts const& facts, bool zeroToo) const {
    if (facts.mFirstNegativeRow == mRow)
      return Filing::NEGATIVE;
    if (mRow >= facts.mWholeFrom || !isZeroOn(ray, mRow))
      return Filing::POSITIVE;
    return zeroToo ? Filing::ZERO : Filing::NONE;
  }
  // Whether the ray's pattern in this step is its whole zero set.
  bool isWhole(LiveRayFacts const& facts) const { return mRow >= facts.mWholeFrom; }

  // The reference of a ray whose pattern is its whole zero set: the slot-th
  // pattern, which keeps it from step to step, written from the set's
  // nonzero words alone the first time.
  RayReference wholeReference(std::size_t slot, R const* ray, LiveRayFacts const& facts) {
    DD_ASSERT(isWhole(facts) && slot < mPatterns.size());
    if (!mWhole[slot]) {
      std::uint64_t* pattern = emptyPattern(slot);
      facts.mZeroWords.forEach([&](std::uint32_t w) { pattern[w] = facts.mZeroSet[w]; });
      mPatternWords[slot] = facts.mZeroWords;
      mWhole[slot] = true;
    }
    return RayReference(ray, mPatterns[slot], facts.mZeroCount, facts.mZeroWords);
  }

  // The ray with its pattern, written into the slot-th pattern of the step.
  // Slots are apart, so that threads may write different ones at once.
  RayReference reference(std::size_t slot, R const* ray) {
    DD_ASSERT(slot < mPatterns.size());
    const auto words = maskedZeroSetWords(*ray, mMask);
    emptyPattern(slot);
    BitList& pattern = mPatterns[slot];
    writeMaskedZeroSet(pattern, *ray, mMask);
    const RayReference reference(ray, pattern, words.first, words.second);
    mPatternWords[slot] = reference.words();
    mWhole[slot] = false;
    return reference;
  }

  // Files a reference that filingOf and reference made.
  void file(Filing filing, RayReference ref) {
    DD_ASSERT(ref.bits().noneFrom(mRow));
    switch (filing) {
    case Filing::POSITIVE:
      if (ref.mCardinality == mThreshold + 1) {
        mPosNondegenerate.insert(ref);
      } else {
        mPosDegenerate.insert(ref);
        mVerification.insert(ref);
      }
      break;
    case Filing::NEGATIVE:
      mNegative.insert(ref);
      if (ref.mCardinality > mThreshold + 1)
        mVerification.insert(ref);
      break;
    case Filing::ZERO:
      mVerification.insert(ref);
      break;
    case Filing::NONE:
      break;
    }
  }

private:
  // The words of the slot-th pattern, cleared.
  std::uint64_t* emptyPattern(std::size_t slot) {
    std::uint64_t* pattern = mPatterns[slot].words();
    mPatternWords[slot].forEach([&](std::uint32_t w) { pattern[w] = 0; });
    return pattern;
  }

  // One pattern per live ray of the step, in filing order; each is zero
  // outside its mPatternWords, so that a step clears and writes only the
  // words its ray occupies instead of allocating and clearing whole
  // patterns. Steps of one word count reuse them.
  std::vector<BitList> mPatterns;
  std::vector<PatternWords> mPatternWords;
  // Whether a slot's pattern is its ray's whole zero set, kept as long as
  // the ray and the word count of the steps. One byte a slot, not a bit:
  // threads write different slots at once.
  std::vector<std::uint8_t> mWhole;
};

} // namespace double_description

#endif

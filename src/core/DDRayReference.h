#ifndef DD_RAYREFERENCE_H
#define DD_RAYREFERENCE_H

#include <algorithm>
#include <cstdint>

#include "core/DDAssert.h"
#include "core/DDBitList.h"
#include "core/DDRay.h"

namespace double_description {

// Where the nonzero words of a pattern lie: in [first, end), and, unless
// inner is SPREAD, among first, inner and end - 1 alone, inner being the one
// nonzero word strictly between the two (NO_INNER where there is none). The
// patterns of rays of few rows (nondegenerate ones) are a few words apart
// over a range that grows with the rows.
struct PatternWords {
  static constexpr std::uint16_t NO_INNER = 0xFFFE;
  static constexpr std::uint16_t SPREAD = 0xFFFF;

  // Of the words [from, to) at words, and their bit count.
  static PatternWords of(std::uint64_t const* words, std::uint64_t from, std::uint64_t to,
                         std::uint64_t& count);

  // The words [first, end), any of them nonzero.
  static PatternWords range(std::uint32_t first, std::uint32_t end) {
    PatternWords p;
    p.mFirst = static_cast<std::uint16_t>(first);
    p.mInner = SPREAD;
    p.mEnd = static_cast<std::uint16_t>(end);
    return p;
  }

  // f(w) for every word w that may be nonzero, in increasing order.
  template <class F> void forEach(F&& f) const { forEach(mFirst, mInner, mEnd, f); }
  // The same for the words in [lo, hi) alone.
  template <class F> void forEachWithin(std::uint32_t lo, std::uint32_t hi, F&& f) const {
    if (mInner == SPREAD) {
      forEach(std::max<std::uint32_t>(lo, mFirst), SPREAD, std::min<std::uint32_t>(hi, mEnd), f);
      return;
    }
    forEach([&](std::uint32_t w) {
      if (w >= lo && w < hi)
        f(w);
    });
  }
  template <class F>
  static void forEach(std::uint32_t first, std::uint32_t inner, std::uint32_t end, F&& f) {
    if (inner == SPREAD) {
      for (std::uint32_t w = first; w < end; ++w)
        f(w);
      return;
    }
    if (first >= end)
      return;
    f(first);
    if (inner != NO_INNER)
      f(inner);
    if (end - 1 > first)
      f(end - 1);
  }

  std::uint16_t mFirst = 0;
  std::uint16_t mInner = NO_INNER;
  std::uint16_t mEnd = 0;
};

// Takes the words of a pattern in increasing order, zero ones too, and
// finds where the nonzero ones lie and their bit count.
class PatternWordsCollector {
public:
  void add(std::uint32_t w, std::uint64_t word) {
    if (word == 0)
      return;
    mCount += static_cast<std::uint64_t>(__builtin_popcountll(word));
    if (mNonzero++ == 0)
      mWords.mFirst = static_cast<std::uint16_t>(w);
    else if (mNonzero == 2)
      mWords.mInner = static_cast<std::uint16_t>(w);
    mWords.mEnd = static_cast<std::uint16_t>(w + 1);
  }
  void add(std::uint64_t const* words, std::uint64_t from, std::uint64_t to) {
    for (std::uint64_t w = from; w < to; ++w)
      add(static_cast<std::uint32_t>(w), words[w]);
  }
  PatternWords words() const {
    PatternWords p = mWords;
    p.mInner = mNonzero <= 2   ? PatternWords::NO_INNER
              : mNonzero == 3 ? p.mInner
                              : PatternWords::SPREAD;
    return p;
  }
  std::uint64_t count() const { return mCount; }

private:
  PatternWords mWords;
  std::uint64_t mNonzero = 0;
  std::uint64_t mCount = 0;
};

inline PatternWords PatternWords::of(std::uint64_t const* words, std::uint64_t from,
                                     std::uint64_t to, std::uint64_t& count) {
  PatternWordsCollector collector;
  collector.add(words, from, to);
  count = collector.count();
  return collector.words();
}

// A non-owning pointer to a ray with a pattern (the ray's zero set restricted
// to the rows of interest), the pattern's bit count and where its nonzero
// words lie. The pattern is shared, not copied, so references are cheap to
// copy into trees and candidates. Patterns of many rows are mostly zero words;
// knowing where the others lie lets containers fold a pattern into their
// union and intersection without touching the rest.
struct RayReference {
  RayReference() = default;
  // The pattern is not copied: it must outlive every copy of the reference.
  // It has at most MAX_WORDS words, as every pattern of a matrix's rows.
  RayReference(Ray const* ray, BitList const& pattern)
      : RayReference(ray, pattern, 0, pattern.wordCount()) {}
  // The same for a pattern known to have no bit outside the words [from, to):
  // only those are read.
  RayReference(Ray const* ray, BitList const& pattern, std::uint64_t from, std::uint64_t to)
      : mRay(ray), mPattern(&pattern) {
    DD_ASSERT(pattern.wordCount() <= MAX_WORDS);
    DD_ASSERT(to <= pattern.wordCount());
    std::uint64_t count = 0;
    setWords(PatternWords::of(pattern.words(), from, to, count));
    mCardinality = static_cast<std::uint16_t>(count);
    DD_ASSERT(mCardinality == pattern.count());
  }
  // The same for a pattern whose bit count and nonzero words are known:
  // nothing is read.
  RayReference(Ray const* ray, BitList const& pattern, std::uint16_t cardinality,
               PatternWords words)
      : mRay(ray), mPattern(&pattern), mCardinality(cardinality) {
    DD_ASSERT(pattern.wordCount() <= MAX_WORDS && words.mEnd <= pattern.wordCount());
    setWords(words);
    DD_ASSERT(mCardinality == pattern.count());
  }
  RayReference(Ray const*, BitList&&) = delete;
  RayReference(Ray const*, BitList&&, std::uint64_t, std::uint64_t) = delete;

  PatternWords words() const {
    PatternWords p;
    p.mFirst = mFirstWord;
    p.mInner = mInnerWord;
    p.mEnd = mEndWord;
    return p;
  }
  // f(w) for every word w of the pattern that may be nonzero.
  template <class F> void forEachWord(F&& f) const {
    PatternWords::forEach(mFirstWord, mInnerWord, mEndWord, f);
  }

  // The most words a pattern may have: those of 65535 rows.
  static constexpr std::uint64_t MAX_WORDS = 1024;

  BitList const& bits() const { return *mPattern; }

  // The ray as the ray type R of the run, which every holder knows.
  template <class R> R const* ray() const { return static_cast<R const*>(mRay); }

  Ray const* mRay = nullptr;
  // Owned by whoever made the reference: a step's cache entry, a test.
  BitList const* mPattern = &EMPTY_PATTERN;
  std::uint16_t mCardinality = 0;
  // Every nonzero word of the pattern lies in [mFirstWord, mEndWord); both are
  // 0 for an empty pattern.
  std::uint16_t mFirstWord = 0;
  std::uint16_t mEndWord = 0;
  // The one nonzero word strictly between the first and the last, as
  // PatternWords::mInner has it.
  std::uint16_t mInnerWord = PatternWords::NO_INNER;

  // The pattern of a default reference: one zero word.
  static const BitList EMPTY_PATTERN;

private:
  void setWords(PatternWords words) {
    mFirstWord = words.mFirst;
    mInnerWord = words.mInner;
    mEndWord = words.mEnd;
  }
};

// A candidate pair: the reference stored in a tree, the querying reference and
// the AND of their patterns over the first one's words.
struct EdgeCandidate {
  EdgeCandidate() = default;
  EdgeCandidate(RayReference const& first, RayReference const& second)
      : mFirst(first), mSecond(second) {
    mCommon.assignAnd(first.bits(), second.bits());
  }

  RayReference mFirst;
  RayReference mSecond;
  BitList mCommon;
};

// A pass-based visitor of a reference container. mState: 0 finished,
// 1 pass started, 2 visiting, 3 another pass wanted.
class RayRefVisitor {
public:
  virtual bool hasFinished() const = 0;
  virtual ~RayRefVisitor() = default;
  virtual void onStart() { mState = 1; }
  virtual void onVisit(RayReference const&) { mState = 2; }
  virtual void onFinish() { mState = hasFinished() ? 0 : 3; }

  int mState = 0;
};

} // namespace double_description

#endif

#ifndef DD_SINGLESETRAY_H
#define DD_SINGLESETRAY_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/DDBitList.h"
#include "core/DDRay.h"
#include "core/DDRayReference.h"
#include "core/DDSlackCalculator.h"

namespace double_description {

// A ray with its zero set: the rows up to its creation row on which it is
// tight, and the later zero rows before its first negative row.
class SingleSetRay : public Ray {
public:
  SingleSetRay(unsigned firstSecondaryRow, unsigned creationRow, RayCoordinates coordinates,
               BitList activeSet, unsigned firstNegativeRow)
      : Ray(firstSecondaryRow, creationRow, std::move(coordinates), firstNegativeRow),
        mActiveSet(std::move(activeSet)) {
    PatternWordsCollector collector;
    collector.add(mActiveSet.words(), 0, mActiveSet.wordCount());
    describeZeroSet(collector);
  }
  // The combination of p and n on row a; the zero set is the parents' common
  // zero set plus row a and the new zero rows before the first negative one.
  SingleSetRay(SingleSetRay const* p, SingleSetRay const* n, unsigned a,
               SlackCalculator const& slacks);
  // The same from references to p and n whose patterns are their zero sets
  // cut to the rows before a, as those of the step of row a are: n, negative
  // on a, has no later zero row, so the patterns hold the common zero set,
  // and only their words are read.
  SingleSetRay(RayReference const& p, RayReference const& n, unsigned a,
               SlackCalculator const& slacks);
  ~SingleSetRay() override;

  // From this thread's word pool, as the rays of a step come and go by the
  // thousand.
  static void* operator new(std::size_t bytes);
  static void operator delete(void* ray, std::size_t bytes);

  std::string toString() const;

  BitList mActiveSet;
  // Every nonzero word of the active set, which never changes, lies in
  // [mZeroFirstWord, mZeroEndWord): each step reads only those.
  std::uint32_t mZeroFirstWord;
  std::uint32_t mZeroEndWord;
  // The one nonzero word strictly between those two, as PatternWords has it.
  std::uint16_t mZeroInnerWord;
  // The rows of the active set, and one past the last of them: the step of
  // any row from mZeroEnd on sees the whole set as the ray's pattern.
  std::uint16_t mZeroCount;
  std::uint16_t mZeroEnd;

private:
  struct Combination {
    RayCoordinates mCoordinates;
    BitList mZeroSet;
    unsigned mFirstNegativeRow;
    PatternWordsCollector mZeroWords;
  };
  static Combination combine(SingleSetRay const* p, SingleSetRay const* n, unsigned a,
                             SlackCalculator const& slacks);
  static Combination combine(RayReference const& p, RayReference const& n, unsigned a,
                             SlackCalculator const& slacks);
  SingleSetRay(unsigned firstSecondaryRow, unsigned a, Combination&& combination)
      : Ray(firstSecondaryRow, a, std::move(combination.mCoordinates),
            combination.mFirstNegativeRow),
        mActiveSet(std::move(combination.mZeroSet)) {
    describeZeroSet(combination.mZeroWords);
  }
  void describeZeroSet(PatternWordsCollector const& collector) {
    const PatternWords words = collector.words();
    mZeroFirstWord = words.mFirst;
    mZeroEndWord = words.mEnd;
    mZeroInnerWord = words.mInner;
    mZeroCount = static_cast<std::uint16_t>(collector.count());
    mZeroEnd = static_cast<std::uint16_t>(
        mZeroEndWord == 0
            ? 0
            : 64 * mZeroEndWord -
                  static_cast<std::uint32_t>(__builtin_clzll(mActiveSet.words()[mZeroEndWord - 1])));
  }
};

// The zero set that a result line of type T reads from a ray: every format
// reads the active set.
template <class T> BitList const& resultZeroSet(SingleSetRay const& ray, BitList& /*scratch*/) {
  return ray.mActiveSet;
}

} // namespace double_description

#endif

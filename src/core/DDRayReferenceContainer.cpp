#include "core/DDRayReferenceContainer.h"

#include <algorithm>
#include <cstring>

namespace double_description {

const BitList RayReference::EMPTY_PATTERN;

namespace {

// Sets of fewer references are filed by reading them all.
constexpr std::size_t PEEL_MIN = 512;
// A filing that takes at most this share of a set's references (1 in 16)
// has its rest peeled.
constexpr std::size_t PEEL_SHARE = 64;
// Only sets of patterns of at most this many bits are peeled: the index
// costs a pass over every bit, as much as a few filings of dense patterns,
// which besides split more evenly.
constexpr std::uint32_t PEEL_CARDINALITY = 8;

// Narrows [first, end) to the nonzero words of words within it; [0, 0) when
// there is none.
void tighten(std::uint64_t const* words, std::uint32_t& first, std::uint32_t& end) {
  while (first < end && words[first] == 0)
    ++first;
  while (first < end && words[end - 1] == 0)
    --end;
  if (first == end)
    first = end = 0;
}

} // namespace

RayReferenceContainer::RayReferenceContainer(RayReferenceContainer const& other)
    : mReferences(other.mPeeling ? other.mPeeling->left() : other.mReferences),
      mUnion(other.mUnion), mIntersection(other.mIntersection),
      mMinCardinality(other.mMinCardinality), mMaxCardinality(other.mMaxCardinality),
      mUnionFirst(other.mUnionFirst), mUnionEnd(other.mUnionEnd),
      mIntersectionFirst(other.mIntersectionFirst), mIntersectionEnd(other.mIntersectionEnd),
      mPeels(other.mPeels) {}

RayReferenceContainer& RayReferenceContainer::operator=(RayReferenceContainer const& other) {
  if (this != &other)
    *this = RayReferenceContainer(other);
  return *this;
}

void RayReferenceContainer::writeOutPeeled() {
  mReferences = mPeeling->left();
  mPeeling.reset();
}

void RayReferenceContainer::resizeTo(std::uint64_t n) {
  const auto words = static_cast<std::uint32_t>(n);
  mUnion.resize(n);
  mUnionEnd = std::min(mUnionEnd, words);
  mUnionFirst = std::min(mUnionFirst, mUnionEnd);
  mIntersection.resize(n);
  mIntersectionEnd = std::min(mIntersectionEnd, words);
  mIntersectionFirst = std::min(mIntersectionFirst, mIntersectionEnd);
}

void RayReferenceContainer::iterate(RayRefVisitor& visitor) const {
  DD_ASSERT(!mPeeling);
  do {
    visitor.onStart();
    for (const RayReference& reference : mReferences)
      visitor.onVisit(reference);
    visitor.onFinish();
  } while (visitor.mState == 3);
}

void RayReferenceContainer::fileRun(std::size_t begin, std::size_t end, std::uint64_t bit,
                                    RayReferenceContainer& without,
                                    RayReferenceContainer& with) const {
  const std::uint64_t word = bit / 64;
  const std::uint64_t mask = std::uint64_t(1) << (bit % 64);
  const std::size_t start = without.mReferences.size();
  for (std::size_t i = begin; i < end; ++i) {
    RayReference const& reference = mReferences[i];
    if (hasBit(reference, word, mask)) {
      with.insert(reference);
      continue;
    }
    // The patterns of a set have its words: most references of a sparse
    // split are filed without reading theirs.
    DD_ASSERT(reference.bits().wordCount() == mUnion.wordCount());
    without.mReferences.push_back(reference);
  }
  without.accountFiledFrom(start, *this);
}

bool RayReferenceContainer::intersectsAs(RayReferenceContainer const& from) const {
  return mIntersectionFirst == from.mIntersectionFirst &&
         mIntersectionEnd == from.mIntersectionEnd &&
         std::equal(mIntersection.words() + mIntersectionFirst,
                    mIntersection.words() + mIntersectionEnd,
                    from.mIntersection.words() + mIntersectionFirst);
}

void RayReferenceContainer::accountFiledFrom(std::size_t begin, RayReferenceContainer const& from) {
  const std::size_t n = mReferences.size();
  std::size_t i = begin;
  for (; i < n && (i == 0 || !intersectsAs(from)); ++i)
    accountExceptUnion(mReferences[i], i == 0);
  if (i == n)
    return;
  // Once the intersection is down to the filed set's, which every reference
  // holds, only ranges and cardinalities change: kept apart from the
  // members, so that the loop runs in registers.
  std::uint32_t first = mUnionFirst;
  std::uint32_t last = mUnionEnd;
  std::uint32_t least = mMinCardinality;
  std::uint32_t most = mMaxCardinality;
  bool empty = first == last;
  for (; i < n; ++i) {
    RayReference const& r = mReferences[i];
    if (r.mFirstWord < r.mEndWord) {
      first = empty ? r.mFirstWord : std::min<std::uint32_t>(first, r.mFirstWord);
      last = empty ? r.mEndWord : std::max<std::uint32_t>(last, r.mEndWord);
      empty = false;
    }
    least = std::min<std::uint32_t>(least, r.mCardinality);
    most = std::max<std::uint32_t>(most, r.mCardinality);
  }
  mUnionFirst = first;
  mUnionEnd = last;
  mMinCardinality = least;
  mMaxCardinality = most;
}

void RayReferenceContainer::fileByBitInPlace(std::uint64_t bit, RayReferenceContainer& without,
                                             RayReferenceContainer& with) {
  DD_ASSERT(without.empty() && with.empty());
  if (mPeeling ||
      (mPeels && mReferences.size() >= PEEL_MIN && mMaxCardinality <= PEEL_CARDINALITY)) {
    peelByBit(bit, without, with);
    return;
  }
  const std::uint64_t word = bit / 64;
  const std::uint64_t mask = std::uint64_t(1) << (bit % 64);
  // The references without the bit move down over those taken out.
  without.mReferences.swap(mReferences);
  std::vector<RayReference>& references = without.mReferences;
  std::size_t kept = 0;
  RayReference* all = references.data();
  const std::size_t n = references.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Copied in place, not through a local: the copy's shape would defeat
    // store forwarding.
    RayReference const& reference = all[i];
    if (hasBit(reference, word, mask)) {
      with.insert(reference);
      continue;
    }
    DD_ASSERT(reference.bits().wordCount() == mUnion.wordCount());
    if (kept != i)
      all[kept] = reference;
    ++kept;
  }
  references.resize(kept);
  without.accountFiledFrom(0, *this);
  uniteWithout(bit, without, with);
  without.mPeels = with.size() * PEEL_SHARE <= n;
}

void RayReferenceContainer::peelByBit(std::uint64_t bit, RayReferenceContainer& without,
                                      RayReferenceContainer& with) {
  if (!mPeeling)
    mPeeling = std::make_unique<PeelingIndex>(std::move(mReferences), mUnion.wordCount());
  PeelingIndex& index = *mPeeling;
  // The rest starts as this set, and loses the bits only the peeled had.
  without.mUnion = mUnion;
  without.mIntersection = mIntersection;
  std::uint64_t* unionWords = without.mUnion.words();
  index.peel(
      bit, [&](RayReference const& r) { with.insert(r); },
      [&](std::uint64_t b) { unionWords[b / 64] &= ~(std::uint64_t(1) << (b % 64)); });
  without.mPeeling = std::move(mPeeling);
  without.mPeels = true;
  if (index.size() == 0) {
    without.mPeeling.reset();
    without.mUnion.clear();
    without.mIntersection.clear();
    return;
  }
  without.mUnionFirst = mUnionFirst;
  without.mUnionEnd = mUnionEnd;
  tighten(unionWords, without.mUnionFirst, without.mUnionEnd);
  // The rest have every bit this set had in all, and now those that all
  // references left have: each such bit is one of the first one's.
  std::uint64_t* intersection = without.mIntersection.words();
  std::uint32_t first = mIntersectionFirst;
  std::uint32_t end = mIntersectionEnd;
  index.forEachBitOfFirst([&](std::uint64_t b) {
    if (index.count(b) != index.size())
      return;
    intersection[b / 64] |= std::uint64_t(1) << (b % 64);
    const auto w = static_cast<std::uint32_t>(b / 64);
    first = first == end ? w : std::min(first, w);
    end = std::max(end, w + 1);
  });
  tighten(intersection, first, end);
  without.mIntersectionFirst = first;
  without.mIntersectionEnd = end;
  without.mMinCardinality = index.minCardinality();
  without.mMaxCardinality = index.maxCardinality();
  // A filing that took many leaves a set whose next filings read it all.
  if (with.size() * PEEL_SHARE > index.size() + with.size()) {
    without.materialize();
    without.mPeels = false;
  }
}

void RayReferenceContainer::uniteWithout(std::uint64_t bit, RayReferenceContainer& without,
                                         RayReferenceContainer const& with) const {
  if (without.empty())
    return;
  std::uint64_t* out = without.mUnion.words();
  std::uint64_t const* all = mUnion.words();
  std::uint64_t const* taken = with.mUnion.words();
  const std::uint32_t first = without.mUnionFirst;
  const std::uint32_t end = without.mUnionEnd;
  std::copy(all + first, all + end, out + first);
  const std::uint32_t lo = std::max(first, with.mUnionFirst);
  const std::uint32_t hi = std::max(lo, std::min(end, with.mUnionEnd));
  if (lo == hi)
    return;
  // Bits outside with's union are without's; of the others, those without's
  // patterns hold are sought, a word of them at a time, until none is left.
  // The bit filed on is in no pattern of without. A pattern has no bit
  // outside the set's union, so the rest of its words add nothing.
  struct Missing {
    std::uint32_t mWord;
    std::uint64_t mBits;
  };
  thread_local std::vector<Missing> missing;
  missing.clear();
  for (std::uint32_t w = lo; w < hi; ++w) {
    std::uint64_t sought = all[w] & taken[w];
    if (w == bit / 64)
      sought &= ~(std::uint64_t(1) << (bit % 64));
    out[w] &= ~taken[w];
    if (sought != 0)
      missing.push_back({w, sought});
  }
  for (RayReference const& reference : without.mReferences) {
    if (missing.empty())
      return;
    const std::uint64_t* in = reference.bits().words();
    for (std::size_t k = 0; k < missing.size();) {
      Missing& m = missing[k];
      const std::uint64_t found =
          m.mWord >= reference.mFirstWord && m.mWord < reference.mEndWord ? in[m.mWord] & m.mBits
                                                                          : 0;
      out[m.mWord] |= found;
      m.mBits &= ~found;
      if (m.mBits != 0) {
        ++k;
        continue;
      }
      m = missing.back();
      missing.pop_back();
    }
  }
}

void RayReferenceContainer::join(RayReferenceContainer const& run, bool withUnion) {
  if (run.empty())
    return;
  const std::uint64_t n = run.mUnion.wordCount();
  if (mUnion.wordCount() != n || mIntersection.wordCount() != n)
    resizeTo(n);
  std::uint64_t* intersection = mIntersection.words();
  std::uint64_t const* other = run.mIntersection.words();
  if (mReferences.empty()) {
    std::copy(other + run.mIntersectionFirst, other + run.mIntersectionEnd,
              intersection + run.mIntersectionFirst);
    mIntersectionFirst = run.mIntersectionFirst;
    mIntersectionEnd = run.mIntersectionEnd;
  } else {
    intersect(other, PatternWords::range(run.mIntersectionFirst, run.mIntersectionEnd));
  }
  if (run.mUnionFirst < run.mUnionEnd) {
    if (withUnion) {
      std::uint64_t* unionWords = mUnion.words();
      std::uint64_t const* in = run.mUnion.words();
      for (std::uint32_t w = run.mUnionFirst; w < run.mUnionEnd; ++w)
        unionWords[w] |= in[w];
    }
    if (mUnionFirst == mUnionEnd) {
      mUnionFirst = run.mUnionFirst;
      mUnionEnd = run.mUnionEnd;
    } else {
      mUnionFirst = std::min(mUnionFirst, run.mUnionFirst);
      mUnionEnd = std::max(mUnionEnd, run.mUnionEnd);
    }
  }
  mMinCardinality = std::min(mMinCardinality, run.mMinCardinality);
  mMaxCardinality = std::max(mMaxCardinality, run.mMaxCardinality);
  mReferences.insert(mReferences.end(), run.mReferences.begin(), run.mReferences.end());
}

std::size_t RayReferenceContainer::filingRuns(SharingPolicy const& policy, std::size_t n) {
  // A reference costs a bit test and a copy, and as much again to join the
  // runs: only very large sets pay for threads. Two runs a thread even out
  // the threads' speeds.
  return policy.chunks(n, n, 2);
}

void RayReferenceContainer::fileByBit(std::uint64_t bit, RayReferenceContainer& without,
                                      RayReferenceContainer& with,
                                      SharingPolicy const& policy) const {
  DD_ASSERT(without.empty() && with.empty());
  using Runs = std::pair<RayReferenceContainer, RayReferenceContainer>;
  using Buckets = std::pair<RayReferenceContainer&, RayReferenceContainer&>;
  Buckets buckets{without, with};
  const std::size_t n = mReferences.size();
  policy.run<Runs>(
      n, filingRuns(policy, n), buckets,
      [&](std::size_t begin, std::size_t end, auto& runs, unsigned) {
        fileRun(begin, end, bit, runs.first, runs.second);
      },
      [](Buckets& all, Runs& runs) {
        all.second.join(runs.second, true);
        all.first.join(runs.first, false);
      });
  uniteWithout(bit, without, with);
}

void RayReferenceContainer::clear() {
  if (mPeeling)
    mPeeling.reset();
  mPeels = false;
  mReferences.clear();
  std::memset(mUnion.words() + mUnionFirst, 0, (mUnionEnd - mUnionFirst) * sizeof(std::uint64_t));
  std::memset(mIntersection.words() + mIntersectionFirst, 0,
              (mIntersectionEnd - mIntersectionFirst) * sizeof(std::uint64_t));
  mUnionFirst = mUnionEnd = 0;
  mIntersectionFirst = mIntersectionEnd = 0;
  mMinCardinality = EMPTY_MIN_CARDINALITY;
  mMaxCardinality = 0;
}

} // namespace double_description

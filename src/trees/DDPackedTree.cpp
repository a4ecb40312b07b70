/*
 * Runs the two searches of a packed tree image: narrowing, which finds stored patterns that share
 * enough bits with a query, and verification, which asks whether a stored pattern contains a face.
 * A process-wide flag sends both searches to either the AVX-512 scans or the plain scans. The
 * leaves' pattern block is written once, under a mutex, and then published through an atomic
 * pointer, so every later reader needs only one acquire load. The batched searches keep
 * thread_local scratch buffers, and the validity checks (wellFormed, packedAsSaid, sameImageAs)
 * serve the builder's assertions.
 */
#include "trees/DDPackedTree.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "core/DDAssert.h"
#include "core/DDBitOps.h"

namespace double_description {

namespace {

// The searches for the processor the program runs on, chosen once; tests
// switch to the plain ones to run both.
bool AVX512 = packed_scan::avx512Runs();

} // namespace

// The flag turns on only when it is wanted and avx512Runs() also reports true, and the result is
// returned so that tests learn which scans will actually run.
bool PackedTree::useVectorScans(bool wanted) {
  AVX512 = wanted && packed_scan::avx512Runs();
  return AVX512;
}

bool PackedTree::vectorScans() { return AVX512; }

// Each leaf's block is stored word-major: word x of pattern k sits at block[x*n+k]. For example,
// with n=3 and w=2 the block reads p0w0 p1w0 p2w0 p0w1 p1w1 p2w1.
std::uint64_t const* PackedTree::writeLeafPatterns() const {
  // A step builds images by the thousand on small cones: a mutex costs less
  // than the first call of a once flag.
  std::lock_guard<std::mutex> writing(mPatternsWriting);
  // A relaxed load suffices here because a thread that wrote the patterns stored the pointer under
  // this same mutex.
  if (std::uint64_t const* written = mWrittenPatterns.load(std::memory_order_relaxed))
    return written;
  const std::uint64_t w = mWordCount;
  mLeafPatterns.assign(mReferences.size() * w, 0);
  // Word 1 of each node holds the pattern count in its high half and the first pattern index in
  // its low half. Inner nodes are HEADER+w words long, and a leaf jumps to node[0].
  for (std::uint64_t i = 0; i < mNodes.size();) {
    std::uint64_t const* node = &mNodes[i];
    const auto n = static_cast<std::uint32_t>(node[1] >> 32);
    if (n == packed_scan::NOT_A_LEAF) {
      i += packed_scan::HEADER + w;
      continue;
    }
    const auto first = static_cast<std::uint32_t>(node[1]);
    // Every leaf before this one holds exactly first patterns of w words each, so this leaf's
    // block starts at w*first.
    std::uint64_t* block = mLeafPatterns.data() + w * first;
    for (std::uint32_t k = 0; k < n; ++k) {
      RayReference const& stored = mReferences[first + k];
      DD_ASSERT(stored.bits().wordCount() == w);
      // The block is zero: only the pattern's nonzero words are copied.
      for (std::uint64_t x = stored.mFirstWord; x < stored.mEndWord; ++x)
        block[x * n + k] = stored.bits().words()[x];
    }
    // For a leaf, node[0] is the word just past it, beyond its slice word and pack word.
    i = node[0];
  }
  // An image without patterns has nothing to read, but must read as written.
  static const std::uint64_t NONE = 0;
  // NONE gives a non-null pointer to publish, so an empty image does not redo this write on every
  // call.
  std::uint64_t const* written = mLeafPatterns.empty() ? &NONE : mLeafPatterns.data();
  mWrittenPatterns.store(written, std::memory_order_release);
  return written;
}

// The patterns are written first, because the checks read mLeafPatterns directly.
bool PackedTree::wellFormed(std::uint64_t bitCount) const {
  leafPatterns();
  const std::uint64_t w = mWordCount;
  const std::uint64_t nodeWords = packed_scan::HEADER + w;
  const auto holds = [&](std::uint64_t const* mask, std::uint64_t const* pattern) {
    return isSubset(pattern, mask, w);
  };
  // Checks that no bit at or after bitCount is set. With bitCount=70 and w=2, only word 1 is
  // tested, shifted right by 6, which covers bits 70 to 127.
  const auto clearFrom = [&](std::uint64_t const* words) {
    for (std::uint64_t x = bitCount / 64; x < w; ++x)
      if ((64 * x >= bitCount ? words[x] : words[x] >> (bitCount % 64)) != 0)
        return false;
    return true;
  };
  // Per open node: where its subtree ends and its mask.
  std::vector<std::pair<std::uint64_t, std::uint64_t const*>> open;
  std::uint64_t nextPattern = 0;
  for (std::uint64_t i = 0; i < mNodes.size();) {
    // Ancestors whose subtree ends at i are closed before this node is checked.
    while (!open.empty() && open.back().first == i)
      open.pop_back();
    std::uint64_t const* node = &mNodes[i];
    std::uint64_t const* mask = node + packed_scan::HEADER;
    const auto n = static_cast<std::uint32_t>(node[1] >> 32);
    const bool leaf = n != packed_scan::NOT_A_LEAF;
    // A leaf carries one extra word when the image is sliced and another when its leaves are
    // packed.
    const std::uint64_t size =
        nodeWords + (leaf && mSliceMin != 0 ? 1 : 0) + (leaf && mPackedLeaves ? 1 : 0);
    // Subtrees nest, in preorder; an inner node has a child.
    if (node[0] < i + size || node[0] > (open.empty() ? mNodes.size() : open.back().first) ||
        (leaf ? node[0] != i + size : node[0] == i + size))
      return false;
    // Each open ancestor's mask must hold this node's mask.
    for (auto const& ancestor : open)
      if (!holds(ancestor.second, mask))
        return false;
    if (!clearFrom(mask))
      return false;
    if (!leaf) {
      // Inner nodes keep zero in the low half of word 1, which leaves use for the first pattern
      // index.
      if (static_cast<std::uint32_t>(node[1]) != 0)
        return false;
      open.emplace_back(node[0], mask);
      i += nodeWords;
      continue;
    }
    // Leaves take the pattern indices in visit order.
    if (static_cast<std::uint32_t>(node[1]) != nextPattern)
      return false;
    // Each pattern is gathered back out of the word-major block and must equal its stored
    // reference's words and lie within the leaf's mask.
    std::vector<std::uint64_t> pattern(w);
    for (std::uint64_t k = 0; k < n; ++k) {
      for (std::uint64_t x = 0; x < w; ++x)
        pattern[x] = mLeafPatterns[w * nextPattern + x * n + k];
      RayReference const& stored = mReferences[nextPattern + k];
      if (stored.bits().wordCount() != w || !equalWords(pattern.data(), stored.bits().words(), w) ||
          !holds(mask, pattern.data()))
        return false;
    }
    if (mSliceMin != 0) {
      const std::uint64_t slices = node[nodeWords];
      // A leaf has slices exactly when its pattern count reaches mSliceMin.
      if ((n >= mSliceMin) != (slices != packed_scan::NO_SLICES))
        return false;
      // The slices start with the intersection of the leaf's patterns.
      if (slices != packed_scan::NO_SLICES) {
        std::uint64_t const* common = mSlices.data() + mSliceShift + slices;
        if (slices % packed_scan::SLICE_CHUNK != 0)
          return false;
        for (std::uint64_t x = 0; x < w; ++x) {
          std::uint64_t all = ~std::uint64_t(0);
          for (std::uint64_t k = 0; k < n; ++k)
            all &= mLeafPatterns[w * nextPattern + x * n + k];
          if (common[x] != all)
            return false;
        }
      }
    }
    // When leaves are packed, the pack word is the leaf's last word.
    if (mPackedLeaves && !packedAsSaid(node[size - 1], mask, nextPattern, n))
      return false;
    nextPattern += n;
    i = node[0];
  }
  // The leaves together must cover every reference exactly once, in order.
  return nextPattern == mReferences.size() && mLeafPatterns.size() == w * nextPattern &&
         mPacked.size() == (mPackedLeaves ? nextPattern : 0);
}

// The varying bits are the mask bits not shared by all of the leaf's patterns. A leaf may stay
// unpacked only if it has fewer than PACK_MIN patterns or more than PACK_BITS varying bits.
bool PackedTree::packedAsSaid(std::uint64_t pack, std::uint64_t const* mask, std::uint64_t first,
                              std::uint64_t n) const {
  const std::uint64_t w = mWordCount;
  // A pack word is an offset into mVarying, whole rows of w words, that must lie inside the
  // vector.
  if (pack != packed_scan::NOT_PACKED && (pack % w != 0 || pack + w > mVarying.size()))
    return false;
  std::uint64_t const* varying = mVarying.data() + (pack != packed_scan::NOT_PACKED ? pack : 0);
  std::uint64_t bits = 0;
  for (std::uint64_t x = 0; x < w; ++x) {
    std::uint64_t all = ~std::uint64_t(0);
    for (std::uint64_t k = 0; k < n; ++k)
      all &= mLeafPatterns[w * first + x * n + k];
    if (pack != packed_scan::NOT_PACKED && varying[x] != (mask[x] & ~all))
      return false;
    bits += static_cast<std::uint64_t>(__builtin_popcountll(mask[x] & ~all));
  }
  if (pack == packed_scan::NOT_PACKED)
    return n < packed_scan::PACK_MIN || bits > packed_scan::PACK_BITS;
  if (n < packed_scan::PACK_MIN)
    return false;
  // Each pattern's varying bits are gathered into the low bits of one word, in ascending order.
  // For example, if varying is 0b1010 and the pattern is 0b1000, bit 1 gives 0 and bit 3 gives 1,
  // so packed is 0b10.
  for (std::uint64_t k = 0; k < n; ++k) {
    // The differing bits of the pattern, in order.
    std::uint64_t packed = 0;
    unsigned at = 0;
    for (std::uint64_t x = 0; x < w; ++x)
      forEachSetBitOf(varying[x], 0, [&](std::uint64_t c) {
        packed |= (mLeafPatterns[w * first + x * n + k] >> c & 1) << at++;
      });
    if (mPacked[first + k] != packed)
      return false;
  }
  return true;
}

// References are compared by ray, pattern pointer, cardinality and word range.
bool PackedTree::sameImageAs(PackedTree const& other) const {
  const auto sameReference = [](RayReference const& a, RayReference const& b) {
    return a.mRay == b.mRay && a.mPattern == b.mPattern && a.mCardinality == b.mCardinality &&
           a.mFirstWord == b.mFirstWord && a.mEndWord == b.mEndWord;
  };
  // The slices' offset in their vector depends on where it was allocated.
  const auto slices = [](PackedTree const& t) {
    // The slice vector has SLICE_CHUNK-1 words of room around the aligned slices, and those words
    // are trimmed before comparing.
    return t.mSlices.empty()
               ? std::vector<std::uint64_t>()
               : std::vector<std::uint64_t>(
                     t.mSlices.begin() + static_cast<std::ptrdiff_t>(t.mSliceShift),
                     t.mSlices.end() -
                         static_cast<std::ptrdiff_t>(packed_scan::SLICE_CHUNK - 1 - t.mSliceShift));
  };
  // Both images write their patterns first, because mLeafPatterns is compared word for word.
  leafPatterns();
  other.leafPatterns();
  return mWordCount == other.mWordCount && mThreshold == other.mThreshold &&
         mSliceMin == other.mSliceMin && mPackedLeaves == other.mPackedLeaves &&
         mNodes == other.mNodes && mPacked == other.mPacked && mVarying == other.mVarying &&
         mLeafPatterns == other.mLeafPatterns && slices(*this) == slices(other) &&
         std::equal(mReferences.begin(), mReferences.end(), other.mReferences.begin(),
                    other.mReferences.end(), sameReference) &&
         mRows.rowStarts == other.mRows.rowStarts && mRows.byRow == other.mRows.byRow &&
         mRows.patternStarts == other.mRows.patternStarts &&
         mRows.byPattern == other.mRows.byPattern;
}

std::uint32_t PackedTree::partners(RayReference const& query,
                                   std::vector<std::uint32_t>& hits) const {
  // A query may have every stored pattern as a partner, so hits is made at least that large.
  if (hits.size() < mReferences.size())
    hits.resize(mReferences.size());
  std::uint64_t visits = 0;
  packed_scan::Image tree = image();
  std::uint64_t const* q = query.bits().words();
  static_assert(packed_scan::NO_INNER_WORD == PatternWords::NO_INNER &&
                packed_scan::SPREAD_WORDS == PatternWords::SPREAD);
  const packed_scan::QueryWords words{query.mFirstWord, query.mInnerWord, query.mEndWord};
  const std::uint32_t indexed = rowIndexed()
                                    ? packed_scan::indexedPartners(tree, q, hits.data(), words)
                                    : packed_scan::NOT_INDEXED;
  // The patterns are written only when the row index declines the query, so a row-indexed image
  // may never write them.
  if (indexed == packed_scan::NOT_INDEXED)
    tree.patterns = leafPatterns();
  const std::uint32_t n =
      AVX512 ? packed_scan::narrowAvx512(tree, q, hits.data(), visits, indexed, words)
             : packed_scan::narrow(tree, q, hits.data(), visits, indexed, words);
  // The nodes each scan visits are added to the shared narrowing count.
  PreliminaryCondition::NARROWING_OPS += visits;
  return n;
}

void PackedTree::partnersOf(RayReference const* const* queries, std::uint32_t count,
                            std::vector<std::uint32_t>* hits, std::uint32_t* counts) const {
  DD_ASSERT(count <= packed_scan::QUERY_BATCH);
  // Queries are searched one at a time when there are no vector scans, when a row index answers,
  // or when there is a single query.
  if (!AVX512 || rowIndexed() || count < 2) {
    for (std::uint32_t k = 0; k < count; ++k)
      counts[k] = partners(*queries[k], hits[k]);
    return;
  }
  const std::uint64_t w = mWordCount;
  std::uint64_t const* words[packed_scan::QUERY_BATCH];
  std::uint32_t* found[packed_scan::QUERY_BATCH];
  thread_local std::vector<std::uint64_t> byWord;
  // The queries are interleaved by word: word x of query k is stored at x*QUERY_BATCH+k, and any
  // unused slots stay zero.
  byWord.assign(w * packed_scan::QUERY_BATCH, 0);
  for (std::uint32_t k = 0; k < count; ++k) {
    if (hits[k].size() < mReferences.size())
      hits[k].resize(mReferences.size());
    found[k] = hits[k].data();
    words[k] = queries[k]->bits().words();
    for (std::uint64_t x = 0; x < w; ++x)
      byWord[x * packed_scan::QUERY_BATCH + k] = words[k][x];
  }
  packed_scan::Image tree = image();
  tree.patterns = leafPatterns();
  // Room for the levels the search opens, grown where the tree is deeper.
  thread_local std::vector<std::uint64_t> open(2 * 64);
  std::uint64_t visits = 0;
  // open holds two words per level. Whenever the scan returns false, the whole batch is searched
  // again with twice the levels.
  for (;;) {
    const packed_scan::Queries batch{byWord.data(),
                                     words,
                                     count,
                                     found,
                                     counts,
                                     open.data(),
                                     static_cast<std::uint32_t>(open.size() / 2)};
    if (packed_scan::narrowQueriesAvx512(tree, batch, visits))
      break;
    open.resize(2 * open.size());
  }
  PreliminaryCondition::NARROWING_OPS += visits;
}

// Nodes visited are added to the verification node count, and pattern tests to
// VerificationCondition::OPS.
bool PackedTree::verificationTraverse(ExtVerificationCondition const& question) const {
  std::uint64_t nodes = 0;
  std::uint64_t tests = 0;
  packed_scan::Image tree = image();
  tree.patterns = leafPatterns();
  const bool found =
      AVX512 ? packed_scan::verifyAvx512(tree, question.mMask.words(), question.mFirst->words(),
                                         question.mSecond->words(), nodes, tests)
             : packed_scan::verify(tree, question.mMask.words(), question.mFirst->words(),
                                   question.mSecond->words(), nodes, tests);
  PreliminaryCondition::VERIFICATION_OPS += nodes;
  VerificationCondition::OPS += tests;
  return found;
}

std::uint64_t PackedTree::verifyFaces(FaceBatch const& batch, BitList const& second) const {
  DD_ASSERT(batch.words() == mWordCount && second.wordCount() >= mWordCount);
  packed_scan::Faces faces = batch.faces(second);
  packed_scan::Image tree = image();
  tree.patterns = leafPatterns();
  std::uint64_t found = 0;
  std::uint64_t nodes = 0;
  std::uint64_t tests = 0;
  // Without vector scans, each face is verified alone: face j's mask is at j*mWordCount, and bit j
  // of the result is set when a pattern is found.
  if (!AVX512) {
    for (std::uint32_t j = 0; j < faces.count; ++j) {
      std::uint64_t faceNodes = 0;
      std::uint64_t faceTests = 0;
      if (packed_scan::verify(tree, faces.faces + j * mWordCount, faces.firsts[j], faces.second,
                              faceNodes, faceTests))
        found |= std::uint64_t(1) << j;
      nodes += faceNodes;
      tests += faceTests;
    }
  } else {
    // Room for the levels the search opens, grown where the tree is deeper.
    thread_local std::vector<std::uint64_t> open(2 * 64);
    thread_local std::vector<std::uint32_t> kept;
    // Packed leaves need two scratch areas of mLargestLeaf+16 entries each, and keptIndex begins
    // at the second area.
    if (tree.packed != nullptr) {
      if (kept.size() < 2 * (std::uint64_t(mLargestLeaf) + 16))
        kept.resize(2 * (std::uint64_t(mLargestLeaf) + 16));
      faces.kept = kept.data();
      faces.keptIndex = kept.data() + mLargestLeaf + 16;
    }
    // As with narrowing, the faces are searched again with twice the levels whenever the scan
    // returns false.
    for (;;) {
      faces.open = open.data();
      faces.levels = static_cast<std::uint32_t>(open.size() / 2);
      if (packed_scan::verifyFacesAvx512(tree, faces, found, nodes, tests))
        break;
      open.resize(2 * open.size());
    }
  }
  PreliminaryCondition::VERIFICATION_OPS += nodes;
  VerificationCondition::OPS += tests;
  return found;
}

} // namespace double_description

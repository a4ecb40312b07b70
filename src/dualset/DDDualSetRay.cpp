/*
 * Keeps the storage behind a ray's zero sets in pooled blocks of 64-bit words: the ray object
 * itself, its list of primary rows when more than INLINE_ROWS, and one block holding the
 * certificates and support masks of the secondary rows. The constructor lists the primary rows and
 * sets the span of nonzero words. Secondary rows then join in increasing order through
 * addSecondary. The destructor releases each certificate reference and returns every block with
 * the same word count it was taken with.
 */
#include "dualset/DDDualSetRay.h"

#include "core/DDBitOps.h"
#include "core/DDFreeListPool.h"

#include <algorithm>
#include <memory>

namespace double_description {

namespace {

using RowPool = FreeListPool<DualSetRay>;

// Four 16-bit row numbers fit in a word, so 17 rows take 5 words.
std::size_t rowWords(unsigned rows) { return (rows + 3u) / 4u; }

// Rounds up to whole words, so 100 bytes take 13 words.
std::size_t wordsOf(std::size_t bytes) {
  return (bytes + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t);
}

} // namespace

void* DualSetRay::operator new(std::size_t bytes) { return RowPool::take(wordsOf(bytes)); }

// The sized delete lets the pool take back exactly the words that operator new took.
void DualSetRay::operator delete(void* ray, std::size_t bytes) {
  RowPool::give(ray, wordsOf(bytes));
}

DualSetRay::~DualSetRay() {
  for (std::uint32_t i = 0; i < mSecondaryCount; ++i)
    certificates()[i]->release();
  // Each slot of room holds one certificate pointer word plus mMaskWords mask words.
  if (mCertificateBlock != nullptr)
    RowPool::give(mCertificateBlock, std::size_t(mSecondaryRoom) * (1u + mMaskWords));
  if (mPrimaryRows != mInlineRows)
    RowPool::give(mPrimaryRows, rowWords(primaryCount()));
}

void DualSetRay::reserveSecondary(std::size_t count) {
  if (count <= mSecondaryRoom)
    return;
  const std::size_t maskWords = mMaskWords;
  // The masks sit at offset mSecondaryRoom, so a larger room moves them to offset count. They are
  // copied apart from the pointers. The block never shrinks.
  auto* block = static_cast<std::uint64_t*>(RowPool::take(count * (1 + maskWords)));
  if (mCertificateBlock != nullptr) {
    std::copy(mCertificateBlock, mCertificateBlock + mSecondaryCount, block);
    std::copy(mCertificateBlock + mSecondaryRoom,
              mCertificateBlock + mSecondaryRoom + mSecondaryCount * maskWords, block + count);
    RowPool::give(mCertificateBlock, std::size_t(mSecondaryRoom) * (1 + maskWords));
  }
  mCertificateBlock = block;
  mSecondaryRoom = static_cast<std::uint32_t>(count);
}

void DualSetRay::listPrimaryRows(std::uint64_t first, std::uint64_t end) {
  mPrimaryRows = primaryCount() <= INLINE_ROWS
                     ? mInlineRows
                     : static_cast<std::uint16_t*>(RowPool::take(rowWords(primaryCount())));
  unsigned t = 0;
  for (std::uint64_t w = first; w < end; ++w)
    if (const std::uint64_t bits = mPrimary.words()[w]) {
      spanWord(w);
      forEachSetBitOf(bits, 64 * w,
                      [&](std::uint64_t r) { mPrimaryRows[t++] = static_cast<std::uint16_t>(r); });
    }
  DD_ASSERT(t == primaryCount());
}

std::size_t DualSetRay::rankOf(unsigned r) const {
  DD_ASSERT(mSecondary.test(r));
  return mSecondary.countBelow(r);
}

void DualSetRay::addSecondary(unsigned r, LinearDependenceEntry* e) {
  DD_ASSERT(e->isComputed());
  std::uint64_t mask[4] = {};
  std::unique_ptr<std::uint64_t[]> large;
  // Four stack words cover up to 256 primary rows; larger masks go on the heap.
  if (mMaskWords > 4)
    large = std::make_unique<std::uint64_t[]>(mMaskWords);
  std::uint64_t* out = large ? large.get() : mask;
  // The rank of each support row among the primary rows.
  unsigned t = 0;
  unsigned i = 0;
  // The support rows must come in increasing order for this merge. With primary rows {2, 5, 9} and
  // support {5, 9}, bits 1 and 2 are set.
  mPrimary.forEachSetBit([&](std::uint64_t row) {
    if (i < e->supportSize() && e->supportRow(i) == row) {
      out[t / 64] |= std::uint64_t(1) << (t % 64);
      ++i;
    }
    ++t;
  });
  DD_ASSERT(i == e->supportSize());
  addSecondary(r, e, out);
}

void DualSetRay::addUncountedSecondary(unsigned r, LinearDependenceEntry* e,
                                       std::uint64_t const* mask) {
  // The cheap parts of the greedy-basis invariant: secondary rows come after
  // the basis rows, are disjoint from the primary set and join in order.
  DD_ASSERT(r >= firstSecondaryRow() && r < 64 * mSecondary.wordCount());
  DD_ASSERT(!mPrimary.test(r) && mSecondary.noneFrom(r));
  DD_ASSERT(e->row() == r && e->isComputed());
  mSecondary.set(r);
  spanWord(r / 64);
  if (mSecondaryCount == mSecondaryRoom)
    reserveSecondary(std::max<std::size_t>(4, 2 * std::size_t(mSecondaryRoom)));
  certificates()[mSecondaryCount] = e;
  std::copy(mask, mask + mMaskWords, mCertificateBlock + mSecondaryRoom + mSecondaryCount * mMaskWords);
  ++mSecondaryCount;
}

void writeMaskedZeroSet(BitList& pattern, DualSetRay const& ray, BitList const& mask) {
  DD_ASSERT(pattern.wordCount() == mask.wordCount() && pattern.none());
  const auto words = maskedZeroSetWords(ray, mask);
  std::uint64_t const* p = ray.primary().words();
  std::uint64_t const* s = ray.secondary().words();
  // Words outside the span stay zero, as the precondition left them.
  if (ray.secondaryCount() == 0)
    for (std::uint64_t w = words.first; w < words.second; ++w)
      pattern.words()[w] = p[w] & mask.words()[w];
  else
    for (std::uint64_t w = words.first; w < words.second; ++w)
      pattern.words()[w] = (p[w] | s[w]) & mask.words()[w];
}

BitList maskedZeroSet(DualSetRay const& ray, BitList const& mask) {
  BitList pattern(mask.wordCount());
  writeMaskedZeroSet(pattern, ray, mask);
  return pattern;
}

} // namespace double_description

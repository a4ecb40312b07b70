/*
 * Manages BitList storage. Lists of up to INLINE_WORDS words use the in-object array, while longer
 * ones take arrays from a pool kept per word count and give them back on release. A second pool
 * keeps arrays that were given back all zero, so cleared() can skip the memset. A move takes the
 * source's heap array and leaves the source an empty one-word inline list. Copies and assignments
 * get their storage through storageFor or reshape.
 */
#include "core/DDBitList.h"

#include "core/DDFreeListPool.h"

#include <cstring>

namespace double_description {

namespace {

// Word arrays of freed lists, kept per word count for the next list of that
// size: patterns are copied into references, buckets and leaves by the
// million, all of a few sizes.
using WordPool = FreeListPool<BitList>;
// Word arrays given back all zero (BitList::giveCleared).
struct ClearedWords {};
using ClearedPool = FreeListPool<ClearedWords>;

// The returned words are uninitialised; every caller zeroes, fills or copies them.
std::uint64_t* storageFor(std::uint64_t n, std::uint64_t* inlineWords) {
  return n <= BitList::INLINE_WORDS ? inlineWords : static_cast<std::uint64_t*>(WordPool::take(n));
}

} // namespace

void BitList::freeWords(std::uint64_t* words, std::uint64_t n) { WordPool::give(words, n); }

void BitList::releasePooled(std::uint64_t n) {
  WordPool::drain(n);
  ClearedPool::drain(n);
}

BitList BitList::cleared(std::uint64_t n) {
  if (n > INLINE_WORDS)
    if (void* block = ClearedPool::takeKept(n)) {
      BitList list;
      list.mWords = static_cast<std::uint64_t*>(block);
      list.mWordCount = n;
      // The pool's link.
      list.mWords[0] = 0;
      DD_ASSERT(list.none());
      return list;
    }
  return BitList(n);
}

void BitList::giveCleared() {
  DD_ASSERT(none());
  // An inline list holds no array to pool.
  if (isInline())
    return;
  ClearedPool::give(mWords, mWordCount);
  // The list is reset to one inline word, so its destructor does not give the array back a second
  // time.
  mWords = mInline;
  mWordCount = 1;
  mInline[0] = 0;
}

BitList::BitList(unsigned long n) : mWordCount(n), mWords(storageFor(n, mInline)) {
  std::memset(mWords, 0, n * sizeof(std::uint64_t));
}

BitList::BitList(unsigned long n, unsigned long fill)
    : mWordCount(n), mWords(storageFor(n, mInline)) {
  for (std::uint64_t i = 0; i < n; ++i)
    mWords[i] = fill;
}

BitList::BitList(BitList const& other)
    : mWordCount(other.mWordCount), mWords(storageFor(other.mWordCount, mInline)) {
  std::memcpy(mWords, other.mWords, mWordCount * sizeof(std::uint64_t));
}

// Inline words cannot be taken over, so they are copied. A source whose heap array is taken
// becomes one zero inline word, whose destructor frees nothing.
BitList::BitList(BitList&& other) noexcept : mWordCount(other.mWordCount) {
  if (other.isInline()) {
    mWords = mInline;
    std::memcpy(mInline, other.mInline, sizeof(mInline));
  } else {
    mWords = other.mWords;
    other.mWords = other.mInline;
    other.mWordCount = 1;
    other.mInline[0] = 0;
  }
}

// The contents are lost, except when n already matches, in which case the current array is kept.
void BitList::reshape(std::uint64_t n) {
  if (n == mWordCount)
    return;
  if (n <= INLINE_WORDS) {
    release();
    mWords = mInline;
  } else {
    std::uint64_t* fresh = static_cast<std::uint64_t*>(WordPool::take(n));
    release();
    mWords = fresh;
  }
  mWordCount = n;
}

BitList& BitList::operator=(BitList const& other) {
  if (this == &other)
    return *this;
  reshape(other.mWordCount);
  std::memcpy(mWords, other.mWords, mWordCount * sizeof(std::uint64_t));
  return *this;
}

BitList& BitList::operator=(BitList&& other) noexcept {
  if (this == &other)
    return *this;
  if (other.isInline()) {
    release();
    mWords = mInline;
    mWordCount = other.mWordCount;
    std::memcpy(mInline, other.mInline, sizeof(mInline));
  } else {
    release();
    mWords = other.mWords;
    mWordCount = other.mWordCount;
    other.mWords = other.mInline;
    other.mWordCount = 1;
    other.mInline[0] = 0;
  }
  return *this;
}

// For example, bits = 70 over 2 words gives word 0 all ones and word 1 = (1 << 6) - 1. When bits
// is a multiple of 64, full can equal mWordCount, and the guard keeps it from writing past the
// end.
void BitList::setFirst(std::uint64_t bits) {
  DD_ASSERT(bits <= 64 * mWordCount);
  const std::uint64_t full = bits / 64;
  for (std::uint64_t w = 0; w < mWordCount; ++w)
    mWords[w] = w < full ? ~std::uint64_t(0) : 0;
  if (bits % 64 != 0)
    mWords[full] = (std::uint64_t(1) << (bits % 64)) - 1;
}

void BitList::assignAnd(BitList const& a, BitList const& b) {
  DD_ASSERT(b.mWordCount >= a.mWordCount);
  reshape(a.mWordCount);
  for (std::uint64_t i = 0; i < mWordCount; ++i)
    mWords[i] = a.mWords[i] & b.mWords[i];
}

// The result takes this list's word count, and mWordCount words of other are read.
BitList BitList::operator-(BitList const& other) const {
  BitList result(mWordCount);
  for (std::uint64_t i = 0; i < mWordCount; ++i)
    result.mWords[i] = mWords[i] & ~other.mWords[i];
  return result;
}

// For example, going from 3 heap words to 2 copies the first 2 words inline and frees the array.
// Going from 1 inline word to 2 stays inline and zeroes word 1.
void BitList::resize(unsigned long n) {
  if (n == mWordCount)
    return;
  const std::uint64_t kept = n < mWordCount ? n : mWordCount;
  if (n <= INLINE_WORDS) {
    if (!isInline()) {
      std::uint64_t* old = mWords;
      std::memcpy(mInline, old, kept * sizeof(std::uint64_t));
      freeWords(old, mWordCount);
      mWords = mInline;
    }
  } else {
    std::uint64_t* fresh = static_cast<std::uint64_t*>(WordPool::take(n));
    std::memcpy(fresh, mWords, kept * sizeof(std::uint64_t));
    release();
    mWords = fresh;
  }
  for (std::uint64_t i = kept; i < n; ++i)
    mWords[i] = 0;
  mWordCount = n;
}

// Bit k is read from word k >> 6 at position k & 63.
std::string BitList::render(std::uint64_t n) const {
  std::string text(n, '0');
  for (std::uint64_t k = 0; k < n; ++k)
    if ((mWords[k >> 6] >> (k & 63)) & 1u)
      text[k] = '1';
  return text;
}

std::string BitList::toString(unsigned short n) const { return render(n); }

// The count is taken at full width: a 16-bit count would wrap for lists of
// 1,024 words and more.
std::string BitList::toString() const { return render(64 * mWordCount); }

} // namespace double_description

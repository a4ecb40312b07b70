/*
 * Plain scan helpers and index lookups for packed tree images, compiled for every processor.
 * sharing and containing test up to 64 word-major leaf patterns against a query or a face;
 * intersect and countShared do the same tests over a leaf's bit slices; appendSlices builds those
 * slices; indexedPartners answers a narrowing from the row index alone. narrow and verify pass
 * their arguments to narrowAny and verifyAny, and avx512Runs checks the processor features.
 */
#include "trees/DDPackedScan.h"

#include <algorithm>
#include <utility>

#include "core/DDBitOps.h"

namespace double_description {
namespace packed_scan {

namespace {

// How many patterns from index from on fit in one 64-bit result: with count 100 and from 64 it is
// 36; from must not exceed count.
std::uint32_t span(std::uint32_t count, std::uint32_t from) {
  return std::min<std::uint32_t>(64, count - from);
}

// Bit j of the result is set when pattern from + j shares at least threshold bits with query; word
// w of pattern k lies at w * count + k.
std::uint64_t sharing(std::uint64_t const* block, std::uint32_t count, std::uint32_t words,
                      std::uint32_t from, std::uint64_t const* query, std::uint32_t threshold) {
  const std::uint32_t n = span(count, from);
  std::uint64_t result = 0;
  for (std::uint32_t j = 0; j < n; ++j) {
    std::uint32_t shared = 0;
    for (std::uint32_t w = 0; w < words; ++w)
      shared +=
          static_cast<std::uint32_t>(__builtin_popcountll(block[w * count + from + j] & query[w]));
    if (static_cast<std::uint16_t>(shared) >= threshold)
      result |= std::uint64_t(1) << j;
  }
  return result;
}

// Bit j is set when pattern from + j holds every bit of face; one word with a face bit the pattern
// lacks is enough to rule it out.
std::uint64_t containing(std::uint64_t const* block, std::uint32_t count, std::uint32_t words,
                         std::uint32_t from, std::uint64_t const* face) {
  const std::uint32_t n = span(count, from);
  std::uint64_t result = 0;
  for (std::uint32_t j = 0; j < n; ++j) {
    std::uint64_t missing = 0;
    for (std::uint32_t w = 0; w < words; ++w)
      missing |= face[w] & ~block[w * count + from + j];
    if (missing == 0)
      result |= std::uint64_t(1) << j;
  }
  return result;
}

// Starts with every pattern of the chunk, the last word cut to tail for patterns past the leaf's
// count, and ANDs in the slice of each face bit not in common, since every pattern already holds
// those. Returns false as soon as no pattern is left; otherwise out marks the patterns holding all
// of face.
bool intersect(std::uint64_t const* chunk, std::uint32_t length, std::uint64_t tail,
               std::uint64_t const* face, std::uint64_t const* common, std::uint32_t words,
               std::uint64_t* out) {
  for (std::uint32_t i = 0; i < length; ++i)
    out[i] = ~std::uint64_t(0);
  out[length - 1] = tail;
  // A hand loop over the bits: it stops at the first empty intersection.
  for (std::uint32_t x = 0; x < words; ++x)
    for (std::uint64_t bits = face[x] & ~common[x]; bits != 0; bits &= bits - 1) {
      const std::uint64_t c = 64 * x + static_cast<std::uint64_t>(__builtin_ctzll(bits));
      std::uint64_t const* column = chunk + c * SLICE_CHUNK;
      std::uint64_t left = 0;
      for (std::uint32_t i = 0; i < length; ++i)
        left |= out[i] &= column[i];
      if (left == 0)
        return false;
    }
  return true;
}

// A saturating counter per pattern in bit planes: for each counted query bit, level j takes the
// patterns at level j - 1 that also have it. Example: with count 10 and need 8, counting misses
// takes 3 levels instead of 8, and a pattern passes with fewer than 3 misses. levels must stay
// within SLICE_LEVELS.
void countShared(std::uint64_t const* chunk, std::uint32_t length, std::uint64_t tail,
                 std::uint64_t const* query, std::uint64_t const* mask, std::uint64_t const* common,
                 std::uint32_t words, std::uint32_t count, std::uint32_t need, std::uint64_t* out) {
  // Counting misses, a pattern fails at count - need + 1 of them.
  const bool misses = count - need + 1 < need;
  const std::uint32_t levels = misses ? count - need + 1 : need;
  for (std::uint32_t i = 0; i < length; ++i) {
    const std::uint64_t valid = i + 1 == length ? tail : ~std::uint64_t(0);
    // atLeast[j]: the patterns with more than j hits (or misses).
    std::uint64_t atLeast[SLICE_LEVELS] = {};
    for (std::uint32_t x = 0; x < words; ++x)
      for (std::uint64_t bits = query[x] & mask[x] & ~common[x]; bits != 0; bits &= bits - 1) {
        const std::uint64_t c = 64 * x + static_cast<std::uint64_t>(__builtin_ctzll(bits));
        const std::uint64_t has = chunk[c * SLICE_CHUNK + i];
        const std::uint64_t counted = misses ? ~has : has;
        // Downward, so each level reads the level below as it stood before this bit.
        for (std::uint32_t j = levels - 1; j > 0; --j)
          atLeast[j] |= atLeast[j - 1] & counted;
        atLeast[0] |= counted;
      }
    out[i] = (misses ? ~atLeast[levels - 1] : atLeast[levels - 1]) & valid;
  }
}

#include "trees/DDPackedScanBody.h"

} // namespace

// Example: slices of size 13 and words 3 give common 16 and slices from 24, 1536 words a chunk.
// With count 600 there are two chunks, and pattern 520 is bit 8 of word 0 in chunk 1. The resize
// fills with zeros, which the ORs below need.
std::uint64_t appendSlices(std::vector<std::uint64_t>& slices, std::uint64_t const* block,
                           std::uint32_t count, std::uint32_t words) {
  const auto padded = [](std::uint64_t size) {
    return (size + SLICE_CHUNK - 1) / SLICE_CHUNK * SLICE_CHUNK;
  };
  const std::uint64_t common = padded(slices.size());
  const std::uint64_t chunks = common + padded(words);
  const std::uint64_t chunkSize = 64 * std::uint64_t(words) * SLICE_CHUNK;
  slices.resize(chunks + sliceChunks(count) * chunkSize);
  for (std::uint64_t w = 0; w < words; ++w) {
    // With count 0 the intersection stays all ones.
    std::uint64_t all = ~std::uint64_t(0);
    for (std::uint64_t k = 0; k < count; ++k) {
      const std::uint64_t pattern = block[w * count + k];
      all &= pattern;
      const std::uint64_t chunk = chunks + k / (64 * SLICE_CHUNK) * chunkSize;
      const std::uint64_t word = k / 64 % SLICE_CHUNK;
      forEachSetBitOf(pattern, 64 * w, [&](std::uint64_t c) {
        slices[chunk + c * SLICE_CHUNK + word] |= std::uint64_t(1) << (k % 64);
      });
    }
    slices[common + w] = all;
  }
  return common;
}

std::uint32_t indexedPartners(Image const& image, std::uint64_t const* query, std::uint32_t* hits,
                              QueryWords const& words) {
  RowIndex const& index = *image.rows;
  const std::uint32_t t = image.threshold;
  // Per bit of the query: its list's length and the bit.
  thread_local std::vector<std::pair<std::uint32_t, std::uint32_t>> lists;
  lists.clear();
  forEachQueryWord(words, image.words, [&](std::uint32_t x) {
    forEachSetBitOf(query[x], 64 * x, [&](std::uint64_t c) {
      lists.emplace_back(index.rowStarts[c + 1] - index.rowStarts[c],
                         static_cast<std::uint32_t>(c));
    });
    return true;
  });
  // t == 0 is checked only after the lists are built; the thread_local lists keep them until the
  // next call.
  if (t == 0)
    return NOT_INDEXED;
  // Fewer query bits than the threshold: no pattern can share enough.
  if (lists.size() < t)
    return 0;
  // A partner shares t bits, so it lies in one of any lists.size() - t + 1 lists; nth_element
  // moves the shortest ones to the front, unsorted. With 10 query bits and t 8, the 3 shortest are
  // read.
  const std::size_t read = lists.size() - t + 1;
  std::nth_element(lists.begin(), lists.begin() + (read - 1), lists.end());
  std::uint64_t entries = 0;
  for (std::size_t i = 0; i < read; ++i)
    entries += lists[i].first;
  const std::uint64_t patterns = index.patternStarts.size() - 1;
  // Too many entries to read compared with the pattern count: the leaves are scanned instead.
  if (entries * INDEX_GAIN > patterns)
    return NOT_INDEXED;
  // The lists are increasing: one is read as it is, two are merged, and
  // more are marked in a bitmap of the patterns instead of sorted.
  std::uint32_t const* byRow = index.byRow.data();
  std::uint32_t found = 0;
  const auto test = [&](std::uint32_t k) {
    std::uint32_t shared = 0;
    for (std::uint32_t e = index.patternStarts[k]; e < index.patternStarts[k + 1]; ++e) {
      const std::uint32_t c = index.byPattern[e];
      shared += static_cast<std::uint32_t>(query[c / 64] >> (c % 64) & 1);
    }
    if (shared >= t)
      hits[found++] = k;
  };
  if (read == 1) {
    const std::uint32_t c = lists[0].second;
    for (std::uint32_t e = index.rowStarts[c]; e < index.rowStarts[c + 1]; ++e)
      test(byRow[e]);
    return found;
  }
  if (read == 2) {
    std::uint32_t a = index.rowStarts[lists[0].second];
    const std::uint32_t aEnd = index.rowStarts[lists[0].second + 1];
    std::uint32_t b = index.rowStarts[lists[1].second];
    const std::uint32_t bEnd = index.rowStarts[lists[1].second + 1];
    while (a < aEnd && b < bEnd) {
      const std::uint32_t x = byRow[a];
      const std::uint32_t y = byRow[b];
      // The smaller index is tested once, and both sides advance when they are equal, so a pattern
      // in both lists is tested only once.
      test(x < y ? x : y);
      a += x <= y ? 1 : 0;
      b += y <= x ? 1 : 0;
    }
    for (; a < aEnd; ++a)
      test(byRow[a]);
    for (; b < bEnd; ++b)
      test(byRow[b]);
    return found;
  }
  // The bitmap is cleared word by word after use, so it stays zero between calls. Read in
  // increasing order, it yields hits in increasing order.
  thread_local std::vector<std::uint64_t> marks;
  if (marks.size() < (patterns + 63) / 64)
    marks.resize((patterns + 63) / 64);
  std::uint64_t low = patterns;
  std::uint64_t high = 0;
  for (std::size_t i = 0; i < read; ++i) {
    const std::uint32_t c = lists[i].second;
    for (std::uint32_t e = index.rowStarts[c]; e < index.rowStarts[c + 1]; ++e) {
      const std::uint32_t k = byRow[e];
      marks[k / 64] |= std::uint64_t(1) << (k % 64);
      low = std::min<std::uint64_t>(low, k / 64);
      high = std::max<std::uint64_t>(high, k / 64 + 1);
    }
  }
  for (std::uint64_t x = low; x < high; ++x) {
    forEachSetBitOf(marks[x], 64 * x,
                    [&](std::uint64_t k) { test(static_cast<std::uint32_t>(k)); });
    marks[x] = 0;
  }
  return found;
}

std::uint32_t narrow(Image const& image, std::uint64_t const* query, std::uint32_t* hits,
                     std::uint64_t& visits, std::uint32_t indexed, QueryWords const& words) {
  return narrowAny(image, query, hits, visits, indexed, words);
}

// False unless built with REDIVEZ_AVX512_SCANS and the processor has all five features.
bool avx512Runs() {
#ifdef REDIVEZ_AVX512_SCANS
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vpopcntdq") && __builtin_cpu_supports("popcnt") &&
         __builtin_cpu_supports("bmi2");
#else
  return false;
#endif
}

bool verify(Image const& image, std::uint64_t const* face, std::uint64_t const* first,
            std::uint64_t const* second, std::uint64_t& nodes, std::uint64_t& tests) {
  return verifyAny(image, face, first, second, nodes, tests);
}

} // namespace packed_scan
} // namespace double_description

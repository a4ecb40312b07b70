// Compiled with AVX-512, its population count and BMI2 enabled (see the
// build): the leaf scans take eight patterns per instruction, sixteen where
// they are packed. Nothing here may be shared with other files, or it could
// run on processors without AVX-512.
#include "trees/DDPackedScan.h"

#if defined(__AVX512F__) && defined(__AVX512VPOPCNTDQ__) && defined(__BMI2__)

#include <immintrin.h>

#include "core/DDBitOps.h"

namespace double_description {
namespace packed_scan {

namespace {

// No std::min: a template shared with other files could be taken from
// here, compiled for AVX-512.
std::uint32_t span(std::uint32_t count, std::uint32_t from) {
  // The number of patterns left from from, at most 64. For example, count 100 and from 64 give 36.
  return count - from < 64 ? count - from : 64;
}

__mmask8 lanesOf(std::uint32_t left) {
  // The mask of the low min(left, 8) lanes. For example, left 3 gives 0b111 and left 0 gives no
  // lane.
  return static_cast<__mmask8>(left >= 8 ? 0xFF : (1u << left) - 1);
}

// The patterns of lanes at j that share at least threshold bits with query.
__mmask8 sharingAt(std::uint64_t const* block, std::uint32_t count, std::uint32_t words,
                   std::uint32_t j, std::uint64_t const* query, std::uint32_t threshold,
                   __mmask8 lanes) {
  // Each lane adds up the popcount of its pattern AND the query, word by word.
  __m512i shared = _mm512_setzero_si512();
  for (std::uint32_t w = 0; w < words; ++w) {
    // Patterns are stored word-major: word w of pattern k is at block[w * count + k], so one load
    // takes word w of eight neighbouring patterns. Lanes outside lanes are not read and load as
    // zero.
    const __m512i p = _mm512_maskz_loadu_epi64(lanes, block + w * count + j);
    const __m512i q = _mm512_set1_epi64(static_cast<long long>(query[w]));
    shared = _mm512_add_epi64(shared, _mm512_popcnt_epi64(_mm512_and_si512(p, q)));
  }
  // Pattern sizes are 16-bit counts.
  shared = _mm512_and_si512(shared, _mm512_set1_epi64(0xFFFF));
  // The compare is unsigned and masked by lanes, so a zero-filled lane never reports a pattern.
  // Bit i stands for pattern j + i.
  return _mm512_mask_cmpge_epu64_mask(lanes, shared, _mm512_set1_epi64(threshold));
}

// Result bit j stands for pattern from + j, gathered eight lanes at a time.
std::uint64_t sharing(std::uint64_t const* block, std::uint32_t count, std::uint32_t words,
                      std::uint32_t from, std::uint64_t const* query, std::uint32_t threshold) {
  const std::uint32_t n = span(count, from);
  std::uint64_t result = 0;
  // Whole spans unrolled, so that each mask lands by a fixed shift.
  if (n == 64) {
    for (std::uint32_t j = 0; j < 64; j += 8)
      result |= static_cast<std::uint64_t>(
                    sharingAt(block, count, words, from + j, query, threshold, 0xFF))
                << j;
    return result;
  }
  // A partial span. For example, n = 20 takes lanes 0xFF at j = 0 and j = 8, then lanesOf(4) =
  // 0x0F at j = 16, which sets at most bits 16 to 19.
  for (std::uint32_t j = 0; j < n; j += 8)
    result |= static_cast<std::uint64_t>(
                  sharingAt(block, count, words, from + j, query, threshold, lanesOf(n - j)))
              << j;
  return result;
}

// The patterns of lanes at j that contain face: f AND NOT p is zero.
__mmask8 containingAt(std::uint64_t const* block, std::uint32_t count, std::uint32_t words,
                      std::uint32_t j, std::uint64_t const* face, __mmask8 lanes) {
  __m512i missing = _mm512_setzero_si512();
  for (std::uint32_t w = 0; w < words; ++w) {
    const __m512i p = _mm512_maskz_loadu_epi64(lanes, block + w * count + j);
    const __m512i f = _mm512_set1_epi64(static_cast<long long>(face[w]));
    // The immediate 0xF4 computes missing | (f & ~p). It gathers, across all words, the face bits
    // that the pattern lacks.
    missing = _mm512_ternarylogic_epi64(missing, f, p, 0xF4);
  }
  // A lane passes when nothing is missing. The lanes mask matters: a zero-filled lane would pass
  // an empty face.
  return _mm512_mask_testn_epi64_mask(lanes, missing, missing);
}

// Built the same way as sharing, with bit j for pattern from + j.
std::uint64_t containing(std::uint64_t const* block, std::uint32_t count, std::uint32_t words,
                         std::uint32_t from, std::uint64_t const* face) {
  const std::uint32_t n = span(count, from);
  std::uint64_t result = 0;
  // Whole spans unrolled, so that each mask lands by a fixed shift.
  if (n == 64) {
    for (std::uint32_t j = 0; j < 64; j += 8)
      result |= static_cast<std::uint64_t>(containingAt(block, count, words, from + j, face, 0xFF))
                << j;
    return result;
  }
  for (std::uint32_t j = 0; j < n; j += 8)
    result |= static_cast<std::uint64_t>(
                  containingAt(block, count, words, from + j, face, lanesOf(n - j)))
              << j;
  return result;
}

// Slice c of the chunk is at chunk + c * SLICE_CHUNK, and lane i covers the 64 patterns of word
// from + i. Only the face bits outside common are ANDed in, since every pattern already has the
// common bits. length is at least one.
bool intersect(std::uint64_t const* chunk, std::uint32_t length, std::uint64_t tail,
               std::uint64_t const* face, std::uint64_t const* common, std::uint32_t words,
               std::uint64_t* out) {
  const __mmask8 lanes = lanesOf(length);
  __m512i candidates = _mm512_maskz_set1_epi64(lanes, -1);
  // The last lane starts as tail, so the slots past the leaf's n patterns are never candidates.
  candidates = _mm512_mask_set1_epi64(candidates, static_cast<__mmask8>(1u << (length - 1)),
                                      static_cast<long long>(tail));
  // A hand loop over the bits: it stops at the first empty intersection.
  for (std::uint32_t x = 0; x < words; ++x)
    for (std::uint64_t bits = face[x] & ~common[x]; bits != 0; bits &= bits - 1) {
      // The bit's index over all words. For example, x = 1 with lowest set bit 5 gives slice 69.
      const std::uint64_t c = 64 * x + static_cast<std::uint64_t>(__builtin_ctzll(bits));
      candidates =
          _mm512_and_si512(candidates, _mm512_maskz_loadu_epi64(lanes, chunk + c * SLICE_CHUNK));
      // Zero here means every lane is empty, so no later bit can bring a candidate back.
      if (_mm512_test_epi64_mask(candidates, candidates) == 0)
        return false;
    }
  // Only the length lanes are written.
  _mm512_mask_storeu_epi64(out, lanes, candidates);
  return true;
}

// ~a & b; _mm512_andnot_si512 draws a false warning from GCC 12.
__m512i andNot(__m512i a, __m512i b) { return _mm512_ternarylogic_epi64(a, b, b, 0x0C); }

// A bit-sliced counter, one bit per pattern per level. Each counted slice raises a pattern by at
// most one level, because the levels are updated from the top down (0xF8 is A | (B & C)). levels
// must not exceed SLICE_LEVELS, the size of atLeast.
void countShared(std::uint64_t const* chunk, std::uint32_t length, std::uint64_t tail,
                 std::uint64_t const* query, std::uint64_t const* mask, std::uint64_t const* common,
                 std::uint32_t words, std::uint32_t count, std::uint32_t need, std::uint64_t* out) {
  const __mmask8 lanes = lanesOf(length);
  __m512i valid = _mm512_maskz_set1_epi64(lanes, -1);
  valid = _mm512_mask_set1_epi64(valid, static_cast<__mmask8>(1u << (length - 1)),
                                 static_cast<long long>(tail));
  // Counting misses, a pattern fails at count - need + 1 of them, and the
  // chunk is done once all have.
  const bool misses = count - need + 1 < need;
  // For example, with count 10: need 8 gives 3 < 8, so misses are counted in 3 levels, and a
  // pattern with 3 misses has at most 7 hits. Need 3 gives 8, which is not below 3, so hits are
  // counted in 3 levels.
  const std::uint32_t levels = misses ? count - need + 1 : need;
  // XOR with all ones turns each slice's hits into misses. Zero-filled lanes then turn to ones,
  // which valid masks out.
  const __m512i flip = misses ? _mm512_set1_epi64(-1) : _mm512_setzero_si512();
  // atLeast[j]: the patterns with more than j hits (or misses).
  __m512i atLeast[SLICE_LEVELS];
  for (std::uint32_t j = 0; j < levels; ++j)
    atLeast[j] = _mm512_setzero_si512();
  for (std::uint32_t x = 0; x < words; ++x)
    for (std::uint64_t bits = query[x] & mask[x] & ~common[x]; bits != 0; bits &= bits - 1) {
      const std::uint64_t c = 64 * x + static_cast<std::uint64_t>(__builtin_ctzll(bits));
      const __m512i counted =
          _mm512_xor_si512(_mm512_maskz_loadu_epi64(lanes, chunk + c * SLICE_CHUNK), flip);
      // atLeast[j] | (atLeast[j - 1] & counted)
      for (std::uint32_t j = levels - 1; j > 0; --j)
        atLeast[j] = _mm512_ternarylogic_epi64(atLeast[j], atLeast[j - 1], counted, 0xF8);
      atLeast[0] = _mm512_or_si512(atLeast[0], counted);
      // Every valid pattern has reached the failing number of misses, so no bit left can give a
      // partner. The chunk is stored as empty.
      if (misses && _mm512_test_epi64_mask(andNot(atLeast[levels - 1], valid), valid) == 0) {
        _mm512_mask_storeu_epi64(out, lanes, _mm512_setzero_si512());
        return;
      }
    }
  // When counting misses, the partners are the valid patterns that never reached levels misses.
  // Otherwise they are those with more than need - 1 hits, that is at least need.
  const __m512i partners =
      misses ? andNot(atLeast[levels - 1], valid) : _mm512_and_si512(atLeast[levels - 1], valid);
  _mm512_mask_storeu_epi64(out, lanes, partners);
}

// Word x of face j is at byWord[x * FACE_BATCH + j]. For each group of eight faces, the faces'
// bits outside mask are gathered, and a face passes when none remain. Result bit j stands for face
// j.
std::uint64_t passing(std::uint64_t const* byWord, std::uint32_t words, std::uint64_t const* mask,
                      std::uint64_t active) {
  std::uint64_t pass = 0;
  for (std::uint32_t j = 0; j < FACE_BATCH; j += 8) {
    // The cast keeps the eight bits of active for faces j to j + 7.
    const auto lanes = static_cast<__mmask8>(active >> j);
    __m512i missing = _mm512_setzero_si512();
    for (std::uint32_t x = 0; x < words; ++x)
      missing = _mm512_ternarylogic_epi64(missing, _mm512_loadu_si512(byWord + x * FACE_BATCH + j),
                                          _mm512_set1_epi64(static_cast<long long>(mask[x])), 0xF4);
    pass |= static_cast<std::uint64_t>(_mm512_mask_testn_epi64_mask(lanes, missing, missing)) << j;
  }
  return pass;
}

// Word x of query k is at byWord[x * QUERY_BATCH + k]. One vector holds queries 0 to 7 only, and
// the cast keeps active's low eight bits.
std::uint64_t sharingQueries(std::uint64_t const* byWord, std::uint32_t words,
                             std::uint64_t const* mask, std::uint64_t active,
                             std::uint32_t threshold) {
  __m512i shared = _mm512_setzero_si512();
  for (std::uint32_t x = 0; x < words; ++x)
    shared = _mm512_add_epi64(shared, _mm512_popcnt_epi64(_mm512_and_si512(
                                          _mm512_loadu_si512(byWord + x * QUERY_BATCH),
                                          _mm512_set1_epi64(static_cast<long long>(mask[x])))));
  // Pattern sizes are 16-bit counts.
  shared = _mm512_and_si512(shared, _mm512_set1_epi64(0xFFFF));
  return _mm512_mask_cmpge_epu64_mask(static_cast<__mmask8>(active), shared,
                                      _mm512_set1_epi64(threshold));
}

// Word by word, low word first, the bits of x at varying's positions are gathered and stacked. For
// example, three varying bits in word 0 fill bits 0 to 2, and two in word 1 fill bits 3 and 4.
std::uint32_t packBits(std::uint64_t const* x, std::uint64_t const* varying, std::uint32_t words) {
  std::uint64_t packed = 0;
  std::uint32_t shift = 0;
  for (std::uint32_t w = 0; w < words; ++w) {
    packed |= _pext_u64(x[w], varying[w]) << shift;
    shift += static_cast<std::uint32_t>(__builtin_popcountll(varying[w]));
  }
  return static_cast<std::uint32_t>(packed);
}

// The 32-bit counterpart of lanesOf, for sixteen lanes.
__mmask16 packedLanesOf(std::uint32_t left) {
  return static_cast<__mmask16>(left >= 16 ? 0xFFFF : (1u << left) - 1);
}

// Each packed pattern is one 32-bit word, so a vector tests sixteen at a time. A pattern passes
// when popcount(pattern & query) >= need. Bit j stands for pattern from + j.
std::uint64_t sharingPacked(std::uint32_t const* packed, std::uint32_t count, std::uint32_t from,
                            std::uint32_t query, std::uint32_t need) {
  const std::uint32_t n = span(count, from);
  const __m512i q = _mm512_set1_epi32(static_cast<int>(query));
  const __m512i least = _mm512_set1_epi32(static_cast<int>(need));
  const auto at = [&](std::uint32_t j) {
    return static_cast<std::uint64_t>(_mm512_cmpge_epu32_mask(
        _mm512_popcnt_epi32(_mm512_and_si512(_mm512_loadu_si512(packed + from + j), q)), least));
  };
  // Whole spans unrolled, so that each mask lands by a fixed shift.
  if (n == 64)
    return at(0) | at(16) << 16 | at(32) << 32 | at(48) << 48;
  std::uint64_t result = 0;
  for (std::uint32_t j = 0; j < n; j += 16) {
    // For example, n = 40 takes full masks at j = 0 and j = 16, then packedLanesOf(8) = 0xFF at j
    // = 32.
    const __mmask16 lanes = packedLanesOf(n - j);
    const __m512i shared = _mm512_popcnt_epi32(
        _mm512_and_si512(_mm512_maskz_loadu_epi32(lanes, packed + from + j), q));
    result |= static_cast<std::uint64_t>(_mm512_mask_cmpge_epu32_mask(lanes, shared, least)) << j;
  }
  return result;
}

std::uint64_t containingPacked(std::uint32_t const* packed, std::uint32_t count, std::uint32_t from,
                               std::uint32_t face) {
  const std::uint32_t n = span(count, from);
  const __m512i f = _mm512_set1_epi32(static_cast<int>(face));
  const auto at = [&](std::uint32_t j) {
    const __m512i p = _mm512_loadu_si512(packed + from + j);
    // With p in both operand slots, 0x30 gives f & ~p.
    const __m512i missing = _mm512_ternarylogic_epi32(f, p, p, 0x30);
    return static_cast<std::uint64_t>(_mm512_testn_epi32_mask(missing, missing));
  };
  // Whole spans unrolled, so that each mask lands by a fixed shift.
  if (n == 64)
    return at(0) | at(16) << 16 | at(32) << 32 | at(48) << 48;
  std::uint64_t result = 0;
  for (std::uint32_t j = 0; j < n; j += 16) {
    const __mmask16 lanes = packedLanesOf(n - j);
    const __m512i p = _mm512_maskz_loadu_epi32(lanes, packed + from + j);
    // f AND NOT p
    const __m512i missing = _mm512_ternarylogic_epi32(f, p, p, 0x30);
    result |= static_cast<std::uint64_t>(_mm512_mask_testn_epi32_mask(lanes, missing, missing))
              << j;
  }
  return result;
}

// A pattern is kept when it contains all and has at least need bits of any. It is written in order
// to kept, with its index in packed written to keptIndex.
std::uint32_t keepPacked(std::uint32_t const* packed, std::uint32_t count, std::uint32_t all,
                         std::uint32_t any, std::uint32_t need, std::uint32_t* kept,
                         std::uint32_t* keptIndex) {
  const __m512i a = _mm512_set1_epi32(static_cast<int>(all));
  const __m512i b = _mm512_set1_epi32(static_cast<int>(any));
  const __m512i least = _mm512_set1_epi32(static_cast<int>(need));
  const __m512i sixteen = _mm512_set1_epi32(16);
  // Lane i holds the index of the pattern it loads, j + i. The index vector moves up by sixteen
  // each round.
  __m512i index = _mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  std::uint32_t n = 0;
  for (std::uint32_t j = 0; j < count; j += 16, index = _mm512_add_epi32(index, sixteen)) {
    const __mmask16 lanes = packedLanesOf(count - j);
    const __m512i p = _mm512_maskz_loadu_epi32(lanes, packed + j);
    const __m512i missing = _mm512_ternarylogic_epi32(a, p, p, 0x30);
    const __mmask16 keep =
        _mm512_mask_testn_epi32_mask(lanes, missing, missing) &
        _mm512_cmpge_epu32_mask(_mm512_popcnt_epi32(_mm512_and_si512(p, b)), least);
    if (keep == 0)
      continue;
    // Compressed in the register and stored whole: quicker than a
    // compressing store.
    _mm512_storeu_si512(kept + n, _mm512_maskz_compress_epi32(keep, p));
    _mm512_storeu_si512(keptIndex + n, _mm512_maskz_compress_epi32(keep, index));
    n += static_cast<std::uint32_t>(__builtin_popcount(keep));
  }
  return n;
}

#define PACKED_SCAN_FACES
#define PACKED_SCAN_PACKED
#include "trees/DDPackedScanBody.h"

} // namespace

// These entry points run the body's searches in the copy compiled in this file, with the scans
// above.
std::uint32_t narrowAvx512(Image const& image, std::uint64_t const* query, std::uint32_t* hits,
                           std::uint64_t& visits, std::uint32_t indexed, QueryWords const& words) {
  return narrowAny(image, query, hits, visits, indexed, words);
}

bool verifyAvx512(Image const& image, std::uint64_t const* face, std::uint64_t const* first,
                  std::uint64_t const* second, std::uint64_t& nodes, std::uint64_t& tests) {
  return verifyAny(image, face, first, second, nodes, tests);
}

bool verifyFacesAvx512(Image const& image, Faces const& batch, std::uint64_t& found,
                       std::uint64_t& nodes, std::uint64_t& tests) {
  return verifyFacesAny(image, batch, found, nodes, tests);
}

bool narrowQueriesAvx512(Image const& image, Queries const& batch, std::uint64_t& visits) {
  return narrowQueriesAny(image, batch, visits);
}

// The first pass finds, per word, the bits that every pattern has and keeps the mask bits outside
// them as varying. It stops once the total passes PACK_BITS. The second pass packs each pattern as
// packBits does. For example, mask 0b1111 with patterns 0b1011 and 0b1110 gives common 0b1010,
// varying 0b0101, and packed patterns 0b01 and 0b10.
bool packLeaf(std::uint64_t const* block, std::uint32_t count, std::uint32_t words,
              std::uint64_t const* mask, std::uint64_t* varying, std::uint32_t* packed) {
  std::uint32_t bits = 0;
  for (std::uint32_t w = 0; w < words; ++w) {
    std::uint64_t common = ~std::uint64_t(0);
    for (std::uint32_t k = 0; k < count; ++k)
      common &= block[w * count + k];
    varying[w] = mask[w] & ~common;
    bits += static_cast<std::uint32_t>(__builtin_popcountll(varying[w]));
    // A leaf whose patterns differ in more bits than a packed word holds is left unpacked.
    if (bits > PACK_BITS)
      return false;
  }
  for (std::uint32_t k = 0; k < count; ++k) {
    std::uint64_t p = 0;
    std::uint32_t shift = 0;
    for (std::uint32_t w = 0; w < words; ++w) {
      p |= _pext_u64(block[w * count + k], varying[w]) << shift;
      shift += static_cast<std::uint32_t>(__builtin_popcountll(varying[w]));
    }
    packed[k] = static_cast<std::uint32_t>(p);
  }
  return true;
}

} // namespace packed_scan
} // namespace double_description

#else

namespace double_description {
namespace packed_scan {

// Built without AVX-512: the plain searches serve every processor.
std::uint32_t narrowAvx512(Image const& image, std::uint64_t const* query, std::uint32_t* hits,
                           std::uint64_t& visits, std::uint32_t indexed, QueryWords const& words) {
  // Without AVX-512, the single-query searches go to the plain versions.
  return narrow(image, query, hits, visits, indexed, words);
}

bool verifyAvx512(Image const& image, std::uint64_t const* face, std::uint64_t const* first,
                  std::uint64_t const* second, std::uint64_t& nodes, std::uint64_t& tests) {
  return verify(image, face, first, second, nodes, tests);
}

// Returns false without touching its outputs. This build offers no batch walk.
bool verifyFacesAvx512(Image const&, Faces const&, std::uint64_t&, std::uint64_t&, std::uint64_t&) {
  return false;
}

bool narrowQueriesAvx512(Image const&, Queries const&, std::uint64_t&) { return false; }

bool packLeaf(std::uint64_t const*, std::uint32_t, std::uint32_t, std::uint64_t const*,
              std::uint64_t*, std::uint32_t*) {
  // No leaf is packed in this build, so every leaf keeps its plain scan.
  return false;
}

} // namespace packed_scan
} // namespace double_description

#endif

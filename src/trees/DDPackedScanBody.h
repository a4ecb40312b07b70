// The searches over a packed image, included inside an anonymous namespace of
// each file that compiles them for one instruction set, after it defines
//   std::uint64_t sharing(block, count, words, from, query, threshold) and
//   std::uint64_t containing(block, count, words, from, face),
// the scans of up to 64 patterns of a leaf (bit j for pattern from + j), and
//   bool intersect(chunk, length, tail, face, common, words, out),
// the candidates of a chunk of slices: the first length words of the slices
// of the bits of face outside common ANDed into out (all ones at first, the
// last word tail); false when all end up zero, and
//   void countShared(chunk, length, tail, query, mask, common, words, count,
//                    need, out),
// the patterns of a chunk of slices that have at least need of the count
// bits of the query in mask outside common, need in [1, count], counted in
// min(need, count - need + 1) levels, at most SLICE_LEVELS: the first length
// words, the last masked by tail, into out; and, where it defines
// PACKED_SCAN_FACES for the search of a batch of faces,
//   std::uint64_t passing(byWord, words, mask, active),
// the faces of a batch among active (bit j for face j) that mask contains,
//   std::uint64_t sharingQueries(byWord, words, mask, active, threshold),
// the queries of a batch among active that share at least threshold bits
// with mask;
// where it defines PACKED_SCAN_PACKED for leaves with packed words,
//   std::uint32_t packBits(x, varying, words),
// x's bits of varying gathered as packLeaf packs a pattern, and the scans of
// up to 64 packed patterns of a leaf (bit j for pattern from + j)
//   std::uint64_t sharingPacked(packed, count, from, query, need) and
//   std::uint64_t containingPacked(packed, count, from, face),
// those with at least need bits of the packed query and those that contain
// the packed face, and
//   std::uint32_t keepPacked(packed, count, all, any, need, kept, keptIndex),
// the patterns that contain all and have at least need bits of any, written
// with their indices to kept and keptIndex (room for count + 16), and their
// number.
// No include guard: every including file gets its own copy. Of the word
// helpers only templates instantiated with this file's own lambdas may be
// used here: an inline function could be kept from the AVX-512 copy. The
// loops over candidates that stop at the first find stay hand loops.

// Calls visit(x) for the words x < w of a query that may be nonzero, in
// increasing order, while it returns true.
template <class Visit> void forEachQueryWord(QueryWords const& q, std::uint32_t w, Visit visit) {
  if (q.inner == SPREAD_WORDS) {
    const std::uint32_t end = q.end < w ? q.end : w;
    for (std::uint32_t x = q.first; x < end; ++x)
      if (!visit(x))
        return;
    return;
  }
  if (q.first >= q.end || q.first >= w || !visit(q.first))
    return;
  if (q.inner != NO_INNER_WORD && q.inner < w && !visit(q.inner))
    return;
  if (q.end - 1 > q.first && q.end - 1 < w)
    visit(q.end - 1);
}

// visit(chunk, from, length, tail) for the chunks of slices of a leaf of n
// patterns of w words, in order, while it returns true: the chunk's slice
// words for the patterns from 64 * from on, length of them, the last masked
// by tail. Whether every chunk was visited.
template <class Visit>
bool eachSliceChunk(std::uint64_t const* common, std::uint32_t n, std::uint32_t w, Visit visit) {
  const std::uint32_t s = (n + 63) / 64;
  std::uint64_t const* chunk = common + (w + SLICE_CHUNK - 1) / SLICE_CHUNK * SLICE_CHUNK;
  const std::uint64_t chunkSize = 64 * std::uint64_t(w) * SLICE_CHUNK;
  for (std::uint32_t from = 0; from < s; from += SLICE_CHUNK, chunk += chunkSize) {
    const std::uint32_t length = s - from < SLICE_CHUNK ? s - from : SLICE_CHUNK;
    const std::uint64_t tail =
        from + length == s && n % 64 != 0 ? (std::uint64_t(1) << (n % 64)) - 1 : ~std::uint64_t(0);
    if (!visit(chunk, from, length, tail))
      return false;
  }
  return true;
}

#ifdef PACKED_SCAN_PACKED
// The differing bits of the leaf at node where its patterns are packed, else
// null.
std::uint64_t const* packedVarying(Image const& image, std::uint64_t const* node, std::uint32_t w) {
  if (image.packed == nullptr)
    return nullptr;
  const std::uint64_t at = node[HEADER + w + (image.slices != nullptr ? 1 : 0)];
  return at == NOT_PACKED ? nullptr : image.varying + at;
}

// pattern as a pattern of a packed leaf of this mask and these differing bits
// would be packed: the leaf's patterns equal to it are those of that packed
// word, where it has the leaf's other mask bits and no bit outside the mask;
// where not, none is.
struct PackedPattern {
  bool fits;
  std::uint32_t packed;
  bool is(std::uint32_t p) const { return fits && packed == p; }
};
PackedPattern packedPattern(std::uint64_t const* pattern, std::uint64_t const* mask,
                            std::uint64_t const* varying, std::uint32_t w) {
  bool fits = true;
  for (std::uint32_t x = 0; x < w; ++x)
    fits = fits && (pattern[x] & ~varying[x]) == (mask[x] & ~varying[x]);
  return {fits, packBits(pattern, varying, w)};
}
#endif

// The partners of query in a leaf with slices, hit(pattern index) for each in
// order; false, having done nothing, where scanning the patterns costs less.
// mask: the leaf's, the union of its patterns. A pattern shares the bits of
// the query that all the leaf's patterns have, and needs the rest from the
// query's other bits in the mask: the slices of those count, per pattern,
// its hits or its misses, whichever may be fewer before it is decided.
template <class Hit>
bool slicedPartners(std::uint64_t const* common, std::uint32_t n, std::uint32_t w,
                    std::uint64_t const* mask, std::uint64_t const* q, std::uint32_t t,
                    std::uint32_t first, Hit hit) {
  std::uint32_t shared = 0;
  std::uint32_t count = 0;
  for (std::uint32_t x = 0; x < w; ++x) {
    shared += static_cast<std::uint32_t>(__builtin_popcountll(q[x] & common[x]));
    count += static_cast<std::uint32_t>(__builtin_popcountll(q[x] & mask[x] & ~common[x]));
  }
  // The walk let the leaf pass: shared + count >= t.
  const std::uint32_t need = shared >= t ? 0 : t - shared;
  const std::uint32_t levels = need == 0 ? 0 : need < count - need + 1 ? need : count - need + 1;
  // A slice is one word for 64 patterns and a level two operations on it;
  // a scan reads w words of each pattern, eight at a time where it can, and
  // measured, wins on patterns of a word or two but for the fewest levels.
  if (levels > SLICE_LEVELS || std::uint64_t(count) * (2 * levels + 1) > 32 * std::uint64_t(w))
    return false;
  if (need == 0) {
    for (std::uint32_t k = 0; k < n; ++k)
      hit(first + k);
    return true;
  }
  std::uint64_t partners[SLICE_CHUNK];
  eachSliceChunk(common, n, w,
                 [&](std::uint64_t const* chunk, std::uint32_t from, std::uint32_t length,
                     std::uint64_t tail) {
                   countShared(chunk, length, tail, q, mask, common, w, count, need, partners);
                   for (std::uint32_t i = 0; i < length; ++i)
                     forEachSetBitOf(partners[i], first + 64 * (from + i), hit);
                   return true;
                 });
  return true;
}

#ifdef PACKED_SCAN_PACKED
// hit(pattern index) for the partners of q in the packed leaf at node, of n
// patterns differing in varying, in order.
template <class Hit>
void packedPartners(Image const& image, std::uint64_t const* node, std::uint32_t n, std::uint32_t w,
                    std::uint64_t const* varying, std::uint64_t const* q, Hit hit) {
  const std::uint32_t t = image.threshold;
  const auto first = static_cast<std::uint32_t>(node[1]);
  // Every pattern has the leaf's other mask bits.
  std::uint32_t shared = 0;
  for (std::uint32_t x = 0; x < w; ++x)
    shared +=
        static_cast<std::uint32_t>(__builtin_popcountll(q[x] & node[HEADER + x] & ~varying[x]));
  if (shared >= t) {
    for (std::uint32_t k = 0; k < n; ++k)
      hit(first + k);
    return;
  }
  const std::uint32_t packedQuery = packBits(q, varying, w);
  for (std::uint32_t from = 0; from < n; from += 64)
    forEachSetBitOf(sharingPacked(image.packed + first, n, from, packedQuery, t - shared),
                    first + from, hit);
}

// The partners of q in the packed leaf at node, of n patterns, appended to
// hits from found. Kept out of the walk of one query, whose node loop
// compiles as tight as before packed leaves only so.
[[gnu::noinline]] void packedLeafPartners(Image const& image, std::uint64_t const* node,
                                          std::uint32_t n, std::uint32_t w, std::uint64_t const* q,
                                          std::uint32_t* hits, std::uint32_t& found) {
  packedPartners(image, node, n, w, packedVarying(image, node, w), q,
                 [&](std::uint64_t k) { hits[found++] = static_cast<std::uint32_t>(k); });
}
#endif

// hit(pattern index) for the partners of q in the leaf at node, of n
// patterns, in order.
template <class Hit>
void leafPartners(Image const& image, std::uint64_t const* node, std::uint32_t n, std::uint32_t w,
                  std::uint64_t const* q, Hit hit) {
  const std::uint32_t t = image.threshold;
  const auto first = static_cast<std::uint32_t>(node[1]);
  if (image.slices != nullptr && node[HEADER + w] != NO_SLICES &&
      slicedPartners(image.slices + node[HEADER + w], n, w, node + HEADER, q, t, first, hit))
    return;
#ifdef PACKED_SCAN_PACKED
  if (std::uint64_t const* varying = packedVarying(image, node, w)) {
    packedPartners(image, node, n, w, varying, q, hit);
    return;
  }
#endif
  std::uint64_t const* block = image.patterns + static_cast<std::uint64_t>(w) * first;
  for (std::uint32_t from = 0; from < n; from += 64)
    forEachSetBitOf(sharing(block, n, w, from, q, t), first + from, hit);
}

template <unsigned W>
std::uint32_t narrowWith(Image const& image, std::uint64_t const* q, std::uint32_t* hits,
                         std::uint64_t& visits, std::uint32_t indexed, QueryWords const& words) {
  const std::uint32_t w = W != 0 ? W : image.words;
  const std::uint32_t t = image.threshold;
  std::uint64_t const* nodes = image.nodes;
  std::uint64_t ops = 0;
  // With the partners from the index the walk only counts: a passing leaf
  // adds its size, tested or not.
  std::uint32_t found = indexed;
  const bool test = found == NOT_INDEXED;
  if (test)
    found = 0;
  // A query of fewer bits than words tests the masks bit by bit.
  std::uint32_t sparse[SPARSE_QUERY];
  std::uint32_t bits = 0;
  forEachQueryWord(words, w, [&](std::uint32_t x) {
    for (std::uint64_t word = q[x]; word != 0 && bits <= SPARSE_QUERY; word &= word - 1)
      if (bits++ < SPARSE_QUERY)
        sparse[bits - 1] = 64 * x + static_cast<std::uint32_t>(__builtin_ctzll(word));
    return bits <= SPARSE_QUERY;
  });
  const bool bitwise = bits < w && bits <= SPARSE_QUERY;
  for (std::uint64_t i = 0; i < image.end;) {
    std::uint64_t const* node = nodes + i;
    ++ops;
    std::uint32_t shared = 0;
    if (bitwise)
      for (std::uint32_t b = 0; b < bits; ++b)
        shared += static_cast<std::uint32_t>(node[HEADER + sparse[b] / 64] >> (sparse[b] % 64) & 1);
    else
      for (std::uint32_t x = 0; x < w; ++x)
        shared += static_cast<std::uint32_t>(__builtin_popcountll(q[x] & node[HEADER + x]));
    // Pattern sizes are 16-bit counts.
    if (static_cast<std::uint16_t>(shared) < t) {
      i = node[0];
      continue;
    }
    const auto n = static_cast<std::uint32_t>(node[1] >> 32);
    if (n == NOT_A_LEAF) {
      i += HEADER + w;
      continue;
    }
    ops += n;
    if (!test) {
      i = node[0];
      continue;
    }
    // leafPartners written out, as before the batch walk shared it: the walk
    // of one query measured a little quicker so.
    const auto first = static_cast<std::uint32_t>(node[1]);
    const auto hit = [&](std::uint64_t k) { hits[found++] = static_cast<std::uint32_t>(k); };
    if (image.slices != nullptr && node[HEADER + w] != NO_SLICES &&
        slicedPartners(image.slices + node[HEADER + w], n, w, node + HEADER, q, t, first, hit)) {
      i = node[0];
      continue;
    }
#ifdef PACKED_SCAN_PACKED
    if (image.packed != nullptr &&
        node[HEADER + w + (image.slices != nullptr ? 1 : 0)] != NOT_PACKED) {
      packedLeafPartners(image, node, n, w, q, hits, found);
      i = node[0];
      continue;
    }
#endif
    std::uint64_t const* block = image.patterns + static_cast<std::uint64_t>(w) * first;
    for (std::uint32_t from = 0; from < n; from += 64)
      forEachSetBitOf(sharing(block, n, w, from, q, t), first + from, hit);
    i = node[0];
  }
  visits = ops;
  return found;
}

// Whether pattern k of the n word-major patterns at block is neither first
// nor second.
bool otherThanPair(std::uint64_t const* block, std::uint32_t n, std::uint32_t w, std::uint32_t k,
                   std::uint64_t const* firstPair, std::uint64_t const* secondPair) {
  bool isFirst = true, isSecond = true;
  for (std::uint32_t x = 0; x < w; ++x) {
    isFirst = isFirst && block[x * n + k] == firstPair[x];
    isSecond = isSecond && block[x * n + k] == secondPair[x];
  }
  return !isFirst && !isSecond;
}

// The first pattern of a leaf with slices that contains face and is neither
// first nor second, into at; false when there is none. The candidates go
// 64 * SLICE_CHUNK patterns at a time, so that the first found is the
// earliest.
bool slicedLeaf(std::uint64_t const* block, std::uint64_t const* common, std::uint32_t n,
                std::uint32_t w, std::uint64_t const* face, std::uint64_t const* firstPair,
                std::uint64_t const* secondPair, std::uint32_t& at) {
  std::uint64_t candidates[SLICE_CHUNK];
  return !eachSliceChunk(common, n, w,
                         [&](std::uint64_t const* chunk, std::uint32_t from, std::uint32_t length,
                             std::uint64_t tail) {
                           if (!intersect(chunk, length, tail, face, common, w, candidates))
                             return true;
                           for (std::uint32_t i = 0; i < length; ++i)
                             for (std::uint64_t bits = candidates[i]; bits != 0; bits &= bits - 1) {
                               const std::uint32_t k = 64 * (from + i) + static_cast<std::uint32_t>(
                                                                             __builtin_ctzll(bits));
                               if (otherThanPair(block, n, w, k, firstPair, secondPair)) {
                                 at = k;
                                 return false;
                               }
                             }
                           return true;
                         });
}

// Whether the leaf at node, of n patterns, holds a pattern that contains face
// and is neither first nor second; tests gets the patterns it counts: up to
// that pattern, or all of them.
bool leafHas(Image const& image, std::uint64_t const* node, std::uint32_t n, std::uint32_t w,
             std::uint64_t const* face, std::uint64_t const* firstPair,
             std::uint64_t const* secondPair, std::uint64_t& tests) {
  std::uint64_t const* block =
      image.patterns + static_cast<std::uint64_t>(w) * static_cast<std::uint32_t>(node[1]);
  std::uint32_t at = n;
  bool found = false;
#ifdef PACKED_SCAN_PACKED
  if (std::uint64_t const* varying = packedVarying(image, node, w)) {
    // The face is within the mask, and so holds only bits that every
    // pattern has besides the differing ones.
    // The pair's patterns compared packed too, without reading the leaf's.
    std::uint32_t const* packed = image.packed + static_cast<std::uint32_t>(node[1]);
    const std::uint32_t packedFace = packBits(face, varying, w);
    const PackedPattern first = packedPattern(firstPair, node + HEADER, varying, w);
    const PackedPattern second = packedPattern(secondPair, node + HEADER, varying, w);
    for (std::uint32_t from = 0; from < n && !found; from += 64)
      for (std::uint64_t bits = containingPacked(packed, n, from, packedFace); bits != 0;
           bits &= bits - 1) {
        const std::uint32_t k = from + static_cast<std::uint32_t>(__builtin_ctzll(bits));
        if (!first.is(packed[k]) && !second.is(packed[k])) {
          found = true;
          at = k;
          break;
        }
      }
    tests += found ? at + 1 : n;
    return found;
  }
#endif
  if (image.slices != nullptr && node[HEADER + w] != NO_SLICES) {
    found =
        slicedLeaf(block, image.slices + node[HEADER + w], n, w, face, firstPair, secondPair, at);
    tests += found ? at + 1 : n;
    return found;
  }
  for (std::uint32_t from = 0; from < n && !found; from += 64)
    for (std::uint64_t bits = containing(block, n, w, from, face); bits != 0; bits &= bits - 1) {
      const std::uint32_t k = from + static_cast<std::uint32_t>(__builtin_ctzll(bits));
      if (otherThanPair(block, n, w, k, firstPair, secondPair)) {
        found = true;
        at = k;
        break;
      }
    }
  tests += found ? at + 1 : n;
  return found;
}

template <unsigned W>
bool verifyWith(Image const& image, std::uint64_t const* face, std::uint64_t const* firstPair,
                std::uint64_t const* secondPair, std::uint64_t& nodeVisits,
                std::uint64_t& patternTests) {
  const std::uint32_t w = W != 0 ? W : image.words;
  std::uint64_t const* nodes = image.nodes;
  std::uint64_t visits = 0;
  std::uint64_t tests = 0;
  bool found = false;
  for (std::uint64_t i = 0; i < image.end && !found;) {
    std::uint64_t const* node = nodes + i;
    ++visits;
    std::uint64_t missing = 0;
    for (std::uint32_t x = 0; x < w; ++x)
      missing |= face[x] & ~node[HEADER + x];
    if (missing != 0) {
      i = node[0];
      continue;
    }
    const auto n = static_cast<std::uint32_t>(node[1] >> 32);
    if (n == NOT_A_LEAF) {
      i += HEADER + w;
      continue;
    }
    found = leafHas(image, node, n, w, face, firstPair, secondPair, tests);
    i = node[0];
  }
  nodeVisits = visits;
  patternTests = tests;
  return found;
}

std::uint32_t narrowAny(Image const& image, std::uint64_t const* query, std::uint32_t* hits,
                        std::uint64_t& visits, std::uint32_t indexed, QueryWords const& words) {
  switch (image.words) {
  case 1:
    return narrowWith<1>(image, query, hits, visits, indexed, words);
  case 2:
    return narrowWith<2>(image, query, hits, visits, indexed, words);
  case 3:
    return narrowWith<3>(image, query, hits, visits, indexed, words);
  case 4:
    return narrowWith<4>(image, query, hits, visits, indexed, words);
  default:
    return narrowWith<0>(image, query, hits, visits, indexed, words);
  }
}

bool verifyAny(Image const& image, std::uint64_t const* face, std::uint64_t const* first,
               std::uint64_t const* second, std::uint64_t& nodes, std::uint64_t& tests) {
  switch (image.words) {
  case 1:
    return verifyWith<1>(image, face, first, second, nodes, tests);
  case 2:
    return verifyWith<2>(image, face, first, second, nodes, tests);
  case 3:
    return verifyWith<3>(image, face, first, second, nodes, tests);
  case 4:
    return verifyWith<4>(image, face, first, second, nodes, tests);
  default:
    return verifyWith<0>(image, face, first, second, nodes, tests);
  }
}

#ifdef PACKED_SCAN_FACES
#ifdef PACKED_SCAN_PACKED
// The faces of pass, two or more, for which the packed leaf at node holds a
// pattern other than their pair's that contains them; tests gets each face's
// count as leafHas counts it. Such a pattern contains what the faces share
// and has as many of the bits they have as the smallest of them: the leaf's
// patterns are read once for all the faces, and each face then tests only
// those that pass both.
std::uint64_t packedLeafFaces(Image const& image, std::uint64_t const* node, std::uint32_t n,
                              std::uint32_t w, std::uint64_t const* varying, Faces const& batch,
                              std::uint64_t pass, std::uint64_t& tests) {
  std::uint32_t faces[FACE_BATCH];
  std::uint32_t all = ~0u, any = 0, least = PACK_BITS;
  for (std::uint64_t bits = pass; bits != 0; bits &= bits - 1) {
    const auto j = static_cast<std::uint32_t>(__builtin_ctzll(bits));
    const std::uint32_t face = packBits(batch.faces + j * w, varying, w);
    faces[j] = face;
    all &= face;
    any |= face;
    const auto size = static_cast<std::uint32_t>(__builtin_popcount(face));
    least = size < least ? size : least;
  }
  const auto first = static_cast<std::uint32_t>(node[1]);
  const std::uint32_t count =
      keepPacked(image.packed + first, n, all, any, least, batch.kept, batch.keptIndex);
  const PackedPattern second = packedPattern(batch.second, node + HEADER, varying, w);
  std::uint64_t found = 0;
  for (std::uint64_t bits = pass; bits != 0; bits &= bits - 1) {
    const auto j = static_cast<std::uint32_t>(__builtin_ctzll(bits));
    std::uint32_t at = n;
    const PackedPattern pair = packedPattern(batch.firsts[j], node + HEADER, varying, w);
    for (std::uint32_t from = 0; from < count && at == n; from += 64)
      for (std::uint64_t hits = containingPacked(batch.kept, count, from, faces[j]); hits != 0;
           hits &= hits - 1) {
        const std::uint32_t i = from + static_cast<std::uint32_t>(__builtin_ctzll(hits));
        if (!pair.is(batch.kept[i]) && !second.is(batch.kept[i])) {
          at = batch.keptIndex[i];
          break;
        }
      }
    if (at != n)
      found |= std::uint64_t(1) << j;
    tests += at != n ? at + 1 : n;
  }
  return found;
}
#endif

// A batch of queries (bit j for query j of all) walks the image together:
// a node is visited by those of its parent that pass it and are still
// wanted (wanted(ids)), visits counting one a visit; pass(node, active) are
// those that pass a node, and leaf(node, n, pass) takes a leaf of n
// patterns. False where the tree is deeper than the levels of open, which
// keeps per open level the offset after its subtree and the queries below.
template <class Wanted, class Pass, class Leaf>
bool walkTogether(Image const& image, std::uint32_t w, std::uint64_t* open, std::uint32_t levels,
                  std::uint64_t all, std::uint64_t& visits, Wanted wanted, Pass pass, Leaf leaf) {
  std::uint32_t depth = 1;
  open[0] = image.end;
  open[1] = all;
  for (std::uint64_t i = 0; i < image.end;) {
    while (open[2 * depth - 2] <= i)
      --depth;
    const std::uint64_t active = wanted(open[2 * depth - 1]);
    if (active == 0) {
      i = open[2 * depth - 2];
      continue;
    }
    std::uint64_t const* node = image.nodes + i;
    visits += static_cast<std::uint64_t>(__builtin_popcountll(active));
    const std::uint64_t passed = pass(node, active);
    if (passed == 0) {
      i = node[0];
      continue;
    }
    const auto n = static_cast<std::uint32_t>(node[1] >> 32);
    if (n == NOT_A_LEAF) {
      if (depth == levels)
        return false;
      open[2 * depth] = node[0];
      open[2 * depth + 1] = passed;
      ++depth;
      i += HEADER + w;
      continue;
    }
    leaf(node, n, passed);
    i = node[0];
  }
  return true;
}

// The faces walk the tree together, each counted as verifyWith counts it: a
// node is visited by the faces that passed its ancestors and are not yet
// found, and each that it passes goes on below it.
template <unsigned W>
bool verifyFacesWith(Image const& image, Faces const& batch, std::uint64_t& foundFaces,
                     std::uint64_t& nodeVisits, std::uint64_t& patternTests) {
  const std::uint32_t w = W != 0 ? W : image.words;
  const std::uint64_t all =
      batch.count == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << batch.count) - 1;
  std::uint64_t found = 0;
  std::uint64_t visits = 0;
  std::uint64_t tests = 0;
  const bool whole = walkTogether(
      image, w, batch.open, batch.levels, all, visits,
      [&](std::uint64_t below) { return below & ~found; },
      [&](std::uint64_t const* node, std::uint64_t active) {
        return passing(batch.byWord, w, node + HEADER, active);
      },
      [&](std::uint64_t const* node, std::uint32_t n, std::uint64_t pass) {
#ifdef PACKED_SCAN_PACKED
        if ((pass & (pass - 1)) != 0)
          if (std::uint64_t const* varying = packedVarying(image, node, w)) {
            found |= packedLeafFaces(image, node, n, w, varying, batch, pass, tests);
            return;
          }
#endif
        for (std::uint64_t bits = pass; bits != 0; bits &= bits - 1) {
          const auto j = static_cast<std::uint32_t>(__builtin_ctzll(bits));
          if (leafHas(image, node, n, w, batch.faces + j * w, batch.firsts[j], batch.second,
                      tests))
            found |= std::uint64_t(1) << j;
        }
      });
  if (!whole)
    return false;
  foundFaces = found;
  nodeVisits = visits;
  patternTests = tests;
  return true;
}

// The queries walk the tree together, each counted as narrowWith counts it:
// a node is visited by the queries that passed its ancestors, and a leaf's
// patterns, in the cache once read, are tested by each that passes it.
template <unsigned W>
bool narrowQueriesWith(Image const& image, Queries const& batch, std::uint64_t& visits) {
  const std::uint32_t w = W != 0 ? W : image.words;
  for (std::uint32_t k = 0; k < batch.count; ++k)
    batch.found[k] = 0;
  std::uint64_t ops = 0;
  const bool whole = walkTogether(
      image, w, batch.open, batch.levels, (std::uint64_t(1) << batch.count) - 1, ops,
      [](std::uint64_t below) { return below; },
      [&](std::uint64_t const* node, std::uint64_t active) {
        return sharingQueries(batch.byWord, w, node + HEADER, active, image.threshold);
      },
      [&](std::uint64_t const* node, std::uint32_t n, std::uint64_t pass) {
        ops += std::uint64_t(n) * static_cast<std::uint64_t>(__builtin_popcountll(pass));
        for (std::uint64_t bits = pass; bits != 0; bits &= bits - 1) {
          const auto k = static_cast<std::uint32_t>(__builtin_ctzll(bits));
          std::uint32_t* hits = batch.hits[k];
          std::uint32_t& found = batch.found[k];
          leafPartners(image, node, n, w, batch.queries[k],
                       [&](std::uint64_t p) { hits[found++] = static_cast<std::uint32_t>(p); });
        }
      });
  if (!whole)
    return false;
  visits = ops;
  return true;
}

bool narrowQueriesAny(Image const& image, Queries const& batch, std::uint64_t& visits) {
  switch (image.words) {
  case 1:
    return narrowQueriesWith<1>(image, batch, visits);
  case 2:
    return narrowQueriesWith<2>(image, batch, visits);
  default:
    return narrowQueriesWith<0>(image, batch, visits);
  }
}

bool verifyFacesAny(Image const& image, Faces const& batch, std::uint64_t& found,
                    std::uint64_t& nodes, std::uint64_t& tests) {
  switch (image.words) {
  case 1:
    return verifyFacesWith<1>(image, batch, found, nodes, tests);
  case 2:
    return verifyFacesWith<2>(image, batch, found, nodes, tests);
  default:
    return verifyFacesWith<0>(image, batch, found, nodes, tests);
  }
}
#endif

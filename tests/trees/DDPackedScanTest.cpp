// The scans compiled for AVX-512 answer and count exactly as the plain ones,
// and leaves with slices as those without, on images of random leaves of
// every length around the vector width and the slice chunk.

#include <iostream>
#include <numeric>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "trees/DDPackedScan.h"

namespace {

using namespace double_description::packed_scan;

// A root over leaves of the given sizes, masks all ones, patterns random;
// with sliceMin not 0, leaves of at least sliceMin patterns get slices. With
// pack, each leaf's patterns differ in at most 24 bits and its mask is their
// union, and leaves of PACK_MIN patterns or more are packed.
struct RandomImage {
  std::vector<std::uint64_t> nodes, patterns, slices, varying;
  std::vector<std::uint32_t> packed;
  Image image;

  RandomImage(std::mt19937_64& random, std::uint32_t words, std::vector<std::uint32_t> leaves,
              std::uint32_t threshold, std::uint32_t sliceMin, bool pack = false) {
    const std::uint64_t leafSize = HEADER + words + (sliceMin != 0 ? 1 : 0) + (pack ? 1 : 0);
    nodes.assign(HEADER + words, ~std::uint64_t(0));
    std::uint32_t first = 0;
    for (std::uint32_t n : leaves) {
      const std::uint64_t at = nodes.size();
      nodes.resize(at + leafSize, ~std::uint64_t(0));
      const std::uint64_t block = patterns.size();
      patterns.resize(block + n * words);
      std::vector<std::uint64_t> base(words), window(words, 0);
      for (std::uint32_t x = 0; x < words && pack; ++x)
        base[x] = random() | random();
      for (int b = 0; b < 24 && pack; ++b) {
        const std::uint64_t c = random() % (64 * words);
        window[c / 64] |= std::uint64_t(1) << (c % 64);
      }
      for (std::uint64_t i = block; i < patterns.size(); ++i) {
        const std::uint64_t x = (i - block) / std::max<std::uint32_t>(n, 1);
        patterns[i] = pack ? base[x] & ~(window[x] & random()) : random() & random();
      }
      if (pack)
        for (std::uint32_t x = 0; x < words; ++x) {
          std::uint64_t all = 0;
          for (std::uint32_t k = 0; k < n; ++k)
            all |= patterns[block + x * n + k];
          nodes[at + HEADER + x] = all;
        }
      if (sliceMin != 0)
        nodes[at + HEADER + words] =
            n >= sliceMin ? appendSlices(slices, patterns.data() + block, n, words) : NO_SLICES;
      if (pack) {
        const std::uint64_t v = varying.size();
        varying.resize(v + words);
        packed.resize(first + n);
        const bool done =
            n >= PACK_MIN && packLeaf(patterns.data() + block, n, words, &nodes[at + HEADER],
                                      varying.data() + v, packed.data() + first);
        nodes[at + leafSize - 1] = done ? v : NOT_PACKED;
        if (!done)
          varying.resize(v);
      }
      nodes[at] = nodes.size();
      nodes[at + 1] = first | std::uint64_t(n) << 32;
      first += n;
    }
    nodes[0] = nodes.size();
    nodes[1] = std::uint64_t(NOT_A_LEAF) << 32;
    image = {nodes.data(),  nodes.size(), patterns.data(), sliceMin != 0 ? slices.data() : nullptr,
             words,         threshold,    nullptr,         pack ? packed.data() : nullptr,
             varying.data()};
  }
};

struct Verification {
  bool found;
  std::uint64_t nodes, tests;
  bool operator==(Verification const& o) const {
    return found == o.found && nodes == o.nodes && tests == o.tests;
  }
};

template <class Search>
Verification verifyWith(Search search, Image const& image, std::vector<std::uint64_t> const& face,
                        std::vector<std::uint64_t> const& first,
                        std::vector<std::uint64_t> const& second) {
  Verification v{false, 0, 0};
  v.found = search(image, face.data(), first.data(), second.data(), v.nodes, v.tests);
  return v;
}

// Every way of searching (plain or AVX-512, leaves with or without slices)
// finds the same partners and the same superset, with the same counts.
TEST(PackedScan, ScansAgreeWithAndWithoutSlicesAndVectors) {
  const bool vectors = avx512Runs();
  if (!vectors)
    std::cout << "[ SKIPPED  ] the AVX-512 leg: this processor does not run it\n";
  std::mt19937_64 random(9);
  for (std::uint32_t words : {1u, 2u, 3u, 5u})
    for (int trial = 0; trial < 40; ++trial) {
      std::vector<std::uint32_t> leaves;
      for (int l = 0; l < 6; ++l)
        leaves.push_back(static_cast<std::uint32_t>(random() % (l == 2 ? 1200 : 140)));
      const std::uint32_t threshold = static_cast<std::uint32_t>(random() % (10 * words));
      const std::uint32_t sliceMin = 1 + static_cast<std::uint32_t>(random() % 100);
      std::mt19937_64 same = random;
      RandomImage tree(random, words, leaves, threshold, 0);
      RandomImage sliced(same, words, leaves, threshold, sliceMin);
      std::vector<std::uint64_t> query(words);
      for (auto& q : query)
        q = random() | random();
      std::vector<std::uint32_t> plain(4000), other(4000);
      std::uint64_t plainVisits = 0, otherVisits = 0;
      const std::uint32_t n = narrow(tree.image, query.data(), plain.data(), plainVisits);
      plain.resize(n);
      for (Image const* image : {&tree.image, &sliced.image})
        for (auto search : {narrow, narrowAvx512}) {
          if (search == narrowAvx512 && !vectors)
            continue;
          other.assign(4000, 0);
          ASSERT_EQ(search(*image, query.data(), other.data(), otherVisits, NOT_INDEXED, {}), n);
          ASSERT_EQ(otherVisits, plainVisits);
          other.resize(n);
          ASSERT_EQ(other, plain);
        }

      // Faces of a few bits are contained in many patterns; excluding the
      // first hits makes the search go on.
      std::vector<std::uint64_t> face(words);
      for (auto& f : face)
        f = random() & random() & random() & random();
      std::vector<std::uint64_t> first(words, 0), second(words, 0);
      const std::uint64_t* leaf = tree.patterns.data();
      for (std::uint32_t x = 0; x < words && leaves[0] > 0; ++x)
        first[x] = leaf[x * leaves[0]];
      const Verification expected = verifyWith(verify, tree.image, face, first, second);
      ASSERT_TRUE(verifyWith(verify, sliced.image, face, first, second) == expected);
      if (vectors) {
        ASSERT_TRUE(verifyWith(verifyAvx512, tree.image, face, first, second) == expected);
        ASSERT_TRUE(verifyWith(verifyAvx512, sliced.image, face, first, second) == expected);
      }
    }
}

// Leaves packed or not, of lengths around the register's sixteen patterns,
// are searched alike by the plain scans (which read no packed word) and the
// AVX-512 ones: one face at a time, and a batch of faces from many leaves at
// once, each counted as alone.
TEST(PackedScan, PackedLeavesScanAsThePlainOnes) {
  if (!avx512Runs()) {
    std::cout << "[ SKIPPED  ] this processor does not run the AVX-512 scans\n";
    return;
  }
  std::mt19937_64 random(31);
  const std::vector<std::uint32_t> leaves = {0, 15, 16, 17, 33, 64, 65, 130, 700};
  for (std::uint32_t words : {1u, 2u, 3u})
    for (int trial = 0; trial < 20; ++trial) {
      const auto threshold = static_cast<std::uint32_t>(30 * words + random() % (20 * words));
      RandomImage tree(random, words, leaves, threshold, trial % 2 == 0 ? 0 : 512, true);
      std::vector<std::uint64_t> query(words);
      for (auto& q : query)
        q = random() | random();
      std::vector<std::uint32_t> plain(2000), packed(2000);
      std::uint64_t plainVisits = 0, packedVisits = 0;
      const std::uint32_t n = narrow(tree.image, query.data(), plain.data(), plainVisits);
      ASSERT_EQ(narrowAvx512(tree.image, query.data(), packed.data(), packedVisits), n);
      ASSERT_EQ(packedVisits, plainVisits);
      plain.resize(n);
      packed.resize(n);
      ASSERT_EQ(packed, plain);

      // Faces within patterns of every leaf, some the pair's own first or
      // second pattern: the search goes on past it.
      std::vector<std::uint64_t> faces(FACE_BATCH * words), byWord(FACE_BATCH * words);
      std::vector<std::uint64_t> pairs(FACE_BATCH * words);
      std::vector<std::uint64_t const*> firsts(FACE_BATCH);
      // The second pattern is one of the last leaf's.
      const std::uint32_t last = std::accumulate(leaves.begin(), leaves.end() - 1, 0u);
      std::vector<std::uint64_t> second(words);
      for (std::uint32_t x = 0; x < words; ++x)
        second[x] = tree.patterns[words * last + x * leaves.back() + 123];
      Verification expected{false, 0, 0};
      std::uint64_t expectedFound = 0;
      for (std::uint32_t j = 0; j < FACE_BATCH; ++j) {
        const std::uint64_t k = j % 4 == 1 ? last + 123 : random() % tree.packed.size();
        std::uint32_t first = 0, count = 0;
        for (std::uint32_t l : leaves) {
          if (k < first + l) {
            count = l;
            break;
          }
          first += l;
        }
        for (std::uint32_t x = 0; x < words; ++x) {
          const std::uint64_t pattern = tree.patterns[words * first + x * count + (k - first)];
          pairs[j * words + x] = j % 3 == 0 ? pattern : random();
          faces[j * words + x] = pattern & (random() | random() | random());
          byWord[x * FACE_BATCH + j] = faces[j * words + x];
        }
        firsts[j] = pairs.data() + j * words;
        std::vector<std::uint64_t> face(faces.begin() + j * words, faces.begin() + (j + 1) * words);
        std::vector<std::uint64_t> pair(firsts[j], firsts[j] + words);
        const Verification one = verifyWith(verify, tree.image, face, pair, second);
        ASSERT_TRUE(verifyWith(verifyAvx512, tree.image, face, pair, second) == one);
        expectedFound |= std::uint64_t(one.found) << j;
        expected.nodes += one.nodes;
        expected.tests += one.tests;
      }
      std::vector<std::uint64_t> open(2 * 64);
      std::vector<std::uint32_t> kept(2 * (700 + 16));
      const Faces batch{
          faces.data(), byWord.data(), firsts.data(),    second.data(), FACE_BATCH, open.data(),
          64,           kept.data(),   kept.data() + 716};
      std::uint64_t found = 0, nodes = 0, tests = 0;
      ASSERT_TRUE(verifyFacesAvx512(tree.image, batch, found, nodes, tests));
      EXPECT_EQ(found, expectedFound);
      EXPECT_EQ(nodes, expected.nodes);
      EXPECT_EQ(tests, expected.tests);
    }
}

// Queries narrowed together find what each finds alone, with the visits of
// all summed: packed leaves, sliced ones and plain ones, batches of one to
// eight queries, some reaching no leaf.
TEST(PackedScan, QueriesNarrowedTogetherAsAlone) {
  if (!avx512Runs()) {
    std::cout << "[ SKIPPED  ] this processor does not run the AVX-512 scans\n";
    return;
  }
  std::mt19937_64 random(37);
  const std::vector<std::uint32_t> leaves = {0, 15, 16, 17, 33, 64, 65, 130, 700};
  for (std::uint32_t words : {1u, 2u, 3u})
    for (int trial = 0; trial < 24; ++trial) {
      const auto threshold = static_cast<std::uint32_t>(30 * words + random() % (20 * words));
      RandomImage tree(random, words, leaves, threshold, trial % 3 == 0 ? 0 : 20, trial % 2 == 0);
      const std::uint32_t count = 1 + trial % QUERY_BATCH;
      std::vector<std::uint64_t> queries(count * words), byWord(QUERY_BATCH * words, 0);
      std::vector<std::uint64_t const*> query(count);
      std::vector<std::vector<std::uint32_t>> hits(count, std::vector<std::uint32_t>(2000));
      std::vector<std::uint32_t*> into(count);
      std::vector<std::uint32_t> found(count);
      std::uint64_t expectedVisits = 0;
      for (std::uint32_t k = 0; k < count; ++k) {
        for (std::uint32_t x = 0; x < words; ++x) {
          queries[k * words + x] = k == 1 ? 0 : random() | random();
          byWord[x * QUERY_BATCH + k] = queries[k * words + x];
        }
        query[k] = queries.data() + k * words;
        into[k] = hits[k].data();
      }
      std::vector<std::uint64_t> open(2 * 64);
      const Queries batch{byWord.data(), query.data(), count, into.data(),
                          found.data(),  open.data(),  64};
      std::uint64_t visits = 0;
      ASSERT_TRUE(narrowQueriesAvx512(tree.image, batch, visits));
      for (std::uint32_t k = 0; k < count; ++k) {
        std::vector<std::uint32_t> alone(2000);
        std::uint64_t aloneVisits = 0;
        const std::uint32_t n = narrow(tree.image, query[k], alone.data(), aloneVisits);
        expectedVisits += aloneVisits;
        ASSERT_EQ(found[k], n);
        alone.resize(n);
        hits[k].resize(n);
        ASSERT_EQ(hits[k], alone);
      }
      EXPECT_EQ(visits, expectedVisits);
    }
}

} // namespace

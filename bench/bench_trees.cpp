// Narrowing and verification searches and tree construction over random
// patterns, per split strategy; the images of patterns that share most of
// their bits, as those of a cone with equations, searched as the
// combinatorial test searches them.

#include <cstdint>
#include <deque>
#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/DDBitOps.h"
#include "core/DDRayReferenceContainer.h"
#include "trees/DDBitSelectStrategy.h"
#include "trees/DDFaceBatch.h"
#include "trees/DDIntermediateBitSetNode.h"
#include "trees/DDPackedTree.h"
#include "trees/DDSingleBitSplitVisitor.h"
#include "trees/DDTreeBuilder.h"
#include "trees/DDVantagePointVisitor.h"

using namespace double_description;

namespace {

// Bits that the random patterns may hold. Two 64-bit words give 128 bits, so bits 120..127 always
// stay clear.
constexpr unsigned STEP = 120;
constexpr unsigned long WORDS = 2;
// The threshold given to the root's preliminary condition in build(), for both condition types.
constexpr unsigned THRESHOLD = 18;

// Each of bits 0..119 is set with probability 0.3, so a pattern has about 36 bits. No Ray is
// allocated: (firstId + i) * 16 + 16 gives each reference a distinct nonzero multiple of 16. For
// example, the first query of firstId 1000000 gets 16000016, so sets built from ids far apart
// never share an address.
RayReferenceContainer randomSet(std::size_t count, std::uint64_t seed, std::uintptr_t firstId) {
  std::mt19937_64 rng(seed);
  std::bernoulli_distribution bit(0.3);
  RayReferenceContainer set;
  for (std::size_t i = 0; i < count; ++i) {
    BitList p(WORDS);
    for (unsigned k = 0; k < STEP; ++k)
      if (bit(rng))
        setBit(p.words(), k);
    set.insert(RayReference(reinterpret_cast<Ray const*>((firstId + i) * 16 + 16), p));
  }
  return set;
}

// Strategy codes 3, 5 and 7 pick a visitor, and any other code (0 in the registrations) gets
// first-available-bit splitting. Only strategy 5 reads query, and only the vantage-point visitor
// (7) receives unique.
std::unique_ptr<BitSplitVisitor> visitorFor(int strategy, RayReferenceContainer const& set,
                                            RayReferenceContainer const& query, bool unique) {
  switch (strategy) {
  case 3:
    return std::make_unique<SingleBitSplitVisitor>(15, 20, MostAverageBitFirstStrategy(set, STEP));
  case 5:
    return std::make_unique<SingleBitSplitVisitor>(
        15, 20, NarrowQueryBitsNeutralizationStrategy(set, query, STEP));
  case 7:
    return std::make_unique<BinaryDynamicVantagePointVisitor>(15, 20, unique, true);
  default:
    return std::make_unique<SingleBitSplitVisitor>(15, 20, FirstAvailableBitStrategy(STEP));
  }
}

// The root's condition type follows the visitor. A visitor that supports the extended condition
// gets a VantagePointPreliminaryCondition; every other visitor gets a plain PreliminaryCondition.
// Both start from the union of all patterns. The caller owns the returned root.
TreeNode* build(int strategy, RayReferenceContainer const& set, RayReferenceContainer const& query,
                bool unique = false) {
  auto visitor = visitorFor(strategy, set, query, unique);
  if (visitor->supportsExtendedCondition()) {
    auto* root = new IntermediateBitSetNode<VantagePointPreliminaryCondition>(
        set.unionBits(),
        VantagePointPreliminaryCondition(set.unionBits(), THRESHOLD, BitList(WORDS)), 2);
    root->partition(set, *visitor);
    return root;
  }
  auto* root = new IntermediateBitSetNode<PreliminaryCondition>(
      set.unionBits(), PreliminaryCondition(set.unionBits(), THRESHOLD), 2);
  root->partition(set, *visitor);
  return root;
}

// range(0) is the strategy code and range(1) the number of stored patterns. Each iteration builds
// and frees a whole tree, and items count the patterns inserted.
void BM_Construction(benchmark::State& state) {
  const auto set = randomSet(static_cast<std::size_t>(state.range(1)), 1, 0);
  const auto query = randomSet(200, 2, 1000000);
  for (auto _ : state) {
    std::unique_ptr<TreeNode> tree(build(static_cast<int>(state.range(0)), set, query));
    benchmark::DoNotOptimize(tree.get());
  }
  state.SetItemsProcessed(state.iterations() * state.range(1));
}

// Reports the mean number of candidates and of counted narrowing operations per query, over all
// timed iterations.
void BM_NarrowingSearch(benchmark::State& state) {
  const auto set = randomSet(static_cast<std::size_t>(state.range(1)), 1, 0);
  const auto query = randomSet(500, 2, 1000000);
  std::unique_ptr<TreeNode> tree(build(static_cast<int>(state.range(0)), set, query));
  std::deque<EdgeCandidate> found;
  std::uint64_t candidates = 0;
  // The static counter is reset after build(), so it holds only what is counted from here on.
  PreliminaryCondition::NARROWING_OPS = 0;
  for (auto _ : state)
    for (const RayReference& q : query.references()) {
      // Cleared per query, so that found.size() is this query's candidates alone.
      found.clear();
      tree->preliminaryTraverse(q, found);
      candidates += found.size();
    }
  // For example, 10 iterations over 500 queries give 5000 searches.
  const double queries = static_cast<double>(state.iterations() * query.size());
  state.counters["candidates/query"] = static_cast<double>(candidates) / queries;
  state.counters["ops/query"] = static_cast<double>(PreliminaryCondition::NARROWING_OPS) / queries;
  state.SetItemsProcessed(static_cast<std::int64_t>(queries));
}

// The tree is built with unique set. The 500 fixed pairs take stored pattern i * 7 mod size and
// negative pattern i mod 200. "true fraction" is the share of questions that verificationTraverse
// answered with a nonzero result.
void BM_VerificationSearch(benchmark::State& state) {
  const auto set = randomSet(static_cast<std::size_t>(state.range(1)), 3, 0);
  const auto negative = randomSet(200, 4, 1000000);
  std::unique_ptr<TreeNode> tree(build(static_cast<int>(state.range(0)), set, negative, true));
  std::vector<EdgeCandidate> pairs;
  for (std::size_t i = 0; i < 500; ++i)
    pairs.emplace_back(set.references()[i * 7 % set.size()], negative.references()[i % 200]);
  std::uint64_t answered = 0;
  for (auto _ : state)
    for (const EdgeCandidate& e : pairs) {
      // Each question is built from the pair's common bits and both patterns.
      const ExtVerificationCondition q(e.mCommon, e.mFirst.bits(), e.mSecond.bits());
      answered += tree->verificationTraverse(q);
    }
  const double questions = static_cast<double>(state.iterations() * pairs.size());
  state.counters["true fraction"] = static_cast<double>(answered) / questions;
  state.SetItemsProcessed(static_cast<std::int64_t>(questions));
}

// Patterns of 60 rows as those of a cone with equations: the tree splits on
// the first 15, the next 26 vary, the last 19 (the equations' rows) are in
// every pattern; every leaf of the default trees is packed.
RayReferenceContainer equationSet(std::size_t count, std::uint64_t seed, std::uintptr_t firstId,
                                  std::vector<std::unique_ptr<BitList>>& patterns) {
  std::mt19937_64 rng(seed);
  std::bernoulli_distribution split(0.5), varies(0.7);
  RayReferenceContainer set;
  for (std::size_t i = 0; i < count; ++i) {
    // Each pattern is one word and is held by the caller's patterns vector, from which its
    // reference is made.
    patterns.push_back(std::make_unique<BitList>(1));
    BitList& p = *patterns.back();
    // Bits 41..59 are always set, bits 0..14 with probability 0.5 and bits 15..40 with 0.7. Bits
    // 60..63 of the single word stay clear.
    for (unsigned k = 0; k < 60; ++k)
      if (k >= 41 || (k < 15 ? split(rng) : varies(rng)))
        setBit(p.words(), k);
    set.insert(RayReference(reinterpret_cast<Ray const*>((firstId + i) * 16 + 16), p));
  }
  return set;
}

constexpr std::uint16_t EQUATION_THRESHOLD = 44;

// Narrowing a batch of range(0) queries at a time (1: one by one).
void BM_EquationNarrowing(benchmark::State& state) {
  // Declared before the sets and the tree, so the patterns are destroyed after them.
  std::vector<std::unique_ptr<BitList>> patterns;
  const auto set = equationSet(60000, 5, 0, patterns);
  const auto queries = equationSet(256, 6, 1000000, patterns);
  const TreeContext context{EQUATION_THRESHOLD, 60, 1};
  const SearchTree tree = createNarrowingTree(TreeOptions(), context, set, queries);
  PackedTree const& image = *tree.image();
  // range(0) is 1 or 8. Both divide the 256 queries, so every call gets a full batch and never
  // reads past all.
  const auto batch = static_cast<std::uint32_t>(state.range(0));
  std::vector<RayReference const*> all;
  for (RayReference const& q : queries.references())
    all.push_back(&q);
  std::vector<std::uint32_t> hits[packed_scan::QUERY_BATCH];
  std::uint32_t found[packed_scan::QUERY_BATCH];
  std::uint64_t candidates = 0;
  for (auto _ : state)
    for (std::size_t from = 0; from < all.size(); from += batch) {
      image.partnersOf(all.data() + from, batch, hits, found);
      // found[k] is the candidate count for the k-th query of the batch.
      for (std::uint32_t k = 0; k < batch; ++k)
        candidates += found[k];
    }
  const double searched = static_cast<double>(state.iterations() * all.size());
  state.counters["candidates/query"] = static_cast<double>(candidates) / searched;
  state.SetItemsProcessed(static_cast<std::int64_t>(searched));
}

// Verifying the faces of each query with its partners, 64 at a time.
void BM_EquationVerification(benchmark::State& state) {
  // The narrowing tree only gathers each query's faces into that query's batch, outside the timed
  // loop. Only verifyFaces on the verification tree is timed.
  std::vector<std::unique_ptr<BitList>> patterns;
  const auto set = equationSet(60000, 7, 0, patterns);
  const auto queries = equationSet(64, 8, 1000000, patterns);
  const TreeContext context{EQUATION_THRESHOLD, 60, 1};
  const SearchTree narrowing = createNarrowingTree(TreeOptions(), context, set, queries);
  const SearchTree verification = createVerTree(TreeOptions(), context, set, set, queries);
  PackedTree const& image = *verification.image();
  std::vector<std::unique_ptr<FaceBatch>> batches;
  std::vector<BitList const*> seconds;
  for (RayReference const& q : queries.references()) {
    batches.push_back(std::make_unique<FaceBatch>(1));
    seconds.push_back(&q.bits());
    narrowing.image()->searchFaces(
        q, [&](RayReference const& stored, BitList const& pattern, BitList const& face) {
          // Faces found after the batch is full are dropped, so each query is verified on one
          // batch.
          if (!batches.back()->full())
            batches.back()->add(stored, pattern.words(), face);
        });
  }
  std::uint64_t faces = 0, adjacent = 0;
  for (auto _ : state)
    for (std::size_t i = 0; i < batches.size(); ++i) {
      const std::uint64_t found = image.verifyFaces(*batches[i], *seconds[i]);
      faces += batches[i]->size();
      // found is a mask with one set bit for each face that is not adjacent. For example, a batch
      // of 10 faces with 3 bits set counts 7 adjacent.
      adjacent += batches[i]->size() - static_cast<std::uint64_t>(__builtin_popcountll(found));
    }
  // Divides by 1 instead of 0 when no query found any face.
  state.counters["adjacent fraction"] =
      static_cast<double>(adjacent) / static_cast<double>(faces == 0 ? 1 : faces);
  state.SetItemsProcessed(static_cast<std::int64_t>(faces));
}

} // namespace

BENCHMARK(BM_EquationNarrowing)->Arg(1)->Arg(8);
BENCHMARK(BM_EquationVerification);
// ArgsProduct runs every strategy with both set sizes, giving 8 runs. Verification takes only
// strategies 0 and 7.
BENCHMARK(BM_Construction)->ArgsProduct({{0, 3, 5, 7}, {2000, 20000}});
BENCHMARK(BM_NarrowingSearch)->ArgsProduct({{0, 3, 5, 7}, {2000, 20000}});
BENCHMARK(BM_VerificationSearch)->ArgsProduct({{0, 7}, {2000, 20000}});

BENCHMARK_MAIN();

#ifndef DD_SINGLESETTRAVERSEVISITOR_H
#define DD_SINGLESETTRAVERSEVISITOR_H

#include "core/DDSingleSetRay.h"
#include "iteration/DDPreliminaryTraverseVisitor.h"
#include "trees/DDPackedTree.h"

#include <array>
#include <cstdint>
#include <vector>

namespace double_description {

using SingleSetRayCache = RayCache<SingleSetRay, BitPatternTreeCacheEntry<SingleSetRay>>;

// Accepts every candidate: the tree holds nondegenerate rays only.
class SingleSetTraverseVisitor : public PreliminaryTraverseVisitor<SingleSetRay> {
public:
  SingleSetTraverseVisitor(SearchTree const& tree, unsigned short threshold, unsigned short step,
                           unsigned short rowCount, SingleSetRayCache& cache)
      : PreliminaryTraverseVisitor<SingleSetRay>(tree, threshold, step, rowCount, cache) {}
  ~SingleSetTraverseVisitor() override = default;

  void onVisit(RayReference const& ref) override;

protected:
  // The exact combination of the pair, filed from the row after the step.
  void createRay(EdgeCandidate const& candidate) { createRay(candidate.mFirst, candidate.mSecond); }
  void createRay(RayReference const& first, RayReference const& second);
  void acceptAll(RayReference const& ref);
  // A negative ray with exactly d - 1 zero rows is adjacent to every
  // candidate: accepts them all and returns true; false for any other ray.
  bool acceptAllIfNondegenerate(RayReference const& ref);

  // Keeps ref, a query of tree, an image, for the next batch, and searches
  // the batch once it is full: the queries are searched together and their
  // rays made, in order, by the end of the batch; the visitor's onFinish
  // ends the last one. test(ref, search) tests the faces that search(found)
  // gives found(stored, its pattern's words, face); a query with exactly
  // d - 1 zero rows has its rays made with every partner.
  template <class Test> void keepQuery(RayReference const& ref, PackedTree const& tree, Test test) {
    mQueries.push_back(&ref);
    if (mQueries.size() == packed_scan::QUERY_BATCH)
      searchQueries(tree, test);
  }
  template <class Test> void searchQueries(PackedTree const& tree, Test test);

  // The queries kept for the next batch.
  std::vector<RayReference const*> mQueries;
};

template <class Test>
void SingleSetTraverseVisitor::searchQueries(PackedTree const& tree, Test test) {
  if (mQueries.empty())
    return;
  // Room for every partner of each query, kept from step to step.
  thread_local std::array<std::vector<std::uint32_t>, packed_scan::QUERY_BATCH> partners;
  std::uint32_t counts[packed_scan::QUERY_BATCH];
  tree.partnersOf(mQueries.data(), static_cast<std::uint32_t>(mQueries.size()), partners.data(),
                  counts);
  for (std::size_t k = 0; k < mQueries.size(); ++k) {
    RayReference const& ref = *mQueries[k];
    std::uint32_t const* hits = partners[k].data();
    mState = 2;
    // As acceptAllIfNondegenerate says.
    if (ref.bits().count() == static_cast<std::uint16_t>(mThreshold + 1)) {
      for (std::uint32_t i = 0; i < counts[k]; ++i)
        createRay(tree.reference(hits[i]), ref);
      continue;
    }
    test(ref, [&](auto&& found) { tree.facesOf(ref, hits, counts[k], found); });
  }
  mQueries.clear();
}

} // namespace double_description

#endif

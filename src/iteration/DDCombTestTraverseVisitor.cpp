#include "iteration/DDCombTestTraverseVisitor.h"

#include <array>

#include "trees/DDTreeSearch.h"
#include "trees/DDVerificationCondition.h"

namespace double_description {

void CombTestTraverseVisitor::onVisit(RayReference const& ref) {
  PackedTree const* tree = mTree->image();
  if (tree == nullptr || mVerTree->image() == nullptr) {
    visit(ref);
    return;
  }
  mQueries.push_back(&ref);
  if (mQueries.size() == packed_scan::QUERY_BATCH)
    visitQueries(*tree);
}

void CombTestTraverseVisitor::onFinish() {
  if (!mQueries.empty())
    visitQueries(*mTree->image());
  SingleSetTraverseVisitor::onFinish();
}

void CombTestTraverseVisitor::visitQueries(PackedTree const& tree) {
  // Room for every partner of each query, kept from step to step.
  thread_local std::array<std::vector<std::uint32_t>, packed_scan::QUERY_BATCH> partners;
  std::uint32_t counts[packed_scan::QUERY_BATCH];
  tree.partnersOf(mQueries.data(), static_cast<std::uint32_t>(mQueries.size()), partners.data(),
                  counts);
  for (std::size_t k = 0; k < mQueries.size(); ++k) {
    RayReference const& ref = *mQueries[k];
    std::uint32_t const* hits = partners[k].data();
    mState = 2;
    // A negative ray with exactly d - 1 zero rows is adjacent to every
    // candidate, as acceptAllIfNondegenerate says.
    if (ref.bits().count() == static_cast<std::uint16_t>(mThreshold + 1)) {
      for (std::uint32_t i = 0; i < counts[k]; ++i)
        createRay(tree.reference(hits[i]), ref);
      continue;
    }
    verifyBatches(*mVerTree->image(), ref,
                  [&](auto&& found) { tree.facesOf(ref, hits, counts[k], found); });
  }
  mQueries.clear();
}

template <class Search>
void CombTestTraverseVisitor::verifyBatches(PackedTree const& verTree, RayReference const& ref,
                                            Search search) {
  // The pairs of one query share most of their faces' paths down the
  // verification tree: they go down together, a batch at a time.
  if (!mBatch || mBatch->words() != verTree.wordCount())
    mBatch.emplace(verTree.wordCount());
  const auto verify = [&] {
    const std::uint64_t found = verTree.verifyFaces(*mBatch, ref.bits());
    for (std::uint32_t j = 0; j < mBatch->size(); ++j)
      if ((found >> j & 1) == 0)
        createRay(mBatch->stored(j), ref);
    mBatch->clear();
  };
  search([&](RayReference const& stored, std::uint64_t const* pattern, BitList const& face) {
    ++VerificationCondition::CANDIDATES;
    mBatch->add(stored, pattern, face);
    if (mBatch->full())
      verify();
  });
  if (mBatch->size() != 0)
    verify();
}

void CombTestTraverseVisitor::visit(RayReference const& ref) {
  if (acceptAllIfNondegenerate(ref))
    return;
  mState = 2;
  if (PackedTree const* image = mVerTree->image()) {
    verifyBatches(*image, ref, [&](auto&& found) {
      searchFaces(*mTree, ref,
                  [&](RayReference const& stored, BitList const& pattern, BitList const& face) {
                    found(stored, pattern.words(), face);
                  });
    });
    return;
  }
  searchFaces(*mTree, ref,
              [&](RayReference const& stored, BitList const& pattern, BitList const& face) {
                ExtVerificationCondition& question = this->question(pattern, ref.bits(), face);
                ++VerificationCondition::CANDIDATES;
                if (!verificationTraverse(*mVerTree, question))
                  createRay(stored, ref);
              });
}

ExtVerificationCondition& CombTestTraverseVisitor::question(BitList const& stored,
                                                            BitList const& query,
                                                            BitList const& face) {
  if (!mQuestion)
    mQuestion.emplace(face, stored, query);
  mQuestion->mMask = face;
  mQuestion->mFaceCardinality = face.count();
  mQuestion->mFirst = &stored;
  mQuestion->mSecond = &query;
  return *mQuestion;
}

} // namespace double_description

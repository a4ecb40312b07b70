/*
 * Decides which candidate pairs of a step are adjacent by checking that no third pattern of the
 * verification tree contains their common face. When both trees are packed images, onVisit keeps
 * each query for a batch search and onFinish searches the last, partial batch. Otherwise visit
 * handles the query at once. A query with exactly mThreshold + 1 zero rows makes rays with every
 * partner. Any other query has its faces checked, in batches against the verification image or one
 * at a time with a reused question.
 */
#include "iteration/DDCombTestTraverseVisitor.h"

#include "trees/DDTreeSearch.h"
#include "trees/DDVerificationCondition.h"

namespace double_description {

void CombTestTraverseVisitor::onVisit(RayReference const& ref) {
  PackedTree const* tree = mTree->image();
  if (tree == nullptr || mVerTree->image() == nullptr) {
    visit(ref);
    return;
  }
  keepQuery(ref, *tree, verifier());
}

void CombTestTraverseVisitor::onFinish() {
  if (!mQueries.empty())
    searchQueries(*mTree->image(), verifier());
  SingleSetTraverseVisitor::onFinish();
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
    // Bit j of found set means some pattern contains face j, so pair j is not adjacent; with found
    // 0b101 and three pairs, only pair 1 makes a ray.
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
  // The final, partial batch is verified here.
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
  // Made once, then rewritten in place for each pair.
  if (!mQuestion)
    mQuestion.emplace(face, stored, query);
  mQuestion->mMask = face;
  mQuestion->mFaceCardinality = face.count();
  mQuestion->mFirst = &stored;
  mQuestion->mSecond = &query;
  return *mQuestion;
}

} // namespace double_description

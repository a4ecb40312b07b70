#ifndef DD_COMBTESTTRAVERSEVISITOR_H
#define DD_COMBTESTTRAVERSEVISITOR_H

#include "iteration/DDSingleSetTraverseVisitor.h"
#include "trees/DDFaceBatch.h"
#include "trees/DDVerificationCondition.h"

#include <optional>
#include <vector>

namespace double_description {

// A pair is adjacent when no third pattern of the verification tree contains
// its common zero set.
class CombTestTraverseVisitor final : public SingleSetTraverseVisitor {
public:
  CombTestTraverseVisitor(SearchTree const& tree, unsigned short threshold, unsigned short step,
                          unsigned short rowCount, SingleSetRayCache& cache,
                          SearchTree const* verTree)
      : SingleSetTraverseVisitor(tree, threshold, step, rowCount, cache), mVerTree(verTree) {}
  ~CombTestTraverseVisitor() override = default;

  // Where both trees are images, the queries are searched a batch at a time
  // and their rays made, in order, by the end of the batch: onFinish ends the
  // last one.
  void onVisit(RayReference const& ref) override;
  void onFinish() override;

  SearchTree const* mVerTree;

private:
  void visit(RayReference const& ref);
  // The test of a kept query: verifyBatches over the verification image.
  auto verifier() {
    return [this](RayReference const& ref, auto&& search) {
      verifyBatches(*mVerTree->image(), ref, search);
    };
  }
  // Verifies the faces that search(found) gives found(stored, its pattern's
  // words, face) a batch at a time, and makes the rays of the adjacent pairs.
  template <class Search>
  void verifyBatches(PackedTree const& verTree, RayReference const& ref, Search search);
  // The verification question of a candidate pair, of patterns stored and
  // query with the common face, rewritten in place for each pair.
  ExtVerificationCondition& question(BitList const& stored, BitList const& query,
                                     BitList const& face);

  std::optional<ExtVerificationCondition> mQuestion;
  // The pairs of the query being searched, where the tree is an image.
  std::optional<FaceBatch> mBatch;
};

} // namespace double_description

#endif

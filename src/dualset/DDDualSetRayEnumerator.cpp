/*
 * Runs the adjacency search over one positive search tree. Each negative ray is a query. A pass
 * runs on the calling thread with the enumerator's own assigner and prover, or is split into
 * chunks across the worker pool. In a shared pass, each pool thread gets its own PartTestWorker
 * and visitor, and the certificate entries of the rays made are adopted into the shared store.
 */
#include "dualset/DDDualSetRayEnumerator.h"

#include "dualset/DDPartTestTraverseVisitor.h"
#include "iteration/DDParallelPass.h"

namespace double_description {

std::uint64_t DualSetRayEnumerator::enumerate_pos_deg(SearchTree const* tree) {
  // thread_local keeps a separate PassSharing per calling thread, and a separate one for each tree
  // kind.
  thread_local PassSharing sharing;
  return pass(tree, sharing);
}

std::uint64_t DualSetRayEnumerator::enumerate_pos_nondeg(SearchTree const* tree) {
  thread_local PassSharing sharing;
  return pass(tree, sharing);
}

std::uint64_t DualSetRayEnumerator::pass(SearchTree const* tree, PassSharing& sharing) {
  // The threads' drafts of linear dependences are adopted into the store
  // in filing order; one thread uses the enumerator's own.
  const SharingPolicy policy(mThreads.mPool);
  const std::uint64_t queries = mNegative->size();
  // Without a worker vector the pass is never split; otherwise the sharing decides from the query
  // count, both positive trees' sizes and the word count.
  const std::size_t chunks =
      mThreads.mWorkers == nullptr
          ? 1
          : sharing.chunks(policy, queries, mPosDegenerate->size() + mPosNondegenerate->size(),
                           mWordCount);
  return timedPass(sharing, policy, chunks, queries, [&]() -> std::uint64_t {
    if (chunks > 1)
      return sharedPass(tree, policy, chunks);
    PartTestTraverseVisitor visitor(*tree, mThreshold, mStep,
                                    static_cast<unsigned short>(mWorkingMatrix->getRowCount()),
                                    *mRayCache, *mAssigner, *mFaceProver);
    mNegative->iterate(visitor);
    return visitor.mCreatedCount;
  });
}

std::uint64_t DualSetRayEnumerator::sharedPass(SearchTree const* tree, SharingPolicy const& policy,
                                               std::size_t chunks) {
  std::vector<std::unique_ptr<PartTestWorker>>& workers = *mThreads.mWorkers;
  // Resizing keeps existing workers, which are indexed by pool thread number.
  workers.resize(mThreads.mPool->size());
  // The drafts are cleared even when the pass fails.
  struct EndOfPass {
    std::vector<std::unique_ptr<PartTestWorker>>& mWorkers;
    LinearDependenceCache& mStore;
    // Runs on return and during unwinding alike, so adoption always ends.
    ~EndOfPass() {
      for (std::unique_ptr<PartTestWorker>& worker : mWorkers)
        if (worker)
          worker->mDrafts.clearDrafts();
      mStore.endAdoption();
    }
  } endOfPass{workers, *mStore};

  const auto rows = static_cast<unsigned short>(mWorkingMatrix->getRowCount());
  return parallelPass<DualSetRay>(
      *mNegative, policy, chunks, *mRayCache,
      [&](unsigned thread) {
        std::unique_ptr<PartTestWorker>& worker = workers[thread];
        // Made on a thread's first use and kept for later passes.
        if (!worker)
          worker = std::make_unique<PartTestWorker>(*mWorkingMatrix, *mStore);
        return PartTestTraverseVisitor(*tree, mThreshold, mStep, rows, *mRayCache,
                                       worker->mAssigner, worker->mFaceProver);
      },
      [&](DualSetRay& ray) {
        ray.countReferences([&](LinearDependenceEntry* e) { return mStore->adopt(e); });
      });
}

} // namespace double_description

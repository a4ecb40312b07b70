/*
 * Keeps one list of certificates per row after the basis and hands out entries for a primary set.
 * getLinearDependenceEntry returns a stored entry or queues a pending one, and all pending entries
 * share one primary set. update() then computes them together, first in machine integers and
 * otherwise by exact elimination, and packs each support into its row's list. A draft store reads
 * its base's lists, and the base later merges the draft's entries through adopt(), keeping one
 * entry per support.
 */
#include "dualset/DDLinearDependenceCache.h"

#include "core/DDUtilsFactory.h"

#include <memory>
#include <sstream>

namespace double_description {

LinearDependenceCache::LinearDependenceCache(Matrix const& working,
                                             LinearDependenceCache const& base)
    : LinearDependenceCache(working) {
  mBase = &base;
}

LinearDependenceCache::~LinearDependenceCache() {
  // Only a draft lets go of the entries its base took over; otherwise its lists would delete
  // entries the base also owns.
  if (mBase != nullptr)
    clearDrafts();
}

LinearDependenceCache::LinearDependenceCache(Matrix const& working)
    : mWorkingMatrix(&working), mMachine(working), mFast(mMachine, working.getColumns()),
      mSolver(working.getColumns(), working.getRowCount(),
              BitList::wordsFor(working.getRowCount())),
      mPrimary(BitList::wordsFor(working.getRowCount())),
      mSupport(BitList::wordsFor(working.getRowCount())) {
  const unsigned d = working.getColumns();
  const unsigned m = working.getRowCount();
  // Entries point at their row's list, so the lists must never move.
  if (m > d)
    mVectors.reserve(m - d);
  // One list per row from d to m - 1, indexed by r - d: d = 3 and m = 7 give lists for rows 3 to
  // 6. A support holds at most d - 1 rows.
  for (unsigned r = d; r < m; ++r)
    mVectors.emplace_back(r, d > 0 ? d - 1 : 0, &mStale);
  mValues.resize(d + 1);
  mExactValues.resize(d + 1);
  mRows.resize(d);
}

LinearDependenceEntry* LinearDependenceCache::getLinearDependenceEntry(BitList const& primary,
                                                                       std::uint64_t signature,
                                                                       unsigned long r) {
  DD_ASSERT(signature == LinearDependenceVector::signatureOf(primary));
  const unsigned long i = r - mWorkingMatrix->getColumns();
  // A draft only reads its base's list, so several drafts can share one base.
  if (mBase != nullptr)
    if (LinearDependenceEntry* e = mBase->mVectors[i].find(primary, signature))
      return e;
  LinearDependenceVector& v = mVectors[i];
  if (LinearDependenceEntry* e = v.find(primary, signature))
    return e;
  LinearDependenceEntry* e =
      v.adopt(std::make_unique<LinearDependenceEntry>(static_cast<unsigned>(r)));
  // The first pending entry fixes the primary set; update() empties mPending before another set
  // may start.
  if (mPending.empty())
    mPrimary = primary;
  DD_ASSERT(mPrimary == primary);
  mPending.push_back(e);
  return e;
}

void LinearDependenceCache::update() {
  if (mPending.empty())
    return;
  // computeFast assigns nothing when it fails, so the exact path sees every pending entry still
  // uncomputed.
  if (!computeFast())
    computeExactly();
  // find() scans only packed records, so an entry becomes visible to lookups here, once it has
  // values.
  for (LinearDependenceEntry* e : mPending)
    e->owner()->appendPattern(*e);
  mPending.clear();
}

bool LinearDependenceCache::computeFast() {
  if (!mFast.prepare(mPrimary))
    return false;
  const unsigned n = mFast.setSize();
  // All values first, so that a failure leaves every entry pending.
  std::vector<std::int64_t>& values = mValues;
  // Each entry takes n + 1 slots: values[0] for the row, then one value per row of the set.
  values.resize((n + 1) * mPending.size());
  for (std::size_t i = 0; i < mPending.size(); ++i)
    if (!mFast.certify(mPending[i]->row(), &values[i * (n + 1)]))
      return false;
  for (std::size_t i = 0; i < mPending.size(); ++i)
    mPending[i]->assign(mFast.setRows(), n, &values[i * (n + 1)]);
  return true;
}

void LinearDependenceCache::computeExactly() {
  // The transposed system: the primary rows, then the pending rows, as
  // columns; one forward and one backward elimination serve them all.
  mSolver.load(*mWorkingMatrix, mPrimary);
  for (LinearDependenceEntry* e : mPending)
    mSolver.load(*mWorkingMatrix, e->row());
  mSolver.transformToUpperTriangularMatrix();
  const unsigned R = mSolver.getRowsInUse();
  // Back-substitution from the last pivot upward clears each pivot's column above it; rows with a
  // zero pivot are skipped.
  for (unsigned p = R; p-- > 0;)
    if (sgn(mSolver.row(p)[p]) != 0)
      mSolver.eliminateColumnUp(0, p + 1, p);
  mSolver.prepare_for_output(R - 1);

  unsigned n = 0;
  mSolver.mLoadedSet.forEachSetBit([&](std::uint64_t j) { mRows[n++] = static_cast<unsigned>(j); });
  // Pending rows were loaded after the primary rows, so they occupy the last mPending.size()
  // columns.
  const unsigned first = mSolver.getColsInUse() - static_cast<unsigned>(mPending.size());
  for (std::size_t k = 0; k < mPending.size(); ++k) {
    const unsigned c = first + static_cast<unsigned>(k);
    // One column and a zero row: no primary row to pivot on, and 1 * a_r = 0.
    mExactValues[0] = n == 0 ? mpz_class(1) : mSolver.row(0)[0];
    for (unsigned i = 0; i < n; ++i)
      mExactValues[i + 1] = mSolver.row(i)[c];
    mPending[k]->assign(mRows.data(), n, mExactValues.data());
  }
}

void LinearDependenceCache::releaseUnusedReferences(unsigned short step) {
  std::size_t kept = 0;
  // Lists of rows before step are compacted and dropped from mStale; the rest keep their order for
  // a later step.
  for (LinearDependenceVector* v : mStale) {
    if (v->row() < step)
      v->freeUnused();
    else
      mStale[kept++] = v;
  }
  mStale.resize(kept);
}

LinearDependenceEntry* LinearDependenceCache::adopt(LinearDependenceEntry* e) {
  LinearDependenceVector& v = mVectors[e->row() - mWorkingMatrix->getColumns()];
  if (e->owner() == &v)
    return e;
  if (!mReplaced.empty()) {
    const auto replaced = mReplaced.find(e);
    if (replaced != mReplaced.end())
      return replaced->second;
  }
  // A row has one certificate per support, so one whose support lies in e's
  // has e's values.
  mSupport.clear();
  for (unsigned k = 0; k < e->supportSize(); ++k)
    mSupport.set(e->supportRow(k));
  // A hit means an earlier adoption of the same row and support; e is mapped to it so later calls
  // return the same entry.
  if (LinearDependenceEntry* first =
          v.find(mSupport, LinearDependenceVector::signatureOf(mSupport))) {
    mReplaced.emplace(e, first);
    return first;
  }
  // take() sets this list as owner, so the draft's clearDrafts() releases e instead of deleting
  // it.
  v.take(e);
  return e;
}

void LinearDependenceCache::clearDrafts() {
  DD_ASSERT(mBase != nullptr);
  // Pending entries are left only by a failed update.
  mPending.clear();
  for (LinearDependenceVector& v : mVectors)
    v.clearDrafts();
  mStale.clear();
}

std::uint64_t LinearDependenceCache::getSize() const {
  std::uint64_t size = 0;
  // Pending entries count too, since they already sit in the lists.
  for (LinearDependenceVector const& v : mVectors)
    size += v.certificates().size();
  return size;
}

std::string LinearDependenceCache::toString() const {
  std::ostringstream out;
  for (std::size_t i = 0; i < mVectors.size(); ++i)
    out << "Cell " << i << ":" << mVectors[i].toString() << "\n";
  return out.str();
}

} // namespace double_description

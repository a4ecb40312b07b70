#include "iteration/DDAlgTestFaceRank.h"

#include "core/DDAssert.h"
#include "core/DDBitOps.h"
#include "core/DDMersenne31.h"

#include <algorithm>

namespace double_description {

namespace {

using F = Mersenne31;

// Minors below 2^30 are nonzero modulo 2^31 - 1 unless they are zero.
constexpr unsigned EXACT_MINOR_BITS = 30;

unsigned bitLength(unsigned n) { return n == 0 ? 0 : 32 - static_cast<unsigned>(__builtin_clz(n)); }

// Index of the first nonzero of n residues, n when there is none.
unsigned firstNonzero(std::uint32_t const* x, unsigned n) {
  unsigned i = 0;
  while (i < n && x[i] == 0)
    ++i;
  return i;
}

// Kernels kept as columns: vector j of a kernel of size t in n coordinates
// has entry c at [c * stride + j]. A new row with products v_j (v_pivot
// nonzero) against the kernel vectors leaves the kernel of the vectors
// v_pivot w_j - v_j w_pivot, j != pivot; the last vector takes the pivot's
// place. Returns the new size.
unsigned narrowKernel(std::uint32_t* kernel, unsigned stride, unsigned n, unsigned t,
                      std::uint32_t const* v, unsigned pivot) {
  const std::uint32_t vp = v[pivot];
  for (unsigned j = 0; j < t; ++j) {
    if (j == pivot || v[j] == 0)
      continue; // w_j is orthogonal to the row already
    const std::uint32_t vj = v[j];
    for (unsigned c = 0; c < n; ++c) {
      std::uint32_t* column = kernel + static_cast<std::size_t>(c) * stride;
      column[j] = F::mulSub(vp, column[j], vj, column[pivot]);
    }
  }
  --t;
  if (pivot != t)
    for (unsigned c = 0; c < n; ++c) {
      std::uint32_t* column = kernel + static_cast<std::size_t>(c) * stride;
      column[pivot] = column[t];
    }
  return t;
}

// The same for the first t vectors of n columns, each vector w_j with v_j
// not 0 made w_j - (v_j / v_pivot) w_pivot: only the columns where the pivot
// vector is not 0 change, a few where the rows are sparse, and the loop over
// the vectors of a column has no branch.
unsigned narrowKernelInColumns(std::uint32_t* kernel, unsigned stride, unsigned n, unsigned t,
                               std::uint32_t const* v, unsigned pivot, std::uint32_t* factors) {
  const std::uint32_t inverse = F::inverse(v[pivot]);
  for (unsigned j = 0; j < t; ++j)
    factors[j] = F::mul(v[j], inverse);
  for (unsigned c = 0; c < n; ++c) {
    std::uint32_t* __restrict column = kernel + static_cast<std::size_t>(c) * stride;
    const std::uint32_t wp = column[pivot];
    if (wp == 0)
      continue;
    for (unsigned j = 0; j < t; ++j)
      column[j] = F::subMul(column[j], factors[j], wp);
  }
  --t;
  if (pivot != t)
    for (unsigned c = 0; c < n; ++c) {
      std::uint32_t* column = kernel + static_cast<std::size_t>(c) * stride;
      column[pivot] = column[t];
    }
  return t;
}

// sums[j] = the product of the row a of n entries with vector j < t of
// vectors in columns (stride apart). exact() keeps each sum below 2^62 and
// the entries below 2^30, and residues are below 2^31, so each product is
// of two 32-bit integers, one instruction for two of them.
void rowProducts(std::int64_t const* a, std::uint32_t const* vectors, unsigned stride, unsigned n,
                 unsigned t, std::int64_t* __restrict sums) {
  std::fill(sums, sums + t, 0);
  for (unsigned c = 0; c < n; ++c) {
    const std::int64_t ac = a[c];
    if (ac == 0)
      continue;
    DD_ASSERT(ac > -(std::int64_t(1) << 30) && ac < (std::int64_t(1) << 30));
    const auto narrow = static_cast<std::int32_t>(ac);
    std::uint32_t const* __restrict column = vectors + static_cast<std::size_t>(c) * stride;
    for (unsigned j = 0; j < t; ++j)
      sums[j] += static_cast<std::int64_t>(narrow) *
                 static_cast<std::int64_t>(static_cast<std::int32_t>(column[j]));
  }
}

// v_j = sum over s < n of x_s w_j[s] for the t vectors w_j of a kernel,
// accumulated a column at a time in 64 bits: folded after each product, a
// sum stays below 2^33 + 2^62.
void productsWithKernel(std::uint32_t const* x, std::uint32_t const* kernel, unsigned stride,
                        unsigned n, unsigned t, std::uint64_t* sums, std::uint32_t* v) {
  std::fill(sums, sums + t, 0);
  for (unsigned s = 0; s < n; ++s) {
    const std::uint64_t xs = x[s];
    if (xs == 0)
      continue;
    std::uint32_t const* column = kernel + static_cast<std::size_t>(s) * stride;
    for (unsigned j = 0; j < t; ++j) {
      const std::uint64_t sum = sums[j] + xs * column[j];
      sums[j] = (sum & F::P) + (sum >> 31);
    }
  }
  for (unsigned j = 0; j < t; ++j)
    v[j] = F::reduce(sums[j]);
}

void setIdentity(std::uint32_t* kernel, unsigned stride, unsigned n) {
  for (unsigned c = 0; c < n; ++c)
    for (unsigned j = 0; j < n; ++j)
      kernel[static_cast<std::size_t>(c) * stride + j] = c == j ? 1 : 0;
}

} // namespace

AlgTestFaceRank::AlgTestFaceRank(MachineMatrix const& machine)
    : mMachine(&machine), mColumns(machine.getColumns()) {
  DD_ASSERT(exact(machine));
  const std::size_t d = mColumns;
  mVectors.resize(d * d);
  mPivots.resize(d * d);
  mTriangle.resize(d * d);
  mInverses.resize(d);
  mUnits.resize(d * d);
  mFactors.resize(d);
  mKernel.resize(d * d);
  mSums.resize(d);
  mProducts.resize(d);
  mValues.resize(d);
  mRow.resize(d);
}

// The sums of products of a row with residues stay below 2^62, so that
// their residues take no branch.
bool AlgTestFaceRank::exact(MachineMatrix const& machine) {
  const unsigned d = machine.getColumns();
  return d >= 2 && machine.minorBits(d - 2) <= EXACT_MINOR_BITS &&
         machine.minorBits(1) + 31 + bitLength(d) <= 62;
}

void AlgTestFaceRank::setFaces(ZeroSetFaces& faces) {
  mFaces = &faces;
  mPrepared = false;
}

void AlgTestFaceRank::prepare() {
  mPrepared = true;
  const unsigned slots = mFaces->slots();

  // Rows of more faces first; rows of no face are never needed.
  std::vector<unsigned> const& faces = mFaces->facesPerSlot();
  mSearchOrder.clear();
  for (unsigned i = 0; i < slots; ++i)
    if (faces[i] > 0)
      mSearchOrder.push_back(i);
  std::stable_sort(mSearchOrder.begin(), mSearchOrder.end(),
                   [&](unsigned a, unsigned b) { return faces[a] > faces[b]; });

  selectBasis();
  mKnown.assign(slots, 0);
  mCoordinates.resize(static_cast<std::size_t>(slots) * mColumns);
  mSupportWords = static_cast<unsigned>(BitList::wordsFor(mRank));
  mSupports.resize(static_cast<std::size_t>(slots) * mSupportWords);
  mOutsideMask.resize(mSupportWords);
  mCover.resize(mSupportWords);
}

// The kernel starts as the whole space and loses a dimension with every row
// taken; a row is independent of those taken exactly when it is not
// orthogonal to the kernel. The basis never exceeds d - 1 rows, as the ray
// lies in the kernel; it then spans every row of the zero set.
void AlgTestFaceRank::selectBasis() {
  const unsigned d = mColumns;
  std::uint32_t* vectors = mVectors.data();
  setIdentity(vectors, d, d);
  unsigned t = d;
  mBasisMask.assign(mFaces->maskWords(), 0);
  mBasisIndexOfSlot.resize(mFaces->slots());
  mBasisSlots.clear();
  mTriangleReady = false;
  mUnitsReady = false;
  mSolvedRows = 0;
  std::int64_t* sums = mSums.data();
  std::uint32_t* v = mValues.data();
  for (unsigned slot : mSearchOrder) {
    if (t == 1)
      break;
    const std::int64_t* a = mMachine->row(mFaces->slotRow(slot));
    DD_ASSERT(a != nullptr); // every row fits when the test is exact
    rowProducts(a, vectors, d, d, t, sums);
    for (unsigned j = 0; j < t; ++j)
      v[j] = F::ofSmall(sums[j]);
    const unsigned pivot = firstNonzero(v, t);
    if (pivot == t)
      continue;
    const auto b = static_cast<unsigned>(mBasisSlots.size());
    for (unsigned c = 0; c < d; ++c)
      mPivots[static_cast<std::size_t>(c) * d + b] = vectors[static_cast<std::size_t>(c) * d + pivot];
    t = narrowKernelInColumns(vectors, d, d, t, v, pivot, mFactors.data());
    setBit(mBasisMask.data(), slot);
    mBasisIndexOfSlot[slot] = b;
    mBasisSlots.push_back(slot);
  }
  mRank = static_cast<unsigned>(mBasisSlots.size());
}

void AlgTestFaceRank::prepareCoordinates() {
  mTriangleReady = true;
  const unsigned d = mColumns;
  std::int64_t* sums = mSums.data();
  for (unsigned b = 0; b < mRank; ++b) {
    rowProducts(mMachine->row(mFaces->slotRow(mBasisSlots[b])), mPivots.data(), d, d, b + 1,
                sums);
    for (unsigned k = 0; k <= b; ++k)
      mTriangle[static_cast<std::size_t>(k) * d + b] = F::ofSmall(sums[k]);
  }
  // The inverses of the diagonal by one inversion: each prefix product's
  // inverse gives the last factor's and the inverse of the prefix before it.
  std::uint32_t* inverses = mInverses.data();
  std::uint32_t product = 1;
  for (unsigned b = 0; b < mRank; ++b) {
    inverses[b] = product;
    product = F::mul(product, mTriangle[static_cast<std::size_t>(b) * d + b]);
  }
  std::uint32_t inverse = F::inverse(product);
  for (unsigned b = mRank; b-- > 0;) {
    const std::uint32_t diagonal = mTriangle[static_cast<std::size_t>(b) * d + b];
    inverses[b] = F::mul(inverse, inverses[b]);
    inverse = F::mul(inverse, diagonal);
  }
}

// A vector x = sum over b of c_b (row b) has y_k = x . pivot k = sum over
// b >= k of c_b L[b][k]: the coordinates follow from the last one up.
void AlgTestFaceRank::solve(std::uint32_t const* y, std::uint32_t* c) const {
  const unsigned d = mColumns;
  for (unsigned k = mRank; k-- > 0;) {
    std::uint32_t const* column = &mTriangle[static_cast<std::size_t>(k) * d];
    std::uint64_t sum = 0;
    for (unsigned b = k + 1; b < mRank; ++b) {
      sum += static_cast<std::uint64_t>(c[b]) * column[b];
      sum = (sum & F::P) + (sum >> 31);
    }
    c[k] = F::mul(F::subMul(y[k], 1, F::reduce(sum)), mInverses[k]);
  }
}

// The coordinates are linear in the row: once more rows need them than
// there are columns, those of the unit vectors, d solutions, serve every
// later row at one product per nonzero entry.
std::uint32_t const* AlgTestFaceRank::coordinates(unsigned s) {
  const unsigned d = mColumns;
  std::uint32_t* c = &mCoordinates[static_cast<std::size_t>(s) * d];
  if (mKnown[s])
    return c;
  mKnown[s] = 1;
  if (!mTriangleReady)
    prepareCoordinates();
  std::int64_t const* a = mMachine->row(mFaces->slotRow(s));
  std::int64_t* sums = mSums.data();
  if (!mUnitsReady && ++mSolvedRows > d) {
    mUnitsReady = true;
    for (unsigned col = 0; col < d; ++col)
      solve(&mPivots[static_cast<std::size_t>(col) * d],
            &mUnits[static_cast<std::size_t>(col) * d]);
  }
  if (mUnitsReady) {
    rowProducts(a, mUnits.data(), d, d, mRank, sums);
    for (unsigned b = 0; b < mRank; ++b)
      c[b] = F::ofSmall(sums[b]);
  } else {
    rowProducts(a, mPivots.data(), d, d, mRank, sums);
    std::uint32_t* y = mValues.data();
    for (unsigned k = 0; k < mRank; ++k)
      y[k] = F::ofSmall(sums[k]);
    solve(y, c);
  }
  std::uint64_t* support = &mSupports[static_cast<std::size_t>(s) * mSupportWords];
  std::fill(support, support + mSupportWords, 0);
  for (unsigned b = 0; b < mRank; ++b)
    if (c[b] != 0)
      setBit(support, b);
  return c;
}

AlgTestFaceRank::Answer AlgTestFaceRank::decide(unsigned i, bool always) {
  if (!mPrepared)
    prepare();
  const unsigned d = mColumns;
  const unsigned need = d - 2;
  // The basis positions outside the face, in slot order: the order of the
  // coordinates changes no rank.
  std::uint64_t const* face = mFaces->mask(i);
  const unsigned words = mFaces->maskWords();
  mOutside.clear();
  std::fill(mOutsideMask.begin(), mOutsideMask.end(), 0);
  for (unsigned w = 0; w < words; ++w)
    forEachSetBitOf(mBasisMask[w] & ~face[w], 64 * w, [&](std::uint64_t s) {
      const unsigned b = mBasisIndexOfSlot[s];
      mOutside.push_back(b);
      setBit(mOutsideMask.data(), b);
    });
  const auto width = static_cast<unsigned>(mOutside.size());
  const unsigned inside = mRank - width;
  if (inside >= need)
    return Answer::YES;
  // The other rows of the face need this much rank in the coordinates of
  // the basis rows outside it, that is a kernel of this size there. Rows
  // whose coordinates vanish there add nothing.
  const unsigned target = need - inside;
  if (width < target)
    return Answer::NO;
  mUseful.clear();
  std::fill(mCover.begin(), mCover.end(), 0);
  for (unsigned w = 0; w < words; ++w)
    forEachSetBitOf(face[w] & ~mBasisMask[w], 64 * w, [&](std::uint64_t s) {
      coordinates(static_cast<unsigned>(s));
      std::uint64_t reach = 0;
      for (unsigned k = 0; k < mSupportWords; ++k) {
        const std::uint64_t bits = support(static_cast<unsigned>(s))[k] & mOutsideMask[k];
        mCover[k] |= bits;
        reach |= bits;
      }
      if (reach != 0)
        mUseful.push_back(static_cast<unsigned>(s));
    });
  if (mUseful.size() < target)
    return Answer::NO;
  // Every row of the face is orthogonal to the partner, whose products with
  // the basis rows outside the face are not 0: coordinates that all miss one
  // of those rows lie in a space of two dimensions less than those rows
  // span, short of the target.
  for (unsigned k = 0; k < mSupportWords; ++k)
    if (mCover[k] != mOutsideMask[k])
      return Answer::NO;
  // Measured on the reference cones: twice the direct reduction's rows
  // times columns is where the two meet.
  constexpr std::uint64_t DIRECT_COST_FACTOR = 2;
  const std::uint64_t rows = mFaces->rows(i);
  if (!always && std::uint64_t(mUseful.size()) * width * width > DIRECT_COST_FACTOR * rows * d)
    return Answer::UNDECIDED;
  const unsigned goal = width - target;
  auto others = static_cast<unsigned>(mUseful.size());
  std::uint32_t* kernel = mKernel.data();
  setIdentity(kernel, d, width);
  unsigned t = width;
  std::uint32_t* x = mRow.data();
  std::uint32_t* v = mValues.data();
  for (unsigned s : mUseful) {
    if (others < t - goal)
      return Answer::NO;
    --others;
    std::uint32_t const* c = coordinates(s);
    for (unsigned k = 0; k < width; ++k)
      x[k] = c[mOutside[k]];
    productsWithKernel(x, kernel, d, width, t, mProducts.data(), v);
    const unsigned pivot = firstNonzero(v, t);
    if (pivot == t)
      continue;
    t = narrowKernel(kernel, d, width, t, v, pivot);
    if (t == goal)
      return Answer::YES;
  }
  return Answer::NO;
}

} // namespace double_description

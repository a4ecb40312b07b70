#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "ExactTestSupport.h"
#include "core/DDBitOps.h"
#include "core/DDRayReferenceContainer.h"
#include "core/DDSingleSetRay.h"
#include "core/DDSlackCalculator.h"
#include "core/DDWorkerPool.h"

using namespace double_description;
using namespace redivez_test;

namespace {

// Distinct pointers for references; containers never read the rays.
Ray const* fakeRay(std::uintptr_t i) { return reinterpret_cast<Ray const*>(16 * (i + 1)); }

RayCoordinates coordinatesOf(std::vector<mpz_class> const& x) {
  auto values = std::make_unique<mpz_class[]>(x.size());
  for (std::size_t j = 0; j < x.size(); ++j)
    values[j] = x[j];
  return RayCoordinates(std::move(values), static_cast<unsigned>(x.size()));
}

std::vector<mpz_class> valuesOf(RayCoordinates const& x) {
  std::vector<mpz_class> out;
  for (unsigned j = 0; j < x.size(); ++j)
    out.push_back(x.get(j));
  return out;
}

std::vector<mpz_class> big(std::vector<long> values) {
  return std::vector<mpz_class>(values.begin(), values.end());
}

// |n_a| p + p_a n divided by its content, in GMP alone.
std::vector<mpz_class> primitiveCombination(std::vector<mpz_class> const& p, mpz_class const& pa,
                                            std::vector<mpz_class> const& n, mpz_class const& na) {
  std::vector<mpz_class> v(p.size());
  mpz_class content = 0;
  for (std::size_t j = 0; j < p.size(); ++j) {
    v[j] = abs(na) * p[j] + pa * n[j];
    content = gcd(content, v[j]);
  }
  for (auto& x : v)
    x /= content;
  return v;
}

} // namespace

// The new ray lies on row a's hyperplane, is primitive, and its zero set is
// the parents' common one plus row a and the later zero rows before the
// first negative row, where it dies.
TEST(SingleSetRay, CombinationAndZeroSetRules) {
  // Rows 0..2 form the basis; the parents were created on row 2.
  const Matrix working = matrixOf({{1, 0, 0},
                                   {0, 1, 0},
                                   {0, 0, 1},
                                   {1, -1, 0},
                                   {0, 1, -1},
                                   {1, 0, -1},
                                   {-1, 1, 1},
                                   {2, -1, -1}});
  const SlackCalculator slacks(working);
  struct Case {
    const char* name;
    std::vector<long> p, n, x;
    std::initializer_list<unsigned> zeroSet;
    unsigned firstNegative;
  } cases[] = {
      // p = (2, 1, 0): row 3 slack 1; n = (0, 2, 4): row 3 slack -2.
      {"zero rows after the step are marked", {2, 1, 0}, {0, 2, 4}, {4, 4, 4}, {0, 3, 4, 5, 7}, 8},
      {"stops at the first negative row", {3, 0, 0}, {0, 1, 2}, {1, 1, 2}, {0, 3}, 4},
  };
  for (const Case& c : cases) {
    SingleSetRay p(3, 2, coordinatesOf(big(c.p)), setOf(1, {0, 1, 5}), 8);
    SingleSetRay n(3, 2, coordinatesOf(big(c.n)), setOf(1, {0, 2, 7}), 8);
    SingleSetRay r(&p, &n, 3, slacks);
    EXPECT_EQ(r.creationRow(), 3u) << c.name;
    EXPECT_EQ(r.firstSecondaryRow(), 3u) << c.name;
    EXPECT_EQ(r.firstNegativeRow(), c.firstNegative) << c.name;
    std::vector<mpz_class> expected = big(c.x);
    mpz_class g = 0;
    for (auto const& v : expected)
      g = gcd(g, v);
    for (auto& v : expected)
      v /= g;
    EXPECT_EQ(valuesOf(r.coordinates()), expected) << c.name;
    EXPECT_EQ(r.mActiveSet.toString(8), setOf(1, c.zeroSet).toString(8)) << c.name;
  }
}

// A step combines the rays of references whose patterns are their zero
// sets cut to the rows before the step, reading the patterns' few words: the
// ray must be the one combined from the rays themselves, zero set and the
// description of its words included, for zero sets of rows far apart, in
// words of both sides of the step's, and new zero rows after it.
TEST(SingleSetRay, CombinationFromPatternsMatchesCombinationFromRays) {
  constexpr unsigned ROWS = 300;
  std::mt19937 random(3);
  std::vector<std::vector<long>> rows;
  for (unsigned k = 0; k < ROWS; ++k)
    rows.push_back({1, static_cast<long>(random() % 5) - 2, static_cast<long>(random() % 5) - 2});
  const Matrix working = matrixOf(rows);
  const SlackCalculator slacks(working);
  unsigned compared = 0;
  for (unsigned round = 0; round < 2000; ++round) {
    const unsigned a = 3 + random() % (ROWS - 3);
    const std::vector<long> px = {static_cast<long>(random() % 7) - 3,
                                  static_cast<long>(random() % 7) - 3, 1};
    const std::vector<long> nx = {static_cast<long>(random() % 7) - 3, 1,
                                  static_cast<long>(random() % 7) - 3};
    const bool parallel = px[0] * nx[1] == px[1] * nx[0] && px[1] * nx[2] == px[2] * nx[1] &&
                          px[0] * nx[2] == px[2] * nx[0];
    if (parallel)
      continue;
    SingleSetRay probeP(3, 2, coordinatesOf(big(px)), BitList(5), ROWS);
    SingleSetRay probeN(3, 2, coordinatesOf(big(nx)), BitList(5), ROWS);
    if (slacks.sign(a, probeP.coordinates()) <= 0 || slacks.sign(a, probeN.coordinates()) >= 0)
      continue;
    BitList pZero(5), nZero(5);
    const unsigned shared = random() % 4;
    for (unsigned b = 0; b < 3 + random() % 6; ++b) {
      const unsigned k = random() % a;
      pZero.set(b < shared ? k : random() % ROWS);
      nZero.set(b < shared ? k : random() % a);
    }
    SingleSetRay p(3, 2, coordinatesOf(big(px)), pZero, ROWS);
    SingleSetRay n(3, 2, coordinatesOf(big(nx)), nZero, a);
    BitList mask(BitList::wordsFor(a));
    mask.setFirst(a);
    BitList pPattern, nPattern;
    pPattern.assignAnd(mask, pZero);
    nPattern.assignAnd(mask, nZero);
    const SingleSetRay fromRays(&p, &n, a, slacks);
    const SingleSetRay fromPatterns(RayReference(&p, pPattern), RayReference(&n, nPattern), a,
                                    slacks);
    const SingleSetRay scanned(3, a, coordinatesOf(valuesOf(fromRays.coordinates())),
                               fromRays.mActiveSet, fromRays.firstNegativeRow());
    SCOPED_TRACE("round " + std::to_string(round) + " row " + std::to_string(a));
    ASSERT_EQ(fromPatterns.mActiveSet, fromRays.mActiveSet);
    ASSERT_EQ(fromPatterns.firstNegativeRow(), fromRays.firstNegativeRow());
    ASSERT_EQ(valuesOf(fromPatterns.coordinates()), valuesOf(fromRays.coordinates()));
    for (SingleSetRay const* r : {&fromRays, &fromPatterns}) {
      EXPECT_EQ(r->mZeroCount, scanned.mZeroCount);
      EXPECT_EQ(r->mZeroFirstWord, scanned.mZeroFirstWord);
      EXPECT_EQ(r->mZeroInnerWord, scanned.mZeroInnerWord);
      EXPECT_EQ(r->mZeroEndWord, scanned.mZeroEndWord);
      EXPECT_EQ(r->mZeroEnd, scanned.mZeroEnd);
    }
    ++compared;
  }
  EXPECT_GT(compared, 300u);
}

TEST(SingleSetRay, CombinationOnLastRowAndWordCounts) {
  const Matrix working = matrixOf({{1, 0}, {0, 1}, {1, -1}});
  const SlackCalculator slacks(working);
  // The result takes the second parent's word count, growing or shrinking.
  SingleSetRay narrow(2, 1, coordinatesOf(big({1, 0})), setOf(1, {1}), 3);
  SingleSetRay wide(2, 1, coordinatesOf(big({0, 1})), setOf(2, {0, 1, 70}), 3);
  SingleSetRay grown(&narrow, &wide, 2, slacks);
  EXPECT_EQ(grown.firstNegativeRow(), 3u);
  ASSERT_EQ(grown.mActiveSet.wordCount(), 2u);
  EXPECT_EQ(grown.mActiveSet.toString(), setOf(2, {1, 2}).toString());

  SingleSetRay widePositive(2, 1, coordinatesOf(big({1, 0})), setOf(2, {1, 70}), 3);
  SingleSetRay narrowNegative(2, 1, coordinatesOf(big({0, 1})), setOf(1, {0, 1}), 3);
  SingleSetRay shrunk(&widePositive, &narrowNegative, 2, slacks);
  ASSERT_EQ(shrunk.mActiveSet.wordCount(), 1u);
  EXPECT_EQ(shrunk.mActiveSet.toString(), setOf(1, {1, 2}).toString());
}

TEST(RayCoordinates, MachineIntegersWhileEveryValueFits) {
  const mpz_class limit("9223372036854775807"); // 2^63 - 1
  struct Case {
    std::vector<mpz_class> values;
    bool machine;
    unsigned bits;
  } cases[] = {
      {{0, 0}, true, 0},           {{5, -3}, true, 3}, {{limit, -limit}, true, 63},
      {{-limit - 1, 1}, false, 0}, // -2^63: no machine form, so negation never wraps
      {{limit + 1, 0}, false, 0},
      // beyond the values kept in the object
      {{1, 2, 3, 4, -limit}, true, 63}, {{1, 2, 3, 4, limit + 1}, false, 0},
  };
  RayCoordinates kept = coordinatesOf({7, 7, 7, 7, 7, 7});
  for (Case const& c : cases) {
    SCOPED_TRACE(c.values.back().get_str());
    RayCoordinates x = coordinatesOf(c.values);
    EXPECT_EQ(x.isMachine(), c.machine);
    if (c.machine) {
      EXPECT_EQ(x.machineBits(), c.bits);
      std::vector<std::int64_t> copied(c.values.size());
      std::uint64_t magnitudes = 0;
      for (std::size_t j = 0; j < copied.size(); ++j) {
        copied[j] = c.values[j].get_si();
        magnitudes |= abs64(copied[j]);
      }
      const RayCoordinates y(copied.data(), static_cast<unsigned>(copied.size()), magnitudes);
      EXPECT_EQ(valuesOf(y), c.values);
      EXPECT_EQ(y.machineBits(), c.bits);
    }
    EXPECT_EQ(valuesOf(x), c.values);
    // Moves carry every form, into fresh coordinates and over others.
    RayCoordinates moved(std::move(x));
    EXPECT_EQ(valuesOf(moved), c.values);
    kept = std::move(moved);
    EXPECT_EQ(valuesOf(kept), c.values);
    EXPECT_EQ(kept.isMachine(), c.machine);
  }
}

// Signs, slacks, combinations and the walk to the first negative row agree
// with plain big-integer arithmetic, with entries small, near 2^63 and far
// beyond it, so that every path between machine and exact integers is taken.
TEST(SlackCalculator, AgreesWithExactArithmetic) {
  std::mt19937_64 rng(424242);
  const mpz_class two63 = mpz_class(1) << 63;
  auto entry = [&](int kind) -> mpz_class {
    switch (kind) {
    case 0:
      return static_cast<long>(rng() % 7) - 3;
    case 1: // near the edge of the machine range
      return (rng() & 1 ? 1 : -1) * (two63 - static_cast<long>(rng() % 3) - 1);
    case 2:
      return (rng() & 1 ? 1 : -1) * ((two63 << 10) + static_cast<long>(rng() % 1000));
    default:
      return randomEntry(rng, false);
    }
  };
  for (int trial = 0; trial < 400; ++trial) {
    const unsigned d = 1 + trial % 9;
    const unsigned m = d + 1 + rng() % 12;
    const int rowKind = trial % 4, pointKind = (trial / 4) % 4;
    Matrix working(m, d);
    for (unsigned k = 0; k < m; ++k)
      for (unsigned j = 0; j < d; ++j)
        working.row(k)[j] = rng() % 3 == 0 ? entry(rowKind) : entry(0);
    const SlackCalculator slacks(working);
    auto point = [&] {
      std::vector<mpz_class> x(d);
      for (auto& v : x)
        v = rng() % 2 == 0 ? entry(pointKind) : entry(0);
      return x;
    };
    std::vector<mpz_class> xp = point(), xn = point();
    const unsigned a = rng() % m;
    const mpz_class pa = dot(working.row(a), xp), na = dot(working.row(a), xn);
    const RayCoordinates p = coordinatesOf(xp), n = coordinatesOf(xn);
    for (unsigned k = 0; k < m; ++k) {
      const mpz_class exact = dot(working.row(k), xp);
      mpz_class computed;
      slacks.slack(k, p, computed);
      ASSERT_EQ(computed, exact) << "trial " << trial;
      ASSERT_EQ(slacks.sign(k, p), sgn(exact)) << "trial " << trial;
    }
    bool opposite = true; // parents on one line make no ray, which rays of a run never are
    for (unsigned j = 0; j < d; ++j)
      opposite = opposite && abs(na) * xp[j] + pa * xn[j] == 0;
    if (sgn(pa) > 0 && sgn(na) < 0 && !opposite) {
      const std::vector<mpz_class> got = valuesOf(slacks.combine(p, n, a));
      ASSERT_EQ(dot(working.row(a), got), 0) << "trial " << trial;
      ASSERT_EQ(got, primitiveCombination(xp, pa, xn, na)) << "trial " << trial;
    }
    const unsigned from = rng() % m;
    BitList zero(1);
    const unsigned negative = slacks.markZeroRows(p, from, zero);
    unsigned expectedNegative = m;
    for (unsigned k = from; k < m && expectedNegative == m; ++k) {
      const int s = sgn(dot(working.row(k), xp));
      if (s < 0)
        expectedNegative = k;
      ASSERT_EQ(zero.test(k), s == 0) << "trial " << trial << " row " << k;
    }
    ASSERT_EQ(negative, expectedNegative) << "trial " << trial;
  }
}

// The machine combination at its edges, against GMP: contents below the
// smallest value, of two words, made of the slacks' gcd or not; values and
// quotients beyond the machine range, which end in big integers; slacks
// beyond 2^63; and the extremes -(2^63 - 1) and 2^127.
TEST(SlackCalculator, CombinationAtTheEdgesOfTheMachineRange) {
  const mpz_class M("9223372036854775807"); // 2^63 - 1
  const mpz_class T40 = mpz_class(1) << 40, T58 = mpz_class(1) << 58, T62 = mpz_class(1) << 62,
                  T70 = mpz_class(1) << 70;
  struct Case {
    const char* edge;
    std::vector<long> row;
    std::vector<mpz_class> p, n;
  } cases[] = {
      {"content below the smallest value", {0, 0, 1}, {5, 3, 1}, {1, 1, -1}},
      {"content one", {0, 0, 1}, {2, 3, 1}, {0, 0, -1}},
      {"a value of 2^63", {0, 0, 1}, {T62, 1, 1}, {T62, 0, -1}},
      {"a content of 2^63 - 1", {0, 0, 1}, {-M, -M, 1}, {0, -M, -1}},
      {"slacks folded into the content", {0, 0, 1}, {T40 * 1024 + 1, 7, 3 * T40},
       {3, T40 * 512, -5 * T40}},
      {"a quotient of 2^63", {0, 0, 1}, {T62, 1, T40}, {T62, 0, -T40}},
      {"a quotient of 2^64 + 5", {0, 0, 1}, {M, 1, T40}, {7, 0, -2 * T40}},
      {"a slack beyond 2^63 with a common factor", {0, 0, 4}, {1, 0, mpz_class(1) << 61},
       {0, 1, -3}},
      {"slacks beyond 2^64 and their gcd", {0, 0, 1024}, {1, 0, 3 * T58}, {0, 1, -5 * T58}},
      {"a slack over its gcd beyond 2^63", {0, 1, 1}, {0, M, M}, {1, 0, -1}},
      {"values near 2^126 and their content", {1, -1, 0}, {M, 0, 0}, {0, M - 1, 0}},
      {"a content of two words", {1, -1, 0}, {M, 0, M}, {0, M - 1, M - 1}},
      {"a content of two words below the smallest value", {1, -1, 0}, {2 * (M / 2), 0, 3 * (M / 2)},
       {0, M - 1, 0}},
      // parents in big integers
      {"big parents, the content found first", {0, 0, 0, 1}, {6 * T70, 4 * T70, 0, 1},
       {0, 0, 0, -1}},
      {"big parents, the content shrinking after quotients", {0, 0, 0, 1},
       {4 * T70, 8 * T70, 6 * T70, 1}, {0, 0, 0, -1}},
      {"big parents and a big result", {0, 0, 1}, {T70 + 1, 3, 5}, {-T70, 0, -2}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.edge);
    const Matrix working = matrixOf({c.row});
    const SlackCalculator slacks(working);
    const mpz_class pa = dot(working.row(0), c.p), na = dot(working.row(0), c.n);
    ASSERT_GT(sgn(pa), 0);
    ASSERT_LT(sgn(na), 0);
    const RayCoordinates x = slacks.combine(coordinatesOf(c.p), coordinatesOf(c.n), 0);
    const std::vector<mpz_class> expected = primitiveCombination(c.p, pa, c.n, na);
    EXPECT_EQ(valuesOf(x), expected);
    bool fits = true;
    for (auto const& v : expected)
      fits = fits && abs(v) <= M;
    EXPECT_EQ(x.isMachine(), fits);
  }
}

// The walk to the first negative row sums products unchecked only where
// they cannot overflow: with entries of b bits, d = 4 products of 2b bits
// add up to 2^(2b + 2), which must not wrap the sign of a 64-bit or 128-bit
// sum on either side of the bounds.
TEST(SlackCalculator, ZeroRowsAtTheEdgesOfTheSums) {
  const mpz_class M("9223372036854775807");
  for (mpz_class b : std::vector<mpz_class>{1l << 15, (1l << 30) - 1, 1l << 30, (1l << 31) - 1,
                                            1l << 31, 1l << 61, M / 2, M}) {
    SCOPED_TRACE(b.get_str());
    std::vector<std::vector<mpz_class>> rows = {
        {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, // basis
        {b, b, b, b}, {b, -b, b, -b}, {b, b, b, -b + 1}, {-b, -b, -b, -b}, {b, b, b, b}};
    Matrix working(static_cast<unsigned>(rows.size()), 4);
    for (unsigned k = 0; k < rows.size(); ++k)
      for (unsigned j = 0; j < 4; ++j)
        working.row(k)[j] = rows[k][j];
    const SlackCalculator slacks(working);
    const RayCoordinates x = coordinatesOf({b, b, b, b});
    BitList zero(1);
    EXPECT_EQ(slacks.markZeroRows(x, 4, zero), 7u);
    EXPECT_EQ(zero.toString(9), setOf(1, {5}).toString(9));
  }
}

// Slacks of big-integer coordinates on machine rows, summed in limbs: carries
// through limbs of all ones, sums that cancel to zero, and signs either way.
TEST(SlackCalculator, BigSumsAtTheLimbEdges) {
  const mpz_class M("9223372036854775807");
  const mpz_class T64 = mpz_class(1) << 64, T128 = mpz_class(1) << 128;
  const std::vector<std::vector<long>> rows = {
      {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {INT64_MAX, INT64_MAX, INT64_MAX}, {INT64_MAX, -INT64_MAX, 0},
      {1, 1, -1}, {-INT64_MAX, 1, 0}, {INT64_MAX, INT64_MAX, -1}, {0, 0, 0}};
  const Matrix working = matrixOf(rows);
  const SlackCalculator slacks(working);
  const std::vector<std::vector<mpz_class>> points = {
      {T64 - 1, T64 - 1, T64 - 1},     {T128 - 1, T128 - 1, -(T128 - 1)}, {T64, T64, 2 * T64},
      {-((T128 << 64) - 1), 1, 0},     {T128 / 2, -(T128 / 2), 0},       {M + 1, -M, 0},
      {-(T128 - 1), T128 - 1, T128 - 1}, {0, T64, T64 * M},
  };
  for (auto const& x : points) {
    const RayCoordinates c = coordinatesOf(x);
    ASSERT_FALSE(c.isMachine());
    for (unsigned k = 0; k < rows.size(); ++k) {
      SCOPED_TRACE(x[0].get_str() + " on row " + std::to_string(k));
      const mpz_class expected = dot(working.row(k), x);
      mpz_class computed = 17;
      slacks.slack(k, c, computed);
      EXPECT_EQ(computed, expected);
      EXPECT_EQ(slacks.sign(k, c), sgn(expected));
    }
  }
}

// The walk of big-integer coordinates takes signs from doubles only where
// they are certain: sums that cancel to within the coordinates' truncation,
// whose doubles are zero or of the wrong sign, come out exact, as do
// coordinates too long for doubles.
TEST(SlackCalculator, ZeroRowsOfBigCoordinatesNearCancellation) {
  const mpz_class T80 = mpz_class(1) << 80, T28 = mpz_class(1) << 28;
  const mpz_class T950 = mpz_class(1) << 950;
  const struct {
    const char* edge;
    std::vector<mpz_class> x;
  } cases[] = {
      {"truncation flips the sign", {T80 + T28 - 1, -T80, -(T28 - 2)}},
      {"truncation hides a negative sum", {T80 + T28 - 1, -T80, -T28}},
      {"doubles cancel to zero", {T80 + 1, -T80, 0}},
      {"exactly zero", {T80, -T80, 0}},
      {"far from zero", {T80, T80, -T28}},
      {"too long for doubles", {T950 + 1, -T950, -1}},
      {"too long for doubles, negative", {T950 + 1, -T950, -2}},
  };
  // Rows: the basis, then x0 + x1 + x2 and its variants, each walked from 3.
  const Matrix working = matrixOf({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}, {2, 2, 2},
                                   {1, 1, 0}, {-1, -1, -1}, {3, 3, 2}});
  const SlackCalculator slacks(working);
  for (auto const& c : cases) {
    SCOPED_TRACE(c.edge);
    const RayCoordinates x = coordinatesOf(c.x);
    ASSERT_FALSE(x.isMachine());
    BitList zero(1);
    const unsigned negative = slacks.markZeroRows(x, 3, zero);
    unsigned expectedNegative = working.getRowCount();
    for (unsigned k = 3; k < working.getRowCount() && expectedNegative == working.getRowCount();
         ++k) {
      const int s = sgn(dot(working.row(k), c.x));
      if (s < 0)
        expectedNegative = k;
      EXPECT_EQ(zero.test(k), s == 0) << "row " << k;
    }
    EXPECT_EQ(negative, expectedNegative);
  }
}

namespace {
struct RecordingVisitor : RayRefVisitor {
  int passesWanted = 1;
  int passes = 0;
  std::vector<const void*> visited;
  bool hasFinished() const override { return passes >= passesWanted; }
  void onStart() override {
    RayRefVisitor::onStart();
    ++passes;
  }
  void onVisit(RayReference const& r) override {
    RayRefVisitor::onVisit(r);
    visited.push_back(r.mRay);
  }
};
} // namespace

TEST(RayReferenceContainer, UnionIntersectionAndBounds) {
  RayReferenceContainer c;
  EXPECT_EQ(c.minCardinality(), 0xFFFFFFFFu);
  EXPECT_EQ(c.maxCardinality(), 0u);
  EXPECT_EQ(c.unionBits().wordCount(), 1u);
  c.insert(RayReference(fakeRay(0), kept(setOf(2, {1, 2, 100}))));
  EXPECT_EQ(c.unionBits().toString(), setOf(2, {1, 2, 100}).toString());
  EXPECT_EQ(c.intersection().toString(), setOf(2, {1, 2, 100}).toString());
  EXPECT_EQ(c.minCardinality(), 3u);
  EXPECT_EQ(c.maxCardinality(), 3u);

  c.insert(RayReference(fakeRay(1), kept(setOf(2, {2, 5}))));
  c.insert(RayReference(fakeRay(2), kept(setOf(2, {2, 70, 71, 100, 120}))));
  EXPECT_EQ(c.size(), 3u);
  EXPECT_EQ(c.unionBits().toString(), setOf(2, {1, 2, 5, 70, 71, 100, 120}).toString());
  EXPECT_EQ(c.intersection().toString(), setOf(2, {2}).toString());
  EXPECT_EQ(c.minCardinality(), 2u);
  EXPECT_EQ(c.maxCardinality(), 5u);

  RayReferenceContainer disjoint;
  disjoint.insert(RayReference(fakeRay(0), kept(setOf(1, {1}))));
  disjoint.insert(RayReference(fakeRay(1), kept(setOf(1, {2}))));
  EXPECT_EQ(disjoint.intersection().words()[0], 0u);

  c.clear();
  EXPECT_EQ(c.size(), 0u);
  EXPECT_EQ(c.unionBits().wordCount(), 2u);
  EXPECT_EQ(popcount(c.unionBits().words(), 2) + popcount(c.intersection().words(), 2), 0);
  EXPECT_EQ(c.minCardinality(), 0xFFFFFFFFu);
  EXPECT_EQ(c.maxCardinality(), 0u);
  c.insert(RayReference(fakeRay(1), kept(setOf(2, {5, 64}))));
  EXPECT_EQ(c.intersection().toString(), setOf(2, {5, 64}).toString());
  EXPECT_EQ(c.unionBits().toString(), setOf(2, {5, 64}).toString());
}

// Union and intersection follow only the nonzero words of each pattern; they
// must still equal the word-by-word fold of every pattern, through empty
// patterns, disjoint ranges, an intersection that empties, clear() and reuse
// with patterns of another word count.
TEST(RayReferenceContainer, FoldsMatchWordByWordThroughClearAndResize) {
  std::mt19937 random(12);
  RayReferenceContainer c;
  for (unsigned round = 0; round < 40; ++round) {
    const unsigned words = 1 + round % 7;
    const unsigned count = 1 + round % 9;
    // Sparse patterns in a few words, so ranges differ; every fifth round
    // the patterns share one bit, so the intersection stays nonempty.
    BitList expectedUnion(words);
    BitList expectedIntersection(words, ~0ul);
    std::uint32_t least = 0xFFFFFFFFu, most = 0;
    c.clear();
    for (unsigned i = 0; i < count; ++i) {
      BitList pattern(words);
      const unsigned bits = random() % 4;
      for (unsigned b = 0; b < bits; ++b)
        pattern.set(random() % (64 * words));
      if (round % 5 == 0)
        pattern.set(64 * (words - 1) + 7);
      expectedUnion |= pattern;
      expectedIntersection &= pattern;
      RayReference reference(fakeRay(i), kept(pattern));
      least = std::min<std::uint32_t>(least, reference.mCardinality);
      most = std::max<std::uint32_t>(most, reference.mCardinality);
      c.insert(reference);
      ASSERT_EQ(c.unionBits().toString(), expectedUnion.toString()) << round << " " << i;
      ASSERT_EQ(c.intersection().toString(), expectedIntersection.toString()) << round << " " << i;
    }
    EXPECT_EQ(c.minCardinality(), least);
    EXPECT_EQ(c.maxCardinality(), most);
  }
}

namespace {

// References to the patterns, of fake rays 0, 1, ..., and the set that
// inserting them in turn makes.
RayReferenceContainer insertedInTurn(std::vector<BitList> const& patterns,
                                     std::vector<RayReference>& references) {
  RayReferenceContainer set;
  for (std::size_t i = 0; i < patterns.size(); ++i)
    references.emplace_back(fakeRay(i), patterns[i]);
  for (RayReference const& reference : references)
    set.insert(reference);
  return set;
}

// The buckets a filing made are those that inserting in turn made.
void expectFiledAsInserted(RayReferenceContainer const& without, RayReferenceContainer const& with,
                           RayReferenceContainer const& expectedWithout,
                           RayReferenceContainer const& expectedWith) {
  for (auto const& [got, expected] :
       {std::make_pair(&without, &expectedWithout), std::make_pair(&with, &expectedWith)}) {
    SCOPED_TRACE(got == &with ? "with" : "without");
    ASSERT_EQ(got->size(), expected->size());
    for (std::size_t i = 0; i < got->size(); ++i)
      ASSERT_EQ(got->references()[i].mRay, expected->references()[i].mRay);
    if (!expected->empty()) {
      ASSERT_EQ(got->unionBits().toString(), expected->unionBits().toString());
      ASSERT_EQ(got->intersection().toString(), expected->intersection().toString());
    } else {
      ASSERT_TRUE(got->unionBits().none() && got->intersection().none());
    }
    EXPECT_EQ(got->minCardinality(), expected->minCardinality());
    EXPECT_EQ(got->maxCardinality(), expected->maxCardinality());
    RayReferenceContainer copy = *got;
    copy.clear();
    EXPECT_TRUE(copy.unionBits().none() && copy.intersection().none());
  }
}

} // namespace

// Filing by a bit derives most of one bucket's union from the whole set's:
// the buckets must be what inserting the references in turn makes, through
// sparse and dense patterns, empty buckets and buckets reused after clear()
// with another word count (clear() zeroes only the recorded ranges); and
// so must filing a set in place.
TEST(RayReferenceContainer, FilingByABitMatchesInsertingInTurn) {
  std::mt19937 random(5);
  RayReferenceContainer without, with;
  for (unsigned round = 0; round < 300; ++round) {
    const unsigned words = 1 + round % 5;
    const unsigned count = round % 13;
    const unsigned bitsPer = round % 3 == 0 ? 40 * words : 1 + random() % 3;
    // Every fourth round the patterns share a bit, which the intersections
    // of both buckets keep.
    const bool common = round % 4 == 1;
    std::vector<BitList> patterns;
    for (unsigned i = 0; i < count; ++i) {
      BitList pattern(words);
      for (unsigned b = 0; b < bitsPer; ++b)
        pattern.set(random() % (64 * words));
      if (common)
        pattern.set(64 * words - 3);
      patterns.push_back(pattern);
    }
    std::vector<RayReference> references;
    RayReferenceContainer set = insertedInTurn(patterns, references), expectedWithout, expectedWith;
    const unsigned bit = random() % (64 * words);
    for (RayReference const& reference : references)
      (reference.bits().test(bit) ? expectedWith : expectedWithout).insert(reference);
    without.clear();
    with.clear();
    set.fileByBit(bit, without, with);
    SCOPED_TRACE("round " + std::to_string(round));
    expectFiledAsInserted(without, with, expectedWithout, expectedWith);
    // Filing in place leaves the set's storage to without.
    RayReferenceContainer consumed = set, inPlaceWithout, inPlaceWith;
    consumed.fileByBitInPlace(bit, inPlaceWithout, inPlaceWith);
    SCOPED_TRACE("in place");
    expectFiledAsInserted(inPlaceWithout, inPlaceWith, expectedWithout, expectedWith);
  }
}

// Sets that a filing took few references out of are filed in place through
// an index by bit (peeled): along a chain of such filings each bucket must
// be what inserting its references in turn makes, its references written
// out in order where the chain ends, through filings that take none, many
// or all of the set and bits that every pattern of the rest holds.
TEST(RayReferenceContainer, PeeledFilingsMatchInsertingInTurn) {
  std::mt19937 random(17);
  for (unsigned round = 0; round < 12; ++round) {
    const unsigned words = 1 + round % 4;
    const std::size_t count = 300 + 150 * (round % 3);
    std::vector<BitList> patterns;
    for (std::size_t i = 0; i < count; ++i) {
      BitList pattern(words);
      // Bit 1 in all; a rare bit per pattern among the first 40, and a few
      // others spread over every word; bit 50 in all but those of rare bits
      // 2 to 4, so that the rest of their filings all have it.
      pattern.set(1);
      const unsigned rare = 2 + random() % 40;
      pattern.set(rare);
      if (rare > 4)
        pattern.set(50);
      for (unsigned b = random() % 3; b > 0; --b)
        pattern.set(random() % (64 * words));
      patterns.push_back(pattern);
    }
    std::vector<RayReference> references;
    RayReferenceContainer set = insertedInTurn(patterns, references);
    std::vector<RayReference> left = references;
    // Rare bits peel a few; bit 1 takes all; a bit of none takes nothing;
    // a common bit of the last word takes many.
    std::vector<unsigned> bits;
    for (unsigned b = 2; b < 16; ++b)
      bits.push_back(b);
    bits.insert(bits.begin() + 5, 64 * words - 1);
    bits.insert(bits.begin() + 3, 0);
    if (round % 4 == 3)
      bits.push_back(1);
    for (unsigned bit : bits) {
      SCOPED_TRACE("round " + std::to_string(round) + " bit " + std::to_string(bit));
      RayReferenceContainer expectedWithout, expectedWith, without, with;
      std::vector<RayReference> rest;
      for (RayReference const& reference : left) {
        (reference.bits().test(bit) ? expectedWith : expectedWithout).insert(reference);
        if (!reference.bits().test(bit))
          rest.push_back(reference);
      }
      set.fileByBitInPlace(bit, without, with);
      ASSERT_EQ(without.size(), expectedWithout.size());
      ASSERT_EQ(with.size(), expectedWith.size());
      RayReferenceContainer written = without;
      expectFiledAsInserted(written, with, expectedWithout, expectedWith);
      left = rest;
      set = std::move(without);
    }
    set.materialize();
    ASSERT_EQ(set.size(), left.size());
    for (std::size_t i = 0; i < left.size(); ++i)
      ASSERT_EQ(set.references()[i].mRay, left[i].mRay);
  }
}

// Filing shared among threads joins runs filed apart: the joins must make
// what one thread makes, where runs have no reference of a bucket, where
// the intersection empties in one run only and where a run holds the one
// pattern of a word.
TEST(RayReferenceContainer, SharedFilingMatchesInsertingInTurn) {
  struct Case {
    unsigned words;
    unsigned bitsPer; // random bits of a pattern besides the common ones
    unsigned common;  // bits 0..common-1 in every pattern
    bool lone;        // one pattern alone has a bit of the last word
  } cases[] = {
      {1, 3, 0, false}, {3, 2, 1, true}, {4, 60, 0, false}, {5, 1, 5, true}, {2, 0, 7, false},
  };
  std::mt19937 random(11);
  WorkerPool workers(4);
  const SharingPolicy::ScopedChunkWork shared(1);
  const std::size_t count = 5000;
  for (Case const& k : cases) {
    std::vector<BitList> patterns;
    for (std::size_t i = 0; i < count; ++i) {
      BitList pattern(k.words);
      for (unsigned b = 0; b < k.common; ++b)
        pattern.set(b);
      for (unsigned b = 0; b < k.bitsPer; ++b)
        pattern.set(random() % (64 * (k.words - (k.lone ? 1 : 0))));
      patterns.push_back(pattern);
    }
    if (k.lone)
      patterns[count / 3].set(64 * k.words - 1);
    std::vector<RayReference> references;
    RayReferenceContainer set = insertedInTurn(patterns, references);
    // A common bit, a bit of one pattern, a bit of none and a random one.
    for (unsigned bit : {0u, 64 * k.words - 1, 64 * k.words - 2,
                         static_cast<unsigned>(random() % (64 * k.words))}) {
      RayReferenceContainer expectedWithout, expectedWith, without, with;
      for (RayReference const& reference : references)
        (reference.bits().test(bit) ? expectedWith : expectedWithout).insert(reference);
      set.fileByBit(bit, without, with, SharingPolicy(&workers));
      SCOPED_TRACE("words " + std::to_string(k.words) + " bit " + std::to_string(bit));
      expectFiledAsInserted(without, with, expectedWithout, expectedWith);
    }
  }
}

// The range of nonzero words, and the one between its ends where there are
// three: the words a reference's readers visit must hold every bit.
TEST(RayReference, NonzeroWordRange) {
  constexpr std::uint16_t NONE = PatternWords::NO_INNER;
  constexpr std::uint16_t SPREAD = PatternWords::SPREAD;
  struct Case {
    unsigned words;
    std::initializer_list<unsigned> bits;
    std::uint16_t first, inner, end;
  } cases[] = {
      {3, {}, 0, NONE, 0},           {1, {0}, 0, NONE, 1},
      {3, {64}, 1, NONE, 2},         {3, {5, 130}, 0, NONE, 3},
      {4, {129, 191}, 2, NONE, 3},   {9, {5, 300, 570}, 0, 4, 9},
      {9, {5, 6, 300, 570}, 0, 4, 9}, {9, {5, 70, 300, 570}, 0, SPREAD, 9},
  };
  for (const Case& k : cases) {
    BitList const& pattern = kept(setOf(k.words, k.bits));
    RayReference r(fakeRay(0), pattern);
    EXPECT_EQ(r.mFirstWord, k.first);
    EXPECT_EQ(r.mInnerWord, k.inner);
    EXPECT_EQ(r.mEndWord, k.end);
    EXPECT_EQ(r.mCardinality, k.bits.size());
    BitList visited(k.words);
    r.forEachWord([&](std::uint32_t w) { visited.words()[w] = pattern.words()[w]; });
    EXPECT_EQ(visited, pattern);
  }
}

TEST(RayReferenceContainer, VisitorPasses) {
  RayReferenceContainer c;
  RecordingVisitor onEmpty;
  c.iterate(onEmpty);
  EXPECT_EQ(onEmpty.passes, 1);
  EXPECT_TRUE(onEmpty.visited.empty());
  EXPECT_EQ(onEmpty.mState, 0);

  c.insert(RayReference(fakeRay(0), kept(setOf(1, {1}))));
  c.insert(RayReference(fakeRay(1), kept(setOf(1, {2}))));
  RecordingVisitor twice;
  twice.passesWanted = 2;
  c.iterate(twice);
  EXPECT_EQ(twice.passes, 2);
  EXPECT_EQ(twice.visited,
            (std::vector<const void*>{fakeRay(0), fakeRay(1), fakeRay(0), fakeRay(1)}));
  EXPECT_EQ(twice.mState, 0);
}

TEST(RayReference, SharesPatternAndCountsBits) {
  BitList bits = setOf(3, {0, 64, 130, 131});
  RayReference r(fakeRay(0), bits);
  EXPECT_EQ(r.mCardinality, 4u);
  EXPECT_EQ(&r.bits(), &bits);
  RayReference empty;
  EXPECT_EQ(empty.mRay, nullptr);
  EXPECT_EQ(empty.mCardinality, 0u);
  EXPECT_EQ(empty.bits().wordCount(), 1u);

  EdgeCandidate e(RayReference(fakeRay(0), kept(setOf(2, {1, 3, 65}))),
                  RayReference(fakeRay(0), kept(setOf(2, {3, 65, 66}))));
  EXPECT_EQ(e.mCommon.toString(), setOf(2, {3, 65}).toString());
}

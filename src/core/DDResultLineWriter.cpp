/*
 * Writes one result ray per line as blank-separated coordinates, in a form chosen by the template
 * argument. Exact or machine integers are written as they are, and doubles are scaled by the first
 * nonzero coordinate. The BitList writer keeps nothing. In builds with REDIVEZ_ASSERTIONS, each
 * writer holds a ZeroSetCheck that rebuilds the ray from its zero set through the original matrix
 * and asserts that it equals the coordinates written. Every line ends with a blank after its last
 * coordinate and no newline.
 */
#include "core/DDResultLineWriter.h"

#include <charconv>
#include <cstdint>
#include <sstream>
#include <string>

#include "core/DDAssert.h"
#include "core/DDExtremeRayUncompressor.h"
#include "core/DDMachineMatrix.h"
#include "core/DDRoundedQuotient.h"

namespace double_description {

// Ties an extreme-ray uncompressor to a machine copy of the original matrix, sized by the working
// matrix's rows and columns, so that a ray can be recomputed from its zero set alone.
class ZeroSetCheck {
public:
  ZeroSetCheck(Matrix const& original, Matrix const& working)
      : mOriginal(original),
        mUncompressor(working.getRowCount(), working.getColumns(),
                      static_cast<unsigned>(BitList::wordsFor(working.getRowCount()))),
        mExact(working.getColumns()), mMachine(original) {
    mUncompressor.setMachineMatrix(&mMachine);
  }

  // Whether x is the vector the zero set determines.
  bool determines(BitList const& zeroSet, RayCoordinates const& x) {
    mUncompressor.calcExtremeRay(mOriginal, zeroSet, mExact);
    bool same = true;
    for (unsigned j = 0; j < x.size(); ++j) {
      // A position of 0 marks a zero coordinate; any other p points at mValues[p - 1].
      const std::uint8_t p = mExact.mPosition[j];
      same = same && x.get(j) == (p == 0 ? mpz_class(0) : mExact.mValues[p - 1]);
    }
    // Reset so that the next call starts from an empty vector.
    mExact.reset();
    return same;
  }

private:
  Matrix const& mOriginal;
  ExtremeRayUncompressor mUncompressor;
  RepresentationVector mExact;
  MachineMatrix mMachine;
};

namespace {

// Null outside REDIVEZ_ASSERTIONS builds, where no ray is rebuilt.
std::unique_ptr<ZeroSetCheck> checkIfChecked(Matrix const& original, Matrix const& working) {
#ifdef REDIVEZ_ASSERTIONS
  return std::make_unique<ZeroSetCheck>(original, working);
#else
  (void)original;
  (void)working;
  return nullptr;
#endif
}

} // namespace

ResultLineWriter<RepresentationVector>::ResultLineWriter(Matrix const& original,
                                                         Matrix const& working)
    : mColumns(working.getColumns()), mCheck(checkIfChecked(original, working)) {}

ResultLineWriter<RepresentationVector>::~ResultLineWriter() = default;

void ResultLineWriter<RepresentationVector>::write(std::ostream& out, BitList const& zeroSet,
                                                   RayCoordinates const& x) {
  DD_ASSERT(mCheck->determines(zeroSet, x));
  (void)zeroSet;
  if (x.isMachine()) {
    // At most 20 characters and a blank per coordinate.
    char line[21 * 256];
    char* end = line;
    for (unsigned j = 0; j < mColumns; ++j) {
      // to_chars returns the end of the digits, which is where the blank goes.
      end = std::to_chars(end, line + sizeof line, x.machine()[j]).ptr;
      *end++ = ' ';
    }
    out.write(line, end - line);
    return;
  }
  // Digits straight into a buffer kept for the next line: a string stream
  // a line cost as much as the digits.
  thread_local std::string line;
  line.clear();
  for (unsigned j = 0; j < mColumns; ++j) {
    mpz_srcptr v = x.exact()[j].get_mpz_t();
    const std::size_t at = line.size();
    // At most that many digits, a sign and the terminating zero.
    line.resize(at + mpz_sizeinbase(v, 10) + 2);
    mpz_get_str(&line[at], 10, v);
    // mpz_sizeinbase may exceed the digit count by one, so the line is cut back to the end
    // mpz_get_str wrote: for -123 the room is 3 + 2 = 5 and the length kept is 4.
    line.resize(at + std::char_traits<char>::length(&line[at]));
    line += ' ';
  }
  out.write(line.data(), static_cast<std::streamsize>(line.size()));
}

ResultLineWriter<OutputVector<double>>::ResultLineWriter(Matrix const& original,
                                                         Matrix const& working)
    : mColumns(working.getColumns()), mCheck(checkIfChecked(original, working)) {}

ResultLineWriter<OutputVector<double>>::~ResultLineWriter() = default;

void ResultLineWriter<OutputVector<double>>::write(std::ostream& out, BitList const& zeroSet,
                                                   RayCoordinates const& x) {
  DD_ASSERT(mCheck->determines(zeroSet, x));
  (void)zeroSet;
  // For (0, -4, 6), lead is 1 and mScale is 4, so the line holds 0, roundedQuotient(-4, 4) and
  // roundedQuotient(6, 4).
  unsigned lead = 0;
  while (lead < mColumns && sgn(x.get(lead)) == 0)
    ++lead;
  // An all-zero ray leaves mScale as the previous line set it. It is never read then, since every
  // coordinate prints 0.
  if (lead < mColumns)
    mScale = abs(x.get(lead));
  std::ostringstream line;
  for (unsigned j = 0; j < mColumns; ++j) {
    mValue = x.get(j);
    if (sgn(mValue) == 0)
      line << 0 << " ";
    else
      line << roundedQuotient(mValue, mScale) << " ";
  }
  out << line.str();
}

// Keeps nothing from either matrix.
ResultLineWriter<BitList>::ResultLineWriter(Matrix const& /*original*/, Matrix const& /*working*/) {
}

} // namespace double_description

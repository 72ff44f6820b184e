// The common short decimal of data files read without the general parser:
// the table reader (core/io/table) and the white-space reader
// (core/io/datafile) take it first and leave the rest to strtod or
// from_chars, which give the same doubles for it.
#ifndef TRELLIN_CORE_IO_DECIMAL_H
#define TRELLIN_CORE_IO_DECIMAL_H

#include <cstdint>

namespace trellin {

// The common short decimal ("-12.345", "0.5e-3") read directly: when its
// digits make an integer m <= 2^53 and its decimal exponent k lies within
// 10^-22 ... 10^22, m and 10^|k| are exact doubles and one multiplication or
// division rounds m * 10^k correctly, to the double strtod gives. Returns
// the end of the number, or nullptr when the text is not of that kind (the
// general parser then decides). The text must end in a byte that ends a
// number (a NUL, a separator).
inline const char* ShortDecimal(const char* p, double* value) {
  static const double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const bool negative = *p == '-';
  p += negative;
  uint64_t m = 0;
  const char* digits = p;
  while (static_cast<unsigned>(*p - '0') < 10) m = m * 10 + static_cast<unsigned>(*p++ - '0');
  int count = static_cast<int>(p - digits), scale = 0;
  if (*p == '.') {
    const char* fraction = ++p;
    while (static_cast<unsigned>(*p - '0') < 10) m = m * 10 + static_cast<unsigned>(*p++ - '0');
    scale = static_cast<int>(p - fraction);
    count += scale;
  }
  if (count == 0 || count > 19) return nullptr;  // no digits, or m may have overflowed
  int exponent = 0;
  if (*p == 'e' || *p == 'E') {
    const char* e = p + 1;
    const bool down = *e == '-';
    e += *e == '-' || *e == '+';
    const char* start = e;
    while (static_cast<unsigned>(*e - '0') < 10 && e - start < 4)
      exponent = exponent * 10 + (*e++ - '0');
    if (e == start || static_cast<unsigned>(*e - '0') < 10) return nullptr;
    if (down) exponent = -exponent;
    p = e;
  }
  exponent -= scale;
  if (m > (uint64_t(1) << 53) || exponent < -22 || exponent > 22) return nullptr;
  const double v = exponent < 0 ? static_cast<double>(m) / kPow10[-exponent]
                                : static_cast<double>(m) * kPow10[exponent];
  *value = negative ? -v : v;
  return p;
}

}  // namespace trellin

#endif

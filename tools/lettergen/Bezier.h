#pragma once
// Cubic Bezier arithmetic on one coordinate, shared by the letter generator
// and the outline checks so both find the same exact bounds.

#include <cmath>
#include <vector>

namespace lettergen {

// The coordinate at parameter t of the cubic with points a, b, c, d.
inline double cubicAt(double a, double b, double c, double d, double t) {
  const double u = 1 - t;
  return u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * c + t * t * t * d;
}

// Appends the parameters in (0, 1) where the coordinate's derivative
// vanishes: the candidates for the curve's extremes besides its ends.
inline void cubicExtremes(double a, double b, double c, double d, std::vector<double>& ts) {
  const double qa = -a + 3 * b - 3 * c + d, qb = 2 * (a - 2 * b + c), qc = b - a;
  auto keep = [&](double t) {
    if (t > 0 && t < 1) ts.push_back(t);
  };
  // Below this the derivative is taken as linear: the quadratic term is
  // rounding noise for outlines measured in fractions or points.
  constexpr double tiny = 1e-12;
  if (std::fabs(qa) < tiny) {
    if (std::fabs(qb) > tiny) keep(-qc / qb);
    return;
  }
  const double disc = qb * qb - 4 * qa * qc;
  if (disc < 0) return;
  const double r = std::sqrt(disc);
  keep((-qb + r) / (2 * qa));
  keep((-qb - r) / (2 * qa));
}

}  // namespace lettergen

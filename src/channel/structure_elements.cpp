// Element formulas of hydraulic structures: weir_flow, sag_weir_flow,
// culv_flow, culvert_barrel_geometry, culvert_flow_area, crit_calc, zbrent
// and short_culvert_residual.
#include "channel/structure.h"

#include <algorithm>
#include <cmath>

#include "core/core.h"

namespace {

const double sqrt_2g = std::sqrt(19.62);

// Callers pass a > b, so equal levels take the reverse sign along with the reverse coefficient.
double signed_by(double q, bool forward) {
  return forward ? q : -q;
}

barrel_shape shape_of(int type) {
  if (type == 4) return barrel_shape::oval;
  if (type == 5) return barrel_shape::box;
  return barrel_shape::circle;
}

// Area and hydraulic radius of the barrel at depth y.
void area_radius(double d, double y, double b, barrel_shape s, double &a, double &r) {
  const barrel_section g = culvert_barrel_geometry(d, y, b, s);
  a = g.area;
  r = g.perimeter > 0.0 ? g.area / g.perimeter : 0.0;
}

// Friction loss per squared velocity, n^2 L / R^(4/3). A dry section, with r = 0, gives 0 instead
// of a division by zero.
double friction_term(double n, double l, double r) {
  return r > 0.0 ? n * n * l / std::pow(r, 4.0 / 3.0) : 0.0;
}

// Solves head = V^2 (rf + 1/2g) for the velocity and multiplies by the area; a head of 0 or less
// gives no flow.
double head_flow(double a, double head, double rf) {
  return head > 0.0 ? a * std::sqrt(head / (rf + 1.0 / 19.62)) : 0.0;
}

}  // namespace

double weir_flow(const structure_element &e, double a, double b) {
  const double z0 = e.upinvert;
  if (a < z0 && b < z0) return 0.0;
  const double cw = a > b ? e.coeff_forward : e.coeff_reverse;
  const double h = std::max(a, b), l = std::min(a, b), len = e.length;
  double q;
  // Free flow lasts while the lower level stands under two thirds of the upper head: with 0.9 m
  // upstream, up to 0.6 m downstream. Both formulas give the same q at that limit. A lower level
  // under the crest also lands here, so the branches below see l - z0 >= 0.
  if (l - z0 < (2.0 / 3.0) * (h - z0)) {
    q = (2.0 / 3.0) * cw * len * std::sqrt(19.62 * std::pow(h - z0, 3) / 3.0);
  } else if (h - l < 0.01) {
    // Linear in h - l, because the square root has an unbounded slope at equal levels. It meets
    // the root at 0.01 m: sqrt(1962) * 0.01 = sqrt(19.62 * 0.01) = 0.443.
    q = std::sqrt(1962.0) * cw * len * (l - z0) * (h - l);
  } else {
    q = cw * len * (l - z0) * std::sqrt(19.62 * (h - l));
  }
  return signed_by(q, a > b);
}

double sag_weir_flow(const structure_element &e, double a, double b) {
  const double z0 = e.upinvert;
  if (a <= z0 && b <= z0) return 0.0;
  const double k = (e.height - e.width) / (2.0 * e.length);
  if (!(k > 0.0)) return 0.0;  // a crest without upward curvature holds no parabola
  const double cw = a > b ? e.coeff_forward : e.coeff_reverse;
  const double h = std::max(a, b) - z0;
  // The lower level decides only the direction; the amount follows from the higher level alone.
  return signed_by(cw * sqrt_2g * h * h / std::sqrt(k), a > b);
}

double culvert_flow_area(double d, double y) {
  if (y <= 0.0) return 0.0;
  const double r = d / 2.0;
  // Must precede the acos, whose argument drops below -1 for y > d and would give NaN.
  if (y >= d) return 3.1415926 * d * d / 4.0;
  // t is half the angle the water surface spans at the centre. For d = 1 and y = 0.25, t =
  // acos(0.5) = 1.047 and the area is 0.262 - 0.108 = 0.154.
  const double t = std::acos((r - y) / r);
  return r * r * t - (r - y) * r * std::sin(t);
}

barrel_section culvert_barrel_geometry(double d, double y, double b, barrel_shape shape) {
  barrel_section g;
  if (shape == barrel_shape::circle) {
    if (y < 0.0) return g;
    if (y >= d) return {3.1415926 * d * d / 4.0, 3.1415926 * d, 0.0};
    const double r = d / 2.0, t = std::acos((r - y) / r);
    return {r * r * t - (r - y) * r * std::sin(t), t * d, d * std::sin(t)};
  }
  if (shape == barrel_shape::oval) {
    if (y <= 0.0) return g;
    // The oval's polynomials run on the relative depth y / d, held at 1 for a full barrel. They
    // fit area and hydraulic radius, and the perimeter follows as their quotient.
    const double p = y >= d ? 1.0 : y / d, p2 = p * p, p3 = p2 * p, p4 = p3 * p;
    g.area = (0.450552317 * p2 + 0.850625935 * p - 0.0265118802 - 0.48046422 * p3) * d * b;
    const double hr =
        (1.1666329 * p - 0.0382820242 - 1.32389992 * p2 + 1.04200851 * p3 - 0.526837711 * p4) * d;
    g.perimeter = hr > 0.0 ? g.area / hr : 0.0;
    g.top_width =
        (3.13077957 * p + 0.656758295 - 9.66782176 * p2 + 11.9256017 * p3 - 5.88560436 * p4) * b;
    return g;
  }
  if (y < 0.0) return {0.0, b, b};
  // A full box also wets its ceiling, so the perimeter jumps from 2d + b to 2d + 2b and no free
  // surface remains.
  if (y >= d) return {b * d, 2.0 * d + 2.0 * b, 0.0};
  return {y * b, 2.0 * y + b, b};
}

// Newton iteration on h, the height of the barrel centre above the water surface (negative above
// mid-depth), for the critical condition A sqrt(A / T) = Q / sqrt(g).
bool crit_calc(double d, double q, double &yc) {
  const double r = d / 2.0, target = q / std::sqrt(9.81);
  double h = 0.001;
  for (int it = 0; it < 1000; it++) {
    // The floor keeps the half width above 0, since it is a divisor below.
    const double s = std::sqrt(std::max(r * r - h * h, 1e-300));
    const double a = culvert_flow_area(d, r - h), t = 2.0 * s;
    const double f = a * std::sqrt(a / t) - target;
    // Derivative of f by h, using dA/dh = -2s and dT/dh = -2h / s.
    const double df =
        -3.0 * std::sqrt(a) * std::pow(t, -0.5) * s + std::pow(a, 1.5) * std::pow(t, -1.5) * h / s;
    double hn = h - f / df;
    // A step out of the barrel is put back 0.001 m inside the crown or the bottom, where the width
    // is not 0.
    if (hn < -r) hn = 0.001 - r;
    if (hn > r) hn = r - 0.001;
    const double change = std::fabs(hn - h);
    h = hn;
    if (change <= 1e-8) {
      yc = r - h;
      return true;
    }
  }
  raise_error(122);
  global_error.error_flag = 1;
  return false;
}

double short_culvert_residual(double q, double d, double ce, double e) {
  // Starting at d makes a failed iteration evaluate the full barrel, as crit_calc then leaves yc
  // alone.
  double yc = d;
  crit_calc(d, q, yc);
  return q - ce * culvert_flow_area(d, yc) * std::sqrt(19.62 * std::max(e - yc, 0.0));
}

// Brent's method: b is the best estimate, a the previous one, and c lies across the root from b. d
// is the current step and e the one before it.
double zbrent(const std::function<double(double)> &f, double q1, double q2, double tol) {
  const double eps = 3e-8;
  double a = q1, b = q2, c = q2, d = 0.0, e = 0.0;
  double fa = f(a), fb = f(b), fc = fb;
  // An end value of exactly 0 passes this test and is returned as the root by the loop.
  if ((fa > 0.0 && fb > 0.0) || (fa < 0.0 && fb < 0.0)) {
    echo_printf("Problem in ZBRENT root finder\n");
    echo_printf("Root must be bracketed\n");
    return structure_failure;
  }
  for (int iter = 1; iter <= 100; iter++) {
    if ((fb > 0.0 && fc > 0.0) || (fb < 0.0 && fc < 0.0)) {
      c = a;
      fc = fa;
      e = d = b - a;
    }
    if (std::fabs(fc) < std::fabs(fb)) {
      a = b;
      b = c;
      c = a;
      fa = fb;
      fb = fc;
      fc = fa;
    }
    const double tol1 = 2.0 * eps * std::fabs(b) + 0.5 * tol;
    const double xm = 0.5 * (c - b);
    if (std::fabs(xm) <= tol1 || fb == 0.0) return b;
    if (std::fabs(e) >= tol1 && std::fabs(fa) > std::fabs(fb)) {
      double p, q, r;
      const double s = fb / fa;
      // With only two distinct points the step is a secant; with three it is inverse quadratic
      // interpolation.
      if (a == c) {
        p = 2.0 * xm * s;
        q = 1.0 - s;
      } else {
        q = fa / fc;
        r = fb / fc;
        p = s * (2.0 * xm * q * (q - r) - (b - a) * (r - 1.0));
        q = (q - 1.0) * (r - 1.0) * (s - 1.0);
      }
      if (p > 0.0) q = -q;
      p = std::fabs(p);
      const double min1 = 3.0 * xm * q - std::fabs(tol1 * q), min2 = std::fabs(e * q);
      // The interpolated step is taken only if it stays well inside the bracket and is under half
      // the step before last; otherwise the interval is bisected.
      if (2.0 * p < std::min(min1, min2)) {
        e = d;
        d = p / q;
      } else {
        d = xm;
        e = d;
      }
    } else {
      d = xm;
      e = d;
    }
    a = b;
    fa = fb;
    // Moves by at least tol1 towards c, so the iteration cannot stall next to the root.
    b += std::fabs(d) > tol1 ? d : (xm >= 0.0 ? std::fabs(tol1) : -std::fabs(tol1));
    fb = f(b);
  }
  echo_printf("Maximum number of iterations exceeded in ZBRENT\n");
  return structure_failure;
}

namespace {

// Inlet control with a free outlet (step where the outlet lies below 0.7 E).
culvert_result free_outlet(const structure_element &e, int number, barrel_shape s, double d,
                           double ce, double f, double big_e, culvert_result out) {
  if (big_e < 0.01) return {0.0, 0, out.depth, out.area};
  const double ci = e.culvert_factor;
  if (s == barrel_shape::box) {
    // The caller passes big_e = f * d with f < 1.5, so this critical depth stays below the barrel
    // height.
    const double yc = 2.0 * big_e / 3.0;
    out.q = ci * e.width * yc * std::sqrt(19.62 * (big_e - yc));
    out.depth = yc;
    out.area = e.width * yc;
    return out;
  }
  if (s == barrel_shape::oval) {
    out.q = 0.0;
    return out;
  }
  // Blends the two coefficients by headwater ratio: f = 0.75 gives their mean, and f near 1.5
  // almost entirely ci.
  if (ci >= 0.01) ce = (1.0 - f / 1.5) * ce + f * ci / 1.5;
  const double head = big_e < d ? big_e / 3.0 : 0.4 * big_e;
  const double qmax = culvert_flow_area(d, std::min(d, big_e)) * ce * sqrt_2g * std::sqrt(head);
  double yc = d;
  if (crit_calc(d, qmax, yc)) out.area = culvert_flow_area(d, yc);
  // qmax is the upper end of the bracket; zbrent fails unless the residual changes sign between
  // 1e-4 and it.
  const double q =
      zbrent([&](double x) { return short_culvert_residual(x, d, ce, big_e); }, 1e-4, qmax, 1e-4);
  if (q == structure_failure) {
    echo_printf("Problem in zbrent (ex_flow_route). Hydraulic short culvert routine \n");
    echo_printf("The flow cannot be determine in culvert number %d\n", number);
    out.q = structure_failure;
    return out;
  }
  out.q = q;
  crit_calc(d, q, out.depth);
  return out;
}

// Full-barrel regimes (outlet submerged or inlet submerged).
void full_barrel(const structure_element &e, barrel_shape s, double d, double ce, double f,
                 double a, double b, double zo, double big_e, culvert_result &out) {
  const double bw = e.width, t = b - zo;
  double area, r;
  if (s == barrel_shape::circle) {
    area = 3.1415926 * d * d / 4.0;
    r = d / 4.0;
  } else if (s == barrel_shape::oval) {
    area = 0.788 * bw * d;
    r = 0.299 * d;
  } else {
    area = bw * d;
    r = bw * d / (2.0 * bw + 2.0 * d);
  }
  if (f >= 1.0 && t >= d) {
    const double n = e.rough_coeff, l = e.length;
    const double m = l > 15.0 ? 1.0 + 29.0 * ce * ce * n * n * l / std::pow(r, 4.0 / 3.0) : 1.0;
    out.q = ce * area * std::sqrt(2.0 * 9.81 * (a - b) / m);
    out.regime = 4;
  } else if (f >= 1.5 && b < zo + d) {
    // q5 is driven by the head above the inlet invert, q6 by the head above the outlet crown; the
    // smaller governs and names the regime.
    const double q5 = ce * area * std::sqrt(19.62 * big_e);
    const double q6 = ce * area * std::sqrt(19.62 * std::max(a - zo - d, 0.0));
    out.q = std::min(q5, q6);
    out.regime = q6 <= q5 ? 6 : 5;
  } else {
    out.q = 0.0;
  }
}

}  // namespace

culvert_result culv_flow(const structure_element &e, int number, double a, double b) {
  const barrel_shape s = shape_of(e.type);
  const double d = s == barrel_shape::circle ? e.width : e.height;
  // Chosen before the levels are swapped below, while a > b still tells the direction along the
  // link.
  double ce = a > b ? e.coeff_forward : e.coeff_reverse;
  culvert_result out{0.0, 0, d, d * d * 3.14 * 0.5};
  const double l = e.length;
  if (l < 1e-4) {
    echo_printf("Problem in culv_flow (ex_flow_route).  The culvert barrel length\n");
    echo_printf("in culvert number %d is 0.0.  This is not possible. Program terminated.\n",
                number);
    out.q = structure_failure;
    return out;
  }
  double zi = e.upinvert, zo = e.downinvert, slope = e.slope;
  // An outlet invert under 1e-4 counts as not given and comes from the slope: zi = 2, l = 20 and
  // slope 0.01 give 1.8. Otherwise the inverts override the slope.
  if (zo < 1e-4) {
    zo = zi - l * slope;
  } else {
    slope = (zi - zo) / l;
  }
  int sg = 1;
  // From here a is the higher level and zi the invert on its side; sg restores the direction at
  // the end.
  if (b >= a) {
    std::swap(a, b);
    std::swap(zi, zo);
    sg = -1;
  }
  const double sp = sg * slope;
  if (a < zi || a < zo) return out;
  double big_e = a - zi;
  const double f = sp > 0.01 ? big_e / d : (a - zo) / d;
  const double t = b - zo;
  const double n = e.rough_coeff;
  // Long, nearly flat barrels are governed by friction; a 0.5 m barrel qualifies beyond 20 m.
  if (l > 40.0 * d && sp < 0.01) {
    double area, r;
    if (f < 1.5) {
      if (d > t && b > zo) {
        // Mean of the inlet depth, taken as 0.7 E, and the tailwater depth: E = 1 and t = 0.5 give
        // 0.6.
        area_radius(d, (0.7 * big_e + t) / 2.0, e.width, s, area, r);
        out.q = head_flow(area, a - b, friction_term(n, l, r));
        out.regime = 3;
      } else if (b <= zo + 1e-6) {
        area_radius(d, big_e / 2.0, e.width, s, area, r);
        out.q = head_flow(area, a - b, friction_term(n, l, r));
        out.regime = 2;
      }
    } else {
      area = 3.14159 * d * d / 4.0;
      const double rf = friction_term(n, l, d / 4.0);
      // Tailwater counts only above mid-barrel at the outlet; below that the head is measured to
      // mid-barrel, so q is continuous at the switch.
      if (b > zo + d / 2.0) {
        out.q = head_flow(area, a - b, rf);
        out.regime = 4;
      } else {
        out.q = head_flow(area, a - zo - d / 2.0, rf);
        out.regime = 6;
      }
    }
  } else if (f < 1.5 && b < zo + 0.7 * big_e) {
    out.regime = sp > 0.01 ? 1 : 2;
    if (sp <= 0.01) big_e = a - zo;
    out = free_outlet(e, number, s, d, ce, f, big_e, out);
    // Returns before the sign is applied, since reverse flow would turn the failure value positive
    // and callers could not recognise it.
    if (out.q == structure_failure) return out;
  } else if (f < 1.5 && b < zo + d) {
    const barrel_section g = culvert_barrel_geometry(d, t, e.width, s);
    out.q = ce * g.area * std::sqrt(19.62 * (a - b));
    out.regime = 3;
  } else {
    full_barrel(e, s, d, ce, f, a, b, zo, big_e, out);
  }
  out.q *= sg;
  out.regime *= sg;
  return out;
}

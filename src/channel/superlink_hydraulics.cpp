// Section hydraulics of the storm-sewer pipes: superlink_section_geometry
// and superlink_section_area (circular, arch and rectangular sections),
// superlink_crit_calc and superlink_norm_calc (critical and Manning normal
// depth), and superlink_inlet_capture (street inlets by the weir and
// orifice laws).
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "channel/superlink_solver.h"

namespace {

constexpr double pi = 3.1415926;
constexpr double depth_step_eps = 1e-8;  // m: Newton iterations stop at this change
constexpr double flow_eps = 1e-12;       // m3/s: less flow has no critical or normal depth
constexpr double slope_eps = 1e-12;      // a flatter pipe has no finite normal depth
constexpr int crit_iterations = 10000;
constexpr int circular_norm_iterations = 1000;
constexpr int rect_norm_updates = 251;
constexpr double crit_start_offset = 0.001;  // m below the centre line

// Inlet laws in US units (feet, cfs), as the inlet design charts give them.
constexpr double ft_per_m = 3.28;
constexpr double ft2_per_m2 = 10.764;
constexpr double m3_per_ft3 = 0.02832;
constexpr double weir_coef = 3.0;         // ft^0.5/s
constexpr double orifice_coef = 0.67;     // discharge coefficient
constexpr double weir_limit_ft = 0.4;     // weir flow up to this depth
constexpr double orifice_limit_ft = 1.0;  // orifice flow from this depth

// Area and top width of a circular section of radius r whose water surface
// lies e below the centre line (|e| < r).
void circle_at(double r, double e, double &area, double &top) {
  const double half = std::sqrt(std::max(r * r - e * e, 0.0));
  area = r * r * std::acos(e / r) - e * half;
  top = 2 * half;
}

// Critical depth of a circular section by Newton iteration on e = r - y.
bool circular_critical(double d, double q, double &yc) {
  const double r = d / 2;
  const double target = q / std::sqrt(sl_gravity);
  double e = crit_start_offset;
  for (int it = 0; it < crit_iterations; it++) {
    double a = 0.0, b = 0.0;
    circle_at(r, e, a, b);
    if (!(a > 0.0) || !(b > 0.0)) break;
    const double a15 = a * std::sqrt(a), sb = std::sqrt(b);
    const double f = a15 / sb - target;
    // dF/dy = 1.5 A^0.5 B^0.5 - 0.5 A^1.5 B^-1.5 dB/dy with dB/dy = 4e / B.
    const double dfdy = 1.5 * std::sqrt(a) * sb - 0.5 * a15 / (b * sb) * 4 * e / b;
    double next = e + f / dfdy;  // de = -dy
    if (next < -r) next = crit_start_offset - r;
    if (next > r) next = r - crit_start_offset;
    const double change = std::fabs(next - e);
    e = next;
    if (change <= depth_step_eps) {
      yc = r - e;
      return true;
    }
  }
  return false;
}

bool circular_normal(double d, double n, double q, double s0, double &yn) {
  const double r = d / 2, k = std::sqrt(s0) / n;
  double y = d / 4;
  for (int it = 0; it < circular_norm_iterations; it++) {
    double a = 0.0, b = 0.0;
    circle_at(r, r - y, a, b);
    const double p = d * std::acos((r - y) / r);
    const double radius23 = std::cbrt((a / p) * (a / p));
    const double f = k * a * radius23 - q;
    // dA/dy = B, dP/dy = 2D/B.
    const double dfdy = k * (5.0 / 3.0 * radius23 * b - 2.0 / 3.0 * radius23 * (a / p) * 2 * d / b);
    double next = y - f / dfdy;
    if (!std::isfinite(next)) break;
    if (next >= d) {
      yn = d;
      return true;
    }
    if (next <= 0.0) next = y / 2;
    const double change = std::fabs(next - y);
    y = next;
    if (change <= depth_step_eps) {
      yn = y;
      return true;
    }
  }
  return false;
}

bool rectangular_normal(double d, double w, double n, double q, double s0, double &yn) {
  const double k = std::sqrt(s0) / n;
  double y = d / 2;
  for (int it = 0; it < rect_norm_updates; it++) {
    const double wet = 2 * y + w;
    const double next = y + (q - k * y * w * std::pow(y * w / wet, 2.0 / 3.0)) /
                                (k * (w / wet + w * w + 2 * y * w / wet));
    if (std::fabs(next - y) <= depth_step_eps) {
      yn = y;
      return true;
    }
    y = next;
  }
  return false;
}

}  // namespace

void superlink_section_geometry(double d, double y, double w, int type, double &top_width,
                                double &wet_per, double &area) {
  top_width = wet_per = area = 0.0;
  if (type == 1) {
    if (y < 0.0) return;
    if (y >= d) {
      wet_per = pi * d;
      area = pi * d * d / 4;
      return;
    }
    const double r = d / 2;
    const double theta = std::acos((r - y) / r);
    top_width = d * std::sin(theta);
    wet_per = theta * d;
    area = r * r * theta - (r - y) * r * std::sin(theta);
  } else if (type == 2) {
    if (y <= 0.0) return;
    const double q = std::min(y / d, 1.0);
    top_width = w * (0.656758295 + 3.13077957 * q - 9.66782176 * q * q + 11.9256017 * q * q * q -
                     5.88560436 * q * q * q * q);
    area = d * w * (-0.0265118802 + 0.850625935 * q + 0.450552317 * q * q - 0.48046422 * q * q * q);
    const double radius = d * (-0.0382820242 + 1.1666329 * q - 1.32389992 * q * q +
                               1.04200851 * q * q * q - 0.526837711 * q * q * q * q);
    wet_per = radius != 0.0 ? area / radius : 0.0;
  } else if (type == 3) {
    if (y < 0.0) {
      top_width = wet_per = w;
      return;
    }
    if (y >= d) {
      wet_per = 2 * d + 2 * w;
      area = d * w;
      return;
    }
    top_width = w;
    wet_per = 2 * y + w;
    area = y * w;
  }
}

double superlink_section_area(int type, double d, double w, double y) {
  if (type != 1 && type != 3) return 0.0;
  double b = 0.0, p = 0.0, a = 0.0;
  superlink_section_geometry(d, y, w, type, b, p, a);
  return a;
}

int superlink_crit_depth(int type, double d, double w, double q, double &yc) {
  q = std::fabs(q);
  if (type == 2) return sl_fail_arch_crit;
  if (type != 1 && type != 3) return 0;
  if (q < flow_eps) {
    yc = 0.0;
    return 0;
  }
  if (type == 3) {
    yc = std::cbrt((q / w) * (q / w) / sl_gravity);
    return 0;
  }
  return circular_critical(d, q, yc) ? 0 : sl_fail_crit;
}

int superlink_norm_depth(int type, double d, double w, double n, double q, double s0, double &yn) {
  q = std::fabs(q);
  s0 = std::fabs(s0);
  if (type == 2) return sl_fail_arch_norm;
  if (type != 1 && type != 3) return 0;
  if (q < flow_eps) {
    yn = 0.0;
    return 0;
  }
  // A flat pipe carries no uniform flow: its normal depth is the full section.
  if (s0 < slope_eps) {
    yn = d;
    return 0;
  }
  if (type == 1) return circular_normal(d, n, q, s0, yn) ? 0 : sl_fail_norm_circular;
  return rectangular_normal(d, w, n, q, s0, yn) ? 0 : sl_fail_norm_rectangular;
}

void print_depth_failure(int code) {
  switch (code) {
    case sl_fail_arch_crit:
      std::printf("arch culverts not yet supported in subroutine superlink_crit_calc() \n");
      std::printf("program terminated\n");
      break;
    case sl_fail_crit:
      std::printf("no convergence in culvert critical depth routine\n");
      std::printf("program terminated.\n");
      break;
    case sl_fail_arch_norm:
      std::printf("arch culverts not yet supported in subroutine superlink_norm_calc() \n");
      std::printf("program terminated\n");
      break;
    case sl_fail_norm_circular:
      std::printf("no convergence in culvert normal depth routine\n");
      std::printf("program terminated.\n");
      break;
    case sl_fail_norm_rectangular:
      warn_printf(
          "WARNING NO CONVERGENCE IN NORMCALC!!!\n"
          "AFTER 250 ITERATIONS.  PROGRAM WILL\n"
          "FAIL.  CHECK OUTLET SLOPE.  MUST BE\n"
          "POSITIVE AND SUBCRITICAL.\n");
      break;
    default:
      break;
  }
}

int superlink_crit_calc(int type, double d, double w, double q, double &yc) {
  const int code = superlink_crit_depth(type, d, w, q, yc);
  print_depth_failure(code);
  return code == 0 ? 0 : -1;
}

int superlink_norm_calc(int type, double d, double w, double n, double q, double s0, double &yn) {
  const int code = superlink_norm_depth(type, d, w, n, q, s0, yn);
  print_depth_failure(code);
  return code == 0 ? 0 : -1;
}

double superlink_inlet_capture(double y, double grate_side, double grate_dia) {
  if (!(y > 0.0)) return 0.0;
  const double depth = ft_per_m * y;
  const double length = 3 * ft_per_m * grate_side;  // three sides of the grate
  const double opening = 0.785 * grate_dia * grate_dia * ft2_per_m2;
  const double weir = weir_coef * length * std::pow(depth, 1.5);
  const double orifice = orifice_coef * opening * std::sqrt(2 * 32.2 * depth);
  double cfs = 0.0;
  if (depth <= weir_limit_ft)
    cfs = weir;
  else if (depth >= orifice_limit_ft)
    cfs = orifice;
  else
    cfs = std::min(weir, orifice);
  return cfs * m3_per_ft3;
}

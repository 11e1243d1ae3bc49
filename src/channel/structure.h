// Element formulas of hydraulic structures: weirs, sag weirs, culverts with
// their barrel geometry, critical depth and short-culvert root finder.
#pragma once

#include <functional>

#include "channel/channel.h"

constexpr double structure_failure = -9999.99;  // failure value of culverts and the root finder

// Barrel shapes of culverts.
enum class barrel_shape { circle, oval, box };

struct barrel_section {
  double area = 0.0;       // m2
  double perimeter = 0.0;  // wetted perimeter, m
  double top_width = 0.0;  // m
};

struct culvert_result {
  double q = 0.0;      // discharge, m3/s, negative against the link
  int regime = 0;      // flow-regime code, negative for reverse flow
  double depth = 0.0;  // depth output, m
  double area = 0.0;   // area output, m2
};

// Discharge over a weir or sag weir from upstream level a and downstream level b (m).
double weir_flow(const structure_element &e, double a, double b);
double sag_weir_flow(const structure_element &e, double a, double b);
// Culvert discharge; q is structure_failure after a printed failure. `number`
// is the element number the messages name.
culvert_result culv_flow(const structure_element &e, int number, double a, double b);
barrel_section culvert_barrel_geometry(double d, double y, double b, barrel_shape shape);
// Area of a circular segment of depth y in a barrel of diameter d.
double culvert_flow_area(double d, double y);
// Critical depth of a circular barrel into yc; false (code 122 set, yc
// untouched) when the iteration does not converge.
bool crit_calc(double d, double q, double &yc);
// Root of f between q1 and q2 to tolerance tol, or structure_failure.
double zbrent(const std::function<double(double)> &f, double q1, double q2, double tol);
// Residual of the hydraulically short culvert for trial discharge q.
double short_culvert_residual(double q, double d, double ce, double e);

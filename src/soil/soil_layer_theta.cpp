// Water content of the soil-constituent layers from the soil stores of the
// redistribution and multi-layer models: redist_layer_theta and
// multi_layer_theta.
#include "soil/soil.h"

#include <algorithm>

namespace {

// Turns the water held in an upper store ua and a lower store ub into a water content per
// constituent layer, counting any part of a layer below the water table as full at the porosity.
// redist_layer_theta answers for one layer j and, with a table, hands the layers below the first
// to layer_with_table; multi_layer_theta fills theta and theta_sat for layers 1 to n in one call.
// With three layers, 1 and 2 share ua and 3 takes ub. Neither keeps state between calls.
constexpr double depth_eps = 1e-16;

// Layer between depths top and bottom (m) holding `water` m, saturated below
// the water table at z (m); phi when the table lies above the layer top.
double layer_with_table(double water, double top, double bottom, double z, double phi,
                        double thickness) {
  if (z >= bottom) return water / thickness;
  if (z < top) return phi;
  // With 0.02 m of water between 0.1 and 0.3 m, the table at 0.2 m and phi 0.4, this gives (0.02 +
  // 0.1 * 0.4) / 0.2 = 0.3.
  return (water + (bottom - z) * phi) / thickness;
}

}  // namespace

double redist_layer_theta(int j, int n, double ua, double ub, double l1, double phi, double s,
                          double t_top, double elevgw, double ground, const double *t,
                          int water_table) {
  if (!water_table) {
    // The s - l1 test keeps layer 2 from dividing by an empty lower zone.
    if (j == 1 || (j == 2 && (n == 3 || s - l1 < depth_eps))) return ua / l1;
    return ub / (s - l1);
  }
  const double z = ground - elevgw;  // m below the ground
  if (z <= depth_eps) return phi;
  if (j == 1)
    return (t_top / l1 * ua / 100.0 + std::max(0.0, t_top / 100.0 - z) * phi) / (t_top / 100.0);
  if (j == 2 && (n == 3 || l1 - t_top > depth_eps))
    return layer_with_table((l1 - t_top) / l1 * ua / 100.0, t_top / 100.0, l1 / 100.0, z, phi,
                            t[2]);
  if (j == 2) return layer_with_table(ub / 100.0, l1 / 100.0, s / 100.0, z, phi, t[2]);
  return layer_with_table(ub / 100.0, l1 / 100.0, s / 100.0, z, phi, t[3]);
}

void multi_layer_theta(double ua, double ub, double elevgw, double ground, const double *t,
                       int water_table, const soil_layer_record &soil, int n, double *theta,
                       double *theta_sat) {
  const double phi1 = soil.porosity[1];
  const double phi2 = soil.porosity[2];
  const double z =
      water_table ? (ground - elevgw) * 100.0 : soil.thickness[1] + soil.thickness[2] + 1.0;  // cm
  const double t1 = t[1] * 100.0;
  const double t2 = n >= 2 ? t[2] * 100.0 : 0.0;
  const double t3 = n >= 3 ? t[3] * 100.0 : 0.0;
  for (int j = 1; j <= n; ++j) theta_sat[j] = (j == 1 || (j == 2 && n == 3)) ? phi1 : phi2;
  // A table above the ground would otherwise make t1 - z exceed the layer and give more than phi1.
  if (z <= depth_eps) {
    for (int j = 1; j <= n; ++j) theta[j] = theta_sat[j];
    return;
  }
  if (n == 2) {
    theta[1] = (ua + std::max(0.0, t1 - z) * phi1) / t1;
  } else if (z > t1 + t2) {
    theta[1] = ua * t[1] / (t[1] + t[2]) / t1;
  } else if (z < t1) {
    theta[1] = (ua + (t1 - z) * phi1) / t1;
  } else {
    // The table lies in layer 2, so ua is spread over the depth z: 3 cm over z = 15 gives 0.2.
    theta[1] = ua * t[1] * 100.0 / z / t1;
  }
  if (n < 2) return;
  if (n == 3) {
    if (z < t1)
      theta[2] = phi1;
    else if (z < t1 + t2)
      theta[2] = ((z - t1) * ua / z + (t1 + t2 - z) * phi1) / t2;
    else
      theta[2] = ua / (t1 + t2);
    if (z < t1 + t2)
      theta[3] = phi2;
    else if (z < t1 + t2 + t3)
      theta[3] = ((t1 + t2 + t3 - z) * phi2 + ub) / t3;
    else
      theta[3] = ub / t3;
    return;
  }
  if (z < t1)
    theta[2] = phi2;
  else if (z < t1 + t2)
    theta[2] = ((t1 + t2 - z) * phi2 + ub) / t2;
  else
    theta[2] = ub / t2;
}

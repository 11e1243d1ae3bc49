// Channel bed load of the sand classes: chan_bed_load adds the sand the
// cells gave each node, computes every node's transport rate by Yang's unit
// stream power relation, moves sand from node to node (into lakes, past
// structures and out through the outlet) up to that rate and derives the
// bed of the erodible trapezoid nodes. Also the helpers yang_sand_rate,
// sand_fall_velocity, section_table_area_perimeter, trapezoid_bed_elevation
// and outlet_node.
#include "transport/sediment.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double water_weight_kn = 9810.0;  // unit weight of water used by Yang's relation, N/m3
constexpr double sand_weight_ppm = 2.59965e10;  // 2.65 x 9810 x 1e6: ppm by weight to m3
constexpr double submerged_g = 16.1865;         // (2.65 - 1) x 9.81, m/s2
constexpr double third = 0.33333333;

bool is_shape_link(int ltype) {
  return (ltype & link_section_bits) && !(ltype & link_overtaken) && !(ltype & link_lake) &&
         !(ltype & link_structure);
}

// Links whose sand pass 2 moves: erodible trapezoid or break-point links
// that are routed.
bool moves_sand(int ltype) {
  return (ltype & link_erodible) && (ltype & (link_trapezoid | link_breakpoint)) &&
         sed_routed_link(ltype);
}

double surface(const channel_network &net, int node, int link) {
  return net.bel[node][link] + net.chan_depth[node][link];
}

// Bed slope of the node's own reach: from the node's mid-reach bed to the
// end point of the reach (the section links keep it after their last node).
double own_bed_slope(const channel_network &net, int node, int link) {
  const int n = net.nx[link];
  if (node > 1) return (net.bel[node - 1][link] - net.bel[node][link]) / net.dx[link];
  if (n != net.og_nx1[link] || !(net.ltype[link] & link_section_bits)) return 0.0;
  return (net.bel[node][link] - net.bel[node + 1][link]) / (0.5 * net.dx[link]);
}

int lake_of_link(const channel_network &net, int link) {
  const int k = net.lake2link != nullptr ? net.lake2link[link] : 0;
  return k >= 1 && k <= net.num_lakes ? k : 0;
}

// Water-surface slope driving the sand at node j of link i; `previous` is
// the slope of the node before it in the same link.
double node_slope(const channel_network &net, int i, int j, double previous) {
  const int n = net.nx[i];
  const double dx = net.dx[i];
  if (j < n) return (surface(net, j, i) - surface(net, j + 1, i)) / dx;
  if (i == net.links) return own_bed_slope(net, j, i);
  const int ds = net.dslink[i];
  if (ds < 1 || ds > net.links) return 0.0;
  const int t = net.ltype[ds];
  if (is_shape_link(t))
    return (surface(net, j, i) - surface(net, 1, ds)) / ((dx + net.dx[ds]) * 0.5);
  if (sed_lake_link(t)) {
    const int k = lake_of_link(net, ds);
    return k > 0 ? (surface(net, j, i) - net.lake_elev[k]) / (2.0 * dx) : 0.0;
  }
  return j > 1 ? previous : own_bed_slope(net, j, i);
}

struct sand_props {
  double d = 0.0;   // diameter, m
  double w = 0.0;   // fall velocity, m/s
  double nu = 0.0;  // kinematic viscosity, m2/s
};

// Pass 1: the lateral sand and the transport rate of every routed node.
void transport_rates(model_state &s, const sand_props &sp) {
  channel_network &net = s.chan;
  chan_sed_arrays &a = s.chan_sed;
  const int nf = s.num_fine_classes, ns = s.num_sand_classes;
  for (int i = 1; i <= net.links; ++i) {
    if (!sed_routed_link(net.ltype[i])) continue;
    double area = 0.0, perimeter = 0.0, slope = 0.0;
    for (int j = 1; j <= net.nx[i]; ++j) {
      double &rate = a.bed_rate[node_address(net, i, j)];
      // A dry node keeps the sand it is given; nothing moves there.
      for (int p = 1; p <= ns; ++p) {
        const double v = a.qlat_sed[j][i][s.sed_class[nf + p]];
        a.ch_sand_vol[j][i][p] += v;
        a.sand_lateral_vol[p] += v;
        a.sand_lateral_vol[0] += v;
      }
      const double h = net.chan_depth[j][i];
      if (h < sed_eps) {
        rate = 0.0;
        continue;
      }
      if (net.ltype[i] & link_trapezoid) {
        const double b = net.bottom[j][i], z = net.sslope[j][i];
        area = z * h * h + b * h;
        perimeter = 2.0 * h * std::sqrt(z * z + 1.0) + b;
      } else if (net.ltype[i] & link_breakpoint) {
        section_table_area_perimeter(net, j, i, h, area, perimeter);
      }
      const double r = perimeter > sed_eps ? area / perimeter : 0.0;
      slope = node_slope(net, i, j, slope);
      rate = yang_sand_rate(r, slope, net.qp[j][i], area, sp.d, sp.w, sp.nu);
      if (std::isnan(rate)) {
        std::printf("bed load NaN\n");
        rate = 0.0;
      }
    }
  }
}

// Moves up to cap of sand from one node's positions to another (to=null:
// out of the network), bed material last; records the node's fluxes.
void move_sand(model_state &s, double *from, double *to, double *flux_row, double cap, double sign,
               double dt, double *lake_positions) {
  const int nf = s.num_fine_classes, ns = s.num_sand_classes;
  for (int p = 1; p <= ns + 1; ++p) {
    const double m = std::max(std::min(cap, from[p]), 0.0);
    cap -= m;
    from[p] -= m;
    if (to != nullptr) to[p] += m;
    if (lake_positions != nullptr) {
      lake_positions[p] += m;
      lake_positions[0] += m;
    }
    flux_row[nf + p] = sign * m / dt;
  }
}

void to_lake_bed(chan_sed_arrays &a, int lake, double before) {
  const double m = a.lake_depo_vol[lake][0] - before;
  for (double *v : {a.tot_lake_depo_in, a.event_lake_depo_in})
    if (v != nullptr) {
      v[lake] += m;
      v[0] += m;
    }
}

// Downstream move from node j of link i.
void move_down(model_state &s, int i, int j, double cap, double dt, double *flux) {
  channel_network &net = s.chan;
  chan_sed_arrays &a = s.chan_sed;
  double *from = a.ch_sand_vol[j][i];
  if (j < net.nx[i])
    return move_sand(s, from, a.ch_sand_vol[j + 1][i], flux, cap, 1.0, dt, nullptr);
  if (i == net.links) {
    move_sand(s, from, nullptr, flux, cap, 1.0, dt, nullptr);
    for (int p = 1; p <= s.num_sand_classes + 1; ++p) {
      a.sand_outlet_rate[p] += flux[s.num_fine_classes + p];
      a.sand_outlet_rate[0] += flux[s.num_fine_classes + p];
    }
    return;
  }
  const int ds = net.dslink[i];
  if (sed_lake_link(net.ltype[ds])) {
    const int k = lake_of_link(net, ds);
    if (k == 0 || a.lake_depo_vol == nullptr) return;
    const double before = a.lake_depo_vol[k][0];
    move_sand(s, from, nullptr, flux, cap, 1.0, dt, a.lake_depo_vol[k]);
    return to_lake_bed(a, k, before);
  }
  double *into = a.ch_sand_vol[1][ds];
  move_sand(s, from, into, flux, cap, 1.0, dt, nullptr);
  if (!(net.ltype[ds] & link_structure)) return;
  // Sand passes a structure within the step, to the link below it, a lake
  // or out of the network.
  const int d2 = net.dslink[ds];
  double *target =
      d2 >= 1 && d2 <= net.links && !sed_lake_link(net.ltype[d2]) ? a.ch_sand_vol[1][d2] : nullptr;
  const int k = d2 >= 1 && d2 <= net.links ? lake_of_link(net, d2) : 0;
  const double before = k > 0 && a.lake_depo_vol != nullptr ? a.lake_depo_vol[k][0] : 0.0;
  for (int p = 1; p <= s.num_sand_classes + 1; ++p) {
    const double m = into[p];
    into[p] = 0.0;
    if (target != nullptr) {
      target[p] += m;
    } else if (k > 0 && a.lake_depo_vol != nullptr) {
      a.lake_depo_vol[k][p] += m;
      a.lake_depo_vol[k][0] += m;
    } else if (d2 == 0) {
      a.sand_outlet_rate[p] += m / dt;
      a.sand_outlet_rate[0] += m / dt;
    } else {
      into[p] = m;  // no route past the structure: the sand stays above it
    }
  }
  if (k > 0 && a.lake_depo_vol != nullptr) to_lake_bed(a, k, before);
}

// Upstream move into node j of link i.
void move_up(model_state &s, int i, int j, double cap, double dt, double *flux) {
  channel_network &net = s.chan;
  chan_sed_arrays &a = s.chan_sed;
  double *to = a.ch_sand_vol[j][i];
  auto dry = [&net](int node, int link) { return net.chan_depth[node][link] < sed_eps; };
  if (j < net.nx[i]) {
    if (!dry(j + 1, i)) move_sand(s, a.ch_sand_vol[j + 1][i], to, flux, cap, -1.0, dt, nullptr);
    return;
  }
  if (i == net.links) return;
  const int ds = net.dslink[i];
  if (sed_lake_link(net.ltype[ds])) return;
  if (net.ltype[ds] & link_structure) {
    const int d2 = net.dslink[ds];
    if (d2 < 1 || d2 > net.links || sed_lake_link(net.ltype[d2])) return;
    if (d2 == net.links && outlet_node(net) == 1) return;  // node 1 of d2 is the outlet node
    if (!dry(1, d2)) move_sand(s, a.ch_sand_vol[1][d2], to, flux, cap, -1.0, dt, nullptr);
    return;
  }
  if (!dry(1, ds)) move_sand(s, a.ch_sand_vol[1][ds], to, flux, cap, -1.0, dt, nullptr);
}

// Pass 2 and pass 3: the sand moves and each node's total.
void move_all_sand(model_state &s, double dt) {
  channel_network &net = s.chan;
  chan_sed_arrays &a = s.chan_sed;
  const int nf = s.num_fine_classes, ns = s.num_sand_classes;
  for (int i = 1; i <= net.links; ++i) {
    if (!moves_sand(net.ltype[i])) continue;
    for (int j = 1; j <= net.nx[i]; ++j) {
      double *flux = a.qsmax[node_address(net, i, j)];
      for (int p = 1; p <= ns + 1; ++p) flux[nf + p] = 0.0;
      const double r = a.bed_rate[node_address(net, i, j)];
      const double cap = std::fabs(r) * dt;
      if (r > sed_eps && net.chan_depth[j][i] >= sed_eps) move_down(s, i, j, cap, dt, flux);
      if (r < -sed_eps) move_up(s, i, j, cap, dt, flux);
    }
  }
  for (int i = 1; i <= net.links; ++i) {
    if (!moves_sand(net.ltype[i])) continue;
    for (int j = 1; j <= net.nx[i]; ++j) {
      double *v = a.ch_sand_vol[j][i];
      v[0] = 0.0;
      for (int p = 1; p <= ns + 1; ++p) v[0] += v[p];
    }
  }
}

// Pass 4: the bed of every erodible trapezoid node from its sand.
void bed_elevations(model_state &s) {
  channel_network &net = s.chan;
  chan_sed_arrays &a = s.chan_sed;
  const double phi = s.run_params.sed_porosity;
  for (int i = 1; i <= net.links; ++i) {
    const int t = net.ltype[i];
    if (!moves_sand(t) || !(t & link_trapezoid) || (t & link_breakpoint)) continue;
    for (int j = 1; j <= net.nx[i]; ++j)
      a.new_bel[j][i] =
          trapezoid_bed_elevation(a.ch_sand_vol[j][i][0], a.org_bel[j][i], net.bottom[j][i],
                                  net.sslope[j][i], net.max_eros[j][i], net.dx[i], phi);
  }
}

bool make_rate_array(model_state &s) {
  chan_sed_arrays &a = s.chan_sed;
  if (a.bed_rate != nullptr) return true;
  const channel_network &net = s.chan;
  alloc_vector_named(&a.bed_rate, (net.links + 1) * net.node_stride + 2, "bed_rate");
  if (a.bed_rate != nullptr) return true;
  raise_explained("Error: the channel bed load has no work array; the run stops.\n");
  return false;
}

}  // namespace

double sand_fall_velocity(double d, double nu) {
  const double dstar = std::pow(submerged_g / (nu * nu), third) * d;
  return (std::sqrt(0.0139 * dstar * dstar * dstar + 1.0) - 1.0) * 8.0 * nu / d;
}

double yang_sand_rate(double r, double s, double q, double a, double d, double w, double nu) {
  if (!(d > 0.0 && w > 0.0 && nu > 0.0)) return 0.0;
  const double slope = std::fabs(s);
  const double drive = r * water_weight_kn * slope;
  const double ustar = drive > sed_eps ? std::sqrt(drive / 1000.0) : 0.0;  // shear velocity, m/s
  const double x = ustar * d / nu;
  if (x < 1.2) return 0.0;
  const double vcw = x < 70.0 ? 2.5 / (std::log10(x) - 0.06) + 0.66 : 2.05;  // critical V / w
  const double v = a > sed_eps ? std::fabs(q / a) : 0.0;
  if (vcw > v / w) return 0.0;
  const double power = v * slope / w - slope * vcw;  // excess unit stream power over w
  if (!(power > 0.0)) return 0.0;
  const double rw = std::log10(w * d / nu);
  const double ru = std::log10(ustar / w);
  const double log_ct =
      5.435 - 0.286 * rw - 0.457 * ru + (1.799 - 0.409 * rw - 0.314 * ru) * std::log10(power);
  const double ct = std::pow(10.0, log_ct);  // ppm by weight
  const double rate = ct * water_weight_kn * std::fabs(q) / sand_weight_ppm;
  return q < -sed_eps ? -rate : rate;
}

void section_table_area_perimeter(const channel_network &net, int node, int link, double depth,
                                  double &area, double &perimeter) {
  const int t = net.table_num[node][link];
  const double step = net.ht_spc[t];
  const int n = net.numhts[t];
  area = perimeter = 0.0;
  if (t < 1 || n < 1 || !(step > 0.0)) return;
  // The hydraulic radius takes the wetted perimeter of the table.
  double **xa = net.xarea, **xp = net.xp;
  if (depth < step) {
    const double f = std::pow(depth / step, 1.6666666666666667);
    area = xa[t][1] * f;
    perimeter = xp[t][1] * f;
    return;
  }
  int lo, hi;
  double u;
  if (depth >= n * step) {
    lo = std::max(n - 1, 1);
    hi = n;
    u = n > 1 ? 1.0 + (depth - n * step) / step : depth / step;
  } else {
    lo = static_cast<int>(depth / step);
    hi = std::min(lo + 1, n);
    u = (depth - lo * step) / step;
  }
  area = xa[t][lo] + (xa[t][hi] - xa[t][lo]) * u;
  perimeter = xp[t][lo] + (xp[t][hi] - xp[t][lo]) * u;
}

double trapezoid_bed_elevation(double sand, double org_bel, double bottom, double side,
                               double max_eros, double dx, double porosity) {
  const double solid = dx * (1.0 - porosity);
  if (!(solid > 0.0)) return org_bel;
  const double start = bottom * max_eros * solid;  // the erodible layer the node starts with
  const double change = (sand - start) / solid;    // cross-section area of the bed change, m2
  if (change >= 0.0) {
    // Deposition fills the trapezoid from its bottom: z y^2 + b y = change.
    if (side > sed_eps)
      return org_bel + (-bottom + std::sqrt(bottom * bottom + 4.0 * side * change)) / (2.0 * side);
    return bottom > sed_eps ? org_bel + change / bottom : org_bel;
  }
  // Erosion lowers the bottom width through the erodible layer.
  if (!(bottom > sed_eps)) return org_bel;
  return std::max(org_bel + change / bottom, org_bel - max_eros);
}

int outlet_node(const channel_network &net) {
  if (net.links < 1) return 0;
  const int t = net.ltype[net.links];
  return (t & (link_lake | link_structure)) ? 1 : net.nx[net.links];
}

void chan_bed_load(model_state &state, double dt) {
  chan_sed_arrays &a = state.chan_sed;
  if (a.ch_sand_vol == nullptr || a.qlat_sed == nullptr || a.qsmax == nullptr || dt <= 0.0) {
    raise_explained("Error: the channel sediment arrays are missing; the run stops.\n");
    return;
  }
  if (!make_rate_array(state)) return;
  sand_props sp;
  sp.nu = state.sed_kinematic_viscosity;
  sp.d = state.run_params.sand_size / 1000.0;
  sp.w = sand_fall_velocity(sp.d, sp.nu);
  for (int p = 0; p <= state.num_sand_classes + 1; ++p) a.sand_outlet_rate[p] = 0.0;
  transport_rates(state, sp);
  move_all_sand(state, dt);
  bed_elevations(state);
}

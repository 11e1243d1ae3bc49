// Partitioning of the sediment-bound constituents: split_attached divides a
// water body's total mass between the water and the suspended fine classes
// by a linear partition coefficient; partition_cell_contam,
// partition_stream_contam and partition_lake_contam apply it to every land
// cell, routed node and lake; eroded_attached_conc and top_soil_state give
// the attached concentration of the soil that erosion takes.
#include <cmath>
#include <cstdio>

#include "transport/sed_contam.h"

namespace {

constexpr double kd_scale = 1e-6;      // Kd x 1e-6 x (mg/L) is dimensionless
constexpr double soil_density = 2.65;  // dry soil, g/cm3
constexpr int max_classes = 64;        // classes one split holds on the stack

// Falls back in order: a positive surface moisture, then the initial moisture, then 0 when neither
// table exists. A stored surface moisture of 0 therefore also yields the initial value.
double moisture_of(const model_state &s, int j) {
  if (s.surface_moisture != nullptr && s.surface_moisture[j] > 0.0) return s.surface_moisture[j];
  return s.theta_init != nullptr ? s.theta_init[j] : 0.0;
}

}  // namespace

// Needs two passes, since each fraction divides by 1 + p, with p summed over all fine classes. V
// must be above zero; the callers here skip dry cells and nodes first. With kd 10000 and two fine
// classes at 50 and 150 mg/L, p = 0.5 + 1.5 = 2, so f is 1/6 and 1/2 and the dissolved fraction
// 1/3.
double split_attached(double kd, double V, const double *S, double T, int n, const int *sand,
                      const double *density, double *f, double *q, double *css) {
  double p = 0.0;
  css[0] = 0.0;
  for (int c = 1; c <= n; ++c) {
    // g/m3 equals mg/L, so no factor is needed. Sand gets its concentration here too, but the skip
    // below keeps it out of css[0] and p.
    css[c] = S[c] * density[c] / V;
    if (sand[c]) continue;
    css[0] += css[c];
    p += kd * kd_scale * css[c];
  }
  f[0] = q[0] = 0.0;
  for (int c = 1; c <= n; ++c) {
    f[c] = sand[c] ? 0.0 : kd * kd_scale * css[c] / (1.0 + p);
    // A class with practically no volume gets 0 instead of a division by nearly nothing.
    q[c] = S[c] > con_eps ? f[c] * T / S[c] : 0.0;
    if (std::isnan(q[c])) std::printf("bad number");
    f[0] += f[c];
    q[0] += q[c];
  }
  return 1.0 - f[0];
}

// Mass and fraction are chosen separately: the layered soil store may supply the mass while the
// fraction is still computed below, because its own split is used only when that store is sized
// for this grid.
void top_soil_state(const model_state &s, int i, int j, double &mass, double &fd) {
  const constituent_state &c = s.con;
  if (s.soil_constituents_on && s.soil_mass.plane_count >= i) {
    mass = s.soil_mass.planes[i][j][1];
    if (s.soil_con_store.num_cells == s.num_cells && c.soil_fd != nullptr) {
      fd = c.soil_fd[i][j][1];
      return;
    }
  } else {
    mass = c.ov_con_land_mass != nullptr ? c.ov_con_land_mass[i][j] : 0.0;
  }
  // Before the soil step has split it: the layer's own split at its moisture.
  const double theta = moisture_of(s, j);
  const double phi = s.soil_porosity != nullptr ? s.soil_porosity[j] : 0.0;
  // A per-cell coefficient row takes precedence over the constituent's single value; with neither,
  // kd is 0 and everything counts as dissolved.
  const double kd = s.con_soil_partition.width >= s.num_cells ? s.con_soil_partition.row(i)[j]
                    : s.water_soil_partition_coef.count >= i  ? s.water_soil_partition_coef[i]
                                                              : 0.0;
  const double d = (1.0 - phi) * kd * soil_density + theta;
  // With porosity 0.4, kd 2 and moisture 0.3, d = 0.6 x 2 x 2.65 + 0.3 = 3.48 and fd is about
  // 0.086. A dry layer with kd 0 would give 0/0, hence the 1.
  fd = d > con_eps ? theta / d : 1.0;
}

double eroded_attached_conc(const model_state &s, int i, int j) {
  double fine = 0.0;
  for (int c = 1; c <= s.num_sed_classes; ++c)
    if (!s.sed_sand[c]) fine += s.sed_fract[j][c][1];
  const double phi = s.soil_porosity != nullptr ? s.soil_porosity[j] : 0.0;
  // Solid volume in m3; the 100 turns the layer depth from cm to m. A 2 cm layer on a 100 m cell
  // is 200 m3, and with a fine share of 0.4 and porosity 0.5 it holds 40 m3 of fine solids.
  const double solids =
      fine * (s.mixing_layer_depth_cm * s.cell_size * s.cell_size / 100.0) * (1.0 - phi);
  // A parent soil without fine classes gives its sediment no attached mass.
  if (!(solids > con_eps)) return 0.0;
  double mass = 0.0, fd = 1.0;
  top_soil_state(s, i, j, mass, fd);
  const double conc = mass * (1.0 - fd) / solids;
  // The comparison also turns a result that is not a number into 0.
  return conc > 0.0 ? conc : 0.0;
}

void partition_cell_contam(model_state &s, int i, double **S) {
  constituent_state &c = s.con;
  const int n = c.classes;
  const double kd = s.water_soil_partition_coef.count >= i ? s.water_soil_partition_coef[i] : 0.0;
  const double area = s.cell_size * s.cell_size;
  for (int j = 1; j <= c.cells; ++j) {
    if (con_lake_cell(s, j)) continue;
    // Cleared before the depth test so that a dry cell shows no suspended concentration; its
    // fractions and per-class values stay as they were.
    s.ov_sed_conc[j][0] = 0.0;
    if (!(s.ov_depth[j] > con_eps)) continue;
    c.ov_cell_fraction_dissolved[i][j] = split_attached(
        kd, area * s.ov_depth[j], S[j], c.ov_tot_cell_mass[i][j], n, s.sed_sand, s.particle_density,
        c.ov_sed_fract_attached[i][j], c.ov_sed_contam_cell_conc[i][j], s.ov_sed_conc[j]);
  }
}

void partition_stream_contam(model_state &s, int i) {
  const channel_network &net = s.chan;
  chan_con_arrays &a = s.chan_con;
  chan_sed_arrays &sed = s.chan_sed;
  const int n = s.num_sed_classes;
  // The class count must fit the stack buffer S, which has one extra element because classes count
  // from 1.
  if (n > max_classes || sed.ch_wash_vol == nullptr || sed.chan_sed_conc == nullptr) return;
  double S[max_classes + 1];
  for (int l = 1; l <= net.links; ++l) {
    if (!is_routed_link(net.ltype[l])) continue;
    for (int k = 1; k <= net.nx[l]; ++k) {
      const double v = net.area[k][l] * net.dx[l];
      if (!(v > con_eps)) continue;
      for (int c = 0; c <= n; ++c) S[c] = 0.0;
      // ch_wash_vol is indexed by fine position, S by class number, so sed_class maps one to the
      // other. Sand classes stay at the zero set just above.
      for (int p = 1; p <= s.num_fine_classes; ++p) S[s.sed_class[p]] = sed.ch_wash_vol[k][l][p];
      const int addr = node_address(net, l, k);
      a.chan_node_fraction_dissolved[i][addr] =
          split_attached(a.chan_soil_water_partition[i], v, S, a.chan_tot_node_mass[i][addr], n,
                         s.sed_sand, s.particle_density, a.chan_sed_fract_attached[i][addr],
                         a.chan_sed_contam_node_conc[i][addr], sed.chan_sed_conc[addr]);
    }
  }
}

// Does the same linear split as split_attached, but starts from the lake's stored concentrations
// instead of deriving them from volumes, so SS_conc_lake must be current before the call.
void partition_lake_contam(model_state &s, int i) {
  chan_con_arrays &a = s.chan_con;
  const chan_sed_arrays &sed = s.chan_sed;
  if (sed.SS_conc_lake == nullptr || sed.SS_vol_lake == nullptr || a.lake_tot_mass == nullptr)
    return;
  const double kd = s.water_soil_partition_coef.count >= i ? s.water_soil_partition_coef[i] : 0.0;
  for (int l = 1; l <= s.con.lakes; ++l) {
    double p = 0.0;
    for (int j = 1; j <= s.num_fine_classes; ++j) p += kd * kd_scale * sed.SS_conc_lake[l][j];
    double *f = a.lake_sed_fract_attached[i][l], *q = a.lake_sed_contam_conc[i][l];
    f[0] = 0.0;
    for (int j = 1; j <= s.num_fine_classes; ++j) {
      f[j] = kd * kd_scale * sed.SS_conc_lake[l][j] / (1.0 + p);
      f[0] += f[j];
      const double vol = sed.SS_vol_lake[l][j];
      // The lake tables and f follow the fine position j, while q is stored under the class
      // number.
      q[s.sed_class[j]] = vol > con_eps ? f[j] * a.lake_tot_mass[i][l] / vol : 0.0;
    }
    a.lake_fraction_dissolved[i][l] = 1.0 - f[0];
  }
}

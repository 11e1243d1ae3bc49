// Sediment-bound constituents on the land: overland_sed_contam_step moves
// every constituent's attached mass with the overland sediment
// (sed_constituent_update: picked up by erosion from the soil's mixing
// layer, carried across the cell faces and into and out of the lakes,
// returned to the soil by deposition, out through the outlet), splits each
// cell's total between water and sediment and hands the dissolved phase's
// change to the overland transport as its sediment source. Also
// chan_sed_contam_inflow, the attached mass that stream-cell sediment
// carries into a channel node, and settle_attached_mass of the event start.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "transport/sed_contam.h"

namespace {

constexpr int slot_susp = 2;  // vol_sed: suspended in the cell's water

bool ready(const model_state &s) {
  const constituent_state &c = s.con;
  return s.sed_contam_option && c.ready && c.ov_tot_cell_mass != nullptr && s.ov_sed != nullptr &&
         s.ov_sed->ov_sed_vol_eroded != nullptr && s.ov_sed->ov_sed_vol_deposited != nullptr &&
         s.vol_sed != nullptr && s.ov_sed_conc != nullptr && c.classes > 0;
}

void check(double v) {
  if (std::isnan(v)) std::printf("bad number");
}

// Erosion: the eroded volume joins the suspension, carrying the attached
// mass of the soil it came from.
void erode(model_state &s, int i) {
  constituent_state &c = s.con;
  double **eroded = s.ov_sed->ov_sed_vol_eroded;
  for (int j = 1; j <= c.cells; ++j) {
    if (con_lake_cell(s, j)) continue;
    double *susp = c.ov_vol_sed_susp[j];
    for (int k = 1; k <= c.classes; ++k) {
      susp[k] += eroded[j][k];
      if (!s.sed_sand[k]) susp[0] += eroded[j][k];
      if (susp[k] < -con_eps) susp[k] = 0.0;
    }
    if (susp[0] < -con_eps) susp[0] = 0.0;
    const double conc = eroded_attached_conc(s, i, j);
    for (int k = 1; k <= c.classes; ++k) {
      if (s.sed_sand[k]) continue;
      const double m = conc * eroded[j][k];
      if (!(m > con_eps)) continue;
      double &total = c.ov_tot_cell_mass[i][j];
      total += m;
      if (total < 0.0) total = 0.0;
      check(total);
      c.soil_sed_exchange_mass[i][j] -= m;
    }
  }
}

// Attached concentration of fine class m that a face carries: the cell's or,
// for a lake cell, its lake's.
double carried_conc(const model_state &s, int i, int cell, int m) {
  const int lake = con_lake_of(s, cell);
  if (lake > 0 && s.chan_con.lake_sed_contam_conc != nullptr)
    return s.chan_con.lake_sed_contam_conc[i][lake][m];
  return s.con.ov_sed_contam_cell_conc[i][cell][m];
}

// The share of what its faces would carry out that a land cell's attached
// mass can pay. A face carries its source cell's attached concentration
// times the sediment it passes, and a cell that passes on more sediment in
// an interval than it held at the split would give more mass than it has;
// every face out of such a cell then carries the same part, on both sides.
void face_shares(model_state &s, int i) {
  constituent_state &c = s.con;
  double **qsx = s.ov_sed->ov_sed_vol_qsx, **qsy = s.ov_sed->ov_sed_vol_qsy;
  for (int k = 1; k <= c.cells; ++k) {
    c.ov_face_share[k] = 1.0;
    if (con_lake_cell(s, k)) continue;
    const int left = s.leftcon[k], right = s.rightcon[k], up = s.abovecon[k], down = s.belowcon[k];
    double out = 0.0;
    for (int m = 1; m <= c.classes; ++m) {
      if (s.sed_sand[m]) continue;
      double v = 0.0;
      if (left >= 1) v += std::max(-qsx[left][m], 0.0);
      if (right >= 1) v += std::max(qsx[k][m], 0.0);
      if (up >= 1) v += std::max(-qsy[up][m], 0.0);
      if (down >= 1) v += std::max(qsy[k][m], 0.0);
      out += c.ov_sed_contam_cell_conc[i][k][m] * v;
    }
    const double held = std::max(c.ov_tot_cell_mass[i][k], 0.0);
    if (out > held) c.ov_face_share[k] = held / out;
  }
}

double carried_share(const model_state &s, int cell) {
  return con_lake_cell(s, cell) ? 1.0 : s.con.ov_face_share[cell];
}

// One face of cell k with neighbour o: V (m3) moved from k to o when
// positive; books what crossed a lake face to the lake.
void cross(model_state &s, int i, int k, int o, int m, double V) {
  if (o < 1) return;
  constituent_state &c = s.con;
  const double conc = V > 0.0 ? carried_conc(s, i, k, m) * carried_share(s, k)
                              : carried_conc(s, i, o, m) * carried_share(s, o);
  const double moved = conc * V;
  c.ov_tot_cell_mass[i][k] -= moved;
  check(c.ov_tot_cell_mass[i][k]);
  c.ov_vol_sed_susp[k][m] -= V;
  c.ov_vol_sed_susp[k][0] -= V;
  const int lake = con_lake_of(s, o);
  if (lake > 0 && s.chan_con.ov_lake_sed_source != nullptr)
    s.chan_con.ov_lake_sed_source[i][lake] += moved;
}

// Faces of every land cell in the order left, right, upper, lower.
void move_faces(model_state &s, int i) {
  const constituent_state &c = s.con;
  double **qsx = s.ov_sed->ov_sed_vol_qsx, **qsy = s.ov_sed->ov_sed_vol_qsy;
  if (qsx == nullptr || qsy == nullptr || c.ov_face_share == nullptr) return;
  face_shares(s, i);
  for (int k = 1; k <= c.cells; ++k) {
    if (con_lake_cell(s, k)) continue;
    const int left = s.leftcon[k], right = s.rightcon[k], up = s.abovecon[k], down = s.belowcon[k];
    for (int m = 1; m <= c.classes; ++m) {
      if (s.sed_sand[m]) continue;
      if (left >= 1) cross(s, i, k, left, m, -qsx[left][m]);
      if (right >= 1) cross(s, i, k, right, m, qsx[k][m]);
      if (up >= 1) cross(s, i, k, up, m, -qsy[up][m]);
      if (down >= 1) cross(s, i, k, down, m, qsy[k][m]);
    }
  }
}

// Deposition returns the attached mass of the settled volume to the soil,
// no more than the cell holds.
void deposit(model_state &s, int i) {
  constituent_state &c = s.con;
  double **deposited = s.ov_sed->ov_sed_vol_deposited;
  for (int j = 1; j <= c.cells; ++j) {
    if (con_lake_cell(s, j)) continue;
    for (int m = 1; m <= c.classes; ++m) {
      if (s.sed_sand[m]) continue;
      double &total = c.ov_tot_cell_mass[i][j];
      const double k =
          std::min(c.ov_sed_contam_cell_conc[i][j][m] * deposited[j][m], std::max(total, 0.0));
      c.soil_sed_exchange_mass[i][j] += k;
      total -= k;
      check(total);
      double &susp = c.ov_vol_sed_susp[j][m];
      susp -= deposited[j][m];
      if (susp < 0.0) susp = 0.0;
      c.ov_vol_sed_susp[j][0] -= deposited[j][m];
    }
  }
}

void outlet(model_state &s, int i) {
  constituent_state &c = s.con;
  const int o = s.outlet_cell;
  const double *v = s.ov_sed->ov_outlet_sed_vol;
  if (s.chan_routing_on || o < 1 || o > c.cells || v == nullptr) return;
  for (int m = 1; m <= c.classes; ++m) {
    if (s.sed_sand[m]) continue;
    double &total = c.ov_tot_cell_mass[i][o];
    const double out = std::min(c.ov_sed_contam_cell_conc[i][o][m] * v[m], std::max(total, 0.0));
    c.ov_outlet_sed_contam_mass[i][o] += out;
    total -= out;
  }
}

void sed_constituent_update(model_state &s, int i) {
  erode(s, i);
  partition_cell_contam(s, i, s.con.ov_vol_sed_susp);
  move_faces(s, i);
  partition_cell_contam(s, i, s.con.ov_vol_sed_susp);
  deposit(s, i);
  outlet(s, i);
}

// Without soil constituents the land surface takes the soil's share at once.
void settle_land(model_state &s, int i) {
  constituent_state &c = s.con;
  if (s.soil_constituents_on) return;
  for (int j = 1; j <= c.cells; ++j) {
    double &x = c.soil_sed_exchange_mass[i][j];
    c.ov_con_land_mass[i][j] += x;
    if (c.ov_con_land_mass[i][j] < 0.0) c.ov_con_land_mass[i][j] = 0.0;
    x = 0.0;
  }
}

void clear_volumes(model_state &s) {
  ov_sed_record &r = *s.ov_sed;
  const int n = s.con.classes;
  for (double **m :
       {r.ov_sed_vol_eroded, r.ov_sed_vol_deposited, r.ov_sed_vol_qsx, r.ov_sed_vol_qsy})
    if (m != nullptr)
      for (int j = 1; j <= s.con.cells; ++j)
        for (int k = 0; k <= n; ++k) m[j][k] = 0.0;
  if (!s.chan_routing_on && r.ov_outlet_sed_vol != nullptr)
    for (int k = 0; k <= n; ++k) r.ov_outlet_sed_vol[k] = 0.0;
}

}  // namespace

void overland_sed_contam_step(model_state &s) {
  if (!ready(s)) return;
  constituent_state &c = s.con;
  if (!con_clock_due(c.ov_transport_clock, s.sim_time, s.time_eps)) return;
  namespace a = con_acct;
  const int n = c.classes;
  for (int i = 1; i <= c.nc; ++i) {
    for (int j = 1; j <= c.cells; ++j)
      for (int k = 0; k <= n; ++k) c.ov_vol_sed_susp[j][k] = c.ov_sed_vol_susp[j][k];
    sed_constituent_update(s, i);
    for (int j = 1; j <= c.cells; ++j) {
      double *susp = c.ov_sed_vol_susp[j];
      susp[0] = 0.0;
      for (int k = 1; k <= n; ++k) {
        susp[k] = s.vol_sed[j][k][slot_susp];
        if (!s.sed_sand[k]) susp[0] += susp[k];
      }
    }
    partition_cell_contam(s, i, c.ov_sed_vol_susp);
    double out = 0.0;
    for (int j = 1; j <= c.cells; ++j) {
      if (con_lake_cell(s, j)) continue;
      double &total = c.ov_tot_cell_mass[i][j];
      const double d = total * c.ov_cell_fraction_dissolved[i][j];
      double &source = c.ov_cell_sed_source_mass[i][j];
      source += d - s.ov_con_mass[i][j];
      total -= d;
      if (std::isnan(source)) std::printf("Sed source contam %d cell %d NAN", i, j);
      if (s.chan_routing_on) continue;
      out += c.ov_outlet_sed_contam_mass[i][j];
      c.ov_outlet_sed_contam_mass[i][j] = 0.0;
    }
    con_book(s, a::event_ov_sed_out_mass, i, out);
    con_book(s, a::run_ov_sed_out_mass, i, out);
    settle_land(s, i);
  }
  clear_volumes(s);
}

void chan_sed_contam_inflow(model_state &s, int link, int node, int cell, int c, double v_susp,
                            double v_depo) {
  constituent_state &k = s.con;
  chan_con_arrays &a = s.chan_con;
  if (!ready(s) || !s.chan_con_trans || a.chan_qlat_sed_mass == nullptr || s.sed_sand[c]) return;
  const int addr = node_address(s.chan, link, node);
  namespace acc = con_acct;
  for (int i = 1; i <= k.nc; ++i) {
    const double pw = k.ov_sed_contam_cell_conc[i][cell][c] * v_susp;
    const double ps = eroded_attached_conc(s, i, cell) * v_depo;
    k.ov_tot_cell_mass[i][cell] -= pw;
    if (k.ov_tot_cell_mass[i][cell] < 0.0) k.ov_tot_cell_mass[i][cell] = 0.0;
    k.soil_sed_exchange_mass[i][cell] -= ps;
    a.chan_qlat_sed_mass[i][addr][c] += ps + pw;
    a.chan_qlat_sed_mass[i][addr][0] += ps + pw;
    con_book(s, acc::event_chan_sed_in_mass, i, ps + pw);
    con_book(s, acc::run_chan_sed_in_mass, i, ps + pw);
  }
}

void settle_attached_mass(model_state &s) {
  if (!ready(s)) return;
  constituent_state &c = s.con;
  for (int i = 1; i <= c.nc; ++i)
    for (int j = 1; j <= c.cells; ++j)
      for (int m = 1; m <= c.classes; ++m) {
        const double v = s.vol_sed[j][m][slot_susp];
        const double moved = v * c.ov_sed_contam_cell_conc[i][j][m];
        double &total = c.ov_tot_cell_mass[i][j];
        const double taken = moved < total ? moved : total;
        total -= taken;
        c.soil_sed_exchange_mass[i][j] += taken;
        c.ov_sed_contam_cell_conc[i][j][m] = 0.0;
        c.ov_sed_vol_susp[j][m] = 0.0;
      }
  for (int j = 1; j <= c.cells; ++j) c.ov_sed_vol_susp[j][0] = 0.0;
}

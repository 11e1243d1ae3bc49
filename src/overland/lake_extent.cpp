// Lakes of the channel network on the grid: lake_rating_value interpolates
// a lake's rating table, update_lake_extent moves cells in and out of the
// lakes after their volumes change, lake_depth_map shows lake depths.
#include "overland/overland.h"

#include <cmath>
#include <cstdio>

#include "channel/channel.h"
#include "model/model_state.h"

// Turns each lake's volume change since the last update into a new level, area and cell count, and
// moves cells between land and lake to match. update_lake_extent loads one lake into an
// extent_work, hands it to curve_lake or listed_lake depending on whether it has a rating curve,
// then stores the results and makes the final volume the baseline for the next change. Cells that
// join pass through take_cell, which brings in their standing water, constituents and sediment;
// cells that leave pass through release_cell and start dry. lake_mask holds the lake number of a
// cell, 0 for none.
double lake_rating_value(int lake, double x, int n, double **tx, double **ty, int *warned) {
  // n counts intervals, so the table has rows 0 to n. With x0 = 100, x1 = 200 and values 10 and
  // 12, x = 150 gives f = 0.5 and the result 11.
  for (int i = 0; i < n; i++) {
    const double x0 = tx[lake][i], x1 = tx[lake][i + 1];
    if (x0 <= x && x <= x1) {
      // Two rows with the same x would divide by zero; the first row's value is taken.
      if (x1 == x0) return ty[lake][i];
      const double f = (x - x0) / (x1 - x0);
      return (1.0 - f) * ty[lake][i] + f * ty[lake][i + 1];
    }
  }
  // Without a flag the message prints on every miss; with one it prints once.
  if (warned == nullptr || *warned == 0)
    std::printf("Error: something is really messed up with your lake rating curve for lake [%d].\n",
                lake);
  if (warned != nullptr) *warned = 1;
  // A single-row table holds its one value at any other x; a negative n reads no table at all.
  if (n < 1) return n == 0 ? ty[lake][0] : 0.0;
  // Outside the rows: hold the nearer end of the table.
  return x < tx[lake][0] ? ty[lake][0] : ty[lake][n];
}

namespace {

// s and net are references, so cell changes reach the model at once, while v, w and count are
// working copies that update_lake_extent writes back.
struct extent_work {
  model_state &s;
  channel_network &net;
  int lake;
  double v;  // lake volume in hand, m3
  double w;  // change since the last update, m3
  int count;
};

// Entries k count from 1; each holds two grid coordinates, which mask turns into a cell number.
int search_cell(const model_state &s, const channel_network &net, int lake, int k) {
  return s.mask[net.lake_search[lake][1][k]][net.lake_search[lake][2][k]];
}

// The caller lowers x.count. No volume moves here: the lake keeps its water, so the cell must
// start at depth 0 or water would be counted twice.
void release_cell(extent_work &x, int cell, bool curve) {
  channel_network &net = x.net;
  net.lake_mask[cell] = 0;
  net.new_flooded_grid[cell] = -1;
  if (curve)
    std::printf("Removing cell %d from lake %d \n", cell, x.lake);
  else
    std::printf("Removing cell %d from lake\n", cell);
  x.s.ov_depth[cell] = 0.0;
  if (x.s.gw_simulation_on && x.s.gwbound && net.og_gwbound_type)
    x.s.gwbound[cell] = net.og_gwbound_type[cell];
  x.s.lake_cells_changed = 1;
}

// The overland constituent mass of a taken cell joins the lake's inflow mass.
void take_cell_constituents(extent_work &x, int cell) {
  model_state &s = x.s;
  double **inflow = s.chan_con.lake_ov_inflow_mass;
  if (!s.chan_con_trans || inflow == nullptr || s.ov_con_mass == nullptr) return;
  for (int c = 1; c <= s.num_constituents; c++) {
    const double m = s.ov_con_mass[c][cell];
    inflow[c][x.lake] += m;
    // The overland balance counts it as mass into the lakes, kg.
    if (s.con.acct != nullptr) {
      s.con.acct[con_acct::event_ov_lake_mass][c] += m / 1000.0;
      s.con.acct[con_acct::run_ov_lake_mass][c] += m / 1000.0;
    }
    // Cleared once handed over, so the mass is not held by both the cell and the lake.
    s.ov_con_mass[c][cell] = 0.0;
    if (s.ov_con_conc != nullptr) s.ov_con_conc[c][cell] = 0.0;
  }
}

// Suspended sediment of a taken cell: fine classes join the lake; sand
// settles on the cell, now the lake bed, so it is counted once.
void take_cell_sediment(extent_work &x, int cell) {
  model_state &s = x.s;
  double **to_lake = s.chan_sed.sed_vol_overland_to_lake;
  if (!s.chan_sediment_on || s.vol_sed == nullptr || to_lake == nullptr) return;
  for (int k = 1; k <= s.num_sed_classes; k++) {
    double *v = s.vol_sed[cell][k];
    if (s.sed_sand != nullptr && s.sed_sand[k] == 1)
      v[3] += v[2];
    else
      to_lake[x.lake][k] += v[2];
    v[2] = 0.0;
  }
}

// The caller sets lake_mask and raises x.count. Only water deeper than threshold is added to the
// lake.
void take_cell(extent_work &x, int cell, double threshold, bool curve) {
  channel_network &net = x.net;
  net.new_flooded_grid[cell] = 1;
  // release_cell puts the og_gwbound_type value back when the cell leaves.
  if (x.s.gw_simulation_on && x.s.gwbound) x.s.gwbound[cell] = 7;
  const double depth = x.s.ov_depth[cell];
  if (depth > threshold) {
    // A depth of 0.02 m on a 10 m cell adds 2 m3.
    const double dx = x.s.cell_size, v = dx * depth * dx;
    net.lake_in_dv[x.lake] += v;
    x.v += v;
    // A listed lake must still spend this water on raising its level; a curve lake reads its level
    // from the volume instead.
    if (!curve) x.w += v;
    take_cell_constituents(x, cell);
    take_cell_sediment(x, cell);
  }
  std::printf("Lake %d is taking cell %d with depth %lf\n", x.lake, cell, depth);
  x.s.ov_depth[cell] = 0.0;
  x.s.lake_cells_changed = 1;
}

// Level and area come from the volume before any cell is taken, so water gained from cells in this
// call raises x.v but not these two.
void curve_lake(extent_work &x, double &level, double &area) {
  channel_network &net = x.net;
  const int l = x.lake, n = net.numrate[l];
  level = lake_rating_value(l, x.v, n, net.lake_rate_volume, net.lake_rate_elev,
                            &x.s.lake_rating_warned);
  area = lake_rating_value(l, x.v, n, net.lake_rate_volume, net.lake_rate_area,
                           &x.s.lake_rating_warned);
  // A static lake changes level and area but keeps its cells.
  if (net.yes_static_lake[l]) return;
  if (x.w < 0.0) {
    for (int k = 1; k <= net.numpts[l]; k++) {
      const int m = search_cell(x.s, net, l, k);
      // Every entry is tested against the level, so the order of the list does not matter here,
      // unlike in listed_lake.
      if (net.lake_mask[m] != l || x.s.ground_elev[m] <= level) continue;
      release_cell(x, m, true);
      x.count--;
    }
  } else {
    for (int k = 1; k <= net.numpts[l]; k++) {
      const int m = search_cell(x.s, net, l, k);
      if (net.lake_mask[m] != 0 || level - x.s.ground_elev[m] <= 1e-7) continue;
      // Marked at once, so a cell listed twice is taken only once.
      net.lake_mask[m] = l;
      take_cell(x, m, 1e-16, true);
      x.count++;
    }
  }
}

void extent_warning(extent_work &x, int k) {
  // The flag is shared by all lakes: once one has warned, the others stay silent.
  if (x.s.lake_extent_warned) return;
  const channel_network &net = x.net;
  char text[512];
  std::snprintf(text, sizeof text,
                "Warning: Lake #%d has reached your specified maximum areal extent\n"
                "This likely means you should increase the maximum water surface elevation\n"
                "The last grid cell coordinates defined in your input file are: [%d][%d] \n",
                x.lake, net.lake_search[x.lake][1][k], net.lake_search[x.lake][2][k]);
  std::fputs(text, stdout);
  note_run_warning(text);
  if (x.s.summary_file.file) std::fprintf(x.s.summary_file.file, "\n%s\n", text);
  x.s.lake_extent_warned = 1;
}

// The lake is taken to be the first x.count entries of its list, so the list has to run from low
// to high ground: growth takes entry count + 1, shrinkage gives up entry count.
void listed_lake(extent_work &x, double &level, double &area) {
  channel_network &net = x.net;
  const int l = x.lake, np = net.numpts[l];
  const double cell_area = x.s.cell_size * x.s.cell_size;
  level = net.lake_elev[l];
  area = net.lake_area[l];
  if (x.w < 0.0) {
    while (x.count >= 1) {
      const int m = search_cell(x.s, net, l, x.count);
      const double d = level - x.s.ground_elev[m];
      // With w = -50 m3 over 1000 m2 the level must fall 0.05 m. If the highest cell lies 0.2 m
      // down, the fall ends above it; if 0.03 m down, the cell is released, 30 m3 is accounted for
      // and -20 m3 carries on over the smaller area.
      if (area > 0.0 && std::fabs(x.w / area) < d) {
        level -= std::fabs(x.w / area);
        break;
      }
      release_cell(x, m, false);
      x.w += d * area;
      level = x.s.ground_elev[m];
      x.count--;
      if (x.w >= 0.0) break;
      area = x.count * cell_area;
    }
  } else if (x.w > 0.0) {
    do {
      int m;
      double q;
      if (x.count < np) {
        m = search_cell(x.s, net, l, x.count + 1);
        q = x.s.ground_elev[m] - level;
      } else {
        // The list is used up: the lake rises over its last area, whatever
        // the volume, and never counts past its list.
        extent_warning(x, np);
        if (area > 0.0) level += x.w / area;
        break;
      }
      // An empty lake has area 0, so it skips this test and goes straight to its next cell, using
      // no volume to reach that ground.
      if (area > 0.0 && x.w / area < q + 1e-7) {
        level += x.w / area;
        break;
      }
      x.count++;
      level += q;
      // Needs the area from before the cell joined, since the layer q filled only the old cells.
      // With w = 50 m3, 1000 m2 and q = 0.02 m, 30 m3 is left to spread over the larger area.
      x.w -= q * area;
      if (net.lake_mask[m] > 0) {
        raise_explained(
            "Your lake has potentially merged with another lake.....\n"
            "Current TOLVA formulation is not up for this. Will be soon.\n"
            "TOLVA Terminating.\n");
      } else {
        net.lake_mask[m] = l;
      }
      // The cell's own water is added to x.w and can keep the loop going.
      take_cell(x, m, 0.0, false);
      area = x.count * cell_area;
    } while (x.w > 0.0);
  }
  area = x.count * cell_area;
}

// Concentration of every constituent from the lake's mass and volume; an
// empty lake holds no concentration.
void store_lake_conc(model_state &s, int lake) {
  double **mass = s.chan_con.lake_mass, **conc = s.chan_con.lake_conc;
  if (!s.chan_con_trans || mass == nullptr || conc == nullptr) return;
  const double v = s.chan.lake_volume[lake];
  for (int c = 1; c <= s.num_constituents; c++) conc[c][lake] = v > 0.0 ? mass[c][lake] / v : 0.0;
}

}  // namespace

void update_lake_extent(model_state &s) {
  channel_network &net = s.chan;
  if (net.num_lakes < 1 || net.lake_mask == nullptr) return;
  // The marks describe this update only: 1 for a cell taken, -1 for one released, 0 for no change.
  for (int c = 1; c <= s.num_cells; c++) net.new_flooded_grid[c] = 0;
  for (int l = 1; l <= net.num_lakes; l++) {
    extent_work x{s,
                  net,
                  l,
                  net.lake_volume[l],
                  net.lake_volume[l] - net.prevlake_volume[l],
                  net.lake_cells[l]};
    double level = 0.0, area = 0.0;
    if (net.yes_defined_curve_lake[l])
      curve_lake(x, level, area);
    else
      listed_lake(x, level, area);
    // x.v includes water from the cells just taken, so that water does not appear as a change next
    // time.
    net.lake_volume[l] = net.prevlake_volume[l] = x.v;
    net.lake_area[l] = area;
    net.lake_elev[l] = level;
    net.lake_cells[l] = x.count;
    // Has to follow the volume update above, because the concentration divides by the stored
    // volume.
    store_lake_conc(s, l);
  }
}

// Lake cells have their overland depth set to 0 on joining, so the copied value is replaced by
// level minus ground: level 101.5 over ground 100.9 shows 0.6. Entries of out count from 1.
void lake_depth_map(const model_state &s, double *out) {
  const channel_network &net = s.chan;
  for (int c = 1; c <= s.num_cells; c++) out[c] = s.ov_depth[c];
  if (!net.lakes_on) return;
  for (int l = 1; l <= net.num_lakes; l++)
    for (int k = 1; k <= net.lake_cells[l]; k++) {
      const int m = search_cell(s, net, l, k);
      out[m] = net.lake_elev[l] - s.ground_elev[m];
    }
}

// Weir flow over the low spots of dikes, dike_weir_flow: every low spot is a
// broad-crested weir between the cells on either side of its dike, which may
// be ordinary cells, head-boundary cells, lakes on links or overland lakes.
#include "overland/overland_schemes.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double min_head_difference = 0.001;  // m: closer surfaces pass nothing
constexpr double weir_coefficient = 1.48;      // broad-crested weir, m^0.5/s
constexpr double weir_exponent = 1.5;

enum class side_kind { cell, head_boundary, chan_lake, overland_lake };

// One side of a low spot.
struct weir_side {
  int cell = 0;
  side_kind kind = side_kind::cell;
  int lake = 0;        // lake number of a lake side
  double level = 0.0;  // water-surface elevation, m
};

weir_side describe(const model_state &s, int c) {
  weir_side side;
  side.cell = c;
  const ov_cell_kinds kinds = cell_kinds(s);
  if (kinds.chan_lake(c)) {
    side.kind = side_kind::chan_lake;
    side.lake = kinds.lake_mask[c];
    side.level = s.chan.lake_elev[side.lake];
  } else if (kinds.overland_lake(c)) {
    side.kind = side_kind::overland_lake;
    side.lake = kinds.olake[c];
    side.level = s.olake_records.data[side.lake].wse;
  } else {
    side.kind = kinds.head_boundary(c) ? side_kind::head_boundary : side_kind::cell;
    side.level = s.ground_elev[c] + s.ov_depth[c];
  }
  return side;
}

// The cell across the low spot of the cell at (row, col), 0 none.
int far_cell(const model_state &s, const low_spot_record &spot) {
  int row = spot.row;
  int col = spot.col;
  switch (spot.direction) {
    case 1:
      --row;
      break;
    case 2:
      ++col;
      break;
    case 4:
      ++row;
      break;
    case 8:
      --col;
      break;
    default:
      return 0;
  }
  if (row < 0 || row > s.mask_rows + 1 || col < 0 || col > s.mask_cols + 1) return 0;
  return s.mask[row][col];
}

// Takes up to dd (m over one cell) from the giver; gives the depth it
// really gave and books a head-boundary or lake account.
double give(model_state &s, const weir_side &g, double crest, double dd, double area,
            double &gain) {
  switch (g.kind) {
    case side_kind::cell: {
      if (g.level - dd < crest) dd = g.level - crest;
      dd = std::min(dd, s.ov_depth[g.cell]);
      dd = std::max(dd, 0.0);
      s.ov_depth[g.cell] -= dd;
      return dd;
    }
    case side_kind::head_boundary:
      gain += dd * area;
      return dd;
    case side_kind::chan_lake: {
      const double v = std::max(std::min(dd * area, s.chan.lake_volume[g.lake]), 0.0);
      s.chan.lake_volume[g.lake] -= v;
      s.chan.lake_out_dv[g.lake] += v;
      return v / area;
    }
    case side_kind::overland_lake: {
      // An overland lake never falls below its starting level: it gives its
      // water above the crest and that level, less what it gives already.
      olake_record &lake = s.olake_records.data[g.lake];
      const double floor = std::max(crest, lake.init_wse);
      const double held =
          (lake.wse - floor) * lake.cell_count * area + std::min(lake.exchange_volume, 0.0);
      dd = std::clamp(dd, 0.0, std::max(held, 0.0) / area);
      lake.exchange_volume -= dd * area;
      return dd;
    }
  }
  return 0.0;
}

void receive(model_state &s, const weir_side &r, double dd, double area, double &loss) {
  switch (r.kind) {
    case side_kind::cell:
      s.ov_depth[r.cell] += dd;
      break;
    case side_kind::head_boundary:
      loss += dd * area;
      break;
    case side_kind::chan_lake:
      s.chan.lake_volume[r.lake] += dd * area;
      s.chan.lake_in_dv[r.lake] += dd * area;
      break;
    case side_kind::overland_lake:
      s.olake_records.data[r.lake].exchange_volume += dd * area;
      break;
  }
}

bool ensure_flow_cells(model_state &s) {
  if (s.low_spot_flow_cell != nullptr) return true;
  alloc_ivector_named(&s.low_spot_flow_cell, s.num_cells, "low_spot_flow_cell");
  return s.low_spot_flow_cell != nullptr;
}

}  // namespace

void dike_weir_flow(model_state &state, double t, double &loss, double &gain) {
  if (state.mask == nullptr || !ensure_flow_cells(state)) return;
  const double dx = state.cell_size;
  const double area = dx * dx;
  for (int k = 1; k <= state.num_low_spots; ++k) {
    low_spot_record &spot = state.low_spots[k];
    if (spot.row < 0 || spot.row > state.mask_rows + 1 || spot.col < 0 ||
        spot.col > state.mask_cols + 1)
      continue;
    const int c = state.mask[spot.row][spot.col];
    const int n = far_cell(state, spot);
    if (c < 1 || n < 1) continue;
    const weir_side near_side = describe(state, c);
    const weir_side far_side = describe(state, n);
    const double crest = spot.elevation;
    if (!(std::fabs(near_side.level - far_side.level) > min_head_difference)) continue;
    if (!(near_side.level > crest || far_side.level > crest)) continue;
    state.low_spot_flow_cell[c] = 1;
    state.low_spot_flow_cell[n] = 1;

    const bool from_near = near_side.level > far_side.level;
    const weir_side &giver = from_near ? near_side : far_side;
    const weir_side &taker = from_near ? far_side : near_side;
    const double head = giver.level - crest;
    const double q = weir_coefficient * spot.fraction * dx * std::pow(head, weir_exponent);
    spot.flow = q;
    const double dd = give(state, giver, crest, q * t / area, area, gain);
    receive(state, taker, dd, area, loss);
    for (const int cell : {c, n})
      if (state.ov_depth[cell] < 0.0) state.ov_depth[cell] = 0.0;
  }
}

// Shared fixture of the lake tests: one lake on a row of four cells with
// ground 10, 11, 12 and 13 m, cell size 10 m, arrays owned by the fixture.
#pragma once

#include <memory>
#include <vector>

#include "channel/channel.h"
#include "model/model_state.h"

namespace lake_test {

// Wires one lake into a model_state whose array pointers borrow the storage of vectors held beside
// it. Lake and cell numbers start at 1, so slot 0 is padding. The constructor stores raw data()
// pointers, so a test may change elements through either side but must not resize a vector.
struct one_lake {
  std::unique_ptr<model_state> state = std::make_unique<model_state>();
  std::vector<int> mask_row{0, 1, 2, 3, 4}, empty_row{0, 0, 0, 0, 0};
  // Row 0 and column 0 are a zero border; mask[1][c] is c for columns 1 to 4.
  std::vector<int *> mask{empty_row.data(), mask_row.data()};
  std::vector<double> ground{0, 10.0, 11.0, 12.0, 13.0}, depth{0, 0, 0, 0, 0};
  std::vector<int> lake_mask{0, 1, 0, 0, 0}, flooded{0, 0, 0, 0, 0};
  std::vector<int> rows{0, 1, 1, 1, 1}, cols{0, 1, 2, 3, 4};
  std::vector<int *> search_rows{nullptr, rows.data(), cols.data()};
  // Indexed lake, then 1 for row or 2 for column, then point: search[1][2][3] is 3.
  std::vector<int **> search{nullptr, search_rows.data()};
  std::vector<double> volume{0, 0}, prev{0, 0}, elev{0, 10.5}, area{0, 100.0}, evap{0, 0};
  std::vector<double> in_dv{0, 0}, out_dv{0, 0};
  std::vector<int> cells{0, 1}, numpts{0, 4}, curve{0, 0}, fixed{0, 0}, numrate{0, 0};
  // Rating rows 0..2: elevation, volume and area.
  std::vector<double> r_elev{10.0, 11.0, 13.0}, r_vol{0.0, 100.0, 900.0},
      r_area{100.0, 200.0, 400.0};
  std::vector<double *> t_elev{nullptr, r_elev.data()}, t_vol{nullptr, r_vol.data()},
      t_area{nullptr, r_area.data()};

  one_lake() {
    model_state &s = *state;
    s.num_cells = 4;
    s.cell_size = 10.0;
    s.mask = mask.data();
    s.ground_elev = ground.data();
    s.ov_depth = depth.data();
    channel_network &n = s.chan;
    n.lakes_on = 1;
    n.num_lakes = 1;
    n.lake_mask = lake_mask.data();
    n.new_flooded_grid = flooded.data();
    n.lake_search = search.data();
    n.lake_volume = volume.data();
    n.prevlake_volume = prev.data();
    n.lake_elev = elev.data();
    n.lake_area = area.data();
    n.cumulative_lake_evap = evap.data();
    n.lake_in_dv = in_dv.data();
    n.lake_out_dv = out_dv.data();
    n.lake_cells = cells.data();
    n.numpts = numpts.data();
    n.yes_defined_curve_lake = curve.data();
    n.yes_static_lake = fixed.data();
    n.numrate = numrate.data();
    n.lake_rate_elev = t_elev.data();
    n.lake_rate_volume = t_vol.data();
    n.lake_rate_area = t_area.data();
  }
  // The arrays belong to this fixture, not to the network.
  ~one_lake() {
    // Members are destroyed in reverse order, so state outlives the vectors; its borrowed pointers
    // must be dropped here first.
    state->chan = channel_network{};
    state->mask = nullptr;
    state->ground_elev = nullptr;
    state->ov_depth = nullptr;
  }
  void use_rating_curve() {
    // Both writes reach the network through pointers already set; 2 is the last rating row's
    // index, not the row count.
    curve[1] = 1;
    numrate[1] = 2;
  }
};

}  // namespace lake_test

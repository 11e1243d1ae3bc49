// Helpers shared by the infiltration and soil-water files: the constants of
// the soil steps and the cell tests (head-boundary, lake and overland-lake
// cells) that every per-cell loop makes.
#pragma once

#include "model/model_state.h"

namespace soil_detail {

constexpr double seconds_per_day = 86400.0;
constexpr double seconds_per_hour = 3600.0;
constexpr double m_per_s_to_cm_per_h = 360000.0;  // m/s to cm/h
constexpr double depth_eps = 1e-16;               // m or cm: more than this counts
constexpr double frozen_index_limit = 83.0;       // frozen-ground index of a frozen cell
constexpr int parallel_min_cells = 4096;          // smaller cell loops stay on one thread

// Boundary types that hold a prescribed depth while "ov_boundary" is on.
inline bool is_head_type(int type) {
  return type == 2 || type == 3 || type == 9;
}

// Per-cell masks of one loop; null where the switch is off, so the tests
// stay cheap in the hot loops.
struct cell_masks {
  const int *boundary = nullptr;   // boundary_type with ov_boundary_on
  const int *lake = nullptr;       // lake_mask with lakes_on
  const int *olake = nullptr;      // oland_lake_new with olake_on
  const double *frozen = nullptr;  // frozen_ground_index in long-term runs

  bool head_boundary(int i) const { return boundary != nullptr && is_head_type(boundary[i]); }
  bool chan_lake(int i) const { return lake != nullptr && lake[i] > 0; }
  bool ov_lake(int i) const { return olake != nullptr && olake[i] > 0; }
  bool frozen_cell(int i) const { return frozen != nullptr && frozen[i] > frozen_index_limit; }
};

inline cell_masks masks_of(const model_state &s) {
  cell_masks m;
  if (s.ov_boundary_on) m.boundary = s.boundary_type;
  if (s.lakes_on) m.lake = s.chan.lake_mask;
  if (s.olake_on) m.olake = s.oland_lake_new;
  if (s.long_term) m.frozen = s.frozen_ground_index;
  return m;
}

// Soil id of cell i for messages, -1 without a soil map.
inline int soil_id_of(const model_state &s, int i) {
  return s.soiltype != nullptr ? s.soiltype[i] : -1;
}

}  // namespace soil_detail

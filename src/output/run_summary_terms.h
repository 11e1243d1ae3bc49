// The run totals under the names the run section prints them, gathered once
// from the members that the steps keep (see the name map in run_summary.cpp),
// and the section writers that share them.
#pragma once

#include <cstdio>

struct model_state;

struct run_terms {
  bool lakes = false;        // lakes on channel links
  bool olakes = false;       // overland lakes
  bool pipes = false;        // storm-sewer pipe network
  bool sacramento = false;   // Sacramento sub-basin
  bool groundwater = false;  // saturated groundwater
  bool soil_et = false;      // soil stores with evapotranspiration withdrawal
  bool boundaries = false;   // overland boundary cells or XY overland depths
  bool xy_groundwater = false;
  bool stream_loss = false;
  bool pumps = false;  // overland pumps
  double surface_init = 0.0, chan_init = 0.0, soil_init = 0.0, soil_simple_init = 0.0;
  double gw_init = 0.0, lake_init = 0.0, olake_init = 0.0, snow_init = 0.0;
  double precip = 0.0, interception = 0.0, infil = 0.0, evap = 0.0, direct_evap = 0.0;
  double exfil = 0.0, gw_recharge = 0.0, unsat_down = 0.0;
  double ov_point_src = 0.0, chan_point_src = 0.0, ov_pump = 0.0;
  double bound_head_out = 0.0, bound_head_in = 0.0, bound_slope_out = 0.0;
  double bound_q_in = 0.0, bound_q_out = 0.0, bound_q_unmet = 0.0;
  double qlat_net = 0.0, discharge = 0.0, river_to_gw = 0.0, gw_to_river = 0.0;
  double rain_to_lake = 0.0, lake_in = 0.0, lake_out = 0.0, lake_evap = 0.0;
  double lake_to_gw = 0.0, gw_to_lake = 0.0, olake_in = 0.0, olake_out = 0.0;
};

run_terms run_terms_of(const model_state &s);
void write_gw_section(const model_state &s, const run_terms &t, std::FILE *out);
void write_sacramento_section(model_state &s, std::FILE *out);
void write_simulation_totals(const model_state &s, const run_terms &t, std::FILE *out);
void write_lake_and_dike_lines(const model_state &s, const run_terms &t, std::FILE *out);
// Water the pipe network cannot account for over the run, m3.
double drain_balance_error(const model_state &s);

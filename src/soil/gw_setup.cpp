// Set-up of the saturated groundwater model: setup_groundwater checks the
// options and inputs the solver cannot run without and makes its arrays;
// groundwater_state::release frees them; init_event_groundwater clears the
// aquifer's event totals.
#include "soil/soil.h"

#include <algorithm>
#include <cstdlib>

#include "model/model_state.h"
#include "soil/groundwater_solver.h"

namespace {

constexpr double max_relax = 2.0;  // line over-relaxation diverges from here on

// A new array's zeros are written by the threads that take its cells in the
// solver's loops, so that its pages are mapped, and placed near them, before
// the first step.
bool need(double **v, int n, const char *name) {
  // An array that already exists is kept with its contents, neither resized nor zeroed, so calling
  // set-up again leaves its values alone.
  if (*v != nullptr) return true;
  alloc_vector_named(v, n, name);
  double *const w = *v;
  // A null pointer after the allocation counts as out of memory; make_arrays then raises the error
  // for the whole solver.
  if (w == nullptr) return false;
#pragma omp parallel for schedule(static) default(none) shared(w) firstprivate(n) \
    num_threads(gw_detail::soil_threads(n))
  // Writes entries 0 to n, n + 1 in all, because cells and soil nodes are numbered from 1; the
  // allocation has to cover index n.
  for (int i = 0; i <= n; ++i) w[i] = 0.0;
  return true;
}

// Soil models that hand water to the aquifer and take it back.
bool soil_model_fits(const model_state &s) {
  // Only a run with green_ampt_on set can fail this check.
  if (!s.green_ampt_on) return true;
  raise_explained(
      "Error: the groundwater model (\"gw_simulation\") exchanges water with the soil of the "
      "cells: use Richards' equation (\"inf_richards\"), Green-Ampt with redistribution "
      "(\"inf_redist\") or the multi-layer Green-Ampt model (\"inf_layered_soil\"). Plain "
      "Green-Ampt (\"green_ampt\") keeps no soil water for the aquifer.\n");
  return false;
}

// Each test is written as the negation of the valid condition. A comparison with NaN is false, so
// a NaN setting is rejected along with one out of range.
bool options_fit(const model_state &s) {
  // Both ends are excluded: 1.0 and 1.9 pass, 0 and 2.0 are refused.
  if (!(s.gw_relax_coeff > 0.0 && s.gw_relax_coeff < max_relax)) {
    raise_explained(
        "Error: the groundwater solver needs a relaxation coefficient (\"gw_relax_coeff\" card) "
        "above 0 and below 2; it is %g.\n",
        s.gw_relax_coeff);
    return false;
  }
  if (!(s.gw_lsor_con > 0.0)) {
    raise_explained(
        "Error: the groundwater solver needs a convergence value (\"gw_lsor_con\" card) above 0; "
        "it is %g m.\n",
        s.gw_lsor_con);
    return false;
  }
  // Below the stored nodes, water_table_layer_average steps down by this thickness until the fall
  // of the table is used up. With a thickness of 0 that loop could stop making progress and never
  // end.
  if (s.richards_on && !(s.richards.aquifer_dz > 0.0)) {
    raise_explained(
        "Error: the groundwater model with Richards' equation needs an aquifer node thickness "
        "(\"aquifer_delta_z\" card) above 0; it is %g m.\n",
        s.richards.aquifer_dz);
    return false;
  }
  // One missing array is enough to fail, and the same message then serves for it and for a water
  // table that is switched off.
  const bool arrays = s.elevgw != nullptr && s.bottom_elev != nullptr && s.gwbound != nullptr &&
                      s.gw_ksat != nullptr && s.gw_porosity != nullptr &&
                      s.gw_porosity_copy != nullptr && s.gw_dx != nullptr && s.gw_dy != nullptr;
  if (!s.water_table_on || !arrays) {
    raise_explained(
        "Error: the groundwater model (\"gw_simulation\") needs a water table map (\"water_table\" "
        "card), an aquifer bottom map (\"aquifer_bottom\" card) and the groundwater boundary "
        "codes.\n");
    return false;
  }
  return true;
}

// The exchange divides by the bed thickness of every stream node and lake
// that can exchange.
bool beds_fit(const model_state &s) {
  const channel_network &net = s.chan;
  // Without the bed thickness table or the counts of stream nodes per cell there is nothing to
  // check, and the streams pass.
  if (s.chan_in.stream_exchange_on && net.Mrb != nullptr && net.gst_ncellsingrid != nullptr)
    for (int c = 1; c <= net.stream_cells; ++c)
      for (int e = 1; e <= net.gst_ncellsingrid[c]; ++e) {
        const int l = net.gst_link[c][e];
        const int n = net.gst_node[c][e];
        // Entries that name no existing link or node are skipped. The link is tested first because
        // it indexes og_nx1, and both are tested before they index ltype and Mrb.
        if (l < 1 || l > net.links || n < 1 || n > net.og_nx1[l]) continue;
        // Mrb is indexed by node first, then link. Links that are not routed may have any bed
        // thickness.
        if (!is_routed_link(net.ltype[l]) || net.Mrb[n][l] > 0.0) continue;
        raise_explained(
            "Error: node %d of link %d exchanges water with the aquifer but its bed thickness "
            "(M_RIVER) is %g m; it must be above 0.\n",
            n, l, net.Mrb[n][l]);
        return false;
      }
  // Only lakes whose calc_loss is 1 need a bed thickness; the first one without it ends the check.
  if (s.lakes_on && net.mlake_on && net.Mlake != nullptr && net.calc_loss != nullptr)
    for (int j = 1; j <= net.num_lakes; ++j)
      if (net.calc_loss[j] == 1 && !(net.Mlake[j] > 0.0)) {
        raise_explained(
            "Error: lake %d exchanges water with the aquifer but its bed thickness (MLAKE) is %g "
            "m; it must be above 0.\n",
            j, net.Mlake[j]);
        return false;
      }
  return true;
}

// Sets ready only once every array exists. After a failure the arrays already made stay allocated
// until release frees them.
bool make_arrays(model_state &s) {
  groundwater_state &g = s.gw;
  const int n = s.num_cells;
  const std::pair<double **, const char *> cells[] = {{&g.gw_tx, "gw_tx"},
                                                      {&g.gw_sat_thickness, "gw_sat_thickness"},
                                                      {&g.gw_sink, "gw_sink"},
                                                      {&g.gw_leakage, "gw_leakage"},
                                                      {&g.well_flux, "well_flux"},
                                                      {&g.gw_flux, "gw_flux"},
                                                      {&g.wt_release, "wt_release"},
                                                      {&g.elevgw_old, "elevgw_old"},
                                                      {&g.vol_tile_grid, "vol_tile_grid"},
                                                      {&g.substep_start_head, "substep_start_head"},
                                                      {&g.iter_head, "iter_head"}};
  // A grid without cells starts out as a failure, so need is not called for it; after any failure
  // the && chains skip the remaining allocations.
  bool ok = n > 0;
  for (const auto &[v, name] : cells) ok = ok && need(v, n, name);
  ok = ok && need(&g.slot_head, n, "slot_head");
  if (ok && s.richards_on) {
    // One pair of buffers holds the old layout of whichever column relayer_soil_column is working
    // on, so two columns of the same state must not be re-layered at once. It fills indices 1 to
    // at most richards_max_nodes; with 100 nodes the size is 102.
    g.relayer_size = s.richards.richards_max_nodes + 2;
    ok = need(&g.relayer_dz, g.relayer_size, "relayer_dz") &&
         need(&g.relayer_theta, g.relayer_size, "relayer_theta");
  }
  if (!ok) {
    raise_explained("Error: no memory for the groundwater solver of %d cells.\n", n);
    return false;
  }
  g.ready = 1;
  return true;
}

}  // namespace

// Arrays from the vector allocator go back through free_vector, the others through std::free; a
// new array has to join the group that matches its allocation.
void groundwater_state::release() {
  for (double **v : {&gw_tx, &gw_sat_thickness, &gw_sink, &gw_leakage, &well_flux, &gw_flux,
                     &wt_release, &elevgw_old, &vol_tile_grid, &substep_start_head, &iter_head,
                     &slot_head, &relayer_dz, &relayer_theta})
    free_vector(v);
  free_vector(&line_first);
  free_vector(&slot_cell);
  std::free(slot_link);
  std::free(line_step);
  std::free(slot_sides);
  std::free(lsor_rings);
  std::free(lsor_rings_back);
  std::free(lsor_scratch);
  std::free(lsor_pace);
  // std::free does not change the pointer it is given. Nulling these makes a repeated release
  // harmless, since freeing null does nothing.
  slot_link = nullptr;
  line_step = nullptr;
  slot_sides = nullptr;
  lsor_rings = nullptr;
  lsor_rings_back = nullptr;
  lsor_scratch = nullptr;
  lsor_pace = nullptr;
  // The sizes and flags are reset with the arrays, so none still describes memory that is gone.
  lsor_threads = 0;
  lsor_stride = 0;
  lsor_uniform = 0;
  ready = 0;
  lsor_lines = 0;
  lsor_in_place = 0;
  relayer_size = 0;
}

void setup_groundwater(model_state &s) {
  // A code the readers left pending is reported first.
  if (!s.gw_simulation_on || global_error.code != 0) return;
  // The checks run in order and stop at the first failure, so a single error is raised, and no
  // array is allocated for inputs that were refused.
  if (!soil_model_fits(s) || !options_fit(s) || !beds_fit(s) || !make_arrays(s)) return;
  groundwater_state &g = s.gw;
  // Copied only after options_fit has passed, so relax lies strictly between 0 and 2 and tolerance
  // is above 0.
  g.relax = s.gw_relax_coeff;
  g.tolerance = s.gw_lsor_con;
  // Direction 1 gives 1; every other value gives 0 and is not reported as an error.
  g.sweep_rows = s.gw_lsor_dir == 1 ? 1 : 0;
  g.lsor_order = 1;
  if (s.run_params.use_wells) g.wells_on = 1;
  // The exchange books its volumes per cell before the routing first runs.
  if (s.chan_routing_on && (s.chan_in.stream_exchange_on || s.water_table_on))
    setup_chan_routing(s);
}

// Resets running totals only: heads and per-cell arrays keep their values from one event to the
// next. The volume passed to the unsaturated zone is cleared only with Richards' equation.
void init_event_groundwater(model_state &s) {
  if (!s.gw_simulation_on) return;
  s.xy_gw_vol_gain = 0.0;
  s.xy_gw_vol_loss = 0.0;
  s.gw.gw_recharge_depth_sum = 0.0;
  if (s.richards_on) s.gw_to_unsat_volume_event = 0.0;
}

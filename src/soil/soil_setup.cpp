// Set-up of the infiltration model before the time loop: setup_infiltration.
// Takes the model and its options from the cards, refuses soil parameters on
// which the Green-Ampt iterations cannot converge, and makes and fills the
// per-cell state of the chosen model and of the soil stores.
#include "soil/soil.h"

#include <algorithm>
#include <cstdio>

#include "soil/soil_cells.h"

namespace {

using namespace soil_detail;

// Model and options from the cards, when a project file gave a model.
void take_cards(model_state &s) {
  // Model 0 means that no model was given, so the switches and options already in the state stay
  // as they are.
  const int model = s.grid_time_params.infiltration_model;
  if (model == 0) return;
  // At most one of the four switches ends up on. A number outside 1 to 4 turns them all off, and
  // setup_infiltration then returns without allocating anything.
  s.green_ampt_on = model == 1;
  s.inf_redist_on = model == 2;
  s.layered_soil_on = model == 3;
  s.richards_on = model == 4;
  const run_params &p = s.run_params;
  // The two depths are scaled by 100 to centimetres, the unit in which alloc_stores compares them
  // with the depth of the water table.
  s.soil_moist_depth = p.soil_moist_depth * 100.0;
  s.soil_layer1_depth = p.top_layer_depth * 100.0;
  s.gw_leakage_rate = p.gw_leakage_rate;
  s.water_table_on = p.water_table_given;
  s.area_reduction_on = p.area_reduction_given;
  s.et_calc_penman = p.et_calc_penman;
  s.et_calc_deardorff = p.et_calc_deardorff;
  richards_columns &rc = s.richards;
  rc.richards_weight = p.richards_weight;
  rc.richards_k_option = p.richards_k_option;
  rc.richards_c_option = p.richards_c_option;
  rc.richards_upper_option = p.richards_upper_option;
  rc.richards_iter_max = p.richards_iter_max;
  rc.richards_dtheta_max = p.richards_dtheta_max;
  rc.aquifer_dz = p.aquifer_delta_z;
  rc.gw_assign_theta = p.gw_assign_theta;
}

// Soil parameters of the single-layer models, per cell.
bool check_cell_soils(model_state &s) {
  // The loop below indexes these maps without further tests, so a missing one has to stop the
  // set-up here.
  if (!s.sat_hyd_cond || !s.cap_head || !s.soil_porosity || !s.theta_init) {
    raise_explained("Error: the Green-Ampt infiltration has no soil parameter maps.\n");
    return false;
  }
  for (int i = 1; i <= s.num_cells; ++i) {
    // The single-layer models take their soils from maps or tables, not from
    // soil ids: the cell is named, with its soil only where a soil map gave one.
    char who[64];
    const int soil = soil_id_of(s, i);
    if (soil >= 0)
      std::snprintf(who, sizeof who, "soil %d (cell %d)", soil, i);
    else
      std::snprintf(who, sizeof who, "cell %d", i);
    // Written as a negated comparison so that a NaN conductivity is refused along with zero and
    // negative ones. The map value is converted to cm/h only for the message.
    if (!(s.sat_hyd_cond[i] > 0.0)) {
      raise_explained(
          "Error: %s has a saturated conductivity of %lf cm/h; Green-Ampt infiltration needs it "
          "above 0.\n",
          who, s.sat_hyd_cond[i] * m_per_s_to_cm_per_h);
      return false;
    }
    // Moisture equal to the porosity is accepted: a cell may start saturated.
    if (s.theta_init[i] > s.soil_porosity[i]) {
      raise_explained("Error: %s has an initial moisture %lf above its porosity %lf.\n", who,
                      s.theta_init[i], s.soil_porosity[i]);
      return false;
    }
    // Plain Green-Ampt needs nothing more; the residual content and pore index are required only
    // for redistribution, and their maps are tested here because the first check does not cover
    // them.
    if (!s.inf_redist_on) continue;
    if (!s.theta_resid || !s.pore_index || !(s.soil_porosity[i] > s.theta_resid[i]) ||
        !(s.pore_index[i] > 0.0)) {
      raise_explained(
          "Error: %s needs a porosity above its residual water content and a pore index above 0 "
          "for infiltration with redistribution.\n",
          who);
      return false;
    }
  }
  return true;
}

// Layer records of the soils the cells use (multi-layer and Richards models).
bool check_layered_soils(model_state &s) {
  if (s.soiltype == nullptr) {
    raise_explained("Error: the layered soil model has no soil type map.\n");
    return false;
  }
  for (int i = 1; i <= s.num_cells; ++i) {
    const int soil = s.soiltype[i];
    // The ID indexes soil_layer_table on the next step, so its range must be checked first.
    // alloc_layered and alloc_stores later use the same lookup without a test of their own.
    if (soil < 0 || soil >= soil_id_limit) {
      raise_explained("Error: cell %d has soil ID %d, outside 0 to %d.\n", i, soil,
                      soil_id_limit - 1);
      return false;
    }
    const soil_layer_record &sl = s.soil_layer_table[soil];
    for (int j = 1; j <= 3; ++j) {
      if (!(sl.sat_cond[j] > 0.0)) {
        raise_explained(
            "Error: soil %d has a saturated conductivity of %lf cm/h in layer %d; it must be "
            "above 0.\n",
            soil, sl.sat_cond[j], j);
        return false;
      }
      if (sl.init_moisture[j] > sl.porosity[j]) {
        raise_explained(
            "Error: soil %d has an initial moisture %lf above its porosity %lf in layer %d.\n",
            soil, sl.init_moisture[j], sl.porosity[j], j);
        return false;
      }
      // Only layers 1 and 2 need a thickness, since init_layered_moisture divides their stores by
      // it; the third layer's thickness is not examined.
      if (j < 3 && !(sl.thickness[j] > 0.0)) {
        raise_explained(
            "Error: soil %d has a thickness of %lf cm in layer %d; it must be above 0.\n", soil,
            sl.thickness[j], j);
        return false;
      }
    }
  }
  return true;
}

// Allocates only when the pointer is still null, so an array that already exists keeps its
// contents, and reports failure if the pointer is null afterwards. Callers chain these calls with
// &&, which stops at the first failed allocation.
bool need(double **v, int n, const char *name) {
  if (*v == nullptr) alloc_vector_named(v, n, name);
  return *v != nullptr;
}
bool need(int **v, int n, const char *name) {
  if (*v == nullptr) alloc_ivector_named(v, n, name);
  return *v != nullptr;
}

// Makes the arrays shared by the four models. It must run before alloc_redistribution, which
// writes to surface_moisture, and after soil_et_withdrawal has been set, because that flag decides
// whether the evaporation and recharge arrays exist.
bool alloc_common(model_state &s) {
  const int n = s.num_cells;
  bool ok = need(&s.cum_infil, n, "cum_infil") && need(&s.cum_infil_prev, n, "cum_infil_prev") &&
            need(&s.infiltrated_depth, n, "infiltrated_depth") &&
            need(&s.infiltration_rate, n, "infiltration_rate") &&
            need(&s.gw_exfil_depth, n, "gw_exfil_depth") && need(&s.yes_exfil, n, "yes_exfil") &&
            need(&s.surface_moisture, n, "surface_moisture");
  if (ok && s.ov_con_trans) ok = need(&s.con_infil_volume, n, "con_infil_volume");
  if (ok && (s.soil_et_withdrawal || s.richards_on))
    ok = need(&s.surface_et, n, "surface_et") &&
         need(&s.gw_recharge_depth, n, "gw_recharge_depth") &&
         need(&s.gw_recharge_cum, n, "gw_recharge_cum");
  return ok;
}

bool alloc_redistribution(model_state &s) {
  const int n = s.num_cells;
  if (!(need(&s.redist_f1, n, "redist_f1") && need(&s.theta_front, n, "theta_front") &&
        need(&s.redist_theta_out, n, "redist_theta_out") &&
        need(&s.iter_pond_1, n, "iter_pond_1") && need(&s.iter_n, n, "iter_n") &&
        need(&s.no_wat_prof, n, "no_wat_prof") && need(&s.iter_i_less_k, n, "iter_i_less_k")))
    return false;
  // Unlike the stores, these are reset to the initial moisture on every call, even when the arrays
  // were there before.
  for (int i = 1; i <= n; ++i) {
    s.theta_front[i] = s.theta_init[i];
    s.redist_theta_out[i] = s.theta_init[i];
    s.surface_moisture[i] = s.theta_init[i];
  }
  s.redist_call_count = 1;
  return true;
}

bool alloc_layered(model_state &s) {
  const int n = s.num_cells;
  // The moisture is filled in only together with the allocation, so an existing theta_ml is not
  // overwritten.
  if (s.theta_ml == nullptr) {
    alloc_matrix_named(n, 3, &s.theta_ml, "theta_ml");
    if (s.theta_ml == nullptr) return false;
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= 3; ++j)
        s.theta_ml[i][j] = s.soil_layer_table[s.soiltype[i]].init_moisture[j];
  }
  return need(&s.wetdep, n, "wetdep");
}

// Stores of the evapotranspiration withdrawal, filled from the initial moisture.
bool alloc_stores(model_state &s) {
  const int n = s.num_cells;
  // Must be read before the need calls, which make soil_wt_depth non-null; taken later, it would
  // be false every time and new stores would never be filled.
  const bool fresh = s.soil_wt_depth == nullptr;
  if (!(need(&s.soil_wt_depth, n, "soil_wt_depth") &&
        need(&s.soil_layer1_water, n, "soil_layer1_water") &&
        need(&s.soil_layer2_water, n, "soil_layer2_water") &&
        need(&s.soil_zone_water, n, "soil_zone_water") &&
        need(&s.soil_water_input, n, "soil_water_input") &&
        need(&s.soil_drain_bottom, n, "soil_drain_bottom") &&
        need(&s.soil_drain_layer1, n, "soil_drain_layer1") &&
        need(&s.soil_cell_terms, cell_term_slots * n + cell_term_slots - 1, "soil_cell_terms")))
    return false;
  if (!fresh) return true;
  for (int i = 1; i <= n; ++i) {
    // Without a water table the store reaches down to soil_moist_depth. With one it ends at the
    // table, and a table at or above the ground gives a depth of 0 and therefore empty stores.
    double zw = s.soil_moist_depth;
    if (s.water_table_on && s.elevgw != nullptr)
      zw = std::max(0.0, (s.ground_elev[i] - s.elevgw[i]) * 100.0);
    s.soil_wt_depth[i] = zw;
    // The layered model takes thickness and moisture from the cell's soil record; redistribution
    // uses one first-layer depth for the run and the same theta_init in both layers.
    const soil_layer_record *sl = s.layered_soil_on ? &s.soil_layer_table[s.soiltype[i]] : nullptr;
    const double l1 = sl != nullptr ? sl->thickness[1] : s.soil_layer1_depth;
    const double th1 = sl != nullptr ? sl->init_moisture[1] : s.theta_init[i];
    const double th2 = sl != nullptr ? sl->init_moisture[2] : s.theta_init[i];
    // The store is split at l1. With zw = 30 cm, l1 = 10 cm and moistures 0.2 and 0.3, the layers
    // hold 2 and 6 cm and the zone 8 cm; with zw = 5 cm they hold 1 and 0 cm.
    s.soil_layer1_water[i] = th1 * std::min(zw, l1);
    s.soil_layer2_water[i] = th2 * std::max(0.0, zw - l1);
    s.soil_zone_water[i] = s.soil_layer1_water[i] + s.soil_layer2_water[i];
  }
  return true;
}

}  // namespace

// Runs in a fixed order: cards, switches, parameter checks, allocation. The checks come first
// because the fill loops use soil IDs and maps unguarded. Nothing is returned, so a failure shows
// only through raise_explained.
void setup_infiltration(model_state &s) {
  take_cards(s);
  // Derived after take_cards, as it depends on the switches set there. Green-Ampt and Richards
  // runs get no withdrawal stores.
  s.soil_et_withdrawal = s.inf_redist_on || s.layered_soil_on;
  if (!(s.green_ampt_on || s.inf_redist_on || s.layered_soil_on || s.richards_on)) return;
  if (s.richards_on && s.richards.richards_c_option != 1 && s.richards.richards_c_option != 2) {
    raise_explained(
        "Error: the Richards soil model needs the \"richards_c_option\" card (brooks or "
        "havercamp) to choose its retention form.\n");
    return;
  }
  // Green-Ampt and redistribution are checked cell by cell from the maps, the other two models
  // through the soil records.
  const bool checked =
      (s.green_ampt_on || s.inf_redist_on) ? check_cell_soils(s) : check_layered_soils(s);
  if (!checked) return;
  bool ok = alloc_common(s);
  if (ok && s.inf_redist_on) ok = alloc_redistribution(s);
  if (ok && s.layered_soil_on) ok = alloc_layered(s);
  if (ok && s.soil_et_withdrawal) ok = alloc_stores(s);
  if (!ok)
    raise_explained("Error: no memory for the infiltration state of %d cells.\n", s.num_cells);
}

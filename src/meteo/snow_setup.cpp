// Snow set-up of the spatial inputs: init_nwsrfs_snow_params (the snow
// threshold, the per-cell parameters of the temperature-index model from
// the cards, their defaults and the elevation-band file) and
// alloc_snow_cell_array (the per-cell snow state the options need); and
// free_snow_cells, which the model state's destructor calls.
#include "meteo/meteo.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "meteo/snow_internal.h"
#include "model/model_state.h"

namespace {

// One parameter of the temperature-index model: its array, card switch and
// value, default and allocation name.
struct nwsrfs_param {
  // Pointers to members name a field, not an address, so one constant table serves every run:
  // c.*(p.array) picks the array in whichever snow_cells record is at hand.
  double *snow_cells::*array;
  int model_state::*given;
  double run_params_values::*card;
  // Used while the card's switch is 0. It bypasses check_cards, so a changed default has to lie
  // within that card's range by itself.
  double fallback;
  const char *name;
};

// A further parameter needs a row here, a range in check_cards and an entry in free_snow_cells;
// the allocation and filling then follow from the loop in init_nwsrfs_snow_params.
constexpr nwsrfs_param nwsrfs_params[] = {
    {&snow_cells::MF_Max, &model_state::nwsrfs_mf_max_on, &run_params_values::nwsrfs_mf_max, 1.2,
     "MF_Max"},
    {&snow_cells::MF_Min, &model_state::nwsrfs_mf_min_on, &run_params_values::nwsrfs_mf_min, 0.0,
     "MF_Min"},
    {&snow_cells::fr_use, &model_state::nwsrfs_fr_use_on, &run_params_values::nwsrfs_fr_use, 0.0,
     "fr_use"},
    {&snow_cells::TIPM, &model_state::nwsrfs_tipm_on, &run_params_values::nwsrfs_tipm, 0.2, "TIPM"},
    {&snow_cells::NMF, &model_state::nwsrfs_nmf_on, &run_params_values::nwsrfs_nmf, 0.2, "NMF"},
    {&snow_cells::fua, &model_state::nwsrfs_fua_on, &run_params_values::nwsrfs_fua, 0.18, "fua"},
    {&snow_cells::PLWHC, &model_state::nwsrfs_plwhc_on, &run_params_values::nwsrfs_plwhc, 0.05,
     "PLWHC"},
};

// The snowfall factor stays out of the table because its array is a member of model_state, not of
// snow_cells.
constexpr double default_scf = 1.0;

double card_or_default(const model_state &s, const nwsrfs_param &p) {
  return s.*(p.given) ? s.run_params.*(p.card) : p.fallback;
}

// A parameter value the melt formulas can use; false after its message.
bool check_card(const char *card, double value, double low, double high, bool low_open) {
  // NaN and infinities fail at once. The upper bound is included, the lower one only when low_open
  // is false: 0 passes for nwsrfs_tipm but fails for nwsrfs_scf.
  const bool ok = std::isfinite(value) && (low_open ? value > low : value >= low) && value <= high;
  if (!ok)
    raise_explained("Error: the card %s gives %g; it must lie %s %g and %g.\n", card, value,
                    low_open ? "above" : "between", low, high);
  return ok;
}

bool check_cards(const model_state &s) {
  const run_params_values &p = s.run_params;
  // A card that was not given passes untested. The chain stops at the first bad value, so one call
  // gives at most one message.
  return (!s.nwsrfs_mf_max_on || check_card("nwsrfs_mf_max", p.nwsrfs_mf_max, 0.0, 1e3, false)) &&
         (!s.nwsrfs_mf_min_on || check_card("nwsrfs_mf_min", p.nwsrfs_mf_min, 0.0, 1e3, false)) &&
         (!s.nwsrfs_fr_use_on || check_card("nwsrfs_fr_use", p.nwsrfs_fr_use, 0.0, 1.0, false)) &&
         (!s.nwsrfs_scf_on || check_card("nwsrfs_scf", p.nwsrfs_scf, 0.0, 1e3, true)) &&
         (!s.nwsrfs_tipm_on || check_card("nwsrfs_tipm", p.nwsrfs_tipm, 0.0, 1.0, false)) &&
         (!s.nwsrfs_nmf_on || check_card("nwsrfs_nmf", p.nwsrfs_nmf, 0.0, 1e3, false)) &&
         (!s.nwsrfs_fua_on || check_card("nwsrfs_fua", p.nwsrfs_fua, 0.0, 1e3, false)) &&
         (!s.nwsrfs_plwhc_on || check_card("nwsrfs_plwhc", p.nwsrfs_plwhc, 0.0, 0.99, false));
}

bool need(double *&v, int n, const char *name) {
  // An array that exists is kept with its contents and is not resized, so repeated calls must use
  // the same n.
  if (v == nullptr) alloc_vector_named(&v, n, name);
  return v != nullptr;
}

bool need(int *&v, int n, const char *name) {
  if (v == nullptr) alloc_ivector_named(&v, n, name);
  return v != nullptr;
}

// The wave records of the layered packs: one block of rows of 52 records.
bool alloc_waves(snow_layer **&waves, int n) {
  if (waves != nullptr) return true;
  // Cells count from 1, so row 0 is extra: 3 cells take 4 rows, or 4 x 52 = 208 records.
  const std::size_t rows = static_cast<std::size_t>(n) + 1;
  waves = new (std::nothrow) snow_layer *[rows];
  snow_layer *block = new (std::nothrow) snow_layer[rows * (snow_wave_slots + 1)];
  if (waves == nullptr || block == nullptr) {
    // Either allocation may have failed alone. delete[] ignores a null pointer, and resetting
    // waves lets free_snow_cells pass over it.
    delete[] waves;
    delete[] block;
    waves = nullptr;
    std::printf("Error allocating memory for variable %s\n", "wave");
    return false;
  }
  // Row 0 starts at the block's own address, which free_snow_cells uses to release the whole
  // block.
  for (std::size_t i = 0; i < rows; i++) waves[i] = block + i * (snow_wave_slots + 1);
  return true;
}

bool lag_table_needed(const model_state &s) {
  return s.vanns_waves > 0 && !s.eb_snow_on;
}

}  // namespace

void init_nwsrfs_snow_params(model_state &s) {
  // Set ahead of the early returns, so runs that are not long-term and runs with the
  // energy-balance model get a threshold too.
  s.snow_threshold = s.run_params.snow_temp_base_given ? s.run_params.snow_temp_base : 0.0;
  if (!s.long_term || s.eb_snow_on) return;
  // Checked before the first allocation, so a bad card leaves the parameter arrays as they were.
  if (!check_cards(s)) return;
  const int n = s.num_cells;
  if (n <= 0) return;
  snow_cells &c = s.snow;
  for (const nwsrfs_param &p : nwsrfs_params) {
    // The reference makes the allocation in need land in the record itself, not in a local copy of
    // the pointer.
    double *&v = c.*(p.array);
    if (!need(v, n, p.name)) {
      raise_explained("Error: no memory for the snow parameters of %d cells.\n", n);
      return;
    }
    const double value = card_or_default(s, p);
    for (int i = 1; i <= n; i++) v[i] = value;
  }
  if (!need(s.scf, n, "scf")) {
    raise_explained("Error: no memory for the snow parameters of %d cells.\n", n);
    return;
  }
  const double scf = s.nwsrfs_scf_on ? s.run_params.nwsrfs_scf : default_scf;
  for (int i = 1; i <= n; i++) s.scf[i] = scf;
  // Comes last, when the arrays exist and hold uniform values; an earlier read would have its
  // values overwritten by the loops above.
  if (s.nwsrfs_elev_snow_on) read_snow_band_file(s);
}

void alloc_snow_cell_array(model_state &s) {
  if (!s.long_term || s.num_cells <= 0) return;
  const int n = s.num_cells;
  snow_cells &c = s.snow;
  // Stops at the first failure. Arrays obtained by then stay in the record, where free_snow_cells
  // finds them.
  bool ok = need(c.cell_work, n, "snow_cell_array") && need(c.Wq, n, "Wq") && need(c.Wi, n, "Wi") &&
            need(c.snow_heat_deficit, n, "snow_heat_deficit") && need(c.snow_ati, n, "snow_ati") &&
            need(c.snow_precip_acc, n, "snow_precip_acc") &&
            need(c.snow_precip_total, n, "snow_precip_total") &&
            need(c.snow_hour_elapsed, n, "snow_hour_elapsed") &&
            need(c.snow_hour_frac, n, "snow_hour_frac") && need(c.St_Event, n, "St_Event") &&
            need(c.pending_melt, n, "pending_melt") && need(c.melt_slots_used, n, "melt_slots");
  static const char *const hour_names[snow_history_hours + 1] = {"",
                                                                 "snow_precip_h1",
                                                                 "snow_precip_h2",
                                                                 "snow_precip_h3",
                                                                 "snow_precip_h4",
                                                                 "snow_precip_h5",
                                                                 "snow_precip_h6"};
  for (int h = 1; ok && h <= snow_history_hours; h++)
    ok = need(c.snow_precip_h[h], n, hour_names[h]);
  if (ok && lag_table_needed(s) && c.melt_vol == nullptr) {
    // The second size is melt_vol_layers + 2, so the constructor's 1000 gives 1002.
    alloc_matrix_named(n, s.melt_vol_layers + 2, &c.melt_vol, "Melt_Vol");
    ok = c.melt_vol != nullptr;
  }
  if (ok && s.snap_retention_on) ok = alloc_waves(c.snow_wave, n);
  if (!ok) {
    raise_explained("Error: no memory for the snow state of %d cells.\n", n);
    return;
  }
  // Raised only after every allocation the options need has succeeded.
  s.snow_on = 1;
}

// Each array added to snow_cells must be released here; scf is left to the destructor of
// model_state.
void free_snow_cells(snow_cells &c) {
  for (double **v :
       {&c.Wq, &c.Wi, &c.snow_heat_deficit, &c.snow_ati, &c.snow_precip_acc, &c.snow_precip_total,
        &c.snow_hour_elapsed, &c.snow_hour_frac, &c.MF_Max, &c.MF_Min, &c.fr_use, &c.TIPM, &c.NMF,
        &c.fua, &c.PLWHC, &c.pending_melt, &c.cell_work})
    free_vector(v);
  for (int h = 1; h <= snow_history_hours; h++) free_vector(&c.snow_precip_h[h]);
  free_vector(&c.St_Event);
  free_vector(&c.melt_slots_used);
  free_matrix(&c.melt_vol);
  if (c.snow_wave != nullptr) {
    // The block goes first, because its address is stored in the row table that the next line
    // deletes.
    delete[] c.snow_wave[0];
    delete[] c.snow_wave;
    c.snow_wave = nullptr;
  }
}

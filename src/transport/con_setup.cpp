// Constituent set-up and the shared rules of the constituent steps:
// setup_constituent_transport sizes constituent_state for the run (pending
// masses, attached phase, work tables, accounts) and flags the constituents
// for output; con_clock_due and scale_to_substep are the due test and the
// pending-mass scaling every constituent step uses. Also the destructors of
// constituent_state and soil_con_store.
#include "transport/transport.h"

#include <cmath>

#include "model/model_state.h"

namespace {

// Allocation helpers that note a failure in `ok`; every array is zeroed.
struct maker {
  // Turns false at the first failed allocation and stays false, because each helper ands its
  // result in. One test after many requests therefore covers them all.
  bool ok = true;
  // A size of zero or less counts as success and leaves the pointer null, so a null array can
  // simply mean that its part of the model is off. An array that already exists is kept with its
  // size and values.
  void vec(double *&v, int n, const char *name) {
    if (v == nullptr && n > 0) alloc_vector_named(&v, n, name);
    ok = ok && (n <= 0 || v != nullptr);
  }
  void mat(double **&m, int rows, int cols, const char *name) {
    if (m == nullptr && rows > 0 && cols > 0) alloc_matrix_named(rows, cols, &m, name);
    ok = ok && (rows <= 0 || cols <= 0 || m != nullptr);
  }
  void cube(double ***&c, int a, int b, int d, const char *name) {
    if (c == nullptr && a > 0 && b > 0 && d > 0) alloc_cube_named(a, b, d, &c, name);
    ok = ok && (a <= 0 || b <= 0 || d <= 0 || c != nullptr);
  }
};

// Tables are laid out as constituent by cell and indexed from 1. The work vectors have no
// constituent dimension, so the constituents share them.
void make_overland(model_state &s, constituent_state &c, maker &m) {
  const int nc = c.nc, n = c.cells;
  for (auto [p, name] :
       {std::pair<double ***, const char *>{&c.ov_con_land_mass, "ov_con_land_mass"},
        {&c.ov_rain_mass, "ov_rain_mass"},
        {&c.ov_infil_mass, "ov_infil_mass"},
        {&c.ov_soil_exch_mass, "ov_soil_exch_mass"},
        {&c.ov_decay_mass, "ov_decay_mass"},
        {&c.ov_lateral_mass, "ov_lateral_mass"},
        {&c.ov_vqt_source, "ov_vqt_source"},
        {&c.soil_infil_input, "soil_infil_input"},
        {&c.soil_exch_output, "soil_exch_output"},
        {&c.soil_sed_exchange_mass, "soil_sed_exchange_mass"}})
    m.mat(*p, nc, n, name);
  for (auto [p, name] : {std::pair<double **, const char *>{&c.ov_outlet_mass, "ov_outlet_mass"},
                         {&c.chan_outlet_mass, "chan_outlet_mass"}})
    m.vec(*p, nc, name);
  for (double **p : {&c.ov_depth_last, &c.cell_lateral_volume, &c.w_conc, &c.w_mass,
                     &c.w_mass_start, &c.w_conc_pred, &c.w_adv, &c.w_disp, &c.w_adv_pred,
                     &c.w_disp_pred, &c.w_depth, &c.w_depth_next})
    m.vec(*p, n, "overland constituent work array");
  if (s.num_soil_con_layers > 0) m.cube(c.soil_fd, nc, n, s.num_soil_con_layers, "soil_fd");
  // The last depth starts at the depth the surface has now, not at the allocator's zero, which
  // would read as a dry surface.
  if (s.ov_depth != nullptr && c.ov_depth_last != nullptr)
    for (int j = 1; j <= n; ++j) c.ov_depth_last[j] = s.ov_depth[j];
  // These three arrays sit in model_state, not constituent_state: they are made only where still
  // null, and the destructor below does not free them.
  if (s.ov_exfil_cell_mass == nullptr) m.mat(s.ov_exfil_cell_mass, nc, n, "ov_exfil_cell_mass");
  if (s.ov_con_mass == nullptr) m.mat(s.ov_con_mass, nc, n, "ov_con_mass");
  if (s.ov_con_conc == nullptr) m.mat(s.ov_con_conc, nc, n, "ov_con_conc");
}

// The attached phase of the sediment-bound option on the land.
void make_attached(model_state &s, constituent_state &c, maker &m) {
  const int nc = c.nc, n = c.cells, k = c.classes;
  // The class count is 0 while sediment control is off, so the option alone does not create the
  // attached phase.
  if (!s.sed_contam_option || k < 1) return;
  for (auto [p, name] :
       {std::pair<double ***, const char *>{&c.ov_tot_cell_mass, "ov_tot_cell_mass"},
        {&c.ov_cell_fraction_dissolved, "ov_cell_fraction_dissolved"},
        {&c.ov_cell_sed_source_mass, "ov_cell_sed_source_mass"},
        {&c.ov_outlet_sed_contam_mass, "ov_outlet_sed_contam_mass"}})
    m.mat(*p, nc, n, name);
  m.cube(c.ov_sed_fract_attached, nc, n, k, "ov_sed_fract_attached");
  m.cube(c.ov_sed_contam_cell_conc, nc, n, k, "ov_sed_contam_cell_conc");
  m.mat(c.ov_sed_vol_susp, n, k, "ov_sed_vol_susp");
  m.mat(c.ov_vol_sed_susp, n, k, "ov_vol_sed_susp");
  m.vec(c.ov_face_share, n, "ov_face_share");
  // channel_sed_contam_step returns at once while chan_sed_flux is null, so these two vectors also
  // decide whether that step runs.
  if (c.nodes > 0) {
    m.vec(c.chan_sed_flux, c.nodes, "chan_sed_flux");
    m.vec(c.chan_sed_lateral, c.nodes, "chan_sed_lateral");
  }
  // Until a partition is computed, all mass counts as dissolved. The allocator's zero would mean
  // the opposite, that everything is attached to sediment.
  if (c.ov_cell_fraction_dissolved != nullptr)
    for (int i = 1; i <= nc; ++i)
      for (int j = 1; j <= n; ++j) c.ov_cell_fraction_dissolved[i][j] = 1.0;
}

// An existing flag array is left alone, so a selection made earlier wins over the request for all
// constituents.
void flag_outputs(model_state &s) {
  if (!s.all_contam_output || s.con_output_flag != nullptr) return;
  alloc_ivector_named(&s.con_output_flag, s.num_constituents, "con_output_flag");
  if (s.con_output_flag == nullptr) return;
  for (int i = 1; i <= s.num_constituents; ++i) s.con_output_flag[i] = 1;
}

}  // namespace

// A step is due slightly early as well as late: with next = 10.0, sim_time = 9.9995 and time_eps =
// 0.001, the gap 0.0005 is below the tolerance. A clock already passed gives a negative gap and is
// due too.
bool con_clock_due(const con_clock &c, double sim_time, double time_eps) {
  return c.next - sim_time < time_eps;
}

// Gives the share of a pending amount that belongs to a substep dt of the remaining time. With dt
// = 10, remaining = 40 and amount = 8 it returns 2; with 30 and 6 left it returns 2 again. Once no
// more than the tolerance would remain after dt, the whole amount goes out, so rounding leaves no
// residue behind.
double scale_to_substep(double dt, double remaining, double amount, double tolerance) {
  if (!(remaining - dt > tolerance)) return amount;
  return amount * dt / remaining;
}

// Does nothing once ready is set. The counts must be stored before the helpers run, since these
// take their table sizes from them.
void setup_constituent_transport(model_state &s) {
  constituent_state &c = s.con;
  if (c.ready || s.num_constituents < 1) return;
  if (!s.ov_con_trans && !s.chan_con_trans && !s.soil_constituents_on) return;
  c.nc = s.num_constituents;
  c.cells = s.num_cells;
  c.nodes = s.chan.network_size;
  // A count of 0 makes every loop over the lakes empty, so later steps need no separate lake
  // switch there.
  c.lakes = s.chan.lakes_on ? s.chan.num_lakes : 0;
  c.classes = s.sediment_control.on ? s.num_sed_classes : 0;
  // A factor of zero or less is replaced by 1.0.
  if (s.kinetics_timestep_factor <= 0.0) s.kinetics_timestep_factor = 1.0;
  maker m;
  m.mat(c.acct, con_acct::count, c.nc, "constituent accounts");
  if (c.cells > 0) make_overland(s, c, m);
  if (c.cells > 0) make_attached(s, c, m);
  if (s.chan_con_trans && s.chan.network_size > 0) m.mat(c.chan_mass, c.nc, c.nodes, "chan_mass");
  // The rain on each lake that the lake's precipitation mass is made of.
  if (s.chan_con_trans && c.lakes > 0)
    m.vec(s.lake_con_rain_volume, c.lakes, "lake_con_rain_volume");
  // Returning here leaves ready at 0, which makes the event, finish and channel sediment steps
  // return early instead of using a partial set of tables. The destructor still frees what was
  // made.
  if (!m.ok) {
    raise_explained("Error: no memory for the transport arrays of %d constituents.\n", c.nc);
    return;
  }
  flag_outputs(s);
  c.ready = 1;
}

// Sets each total to the dissolved mass, meaning nothing is attached yet. It must run after set-up
// and once the starting masses are in place. hand_over books total times dissolved fraction minus
// node mass: a total of 5, a fraction of 1 and a node mass of 5 give a source of 0, while a total
// left at 0 would draw 5 out of the water.
void start_attached_totals(model_state &s) {
  constituent_state &c = s.con;
  if (!c.ready || !s.sed_contam_option) return;
  chan_con_arrays &a = s.chan_con;
  for (int i = 1; i <= c.nc; ++i) {
    if (c.ov_tot_cell_mass != nullptr && s.ov_con_mass != nullptr)
      for (int j = 1; j <= c.cells; ++j) c.ov_tot_cell_mass[i][j] = s.ov_con_mass[i][j];
    // Nodes are copied by flat address from 0 to nodes - 1, unlike cells and lakes, which count
    // from 1.
    if (a.chan_tot_node_mass != nullptr && s.chan_node_mass != nullptr)
      for (int k = 0; k < c.nodes; ++k) a.chan_tot_node_mass[i][k] = s.chan_node_mass[i][k];
    if (a.lake_tot_mass != nullptr && a.lake_mass != nullptr)
      for (int k = 1; k <= c.lakes; ++k) a.lake_tot_mass[i][k] = a.lake_mass[i][k];
  }
}

// A table added to constituent_state must also join the list here that matches its dimensions. The
// wq tables are released here although set-up does not create them.
constituent_state::~constituent_state() {
  for (double ***p : {&ov_con_land_mass, &ov_rain_mass, &ov_infil_mass, &ov_soil_exch_mass,
                      &ov_decay_mass, &ov_lateral_mass, &ov_vqt_source, &soil_infil_input,
                      &soil_exch_output, &soil_sed_exchange_mass, &chan_mass, &ov_tot_cell_mass,
                      &ov_cell_fraction_dissolved, &ov_cell_sed_source_mass,
                      &ov_outlet_sed_contam_mass, &ov_sed_vol_susp, &ov_vol_sed_susp, &acct})
    free_matrix(p);
  for (double ****p : {&soil_fd, &ov_sed_fract_attached, &ov_sed_contam_cell_conc}) free_cube(p);
  for (double **p : {&ov_outlet_mass,  &ov_depth_last,    &cell_lateral_volume,
                     &w_conc,          &w_mass,

                     &w_mass_start,    &w_conc_pred,      &w_adv,
                     &w_disp,          &w_adv_pred,       &w_disp_pred,
                     &w_depth,         &w_depth_next,     &chan_outlet_mass,
                     &chan_sed_flux,   &chan_sed_lateral, &ov_face_share,
                     &wq.conc_start,   &wq.mass_start,    &wq.conc,
                     &wq.mass,         &wq.conc_prev,     &wq.area_adt,
                     &wq.adv,          &wq.adv_prev,      &wq.disp,
                     &wq.disp_prev,    &wq.rate,          &wq.disp_coef,
                     &wq.lake_vol,     &wq.lake_conc,     &wq.lake_mass,
                     &wq.lake_rate,    &wq.lake_in,       &wq.lake_out,
                     &wq.passed,       &wq.area,          &wq.area_old,
                     &wq.flux_sum,     &wq.taken,         &wq.lake_vol_now,
                     &wq.lake_vol_last})
    free_vector(p);
}

soil_con_store::~soil_con_store() {
  free_matrix(&theta);
  free_matrix(&theta_sat);
  free_matrix(&thickness);
  free_vector(&block_sums);
}

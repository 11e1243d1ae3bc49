// Folder-private part of the storm-sewer network: the solver's work arrays,
// the section hydraulics of the pipes, the linear solves of the superjunction
// system, inlet capture, the computational-pipe division and the set-up
// helpers that the superlink files share.
#pragma once

#include "channel/channel.h"

constexpr double sl_gravity = 9.81;        // m/s2
constexpr double sl_min_depth = 1e-4;      // node depths never go below this, m
constexpr double sl_max_substep = 1e5;     // longest sub-step, s
constexpr double sl_min_substep = 0.1;     // shortest sub-step, s
constexpr int sl_max_grates = 9;           // inlet types 1..9 count their grates
constexpr int sl_outlet_to_surface = 888;  // outlet onto the surface of its cell
constexpr int sl_outlet_to_channel = 999;  // outlet into a channel node
// Networks of fewer superlinks solve on the calling thread: a parallel loop
// costs more than it saves.
constexpr int sl_parallel_min_links = 512;

inline bool sl_is_inlet(int type) {
  return type >= 1 && type <= sl_max_grates;
}

// Sparse LU of the superjunction system. Unknowns are the superjunctions
// that are not outlets; outlet heads are known and go to the right-hand
// side. The fill pattern and the elimination order are fixed at the set-up;
// each sub-step assembles the values, factors them without pivoting (the
// matrix is a storage-plus-conductance matrix) and solves.
struct superlink_sparse {
  int n = 0;                     // unknowns
  int *unknown_of = nullptr;     // unknown of superjunction s (0-based), -1 for an outlet
  int *junction_of = nullptr;    // superjunction of unknown i in elimination order
  int *row_first = nullptr;      // row i: entries row_first[i]..row_first[i+1]-1
  int *col = nullptr;            // column of each entry (elimination order)
  int *diag = nullptr;           // entry of the diagonal of row i
  int *upper_first = nullptr;    // first entry right of the diagonal in row i
  double *value = nullptr;       // matrix, then its LU factors
  int *lower_first = nullptr;    // pivot k: its column entries lower_entry[lower_first[k]..]
  int *lower_entry = nullptr;    // entry (i, k), i > k, of pivot k's column
  int *lower_row = nullptr;      // row i of that entry
  long *update_first = nullptr;  // updates of pivot k: update_target[update_first[k]..]
  int *update_target = nullptr;  // entry (i, j) changed by l_ik u_kj, in loop order
  int *link_us_ds = nullptr;     // entry (us, ds) of superlink l, -1 when outside the system
  int *link_ds_us = nullptr;     // entry (ds, us) of superlink l, -1 when outside the system
  double *rhs = nullptr;         // right-hand side, then the solution, elimination order

  superlink_sparse() = default;
  superlink_sparse(const superlink_sparse &) = delete;
  superlink_sparse &operator=(const superlink_sparse &) = delete;
  ~superlink_sparse();
};

// Builds the elimination order and the fill pattern of the network's
// superjunction system; false after a reported allocation failure.
bool build_superlink_sparse(const superlink_network &net, superlink_sparse &sp);
// Factors sp.value in place and solves for sp.rhs; -1 for a singular matrix
// (the messages are printed to standard error).
int solve_superlink_sparse(superlink_sparse &sp);

// Work arrays of the solver, allocated at the set-up and kept for the run.
// Matrices are [k][l] like the network's; vectors per superlink or
// superjunction.
struct superlink_work {
  double **A = nullptr, **wet_per = nullptr, **top_width = nullptr, **hyd_R = nullptr;
  double **ldepth = nullptr, **l_veloc = nullptr, **n_veloc = nullptr;
  double **a = nullptr, **b = nullptr, **c = nullptr, **P = nullptr;
  double **E = nullptr, **D = nullptr;
  double **T = nullptr, **U = nullptr, **V = nullptr, **W = nullptr;
  double **O = nullptr, **X = nullptr, **Y = nullptr, **Z = nullptr;
  double *Q_u = nullptr, *Q_d = nullptr, *A_d = nullptr;
  double *kappa_u = nullptr, *lambda_u = nullptr, *mu_u = nullptr;
  double *kappa_d = nullptr, *lambda_d = nullptr, *mu_d = nullptr;
  double *alpha_u = nullptr, *beta_u = nullptr, *chi_u = nullptr;
  double *alpha_d = nullptr, *beta_d = nullptr, *chi_d = nullptr;
  double **vol = nullptr;        // water of each node at the start of the sub-step, m3
  double **vol_new = nullptr;    // the same after the sub-step's flows, m3
  bool vol_from_depths = true;   // vol is taken anew from the depths (first sub-step of a call)
  int *link_failed = nullptr;    // per superlink: its end depths could not be computed
  double *H_bc = nullptr;        // head held at an outlet, m
  double *H_prev = nullptr;      // heads at the start of the sub-step, m
  double *sj_vol_new = nullptr;  // water of each superjunction after the sub-step's flows, m3
  superlink_sparse sparse;       // the superjunction system

  superlink_work() = default;
  superlink_work(const superlink_work &) = delete;
  superlink_work &operator=(const superlink_work &) = delete;
  ~superlink_work();
};

// Allocates the work arrays of `net` (net.work); false after a reported failure.
bool alloc_superlink_work(superlink_network &net);

// ------------------------------------------------------ section hydraulics ----

// Top width, wetted perimeter and area of a section (type 1 circular, 2 arch,
// 3 rectangular) of diameter or height d and width w at depth y.
void superlink_section_geometry(double d, double y, double w, int type, double &top_width,
                                double &wet_per, double &area);
// Area of a circular or rectangular section at depth y (0 for other types).
double superlink_section_area(int type, double d, double w, double y);
// Failures of the depth routines.
constexpr int sl_fail_arch_crit = 1;         // arch sections have no critical depth here
constexpr int sl_fail_crit = 2;              // critical depth did not converge
constexpr int sl_fail_arch_norm = 3;         // arch sections have no normal depth here
constexpr int sl_fail_norm_circular = 4;     // circular normal depth did not converge
constexpr int sl_fail_norm_rectangular = 5;  // rectangular normal depth did not converge
// Critical and normal depth without printing: 0 or the failure.
int superlink_crit_depth(int type, double d, double w, double q, double &yc);
int superlink_norm_depth(int type, double d, double w, double n, double q, double s0, double &yn);
// The lines of a failure of the depth routines.
void print_depth_failure(int code);
// Critical depth for |q|; 0, or -1 after its printed failure.
int superlink_crit_calc(int type, double d, double w, double q, double &yc);
// Manning normal depth for |q| on slope |s0|; 0, or -1 after its printed failure.
int superlink_norm_calc(int type, double d, double w, double n, double q, double s0, double &yn);

// Flow (m3/s) one grate captures from water y deep (m): the weir law below
// 0.4 ft, the orifice law above 1 ft, the smaller in between.
double superlink_inlet_capture(double y, double grate_side, double grate_dia);

// ------------------------------------------------------------- dense LU ----

// Crout LU decomposition with implicit partial pivoting of a[1..n][1..n] in
// place; 0, or -1 for a singular matrix (messages on standard error).
int ludcmp_kpr(double **a, int n, int *indx, double *parity);
// Forward and back substitution of b[1..n] in place with the factors.
void superlink_lu_backsub(double *const *a, int n, const int *indx, double *b);
// The three lines of a singular superjunction matrix, on standard error.
void report_singular_superlink_matrix();

// ------------------------------------------------- computational pipes ----

// Lengths of the computational pipes of a superlink whose file pipes have
// lengths[1..n]; fills out[1..] and gives their count (at least n).
int divide_superlink_pipes(const double *lengths, int n, double *out, int capacity);
// Largest computational pipe count divide_superlink_pipes can give for n
// file pipes of total length `total`.
int divide_capacity(int n, double total);

// ------------------------------------------------------- solver sub-steps ----

// What one solver call exchanged and changed, m3.
struct superlink_call {
  double vol_in = 0.0;      // into the pipes: capture, tile inflow (VtoSL)
  double vol_out = 0.0;     // out to the surface and the channels (VtoTOLVA)
  double captured = 0.0;    // overland water taken by the inlets
  double to_chan = 0.0;     // delivered to channel nodes
  double to_surface = 0.0;  // released or discharged onto the cells
  double outside = 0.0;     // through outlets whose water leaves the model
  double cleanup = 0.0;     // created (+) or removed (-) by corrections of the solver
  int cleanup_count = 0;    // corrections applied
  int limited = 0;          // flows cut so that no node or superjunction gave more than it held
  int surface_flag = 0;     // water was put on the surface
  int chan_flag = 0;        // an outlet delivered to a channel
  int failed_link = 0;      // superlink whose end depths failed, 0 none
};

// Sub-step of a solver call over dt seconds: dt on the first call (at most
// 1e5 s); later the shortest dx / (sqrt(g h) + |u|) of the pipes when it is
// shorter than dt, but at least 0.1 s.
double superlink_substep(const superlink_network &net, int call_number, double dt);
// Surface exchange of the superjunctions (capture, release) and their tile
// inflow over a sub-step of s seconds.
void superjunction_exchange(superlink_network &net, double s, double x, double *ov_depth,
                            superlink_call &call);
// Surface exchange of the interior nodes.
void node_exchange(superlink_network &net, double s, double x, double *ov_depth,
                   superlink_call &call);
// Coefficients, recurrences and end relations of every superlink (parallel);
// false after the printed failure of an end depth.
bool superlink_coefficients(superlink_network &net, double s, superlink_call &call);
// Assembles and solves the superjunction heads; false for a singular system.
bool solve_superjunction_heads(superlink_network &net, double s);
// End flows and pipe flows of every superlink from the solved heads, with
// the depths they give as first guesses (parallel).
void superlink_back_substitution(superlink_network &net);
// Moves the water of the sub-step: every node and superjunction holds what
// it held plus what its flows brought, the flows cut where a node or
// superjunction would give more than it holds; depths and heads follow
// from the water held. False after the printed failure of flows that are no
// numbers.
bool superlink_continuity(superlink_network &net, double s, superlink_call &call);
// Delivers the outlets' flows over the sub-step.
void superlink_outfalls(superlink_network &net, double s, double x, double *ov_depth,
                        superlink_call &call);
// Water in the pipes and node manholes, m3 (superlink_storage adds the
// superjunctions).
double superlink_pipe_storage(const superlink_network &net);
// Storage of node k of superlink l at depth h: its manhole and the halves of
// the pipes it joins (one pipe at either end of the superlink), m3.
double node_storage(const superlink_network &net, int l, int k, double h);
// Storage width of node k of superlink l at depth h, m2 per m of depth.
double node_storage_width(const superlink_network &net, int l, int k, double h);
// Depth of node k of superlink l that holds `volume`, from a first guess.
double depth_holding(const superlink_network &net, int l, int k, double volume, double guess);

// Arrays of the storm-sewer network: allocation of the record as read and of
// the solver's work arrays, their release (free_superlink_network and the
// destructors of superlink_network and superlink_work), and the checks of a
// superlink file once it is read.
#include <cstdio>
#include <initializer_list>
#include <new>

#include "channel/channel.h"
#include "channel/superlink_input.h"
#include "channel/superlink_solver.h"

namespace {

// Holds the address of the array pointer, not its value, so that the allocator can set the member
// of the record itself. The name is handed to the allocator with it.
struct dvec {
  double **p;
  const char *name;
};
struct ivec {
  int **p;
  const char *name;
};
// One level of indirection more than dvec, as the member is itself a double **.
struct dmat {
  double ***p;
  const char *name;
};
struct imat {
  int ***p;
  const char *name;
};

// Goes on after a failure, so each listed pointer is passed to the allocator whatever happened to
// the ones before it. Success is judged by the pointers alone: one null is enough for false.
bool alloc_vectors(std::initializer_list<dvec> d, std::initializer_list<ivec> i, int n) {
  bool ok = true;
  for (const dvec &v : d) {
    alloc_vector_named(v.p, n, v.name);
    ok = ok && *v.p != nullptr;
  }
  for (const ivec &v : i) {
    alloc_ivector_named(v.p, n, v.name);
    ok = ok && *v.p != nullptr;
  }
  return ok;
}

bool alloc_matrices(std::initializer_list<dmat> d, std::initializer_list<imat> i, int rows,
                    int cols) {
  bool ok = true;
  for (const dmat &m : d) {
    alloc_matrix_named(rows, cols, m.p, m.name);
    ok = ok && *m.p != nullptr;
  }
  for (const imat &m : i) {
    // The integer allocator takes the pointer first and the sizes after it, unlike
    // alloc_matrix_named above.
    alloc_int_matrix_named(m.p, rows, cols, m.name);
    ok = ok && *m.p != nullptr;
  }
  return ok;
}

}  // namespace

// Sizes the marks for numbering from 1 and clears those of an earlier use. The counts of the
// network must be set before. Rows need two more than the pipes: 3 pipes have nodes 1 to 4, and
// index 0 is not used, which makes 5.
bool sl_seen::alloc(const superlink_network &net) {
  sjunc.assign(net.n_sjunc + 1, 0);
  connect.assign(net.n_slink + 1, 0);
  slink.assign(net.n_slink + 1, 0);
  node.assign(net.max_file_pipes + 2, std::vector<int>(net.n_slink + 1, 0));
  pipe.assign(net.max_file_pipes + 2, std::vector<int>(net.n_slink + 1, 0));
  return true;
}

// Matrices with the node or pipe number as row and the superlink as column. The row count is kept
// in node_rows because alloc_superlink_work gives its matrices the same shape. An array added here
// must also be added to free_superlink_node_arrays, or it is never released.
bool alloc_superlink_node_arrays(superlink_network &net, int rows) {
  net.node_rows = rows;
  const int cols = net.n_slink + 1;
  return alloc_matrices({{&net.node_ground_elev, "node_ground_elev"},
                         {&net.slink_node_Zinv, "slink_node_Zinv"},
                         {&net.As, "As"},
                         {&net.grate_sidelength_node, "grate_sidelength_node"},
                         {&net.grate_dia_node, "grate_dia_node"},
                         {&net.slink_node_depth, "slink_node_depth"},
                         {&net.Q_node, "Q_node"},
                         {&net.flow_to_superlink, "flow_to_superlink"},
                         {&net.diameter, "diameter"},
                         {&net.width, "width"},
                         {&net.S0, "S0"},
                         {&net.M_n, "M_n"},
                         {&net.dxc, "dxc"},
                         {&net.superlink_pipe_conductivity, "superlink_pipe_conductivity"},
                         {&net.drain_spacing, "drain_spacing"},
                         {&net.Q, "Q"}},
                        {{&net.inlet_type, "inlet_type"},
                         {&net.superlink_node_i, "superlink_node_i"},
                         {&net.superlink_node_j, "superlink_node_j"},
                         {&net.superlink_node_gnum, "superlink_node_gnum"},
                         {&net.sec_type, "sec_type"}},
                        rows, cols);
}

// Releases just what alloc_superlink_node_arrays allocates, so these arrays can be replaced by
// ones of another row count while the rest of the record stays. The matrix dx is not among them.
void free_superlink_node_arrays(superlink_network &net) {
  for (double ***m :
       {&net.node_ground_elev, &net.slink_node_Zinv, &net.As, &net.grate_sidelength_node,
        &net.grate_dia_node, &net.slink_node_depth, &net.Q_node, &net.flow_to_superlink,
        &net.diameter, &net.width, &net.S0, &net.M_n, &net.dxc, &net.superlink_pipe_conductivity,
        &net.drain_spacing, &net.Q})
    free_matrix(m);
  for (int ***m : {&net.inlet_type, &net.superlink_node_i, &net.superlink_node_j,
                   &net.superlink_node_gnum, &net.sec_type})
    free_matrix(m);
}

// Needs n_sjunc, n_slink and max_file_pipes beforehand. The groups are joined by &&, so a failed
// group keeps the later ones from being tried; what was allocated until then stays in the record
// for free_superlink_network to release.
bool alloc_superlink_file_arrays(superlink_network &net) {
  const bool ok =
      alloc_vectors({{&net.sjunc_ground_elev, "sjunc_ground_elev"},
                     {&net.sjunc_invert, "sjunc_invert"},
                     {&net.sjunc_area, "sjunc_area"},
                     {&net.sjunc_grate_side, "sjunc_grate_side"},
                     {&net.sjunc_grate_dia, "sjunc_grate_dia"},
                     {&net.sjunc_head, "sjunc_head"},
                     {&net.sjunc_inflow, "sjunc_inflow"},
                     {&net.sjunc_flow_to_superlink, "flow_to_superlink"}},
                    {{&net.sjunc_type, "inlet_type"},
                     {&net.bound, "bound"},
                     {&net.superjunct_i, "superjunct_i"},
                     {&net.superjunct_j, "superjunct_j"}},
                    net.n_sjunc) &&
      alloc_vectors({{&net.slink_inv_us, "slink_inv_us"}, {&net.slink_inv_ds, "slink_inv_ds"}},
                    {{&net.us_sjunc, "us_sjunc"},
                     {&net.ds_sjunc, "ds_sjunc"},
                     {&net.nnodes, "nnodes"},
                     {&net.superlink_cnodes, "superlink_cnodes"}},
                    net.n_slink) &&
      alloc_superlink_node_arrays(net, net.max_file_pipes + 2);
  // The rows of dx are recorded apart from node_rows, since a later call of
  // alloc_superlink_node_arrays may change node_rows while dx keeps its size.
  net.file_rows = net.max_file_pipes + 2;
  if (!ok) return false;
  alloc_matrix_named(net.file_rows, net.n_slink + 1, &net.dx, "dx");
  return net.dx != nullptr;
}

// Stops at the first error found. The order of the tests matters: each one makes sure of the
// values that the next ones use as an index or a loop limit.
bool check_superlink_file(const superlink_network &net, const sl_seen &seen) {
  for (int s = 1; s <= net.n_sjunc; s++)
    if (!seen.sjunc[s]) {
      echo_printf("Error: superjunction %d has no SJUNC line in the superlink file.\n", s);
      return false;
    }
  for (int l = 1; l <= net.n_slink; l++) {
    const int us = net.us_sjunc[l], ds = net.ds_sjunc[l];
    if (!seen.connect[l] || !seen.slink[l]) {
      echo_printf("Error: superlink %d needs a CONNECT line and an SLINK block.\n", l);
      return false;
    }
    // Must come before the type test, which uses us as an index into sjunc_type. A superlink that
    // returns to its own superjunction is refused too.
    if (us < 1 || us > net.n_sjunc || ds < 1 || ds > net.n_sjunc || us == ds) {
      echo_printf("Error: superlink %d joins superjunctions %d and %d, which is not possible.\n", l,
                  us, ds);
      return false;
    }
    const int type = net.sjunc_type[us];
    if (type == sl_outlet_to_surface || type == sl_outlet_to_channel) {
      echo_printf(
          "Error: superlink %d starts at outlet superjunction %d; an outlet ends its superlinks.\n",
          l, us);
      return false;
    }
    // Here nnodes counts pipes, and a superlink has one node more than pipes: with nnodes = 3,
    // nodes 1 to 4 and pipes 1 to 3 must have been read. At k = 4 the pipe test is therefore
    // skipped.
    for (int k = 1; k <= net.nnodes[l] + 1; k++)
      if (!seen.node[k][l] || (k <= net.nnodes[l] && !seen.pipe[k][l])) {
        echo_printf("Error: superlink %d lacks the NODE or PIPE line %d.\n", l, k);
        return false;
      }
  }
  return true;
}

// The lists must match those of alloc_superlink_work; an array allocated there but left out here
// leaks each time the work record is replaced.
superlink_work::~superlink_work() {
  for (double ***m :
       {&A, &wet_per, &top_width, &hyd_R, &ldepth, &l_veloc, &n_veloc, &a, &b, &c,   &P,      &E,
        &D, &T,       &U,         &V,     &W,      &O,       &X,       &Y, &Z, &vol, &vol_new})
    free_matrix(m);
  for (double **v :
       {&Q_u, &Q_d, &A_d, &kappa_u, &lambda_u, &mu_u, &kappa_d, &lambda_d, &mu_d, &alpha_u, &beta_u,
        &chi_u, &alpha_d, &beta_d, &chi_d, &H_bc, &H_prev, &sj_vol_new})
    free_vector(v);
  free_vector(&link_failed);
}

// Can be called again when the network changes, as the old work record is deleted first. It takes
// its sizes from node_rows, n_slink and n_sjunc, so the node arrays have to be allocated before,
// and new node arrays of another row count call for a new work record. After a failure the partly
// filled record stays in net.work and is released with the network.
bool alloc_superlink_work(superlink_network &net) {
  delete net.work;
  // The nothrow form gives null when memory runs out, which the test below turns into a message
  // and false, like the other allocation failures here.
  net.work = new (std::nothrow) superlink_work;
  if (net.work == nullptr) {
    std::printf("Error allocating memory for variable %s\n", "superlink_work");
    return false;
  }
  superlink_work &w = *net.work;
  const bool ok =
      alloc_matrices({{&w.ldepth, "ldepth"},
                      {&w.A, "A"},
                      {&w.hyd_R, "hyd_R"},
                      {&w.top_width, "top_width"},
                      {&w.wet_per, "wet_per"},
                      {&w.n_veloc, "n_veloc"},
                      {&w.l_veloc, "l_veloc"},
                      {&w.a, "a"},
                      {&w.b, "b"},
                      {&w.c, "c"},
                      {&w.D, "D"},
                      {&w.E, "E"},
                      {&w.O, "O"},
                      {&w.X, "X"},
                      {&w.Y, "Y"},
                      {&w.Z, "Z"},
                      {&w.T, "T"},
                      {&w.U, "U"},
                      {&w.V, "V"},
                      {&w.W, "W"},
                      {&w.P, "P"},
                      {&w.vol, "vol"},
                      {&w.vol_new, "vol_new"}},
                     {}, net.node_rows, net.n_slink + 1) &&
      alloc_vectors({{&w.Q_u, "Q_u"},
                     {&w.Q_d, "Q_d"},
                     {&w.A_d, "A_d"},
                     {&w.kappa_u, "kappa_u"},
                     {&w.lambda_u, "lambda_u"},
                     {&w.mu_u, "mu_u"},
                     {&w.kappa_d, "kappa_d"},
                     {&w.lambda_d, "lambda_d"},
                     {&w.mu_d, "mu_d"},
                     {&w.alpha_u, "alpha_u"},
                     {&w.beta_u, "beta_u"},
                     {&w.chi_u, "chi_u"},
                     {&w.alpha_d, "alpha_d"},
                     {&w.beta_d, "beta_d"},
                     {&w.chi_d, "chi_d"}},
                    {{&w.link_failed, "link_failed"}}, net.n_slink) &&
      alloc_vectors({{&w.H_bc, "H_bc"}, {&w.H_prev, "H_prev"}, {&w.sj_vol_new, "sj_vol_new"}}, {},
                    net.n_sjunc);
  // The sparse structure is built only when all the arrays exist, and its failure counts as a
  // failure of the whole allocation.
  return ok && build_superlink_sparse(net, w.sparse);
}

// Also run by the destructor, so it may come a second time on a record already emptied and must
// leave nothing behind that would be released twice.
void free_superlink_network(superlink_network &net) {
  free_superlink_node_arrays(net);
  for (double **v : {&net.sjunc_ground_elev,
                     &net.sjunc_invert,
                     &net.sjunc_area,
                     &net.sjunc_grate_side,
                     &net.sjunc_grate_dia,
                     &net.sjunc_head,
                     &net.sjunc_inflow,
                     &net.sjunc_flow_to_superlink,
                     &net.sjunc_to_chan_vol,
                     &net.sjunc_to_surface_vol,
                     &net.sjunc_chan_stage,
                     &net.slink_inv_us,
                     &net.slink_inv_ds,
                     &net.Q_tile_grid,
                     &net.vol_tile_grid,
                     &net.tilerecharge_to_gw,
                     &net.cell_to_superlink_vol,
                     &net.depth_copy,
                     &net.sed_into_pipes_event,
                     &net.sed_into_pipes_run})
    free_vector(v);
  for (int **v :
       {&net.sjunc_type, &net.bound, &net.superjunct_i, &net.superjunct_j, &net.superlink_junc_gnum,
        &net.superlink_chan_con_node, &net.superlink_chan_con_link, &net.sjunc_links_first,
        &net.sjunc_links, &net.sjunc_links_ending, &net.us_sjunc, &net.ds_sjunc, &net.nnodes,
        &net.superlink_cnodes, &net.gpi_ncellsingrid})
    free_vector(v);
  // The matrix dx is released here and not with the node arrays, because it is allocated
  // separately with file_rows.
  for (double ***m :
       {&net.dx, &net.superlink_tile_flow, &net.indep, &net.gpi_pct, &net.ov_superlink_sed})
    free_matrix(m);
  for (int ***m : {&net.otc_node, &net.otc_pipe, &net.gpi_link, &net.gpi_node, &net.gpi_gnum})
    free_matrix(m);
  delete net.work;
  // Deleting a null pointer does nothing, so a second call passes over the work record;
  // alloc_superlink_work relies on the same when it deletes the old one.
  net.work = nullptr;
  net.flows_file.close();
  // With the counts at 0, loops over superjunctions and superlinks from 1 to the count do not run
  // and so touch none of the released arrays.
  net.n_sjunc = net.n_slink = 0;
  net.max_slink_pipes = net.max_file_pipes = net.slink_dim = 0;
  net.node_rows = net.file_rows = 0;
  net.gpi_ncells = net.gpi_maxpipes = 0;
}

superlink_network::~superlink_network() {
  free_superlink_network(*this);
}

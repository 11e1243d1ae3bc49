// Channel sediment and constituent arrays of the channel set-up:
// alloc_channel_sediment_arrays makes the node and lake sediment arrays and
// the starting bed of the erodible nodes; alloc_channel_contaminant_arrays
// makes the node and lake constituent arrays, opens the channel contaminant
// file and sets the starting concentrations and decay rates. Also the
// destructors of chan_sed_arrays and chan_con_arrays.
#include "channel/channel.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <utility>
#include <vector>

#include "model/model_state.h"

namespace {

// Sizes, zeroes and fills the state that channel sediment and constituent routing works on. Each
// of the two allocators tests its switch and sizes, passes the members of model_state through an
// array_maker that remembers a failure, and writes starting values only once its arrays exist. The
// network's links, node counts and lakes must be set before either call, since they fix the array
// sizes. Classes, nodes, links, lakes and constituents count from 1, and position 0 holds a sum in
// several arrays. The destructors release what the two structs own.
constexpr double seconds_per_day = 86400.0;
constexpr double attached_partition = 0.5;  // starting soil-water partition of attached mass
constexpr double attached_fraction = 0.33;  // starting share of each class in the attached mass

// Allocation helpers that note a failure in `ok`; each array is zeroed.
struct array_maker {
  // Once false it stays false, because the helpers only and it with their own result. A caller can
  // run a long list of makes and test once at the end.
  bool ok = true;
  // m refers to the member itself, so the new pointer lands in the state. An array that already
  // exists is kept with its size and values, so a repeated set-up does not allocate it twice.
  void matrix(double **&m, int rows, int cols, const char *name) {
    if (m == nullptr) alloc_matrix_named(rows, cols, &m, name);
    ok = ok && m != nullptr;
  }
  // The index order at the use is [a][b][n], for example [node][link][class].
  void cube(double ***&c, int a, int b, int n, const char *name) {
    if (c == nullptr) alloc_cube_named(a, b, n, &c, name);
    ok = ok && c != nullptr;
  }
  // n is the highest class, lake or constituent number rather than a length: the code indexes such
  // vectors up to and including n.
  void vector(double *&v, int n, const char *name) {
    if (v == nullptr) alloc_vector_named(&v, n, name);
    ok = ok && v != nullptr;
  }
};

// Raises the error but frees nothing: arrays made before the failure stay with the state until it
// is destroyed. Callers return right after it, so no starting value is written through a null
// pointer.
bool report_no_memory() {
  raise_explained("Program terminated in setup_channels.\n");
  return false;
}

// make comes from the caller and carries its history, so a failure noted before this call also
// makes the result false.
bool make_lake_sediment_arrays(model_state &s, array_maker &make, int n) {
  const channel_network &net = s.chan;
  chan_sed_arrays &a = s.chan_sed;
  const int lakes = net.num_lakes;
  // The pairs hold the address of each member, not its value: make.vector must store the new
  // pointer in the state, and a copied pointer would be lost with the loop variable.
  for (auto [v, name] :
       {std::pair<double **, const char *>{&a.tot_lake_depo_in, "tot_lake_depo_in"},
        {&a.tot_lake_sand_in, "tot_lake_sand_in"},
        {&a.event_lake_sand_in, "event_lake_sand_in"},
        {&a.event_lake_depo_in, "event_lake_depo_in"},
        {&a.init_sed_vol_lake, "init_sed_vol_lake"}})
    make.vector(*v, lakes, name);
  make.matrix(a.lake_depo_vol, lakes, n + 1, "lake_depo_vol");
  // Rows are lakes and columns are classes. book_lakes also adds into row 0 and column 0 of many
  // of these, as sums over the lakes and over the classes, so both are needed beside the numbered
  // positions.
  for (auto [m, name] : {std::pair<double ***, const char *>{&a.qlat_lake_sed, "qlat_lake_sed"},
                         {&a.sed_vol_overland_to_lake, "sed_vol_overland_to_lake"},
                         {&a.SS_conc_lake, "SS_conc_lake"},
                         {&a.SS_conc_vol_lake, "SS_conc_vol_lake"},
                         {&a.SS_vol_lake, "SS_vol_lake"},
                         {&a.SS_vol_lake_to_overland, "SS_vol_lake_to_overland"},
                         {&a.SS_vol_overland_to_lake, "SS_vol_overland_to_lake"},
                         {&a.SS_vol_lake_settled, "SS_vol_lake_settled"},
                         {&a.SS_vol_chan_to_lake, "SS_vol_chan_to_lake"},
                         {&a.SS_vol_lake_to_chan, "SS_vol_lake_to_chan"},
                         {&a.GLOBAL_SS_vol_lake_to_chan, "GLOBAL_SS_vol_lake_to_chan"},
                         {&a.GLOBAL_SS_vol_chan_to_lake, "GLOBAL_SS_vol_chan_to_lake"},
                         {&a.GLOBAL_sed_vol_overland_to_lake, "GLOBAL_sed_vol_overland_to_lake"},
                         {&a.GLOBAL_SS_vol_lake_to_overland, "GLOBAL_SS_vol_lake_to_overland"},
                         {&a.GLOBAL_SS_vol_lake_settled, "GLOBAL_SS_vol_lake_settled"},
                         {&a.GLOBAL_SS_vol_overland_to_lake, "GLOBAL_SS_vol_overland_to_lake"},
                         {&a.sand_vol_deposited_lakebank, "sand_vol_deposited_lakebank"}})
    make.matrix(*m, lakes, n, name);
  // Indexed by cell, lake and class, so its size grows with the product of all three. Without
  // cells there is nothing to index and it is not made.
  if (s.num_cells > 0) make.cube(a.qlat_lake, s.num_cells, lakes, n, "qlat_lake");
  make.vector(a.volm, n, "volm");
  // This is an int vector, for which array_maker has no helper, so the null test and the update of
  // ok are written out.
  if (s.num_cells > 0 && a.num_lake_cells == nullptr) {
    alloc_ivector_named(&a.num_lake_cells, s.num_cells, "num_lake_cells");
    make.ok = make.ok && a.num_lake_cells != nullptr;
  }
  return make.ok;
}

// Bed sand of one erodible node at the run start, m3 of solids: the
// erodible layer under the node's reach of length dx.
double starting_bed_volume(const model_state &s, int link, int node, double phi) {
  const channel_network &net = s.chan;
  const int type = net.ltype[link];
  // Without a max_eros table the erodible depth is 0, which leaves a trapezoid with no starting
  // bed.
  const double max_eros = net.max_eros != nullptr ? net.max_eros[node][link] : 0.0;
  if (type & link_trapezoid) {
    const double bottom = net.bottom != nullptr ? net.bottom[node][link] : 0.0;
    // The solids are the 1 - phi part of a box of bottom width, erodible depth and reach length.
    // With phi 0.4, depth 2 m, bottom 5 m and dx 100 m this gives 0.6 * 2 * 5 * 100 = 600 m3.
    return (1.0 - phi) * max_eros * bottom * net.dx[link];
  }
  // A link that is neither trapezoid nor breakpoint section has no starting bed. The null tests
  // here and below give 0 instead of reading tables that are not there.
  if (!(type & link_breakpoint) || net.table_num == nullptr || net.bplink == nullptr) return 0.0;
  // Two different numbers: t picks the table with the point count, heights and areas, while bp
  // picks the section points that give the width.
  const int t = net.table_num[node][link];
  const int bp = net.bplink[link];
  if (t < 1 || t > net.num_bp_tables || bp < 1 || net.xbp_lnn == nullptr) return 0.0;
  const int points = net.numpairs[t];
  const int top = net.numhts[t];
  // top becomes a column of xarea, so it has to lie within 0..max_num_interp before the read
  // below.
  if (points < 1 || top < 0 || top > net.max_num_interp) return 0.0;
  // Distance between the first and last section point; the absolute value makes it independent of
  // the direction in which the points run.
  const double width = std::fabs(net.xbp_lnn[bp][node][points] - net.xbp_lnn[bp][node][1]);
  const double dx = net.dx[link];
  // A full-width box from the base of the erodible layer to the top of the table, less the flow
  // area at that top, leaves bed and banks. With width 10 m, 40 steps of 0.1 m, max_eros 1 m, dx
  // 100 m and area 25 m2 that is 10 * 5 * 100 - 25 * 100 = 2500 m3, or 1500 m3 of solids at phi
  // 0.4.
  return (1.0 - phi) * (width * (top * net.ht_spc[t] + max_eros) * dx - net.xarea[t][top] * dx);
}

// Must run only after the allocator has found its arrays present, as it writes new_bel, org_bel
// and ch_sand_vol without null tests. Links that are not erodible are skipped and get no bed.
void set_starting_bed(model_state &s) {
  channel_network &net = s.chan;
  chan_sed_arrays &a = s.chan_sed;
  const double phi = s.run_params.sed_porosity;
  // Sand classes take positions 1 to num_sand_classes, so with 2 of them the bed sits at 3. The n
  // + 1 positions of ch_sand_vol leave room for it even when every class is sand.
  const int bed = s.num_sand_classes + 1;  // position of the channel's own bed material
  a.bed_volume_init = 0.0;
  // The null test sits in the loop condition, so without sed_sand no flag is written.
  for (int c = 1; c <= s.num_sed_classes && s.sed_sand != nullptr; c++)
    a.lake_class_flag[c] = s.sed_sand[c];
  for (int link = 1; link <= net.links; link++) {
    if (!(net.ltype[link] & link_erodible)) continue;
    // maxnodes caps the loop because the node arrays have no rows for higher node numbers.
    for (int node = 1; node <= net.nx[link] && node <= net.maxnodes; node++) {
      // Both elevations start from the same bel, so the difference between them is zero at the run
      // start.
      a.new_bel[node][link] = a.org_bel[node][link] = net.bel[node][link];
      const double v = starting_bed_volume(s, link, node, phi);
      // At the start all the sand is the channel's own bed material, so the total at position 0
      // equals position bed and the class positions are left alone.
      a.ch_sand_vol[node][link][0] = v;
      a.ch_sand_vol[node][link][bed] = v;
      // Breakpoint links keep the volume by section as well. The first index is bplink, not the
      // link number, and a value of 0 means there is no section to store it under.
      if ((net.ltype[link] & link_breakpoint) && net.ch_sand_vol0 != nullptr &&
          net.bplink[link] > 0)
        net.ch_sand_vol0[net.bplink[link]][node] = v;
      a.bed_volume_init += v;
    }
  }
}

// Rows are constituents 1 to nc and columns are the flat addresses that node_address gives, so a
// node is looked up as [k][address].
void make_constituent_rows(model_state &s, array_maker &make, int nc, int f) {
  chan_con_arrays &c = s.chan_con;
  for (auto [m, name] : {std::pair<double ***, const char *>{&c.chan_vqt_source, "chan_vqt_source"},
                         {&c.q_node_mass, "q_node_mass"},
                         {&c.chan_point_mass_flux, "chan_point_mass_flux"},
                         {&c.conc_qlat, "conc_qlat"},
                         {&c.chan_qlat_mass, "chan_qlat_mass"},
                         {&c.chan_decay_coef, "chan_decay_coef"},
                         {&c.chan_disp, "chan_disp"},
                         {&s.chan_node_mass, "chan_mass"},
                         {&s.chan_node_conc, "chan_conc"},
                         {&c.chan_gw_mass, "chan_gw_mass"},
                         {&s.dissolved_chan_flux, "dissolved_chan_flux"}})
    make.matrix(*m, nc, f, name);
  make.vector(c.chan_lake_mass_init, nc, "chan_lake_mass_init");
  // Without stream exchange, and without both lake switches on, qriv_mass is not made, so code
  // that uses it must hold to the same condition or test for null.
  if (s.chan_in.stream_exchange_on || (s.chan.lakes_on && s.chan.mlake_on))
    make.matrix(c.qriv_mass, nc, f, "qriv_mass");
}

// Same layout, with the lake number as the column. It is called only with lakes > 0; otherwise
// lake_conc is not made, which set_starting_values tests.
void make_lake_constituent_rows(model_state &s, array_maker &make, int nc, int lakes) {
  chan_con_arrays &c = s.chan_con;
  for (auto [m, name] : {std::pair<double ***, const char *>{&c.lake_conc, "lake_conc"},
                         {&c.lake_mass, "lake_mass"},
                         {&c.lake_vqt_source, "lake_vqt_source"},
                         {&c.lake_decay_coef, "lake_decay_coef"},
                         {&c.lake_chan_inflow_mass, "lake_chan_inflow_mass"},
                         {&c.lake_ov_inflow_mass, "lake_ov_inflow_mass"},
                         {&c.lake_point_mass, "lake_point_mass"},
                         {&c.lake_decay_mass, "lake_decay_mass"},
                         {&c.lake_precip_mass, "lake_precip_mass"},
                         {&c.lake_gw_mass, "lake_gw_mass"},
                         {&c.lake_chan_outflow_mass, "lake_chan_outflow_mass"},
                         {&c.lake_chan_exchange_mass, "lake_chan_exchange_mass"}})
    make.matrix(*m, nc, lakes, name);
}

// Serves mass bound to sediment and is called only under sed_contam_option. lakes is 0 when lakes
// are off, and the function then ends after the node arrays.
void make_attached_rows(model_state &s, array_maker &make, int nc, int f, int lakes) {
  chan_con_arrays &c = s.chan_con;
  const int n = s.num_sed_classes;
  make.vector(c.chan_soil_water_partition, nc, "chan_soil_water_partition");
  for (auto [m, name] :
       {std::pair<double ***, const char *>{&c.chan_tot_node_mass, "chan_tot_node_mass"},
        {&c.chan_node_fraction_dissolved, "chan_node_fraction_dissolved"},
        {&c.chan_node_sed_source_mass, "chan_node_sed_source_mass"},
        {&s.attached_chan_flux, "attached_chan_flux"}})
    make.matrix(*m, nc, f, name);
  // Without sediment classes the cubes would have an empty last dimension, so they are not made;
  // set_attached_fractions accepts the null pointer.
  if (n > 0) {
    make.cube(c.chan_qlat_sed_mass, nc, f, n, "chan_qlat_sed_mass");
    make.cube(c.chan_sed_contam_node_conc, nc, f, n, "chan_sed_contam_node_conc");
    make.cube(c.chan_sed_fract_attached, nc, f, n, "chan_sed_fract_attached");
  }
  if (lakes < 1) return;
  for (auto [m, name] :
       {std::pair<double ***, const char *>{&c.ov_lake_sed_source, "ov_lake_sed_source"},
        {&c.chan_lake_sed_source, "chan_lake_sed_source"},
        {&c.lake_tot_mass, "lake_tot_mass"},
        {&c.lake_settled_sed_mass, "lake_settled_sed_mass"},
        {&c.lake_sed_contam_source, "lake_sed_contam_source"},
        {&c.lake_fraction_dissolved, "lake_fraction_dissolved"}})
    make.matrix(*m, nc, lakes, name);
  if (n > 0) {
    make.cube(c.lake_sed_contam_conc, nc, lakes, n, "lake_sed_contam_conc");
    make.cube(c.lake_sed_fract_attached, nc, lakes, n, "lake_sed_fract_attached");
  }
}

// True means that the set-up may go on, not that a file is open: with an empty name none is
// opened. A file already open is kept, since opening it again with "w" would drop what it holds.
bool open_contaminant_file(model_state &s) {
  if (s.con_output_name[0] == '\0' || s.con_output_file.is_open()) return true;
  if (s.con_output_file.open(s.con_output_name, "w")) return true;
  raise_explained("Can't open %s to write channel contam data \n", s.con_output_name);
  return false;
}

// Every class's share of the attached mass of [constituent][row][class].
void set_attached_fractions(double ***f, int nc, int rows, int n) {
  // Null is a normal case here: there are no sediment classes, or no lakes for the lake cube.
  if (f == nullptr) return;
  for (int k = 1; k <= nc; k++)
    for (int r = 1; r <= rows; r++)
      for (int c = 1; c <= n; c++) f[k][r][c] = attached_fraction;
}

// Starting concentration, dispersion and decay of every node and lake. The
// concentration goes to every node: the initial channel state clears it
// where the node turns out dry, once the flow areas are known.
void set_starting_values(model_state &s, int nc) {
  const channel_network &net = s.chan;
  chan_con_arrays &c = s.chan_con;
  // The input is per day and the arrays hold per second: 0.864 per day becomes 0.00001 per second.
  const double decay = s.chan_decay_coef / seconds_per_day;
  // Several links can map to one lake, and without this mark the second would add the lake's mass
  // to the starting totals again. The extra element lets the 1-based lake number serve as the
  // index.
  std::vector<char> lake_done(static_cast<std::size_t>(net.num_lakes) + 1, 0);
  for (int link = 1; link <= net.links; link++) {
    const int type = net.ltype[link];
    if (type & link_structure) continue;
    if (type & link_lake) {
      const int j = net.lake2link != nullptr ? net.lake2link[link] : 0;
      // The order of the tests matters: lake_done[j] may be read only once j is known to be in
      // range. A link without a valid lake is passed over without an error.
      if (j < 1 || j > net.num_lakes || c.lake_conc == nullptr || lake_done[j]) continue;
      lake_done[j] = 1;
      for (int k = 1; k <= nc; k++) {
        c.lake_conc[k][j] = s.init_chan_conc;
        c.lake_mass[k][j] = s.init_chan_conc * net.lake_volume[j];
        c.lake_decay_coef[k][j] = decay;
        // Mass is concentration times volume, and dividing by 1000 gives kg: 2 g/m3 in 5000 m3 is
        // 10000 g, or 10 kg. lake_mass keeps the undivided value, while the starting totals take
        // kg.
        const double kg = c.lake_mass[k][j] / 1000.0;
        c.chan_lake_mass_init[k] += kg;
        // The global list can be shorter than nc, so its count is tested before the element is
        // touched.
        if (s.global_mass_init.count >= k) s.global_mass_init[k] += kg;
      }
      continue;
    }
    for (int node = 1; node <= net.nx[link] && node <= net.maxnodes; node++) {
      // Turns link and node into the flat column; these matrices are not indexed by [node][link]
      // as new_bel is.
      const int a = node_address(net, link, node);
      for (int k = 1; k <= nc; k++) {
        c.chan_decay_coef[k][a] = decay;
        c.chan_disp[k][a] = s.chan_disp_coef;
        s.chan_node_conc[k][a] = s.init_chan_conc;
      }
    }
  }
  // The partition vector below exists only under this option and is written without a null test,
  // so this return has to come first.
  if (!s.sed_contam_option) return;
  for (int k = 1; k <= nc; k++) c.chan_soil_water_partition[k] = attached_partition;
  set_attached_fractions(c.chan_sed_fract_attached, nc, net.network_size, s.num_sed_classes);
  set_attached_fractions(c.lake_sed_fract_attached, nc, net.num_lakes, s.num_sed_classes);
}

// T is the matrix type and the list holds addresses of members, so free_matrix receives the place
// of each pointer rather than a copy of it.
template <typename T>
void free_all(std::initializer_list<T *> list) {
  for (T *p : list) free_matrix(p);
}

}  // namespace

// A switch that is off or an empty size returns without an error and makes nothing. If
// channel_sediment_exchange is then called with the arrays still null, it raises the error itself.
void alloc_channel_sediment_arrays(model_state &state) {
  if (!state.chan_in.sediment_on) return;
  channel_network &net = state.chan;
  chan_sed_arrays &a = state.chan_sed;
  const int n = state.num_sed_classes;
  if (n < 1 || net.links < 1 || net.maxnodes < 1) return;
  const int rows = net.maxnodes + 1, cols = net.links + 1;
  // Arrays indexed by node_address use this row count instead of rows and cols, with one
  // node_stride beyond network_size.
  const int node_rows = net.network_size + net.node_stride;
  array_maker make;
  make.matrix(a.new_bel, rows, cols, "new_bel");
  make.matrix(a.org_bel, rows, cols, "org_bel");
  make.cube(a.ch_wash_vol, rows, cols, n, "ch_wash_vol");
  // The extra position is for the bed material that set_starting_bed puts at num_sand_classes + 1.
  // The sand outlet arrays below have it too, because book_step books positions 1 to ns + 1 of
  // them.
  make.cube(a.ch_sand_vol, rows, cols, n + 1, "ch_sand_vol");
  make.cube(a.qlat_sed, rows, cols, n, "qlat_sed");
  make.cube(a.qlat_tot_sed, rows, cols, n, "qlat_tot_sed");
  make.matrix(a.SS_node_conc, node_rows, n, "SS_node_conc");
  make.matrix(a.SS_node_conc_vol, node_rows, n, "SS_node_conc_vol");
  make.matrix(a.chan_sed_conc, node_rows, n, "chan_sed_conc");
  make.matrix(a.qsmax, node_rows, n + 1, "qsmax");
  make.matrix(a.qsmax_total, rows, cols, "qsmax_total");
  make.vector(a.wash_outlet_rate, n, "wash_outlet_rate");
  make.vector(a.sand_outlet_rate, n + 1, "sand_outlet_rate");
  make.vector(a.sand_lateral_vol, n, "sand_lateral_vol");
  // The five per-class totals of the sediment into the channels and of the
  // sand and wash load through them, and the outlet sand with the bed's own.
  for (auto [v, name] : {std::pair<double **, const char *>{&a.run_sed_to_chan, "run_sed_to_chan"},
                         {&a.event_sed_to_chan, "event_sed_to_chan"},
                         {&a.run_sand_lateral, "run_sand_lateral"},
                         {&a.event_sand_lateral, "event_sand_lateral"},
                         {&a.run_wash_outlet, "run_wash_outlet"},
                         {&a.event_wash_outlet, "event_wash_outlet"}})
    make.vector(*v, n, name);
  make.vector(a.run_sand_outlet, n + 1, "run_sand_outlet");
  make.vector(a.event_sand_outlet, n + 1, "event_sand_outlet");
  if (a.lake_class_flag == nullptr) alloc_ivector_named(&a.lake_class_flag, n, "lake_class_flag");
  make.ok = make.ok && a.lake_class_flag != nullptr;
  if (net.lakes_on && net.num_lakes > 0) make_lake_sediment_arrays(state, make, n);
  if (!make.ok) {
    report_no_memory();
    return;
  }
  set_starting_bed(state);
}

// Works in stages: node arrays, output file, then lake and attached arrays. A run that cannot get
// its node arrays therefore opens no file, and one that cannot open the file makes no further
// arrays and sets no starting values.
void alloc_channel_contaminant_arrays(model_state &state) {
  if (!state.chan_con_trans) return;
  const channel_network &net = state.chan;
  const int nc = state.num_constituents;
  const int f = net.network_size;
  if (nc < 1 || f < 1) return;
  array_maker make;
  make_constituent_rows(state, make, nc, f);
  if (!make.ok) {
    report_no_memory();
    return;
  }
  if (!open_contaminant_file(state)) return;
  // Zero when lakes are off, even if the network counts some, which leaves out the lake arrays in
  // both calls below.
  const int lakes = net.lakes_on ? net.num_lakes : 0;
  if (lakes > 0) make_lake_constituent_rows(state, make, nc, lakes);
  if (state.sed_contam_option) make_attached_rows(state, make, nc, f, lakes);
  if (!make.ok) {
    report_no_memory();
    return;
  }
  set_starting_values(state, nc);
}

// Members are freed by address in groups of one shape. A new array member has to join the list of
// its shape, or its memory is never released.
chan_sed_arrays::~chan_sed_arrays() {
  free_all<double **>({&new_bel,
                       &org_bel,
                       &SS_node_conc,
                       &SS_node_conc_vol,
                       &chan_sed_conc,
                       &qsmax,
                       &qsmax_total,
                       &lake_depo_vol,
                       &qlat_lake_sed,
                       &sed_vol_overland_to_lake,
                       &SS_conc_lake,
                       &SS_conc_vol_lake,
                       &SS_vol_lake,
                       &SS_vol_lake_to_overland,
                       &SS_vol_overland_to_lake,
                       &SS_vol_lake_settled,
                       &SS_vol_chan_to_lake,
                       &SS_vol_lake_to_chan,
                       &GLOBAL_SS_vol_lake_to_chan,
                       &GLOBAL_SS_vol_chan_to_lake,
                       &GLOBAL_sed_vol_overland_to_lake,
                       &GLOBAL_SS_vol_lake_to_overland,
                       &GLOBAL_SS_vol_lake_settled,
                       &GLOBAL_SS_vol_overland_to_lake,
                       &sand_vol_deposited_lakebank});
  for (double ****c : {&ch_wash_vol, &ch_sand_vol, &qlat_sed, &qlat_tot_sed, &qlat_lake})
    free_cube(c);
  for (double **v : {&wash_outlet_rate,
                     &sand_outlet_rate,
                     &sand_lateral_vol,
                     &run_sed_to_chan,
                     &event_sed_to_chan,
                     &run_sand_lateral,
                     &event_sand_lateral,
                     &run_sand_outlet,
                     &event_sand_outlet,
                     &run_wash_outlet,
                     &event_wash_outlet,
                     &tot_lake_depo_in,
                     &tot_lake_sand_in,
                     &event_lake_sand_in,
                     &event_lake_depo_in,
                     &init_sed_vol_lake,
                     &volm,
                     &bed_rate,
                     &node_net,
                     &junction_drawn,
                     &xsec_work})
    free_vector(v);
  // These, temp_mass and the last four vectors of the list above are not made by the allocator in
  // this file, but the struct owns them and so releases them here.
  for (double ***m : {&advect_flux, &temp_conc, &temp_flux, &lake_drawn, &min_bel}) free_matrix(m);
  free_cube(&temp_mass);
  free_vector(&num_lake_cells);
  free_vector(&lake_class_flag);
}

// Covers members of chan_con only. chan_node_mass, chan_node_conc and the two flux matrices are
// made by the same set-up but belong to model_state, so they have no place in these lists.
chan_con_arrays::~chan_con_arrays() {
  free_all<double **>({&chan_vqt_source,
                       &q_node_mass,
                       &chan_point_mass_flux,
                       &conc_qlat,
                       &chan_qlat_mass,
                       &chan_decay_coef,
                       &chan_disp,
                       &chan_gw_mass,
                       &qriv_mass,
                       &chan_tot_node_mass,
                       &chan_node_fraction_dissolved,
                       &chan_node_sed_source_mass,
                       &lake_conc,
                       &lake_mass,
                       &lake_vqt_source,
                       &lake_decay_coef,
                       &lake_chan_inflow_mass,
                       &lake_ov_inflow_mass,
                       &lake_point_mass,
                       &lake_decay_mass,
                       &lake_precip_mass,
                       &lake_gw_mass,
                       &lake_chan_outflow_mass,
                       &lake_chan_exchange_mass,
                       &ov_lake_sed_source,
                       &chan_lake_sed_source,
                       &lake_tot_mass,
                       &lake_settled_sed_mass,
                       &lake_sed_contam_source,
                       &lake_fraction_dissolved});
  for (double ****c : {&chan_qlat_sed_mass, &chan_sed_contam_node_conc, &chan_sed_fract_attached,
                       &lake_sed_contam_conc, &lake_sed_fract_attached})
    free_cube(c);
  for (double **v : {&chan_soil_water_partition, &chan_lake_mass_init}) free_vector(v);
}

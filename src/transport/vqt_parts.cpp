// The water and soil parts of the nutrient module: allocate and setup of
// vqt_overland, vqt_streams, vqt_lakes and vqt_soils, the soil's per-cell
// Km/Koc binding, the nutrient soil release (vqt_overland::soil_release) and
// the derived totals of every water part (un-ionised ammonia, total and
// Kjeldahl nitrogen, total phosphorus).
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/model_state.h"
#include "transport/con_steps.h"
#include "transport/vqt_internal.h"

namespace {

// The test against this floor also keeps a zero volume out of the division in unionized.
constexpr double volume_floor = 1e-4;      // m3: less water holds no ammonia
constexpr double nh3_floor_cell = 1e-7;    // mol/m3, cells and lakes
constexpr double nh3_floor_node = 1e-8;    // mol/m3, channel nodes
constexpr double nh4_molar_mass = 18.039;  // g/mol
constexpr double nh3_molar_mass = 17.031;  // g/mol
// Soil release: the coupled pools give their first-layer amount to ponded
// water at a first-order rate of this time constant.
constexpr double release_time = 86400.0;  // s
constexpr double release_depth = 1e-16;   // m: shallower cells take no release

// Un-ionised ammonia (g) of an element holding nh4 g of ammonium in v m3.
double unionized(double nh4, double v, double ka, double h_ion, double floor) {
  if (v < volume_floor) return 0.0;
  const double c = nh4 / nh4_molar_mass / v;
  // The floor applies to the ammonium concentration, before the equilibrium ratio, and not to the
  // ammonia that would result.
  if (c < floor) return 0.0;
  return c * ka / h_ion * nh3_molar_mass * v;
}

// Builds a list counted from 1 over species counted from 0, so list[1] is species 0. The entries
// are addresses into sp, so the list is valid only while that storage stays in place.
bool build_list(guarded_array<vqt_species *> &list, vqt_species *sp, const char *name) {
  list = guarded_array<vqt_species *>{};
  list.set_name(name);
  if (list.grow(vqt_species_count) != vqt_species_count) return false;
  for (int k = 0; k < vqt_species_count; ++k) list[k + 1] = &sp[k];
  return true;
}

bool size_species(vqt_species *sp, int n) {
  bool ok = true;
  // The resize stands before "&& ok" so that the remaining species are still sized after one has
  // failed.
  for (int k = 0; k < vqt_species_count; ++k) ok = sp[k].resize(n) && ok;
  return ok;
}

// Guarded arrays are used from index 1 to count inclusive; index 0 is left alone.
void fill(guarded_array<double> &a, double v) {
  for (int i = 1; i <= a.count; ++i) a[i] = v;
}

// Returns false in every case, so callers can report and fail in one return statement.
bool report_memory(const char *part) {
  raise_explained("Error allocating memory for variable %s\n", part);
  return false;
}

// Pairs of the soil release: (soil pool, water species).
constexpr int release_pairs[5][2] = {{vqt_pool::nh4, vqt_sp::nh4},
                                     {vqt_pool::no3, vqt_sp::no3},
                                     {vqt_pool::on_active, vqt_sp::on},
                                     {vqt_pool::p_min_solution, vqt_sp::dp},
                                     {vqt_pool::op_active, vqt_sp::op}};

}  // namespace

// ------------------------------------------------------------- overland ----

bool vqt_overland::allocate(int cells, const double *ov_depth, double size, double temperature,
                            const vqt_km_koc &record) {
  msg_printf("Allocating memory for overland VQT...");
  num_cells = cells;
  // Only the pointer is kept, so later depth changes in that array are seen by soil_release and
  // unionized_ammonia. The array must outlive this part.
  depth = ov_depth;
  cell_size = size;
  area = size * size;
  // The species are sized only if the list was built. The calls below stand before "&& ok" and so
  // run even after a failure, which leaves a single report at the end.
  bool ok = build_list(list, sp, "ov-list") && size_species(sp, cells);
  ok = vqt_fresh_array(water_temp, cells, "ov-water_temp") && ok;
  ok = vqt_fresh_array(work, cells, "ov-work") && ok;
  ok = vqt_fresh_array(doc, cells, "ov-dissOrgC") && ok;
  ok = vqt_fresh_array(doc_foc, cells, "ov-dissOrgC_FOC") && ok;
  ok = vqt_fresh_array(dispersion, cells, "ov-dispersion") && ok;
  ok = vqt_fresh_array(active, cells, "ov-active") && ok;
  if (!ok) return report_memory("overland VQT");
  fill(water_temp, temperature);
  // The equilibrium constant is computed once from the starting temperature; the ammonia methods
  // use this stored value and do not read water_temp.
  ka = vqt_ammonium_ka(temperature);
  km_koc = record;
  for (int j = 1; j <= cells; ++j) active[j] = 1;
  msg_printf("Done\n");
  return true;
}

// Needs num_cells from allocate, since the total arrays are sized by it. Until this has run, the
// methods for the totals find their arrays too short and write nothing.
bool vqt_overland::setup(int first_item, double size, vqt_model *model, double ph_value) {
  first = first_item;
  cell_size = size;
  area = size * size;
  owner = model;
  ph = ph_value;
  // Hydrogen ion concentration from pH: 7 gives 1e-7. It is the divisor in unionized, so one pH
  // unit more makes the un-ionised ammonia ten times larger.
  h_ion = std::pow(10.0, -ph_value);
  const bool ok = vqt_fresh_array(tn, num_cells, "ov-total_n") &&
                  vqt_fresh_array(tp, num_cells, "ov-total_p") &&
                  vqt_fresh_array(nh3, num_cells, "ov-nh3");
  return ok || report_memory("overland VQT totals");
}

// Adds the amount released in elapsed_s from the first layer of five soil pools to two tables: one
// row per water species, one per soil pool. The pools themselves are not reduced here, so the soil
// table is the record of what left them.
void vqt_overland::soil_release(model_state &state, double elapsed_s) {
  fill_layer_moisture(state);
  // Tables set on this object take precedence over the shared ones in the model state. Whichever
  // are used must have rows from first upwards for the species and pools in release_pairs.
  double **water = release_water != nullptr ? release_water : state.con.ov_soil_exch_mass;
  double **soil = release_soil != nullptr ? release_soil : state.con.soil_exch_output;
  if (soils == nullptr || water == nullptr || soil == nullptr || depth == nullptr) return;
  double **pools[5];
  for (int k = 0; k < 5; ++k) {
    pools[k] = soils->pool(release_pairs[k][0]);
    // A single missing pool cancels the whole release, before anything has been written.
    if (pools[k] == nullptr) return;
  }
  // The fraction released is linear in time and held between 0 and 1. A step of 3600 s gives 3600
  // / 86400 = 0.0417, so a pool of 24 loses 1; a step of a day or longer gives the whole amount,
  // and a negative one gives nothing.
  const double share = std::min(1.0, std::max(elapsed_s, 0.0) / release_time);
  const int n = num_cells, f = first;
  const double *h = depth;
  // The parallel region names each outer variable it uses because of default(none), so members are
  // first copied to locals.
  const int(*pairs)[2] = release_pairs;
  // Each cell reads its own pool rows and writes only its own entries.
#pragma omp parallel for schedule(static) default(none) shared(pools, water, soil, h, pairs) \
    firstprivate(n, f, share)
  for (int j = 1; j <= n; ++j) {
    // Written as a negated comparison so that a depth that is not a number is skipped too.
    if (!(h[j] > release_depth)) continue;
    for (int k = 0; k < 5; ++k) {
      // A negative pool counts as empty; otherwise the release would take mass out of the water.
      const double amount = std::max(pools[k][j][1], 0.0);
      const double limit = amount * share;
      const double r = std::min(limit, amount);
      // The same r goes to both tables, which keeps the exchange balanced. Both add to what is
      // there, so clearing them between steps is left to the caller. Row numbers are offset by
      // first: with first = 3, species index 2 is row 5.
      water[f + pairs[k][1]][j] += r;
      soil[f + pairs[k][0]][j] += r;
    }
  }
}

// Refreshes nh3 from the current ammonium mass and the cell volume, depth times area. It has to
// run before total_nitrogen whenever mass or depth has changed.
const double *vqt_overland::unionized_ammonia() {
  for (int j = 1; j <= num_cells && nh3.count >= num_cells; ++j)
    nh3[j] = unionized(sp[vqt_sp::nh4].mass[j], depth[j] * area, ka, h_ion, nh3_floor_cell);
  return nh3.data;
}

// Sums the four nitrogen species and the nh3 left by the last unionized_ammonia call; it does not
// refresh nh3 itself.
const double *vqt_overland::total_nitrogen() {
  for (int j = 1; j <= num_cells && tn.count >= num_cells; ++j)
    tn[j] = sp[vqt_sp::no2].mass[j] + sp[vqt_sp::no3].mass[j] + sp[vqt_sp::nh4].mass[j] +
            sp[vqt_sp::on].mass[j] + nh3[j];
  return tn.data;
}

const double *vqt_overland::total_phosphorus() {
  for (int j = 1; j <= num_cells && tp.count >= num_cells; ++j)
    tp[j] = sp[vqt_sp::op].mass[j] + sp[vqt_sp::dp].mass[j];
  return tp.data;
}

// -------------------------------------------------------------- streams ----

vqt_streams::~vqt_streams() {
  // The destructor body runs before the members are destroyed, so the guarded arrays carry their
  // names by the time they are released.
  name_arrays();
  // These four are plain matrices and not guarded arrays, so they must be freed by hand.
  for (double ***t : {&tp, &tn, &tkn, &nh3}) free_matrix(t);
}

bool vqt_streams::allocate(int link_count, int max_nodes, double **area, const double *spacing,
                           double temperature, const int *types, double **bed,
                           const vqt_km_koc &record) {
  msg_printf("Allocating memory for VQT Streams...");
  links = link_count;
  maxnodes = max_nodes;
  // The area, spacing, type and bed tables are borrowed and not copied; they must outlive this
  // part.
  flow_area = area;
  dx = spacing;
  ltype = types;
  bed_elev = bed;
  // One flat block for links and nodes with room for index 0 in both directions: 3 links of up to
  // 10 nodes need 4 * 11 = 44 entries.
  const int n = (links + 1) * (maxnodes + 1);
  bool ok = true;
  // No names are given here; name_arrays supplies them separately.
  for (guarded_array<double> *a : {&water_temp, &dissOrgC, &dissOrgC_FOC, &dispersion})
    ok = vqt_fresh_array(*a, n, nullptr) && ok;
  ok = build_list(list, sp, "nutr_st-list") && size_species(sp, n) && ok;
  if (!ok) return report_memory("VQT Streams");
  fill(water_temp, temperature);
  ka = vqt_ammonium_ka(temperature);
  km_koc = record;
  msg_printf("Done\n");
  return true;
}

// Must follow allocate, which sets links. The totals are matrices indexed [node][link], with
// stride as the node bound, while the species masses stay in flat arrays reached through at(l, n).
bool vqt_streams::setup(int row_stride, const int *nodes_per_link, const int *types, int first_item,
                        double **source_table, vqt_model *model, double ph_value) {
  stride = row_stride;
  nodes = nodes_per_link;
  ltype = types;
  first = first_item;
  source = source_table;
  owner = model;
  ph = ph_value;
  h_ion = std::pow(10.0, -ph_value);
  for (double ***t : {&tp, &tn, &tkn, &nh3}) {
    // A matrix that already exists is kept, so a repeated setup does not replace it; its size then
    // stays that of the first call.
    if (*t == nullptr) alloc_matrix_named(stride, links, t, "VQT stream totals");
    if (*t == nullptr) return false;
  }
  return true;
}

void vqt_streams::name_arrays() {
  // The words stand in species index order, since words[k] names sp[k]; the first prefix becomes
  // "nutr_st-NO2".
  constexpr const char *words[vqt_species_count] = {"NO2", "NO3", "NH4",  "ON", "OP",
                                                    "DP",  "Alg", "CBOD", "DO"};
  for (int k = 0; k < vqt_species_count; ++k) {
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "nutr_st-%s", words[k]);
    sp[k].name_arrays(prefix);
  }
  water_temp.set_name("nutr_st-water_temp");
  dissOrgC.set_name("nutr_st-dissOrgC");
  dissOrgC_FOC.set_name("nutr_st-dissOrgC_FOC");
  dispersion.set_name("nutr_st-dispersion");
  list.set_name("nutr_st-list");
}

// Node volume is the flow area at the node times the spacing of its link. The bound by stride
// keeps n inside the matrix even if a link reports more nodes. Without the nh3 matrix nothing is
// computed and null is returned.
double *const *vqt_streams::unionized_ammonia() {
  for (int l = 1; l <= links && nh3 != nullptr; ++l)
    for (int n = 1; n <= nodes[l] && n <= stride; ++n) {
      const double v = flow_area[n][l] * dx[l];
      nh3[n][l] = unionized(sp[vqt_sp::nh4].mass[at(l, n)], v, ka, h_ion, nh3_floor_node);
    }
  return nh3;
}

// Relies on nh3 from an earlier unionized_ammonia call, as does tkn_total.
double *const *vqt_streams::total_nitrogen() {
  for (int l = 1; l <= links && tn != nullptr; ++l)
    for (int n = 1; n <= nodes[l] && n <= stride; ++n) {
      const int a = at(l, n);
      tn[n][l] = sp[vqt_sp::no2].mass[a] + sp[vqt_sp::no3].mass[a] + sp[vqt_sp::nh4].mass[a] +
                 sp[vqt_sp::on].mass[a] + nh3[n][l];
    }
  return tn;
}

// Kjeldahl nitrogen is total nitrogen without nitrite and nitrate, so only ammonium, organic
// nitrogen and un-ionised ammonia are summed.
double *const *vqt_streams::tkn_total() {
  for (int l = 1; l <= links && tkn != nullptr; ++l)
    for (int n = 1; n <= nodes[l] && n <= stride; ++n) {
      const int a = at(l, n);
      tkn[n][l] = sp[vqt_sp::nh4].mass[a] + sp[vqt_sp::on].mass[a] + nh3[n][l];
    }
  return tkn;
}

double *const *vqt_streams::total_phosphorus() {
  for (int l = 1; l <= links && tp != nullptr; ++l)
    for (int n = 1; n <= nodes[l] && n <= stride; ++n) {
      const int a = at(l, n);
      tp[n][l] = sp[vqt_sp::op].mass[a] + sp[vqt_sp::dp].mass[a];
    }
  return tp;
}

// ---------------------------------------------------------------- lakes ----

bool vqt_lakes::allocate(int lake_count, const double *lake_volume, double temperature,
                         const vqt_km_koc &record) {
  msg_printf("Allocating memory for VQT Lakes...");
  num_lakes = lake_count;
  // Borrowed pointer: later volume changes show up in unionized_ammonia without another call here.
  volume = lake_volume;
  bool ok = build_list(list, sp, "lake-list") && size_species(sp, lake_count);
  for (guarded_array<double> *a : {&water_temp, &work1, &work2, &work3})
    ok = vqt_fresh_array(*a, lake_count, nullptr) && ok;
  ok = vqt_fresh_array(iwork, lake_count, nullptr) && ok;
  if (!ok) return report_memory("VQT Lakes");
  fill(water_temp, temperature);
  ka = vqt_ammonium_ka(temperature);
  km_koc = record;
  msg_printf("Done\n");
  return true;
}

// Needs num_lakes from allocate. It must run before the methods below, whose loops go by num_lakes
// and not by the size of the total arrays.
bool vqt_lakes::setup(double **source_table, int first_item, vqt_model *model, double ph_value) {
  source = source_table;
  first = first_item;
  owner = model;
  ph = ph_value;
  h_ion = std::pow(10.0, -ph_value);
  bool ok = true;
  for (guarded_array<double> *a : {&tp, &tn, &tkn, &nh3})
    ok = vqt_fresh_array(*a, num_lakes, nullptr) && ok;
  return ok || report_memory("VQT lake totals");
}

// With no volume table the loop is skipped and nh3 is returned with its present contents. Lakes
// below the volume floor get 0.
const double *vqt_lakes::unionized_ammonia() {
  for (int k = 1; k <= num_lakes && volume != nullptr; ++k)
    nh3[k] = unionized(sp[vqt_sp::nh4].mass[k], volume[k], ka, h_ion, nh3_floor_cell);
  return nh3.data;
}

// Call unionized_ammonia first; the nh3 term is read as it stands, here and in tkn_total.
const double *vqt_lakes::total_nitrogen() {
  for (int k = 1; k <= num_lakes; ++k)
    tn[k] = sp[vqt_sp::no2].mass[k] + sp[vqt_sp::no3].mass[k] + sp[vqt_sp::nh4].mass[k] +
            sp[vqt_sp::on].mass[k] + nh3[k];
  return tn.data;
}

const double *vqt_lakes::tkn_total() {
  for (int k = 1; k <= num_lakes; ++k)
    tkn[k] = sp[vqt_sp::nh4].mass[k] + sp[vqt_sp::on].mass[k] + nh3[k];
  return tkn.data;
}

const double *vqt_lakes::total_phosphorus() {
  for (int k = 1; k <= num_lakes; ++k) tp[k] = sp[vqt_sp::op].mass[k] + sp[vqt_sp::dp].mass[k];
  return tp.data;
}

// ----------------------------------------------------------------- soil ----

bool vqt_soils::allocate(int cells, int layers, vqt_model *model, model_state &s) {
  msg_printf("Allocating memory for VQT Soils...");
  num_cells = cells;
  num_layers = layers;
  owner = model;
  state = &s;
  moisture = s.soil_con_store.theta;
  // Here a failure skips the remaining pool groups, while the work tables below are still tried
  // and the failure is reported once.
  bool ok = carbon.resize(cells, layers) && nitrogen.resize(cells, layers) &&
            phosphorus.resize(cells, layers);
  for (guarded_array2d<double> *t : {&t1, &t2, &t3, &t4, &t5}) {
    *t = guarded_array2d<double>{};
    ok = t->grow_zero(cells, layers) && ok;
  }
  ok = vqt_fresh_array(cell_work, cells, "soil-work") && ok;
  cell_km_koc = guarded_array<vqt_km_koc>{};
  ok = cell_km_koc.grow(cells) == cells && ok;
  list = guarded_array<double **>{};
  ok = list.grow(vqt_soil_pool_count) == vqt_soil_pool_count && ok;
  if (!ok) return report_memory("VQT Soils");
  // The order must match the vqt_pool indices: 2 carbon, 5 nitrogen, then 6 phosphorus pools. The
  // table reader fills consecutive pools, and soil_release picks its pools by the same numbers.
  vqt_soil_species *pools[vqt_soil_pool_count] = {
      &carbon.active,           &carbon.stable,         &nitrogen.nh4,      &nitrogen.no3,
      &nitrogen.active,         &nitrogen.fresh,        &nitrogen.stable,   &phosphorus.min_active,
      &phosphorus.min_solution, &phosphorus.min_stable, &phosphorus.active, &phosphorus.fresh,
      &phosphorus.stable};
  // The list stores the row pointers as they are now, so resizing a pool afterwards means
  // rebuilding it. Pool 0 is list[1].
  for (int p = 0; p < vqt_soil_pool_count; ++p) list[p + 1] = pools[p]->amount.rows;
  msg_printf("Done\n");
  return true;
}

// Copies up to six per-cell columns into slots 0 to 5 of each cell's record. A null column leaves
// its slot unchanged.
void vqt_soils::bind_cell_km(const double *const values[6]) {
  for (int j = 1; j <= num_cells && j <= cell_km_koc.count; ++j)
    for (int k = 0; k < 6; ++k)
      if (values[k] != nullptr) cell_km_koc[j].v[k] = values[k][j];
}

// Koc takes the upper half of the same record: column 2 goes to slot 8. Binding Km and Koc can
// therefore happen in either order.
void vqt_soils::bind_cell_koc(const double *const values[6]) {
  for (int j = 1; j <= num_cells && j <= cell_km_koc.count; ++j)
    for (int k = 0; k < 6; ++k)
      if (values[k] != nullptr) cell_km_koc[j].v[6 + k] = values[k][j];
}

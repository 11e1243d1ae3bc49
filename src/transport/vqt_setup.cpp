// Nutrient set-up of the spatial inputs: vqt_allocate_overland,
// vqt_share_constituent_arrays and vqt_setup_overland, the overland initial
// values (assign_ov_constituents), the groundwater nutrient concentrations
// (assign_gw_nutrient_tables) and the soil pools with their per-cell Km/Koc
// records (assign_soil_nutrient_tables).
#include <cstdio>

#include "input/input.h"
#include "model/model_state.h"
#include "transport/vqt_internal.h"

namespace {

constexpr int table_absent = 0;
constexpr double soil_scale = 1000.0;  // first-layer soil values are read in thousandths

// With no table in the run parameters the record is returned as constructed.
vqt_km_koc run_km_koc(const model_state &s) {
  vqt_km_koc r;
  if (s.run_params.nutrient_km_koc != nullptr)
    for (int k = 0; k < vqt_km_koc_slots; ++k) r.v[k] = s.run_params.nutrient_km_koc[k];
  return r;
}

// Returns false both for an absent section and for a failed read. Callers therefore test
// table_exists first, so that false can only mean an error to them.
bool read_section(model_state &s, int code, const table_destinations &dest, int precip_count = 0,
                  double *precip = nullptr) {
  if (!table_exists(s, code)) return table_absent;
  return read_mapping_table(s.optimiser_mode, s.run_params.mapping_table, code, dest,
                            make_index_map_context(s), precip_count, precip) == 1;
}

// Reads a continuous map into the overland part's work array; false after
// code 80 or a reported map error.
bool read_cell_map(model_state &s, vqt_overland &ov, const char *name, const char *error_format,
                   const char *long_name) {
  guarded_file file;
  // The error format takes two strings, the long name and then the file name, so the texts passed
  // in must keep that order.
  if (!file.open(name, "r")) {
    msg_printf(error_format, long_name, name);
    raise_error(80, nullptr, name);
    return false;
  }
  // The map lands in the shared work array and replaces what was there, so the caller must copy it
  // out before reading another map.
  const bool ok = read_ascii_map(file, file.name, map_real, s.map_north, s.map_south, s.map_east,
                                 s.map_west, s.map_rows, s.map_cols, s.mask, ov.work.data, nullptr,
                                 nullptr, s.grid_rows, s.grid_cols, s.optimiser_mode);
  file.close();
  return ok;
}

// Messages of one item's three modes.
struct item_texts {
  // The uniform, table and map texts take one string, the item name; map_error takes the name and
  // the file name.
  const char *uniform, *table, *map_error, *map;
};
constexpr item_texts species_texts = {
    "Assigning spatially uniform parameters for the %s constituent\n",
    "Assigning parameters for the %s constituent from the mapping table.\n",
    "Error opening initial condition continuous map file \nfor the grid %s constituent. \nGiven "
    "filename: %s\n",
    "Assigning parameters from a continuous map for the constituent %s\n"};
constexpr item_texts dispersion_texts = {
    "Assigning spatially uniform parameters for the overland constituent %s\n",
    "Assigning parameters for the overland constituent %s from the mapping table.\n",
    "Error opening initial condition continuous map file \nfor the overland grid %s constituent. "
    "\nGiven filename: %s\n",
    "Assigning parameters from a continuous map for the overland constituent %s\n"};

// Applies slot k's mode to the per-cell values; false after an error.
bool assign_item(model_state &s, vqt_model &m, int k, double *values, bool marked,
                 const item_texts &t) {
  // Slot k indexes the mode, value and file name arrays alike. Values for table mode were already
  // written by the section read, so that case only confirms them, while the uniform and map modes
  // overwrite the array.
  vqt_overland &ov = m.overland;
  char name[64] = "";
  vqt_species_long_name(name, k, false);
  switch (m.ov_init_mode[k]) {
    case vqt_init_uniform:
      msg_printf(t.uniform, name);
      for (int j = 1; j <= ov.num_cells; ++j) values[j] = m.ov_init_value[k];
      return true;
    case vqt_init_table:
      // Table mode was asked for, but no section read so far filled this item: error 119 instead
      // of going on with unset values.
      if (!marked) {
        raise_error(119, name);
        return false;
      }
      msg_printf(t.table, name);
      return true;
    case vqt_init_map:
      if (k == vqt_sp::doc_foc) msg_printf("Opening file: %s\n", m.ov_init_name[k]);
      if (!read_cell_map(s, ov, m.ov_init_name[k], t.map_error, name)) return false;
      msg_printf(t.map, name);
      // Copied at once, because the next map read reuses work.
      for (int j = 1; j <= ov.num_cells; ++j) values[j] = ov.work[j];
      return true;
    default:
      // Any other mode leaves the values as they are and counts as success.
      return true;
  }
}

// Copies a per-cell array into the first layer of a pool.
void copy_cell_values(double **pool, const double *values, int cells) {
  // A missing pool or column is skipped without an error.
  if (pool == nullptr || values == nullptr) return;
  for (int c = 1; c <= cells; ++c) pool[c][1] = values[c];
}

}  // namespace

void vqt_allocate_overland(model_state &s) {
  vqt_model &m = *s.vqt;
  m.overland.allocate(s.num_cells, s.ov_depth, s.cell_size, s.run_params.water_temp, run_km_koc(s));
}

// Makes the general constituent tables and the nutrient module share storage, so that a write
// through either is seen by both. The overland part must have been allocated first, since its
// array addresses are taken here.
void vqt_share_constituent_arrays(model_state &s) {
  vqt_model &m = *s.vqt;
  const int first = s.first_nutrient_item, nc = s.num_constituents, n = s.num_cells;
  if (first < 1 || s.ov_con_conc == nullptr) return;
  if (s.ov_con_mass == nullptr) alloc_matrix_named(nc, n, &s.ov_con_mass, "ov_con_mass");
  if (s.ov_con_mass == nullptr) {
    raise_error(error_explained);
    return;
  }
  // The constituent rows use the species' storage; their own rows stay in
  // the matrix block and are freed with it.
  for (int k = 0; k < vqt_species_count; ++k) {
    // Row first + k now points at species k: with first = 3 the nine species take rows 3 to 11. If
    // the species arrays are ever resized, these rows must be set again.
    s.ov_con_conc[first + k] = m.overland.sp[k].conc.data;
    s.ov_con_mass[first + k] = m.overland.sp[k].mass.data;
  }
  if (!s.soil_constituents_on) return;
  // At least one layer is allocated, because the pools are read and written at layer 1 even when
  // no soil constituent layers are configured.
  const int layers = s.num_soil_con_layers > 0 ? s.num_soil_con_layers : 1;
  if (!m.soils.allocate(n, layers, &m, s)) return;
  if (s.num_soil_con_layers < 1) return;
  // Constituents numbered below the first nutrient need planes of their own, so that the pools
  // begin at plane first. With first = 3, planes 1 and 2 are filled with zeros and the 13 pools
  // become planes 3 to 15.
  const int before = first - 1;
  // The table must still be empty, or the pool planes would not start at first. The appended
  // planes come from the row pointers in soils.list.
  bool ok = s.soil_mass.plane_count == 0 &&
            (before == 0 || s.soil_mass.grow_fill(before, 0.0, n, layers)) &&
            s.soil_mass.append_planes(vqt_soil_pool_count, m.soils.list.data, n, layers);
  // Concentrations get storage of their own, one zeroed plane for each of the nc constituents.
  ok = ok && s.soil_conc.plane_count == 0 && s.soil_conc.grow_fill(nc, 0.0, n, layers);
  if (!ok)
    raise_explained("Error: no memory for the soil tables of %d nutrient pools.\n",
                    vqt_soil_pool_count);
}

// Runs after vqt_allocate_overland, since the totals are sized from its cell count.
void vqt_setup_overland(model_state &s) {
  vqt_model &m = *s.vqt;
  m.overland.setup(s.first_nutrient_item, s.cell_size, &m, s.run_params.chan_ph);
  const double factor = s.run_params.soil_kinetics_timestep_factor;
  // A factor that is zero or negative is replaced by 1, which leaves a multiplication by it
  // without effect.
  s.con.soil_kinetics_factor = factor > 0.0 ? factor : 1.0;
  // The infiltration set-up ran before the module switched the overland
  // constituents on: the infiltrated volumes the transfer reads.
  if (s.con_infil_volume == nullptr && s.num_cells > 0)
    alloc_vector_named(&s.con_infil_volume, s.num_cells, "con_infil_volume");
  if (s.num_cells > 0 && s.con_infil_volume == nullptr) raise_error(error_explained);
}

// Works in three passes: read the table sections, apply each species' mode and compute its mass,
// then do the same for the three extra items, which have no mass. The sections come first because
// table mode relies on the marks they leave.
void assign_ov_constituents(vqt_model *model, model_state &s) {
  if (model == nullptr) return;
  vqt_model &m = *model;
  vqt_overland &ov = m.overland;
  const int first = s.first_nutrient_item;
  auto conc = [&](int k) { return ov.sp[k].conc.data; };
  // Starts at zero, so a species with no precipitation column gets a rain concentration of 0.
  double rain[vqt_species_count] = {};
  bool marked[vqt_ov_item_count] = {};
  // 1: the sections present, each marking the items its columns fill.
  double pn[5] = {}, pp[4] = {}, po[4] = {};  // PRECIP_CONC values 1..columns
  // Each entry ties destination column c to item number items[c]; -1 means that the column belongs
  // to no item. The phosphorus section has three precipitation values but only two items, so its
  // third value is read and not used.
  struct section {
    int code;
    table_destinations dest;
    int items[4];
    double *precip;
    int precip_count;
  } sections[] = {{table_type::vqt_n, {conc(0), conc(1), conc(2), conc(3)}, {0, 1, 2, 3}, pn, 4},
                  {table_type::vqt_p, {conc(4), conc(5), nullptr}, {4, 5, -1, -1}, pp, 3},
                  {table_type::vqt_c, {ov.doc.data, ov.doc_foc.data}, {9, 10, -1, -1}, nullptr, 0},
                  {table_type::vqt_oth, {conc(6), conc(7), conc(8)}, {6, 7, 8, -1}, po, 3},
                  {table_type::dispersion, {ov.dispersion.data}, {11, -1, -1, -1}, nullptr, 0}};
  for (section &t : sections) {
    if (!table_exists(s, t.code)) continue;
    // The section is known to exist at this point, so false means a read error and the assignment
    // ends.
    if (!read_section(s, t.code, t.dest, t.precip_count, t.precip)) return;
    for (int c = 0; c < 4; ++c)
      if (t.items[c] >= 0) {
        marked[t.items[c]] = true;
        if (t.precip != nullptr && t.items[c] < vqt_species_count)
          rain[t.items[c]] = t.precip[c + 1];
      }
  }
  // 2: the species, with their masses.
  const double dx = s.cell_size;
  for (int k = 0; k < vqt_species_count; ++k) {
    // Done before the mode is looked at, so rain is set even for a species without initial values.
    // The count test allows for a precipitation array that does not reach the nutrients.
    if (s.precip_conc.count >= first + k) s.precip_conc[first + k] = rain[k];
    if (!assign_item(s, m, k, conc(k), marked[k], species_texts)) return;
    // No initial values were requested, so the existing mass is left alone.
    if (m.ov_init_mode[k] == vqt_init_none) continue;
    // Mass is cell area times depth times concentration: a 10 m cell with 0.02 m of water at 5
    // g/m3 gets 10 * 0.02 * 10 * 5 = 10 g. A dry cell gets 0, whatever its concentration.
    for (int j = 1; j <= ov.num_cells; ++j)
      ov.sp[k].mass[j] = dx * s.ov_depth[j] * dx * ov.sp[k].conc[j];
  }
  // 3: the three extra items.
  if (!assign_item(s, m, vqt_sp::doc, ov.doc.data, marked[vqt_sp::doc], species_texts)) return;
  if (!assign_item(s, m, vqt_sp::doc_foc, ov.doc_foc.data, marked[vqt_sp::doc_foc], species_texts))
    return;
  // Last step, so the result needs no test; an error has already been raised inside.
  assign_item(s, m, vqt_sp::dispersion, ov.dispersion.data, marked[vqt_sp::dispersion],
              dispersion_texts);
}

void assign_gw_nutrient_tables(model_state &s) {
  const int first = s.first_nutrient_item;
  if (first < 1 || s.gw_con_conc == nullptr) return;
  auto row = [&](int k) {
    // Numbers past the last constituent give a null destination instead of reading beyond the
    // table of rows.
    return first + k <= s.num_constituents ? s.gw_con_conc[first + k] : nullptr;
  };
  const struct {
    int code;
    table_destinations dest;
  } sections[] = {{table_type::vqt_gw_n, {row(0), row(1), row(2), row(3)}},
                  {table_type::vqt_gw_p, {row(4), row(5), row(6), nullptr}},
                  {table_type::vqt_gw_oth, {row(8), row(9)}}};
  // Absent sections are passed over; the first failed read ends the loop, and the later sections
  // stay unread.
  for (const auto &t : sections)
    if (table_exists(s, t.code) && !read_section(s, t.code, t.dest)) return;
}

// Reads a section of `columns` per-cell columns into fresh arrays; false
// after an error.
bool read_columns(model_state &s, int code, int columns, guarded_array<double> *cols) {
  // Starts with null destinations, so those beyond the requested columns stay null.
  table_destinations dest{};
  for (int k = 0; k < columns; ++k) {
    if (!vqt_fresh_array(cols[k], s.num_cells, "nutrient soil column")) return false;
    dest[k] = cols[k].data;
  }
  return read_section(s, code, dest);
}

// Fills the first soil layer from the tables, scales it, binds the Km and Koc records and finally
// links the soil to the overland part. The soil pools must already be allocated.
void assign_soil_nutrient_tables(model_state &s) {
  if (s.vqt == nullptr || !s.soil_constituents_on) return;
  vqt_model &m = *s.vqt;
  vqt_soils &soil = m.soils;
  const int n = s.num_cells;
  // Column c of a group goes to pool first_pool + c, so the pools of a group must be consecutive:
  // the five nitrogen columns fill nh4, no3, active, fresh and stable in that order.
  const struct {
    int code, given, first_pool, columns;
  } groups[] = {{table_type::vqt_soil_n, s.run_params.soils_vqt_n, vqt_pool::nh4, 5},
                {table_type::vqt_soil_p, s.run_params.soils_vqt_p, vqt_pool::p_min_active, 6},
                {table_type::vqt_soil_c, s.run_params.soils_vqt_c, vqt_pool::c_active, 2}};
  for (const auto &g : groups) {
    // A group needs both its run flag and its section; otherwise its pools keep their values.
    if (!g.given || !table_exists(s, g.code)) continue;
    guarded_array<double> cols[6];
    if (!read_columns(s, g.code, g.columns, cols)) return;
    for (int c = 0; c < g.columns; ++c)
      copy_cell_values(soil.pool(g.first_pool + c), cols[c].data, n);
  }
  // Multiplies the first layer of each pool present, including pools that no table filled: 0.02
  // becomes 20. It multiplies in place, so running it again without reading the tables would scale
  // the values twice.
  for (int p = 0; p < vqt_soil_pool_count; ++p)
    if (double **pool = soil.pool(p))
      for (int c = 1; c <= n; ++c) pool[c][1] *= soil_scale;
  // The per-cell Km and Koc of six species.
  for (int code : {table_type::vqt_soil_km, table_type::vqt_soil_koc}) {
    if (!table_exists(s, code)) continue;
    guarded_array<double> cols[6];
    if (!read_columns(s, code, 6, cols)) return;
    const double *values[6] = {};
    // The columns are local to this pass, so the bind calls must copy the values, as they do.
    for (int k = 0; k < 6; ++k) values[k] = cols[k].data;
    if (code == table_type::vqt_soil_km)
      soil.bind_cell_km(values);
    else
      soil.bind_cell_koc(values);
  }
  // Set last, so a failed read above leaves the pointer untouched. While it is null, soil_release
  // returns without releasing anything.
  m.overland.soils = &soil;
}

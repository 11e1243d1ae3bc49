// Nutrient module: the species and soil-pool records, the overland, stream,
// lake and soil parts, the aquatic environment record, the output sets and
// vqt_model itself, with the species names, the water-soil partner map and
// the readers and set-ups of the module. Included by transport.h.
#pragma once

#include "core/core.h"
#include "output/output.h"

struct model_state;
class vqt_model;

constexpr int vqt_species_count = 9;   // water species NO2, NO3, NH4, ON, OP, DP, Alg, CBOD, DO
constexpr int vqt_ov_item_count = 12;  // overland slots: the species, DOC, its fraction, dispersion
constexpr int vqt_soil_pool_count = 13;  // soil pools of the soil list
constexpr int vqt_km_koc_slots = 12;     // Km of six species, then their Koc
constexpr int vqt_param_count = 52;      // aquatic environment parameters per ID
constexpr int vqt_soil_plane_width = 25;

// Water species, by offset from the first nutrient constituent.
namespace vqt_sp {
constexpr int no2 = 0, no3 = 1, nh4 = 2, on = 3, op = 4, dp = 5, alg = 6, cbod = 7, o2 = 8;
constexpr int doc = 9, doc_foc = 10, dispersion = 11;  // the three extra overland items
}  // namespace vqt_sp

// Soil pools, in the soil list order.
namespace vqt_pool {
constexpr int c_active = 0, c_stable = 1, nh4 = 2, no3 = 3, on_active = 4, on_fresh = 5;
constexpr int on_stable = 6, p_min_active = 7, p_min_solution = 8, p_min_stable = 9;
constexpr int op_active = 10, op_fresh = 11, op_stable = 12;
}  // namespace vqt_pool

// Initial-value modes of a nutrient slot.
constexpr int vqt_init_none = 0;     // card not given
constexpr int vqt_init_map = 1;      // a continuous map file
constexpr int vqt_init_table = 2;    // the mapping-table sections
constexpr int vqt_init_uniform = 3;  // one uniform value

// Km of NO2, NO3, NH4, ON, OP, DP (slots 0..5), then their Koc (6..11).
struct vqt_km_koc {
  double v[vqt_km_koc_slots] = {};
};

// One water species: one value per element (cell, node address or lake).
struct vqt_species {
  guarded_array<double> conc;      // concentration, g/m3
  guarded_array<double> mass;      // mass, g
  guarded_array<double> dmdt;      // mass change, g
  guarded_array<double> fracdiss;  // dissolved fraction
  guarded_array<double> fracbnd;   // bound fraction
  guarded_array2d<double> table;   // seven values per element
  guarded_array<double> Km;
  guarded_array<double> fsum;
  guarded_array<double> maxconc;  // largest concentration, g/m3

  // Sizes every member for n elements, zero-filled (once per run: the
  // constituent arrays share the storage afterwards).
  bool resize(int n);
  void name_arrays(const char *prefix);
};

// One soil pool: [cell][layer] tables; `amount` is the pool's amount, g.
struct vqt_soil_species {
  guarded_array2d<double> amount;
  guarded_array2d<double> second;
  guarded_array2d<double> third;
  guarded_array3d planes;  // layers x 25 per cell; kept unsized, no step reads it

  bool resize(int cells, int layers);
};

struct vqt_soil_carbon {
  guarded_array2d<double> table;
  vqt_soil_species active, stable;
  guarded_array2d<int> flags;
  bool resize(int cells, int layers);
};

struct vqt_soil_nitrogen {
  vqt_soil_species nh4, no3, fresh, active, stable;  // group order
  guarded_array2d<int> flags;
  bool resize(int cells, int layers);
};

struct vqt_soil_phosphorus {
  vqt_soil_species fresh, active, stable, min_active, min_stable, min_solution;  // group order
  guarded_array2d<int> flags;
  guarded_array2d<double> table;
  bool resize(int cells, int layers);
};

// Aquatic environment of the module (read_aquatic_env_file).
struct vqt_aquatic_env {
  char aq_env_file[file_name_size] = {};  // "aq_env": aquatic environment file
  char ov_map[file_name_size] = {};       // OV_MAP: overland ID map
  char st_map[file_name_size] = {};       // ST_MAP: stream map
  int num_ids = 0;                        // NUM_IDS: parameter sets
  guarded_array2d<double> params;         // [ID 1..num_ids][1 + parameter 0..51]
  int num_cells = 0;
  guarded_array<int> ov_ids;  // overland ID per active cell
  int **st_ids = nullptr;     // stream ID [node][link], from alloc_int_matrix

  // Parameter p (0..51) of ID id; 0 outside the table.
  double param(int id, int p) const {
    const double *r = params.row(id);
    return r != nullptr && p >= 0 && p < vqt_param_count ? r[p + 1] : 0.0;
  }
  vqt_aquatic_env() = default;
  vqt_aquatic_env(const vqt_aquatic_env &) = delete;
  vqt_aquatic_env &operator=(const vqt_aquatic_env &) = delete;
  ~vqt_aquatic_env();
};

class vqt_soils;

// Overland part: one value per cell.
class vqt_overland {
 public:
  guarded_array<double> water_temp;  // deg C
  const double *depth = nullptr;     // ov_depth of the model state, m, not owned
  guarded_array<double> work;
  guarded_array<double> doc;         // dissolved organic carbon
  guarded_array<double> doc_foc;     // its organic-carbon fraction
  guarded_array<double> dispersion;  // dispersion coefficient, m2/s
  vqt_species sp[vqt_species_count];
  guarded_array<vqt_species *> list;  // the nine species in order
  vqt_km_koc km_koc;
  guarded_array<int> active;
  int num_cells = 0;
  double area = 0.0;  // cell area, m2
  int first = 0;      // first nutrient constituent
  vqt_model *owner = nullptr;
  double cell_size = 0.0;  // m
  double ph = 0.0;
  double h_ion = 0.0;         // hydrogen-ion concentration, mol/L
  double ka = 0.0;            // ammonium dissociation constant
  guarded_array<double> tn;   // total nitrogen, g per cell
  guarded_array<double> tp;   // total phosphorus, g per cell
  guarded_array<double> nh3;  // un-ionised ammonia, g per cell
  vqt_soils *soils = nullptr;
  double **release_water = nullptr;  // [constituent][cell] water-side release, g, not owned
  double **release_soil = nullptr;   // [constituent][cell] soil-side release, g, not owned

  bool allocate(int cells, const double *ov_depth, double size, double temperature,
                const vqt_km_koc &record);
  bool setup(int first_item, double size, vqt_model *model, double ph_value);
  // Adds the release of the five coupled pools over `elapsed_s` seconds to
  // the two accumulators.
  void soil_release(model_state &state, double elapsed_s);
  const double *unionized_ammonia();
  const double *total_nitrogen();
  const double *total_phosphorus();
};

// Stream part: flat arrays, node n of link l at l x (maxnodes + 1) + n.
class vqt_streams {
 public:
  guarded_array<double> water_temp, dissOrgC, dissOrgC_FOC, dispersion;
  double **flow_area = nullptr;       // [node][link], m2, not owned
  const double *dx = nullptr;         // node spacing per link, m, not owned
  const int *ltype = nullptr;         // link types, not owned
  double **bed_elev = nullptr;        // [node][link], m, not owned
  vqt_species sp[vqt_species_count];  // (links + 1) x (maxnodes + 1) values each
  guarded_array<vqt_species *> list;
  int links = 0;
  int maxnodes = 0;
  int stride = 0;              // rows of the result tables
  const int *nodes = nullptr;  // nodes per link, not owned
  double **source = nullptr;   // chan_vqt_source, not owned
  int first = 0;
  double ph = 0.0, h_ion = 0.0, ka = 0.0;
  vqt_model *owner = nullptr;
  vqt_km_koc km_koc;
  double **tp = nullptr, **tn = nullptr, **tkn = nullptr, **nh3 = nullptr;  // [node][link], g

  vqt_streams() = default;
  vqt_streams(const vqt_streams &) = delete;
  vqt_streams &operator=(const vqt_streams &) = delete;
  ~vqt_streams();
  bool allocate(int link_count, int max_nodes, double **area, const double *spacing,
                double temperature, const int *types, double **bed, const vqt_km_koc &record);
  bool setup(int row_stride, const int *nodes_per_link, const int *types, int first_item,
             double **source_table, vqt_model *model, double ph_value);
  void name_arrays();
  int at(int link, int node) const { return link * (maxnodes + 1) + node; }
  double *const *unionized_ammonia();
  double *const *total_nitrogen();
  double *const *tkn_total();
  double *const *total_phosphorus();
};

// Lake part: one value per lake on the channel network.
class vqt_lakes {
 public:
  guarded_array<double> water_temp;
  const double *volume = nullptr;  // lake water volume, m3, not owned
  guarded_array<double> work1, work2;
  vqt_species sp[vqt_species_count];
  guarded_array<vqt_species *> list;
  guarded_array<double> work3;
  vqt_km_koc km_koc;
  guarded_array<int> iwork;
  int num_lakes = 0;
  int first = 0;
  double **source = nullptr;  // lake_vqt_source, not owned
  double ph = 0.0, h_ion = 0.0, ka = 0.0;
  vqt_model *owner = nullptr;
  guarded_array<double> tp, tn, tkn, nh3;  // g per lake

  bool allocate(int lake_count, const double *lake_volume, double temperature,
                const vqt_km_koc &record);
  bool setup(double **source_table, int first_item, vqt_model *model, double ph_value);
  const double *unionized_ammonia();
  const double *total_nitrogen();
  const double *tkn_total();
  const double *total_phosphorus();
};

// Soil part: thirteen pools per cell and layer.
class vqt_soils {
 public:
  double **moisture = nullptr;  // layer water contents [cell][layer], not owned
  guarded_array2d<double> t1, t2, t3, t4, t5;
  vqt_soil_carbon carbon;
  vqt_soil_nitrogen nitrogen;
  vqt_soil_phosphorus phosphorus;
  guarded_array<double> cell_work;
  guarded_array<double **> list;          // pool amount row tables, soil list order (1..13)
  guarded_array<vqt_km_koc> cell_km_koc;  // one record per cell
  int num_cells = 0;
  int num_layers = 0;
  vqt_model *owner = nullptr;
  model_state *state = nullptr;

  bool allocate(int cells, int layers, vqt_model *model, model_state &s);
  // The amount table of pool p (soil list index 0..12).
  double **pool(int p) const { return p >= 0 && p < list.count ? list.data[p + 1] : nullptr; }
  void bind_cell_km(const double *const values[6]);
  void bind_cell_koc(const double *const values[6]);
};

// Nutrient output sets ("out_ov_", "out_st_", "out_hyd_" cards).
struct vqt_map_outputs {
  int out_ov_given[vqt_species_count] = {};
  char out_ov_name[vqt_species_count][file_name_size] = {};
  guarded_array2d<map_writer> rows;  // [species 1..9][1 mass, 2 conc]
  map_writer total_n;
  map_writer total_p;
};

struct vqt_linknode_outputs {
  int out_st_given[vqt_species_count] = {};
  char out_st_name[vqt_species_count][file_name_size] = {};
  guarded_array2d<linknode_writer> rows;  // [species 1..9][1 mass, 2 conc]
  linknode_writer total_n;
  linknode_writer total_kn;
  linknode_writer total_p;
};

struct vqt_hydrograph_files {
  int out_hyd_given[vqt_species_count] = {};
  char out_hyd_name[vqt_species_count][file_name_size] = {};
  guarded_file conc_files[vqt_species_count];
  guarded_file mass_files[vqt_species_count];
};

// Outlet concentration and mass of one water species.
struct vqt_outlet_record {
  double conc = 0.0;  // g/m3
  double mass = 0.0;  // g
};

// Nutrient module, created by the "nutrients" card; slots are indexed by
// species (overland slots 9 to 11: the three extra items).
class vqt_model {
 public:
  int num_cells = 0;
  vqt_aquatic_env aquatic_env;
  vqt_overland overland;
  vqt_streams streams;
  vqt_lakes lakes;
  vqt_soils soils;
  vqt_outlet_record outlet[vqt_species_count];
  int ov_init_mode[vqt_ov_item_count] = {};
  char ov_init_name[vqt_ov_item_count][file_name_size] = {};
  double ov_init_value[vqt_ov_item_count] = {};
  vqt_map_outputs map_outputs;
  int st_init_mode[vqt_species_count] = {};
  char st_init_name[vqt_species_count][file_name_size] = {};
  double st_init_value[vqt_species_count] = {};
  vqt_linknode_outputs linknode_outputs;
  vqt_hydrograph_files hydrograph_files;

  vqt_model();
  vqt_model(const vqt_model &) = delete;
  vqt_model &operator=(const vqt_model &) = delete;
  ~vqt_model();
  // Sets up and opens every enabled nutrient map dataset and link/node file.
  void open_outputs(model_state &state);
};

// Long name of water item 0..11 (soil false) or soil pool 0..12 (soil true)
// into buffer (at least 64 characters); an index out of range leaves it.
void vqt_species_long_name(char *buffer, int index, bool soil);
// Partner of constituent c across the water-soil boundary (first = the first
// nutrient constituent; to_soil: water species to soil pool); -1 for none,
// c itself outside the nutrient items.
int vqt_partner_index(int first, int c, bool to_soil);
// Ammonium dissociation constant at t deg C.
double vqt_ammonium_ka(double t);

// Nutrient set-up of the spatial inputs and the channel set-up.
void read_aquatic_env_file(vqt_aquatic_env &env, model_state &state);
void read_aquatic_env_stream_map(vqt_aquatic_env &env, model_state &state);
void assign_ov_constituents(vqt_model *model, model_state &state);
void assign_gw_nutrient_tables(model_state &state);
void assign_stream_constituents(vqt_model *model, model_state &state);
void assign_soil_nutrient_tables(model_state &state);
// Applies one stream species' initial-value mode; false after an error.
bool assign_stream_constituent(int mode, const char *long_name, int links, int max_nodes,
                               const int *nodes_per_link, const int *ltype, double *conc,
                               double *mass, double value, double **flow_area, const double *dx,
                               bool marked, const char *map_file);

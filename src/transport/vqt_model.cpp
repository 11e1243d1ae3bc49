// Nutrient module objects: vqt_model's constructor and destructor, the
// sizing of the species and soil-pool records, the species' long names
// (vqt_species_long_name), the water-soil partner map (vqt_partner_index)
// and the ammonium dissociation constant (vqt_ammonium_ka).
#include "transport/transport.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "transport/vqt_internal.h"

namespace {

// The nine water species plus the three extra overland items.
constexpr int water_names = 12;

// Position is the vqt_sp offset, so both must change together.
constexpr const char *water_long_names[water_names] = {"Nitrite (NO2-)",
                                                       "Nitrate (NO3-)",
                                                       "Ammonium (NH4+)",
                                                       "Organic Nitrogen (Organic N)",
                                                       "Organic Phosphorous (Organic P)",
                                                       "Dissolved Phosphorous (Dissolved P)",
                                                       "Algae",
                                                       "Carbonaceous Biochemical Oxygen Demand",
                                                       "Dissolved Oxygen (O2)",
                                                       "Dissolved Org. Carbon",
                                                       "Dissolved Org. Carbon, Fraction Org. C.",
                                                       "Dispersion coefficient"};

// Position is the vqt_pool index, which is the soil list order.
constexpr const char *soil_long_names[vqt_soil_pool_count] = {"Organic Active Carbon",
                                                              "Organic Stable Carbon",
                                                              "Ammonium (NH4+)",
                                                              "Nitrate (NO3-)",
                                                              "Organic Active Nitrogen",
                                                              "Organic Fresh Nitrogen",
                                                              "Organic Stable Nitrogen",
                                                              "Mineral Active Phosphorus",
                                                              "Mineral Solution Phosphorus",
                                                              "Mineral Stable Phosphorus",
                                                              "Organic Active Phosphorus",
                                                              "Organic Fresh Phosphorus",
                                                              "Organic Stable Phosphorus"};

// Entries 0..13 of the partner tables; -1 is no partner.
constexpr int partner_entries = 14;
// The two tables are inverses over five pairs and must be edited together. For example, pool 8
// (mineral solution P) maps to water species 5 (DP), and species 5 maps back to pool 8. Entry 13
// is not reached, because vqt_partner_index returns earlier for offsets from 13 up.
constexpr int pool_to_water[partner_entries] = {-1, -1, 2, 1, 3, -1, -1, -1, 5, -1, 4, -1, -1, 0};
constexpr int water_to_pool[partner_entries] = {-1, 3, 2, 4, 10, 8, -1, -1, -1, -1, -1, -1, -1, 0};

// Ka = 10^-(a + b / T), T in kelvin.
constexpr double ka_a = 0.09018;
constexpr double ka_b = 2729.92;
constexpr double kelvin = 273.15;

// Replaces the array with an empty one before growing it, so old contents do not survive. Growth
// counts as successful only when grow_fill reports exactly n.
template <typename T>
bool fresh(guarded_array<T> &a, int n, const char *name = nullptr) {
  a = guarded_array<T>{};
  if (name != nullptr) a.set_name(name);
  return a.grow_fill(n, T{}) == n;
}

bool fresh_table(guarded_array2d<double> &t, int rows, int cols) {
  t = guarded_array2d<double>{};
  return t.grow_zero(rows, cols);
}

bool fresh_table(guarded_array2d<int> &t, int rows, int cols) {
  t = guarded_array2d<int>{};
  return t.grow_zero(rows, cols);
}

}  // namespace

// In `fresh(...) && ok` the call stands first, so every array is still sized after an earlier
// failure; the result is true only if all succeeded.
bool vqt_species::resize(int n) {
  bool ok = true;
  for (guarded_array<double> *a : {&conc, &mass, &dmdt, &fracdiss, &fracbnd, &Km, &fsum, &maxconc})
    ok = fresh(*a, n) && ok;
  return fresh_table(table, n, 7) && ok;
}

// Belongs after resize, which replaces the array objects without naming them. Prefix "ov" would
// give "ov-conc", cut to array_name_size if too long; table gets no name.
void vqt_species::name_arrays(const char *prefix) {
  const struct {
    guarded_array<double> *a;
    const char *suffix;
  } names[] = {{&conc, "conc"},       {&mass, "mass"}, {&dmdt, "dmdt"}, {&fracdiss, "fracdiss"},
               {&fracbnd, "fracbnd"}, {&Km, "Km"},     {&fsum, "fsum"}, {&maxconc, "maxconc"}};
  for (const auto &n : names) {
    char text[array_name_size];
    std::snprintf(text, sizeof text, "%s-%s", prefix, n.suffix);
    n.a->set_name(text);
  }
}

// Stops at the first table that fails, so after a false result the later ones may still have their
// former size.
bool vqt_soil_species::resize(int cells, int layers) {
  return fresh_table(amount, cells, layers) && fresh_table(second, cells, layers) &&
         fresh_table(third, cells, layers);
}

bool vqt_soil_carbon::resize(int cells, int layers) {
  return fresh_table(table, cells, layers) && active.resize(cells, layers) &&
         stable.resize(cells, layers) && fresh_table(flags, cells, layers);
}

bool vqt_soil_nitrogen::resize(int cells, int layers) {
  // Inside this method `fresh` is the soil pool member, which hides the helper function of that
  // name. All five pools are tried even if one fails.
  bool ok = true;
  for (vqt_soil_species *p : {&nh4, &no3, &fresh, &active, &stable})
    ok = p->resize(cells, layers) && ok;
  return fresh_table(flags, cells, layers) && ok;
}

bool vqt_soil_phosphorus::resize(int cells, int layers) {
  bool ok = true;
  for (vqt_soil_species *p : {&fresh, &active, &stable, &min_active, &min_stable, &min_solution})
    ok = p->resize(cells, layers) && ok;
  return fresh_table(flags, cells, layers) && fresh_table(table, cells, layers) && ok;
}

// st_ids is a raw matrix owned by this record, which is why copying is deleted: two copies would
// free the same matrix.
vqt_aquatic_env::~vqt_aquatic_env() {
  free_matrix(&st_ids);
}

vqt_model::vqt_model() = default;

vqt_model::~vqt_model() {
  for (int i = 0; i < vqt_species_count; ++i) {
    hydrograph_files.conc_files[i].close();
    hydrograph_files.mass_files[i].close();
  }
}

// The buffer stays unchanged for a bad index, so callers should preset it, as
// assign_stream_constituents does with "". The longest name has 39 characters, which fits the
// required 64.
void vqt_species_long_name(char *buffer, int index, bool soil) {
  if (buffer == nullptr || index < 0) return;
  if (soil && index < vqt_soil_pool_count) std::strcpy(buffer, soil_long_names[index]);
  if (!soil && index < water_names) std::strcpy(buffer, water_long_names[index]);
}

// With first = 5, constituent 9 is OP (offset 4); towards the soil it gives pool 10, so
// constituent 15, and 15 leads back to 9. The same range of 13 offsets applies both ways, so water
// offsets 9 to 12 give -1 and not c. Callers must test for -1 before using the result as an index.
int vqt_partner_index(int first, int c, bool to_soil) {
  if (c < first || c - first >= vqt_soil_pool_count) return c;
  const int k = (to_soil ? water_to_pool : pool_to_water)[c - first];
  return k < 0 ? -1 : first + k;
}

// Rises with temperature: at 25 deg C the exponent is -(0.09018 + 2729.92 / 298.15) = -9.246, so
// Ka is about 5.7e-10; at 20 deg C it is about 4.0e-10.
double vqt_ammonium_ka(double t) {
  return std::pow(10.0, -(ka_a + ka_b / (t + kelvin)));
}

// Grows `a` to n zero elements with a name; shared by the parts' set-ups.
bool vqt_fresh_array(guarded_array<double> &a, int n, const char *name) {
  // Gives the module's other sources access to `fresh`, which is local to this one; existing
  // contents of the array are discarded.
  return fresh(a, n, name);
}
bool vqt_fresh_array(guarded_array<int> &a, int n, const char *name) {
  return fresh(a, n, name);
}

// Harness of the mapping tables with a layout of their own: the input is a
// mapping-table file and, after part marks, its index maps "soils.idx" and
// "landuse.idx"; the sediment, soil erosion, well, wetland, contaminant,
// Richards, multi-layer soil and rating-curve readers each read it on the
// grid of examples/watershed.
#include <cstdint>
#include <vector>

#include "core/core.h"
#include "fuzz_support.h"
#include "fuzz_world.h"
#include "input/input.h"
#include "overland/overland.h"
#include "soil/soil.h"

namespace {

constexpr int sediment_classes = 2;
// This name has no folder, so it reaches the written file only while the working folder is the
// current one. The write and the readers share the constant and so cannot drift apart.
constexpr const char *table_file = "tables.cmt";

// Runs two readers with opposite ownership. The first is handed the addresses of null pointers and
// what it leaves there is released here; the second fills arrays that this function sizes and
// owns.
void sediment_tables(model_state &s, const index_map_context &ctx) {
  int count = 0;
  double *spec_grav = nullptr, *part_diam = nullptr, *f_bind = nullptr;
  char **names = nullptr;
  read_sediment_table(table_file, count, &spec_grav, &part_diam, &names, &f_bind);
  free_vector(&spec_grav);
  free_vector(&part_diam);
  free_vector(&f_bind);
  free_matrix(&names);
  global_error = error_record{};
  // Cells are numbered from 1, so an array per cell needs one spare entry at index 0: 3 cells take
  // 4 entries.
  const size_t n = static_cast<size_t>(s.num_cells) + 1;
  std::vector<double> splash(n), coef(n), expo(n), crit(n), sed_k(n);
  double ***fract = nullptr;
  alloc_cube_named(s.num_cells, sediment_classes, 4, &fract, "sed_fract");
  read_soil_erosion_table(table_file, splash.data(), coef.data(), expo.data(), crit.data(),
                          sed_k.data(), fract, ctx, sediment_classes);
  free_cube(&fract);
}

void point_tables(model_state &s, const index_map_context &ctx) {
  read_well_table(table_file, ctx);
  // The wells are held outside the state, and reset_process_state does not release them. Without
  // these two calls they would last into the next input.
  well_table_free();
  placed_wells_free();
  global_error = error_record{};
  guarded_array<wetland_record> wetlands;
  std::vector<int> wetland_mask(static_cast<size_t>(s.num_cells) + 1);
  int num_wetlands = 0;
  read_wetland_table(table_file, num_wetlands, wetlands, wetland_mask.data(), ctx);
  global_error = error_record{};
  guarded_array<ov_boundary_record> curves;
  std::vector<int> type(static_cast<size_t>(s.num_cells) + 1, 5);
  std::vector<double> param(type.size(), 1.0);
  read_rating_curves(table_file, curves, type.data(), param.data(), s.num_cells);
}

void contaminant_tables(model_state &s, const index_map_context &ctx) {
  std::vector<guarded_array2d<double>> columns(contaminant_columns);
  contaminant_arrays arrays{};
  // These addresses stay valid because columns gets its full size at construction and is not
  // resized afterwards.
  for (int i = 0; i < contaminant_columns; i++) arrays[i] = &columns[i];
  guarded_array<double> precip, partition;
  int count = 0;
  char **descriptions = nullptr, **names = nullptr;
  read_contaminant_table(table_file, arrays, precip, partition, ctx, s.num_cells, count,
                         &descriptions, &names);
  free_matrix(&descriptions);
  free_matrix(&names);
}

// soil_ids and the state's soil layer table are not cleared between the three reads, so each read
// starts from what the one before it left. args holds bare pointers into the local vectors, which
// must keep their size until the last read is over.
void soil_tables(model_state &s, const index_map_context &ctx) {
  std::vector<int> soil_ids(static_cast<size_t>(s.num_cells) + 1);
  std::vector<int> num1(soil_id_limit), num2(soil_id_limit), num3(soil_id_limit);
  std::vector<int> numcells(soil_ids.size());
  richards_table_args args;
  args.num1 = num1.data();
  args.num2 = num2.data();
  args.num3 = num3.data();
  args.num_cells = s.num_cells;
  args.numcells = numcells.data();
  args.ground_elev = s.ground_elev;
  // The option travels twice, in args and as an argument, and both must carry the same value.
  for (int option = 1; option <= 2; option++) {
    global_error = error_record{};
    args.table_type = option;
    read_richards_mapping_table(table_file, option, soil_ids.data(), ctx, args, s.soil_layer_table);
  }
  global_error = error_record{};
  read_multi_layer_soil_table(table_file, soil_ids.data(), s.soil_layer_table, ctx);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::begin_input();
  const auto parts = fuzz::split_parts(data, size, 3);
  fuzz::write_file(table_file, parts[0]);
  // An input without marks still gets both index maps, taken from the example. With one mark it
  // replaces soils.idx only, and landuse.idx remains the example's.
  fuzz::write_file("soils.idx", parts.size() > 1 ? parts[1] : fuzz::example_file("soils.idx"));
  fuzz::write_file("landuse.idx", parts.size() > 2 ? parts[2] : fuzz::example_file("landuse.idx"));
  auto s = fuzz::example_state();
  const index_map_context ctx = make_index_map_context(*s);
  for (void (*reader)(model_state &, const index_map_context &) :
       {sediment_tables, point_tables, contaminant_tables, soil_tables}) {
    // An error in one group of tables must not carry over to the next, as all four groups run on
    // the same state for every input.
    global_error = error_record{};
    reader(*s, ctx);
  }
  // Ends the state before the process-wide reset; left to the end of the scope, its destructor
  // would run after it.
  s.reset();
  fuzz::reset_process_state();
  return 0;
}

// The example world of the reader harnesses: grid, state and channels.
#include "fuzz_world.h"

#include <map>
#include <new>
#include <vector>

#include "channel/channel.h"
#include "fuzz_support.h"
#include "input/input.h"

namespace fuzz {

namespace {

constexpr double example_cell_size = 30.0;  // m, the "gridsize" card of the example
// A hundredth of a second expressed in days, about 1.16e-7.
constexpr double time_eps_days = 0.01 / 86400.0;

// The two arrays are indexed differently: mask from 0 by position, ground from 1 by cell number,
// with entry 0 unused.
struct example_grid {
  int rows = 0, cols = 0, cells = 0;
  std::vector<int> mask;  // cell number per position, row-major over rows x cols
  std::vector<double> ground;
  double north = 0.0, south = 0.0, east = 0.0, west = 0.0;
};

// Reads the example's mask and elevation maps once, with the program's reader.
const example_grid &grid() {
  // The initializer runs once per process and later inputs share its result. It writes its map
  // files to the working folder, so init_harness must have run before.
  static example_grid g = [] {
    example_grid e;
    guarded_file mask_file;
    open_input(mask_file, "grid_mask.asc", example_file("mask.asc"));
    int **full = nullptr;
    // These sizes must match the example's maps. The mask is stored here with a row length of
    // cols, while example_state steps through it with the column count the reader returned.
    const int rows = 50, cols = 60;
    alloc_int_matrix_named(&full, rows + 1, cols + 1, "mask");
    read_ascii_map(mask_file, "grid_mask.asc", map_mask, e.north, e.south, e.east, e.west, e.rows,
                   e.cols, full, nullptr, nullptr, nullptr, rows, cols, 1);
    e.mask.assign(static_cast<size_t>(rows) * cols, 0);
    // Turns the nonzero positions into cell numbers, row by row. A mask of 0 1 1 over 1 0 1
    // becomes 0 1 2 over 3 0 4, with cells = 4.
    for (int r = 1; r <= rows; r++)
      for (int c = 1; c <= cols; c++)
        if (full[r][c] != 0) e.mask[static_cast<size_t>((r - 1) * cols + c - 1)] = ++e.cells;
    e.ground.assign(static_cast<size_t>(e.cells) + 1, 0.0);
    // The elevation read is given cell numbers in place of the raw mask values, to go with ground,
    // which has one entry per cell number.
    for (int r = 1; r <= rows; r++)
      for (int c = 1; c <= cols; c++)
        full[r][c] = e.mask[static_cast<size_t>((r - 1) * cols + c - 1)];
    guarded_file elev_file;
    open_input(elev_file, "grid_elev.asc", example_file("elev.asc"));
    // The header values of the elevation map go to throwaway variables, so the grid keeps the
    // edges and size of the mask map.
    double n, s, ea, w;
    int rr, cc;
    read_ascii_map(elev_file, "grid_elev.asc", map_real, n, s, ea, w, rr, cc, full, e.ground.data(),
                   nullptr, nullptr, rows, cols, 1);
    free_matrix(&full);
    global_error = error_record{};
    return e;
  }();
  return g;
}

}  // namespace

// The reference stays valid as the cache grows, because a std::map does not move its entries. A
// file that could not be read is cached too, as empty text.
const std::string &example_file(const std::string &name) {
  static std::map<std::string, std::string> cache;
  auto it = cache.find(name);
  if (it == cache.end()) it = cache.emplace(name, source_file("examples/watershed/" + name)).first;
  return it->second;
}

// Closing first lets one guarded_file serve several inputs. The file is opened by its bare name,
// so the working folder must be the current one.
bool open_input(guarded_file &file, const std::string &name, const std::string &text) {
  file.close();
  write_file(name, text);
  return file.open(name.c_str(), "r");
}

void state_release::operator()(model_state *state) const {
  // Only the destructor runs: the storage is a static slot that was not allocated with new, so
  // delete would be wrong here.
  state->~model_state();
}

state_ptr example_state() {
  const example_grid &g = grid();
  // A plain byte array promises no alignment beyond 1, hence the alignas for building a
  // model_state in it.
  alignas(model_state) static unsigned char slot[sizeof(model_state)];
  state_ptr s(new (slot) model_state);
  s->grid_rows = s->mask_rows = s->map_rows = g.rows;
  s->grid_cols = s->mask_cols = s->map_cols = g.cols;
  s->map_north = g.north;
  s->map_south = g.south;
  s->map_east = g.east;
  s->map_west = g.west;
  s->cell_size = example_cell_size;
  s->time_eps = time_eps_days;
  s->quiet = 1;
  alloc_int_matrix_named(&s->mask, g.rows + 1, g.cols + 1, "mask");
  // Each state gets its own copy of the mask, so changes a reader makes to it do not reach the
  // cached grid.
  for (int r = 1; r <= g.rows; r++)
    for (int c = 1; c <= g.cols; c++)
      s->mask[r][c] = g.mask[static_cast<size_t>((r - 1) * g.cols + c - 1)];
  s->num_cells = g.cells;
  alloc_vector_named(&s->ground_elev, g.cells, "ground_elev");
  for (int k = 1; k <= g.cells; k++) s->ground_elev[k] = g.ground[static_cast<size_t>(k)];
  alloc_vector_named(&s->ov_depth, g.cells, "ov_depth");
  alloc_vector_named(&s->cell_rain_rate, g.cells, "cell_rain_rate");
  alloc_vector_named(&s->ov_work, g.cells, "ov_work");
  return s;
}

// The result depends on the error record as a whole, so an error left from before the call also
// gives false; begin_input clears it. If the first file does not open, the second is not written.
bool setup_example_channels(model_state &state, const std::string &chan_text,
                            const std::string &gst_text) {
  state.chan_routing_on = 1;
  if (!open_input(state.chan_input_file, "streams.chn", chan_text) ||
      !open_input(state.grid_stream_file, "streams.gst", gst_text))
    return false;
  setup_channels(state);
  return global_error.error_flag == 0 && global_error.code == 0;
}

}  // namespace fuzz

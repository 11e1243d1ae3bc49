// Pieces of the saturated groundwater solver shared by its files: the floors
// and limits of the aquifer, the cell tests, the line relaxation
// (gw_lsor_sweeps) and the two routines that keep the Richards columns in step
// with the moving water table (water_table_layer_average, relayer_soil_column).
#pragma once

#include "model/model_state.h"

namespace gw_detail {

constexpr double seconds_per_day = 86400.0;
constexpr double cm_per_m = 100.0;
constexpr double head_floor = 0.001;        // m: least saturated thickness the solver keeps
constexpr double thin_aquifer = 0.01;       // m: thinner aquifers neither leak nor are pumped
constexpr double picard_tolerance = 0.001;  // m: largest change of a converged iterate
constexpr int picard_warning = 50;          // iterations after which each one is reported
constexpr int picard_limit = 1000;          // iterations before the step stops
constexpr int lsor_pass_limit = 20000;      // relaxation passes before the step stops
constexpr double min_substep = 1.0;         // s: sub-steps are not halved below this
constexpr int max_nodes_crossed = 2;        // Richards nodes a table may cross in a sub-step
constexpr double depth_eps = 1e-16;
constexpr int parallel_min_cells = 4096;  // cells each thread of a cell loop gets at least
inline int soil_threads(int n) {
  return loop_threads(n, parallel_min_cells);
}

// Harmonic transmissivity between a cell and its neighbour over the cell
// length, 1/s: the coefficient of the neighbour in the cell's equation.
inline double face(double t, double tn, double len, double len_n) {
  return 2.0 * t * tn / ((len_n * t + len * tn) * len);
}

// Codes 2 and 5 hold their head.
inline bool fixed_head(int code) {
  return code == 2 || code == 5;
}

// Picard iterates of a sub-step of d seconds, each the transmissivities from
// the heads (gw_transmissivity, the heads kept in iter_head), the five-point
// equations (gw_coefficients) and the relaxation of the heads of every line
// until a pass changes none by the tolerance, done line by line together.
// Takes up to `iterates` of them in turn while each moves a head by more than
// picard_tolerance; `taken` gets how many it took and `moved` the largest
// change of a head over the last. `from_start`: the heads are the sub-step's
// start heads (substep_start_head). False after a reported failure (a head
// that is not a number, the pass limit).
bool gw_lsor_sweeps(model_state &state, double d, bool from_start, int iterates, double &moved,
                    int &taken);

// The tiles a group of relaxation passes is shared into, one a thread: tile
// b holds lines first[b]..first[b + 1] - 1 at the group's first half-pass.
constexpr int max_tiles = 256;  // tiles a group is shared into at most
struct tile_plan {
  int tiles;
  int first[max_tiles + 1];
  double work[max_tiles];  // relaxations and weighted formed lines of each tile
};
// Tiles of `lines` lines for a group of `half_passes` half-passes on up to
// `threads` threads, each tile more lines long than half_passes; their work
// is shared by `pace` (seconds a unit of work took each thread, 0 where not
// known; null: evenly).
tile_plan plan_tiles(int lines, int half_passes, int threads, const double *pace);

// Specific yield of cell i for the band the table crossed since the start of
// the sub-step, into gw_porosity[i].
void water_table_layer_average(model_state &state, int i);
// Rebuilds the Richards column of cell i for its new water table; writes the
// water the re-layering moved into the aquifer (cm) to gw.wt_release[i].
void relayer_soil_column(model_state &state, int i);

// Stages of groundwater_step kept in files of their own.
// Storage coefficient of every cell from the soil store above it (the
// redistribution and multi-layer models), before the solve.
void soil_store_porosity(model_state &state);
// A table that the solve moved out of the band whose storage coefficient it
// used, or with another coefficient than its band holds, stands where the
// band storage holds the water the solve moved.
void settle_band_storage(model_state &state);
// The soil stores follow the new water table; false after a reported failure.
bool soil_store_coupling(model_state &state);
// Water reaching the ground between rain events starts an event.
void exfiltration_event_start(model_state &state);
// Stream and lake exchange while the channel routing rests, over dt seconds;
// false after a reported failure.
bool exchange_without_routing(model_state &state, double dt);

}  // namespace gw_detail

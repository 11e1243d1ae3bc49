// Folder-private helpers of the constituent steps: the run's switches as the
// steps test them, the lake-cell test, the window a pending mass is spread
// over, and the booking of per-step totals into the mass accounts.
#pragma once

#include "model/model_state.h"
#include "transport/transport.h"

constexpr double con_eps = 1e-16;        // g, m, m3: magnitudes at or below count as 0
constexpr double con_g_per_kg = 1000.0;  // account masses are kg
constexpr double con_day_seconds = 86400.0;
constexpr double con_ov_tolerance = 0.5;      // s: overland intervals this close count as equal
constexpr int con_parallel_min_cells = 2048;  // smaller grids stay on the calling thread

// A cell of a lake on the channel network.
inline bool con_lake_cell(const model_state &s, int j) {
  return s.lakes_on && s.chan.lake_mask != nullptr && s.chan.lake_mask[j] > 0;
}
inline int con_lake_of(const model_state &s, int j) {
  return con_lake_cell(s, j) ? s.chan.lake_mask[j] : 0;
}
inline bool con_kind(const model_state &s, int i, int kind) {
  return s.constituent_type.count >= i && s.constituent_type[i] == kind;
}
// The contaminant table gave contaminants.
inline bool con_contaminants(const model_state &s) {
  return s.num_contaminants > 0;
}
// Seconds of clock c's last window that a transport at sim_time has not
// applied yet: its last run's length less the time since it ran.
inline double con_remaining(const con_clock &c, double sim_time) {
  return c.elapsed - (sim_time - c.last) * con_day_seconds;
}
// A due clock's run: its elapsed time, then last = now.
inline double con_run_clock(con_clock &c, double sim_time) {
  c.elapsed = (sim_time - c.last) * con_day_seconds;
  c.last = sim_time;
  return c.elapsed;
}
// Mass of the water the cells and the channel nodes exchanged since the last
// call (the cell's concentration into the channel, the node's out of it):
// pending for the channel transport and the overland transport; clears the
// exchange volumes.
void chan_exchange_masses(model_state &s);
// The overland channel exchange on its own clock (ov_chan_exch_clock), run
// right after the channel step so that the volumes it reads are those that
// step has just exchanged: the mass reaches the channels with its water.
void ov_chan_exchange_process(model_state &s);

// Adds g grams, in kg, to account row a of constituent i.
inline void con_book(model_state &s, int a, int i, double g) {
  s.con.acct[a][i] += g / con_g_per_kg;
}
// Adds g grams, in kg, to element i of a guarded account array when it has one.
inline void con_book(guarded_array<double> &a, int i, double g) {
  if (a.count >= i) a[i] += g / con_g_per_kg;
}

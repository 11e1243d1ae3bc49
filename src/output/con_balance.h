// Shared parts of the constituent and sediment balance sections of the event
// and run blocks: the run's conditions, the constituent's title name, the
// guarded percentage and the line writers.
#pragma once

#include <cstdio>

#include "model/model_state.h"

// Options that decide which balance lines are written.
struct con_conditions {
  bool contaminants = false;  // the contaminant table gave contaminants
  bool nutrients = false;     // the nutrient module runs
  bool soil = false;          // soil-column constituents
  bool overland = false;      // overland constituents
  bool channels_con = false;  // channel constituents
  bool water_table = false;   // a water table is given
  bool bound = false;         // sediment-bound constituents
  bool lakes = false;         // lakes on channel links
  bool channel = false;       // explicit channel routing
  bool stream_loss = false;   // stream-aquifer exchange
};

con_conditions con_conditions_of(const model_state &s);
// Kind of constituent i (1 contaminant, 2 and 3 nutrient items).
int con_kind_of(const model_state &s, int i);
// Name in constituent i's title: the contaminant's description, or for a
// nutrient item the long name of its water species (of its soil pool when
// `soil`). The text lives until the next call.
const char *con_title(const model_state &s, int i, bool soil = false);
// (in - out) / in x 100 when in is above `threshold`; 0 for a vanishing or
// non-finite denominator or result.
double con_balance_error(double in, double out, double threshold);
// The channel balance of one constituent over an event or the run, kg.
struct chan_con_terms {
  double init = 0, final = 0, ov = 0, point = 0, gw = 0, decay = 0, outlet = 0, dry = 0;
  double from_lake = 0, to_lake = 0, exch = 0, sed = 0, vqt_in = 0, vqt_out = 0;
};
// Mass in and mass lost of the channel balance: lake exchanges with lakes on
// links, the bed exchange with sediment-bound constituents (its sign says
// which side), the module's gains and losses for a nutrient item.
void chan_con_sums(const chan_con_terms &t, const con_conditions &c, bool nutrient, double &in,
                   double &lost);
// A dotted-leader value line of the event block, "%14.2lf" unless `format` says.
void con_line(std::FILE *out, const char *label, double value, const char *format = "%14.2lf",
              int extra_newlines = 0);

// The sections, written by write_event_summary and write_run_summary.
void write_event_constituent_balances(model_state &s, std::FILE *out);
void write_event_sediment_balances(model_state &s, std::FILE *out);
void write_run_constituent_balances(model_state &s, std::FILE *out);
void write_run_sediment_balances(model_state &s, std::FILE *out);

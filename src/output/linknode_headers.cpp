// Link/node dataset format: linknode_card, write_linknode_header,
// write_linknode_timestep, and write_run_linknode_headers, which heads the
// run's channel and superlink datasets at the start of the run.
#include "output/output.h"

#include <cstdio>

#include "model/model_state.h"

namespace {

// Writes the text format shared by the channel and superlink datasets: one header, then for each
// output time a TS line, one line per link and a blank line. The bits of a link's type choose the
// shape of its line, and the form argument chooses whether a node value is a plain number, a
// difference or a ratio of two arrays. The table below is indexed by linknode_kind, so its order
// must follow that numbering. Links and nodes count from 1, and arrays are addressed as
// [node][link].
constexpr const char *card_suffix[linknode_kind::count] = {"STREAM_DEPTH",
                                                           "STREAM_FLOW",
                                                           "STREAM_STAGE",
                                                           "STREAM_VELOCITY",
                                                           "FLOOD_STREAM_DEPTH",
                                                           "SUPERLINK_FLOW",
                                                           "SUPERLINK_HEAD",
                                                           "SUPERLINK_TILE_FLOW",
                                                           "NO2_MASS",
                                                           "NO3_MASS",
                                                           "NH4_MASS",
                                                           "ON_MASS",
                                                           "OP_MASS",
                                                           "DP_MASS",
                                                           "ALG_MASS",
                                                           "CBOD_MASS",
                                                           "DO_MASS",
                                                           "NO2_CONC",
                                                           "NO3_CONC",
                                                           "NH4_CONC",
                                                           "ON_CONC",
                                                           "OP_CONC",
                                                           "DP_CONC",
                                                           "ALG_CONC",
                                                           "CBOD_CONC",
                                                           "DO_CONC",
                                                           "MASS",
                                                           "CONCENTRATION",
                                                           "TOTAL_NITROGEN",
                                                           "TOTAL_KJELDAHL_NITROGEN",
                                                           "TOTAL_PHOSPHORUS",
                                                           "STREAM_SED_FLUX"};

// The floor keeps a ratio from dividing by zero or by a tiny amount: 0.002 over 0.5 prints 0.004,
// while 0.002 over 1e-8 prints 0.
constexpr double ratio_floor = 1e-7;  // divisors at or below this give 0
constexpr int lake_bit = 0x20;
constexpr int structure_bit = 0x40;
constexpr int section_bits = 0x4 | 0x8 | 0x10;

// second is not touched in the plain form and may be null there; the other two forms need both
// arrays. Any form other than plain or difference is treated as a ratio.
double node_value(double *const *first, double *const *second, int form, int j, int i) {
  if (form == linknode_plain) return first[j][i];
  if (form == linknode_difference) return first[j][i] - second[j][i];
  return second[j][i] > ratio_floor ? first[j][i] / second[j][i] : 0.0;
}

// Prints one line for link i. A type with none of the tested bits yields an empty line, which
// keeps the number of lines per step equal to the number of links.
void write_link(std::FILE *out, int i, const int *limit, const int *entries, const int *ltype,
                double *const *first, double *const *second, int form, const int *lake_numbers,
                const double *lake_values) {
  const int type = ltype[i];
  // The tests run in order, so the lake bit wins over the others: a type of 0x60 is written as a
  // lake and not as a structure.
  if (type & lake_bit) {
    if (form == linknode_plain) {
      std::fputs("0  -999.999   ", out);
    } else {
      // Lake numbers count from 1, so 0 means that the link has no lake; it then prints level 0,
      // as it does when either lake table is null.
      const int lake = lake_numbers != nullptr ? lake_numbers[i] : 0;
      const double level = lake_values != nullptr && lake > 0 ? lake_values[lake] : 0.0;
      std::fprintf(out, "-1 %6.5lf   ", level);
    }
  } else if (type & structure_bit) {
    // A structure has a single value, kept in row 1 of the array. Differences and ratios are not
    // formed for it, so those forms print the -999.999 filler.
    if (form == linknode_plain)
      std::fprintf(out, "-2  %6.5lf   ", first[1][i]);
    else
      std::fputs("0  -999.999   ", out);
  } else if (type & section_bits) {
    std::fprintf(out, "%d   ", entries[i]);
    for (int j = 1; j <= entries[i]; ++j) {
      // The count printed first is entries[i], so nodes past limit[i] still need a filler to fill
      // their places. With entries 5 and limit 4 the line holds the count 5, four pairs starting
      // with 1 and one pair 0 -999.999.
      if (j > limit[i])
        std::fputs("0  -999.999   ", out);
      else
        std::fprintf(out, "1  %6.5lf   ", node_value(first, second, form, j, i));
    }
  }
  std::fputc('\n', out);
}

}  // namespace

// Gives null for a kind outside the table, which the header writer uses to leave out the card line
// while still writing the other lines.
const char *linknode_card(int kind) {
  return kind >= 0 && kind < linknode_kind::count ? card_suffix[kind] : nullptr;
}

void write_linknode_header(std::FILE *out, int kind, int num_links, int time_step, int num_steps,
                           int day, int month, int year, int hour, int minute) {
  if (const char *suffix = linknode_card(kind)) std::fprintf(out, "TOLVA_LINKNODE_%s\n", suffix);
  std::fprintf(out, "NUM_LINKS     %d\n", num_links);
  std::fprintf(out, "TIME_STEP     %d\n", time_step);
  std::fprintf(out, "NUM_TS        %d\n", num_steps);
  // The date is printed day first, then month and year; the seconds field is fixed at 0.
  std::fprintf(out, "START_TIME    %2d %2d %4d %2d %2d %2d\n", day, month, year, hour, minute, 0);
}

// first and second are read according to form, and step is printed as passed, so numbering the
// steps is up to the caller.
void write_linknode_timestep(std::FILE *out, int num_links, const int *limit, const int *entries,
                             const int *ltype, int step, double *const *first,
                             double *const *second, int form, const int *lake_numbers,
                             const double *lake_values) {
  std::fprintf(out, "TS    %d\n", step);
  for (int i = 1; i <= num_links; ++i)
    write_link(out, i, limit, entries, ltype, first, second, form, lake_numbers, lake_values);
  std::fputc('\n', out);
}

void write_run_linknode_headers(model_state &state) {
  // A hydrograph interval under a minute still heads the files with a step of
  // one minute, so the step count is always defined.
  int time_step = static_cast<int>(state.hyd_interval_steps * state.dt_seconds / 60.0);
  if (time_step < 1) time_step = 1;
  // Both values are whole minutes and fractions are dropped. An interval of 30 steps of 10 s gives
  // a time step of 5, and 1440 total minutes then give 288 steps; an interval of 90 s counts as 1
  // minute.
  const int num_steps = state.total_minutes / time_step;
  const grid_time_params &gt = state.grid_time_params;
  // A closed file is skipped, so outputs that were not opened need no test at the calls below.
  const auto head = [&](guarded_file &file, int kind, int links) {
    if (!file.is_open()) return;
    write_linknode_header(file.file, kind, links, time_step, num_steps, gt.start_day,
                          gt.start_month, gt.start_year, gt.start_hour, gt.start_minute);
  };
  const int links = state.chan.links;
  if (state.chan_routing_on) {
    head(state.chan_depth_file, linknode_kind::stream_depth, links);
    head(state.chan_sed_flux_file, linknode_kind::stream_sed_flux, links);
    head(state.chan_discharge_file, linknode_kind::stream_flow, links);
    head(state.chan_stage_file, linknode_kind::stream_stage, links);
    head(state.chan_velocity_file, linknode_kind::stream_velocity, links);
  }
  // This head call stands outside the routing test, so the flood dataset gets its header whenever
  // its file is open.
  head(state.flood_stream_file, linknode_kind::flood_stream_depth, links);
  if (state.superlink_on) {
    // Superlink datasets count superlinks and not channel links, so their NUM_LINKS differs from
    // that of the channel files.
    const int superlinks = state.superlink.n_slink;
    head(state.pipe_flow_file, linknode_kind::superlink_flow, superlinks);
    head(state.pipe_head_file, linknode_kind::superlink_head, superlinks);
    head(state.pipe_tile_file, linknode_kind::superlink_tile_flow, superlinks);
  }
}

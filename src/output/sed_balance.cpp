// Sediment balances of the event and run blocks: write_event_sediment_balances
// and write_run_sediment_balances write the overland class balances (run
// totals in both blocks, with what the pipe network took), the channel sand
// and wash-load balances and the lakes' sediment (m3 of sediment).
#include <cstdio>

#include "output/con_balance.h"
#include "output/output.h"

namespace {

// Handed to con_balance_error with each balance through pct. An event that moved no sediment has a
// zero denominator and so reports an error of 0 instead of dividing by zero.
constexpr double sed_threshold = 1e-16;  // m3: smaller denominators give the error 0
// Columns of tot_sed[l], the row of size class l, with classes counted from 1. The soil column
// falls below zero as the surface loses sediment, while the other three are read as plain volumes.
constexpr int slot_soil = 1, slot_susp = 2, slot_depo = 3, slot_outlet = 4;

// Worked out once per block and passed down, so that the printed lines and the terms summed in the
// balances follow the same switches. A true lakes implies a true channel.
struct sed_conditions {
  bool channel = false;  // channel sediment transport
  bool lakes = false;    // lakes on links with their sediment arrays
  bool pipes = false;    // the pipe network takes sediment from the cells
};

// A part counts as present when its switch is on and the arrays tested here exist. Many other
// arrays of the same part are read further down without a test of their own, so they must be
// allocated together with these.
sed_conditions sed_conditions_of(const model_state &s) {
  sed_conditions c;
  c.channel = s.chan_sediment_on && s.chan_sed.run_sed_to_chan != nullptr;
  c.lakes = c.channel && s.lakes_on && s.chan_sed.SS_vol_lake != nullptr &&
            s.chan_sed.GLOBAL_sed_vol_overland_to_lake != nullptr;
  c.pipes = s.superlink_on && s.superlink.sed_into_pipes_run != nullptr;
  return c;
}

// The order of the arguments matters: first what entered or was eroded, then where it went or
// still lies. Keeping the threshold here makes the overland, sand and wash-load balances treat
// near-empty cases alike.
double pct(double in, double out) {
  return con_balance_error(in, out, sed_threshold);
}

// One size class of the overland balance; event_block adds its note line words.
void overland_class(const model_state &s, std::FILE *out, const sed_conditions &c, long l,
                    bool event_block) {
  const chan_sed_arrays &a = s.chan_sed;
  // A soil column of -12.5 prints as 12.5 m3 eroded. A class whose soil store gained over the run
  // would print a negative erosion.
  const double eroded = -s.tot_sed[l][slot_soil];
  const double deposited = s.tot_sed[l][slot_depo], susp = s.tot_sed[l][slot_susp];
  const double to_chan = c.channel ? a.run_sed_to_chan[l] : 0.0;
  const double to_lakes = c.lakes ? a.GLOBAL_sed_vol_overland_to_lake[0][l] : 0.0;
  // A flag of 0 makes the lake volume part of this class's balance and brings the note at the end.
  // With no flag array the class is treated as not held, and its lake volume is printed but not
  // summed.
  const bool lake_held = c.lakes && a.lake_class_flag != nullptr && a.lake_class_flag[l] == 0;
  std::fprintf(out, "Total sediment %ld eroded from surface:        %16.8lf m3\n", l, eroded);
  std::fprintf(out, "Total sediment %ld deposited on surface:       %16.8lf m3\n", l, deposited);
  std::fprintf(out, "Total sediment %ld remaining in suspension:    %16.8lf m3\n", l, susp);
  // Gathers the places where eroded sediment can end up, to be set against eroded. With 10 m3
  // eroded, 6 deposited, 1 suspended, 2 sent to channels and 0.5 taken by pipes, kept is 9.5 and
  // the balance misses 0.5 m3. A new sink has to be added here as well as printed.
  double kept = deposited + susp;
  if (c.channel) {
    std::fprintf(out, "Total sediment %ld transported into channels:  %16.8lf m3\n", l, to_chan);
    kept += to_chan;
    if (c.lakes)
      std::fprintf(out, "Net sediment %ld from overland to lakes:       %16.8lf m3\n", l, to_lakes);
    // Stands outside the test above on purpose: the lake line is printed for any class once lakes
    // are on, but the volume joins the sum for a held class alone.
    if (lake_held) kept += to_lakes;
  } else {
    std::fprintf(out, "Total sediment %ld routed through outlet       %16.8lf m3\n", l,
                 s.tot_sed[l][slot_outlet]);
    // The outlet column closes the balance only without channel transport. With channels on,
    // sediment leaves the land through to_chan, and the outlet is accounted for in the channel
    // balances.
    kept += s.tot_sed[l][slot_outlet];
  }
  // Run totals, as the class records are: what the pipes took left the land
  // in both blocks.
  if (c.pipes) {
    const superlink_network &net = s.superlink;
    // The carrying water belongs to the network as a whole and not to a size class, so it is
    // printed with the first class alone.
    if (l == 1)
      std::fprintf(out, "Total water carrying sediments to the superlinks %16.8lf m3\n",
                   net.sed_water_in_run);
    std::fprintf(out, "Total sediment %ld put into the superlinks     %16.8lf m3\n", l,
                 net.sed_into_pipes_run[l]);
    kept += net.sed_into_pipes_run[l];
  }
  // The figures are the same in both blocks; just the wording of the line differs, so anything
  // that reads the output by text has to know both forms.
  if (event_block)
    std::fprintf(out, "Mass balance error for sediment %ld %10.4lf percent \n", l,
                 pct(eroded, kept));
  else
    std::fprintf(out, "Mass balance error for sediment %ld %10.4lf \n", l, pct(eroded, kept));
  if (lake_held) {
    std::fprintf(out,
                 "NOTE:  Interactions between sediment %ld and lakes in the watershed prevent an "
                 "exact mass balance calculation \n",
                 l);
    std::fprintf(out, "       Reported errors are likely accounting errors only \n");
  }
}

void overland_classes(model_state &s, std::FILE *out, const sed_conditions &c, bool event_block) {
  // Has to come before the loop, because the class lines read the state it works on. It is also
  // why s is not const here. The event and the run block both pass through this call.
  finish_event_sediment(s);
  for (long l = 1; l <= s.num_sed_classes; ++l) {
    overland_class(s, out, c, l, event_block);
    std::fprintf(out, "\n");
  }
}

// Channel sand and wash-load terms: initial, from the land, into the lake
// beds or lakes, out of the outlet, final; and the lakes' return of wash load.
struct chan_terms {
  // Sand terms: si initial, so from the land, l into the lake beds, sx through the outlet, sf
  // final. A term that a block does not set stays 0 and drops out of the sums.
  double si = 0.0, so = 0.0, l = 0.0, sx = 0.0, sf = 0.0;
  // Wash-load terms: wi initial, wo from the land, wcl channel to lake, wlc lake back to channel,
  // wx through the outlet, wf final. The run block leaves wi at 0 and prints no initial wash load.
  double wi = 0.0, wo = 0.0, wcl = 0.0, wlc = 0.0, wx = 0.0, wf = 0.0;
};

// wash_format is used as a printf format, so it must hold exactly one conversion for a double and
// write a percent sign, if any, as two.
void chan_errors(std::FILE *out, const chan_terms &t, const char *wash_format) {
  // Wash load can return from a lake and so has wlc on the input side, while sand that reaches a
  // lake bed stays there and is a loss only. With si 5 and so 3, the balance closes if sx, sf and
  // l add up to 8.
  const double sand_in = t.si + t.so, wash_in = t.wi + t.wo + t.wlc;
  std::fprintf(out, wash_format, pct(wash_in, t.wf + t.wx + t.wcl));
  std::fprintf(out, "Mass conservation error for sand load:     %10.6lf percent\n",
               pct(sand_in, t.sx + t.sf + t.l));
  // Computed from the summed volumes, not from the two percentages above. A sand shortfall of 1 m3
  // and a wash-load excess of 1 m3 cancel here, so a small overall error does not prove that both
  // parts balance.
  std::fprintf(out, "Overall channel sediment mass cons. error: %10.6lf percent\n",
               pct(sand_in + wash_in, t.wf + t.wx + t.sx + t.sf + t.l + t.wcl));
}

// Fills chan_terms from the event's own arrays, prints each term, then lets chan_errors compare
// them. Only sand_final and wash_final are shared with the run block, since the state at the end
// is the same for both.
void event_channel(model_state &s, std::FILE *out, const sed_conditions &c) {
  const chan_sed_arrays &a = s.chan_sed;
  std::fprintf(out, "Channel sediment routing mass quantities\n");
  std::fprintf(out, "Quanties are this Event \n");
  for (int j = 1; j <= s.num_sed_classes; ++j)
    std::fprintf(out, "Total sediment %d transported into channels this event: %10.2lf m3\n", j,
                 a.event_sed_to_chan[j]);
  std::fprintf(out, "\n");
  chan_terms t;
  t.si = a.event_sand_init;
  t.so = a.event_sand_lateral[0];
  t.l = c.lakes && a.event_lake_depo_in != nullptr ? a.event_lake_depo_in[0] : 0.0;
  t.sx = a.event_sand_outlet[0];
  t.sf = a.sand_final;
  t.wi = a.event_wash_init;
  // Position 0 of event_sed_to_chan holds the wash-load figure, while the loop above prints the
  // size classes from position 1. The sand from the land comes from a separate array.
  t.wo = a.event_sed_to_chan[0];
  t.wcl = c.lakes ? a.SS_vol_chan_to_lake[0][0] : 0.0;
  t.wlc = c.lakes ? a.SS_vol_lake_to_chan[0][0] : 0.0;
  t.wx = a.event_wash_outlet[0];
  t.wf = a.wash_final;
  std::fprintf(out, "Initial volume of sand in channels:        %16.8lf m3\n", t.si);
  std::fprintf(out, "Event sand to chan from overland:          %16.8lf m3\n", t.so);
  if (c.lakes) std::fprintf(out, "Event sand from chan to lakes:             %16.8lf m3\n", t.l);
  std::fprintf(out, "Event sand outlet discharge:               %16.8lf m3\n", t.sx);
  std::fprintf(out, "Final sand in channels:                    %16.8lf m3\n", t.sf);
  std::fprintf(out, "\n");
  std::fprintf(out, "Initial wash load in suspension:           %16.8lf m3 \n", t.wi);
  std::fprintf(out, "Event wash-load to chan from overland:     %16.8lf m3\n", t.wo);
  if (c.lakes) {
    std::fprintf(out, "Event wash-load from chan to lakes :       %16.8lf m3\n", t.wcl);
    std::fprintf(out, "Event wash-load from lake to chan:         %16.8lf m3\n", t.wlc);
  }
  std::fprintf(out, "Event wash-load outlet discharge:          %16.8lf m3\n", t.wx);
  std::fprintf(out, "Final wash-load remaining in suspension:   %16.8lf m3\n", t.wf);
  std::fprintf(out, "\n");
  std::fprintf(out, "Maximum rate of wash-load discharge: %16.8lf cms\n", a.event_wash_rate_max);
  std::fprintf(out, "\n Event channel sediment mass-balance:\n");
  chan_errors(out, t, "Mass conservation error for wash load:     %10.6lf percent\n");
}

// Per-lake lines of the event (event = true) or run block.
void lake_rows(const model_state &s, std::FILE *out, bool event) {
  const chan_sed_arrays &a = s.chan_sed;
  // The pointers are picked once so that the printing below serves both blocks. Each volume array
  // is indexed by lake and then by class, with column 0 giving the figure over the classes.
  const double *const *to_chan = event ? a.SS_vol_lake_to_chan : a.GLOBAL_SS_vol_lake_to_chan;
  const double *const *from_chan = event ? a.SS_vol_chan_to_lake : a.GLOBAL_SS_vol_chan_to_lake;
  const double *const *from_land =
      event ? a.SS_vol_overland_to_lake : a.GLOBAL_SS_vol_overland_to_lake;
  const double *const *settled = event ? a.SS_vol_lake_settled : a.GLOBAL_SS_vol_lake_settled;
  const double *bed = event ? a.event_lake_depo_in : a.tot_lake_depo_in;
  const double *bank = event ? a.event_lake_sand_in : a.tot_lake_sand_in;
  const char *word = event ? "Event" : "Total";
  for (int j = 1; j <= s.chan.num_lakes; ++j) {
    std::fprintf(out, "Summary for lake %d \n", j);
    if (event) {
      std::fprintf(out, "Quanties are for this event \n");
      std::fprintf(out, "Initial vol of SS in lake:                  %16.8lf m3 \n",
                   a.init_sed_vol_lake[j]);
    } else {
      std::fprintf(out, "\n");
    }
    std::fprintf(out, "%s vol of SS from lake to chan           %16.8lf m3 \n", word,
                 to_chan[j][0]);
    std::fprintf(out, "%s vol of SS from chan to lake           %16.8lf m3 \n", word,
                 from_chan[j][0]);
    std::fprintf(out, "%s net vol of SS from overland to lake   %16.8lf m3 \n", word,
                 from_land[j][0]);
    std::fprintf(out, "%s vol of SS settled in lake             %16.8lf m3 \n", word,
                 settled[j][0]);
    // The suspended volume and the two concentrations describe the lake as it stands now, so they
    // come from the same arrays in both blocks and keep the word Total even in the event block.
    std::fprintf(out, "Total Suspended Sediment in lake            %16.8lf m3 \n",
                 a.SS_vol_lake[j][0]);
    std::fprintf(out, "\n");
    // The factor is the number of cubic centimetres in a cubic metre: a volume ratio of 0.00002
    // prints as 20 cc/m3.
    std::fprintf(out, "Suspended Sediment Concentration              %16.8lf cc/m3\n",
                 a.SS_conc_vol_lake[j][0] * 100.0 * 100.0 * 100.0);
    std::fprintf(out, "Suspended Sediment Concentration              %16.8lf mg/L\n",
                 a.SS_conc_lake[j][0]);
    std::fprintf(out, "\n");
    // The bed figure is sand brought by the channel, the boundary figure sand from the land.
    // Either array may be missing, and then 0 is printed.
    std::fprintf(out, "%s sand settled into lake bottom:        %16.8lf m3 \n", word,
                 bed != nullptr ? bed[j] : 0.0);
    std::fprintf(out, "%s sand settled in lake boundary:        %16.8lf m3 \n", word,
                 bank != nullptr ? bank[j] : 0.0);
  }
}

// Call it only when sed_conditions has lakes set, as the volume arrays are read untested. Row 0
// gives the figures over the lakes; lake_rows then prints the single lakes from row 1.
void event_lakes(model_state &s, std::FILE *out) {
  const chan_sed_arrays &a = s.chan_sed;
  std::fprintf(out, "\n");
  std::fprintf(out, "Lake Summary \n");
  std::fprintf(out, "Quanties are for this event \n");
  std::fprintf(out, "Net wash-load into lakes from overland:                     %16.8lf m3\n",
               a.SS_vol_overland_to_lake[0][0]);
  std::fprintf(out, "Total wash-load settled in lakes:                           %16.8lf m3\n",
               a.SS_vol_lake_settled[0][0]);
  std::fprintf(out, "Total sand-load from upstream channel settled in lake bed:  %16.8lf m3\n",
               a.event_lake_depo_in != nullptr ? a.event_lake_depo_in[0] : 0.0);
  std::fprintf(out, "Total overland sand-load settled in lake boundaries:        %16.8lf m3\n",
               a.event_lake_sand_in != nullptr ? a.event_lake_sand_in[0] : 0.0);
  std::fprintf(out, "\n");
  lake_rows(s, out, true);
}

void run_channel(model_state &s, std::FILE *out, const sed_conditions &c) {
  const chan_sed_arrays &a = s.chan_sed;
  std::fprintf(out, "Channel sediment routing mass quantities\n");
  for (int j = 1; j <= s.num_sed_classes; ++j)
    std::fprintf(out, "Total sediment %d transported into channels: %16.8lf m3\n", j,
                 a.run_sed_to_chan[j]);
  std::fprintf(out, "\n");
  chan_terms t;
  // The run balance starts from the bed volume at the beginning of the run, where the event
  // balance starts from the sand at the beginning of the event.
  t.si = a.bed_volume_init;
  t.so = a.run_sand_lateral[0];
  t.l = c.lakes && a.tot_lake_depo_in != nullptr ? a.tot_lake_depo_in[0] : 0.0;
  t.sx = a.run_sand_outlet[0];
  t.sf = a.sand_final;
  t.wo = a.run_sed_to_chan[0];
  t.wcl = c.lakes ? a.GLOBAL_SS_vol_chan_to_lake[0][0] : 0.0;
  t.wlc = c.lakes ? a.GLOBAL_SS_vol_lake_to_chan[0][0] : 0.0;
  t.wx = a.run_wash_outlet[0];
  t.wf = a.wash_final;
  std::fprintf(out, "Initial volume of sand in channels:        %16.8lf m3\n", t.si);
  std::fprintf(out, "Total sand to chan from overland:          %16.8lf m3\n", t.so);
  if (c.lakes) std::fprintf(out, "Total sand from chan to lakes:             %16.8lf m3\n", t.l);
  std::fprintf(out, "Total sand outlet discharge:               %16.8lf m3\n", t.sx);
  std::fprintf(out, "Final sand in channels:                    %16.8lf m3\n", t.sf);
  std::fprintf(out, "\n");
  std::fprintf(out, "Total wash-load to chan from overland:     %16.8lf m3\n", t.wo);
  if (c.lakes) {
    std::fprintf(out, "Total wash-load from chan to lakes :       %16.8lf m3\n", t.wcl);
    std::fprintf(out, "Total wash-load from lake to chan:         %16.8lf m3\n", t.wlc);
  }
  std::fprintf(out, "Total wash-load outlet discharge:          %16.8lf m3\n", t.wx);
  std::fprintf(out, "Final wash-load remaining in suspension:   %16.8lf m3\n", t.wf);
  std::fprintf(out, "\n Total channel sediment mass-balance:\n");
  chan_errors(out, t, "Mass conservation error for wash load:     %10.6f percent\n");
  // Nothing below may run without lakes, because the lake arrays are read directly. The terms
  // above were set to 0 in that case.
  if (!c.lakes) return;
  std::fprintf(out, "\n");
  std::fprintf(out, "Lake Summary \n");
  std::fprintf(out, "Net wash-load into lakes from overland:                     %10.1lf m3\n",
               a.GLOBAL_SS_vol_overland_to_lake[0][0]);
  std::fprintf(out, "Total wash-load settled in lakes:                           %10.1lf m3\n",
               a.GLOBAL_SS_vol_lake_settled[0][0]);
  // The same volume that entered the sand balance as a loss, so this line and the channel block
  // cannot disagree.
  std::fprintf(out, "Total sand-load from upstream channel settled in lake bed:  %10.1lf m3\n",
               t.l);
  std::fprintf(out, "Total overland sand-load settled in lake boundaries:        %10.1lf m3\n",
               a.tot_lake_sand_in != nullptr ? a.tot_lake_sand_in[0] : 0.0);
  std::fprintf(out, "\n");
  lake_rows(s, out, false);
}

}  // namespace

// Without tot_sed neither the overland nor the channel part is written. The overland part also
// needs sediment_mode 1, but the channel part does not, so a run in another mode can still get its
// channel balance.
void write_event_sediment_balances(model_state &s, std::FILE *out) {
  if (!s.sediment_control.on || out == nullptr || s.tot_sed == nullptr) return;
  const sed_conditions c = sed_conditions_of(s);
  if (s.sediment_mode == 1) {
    std::fprintf(out, "Overland Sediment Summary\n");
    std::fprintf(out, "Quantities are running totals for simulation - NOT EVENT \n");
    overland_classes(s, out, c, true);
    std::fprintf(out, "\n");
  }
  if (!c.channel) return;
  event_channel(s, out, c);
  if (c.lakes) event_lakes(s, out);
  std::fprintf(out, "\n");
}

// Same guards as the event block, but the blank line after the overland part is written even when
// that part is skipped, and run_channel prints the lakes itself.
void write_run_sediment_balances(model_state &s, std::FILE *out) {
  if (!s.sediment_control.on || out == nullptr || s.tot_sed == nullptr) return;
  const sed_conditions c = sed_conditions_of(s);
  if (s.sediment_mode == 1) {
    std::fprintf(out, "Overland Sediment Summary\n");
    overland_classes(s, out, c, false);
  }
  std::fprintf(out, "\n");
  if (c.channel) run_channel(s, out, c);
}

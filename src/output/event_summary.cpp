// Event block of the summary file: write_event_summary writes the timing,
// volumes, water balance, soil-column and groundwater lines, warnings and the
// lists of inputs, processes and outputs of one event; print_summary_value
// writes one dotted-leader value line. The constituent and sediment balances
// come through the hooks event_constituent_summary and event_sediment_summary
// (con_balance_event.cpp and sed_balance.cpp).
#include "output/output.h"

#include <cstdio>
#include <cstring>

#include "model/model_state.h"
#include "output/con_balance.h"
#include "output/event_summary_sections.h"

// Writes one event's block to the open summary file as plain text, reading totals kept in the
// model state. One entry function derives the run options once, then calls the section writers in
// the order a reader sees them, with the constituent and sediment parts going through two
// replaceable hooks. The volume lines share a small helper that prints a value only when its
// option is on. Several event volumes are differences between running totals and values saved at
// the event's start, so the block must be written before those saved values are renewed. A
// separate helper lays out dotted-leader lines with aligned decimal points.
summary_hook event_constituent_summary = write_event_constituent_balances;
// Both hooks start at a default writer and are tested for null before the call, so setting one to
// null drops its section and leaves the rest of the block as it is.
summary_hook event_sediment_summary = write_event_sediment_balances;

// The label, one blank and the fill characters together take width columns: a 10-character label
// with width 40 gets 29 fill characters. A label of width - 1 characters or more gets no fill and
// is not cut. The format must take exactly one double.
void print_summary_value(std::FILE *out, const char *label, double value, int width,
                         const char *format, char fill, int decimal_column, int extra_newlines) {
  std::fprintf(out, "%s ", label);
  const int length = static_cast<int>(std::strlen(label));
  for (int k = length + 1; k < width; ++k) std::fputc(fill, out);
  char text[64];
  // The value is turned into text first because the blanks before it depend on where its point
  // falls. Text beyond 63 characters is cut off by the buffer size.
  std::snprintf(text, sizeof text, format, value);
  const char *dot = std::strchr(text, '.');
  // Without a point (inf, nan) the text's end stands for it.
  const int d = dot != nullptr ? static_cast<int>(dot - text) : static_cast<int>(std::strlen(text));
  // Pads so that points line up under each other: with decimal_column 6, "12.5" has its point at 2
  // and gets 5 blanks, "123.5" gets 4. One blank always remains, so a number too long for the
  // column shifts right instead of touching the leader.
  const int blanks = (decimal_column - d > 0 ? decimal_column - d : 0) + 1;
  for (int k = 0; k < blanks; ++k) std::fputc(' ', out);
  std::fputs(text, out);
  // The loop runs once more than extra_newlines, so 0 ends the line and 1 adds an empty line after
  // it.
  for (int k = 0; k <= extra_newlines; ++k) std::fputc('\n', out);
}

namespace {

// The leading run of capital letters of the SAMSON station header.
void station_name(const char *header, char *name, std::size_t size) {
  std::size_t n = 0;
  // Stops at the first character that is not A to Z, so "DENVER CO" gives "DENVER" and a header
  // starting with a digit gives an empty name. Testing n + 1 keeps one place for the terminator,
  // which requires size to be at least 1.
  while (n + 1 < size && header[n] >= 'A' && header[n] <= 'Z') {
    name[n] = header[n];
    ++n;
  }
  name[n] = '\0';
}

// Strict Julian dates carry 8 decimals because one unit in the last place is under a millisecond;
// fewer digits would blur the time of day.
void write_long_term_header(const model_state &s, std::FILE *out) {
  const date_record &d = s.event_start_date;
  std::fprintf(out, "       TOLVA LONG-TERM RUNOFF SIMULATION SUMMARY- EVENT %ld\n",
               static_cast<long>(s.event_number));
  std::fprintf(out, "Event began on strict Julian date:                    %16.8lf\n",
               s.event_due_time);
  // The end is the model clock at the moment of writing, so moving sim_time before this call
  // changes the printed end of the event.
  std::fprintf(out, "Event ended on strict Julian date:                    %16.8lf\n", s.sim_time);
  std::fprintf(out, "Event began on %2.2ld/%2.2ld/%4.4ld at %2.2ld:%2.2ld  GMT %3.1f hours.\n\n",
               static_cast<long>(d.month), static_cast<long>(d.day), static_cast<long>(d.year),
               static_cast<long>(d.hour), static_cast<long>(d.minute), s.gmt_offset);
  if (s.hmet_samson_on) {
    // The buffer takes its size from the header array itself, so any name fits and the scan stays
    // within the header. This holds only while samson_station_header is an array; for a pointer,
    // sizeof would give the pointer's size.
    char name[sizeof s.samson_station_header];
    station_name(s.samson_station_header, name, sizeof name);
    std::fprintf(out, "TOLVA used NCDC/SAMSON hydrometeorological data from the %s station\n",
                 name);
  }
  if (s.hmet_surfaways_on)
    std::fprintf(out, "TOLVA used NCDC/Surface Airways hydrometeorological data.\n");
  const date_record &h = s.hmet_first_date;
  std::fprintf(out, "Hydrometeorology data began on: %2.2d/%2.2d/%4d at %2d:00\n", h.month, h.day,
               h.year, h.hour);
  std::fprintf(out, "and ended on:                   %2.2d/%2.2d/%4d at %2d:00\n", s.hmet_end_month,
               s.hmet_end_day, s.hmet_end_year, s.hmet_end_hour);
  std::fprintf(out, "The following number of hydromet. data points were repaired:%d\n",
               s.hmet_missing_count);
  if (s.et_calc_penman) std::fprintf(out, "Penman-Montieth evapotranspiration was calculated.\n");
  if (s.et_calc_deardorff) std::fprintf(out, "Deardorff bare-soil evaporation was calculated.\n");
  if (s.sacramento_on) std::fprintf(out, "Sacramento soil moisture accounting was used.\n");
  std::fprintf(out, "\n");
}

// A single-event run gets a short title and returns early; station, data-repair and
// evapotranspiration lines belong to long-term runs alone.
void write_header(const model_state &s, std::FILE *out) {
  const date_record &d = s.event_start_date;
  if (!s.long_term) {
    std::fprintf(out, "         TOLVA EVENT RUNOFF SIMULATION SUMMARY\n");
    std::fprintf(out, "            Event began on %2.2d/%2.2d/%4.4d at %2.2d:%2.2d\n", d.month,
                 d.day, d.year, d.hour, d.minute);
    return;
  }
  // The rule separates an event from the one before it, so the first event goes without.
  if (s.event_number > 1)
    std::fprintf(
        out,
        "\n\n"
        "------------------------------------------------------------------------------\n");
  write_long_term_header(s, out);
}

void write_timing(const model_state &s, std::FILE *out) {
  if (s.uniform_rain || !s.precip_from_file)
    std::fprintf(out, "   With uniform rainfall of %6.1lf mm/h for %6.1lf minutes.\n\n",
                 s.rain_intensity, s.rain_duration);
  // Raingage, then radar, then the interpolation that spread them.
  if (s.precip_from_file) std::fprintf(out, "With raingage data ");
  if (s.precip_radar) std::fprintf(out, "With radar-rainfall estimates ");
  // This part ends the sentence begun by the raingage or radar words, which carry no newline
  // themselves. Both texts serve directly as the format, so neither may contain a percent sign.
  if (s.precip_from_file)
    std::fprintf(out, s.precip_thiessen ? "using Thiessen polygon interpolation.\n\n"
                                        : "using inverse-distance squared interpolation.\n\n");
  std::fprintf(out, s.units == 0 ? "elevation and gridsize are in meters\n"
                                 : "elevation and gridsize were converted from feet to meters\n");
  std::fprintf(out, "timestep                                   %5.1lf seconds\n", s.dt_seconds);
  // The saturation is stored as a fraction: 0.253 prints as 25.30 percent.
  if (s.long_term)
    std::fprintf(out, "initial basin-averaged soil water content: %5.2lf percent\n",
                 s.mean_top_saturation * 100.0);
  std::fprintf(out, "number of timesteps with rain:             %d\n", s.rain_steps);
  // One time step, converted to minutes, is taken off the recorded time: with 30-second steps and
  // a first rain at 10.0 minutes, 9.50 is printed.
  std::fprintf(out, "elapsed time when rain began:              %5.2lf\n \n",
               s.first_rain_minutes - s.dt_seconds / 60.0);
  // Without any discharge there is no peak to date, so the two time lines are left out, while the
  // peak discharge itself is still printed as 0.
  if (s.event_peak_q > 0.0) {
    const date_record &p = s.peak_date;
    std::fprintf(out, "peak occured on strict Julian date:       %16.8lf\n", s.peak_time);
    std::fprintf(out, "date/time of peak discharge:              %d/%d/%d  %d:%2.2d:%2.2d\n",
                 p.month, p.day, p.year, p.hour, p.minute, p.second);
  }
  std::fprintf(out, "Event peak discharge (cubic meters per second):  %12.4lf\n\n", s.event_peak_q);
  std::fprintf(out, "Note: all volumes in cubic meters.\n");
}

// The format needs exactly one conversion for a double and its own newline. The value is evaluated
// by the caller even when on is false, so every argument must be readable whatever options are
// set.
void line(std::FILE *out, bool on, const char *format, double value) {
  if (on) std::fprintf(out, format, value);
}

void write_initial_volumes(const model_state &s, std::FILE *out, const event_conditions &c) {
  line(out, c.lakes, "initial volume in lakes               %16.1lf\n", s.event_initial_lake);
  line(out, true, "initial volume of overland flow:      %16.1lf\n", s.initial_ov_volume);
  line(out, c.channel, "initial volume in channels:           %16.1lf\n", s.event_initial_channel);
  line(out, c.pipes, "initial volume in sub-surface drains: %16.1lf\n \n", s.event_initial_drain);
  line(out, true, "initial liquid-equiv. volume of snow: %16.1lf\n \n", s.event_vol_snow_init);
  // Interception is added back to the event's rain volume: 90 m3 of rain with 10 m3 intercepted
  // prints as 100, and the next line shows the 10 as a part of it.
  line(out, true, "volume of rainfall to overland:      %16.1lf\n",
       s.event_rain_volume + s.event_vol_interception);
  line(out, true, "volume of interception:              %16.1lf\n", s.event_vol_interception);
  const bool sac = c.sacramento;
  line(out, sac, "volume of base flow from Sacramento:   %16.1lf\n", s.sac.vol_baseflow);
  line(out, sac, "volume of subsurface at event start:   %16.1lf\n", s.sac.vol_start);
  line(out, sac, "volume of subsurface at event end:     %16.1lf\n", s.sac.vol_end);
  // Prints the same total that write_flux_volumes shows as direct evaporation, so in a Sacramento
  // run the two lines are one volume and must not be summed.
  line(out, sac, "volume of et removed water:            %16.1lf\n", s.event_vol_direct_evap);
  line(out, sac, "volume of infil water SAC recieves:    %16.1lf\n", s.sac.vol_infil);
}

void write_flux_volumes(const model_state &s, std::FILE *out, const event_conditions &c) {
  line(out, true, "volume of direct evaporation:        %16.1lf\n", s.event_vol_direct_evap);
  line(out, true, "volume of infiltrated water:         %16.1lf\n", s.event_vol_infil);
  line(out, true, "volume of water exfiltrated:         %16.1lf\n", s.event_vol_exfil);
  line(out, true, "volume of discharge:                 %16.1lf\n", s.outlet_volume_event);
  line(out, s.soil_et_withdrawal != 0, "volume of groundwater recharge:      %16.1lf\n",
       s.event_vol_gw_recharge);
  const bool ch = c.channel;
  // The lateral totals run on from event to event; subtracting the values saved at the event's
  // start leaves this event's share. The saved array holds net, in and out, in that order.
  line(out, ch, "net volume of lateral inflow:        %16.1lf\n",
       s.lateral_net_volume - s.event_start_lateral[0]);
  line(out, ch, "lateral flow into channel            %16.1lf\n",
       s.lateral_in_volume - s.event_start_lateral[1]);
  // The subtraction is reversed here, so an outflow total that falls from -10 to -25 during the
  // event prints as 15.
  line(out, ch, "lateral flow out of channel          %16.1lf\n",
       s.event_start_lateral[2] - s.lateral_out_volume);
  // A Sacramento run prints its base flow line instead of these two exchange lines, even with
  // stream loss or groundwater switched on.
  const bool exchange = ch && c.stream_loss && !c.sacramento;
  line(out, exchange, "volume of gw to chan:                %16.1lf\n", s.gw_to_chan_event);
  line(out, exchange, "volume of water from chan to gw:     %16.1lf\n", s.chan_to_gw_event);
  const bool lakes = ch && c.lakes;
  line(out, lakes, "volume precip to lake:               %16.1lf\n", s.event_lake_rain_volume);
  line(out, lakes, "volume overland to lake:             %16.1lf\n", s.lake_in_volume_event);
  line(out, lakes, "volume overland from lake:           %16.1lf\n", s.lake_out_volume_event);
  // Nested conditions: the lake seepage lines need channel routing, lakes and mlake_on together.
  const bool mlake = lakes && s.chan.mlake_on;
  line(out, mlake, "volume of gw to lakes:               %16.1lf\n", s.gw_to_lake_event);
  line(out, mlake, "volume of water from lakes to gw:    %16.1lf\n", s.lake_to_gw_event);
  line(out, ch, "volume of stream point sources:      %16.1lf\n", s.event_vol_stream_point_src);
  line(out, ch, "volume of stream point sinks:        %16.1lf\n", s.event_vol_stream_point_sink);
  line(out, ch, "volume of lake point sources:        %16.1lf\n", s.event_vol_lake_point_src);
  line(out, ch, "volume of lake point sinks:          %16.1lf\n", s.event_vol_lake_point_sink);
  line(out, ch, "volume of lake evaporation:          %16.1lf\n", s.event_vol_lake_evap);
  line(out, s.long_term && s.richards_on, "volume of total evaporation:         %16.1lf\n",
       s.soil_et_volume_event);
  line(out, true, "volume from overland point sources:  %16.1lf\n", s.ov_point_event_volume);
  line(out, s.ov_pump_on != 0, "volume pumped from overland cells:   %16.1lf\n",
       s.event_vol_ov_pump);
}

// Returning early also leaves out the two blank lines that set this group apart.
void write_boundary_volumes(const model_state &s, std::FILE *out, const event_conditions &c) {
  if (!c.ov_boundary) return;
  std::fprintf(out, "\n");
  line(out, true, "Volume to specified head (out):      %16.1lf\n", s.event_vol_bound_head_out);
  line(out, true, "Volume from specified head (in):     %16.1lf\n", s.event_vol_bound_head_in);
  line(out, true, "Volume to specified slope (out):     %16.1lf\n", s.event_vol_bound_slope_out);
  line(out, true, "Volume from specified discharge (in):%16.1lf\n", s.event_vol_bound_q_in);
  line(out, true, "Volume to specified discharge (out): %16.1lf\n", s.event_vol_bound_q_out);
  line(out, true, "Volume of specified discharge unmet: %16.1lf\n", s.event_vol_bound_q_unmet);
  std::fprintf(out, "\n");
}

void write_final_volumes(const model_state &s, std::FILE *out, const event_conditions &c) {
  line(out, c.pipes, "overland inputs to superlink:        %16.1lf\n", s.event_vol_ov_to_superlink);
  line(out, c.pipes, "volume of superlink to overland:     %16.1lf\n", s.event_vol_superlink_to_ov);
  line(out, c.pipes && c.channel, "volume of superlink to channels:     %16.1lf\n",
       s.event_vol_superlink_to_chan);
  line(out, c.pipes && s.superlink.leaky_pipes, "volume of gw to tile drains:         %16.1lf\n",
       s.event_vol_gw_to_tile);
  line(out, c.pipes, "volume of superlink out of model:    %16.1lf\n", s.event_vol_drain_outside);
  // Two values on one line do not fit the one-value helper. The percentage refers to the event's
  // pipe inflow: a correction of 2 m3 on 400 m3 taken in prints as 0.5, and without inflow it is
  // 0.
  if (c.pipes)
    std::fprintf(out,
                 "error of the superlink solver:       %16.4lf m3, %10.6lf percent of inflow\n",
                 s.event_vol_drain_cleanup, drain_error_percent(s, false));
  std::fprintf(out, "\n");
  line(out, c.lakes, "volume remaining in lakes            %16.1lf\n", s.event_vol_lake_final);
  line(out, true, "volume remaining on surface:         %16.1lf\n", s.event_surface_left);
  line(out, c.channel, "final volume in channels (cu. m):    %16.1lf\n", s.event_vol_chan_final);
  line(out, c.pipes, "volume remaining in drains:          %16.1lf\n", s.drain_vol_remaining);
  line(out, true, "final volume of snow (cu. m):        %16.1lf\n \n", s.event_vol_snow_final);
  // This notice stands beside the snow volume and is not part of the warnings section, whose tests
  // do not look at snow.
  if (s.event_vol_snow_final > 0.0)
    std::fprintf(out, "********WARNING - YOU HAVE SNOW ACCUMULATION !!!!!!!!!!!!!!!!\n");
}

}  // namespace

// Gathers flags that several sections share, so that a rule made of more than one option is stated
// once. Groundwater simulation alone is enough for stream_loss, and any of three inputs turns on
// the boundary group.
event_conditions conditions_of(const model_state &s) {
  event_conditions c;
  c.lakes = s.lakes_on != 0;
  c.channel = s.chan_routing_on != 0;
  c.pipes = s.superlink_on != 0;
  c.sacramento = s.sacramento_on != 0;
  c.stream_loss = s.stream_loss_on || s.gw_simulation_on;
  c.ov_boundary = s.ov_boundary_on || s.xy_ov_depth_input_on || s.head_bound_on;
  const xy_input &xy = s.run_params.xy_input;
  c.xy_groundwater = xy.num_gwpts > 0 || xy.gwInterpPts.count > 0;
  return c;
}

// Without an open summary file nothing is written and no hook runs. The conditions are taken once
// so that all sections agree on them.
void write_event_summary(model_state &s) {
  std::FILE *out = s.summary_file.file;
  if (out == nullptr) return;
  const event_conditions c = conditions_of(s);
  write_header(s, out);
  write_timing(s, out);
  write_initial_volumes(s, out, c);
  write_flux_volumes(s, out, c);
  write_boundary_volumes(s, out, c);
  write_final_volumes(s, out, c);
  write_event_balance(s, out);
  write_event_richards(s, out);
  write_event_groundwater(s, out, c);
  if (event_constituent_summary != nullptr) event_constituent_summary(s, out);
  if (event_sediment_summary != nullptr) event_sediment_summary(s, out);
  // The warnings follow the balances and hooks, so a warning that one of these adds to the run's
  // list still gets into this event's block.
  write_event_warnings(s, out);
  write_event_lists(s, out, c);
}

// Sections of the event block shared by the two files that write it.
#pragma once

#include <cstdio>

struct model_state;

// Run options that decide which lines of the event block are written.
struct event_conditions {
  bool lakes = false;           // lakes on channel links
  bool channel = false;         // explicit channel routing
  bool pipes = false;           // storm-sewer pipe network
  bool sacramento = false;      // Sacramento sub-basin
  bool stream_loss = false;     // stream-aquifer exchange
  bool ov_boundary = false;     // overland boundary cells, XY overland depths or an outlet stage
  bool xy_groundwater = false;  // XY boundary input has groundwater points or cells
};

event_conditions conditions_of(const model_state &s);
void write_event_balance(const model_state &s, std::FILE *out);
void write_event_richards(const model_state &s, std::FILE *out);
void write_event_groundwater(const model_state &s, std::FILE *out, const event_conditions &c);
void write_event_warnings(const model_state &s, std::FILE *out);
// Water the pipe network took in (capture and tile drains) in the event or
// the run, and its solver's corrections as a percent of it (0 without inflow).
double drain_inflow(const model_state &s, bool run);
double drain_error_percent(const model_state &s, bool run);
void write_event_lists(const model_state &s, std::FILE *out, const event_conditions &c);

// Conceptual groundwater of the whole basin: conceptual_gw_step (the hourly
// time-loop step that recharges two linear reservoirs with the water
// infiltrated since the last interval and hands their outflow cgw_qlat to the
// channel) and congw_reservoir_step (one interval of the slow and fast store).
#include "soil/soil.h"

#include <cmath>
#include <cstdio>

#include "model/model_state.h"
#include "soil/subbasin_models.h"

namespace {

constexpr double mm_h_to_m3_s = 3.6e6;  // mm per hour over one m2 to m3/s

bool console_lines(const model_state &s) {
  return !s.quiet && !s.super_quiet && s.optimiser_mode != 1 &&
         global_run_control.process_index == 0;
}

}  // namespace

double congw_reservoir_step(double x, conceptual_gw_params &p, double &slow_out, double &fast_out) {
  const double sm = p.slow_max, fm = p.fast_max;
  slow_out = p.slow_content * p.slow_rate;
  fast_out = p.fast_content * p.fast_rate;
  const double s1 = p.slow_content * (1.0 - p.slow_rate);
  const double f1 = p.fast_content * (1.0 - p.fast_rate);
  p.slow_content = s1;
  p.fast_content = f1;
  if (x > 0.0) {
    const double slow_room = 1.0 - s1 / sm, fast_room = 1.0 - f1 / fm;
    const double room = slow_room + fast_room;
    // Both stores full: the slow store takes nothing more.
    const double share = room > 0.0 ? 1.0 - 2.0 * fm / (sm + fm) * fast_room / room : 0.0;
    p.slow_content = std::fmin(sm, s1 + share * x);
    p.fast_content = f1 + x - (p.slow_content - s1);
  }
  p.cgw_last_outflow = slow_out + fast_out;
  return p.cgw_last_outflow;
}

void conceptual_gw_step(model_state &s) {
  if (s.cgw_on != 1 || !(std::fabs(s.cgw_next_time - s.sim_time) < s.time_eps)) return;
  conceptual_gw_params &p = s.conceptual_gw_params;
  s.cgw_call_count += 1;
  if (s.cgw_call_count == 1) s.cgw_recharge_prev = 0.0;
  const double input =
      s.num_cells > 0 ? (s.cgw_recharge_sum - s.cgw_recharge_prev) / s.num_cells * 1000.0 : 0.0;
  const bool console = console_lines(s);
  if (console) std::printf("congw_input %lf \n", s.cgw_recharge_sum);
  s.cgw_last_time = s.sim_time;
  s.cgw_next_time = s.sim_time + s.cgw_dt_days;

  double slow_out = 0.0, fast_out = 0.0;
  const double q = congw_reservoir_step(input, p, slow_out, fast_out);
  if (!(std::isfinite(q) && q >= 0.0 && std::isfinite(p.slow_content + p.fast_content))) {
    raise_explained(
        "Error: the conceptual groundwater model gave an outflow of %g mm at step %d (stores %g "
        "and %g mm); the run stops. Check the capacities and rates of the conceptual "
        "groundwater parameter file.\n",
        q, s.step_count, p.slow_content, p.fast_content);
    return;
  }
  s.cgw_qlat = q * s.watershed_area / mm_h_to_m3_s;
  if (console) std::printf("congw_qlat  %lf \n", s.cgw_qlat);
  s.cgw_recharge_prev = s.cgw_recharge_sum;
  wake_parked_channel(s);
}

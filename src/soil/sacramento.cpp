// Sacramento soil-moisture accounting of the whole basin: sacramento_step
// (the hourly time-loop step that turns the water infiltrated since the last
// interval into the model's channel inflow sac_qlat) and
// sacramento_sma_update (one interval of the upper and lower zones' tension
// and free water). Also sacramento_storage, mirror_sacramento_stores and
// wake_parked_channel.
#include "soil/soil.h"

#include <algorithm>
#include <cmath>

#include "model/model_state.h"
#include "soil/subbasin_models.h"

namespace {

constexpr double increment_depth = 5.0;  // mm of water per increment of an interval
constexpr double increment_round = 1.00001;
constexpr double dry_upper_free = 0.01;  // mm: upper free water at or below this does not percolate
constexpr double mm_per_cm = 10.0;
constexpr double mm_h_to_m3_s = 3.6e6;  // mm per hour over one m2 to m3/s

// Upper-zone evapotranspiration; gives the actual evapotranspiration. The
// lower zone gives none.
double upper_zone_et(sacramento_params &p, double demand) {
  double e1 = demand * p.uztwc / p.uztwm;
  const double before = p.uztwc;
  p.uztwc -= e1;
  if (!(p.uztwc < 0.0)) return e1;
  e1 = before;
  p.uztwc = 0.0;
  const double e2 = std::min(p.uzfwc, demand - e1);
  p.uzfwc -= e2;
  return e1 + e2;
}

// Free water above the tension water's relative filling moves into it, in
// the upper and in the lower zone.
void balance_tension_water(sacramento_params &p) {
  if (p.uzfwc / p.uzfwm > p.uztwc / p.uztwm) {
    const double ratio = (p.uztwc + p.uzfwc) / (p.uztwm + p.uzfwm);
    p.uztwc = p.uztwm * ratio;
    p.uzfwc = p.uzfwm * ratio;
  }
  const double r =
      (p.lztwc + p.lzfpc + p.lzfsc - p.saved) / (p.lztwm + p.lzfpm + p.lzfsm - p.saved);
  if (!(r > p.lztwc / p.lztwm)) return;
  const double del = (r - p.lztwc / p.lztwm) * p.lztwm;
  p.lztwc += del;
  p.lzfsc -= del;
  if (p.lzfsc < 0.0) {
    p.lzfpc += p.lzfsc;
    p.lzfsc = 0.0;
  }
}

// Percolation of one increment out of the upper free water, limited by what
// the lower zone can still hold.
double percolation(sacramento_params &p, double dinc) {
  const double deficit =
      (p.lzfpm - p.lzfpc + p.lzfsm - p.lzfsc + p.lztwm - p.lztwc) / (p.lzfpm + p.lzfsm + p.lztwm);
  double perc = p.pbase * dinc * (p.uzfwc / p.uzfwm) * (1.0 + p.zperc * std::pow(deficit, p.rexp));
  perc = std::min(perc, p.uzfwc);
  p.uzfwc -= perc;
  const double excess = p.lztwc + p.lzfpc + p.lzfsc + perc - (p.lztwm + p.lzfpm + p.lzfsm);
  if (excess > 0.0) {
    perc -= excess;
    p.uzfwc += excess;
  }
  return perc;
}

// The percolated water fills the lower tension water first (but for its
// free share) and the rest is split between the free waters by their deficits.
void split_percolation(sacramento_params &p, double perc) {
  const double perct = perc * (1.0 - p.pfree);
  double percf = perc * p.pfree;
  if (p.lztwc + perct > p.lztwm) {
    percf += p.lztwc + perct - p.lztwm;
    p.lztwc = p.lztwm;
  } else {
    p.lztwc += perct;
  }
  if (!(percf > 0.0)) return;
  const double hpl = p.lzfpm / (p.lzfpm + p.lzfsm);
  const double rp = p.lzfpc / p.lzfpm;
  const double rs = p.lzfsc / p.lzfsm;
  const double room = (1.0 - rp) + (1.0 - rs);
  // With both free waters full the share follows their capacities.
  const double fracp = room > 0.0 ? hpl * 2.0 * (1.0 - rp) / room : hpl;
  double percs = percf - fracp * percf;
  p.lzfsc += percs;
  if (p.lzfsc > p.lzfsm) {
    percs -= p.lzfsc - p.lzfsm;
    p.lzfsc = p.lzfsm;
  }
  p.lzfpc += percf - percs;
}

void add_run_totals(model_state &s, double input, double pet, double aet, double outflow) {
  sac_balance_record &r = s.sac;
  const double k = s.watershed_area / 1000.0;  // mm over the basin to m3
  r.rain_mm += input;
  r.precip_total_mm += input;
  r.pet_mm += pet;
  r.aet_mm += aet;
  r.et_total_mm += aet;
  r.runoff_mm += outflow;
  r.vol_infil += input * k;
  r.vol_et_event += aet * k;
  r.vol_baseflow += outflow * k;
}

bool outflow_is_sound(const model_state &s) {
  const sacramento_params &p = s.sacramento_params;
  const double q = p.sac_channel_inflow;
  if (std::isfinite(q) && q >= 0.0 && std::isfinite(sacramento_storage(p))) return true;
  raise_explained(
      "Error: the Sacramento model gave a channel inflow of %g mm at step %d (stores %g mm); the "
      "run stops. Check the capacities and rates of the Sacramento parameter file.\n",
      q, s.step_count, sacramento_storage(p));
  return false;
}

}  // namespace

double sacramento_storage(const sacramento_params &p) {
  return p.uztwc + p.uzfwc + p.lztwc + p.lzfsc + p.lzfpc;
}

void mirror_sacramento_stores(model_state &s, bool start) {
  const sacramento_params &p = s.sacramento_params;
  sac_balance_record &r = s.sac;
  const double capacity[] = {0.0, p.uztwm, p.uzfwm, p.lztwm, p.lzfpm, p.lzfsm};
  const double content[] = {0.0, p.uztwc, p.uzfwc, p.lztwc, p.lzfpc, p.lzfsc};
  for (int z = sac_zone::uztw; z <= sac_zone::lzfs; ++z) {
    r.capacity[z] = capacity[z];
    r.content[z] = content[z];
    if (start) r.content_start[z] = content[z];
  }
  r.area = s.watershed_area;
  r.residual_mm = p.sac_balance;
}

void wake_parked_channel(model_state &s) {
  if (s.chan_routing_on != 1 || s.chan.chan_routing_active) return;
  if (s.chan_next_time > s.sim_time + s.time_eps) s.chan_next_time = s.sim_time;
}

void sacramento_sma_update(sacramento_params &p, double &et, double input) {
  const double before = sacramento_storage(p);
  et = upper_zone_et(p, et);
  balance_tension_water(p);

  double twx = input - (p.uztwm - p.uztwc);
  if (twx < 0.0) {
    p.uztwc += input;
    twx = 0.0;
  } else {
    p.uztwc = p.uztwm;
  }

  const int n = static_cast<int>((twx + p.uzfwc) / increment_depth + increment_round);
  const double dinc = 1.0 / n;
  const double pinc = twx * dinc;
  const double duz = n > 1 ? 1.0 - std::pow(1.0 - p.uzk, dinc) : p.uzk;
  const double dlzp = n > 1 ? 1.0 - std::pow(1.0 - p.lzpk, dinc) : p.lzpk;
  const double dlzs = n > 1 ? 1.0 - std::pow(1.0 - p.lzsk, dinc) : p.lzsk;
  double surface = 0.0, baseflow = 0.0, interflow = 0.0;
  for (int i = 1; i <= n; ++i) {
    const double bp = dlzp * p.lzfpc, bs = dlzs * p.lzfsc;
    p.lzfpc -= bp;
    p.lzfsc -= bs;
    baseflow += bp + bs;
    if (pinc + p.uzfwc <= dry_upper_free) {
      p.uzfwc += pinc;
      continue;
    }
    const double perc = percolation(p, dinc);
    const double del = duz * p.uzfwc;
    p.uzfwc -= del;
    interflow += del;
    split_percolation(p, perc);
    if (pinc > 0.0) {
      p.uzfwc += pinc;
      if (p.uzfwc > p.uzfwm) {
        surface += p.uzfwc - p.uzfwm;
        p.uzfwc = p.uzfwm;
      }
    }
  }
  p.sac_channel_inflow = surface + baseflow + interflow;
  p.sac_balance += (before - sacramento_storage(p)) + input - et - p.sac_channel_inflow;
}

void sacramento_step(model_state &s) {
  if (s.sacramento_on != 1 || !(std::fabs(s.sac_next_time - s.sim_time) < s.time_eps)) return;
  sacramento_params &p = s.sacramento_params;
  s.sac_call_count += 1;
  if (s.sac_call_count == 1) {
    s.sac.storage_start_mm = sacramento_storage(p);
    s.sac.init_total_mm = s.sac.storage_start_mm;
    s.sac_input_prev = 0.0;
  }
  const double pet = s.basin_pet * mm_per_cm;
  double et = pet;
  const double input =
      s.num_cells > 0 ? (s.basin_input_sum - s.sac_input_prev) / s.num_cells * 1000.0 : 0.0;
  s.sac_last_time = s.sim_time;
  s.sac_next_time = s.sim_time + s.sac_dt_days;

  sacramento_sma_update(p, et, input);
  if (!outflow_is_sound(s)) return;
  s.sac_qlat = p.sac_channel_inflow * s.watershed_area / mm_h_to_m3_s;
  add_run_totals(s, input, pet, et, p.sac_channel_inflow);
  s.sac_input_prev = s.basin_input_sum;
  mirror_sacramento_stores(s, false);
  wake_parked_channel(s);
}

// The layered snowpack step hybrid_snow_step: for one cell and one step it
// compacts the pack, adds snowfall or rain, melts snow with a sensible-heat
// term, keeps the liquid water held and the refreezing front from the
// surface, and routes melt water to the bottom as kinematic waves (Colbeck's
// wetting-front theory, flux exponent n). Also the pack's heat and water
// cases (compaction, snowfall, rain, outflow). Lengths in cm, times in s,
// density as a fraction of water's.
#include <algorithm>
#include <climits>
#include <cmath>

#include "meteo/snow_pack.h"

namespace snow_pack {

namespace {

constexpr double euler = 2.718281828459;   // e of the compaction exponentials
constexpr double new_grain = 5e-5;         // grain size of new snow
constexpr double dry_growth = 1.25e-11;    // grain growth per s
constexpr double wave_min_water = 1e-4;    // less water input makes no wave
constexpr double thin_pack = 0.1;          // a shallower pack is cleared
constexpr double density_cap = 0.55;       // densest pack
constexpr double capped_theta = 0.07;      // water-holding fraction at the cap and of new snow
constexpr double fusion_energy = 3330464;  // per unit of melt water
constexpr double rate_unit = 1e-10;        // compaction rates are whole numbers of this

// A compaction rate as a whole number of 1e-10 units toward zero, never
// positive; a count beyond 32 bits is clamped first.
double truncated_rate(double rate) {
  if (!std::isfinite(rate)) return 0.0;
  double units = std::trunc(rate / rate_unit);
  units = std::clamp(units, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX));
  const double r = static_cast<int>(units) * rate_unit;
  return r > 0.0 ? 0.0 : r;
}

void compaction(pack &p) {
  if (!(p.depth > 0.0)) return;
  const double d = p.depth;
  const double rd = std::min(0.1, 1.15 * p.rho);
  const double c3 = rd < p.rho ? std::pow(euler, -46.0 * (p.rho - rd)) : 1.0;
  const double c4 = std::min(2.0, 1.0 + p.wet / d);
  const double e1 = -0.04 * p.temp;
  const double cr1 = std::fabs(e1) >= 50.0 ? 0.0 : -2.778e-6 * c3 * c4 * std::pow(euler, e1);
  const double e2 = 0.08 * p.temp + 23.0 * p.rho;
  const double cr2 =
      std::fabs(e2) >= 50.0 ? 0.0 : -(0.5 * p.rho * d * 981.0) / (9e6 * std::pow(euler, e2));
  const double cr = truncated_rate(cr1) + truncated_rate(cr2);
  p.depth = d * (1.0 + cr * p.dt);
  p.rho = p.swe * (1.0 - p.theta) / d;
  if (p.rho > density_cap) {
    // The pack compacts no further: the depth holds its water at the cap.
    p.rho = density_cap;
    p.theta = capped_theta;
    p.depth = (1.0 - capped_theta) * p.swe / density_cap;
  }
  p.phi = (1.0 - p.rho) * (1.0 - p.theta);
}

// Liquid-water fluxes of the wet part: 1 ripening over the step, 2 wetting
// with an amount, 3 refreezing by an amount of depth.
void layer_fluxes(pack &p, int type, double amount) {
  const auto wet_of = [&p]() {
    p.wet = p.theta > 0.0 ? std::clamp(p.stored / p.theta, 0.0, std::max(p.depth, 0.0)) : 0.0;
  };
  switch (type) {
    case 1: {
      if (!(p.depth > 0.0)) {
        p.theta = capped_theta;
        p.stored = 0.0;
        p.wet = 0.0;
        p.prev_depth = p.depth;
        return;
      }
      const double r = p.temp >= 0.0 && p.rain > 0.0 ? p.rain : 0.0;
      const double f = p.z > 0.0 ? std::min(p.z / p.depth, 1.0) : 0.0;
      p.theta -= p.dt * (p.temp * 1.388888888888889e-9 + r * 1.1111111111111112e-5 +
                         f * 4.166666666666666e-8 + p.m * 4.1666666666666667e-7);
      p.theta = std::clamp(p.theta, 0.005, 0.1);
      if (p.depth > p.prev_depth && p.t > 1.5 * p.dt) {
        p.theta = ((p.depth - p.prev_depth) * capped_theta + p.prev_depth * p.theta) / p.depth;
        p.theta = std::clamp(p.theta, 0.005, 0.1);
      }
      wet_of();
      p.prev_depth = p.depth;
      return;
    }
    case 2:
      p.stored += amount;
      wet_of();
      return;
    case 3: {
      const double old = p.wet;
      p.wet = std::min(std::max(p.wet - amount, 0.0), std::max(p.depth - p.z, 0.0));
      p.stored = std::max(p.stored - (old - p.wet) * p.theta, 0.0);
      return;
    }
    default:
      p.warnings++;
      return;
  }
}

void clear_cold_spell(pack &p) {
  p.mean_frost = 0.0;
  p.cold_steps = 0.0;
  p.z = 0.0;
}

void advance_cold_spell(pack &p) {
  p.mean_frost = (p.cold_steps * p.mean_frost - p.temp) / (p.cold_steps + 1.0);
  p.cold_steps += 1.0;
}

// A cold step without water: the refreezing front deepens (Stefan) and
// waves it overtakes are frozen in place.
void freeze_front(pack &p) {
  const double kth =
      p.rho > 0.0
          ? (0.023 + 2.267 * (7.775e-5 * 1000.0 * p.rho + 1.105e-6 * 1e6 * p.rho * p.rho)) * 0.01
          : 0.0045;
  advance_cold_spell(p);
  const double radicand = 2.0 * kth * p.mean_frost * p.dt * p.cold_steps;
  // Without held water (theta 0) the front reaches the bottom at once.
  const double z = p.theta > 0.0 ? std::sqrt(std::max(radicand / (p.theta * 333.05), 0.0))
                                 : std::max(p.depth, 0.0);
  if (z > p.z) {
    const double growth = z - p.z;
    p.z = z;
    layer_fluxes(p, 3, growth);
  }
  if (p.z >= p.depth) {
    p.count = 0;
    return;
  }
  int idx = p.count;
  while (idx >= 1) {
    const snow_layer &w = p.w[idx];
    const double front = front_flux(p, idx, std::max(p.t + w.v[1], 0.0));
    if (p.z - front - p.depth + w.v[2] > 0.0) {
      remove_layer(p, idx);
      idx--;
      continue;
    }
    break;
  }
  if (idx < 1) return;
  snow_layer &w = p.w[idx];
  const double n1 = p.n - 1.0;
  if (!(w.v[2] + p.z - p.depth > 0.0) || p.c == 0.0 || n1 == 0.0) return;
  const double f = pw((w.v[2] + p.z - p.depth) / p.c, p.n / n1);
  const double x = pw(age_of(p.t + w.v[1]), 1.0 / (1.0 - p.n)) * n1 * f;
  if (x > 0.0) w.v[5] = pw(w.v[2] / p.c, p.n) * pw(n1 / x, n1);
  if (w.v[4] > w.v[5]) remove_layer(p, idx);
}

// Water input m of the step against the cold content and the dry part.
void layer_update(pack &p) {
  if (p.m <= 0.0) {
    if (p.temp < 0.0) freeze_front(p);
    p.m = 0.0;
    return;
  }
  if (p.wet > p.depth) {
    p.wet = p.depth;
    clear_cold_spell(p);
    return;
  }
  if (p.cold_steps > 0.0) {
    const double hc = 1.0405 * p.rho * p.z * p.mean_frost;
    const double hw = fusion_energy * p.m;
    if (hw > hc) {
      p.m *= 1.0 - hc / hw;
      clear_cold_spell(p);
    } else {
      const double rz = p.rho * p.z;
      p.mean_frost = rz > 0.0 ? (hc - hw) * 0.9611 / rz : 0.0;
      p.m = 0.0;
    }
  }
  const double need = p.depth > p.wet ? (p.depth - p.wet) * p.theta : 0.0;
  if (p.m < need) {
    layer_fluxes(p, 2, p.m);
    if (p.cold_steps > 0.0) {
      advance_cold_spell(p);
      if (p.mean_frost < 0.0) clear_cold_spell(p);
    }
    p.m = 0.0;
  } else {
    layer_fluxes(p, 2, need);
    p.m -= need;
    clear_cold_spell(p);
  }
}

void surface_properties(pack &p) {
  if (p.rho == 0.0) p.rho = 0.3;
  p.k = 0.0;
  p.c = 0.0;
  const double d = p.depth, w = p.wet, wp = p.prev_wet, dp = p.prev_depth;
  double &gd = p.grain_dry, &gw = p.grain_wet;
  const double iw = w > 0.0 ? 1.0 / w : 0.0;
  const double id = d > w ? 1.0 / (d - w) : 0.0;
  if (w > wp) {
    gw = ((w - wp) * gd + wp * gw) * iw;
    if (d > dp && d > w) gd = ((dp - w) * gd + (d - dp) * new_grain) * id;
  } else if (w < wp) {
    if (d > w)
      gd = d > dp ? ((wp - w) * gw + (dp - wp) * gd + (d - dp) * new_grain) * id
                  : ((wp - w) * gw + (d - wp) * gd) * id;
  } else if (d > dp && d > w) {
    gd = ((dp - w) * gd + (d - dp) * new_grain) * id;
  }
  if (w >= d) gd = new_grain;
  p.prev_depth = d;
  p.prev_wet = w;
  gd += p.dt * dry_growth;
  const double wr = p.rho > 0.0 ? p.theta / p.rho * 100.0 : 0.0;
  gw += p.dt * (wr > 0.0 ? 4.22e-13 * wr * wr * wr + dry_growth : dry_growth);
  double g = 0.0;
  const double mean = d > 0.0 ? ((d - w) * gd + w * gw) / d : 0.0;
  if (d <= 0.0 || mean != 0.0) g = 0.2;
  p.k = 7.8 * p.rho > 50.0 || g <= 0.0 ? 0.077 : 0.077 * g * g * std::exp(-7.8 * p.rho);
  p.c = p.k > 0.0 && p.n != 0.0 && p.phi > 0.0 ? p.n * pw(54700.0 * p.k, 1.0 / p.n) / p.phi : 0.0;
}

void new_layer(pack &p, double imposed_depth) {
  const double heat = p.wind == 10000.0 ? p.temp * 10.0 : p.temp * (6.0 * p.wind + 1.8);
  if (imposed_depth > 0.0) {
    p.depth = imposed_depth;
    p.swe = imposed_depth * p.rho;
  } else {
    heat_case(p, 0, 0.0, 0.0);
  }
  p.m = p.depth > 0.0 ? p.dt * heat / fusion_energy : 0.0;
  if (p.temp < 0.0) {
    heat_case(p, 1, p.rain, 0.0);
  } else {
    p.m += (p.temp / 80.0 + 1.0) * p.rain;
    heat_case(p, 2, p.rain, 0.0);
  }
  layer_update(p);
  layer_fluxes(p, 1, 0.0);
  if (p.m > wave_min_water) {
    if (p.count >= snow_max_waves) {
      // The stack is full: the water joins the newest wave.
      p.w[p.count].v[3] += p.m;
      return;
    }
    p.count++;
    snow_layer &w = p.w[p.count];
    w.v[1] = -p.t;
    w.v[2] = p.depth;
    w.v[3] = p.m;
    w.v[4] = 0.0;
    w.v[5] = -1.0;
    if (p.depth != 0.0) w.v[4] = front_depth(p, p.count, p.m);
    if (p.count > 1) layer_order(p);
  } else if (p.m > 0.0 && p.count >= 2) {
    p.w[p.count - 1].v[3] += p.m;
  }
}

void load(pack &p, const snow_pack_values &v, const double *stat, double temp) {
  if (stat[21] != 0.0) {
    p.prev_depth = stat[1], p.depth = stat[2], p.rho = stat[3], p.wet = stat[4];
    p.prev_wet = stat[5], p.grain_dry = stat[6], p.grain_wet = stat[7];
    p.mean_frost = stat[9], p.phi = stat[10], p.theta = stat[11], p.swe = stat[12];
    p.rain_held = stat[13], p.cold_steps = stat[14];
    p.count = std::clamp(static_cast<int>(stat[15]), 0, snow_max_waves);
    p.n = stat[16], p.z = stat[17], p.stored = stat[18];
    return;
  }
  p.depth = v.depth, p.rho = v.density, p.phi = v.phi, p.theta = v.theta, p.swe = v.swe;
  p.n = v.n;
  p.prev_depth = v.depth;
  p.mean_frost = temp;
}

void store(const pack &p, snow_pack_values &v, double *stat) {
  const double values[21] = {0.0,   p.prev_depth, p.depth,      p.rho,
                             p.wet, p.prev_wet,   p.grain_dry,  p.grain_wet,
                             p.t,   p.mean_frost, stat[10],     p.theta,
                             p.swe, p.rain_held,  p.cold_steps, static_cast<double>(p.count),
                             p.n,   p.z,          p.stored,     p.outflow,
                             p.k};
  for (int e = 1; e <= 20; e++) stat[e] = values[e];
  if (p.phi > 0.0 && p.phi <= 1.0)
    stat[10] = p.phi;
  else if (!(stat[10] > 0.0 && stat[10] <= 1.0))
    stat[10] = 0.67;
  stat[21] = 1.0;
  v.depth = p.depth, v.density = p.rho, v.phi = stat[10], v.theta = p.theta, v.swe = p.swe;
  v.n = p.n, v.k = p.k;
}

}  // namespace

void heat_case(pack &p, int kase, double water, double outflow) {
  switch (kase) {
    case 0:
      compaction(p);
      break;
    case 1: {
      const double total = p.depth + water / 0.08;
      if (total > 0.0) p.rho = (p.depth * p.rho + water) / total;
      p.phi = (1.0 - p.theta) * (1.0 - p.rho);
      p.depth += 12.5 * water;
      p.swe += water;
      break;
    }
    case 2:
      p.rain_held = water;
      break;
    case 3:
      if (p.rain_held > outflow) {
        p.rain_held -= outflow;
      } else if (p.swe > 0.0) {
        p.swe = p.swe + p.rain_held - outflow;
        p.rain_held = 0.0;
      }
      if (p.swe < 0.0) p.depth = p.swe = p.rho = 0.0;
      break;
    default:
      p.warnings++;
      break;
  }
  if (p.depth < 0.0) p.depth = p.swe = 0.0;
}

}  // namespace snow_pack

int hybrid_snow_step(const snow_step_input &in, snow_pack_values &v, double *stat,
                     snow_layer *waves) {
  using namespace snow_pack;
  pack p;
  p.w = waves;
  p.dt = in.dt;
  p.temp = in.temp;
  p.rain = in.rain;
  p.wind = in.wind;
  load(p, v, stat, in.temp);
  double clock = stat[21] != 0.0 ? stat[8] : 0.0;
  if (p.depth == 0.0) {
    p.count = 0;
    clock = 0.0;
  }
  p.t = clock + p.dt;
  surface_properties(p);
  new_layer(p, in.imposed_depth);
  percolation(p);
  if (p.depth < thin_pack) p.depth = p.rho = 0.0;
  store(p, v, stat);
  return p.warnings;
}

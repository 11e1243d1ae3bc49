// The melt-water waves of a layered pack: the depth a wave's front has
// reached (front_flux), the time it takes to the bottom (front_depth), the
// outflow of the waves at the bottom over a step (percolation), and the
// stack operations that keep the waves in arrival order (layer_order,
// merge_layers, remove_layer). Slot 1 holds the lowest (oldest) wave; at
// most snow_max_waves are held, so no operation reads past slot 51.
#include <algorithm>
#include <cmath>
#include <limits>

#include "meteo/snow_pack.h"

namespace snow_pack {

namespace {

constexpr double open_wave = -1.0;   // value 5 of a wave still delivering
constexpr double front_tol = 0.005;  // Newton tolerance, share of the distance

bool is_open(const snow_layer &w) {
  return w.v[5] == open_wave;
}

// Depth reached at age s by a single front of flux u.
double single_front(const pack &p, double u, double s) {
  const double a = p.n - 1.0;
  if (a == 0.0) return 0.0;
  return pw(u / a, 1.0 - 1.0 / p.n) * p.c * pw(s, 1.0 / p.n);
}

// The front behind an earlier wave created d earlier, scaled from the
// single front of flux u at age s.
double trailing_front(const pack &p, double d, double u, double s) {
  const double a = p.n - 1.0;
  const double share = 1.0 - pw(s / (d + s), 1.0 / a);
  return pw(share, 1.0 / p.n - 1.0) * single_front(p, u, s);
}

// Remaining flux of a closed wave below, in the form the travel time uses.
double closed_flux(const pack &p, const snow_layer &below) {
  if (!(below.v[2] > 0.0) || p.c == 0.0 || below.v[5] == 0.0 || p.n == 1.0) return 0.0;
  return pw(below.v[5], 1.0 / (1.0 - p.n)) * (p.n - 1.0) * pw(below.v[2] / p.c, p.n / (1.0 - p.n));
}

// Newton iteration on the travel time tc of wave `index` to its distance;
// `restart_base` 4 or 2 sets the restarts after a negative time.
template <typename Front>
double travel_time(pack &p, int index, double d, int max_iter, double restart_base, Front z_of,
                   bool warn_at_limit) {
  const double target = p.w[index].v[2];
  const double pe = 1.0 / (1.0 - p.n);
  const double b = 1.0 / p.n - 1.0;
  double tc = p.dt / 2.0;
  int restarts = 0;
  int it = 0;
  for (; it < max_iter; it++) {
    const double z = z_of(tc);
    if (std::fabs(z - target) < front_tol * target) break;
    if (tc > 0.0 && d + tc != 0.0) {
      const double spread = pw(tc, pe) - pw(d + tc, pe);
      const double l = spread != 0.0 ? b / spread : 0.0;
      const double mm = pe * pw(tc, pe * p.n) - pw(d + tc, pe * p.n);
      const double den = l * z * mm;
      if (den != 0.0 && std::isfinite(den)) tc -= (z - target) / den;
    }
    if (tc < 0.0 || !std::isfinite(tc)) tc = p.dt * std::pow(restart_base, -(++restarts));
  }
  if (it == max_iter && warn_at_limit) p.warnings++;
  return tc;
}

}  // namespace

double front_flux(pack &p, int index, double s) {
  const snow_layer &w = p.w[index];
  const double a = p.n - 1.0;
  const double u = w.v[3];
  if (index <= 1) return s == 0.0 || a == 0.0 || u == 0.0 ? 0.0 : single_front(p, u, s);
  const snow_layer &below = p.w[index - 1];
  const double d = below.v[1] - w.v[1];
  if (is_open(below)) {
    if (s == 0.0 || a == 0.0 || u == 0.0) return 0.0;
    if (d <= 0.0) return p.depth;
    const double z = trailing_front(p, d, u, s);
    if (z < 0.99 * single_front(p, u, s)) p.warnings++;
    return z;
  }
  if (p.c == 0.0) return 0.0;
  const double q = pw(below.v[5], 1.0 / a) * a * pw(below.v[2] / p.c, p.n / a);
  if (u == 0.0 || q == 0.0 || a == 0.0) return 0.0;
  const double gap = std::pow(u / q, a) - 1.0;
  if (gap == 0.0) return 0.0;
  if (d / gap > s || q > u) return single_front(p, u, s);
  if (d <= 0.0) return p.depth;
  const double share = 1.0 - pw(s / (d + s), 1.0 / a);
  return pw(share, 1.0 / p.n - 1.0) * pw((u - q) / a, 1.0 - 1.0 / p.n) * p.c * pw(s, 1.0 / p.n);
}

double front_depth(pack &p, int index, double x) {
  const snow_layer &w = p.w[index];
  const bool formula = p.n != 1.0 && x > 0.0 && w.v[2] > 0.0 && p.c > 0.0;
  const double single = formula ? pw(w.v[2] / p.c, p.n) * pw((p.n - 1.0) / x, p.n - 1.0) : 0.0;
  if (index <= 1) return single;
  const snow_layer &below = p.w[index - 1];
  const double d = below.v[1] - w.v[1];
  double tc = single;
  if (is_open(below)) {
    tc = travel_time(
        p, index, d, 1000, 4.0, [&p, index](double t) { return front_flux(p, index, t); }, true);
  } else if (below.v[5] - below.v[1] > single - w.v[1]) {
    const double u = w.v[3];
    const double q = closed_flux(p, below);
    const auto z_of = [&p, d, u, q, x](double t) {
      const double alone = single_front(p, x, t);
      if (alone > single_front(p, q, d + t) && q < u) {
        const double a = p.n - 1.0;
        const double share = 1.0 - pw(t / (d + t), 1.0 / a);
        return pw(share, 1.0 / p.n - 1.0) * pw((u - q) / a, 1.0 - 1.0 / p.n) * p.c *
               pw(t, 1.0 / p.n);
      }
      return alone;
    };
    tc = travel_time(p, index, d, 100, 2.0, z_of, false);
  }
  if (!std::isfinite(tc)) tc = single;
  if (formula && tc > single) p.warnings++;
  return tc;
}

void remove_layer(pack &p, int k) {
  if (k < 1 || k > p.count) return;
  for (int i = k; i < p.count; i++) p.w[i] = p.w[i + 1];
  p.w[p.count] = snow_layer{};
  p.count--;
}

void merge_layers(pack &p, int i, int j, int mode) {
  snow_layer &wi = p.w[i];
  const snow_layer wj = p.w[j];
  const double n1 = p.n - 1.0;
  if (mode == 1) {
    wi.v[1] = wj.v[1];
    wi.v[2] = wj.v[2];
    if (is_open(wi)) {
      wi.v[3] += wj.v[3];
    } else {
      const double q = wi.v[5] > 0.0 && p.c != 0.0 && n1 != 0.0
                           ? pw(wi.v[5], -1.0 / n1) * n1 * pw(wi.v[2] / p.c, p.n / n1)
                           : 0.0;
      wi.v[3] = std::max(wj.v[3] + wi.v[3] - q, 0.0);
    }
    wi.v[5] = wj.v[5];
    remove_layer(p, j);
    snow_layer &merged = p.w[i];
    merged.v[4] = merged.v[2] == 0.0 || merged.v[3] == 0.0 ? 0.0 : front_depth(p, i, merged.v[3]);
    return;
  }
  const auto remaining = [&p, n1, &wi](double age) {
    if (wi.v[2] == 0.0 || p.c == 0.0 || n1 == 0.0) return 0.0;
    return pw(age_of(age), -1.0 / n1) * n1 * pw(wi.v[2] / p.c, p.n / n1);
  };
  double fa = remaining(wi.v[1] + p.t);
  if (!is_open(wi)) fa -= remaining(wi.v[5]);
  fa = std::max(fa, 0.0);
  wi.v[1] = wj.v[1];
  wi.v[2] = wj.v[2];
  wi.v[3] = fa + wj.v[3];
  wi.v[4] = p.t + wj.v[1];
  wi.v[5] = wj.v[5];
  remove_layer(p, j);
}

void layer_order(pack &p) {
  while (p.count >= 2) {
    const snow_layer &below = p.w[p.count - 1];
    const snow_layer &top = p.w[p.count];
    if (!(below.v[4] - below.v[1] > top.v[4] - top.v[1])) return;
    merge_layers(p, p.count - 1, p.count, 1);
  }
}

void percolation(pack &p) {
  constexpr double never = std::numeric_limits<double>::infinity();
  const double e = 1.0 / (1.0 - p.n);
  double out = 0.0;
  double f = 0.0;
  const auto flux_factor = [&p, &f](const snow_layer &w) {
    if (p.c != 0.0 && w.v[2] != 0.0 && p.n > 1.0) f = pw(w.v[2] / p.c, p.n / (p.n - 1.0));
  };
  if (p.count > 0 && p.depth > 0.0) {
    const double t0 = p.t;
    const double t_end = p.t + p.dt;
    int due = 0;
    for (int i = 1; i <= p.count; i++)
      if (p.w[i].v[4] - p.w[i].v[1] < t_end) due++;
    double now = p.t;
    for (int h = 0; h < due && now < t_end && p.count > 0; h++) {
      const snow_layer &b = p.w[1];
      const double arrival = b.v[4] - b.v[1];
      const double start = std::max(now, arrival);
      const double end_time = is_open(b) ? never : b.v[5] - b.v[1];
      const bool last = h == due - 1 || p.count < 2;
      const double bound = last ? t_end : p.w[2].v[4] - p.w[2].v[1];
      const double stop = std::min(bound, end_time);
      flux_factor(b);
      if (stop > start)
        out += (1.0 - p.n) * f * (pw(age_of(stop + b.v[1]), e) - pw(age_of(start + b.v[1]), e));
      now = std::max(now, stop);
      if (end_time <= bound) {
        remove_layer(p, 1);
      } else if (!last) {
        p.t = stop;
        merge_layers(p, 1, 2, 2);
      }
    }
    p.t = t0;
  } else if (p.count > 0) {
    for (int i = 1; i <= p.count; i++) {
      const snow_layer &w = p.w[i];
      flux_factor(w);
      if (p.t > w.v[4] - w.v[1])
        out += -(1.0 - p.n) * f * pw(age_of(p.t + w.v[1]), e);
      else
        out += w.v[3];
    }
    p.count = 0;
  }
  // The pack gives no more water than it holds.
  if (!(out > 0.0)) out = 0.0;
  out = std::min(out, std::max(p.swe + p.rain_held, 0.0));
  if (out > 0.0) heat_case(p, 3, 0.0, out);
  p.outflow = out;
}

}  // namespace snow_pack

// The snowpack step snow_melt, called by the rainfall step while it snows or
// rains on snow and by the hourly step while snow lies. Per cell: the lagged
// melt due is released, the hour's precipitation history is kept, melt is
// computed by the energy balance (every call), the temperature-index model
// or the default energy-index model (once per completed hour), the pack's
// liquid water, ice and heat deficit are kept, and the melt reaches the
// surface at once or through the lag table. The pack's water is its snow
// water equivalent swe (m) plus the liquid water Wq (mm) it holds; water
// moves between the two as the pack wets and refreezes, and leaves only as
// delivered melt, so every cell's snow water balances. With overland
// constituents the delivered melt brings them at their rain concentrations
// (the snow that fell took none to the land) and books them as precipitation.
#include "meteo/meteo.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "meteo/meteo_loops.h"
#include "meteo/snow_internal.h"
#include "model/model_state.h"

namespace {

using namespace snow_detail;

constexpr double darcy_default = 19.98;     // lag permeability term without the layered pack
constexpr double porosity_default = 0.67;   // lag porosity without the layered pack
constexpr double lag_depth_per_swe = 10.0;  // lag depth term per m of swe (swe / 0.1)
constexpr double ros_mean = 1.5;            // mm/h: rain-on-snow when the 6-hour mean is above
constexpr double ros_last = 0.25;           // mm/h: and the last hour above
constexpr double history_match = 1e-4;      // mm: hour total and rate agree
constexpr double new_snow_cold = -40.0;     // deg C per unit heat deficit of new snow
constexpr double water_eps = 1e-16;         // mm of liquid water that count
constexpr double con_depth_eps = 1e-16;     // m of water that holds a concentration

bool head_boundary(int type) {
  return type == 2 || type == 3 || type == 9;
}

// What one call shares over the cells.
struct melt_call {
  double dt = 0.0;          // s
  double tau = 0.0;         // h
  bool hourly = false;      // from the hourly step
  bool event_rain = false;  // the event's rain is falling
  bool eb = false, nwsrfs = false, lag = false, snap = false;
  int shape = 0;       // lag shape
  int layers = 0;      // lag slots
  int day_offset = 0;  // days since 21 March
  double air_t = 0.0, wind = 0.0, humidity = 0.0, pressure = 0.0;
  const double *g_temp = nullptr, *g_wind = nullptr, *g_hum = nullptr, *g_pres = nullptr;
  const double *rain = nullptr;  // mm/h on the ground
  const int *btype = nullptr;
  const int *olake = nullptr;
  const int *lake = nullptr;
  double *swe = nullptr, *scf = nullptr, *ov_depth = nullptr;
  double **sn_stat = nullptr;
  snow_cells *sc = nullptr;
  snow_pack_values defaults;  // wave exponent and porosity of a new layered pack
  // Overland constituents the melt brings at their rain concentrations.
  int num_con = 0;                    // constituents; 0 without overland constituents
  const double *con_conc = nullptr;   // concentration in the rain, g/m3, 1..num_con
  double **con_mass = nullptr;        // dissolved mass [constituent][cell], g
  double **con_water_conc = nullptr;  // its concentration [constituent][cell], g/m3
  double area = 0.0;                  // cell area, m2
};

struct cell_flags {
  double delivered = 0.0;  // melt that reached the cell's surface, m
  int overlong = 0;        // the hour grew past one hour
  int negative_def = 0;    // the heat deficit fell below 0
  int pack_warnings = 0;   // numerical warnings of the layered pack
};

bool skipped(const melt_call &k, int c) {
  return (k.btype != nullptr && head_boundary(k.btype[c])) ||
         (k.olake != nullptr && k.olake[c] > 0) || (k.lake != nullptr && k.lake[c] > 0);
}

void enter_history(snow_cells &sc, int c, double value) {
  for (int h = snow_history_hours; h >= 2; h--) sc.snow_precip_h[h][c] = sc.snow_precip_h[h - 1][c];
  sc.snow_precip_h[1][c] = value;
  sc.snow_precip_acc[c] = 0.0;
  sc.snow_hour_elapsed[c] = 0.0;
  sc.snow_hour_frac[c] = 0.0;
  sc.snow_precip_total[c] += value;
}

// The hourly precipitation history (p: precipitation over the snow
// correction, mm/h); true when an hour was completed in this call.
bool update_history(const melt_call &k, snow_cells &sc, int c, double p, cell_flags &f) {
  int &storm = sc.St_Event[c];
  storm = k.hourly || !k.event_rain ? 0 : storm + 1;
  double &acc = sc.snow_precip_acc[c];
  double &elapsed = sc.snow_hour_elapsed[c];
  double &frac = sc.snow_hour_frac[c];
  if (k.tau >= full_hour) {
    const bool counted = elapsed > 0.1 && (acc > 0.0 || sc.snow_precip_h[1][c] > 0.0);
    enter_history(sc, c, counted ? 0.0 : p * k.tau);
    return true;
  }
  const bool hour_start = elapsed <= 0.0;
  elapsed += k.tau;
  frac += k.tau;
  if (k.event_rain) {
    acc = hour_start ? p * k.tau : acc + p * k.tau;
    // The event's first step counts twice; its snow is already in the pack.
    if (storm == 1) {
      acc += p * k.tau;
      elapsed += k.tau;
      frac += k.tau;
    }
  } else {
    acc = 0.0;
  }
  const bool complete = std::fabs(frac - 1.0) < 0.01;
  if (!complete && !(frac > 1.0 || elapsed > 1.0)) return false;
  if (!complete) f.overlong++;
  enter_history(sc, c, std::fabs(acc - p) > history_match ? p : acc);
  return true;
}

bool rain_on_snow(const snow_cells &sc, int c) {
  double sum = 0.0;
  for (int h = 1; h <= snow_history_hours; h++) sum += sc.snow_precip_h[h][c];
  return sum / snow_history_hours > ros_mean && sc.snow_precip_h[1][c] > ros_last;
}

// Antecedent temperature index over a period of h hours; gives its old value.
double update_ati(snow_cells &sc, int c, double t, double h) {
  double &ati = sc.snow_ati[c];
  const double old = ati;
  if (sc.snow_precip_h[1][c] > ros_mean * h && t <= 0.0)
    ati = t;
  else
    ati += (t - ati) * (1.0 - std::pow(1.0 - sc.TIPM[c], h / 6.0));
  ati = std::min(ati, 0.0);
  return old;
}

// Water input (mm) and deficit gain of a completed hour.
struct hour_input {
  double water = 0.0;
  double deficit_gain = 0.0;
};

hour_input temperature_index(const melt_call &k, snow_cells &sc, int c, double t, bool ros) {
  constexpr double h = 1.0;
  hour_input in;
  const double mf = seasonal_melt_factor(sc.MF_Max[c], sc.MF_Min[c], k.day_offset, h);
  const double h1 = sc.snow_precip_h[1][c];
  const double fr = sc.fr_use[c];
  if (t <= swe_eps) {
    const double old = update_ati(sc, c, t, h);
    const double ratio = sc.MF_Max[c] > 0.0 ? mf / sc.MF_Max[c] : 0.0;
    in.deficit_gain = std::max(h / 6.0 * sc.NMF[c] * ratio * (std::min(old, 0.0) - t), 0.0);
    return in;
  }
  in.water = ros ? rain_on_snow_melt(t, h1, fr) : mf * t + 0.0125 * h1 * fr * t;
  in.water += fr * h1;
  return in;
}

hour_input default_model(snow_cells &sc, int c, double t, double q, double rain_heat, bool ros) {
  constexpr double h = 1.0;
  hour_input in;
  double m = (q - rain_heat) / fusion_heat * 3600.0 * h / 360000.0;
  if (ros) {
    const double extra = rain_on_snow_melt(t, sc.snow_precip_h[1][c], t > 0.0 ? 1.0 : 0.0);
    if (extra > 0.0) m += extra / mm_per_m;
  }
  const double old = update_ati(sc, c, t, h);
  in.deficit_gain = std::max(h / 6.0 * sc.NMF[c] * (std::min(old, 0.0) - t), 0.0);
  in.water = std::max(m, 0.0) * mm_per_m;
  return in;
}

// The pack's liquid water, ice and heat deficit over a completed hour; gives
// the outflow, m. Liquid water the pack takes up comes out of its snow, and
// water it gives back refreezes into it.
double pack_water(const melt_call &k, snow_cells &sc, int c, double t, const hour_input &in,
                  cell_flags &f) {
  double &swe = k.swe[c];
  double &wq = sc.Wq[c];
  double &wi = sc.Wi[c];
  double &def = sc.snow_heat_deficit[c];
  const double plwhc = sc.PLWHC[c];
  const double h1 = sc.snow_precip_h[1][c];
  const double new_deficit = h1 > 0.0 && t <= 0.0 ? h1 * std::min(t, 0.0) / new_snow_cold : 0.0;
  const double cap = (1.0 - plwhc) * swe * mm_per_m;
  if (wi <= 0.0) wi = cap;
  wi = std::clamp(wi, 0.0, std::max(cap, 0.0));
  def = swe > swe_eps ? std::max(def + std::max(new_deficit, 0.0) + in.deficit_gain, 0.0) : 0.0;
  const double wq_before = wq;
  const double excess = in.water + wq - plwhc * wi - def - def * plwhc;
  double out = 0.0;
  if (excess >= 0.0) {
    wq = plwhc * wi;
    wi += def;
    def = 0.0;
    out = excess;
  } else if (in.water + wq - def > 0.0) {
    wq = in.water + wq - def;
    wi += def;
    def = 0.0;
  } else {
    def -= in.water;
    wi += in.water;
  }
  if (def < 0.0) {
    f.negative_def++;
    def = 0.0;
  }
  wi = std::max(wi - out - wq, 0.0);
  swe -= (wq - wq_before) / mm_per_m;
  if (swe < 0.0) {
    wq += swe * mm_per_m;
    swe = 0.0;
    if (wq < 0.0) {
      out = std::max(out + wq, 0.0);
      wq = 0.0;
    }
  }
  return out / mm_per_m;
}

// The layered pack of a cell over the completed hour, from the cell's own
// pack values; its depth, permeability and porosity set the melt lag.
void layered_pack(const melt_call &k, int c, double rain_cm, double t, double u, cell_flags &f) {
  double *stat = k.sn_stat[c];
  snow_pack_values pack = k.defaults;
  if (stat[16] > 1.0) pack.n = stat[16];
  if (stat[10] > 0.0 && stat[10] <= 1.0) pack.phi = stat[10];
  pack.depth = stat[2];
  pack.swe = stat[12];
  pack.theta = stat[11];
  pack.density = stat[3];
  pack.k = stat[20];
  stat[21] = 0.0;
  snow_step_input in;
  in.rain = rain_cm;
  in.temp = t;
  in.wind = u;
  f.pack_warnings += hybrid_snow_step(in, pack, stat, k.sc->snow_wave[c]);
}

// Melt M (m) taken from the pack reaches the surface or the lag table.
void deliver(const melt_call &k, int c, double m) {
  snow_cells &sc = *k.sc;
  if (!k.lag || sc.melt_vol == nullptr) {
    k.ov_depth[c] += m;
    return;
  }
  double a = k.swe[c] * lag_depth_per_swe, b = darcy_default, cc = porosity_default;
  if (k.snap && k.sn_stat != nullptr) {
    a = k.sn_stat[c][2] / 100.0;
    b = k.sn_stat[c][20] / 100.0;
    cc = k.sn_stat[c][10];
  }
  const int slots = snow_melt_lag(c, k.shape, sc.melt_vol, m, k.layers, a, b, cc);
  sc.melt_slots_used[c] = std::max(sc.melt_slots_used[c], slots);
  sc.pending_melt[c] += m;
}

// The constituents that melt of d (m) brings the cell: the snow kept none of
// its own, so the melt comes down at the rain's concentrations.
void melt_constituents(const melt_call &k, int c, double d) {
  const double h = k.ov_depth[c];
  for (int i = 1; i <= k.num_con; i++) {
    double &m = k.con_mass[i][c];
    m += d * k.area * k.con_conc[i];
    if (h > con_depth_eps) k.con_water_conc[i][c] = m / (h * k.area);
  }
}

// One cell; gives 1 while it holds snow, liquid water or scheduled melt.
int melt_cell(const melt_call &k, int c, cell_flags &f) {
  if (skipped(k, c)) return 0;
  snow_cells &sc = *k.sc;
  double &swe = k.swe[c];
  const double depth_before = k.ov_depth[c];
  if (k.sn_stat != nullptr) k.sn_stat[c][12] = swe * 100.0;
  if (k.lag && sc.melt_vol != nullptr)
    k.ov_depth[c] += release_cell_melt(sc.melt_vol[c], k.layers, sc.melt_slots_used[c], k.tau,
                                       !k.eb && k.tau >= full_hour, sc.pending_melt[c]);
  const double t = k.g_temp != nullptr ? k.g_temp[c] : k.air_t;
  const double u = k.g_wind != nullptr ? k.g_wind[c] : k.wind;
  const double rh = k.g_hum != nullptr ? k.g_hum[c] : k.humidity;
  const double pr = k.g_pres != nullptr ? k.g_pres[c] : k.pressure;
  const double p = k.event_rain && k.rain != nullptr ? k.rain[c] : 0.0;
  const double scf = k.scf != nullptr && k.scf[c] > 0.0 ? k.scf[c] : 1.0;
  const bool raining = p > 0.0;
  const bool completed = !k.eb && update_history(k, sc, c, p / scf, f);
  const double rain_heat = raining ? p / 10.0 * t : 0.0;
  const double q = swe > swe_eps && !k.nwsrfs ? snow_energy(t, rh, pr, u, rain_heat) : 0.0;

  double m = 0.0;
  if (k.eb) {
    if (swe > swe_eps) m = energy_melt(q, k.dt);
  } else if (completed) {
    const bool ros = !k.hourly && rain_on_snow(sc, c);
    const hour_input in =
        k.nwsrfs ? temperature_index(k, sc, c, t, ros) : default_model(sc, c, t, q, rain_heat, ros);
    m = pack_water(k, sc, c, t, in, f);
    if (k.snap && k.sn_stat != nullptr && sc.snow_wave != nullptr && swe > swe_eps)
      layered_pack(k, c, p / scf / 10.0, t, u, f);
  }
  if (t >= 0.0 && m > swe_eps) {
    m = std::min(m, swe);
    swe -= m;
    if (swe <= swe_eps) {
      m += swe + sc.Wq[c] / mm_per_m;
      swe = 0.0;
      sc.Wq[c] = 0.0;
    }
    if (m > swe_eps) deliver(k, c, m);
  }
  if (swe <= swe_eps) sc.Wi[c] = 0.0;
  f.delivered = k.ov_depth[c] - depth_before;
  if (f.delivered > 0.0) melt_constituents(k, c, f.delivered);
  return swe > swe_eps || sc.pending_melt[c] > swe_eps || sc.Wq[c] > water_eps ? 1 : 0;
}

bool snow_arrays_ready(const model_state &s) {
  const snow_cells &c = s.snow;
  bool ok = s.swe != nullptr && s.ov_depth != nullptr && c.Wq != nullptr && c.Wi != nullptr &&
            c.St_Event != nullptr && c.pending_melt != nullptr && c.melt_slots_used != nullptr;
  if (!s.eb_snow_on) ok = ok && c.MF_Max != nullptr && c.PLWHC != nullptr;
  return ok;
}

const double *cells_of(const guarded_array<double> &g, int n) {
  return g.data != nullptr && g.count >= n ? g.data : nullptr;
}

// A month outside 1..12 stops the run; a person at a terminal is asked to
// acknowledge it first.
bool check_month(model_state &s) {
  if (s.hmet_month >= 1 && s.hmet_month <= 12) return true;
  echo_printf("WE HAVE A PROBLEM WITH THE DATES!!!\n");
  echo_printf(" Hit a Key and Try Again \n");
  if (::isatty(STDIN_FILENO)) std::getchar();
  raise_explained("Error: the hourly weather record is dated in month %d.\n", s.hmet_month);
  return false;
}

bool melt_carries_constituents(const model_state &s) {
  return s.ov_con_trans && s.con.ready && s.con.acct != nullptr && s.ov_con_mass != nullptr &&
         s.ov_con_conc != nullptr && s.precip_conc.count >= s.con.nc;
}

// The constituents the melt of the call brought to the land, in the
// overland precipitation accounts (kg): m3 delivered x g/m3 / 1000.
void book_melt_constituents(model_state &s, double delivered_m3) {
  if (!melt_carries_constituents(s) || !(delivered_m3 > 0.0)) return;
  for (int i = 1; i <= s.con.nc; i++) {
    const double kg = delivered_m3 * s.precip_conc[i] / 1000.0;
    for (guarded_array<double> *a : {&s.event_ov_precip_mass, &s.ov_precip_mass})
      if (a->count >= i) (*a)[i] += kg;
    s.con.acct[con_acct::run_precip_mass][i] += kg;
  }
}

melt_call call_of(model_state &s, double dt, int hourly) {
  melt_call k;
  const int n = s.num_cells;
  k.dt = dt;
  k.tau = dt / 3600.0;
  k.hourly = hourly != 0;
  k.event_rain = s.event_active && s.precip_event_state == 1;
  k.eb = s.eb_snow_on != 0;
  k.nwsrfs = !k.eb && s.nwsrfs_snow_on != 0;
  k.lag = s.vanns_waves > 0;
  k.snap = s.snap_retention_on != 0;
  k.shape = s.vanns_waves;
  k.layers = s.melt_vol_layers;
  k.day_offset = melt_day_offset(s.hmet_month, s.hmet_day, s.snow.day_offset);
  k.air_t = s.hmet_air_temp;
  k.wind = s.hmet_wind_speed;
  k.humidity = s.hmet_rel_humidity;
  k.pressure = s.hmet_pressure;
  if (s.hmet_ascii_on || s.hmet_lapse_option) k.g_temp = cells_of(s.grid_air_temperature, n);
  if (s.hmet_ascii_on) {
    k.g_wind = cells_of(s.grid_wind_speed, n);
    k.g_hum = cells_of(s.grid_relative_humidity, n);
    k.g_pres = cells_of(s.grid_air_pressure, n);
  }
  k.rain = s.interception_on && s.ri_eff != nullptr ? s.ri_eff : s.cell_rain_rate;
  if (s.ov_boundary_on) k.btype = s.boundary_type;
  if (s.olake_on) k.olake = s.oland_lake_new;
  if (s.lakes_on) k.lake = s.chan.lake_mask;
  k.swe = s.swe;
  k.scf = s.scf;
  k.ov_depth = s.ov_depth;
  k.sn_stat = s.sn_stat;
  k.sc = &s.snow;
  k.defaults.n = s.snow_wave_exponent > 1.0 ? s.snow_wave_exponent : 3.0;
  k.defaults.phi = s.snow_phi > 0.0 && s.snow_phi <= 1.0 ? s.snow_phi : porosity_default;
  if (melt_carries_constituents(s)) {
    k.num_con = s.con.nc;
    k.con_conc = s.precip_conc.data;
    k.con_mass = s.ov_con_mass;
    k.con_water_conc = s.ov_con_conc;
    k.area = s.cell_size * s.cell_size;
  }
  return k;
}

int swe_present(const model_state &s) {
  for (int i = 1; i <= s.num_cells; i++)
    if (s.swe[i] > swe_eps) return 1;
  return 0;
}

}  // namespace

int snow_melt(model_state &s, double dt, int hourly_call) {
  if (s.swe == nullptr || s.num_cells <= 0) return 0;
  if (!snow_arrays_ready(s)) return swe_present(s);
  if (!s.eb_snow_on && !check_month(s)) return 1;
  const melt_call k = call_of(s, dt, hourly_call);
  s.snow.day_offset = k.day_offset;
  const int n = s.num_cells;
  int present = 0, overlong = 0, negative_def = 0, warnings = 0;
  double delivered = 0.0;
#pragma omp parallel for schedule(static) default(none) shared(k, n)                         \
    reduction(max : present) reduction(+ : delivered, overlong, negative_def, warnings) if (n >= \
                                                                                  meteo_parallel_min_cells)
  for (int c = 1; c <= n; c++) {
    cell_flags f;
    if (melt_cell(k, c, f)) present = 1;
    delivered += f.delivered;
    overlong += f.overlong;
    negative_def += f.negative_def;
    warnings += f.pack_warnings;
  }
  s.snow_delivered_step = delivered * s.cell_size * s.cell_size;
  book_melt_constituents(s, s.snow_delivered_step);
  if (overlong > 0) {
    msg_printf("\nTime Step Became Greater Than 1 hour in Snow Melt\n");
    msg_printf("Changing dtp to 1.0 hour \n");
  }
  if (negative_def > 0) msg_printf("\nThe Heat Deficit(s) are below 0, THIS IS A PROBLEM!!!\n");
  for (int w = 0; w < warnings; w++) std::fputs("error_code = 1", stdout);
  return present;
}

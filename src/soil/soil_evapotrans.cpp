// Evapotranspiration withdrawn from the soil stores of the redistribution and
// multi-layer models: the step soil_evapotrans and the withdrawals
// soil_et_withdraw and soil_et_withdraw_layered. New water enters the one- or
// two-layer store above the water table, evapotranspiration is taken from the
// surface water, the layers and the groundwater, and gravity drainage leaves
// the store as recharge. The cells run in parallel; their shares of the sums
// are added afterwards in cell order, so the sums do not depend on threads.
#include "soil/soil.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "soil/soil_cells.h"

namespace {

using namespace soil_detail;

constexpr double surface_eps_redist = 1e-16;   // cm of surface water that count
constexpr double surface_eps_layered = 1e-14;  // cm of surface water that count

// Parameters of the two store layers of one cell (index 1 and 2).
struct store_soil {
  double l1 = 0.0;    // first-layer depth, cm
  double root = 0.0;  // root-zone depth: soil_moist_depth or D1 + D2, cm
  double fc[3] = {}, wp[3] = {}, thr[3] = {}, ths[3] = {};
  double surface_eps = surface_eps_redist;
};

// Water-stress factor of a layer holding w cm in thickness t.
double stress(const store_soil &p, int j, double w, double t, bool deardorff) {
  if (deardorff) {
    if (w <= p.thr[j] * t) return 0.0;
    return std::min(1.0, w / (p.fc[j] * t));
  }
  const double fc = p.fc[j] * t;
  const double wp = p.wp[j] * t;
  if (w >= fc) return 1.0;
  if (w <= wp) return 0.0;
  return std::min(1.0, (w - wp) / (fc - wp));
}

struct withdrawal {
  double surface = 0.0;                 // evaporated from the surface water, cm
  double e1 = 0.0, e2 = 0.0, eg = 0.0;  // from layer 1, layer 2 and the groundwater, cm
};

// Evapotranspiration demand of the call and its shares (long-term runs only).
withdrawal take_et(model_state &s, int i, double dt_s, const store_soil &p, double t1, double t2,
                   bool two, double input) {
  withdrawal w;
  const double w1 = s.soil_layer1_water[i];
  const double w2 = s.soil_layer2_water[i];
  const double zw = s.soil_wt_depth[i];
  const double pet_surface = s.pet_surface_rate != nullptr ? s.pet_surface_rate[i] : 0.0;
  const double pet_soil = s.pet_soil_rate != nullptr ? s.pet_soil_rate[i] : 0.0;
  const double d = s.ov_depth[i] * 100.0;
  double demand = dt_s * pet_soil;
  if (d > p.surface_eps) {
    const double es = dt_s * pet_surface;
    if (d < es) {
      w.surface = d;
      s.ov_depth[i] = 0.0;
      demand = (dt_s - d / es * dt_s) * pet_soil;
    } else {
      w.surface = es;
      s.ov_depth[i] -= es / 100.0;
      demand = 0.0;
    }
    if (s.surface_et != nullptr) s.surface_et[i] += w.surface;
  }
  if (!(demand > depth_eps)) return w;
  const bool dd = s.et_calc_deardorff != 0;
  const double s1 = zw < depth_eps ? 1.0 : stress(p, 1, w1, t1, dd);
  const double s2 = zw < depth_eps ? 1.0 : (two ? stress(p, 2, w2, t2, dd) : 0.0);
  if (two) {
    w.e1 = demand * s1 * t1 / p.root;
    w.e2 = demand * s2 * t2 / p.root;
  } else {
    w.e1 = demand * s1;
  }
  w.e1 = std::min(w.e1, std::max(0.0, w1 + input - p.thr[1] * t1));
  w.e2 = std::min(w.e2, std::max(0.0, w2 - p.thr[2] * t2));
  if (p.root - zw > depth_eps && w.e1 + w.e2 < demand) w.eg = demand - w.e1 - w.e2;
  return w;
}

void add_recharge(model_state &s, int i, double depth) {
  if (s.gw_recharge_depth != nullptr) s.gw_recharge_depth[i] += depth;
  if (s.gw_recharge_cum != nullptr) s.gw_recharge_cum[i] += depth;
}

// Redistribution model: Se^(3/lambda + 2) Ks drainage of a layer, cm over the call.
double drain_redist(const model_state &s, int i, double theta, double all, double dt_s) {
  const double ths = s.soil_porosity[i];
  if (theta >= ths) return all;
  if (theta <= s.soil_field_capacity[i]) return 0.0;
  const double se = (theta - s.theta_resid[i]) / (ths - s.theta_resid[i]);
  return std::pow(se, 3.0 / s.pore_index[i] + 2.0) * s.sat_hyd_cond[i] * dt_s * 100.0;
}

// Multi-layer model: drainage of store layers 1 and 2, cm over the call.
void drain_layered(const soil_layer_record &sl, double th1, double th2, bool two, bool deep,
                   double input, double dt_s, double &d1, double &d2) {
  const auto conductivity = [&](int j, double theta) {
    const double se =
        (theta - sl.residual_moisture[j]) / (sl.porosity[j] - sl.residual_moisture[j]);
    const double k = std::pow(se, 3.0 / sl.pore_index[j] + 2.0) * sl.sat_cond[j];
    return std::pair<double, double>{se, k};
  };
  d1 = 0.0;
  if (th1 >= sl.porosity[1]) {
    d1 = input;
  } else if (th1 - sl.field_capacity[1] >= depth_eps) {
    auto [se, k] = conductivity(1, th1);
    if (two) k = std::sqrt(std::pow(se, 3.0 / sl.pore_index[2] + 2.0) * sl.sat_cond[2] * k);
    d1 = k * dt_s / seconds_per_hour;
  }
  d2 = d1;
  if (!two) return;
  if (th2 >= sl.porosity[2]) {
    d2 = d1;
  } else if (th2 - sl.field_capacity[2] >= depth_eps) {
    auto [se, k] = conductivity(2, th2);
    if (deep) k = std::sqrt(std::pow(se, 3.0 / sl.pore_index[3] + 2.0) * sl.sat_cond[3] * k);
    d2 = k * dt_s / seconds_per_hour;
    d1 = std::min(d1, d2);
  } else {
    d2 = 0.0;
  }
}

// One cell of either model: its shares of the call's sums go to t[0] (depth
// withdrawn, cm), t[1] (groundwater ET, m) and t[2] (soil input, m).
void withdraw_cell(model_state &s, int i, double dt_s, const store_soil &p, bool layered,
                   bool fixed, double *t) {
  const double zw = s.soil_wt_depth[i];
  const bool two = zw > p.l1;
  const double t1 = two ? p.l1 : zw;
  const double t2 = two ? zw - p.l1 : 0.0;
  const double input = s.soil_water_input[i] * 100.0;

  withdrawal w;
  const bool rain = s.cell_rain_rate != nullptr && s.cell_rain_rate[i] > depth_eps;
  const bool snow = s.snow_on && s.swe != nullptr && s.swe[i] >= depth_eps;
  if (s.long_term && !rain && !snow && !fixed) w = take_et(s, i, dt_s, p, t1, t2, two, input);
  const double below = w.e1 + w.e2 + w.eg;  // taken from soil and groundwater
  const double total = w.surface + below;

  int *const exfil = s.yes_exfil;
  double d1 = 0.0;
  double d2 = 0.0;
  if (exfil != nullptr && (exfil[i] == 1 || zw < depth_eps)) {
    // Where the water table stands at the surface there is no store: what
    // still infiltrates (the layered model does) passes to the table.
    exfil[i] = 1;
    add_recharge(s, i, -below);
    t[1] = below / 100.0;
    d1 = d2 = input;
  } else {
    double w1 = s.soil_layer1_water[i];
    double w2 = s.soil_layer2_water[i];
    const double th1 = t1 > 0.0 ? w1 / t1 : p.ths[1];
    const double th2 = t2 > 0.0 ? w2 / t2 : p.ths[2];
    if (layered) {
      const soil_layer_record &sl = s.soil_layer_table[s.soiltype[i]];
      drain_layered(sl, th1, th2, two, zw >= sl.thickness[1] + sl.thickness[2], input, dt_s, d1,
                    d2);
    } else {
      d1 = drain_redist(s, i, th1, input, dt_s);
      d2 = two ? drain_redist(s, i, th2, d1, dt_s) : d1;
    }
    w1 += input - d1 - w.e1;
    if (w1 > p.ths[1] * t1) {
      d1 += w1 - p.ths[1] * t1;
      w1 = p.ths[1] * t1;
    } else if (w1 < p.thr[1] * t1) {
      d1 -= p.thr[1] * t1 - w1;
      w1 = p.thr[1] * t1;
    }
    if (two) {
      w2 += d1 - d2 - w.e2;
      if (w2 > p.ths[2] * t2) {
        d2 += w2 - p.ths[2] * t2;
        w2 = p.ths[2] * t2;
      } else if (w2 < p.thr[2] * t2) {
        d2 -= p.thr[2] * t2 - w2;
        w2 = p.thr[2] * t2;
      }
    } else {
      d2 = d1;
    }
    s.soil_layer1_water[i] = w1;
    s.soil_layer2_water[i] = w2;
    if (s.soil_zone_water != nullptr) s.soil_zone_water[i] = w1 + w2;
    t[1] = w.eg / 100.0;
    add_recharge(s, i, -w.eg);
  }
  add_recharge(s, i, d2);
  if (s.soil_drain_bottom != nullptr) s.soil_drain_bottom[i] += d2;
  if (s.soil_drain_layer1 != nullptr) s.soil_drain_layer1[i] += d1;
  t[0] = total;
  t[2] = input / 100.0;
  s.soil_water_input[i] = 0.0;
}

bool stores_ready(const model_state &s) {
  return s.soil_wt_depth != nullptr && s.soil_layer1_water != nullptr &&
         s.soil_layer2_water != nullptr && s.soil_water_input != nullptr;
}

// Runs withdraw_cell over every cell outside lakes with the parameters
// params(i) gives, then adds the cells' shares in cell order: the depth
// withdrawn (the result, cm) and the groundwater ET and soil input totals.
// A cell that takes no part gives -0.0, which leaves every sum as it is.
// Without the work array of the set-up the cells run one by one.
template <class params_fn>
double withdraw_all(model_state &s, double dt_s, bool layered, const params_fn &params) {
  const cell_masks masks = masks_of(s);
  const int n = s.num_cells;
  double *const terms = s.soil_cell_terms;
  model_state *const sp = &s;
  const auto cell = [sp, &masks, dt_s, layered, &params](int i, double *t) {
    t[0] = t[1] = t[2] = -0.0;
    if (masks.ov_lake(i) || masks.chan_lake(i)) return;
    withdraw_cell(*sp, i, dt_s, params(i), layered, masks.head_boundary(i), t);
  };
  double total = 0.0;
  double gw_et = s.gw_et_total;
  double input = s.soil_input_total;
  const auto add = [&total, &gw_et, &input](const double *t) {
    total += t[0];
    gw_et += t[1];
    input += t[2];
  };
  if (terms == nullptr) {
    for (int i = 1; i <= n; ++i) {
      double t[cell_term_slots];
      cell(i, t);
      add(t);
    }
  } else {
#pragma omp parallel for schedule(static) default(none) shared(cell, n, terms) \
    num_threads(soil_threads(n))
    for (int i = 1; i <= n; ++i) cell(i, terms + cell_term_slots * long{i});
    for (int i = 1; i <= n; ++i) add(terms + cell_term_slots * long{i});
  }
  s.gw_et_total = gw_et;
  s.soil_input_total = input;
  return total;
}

void set_surface_moisture(model_state &s) {
  if (s.surface_moisture == nullptr || s.soil_wt_depth == nullptr) return;
  const model_state &c = s;
  const int n = s.num_cells;
  double *const moisture = s.surface_moisture;
#pragma omp parallel for schedule(static) default(none) shared(c, n, moisture) \
    num_threads(soil_threads(n))
  for (int i = 1; i <= n; ++i) {
    if (c.inf_redist_on) {
      if (c.soil_wt_depth[i] < depth_eps)
        moisture[i] = c.soil_porosity[i];
      else if (c.redist_new_water && c.theta_front != nullptr)
        moisture[i] = c.theta_front[i];
      else
        moisture[i] = c.soil_layer1_water[i] / c.soil_layer1_depth;
    } else {
      const soil_layer_record &sl = c.soil_layer_table[c.soiltype[i]];
      moisture[i] = c.soil_wt_depth[i] < depth_eps ? sl.porosity[1]
                                                   : c.soil_layer1_water[i] / sl.thickness[1];
    }
  }
}

}  // namespace

double soil_et_withdraw(model_state &s, double dt_s) {
  if (!stores_ready(s)) return 0.0;
  const model_state &c = s;
  const double total = withdraw_all(s, dt_s, false, [&c](int i) {
    store_soil p;
    p.l1 = c.soil_layer1_depth;
    p.root = c.soil_moist_depth;
    for (int j = 1; j <= 2; ++j) {
      p.fc[j] = c.soil_field_capacity != nullptr ? c.soil_field_capacity[i] : 0.0;
      p.wp[j] = c.soil_wilting_point != nullptr ? c.soil_wilting_point[i] : 0.0;
      p.thr[j] = c.theta_resid[i];
      p.ths[j] = c.soil_porosity[i];
    }
    return p;
  });
  return total / 100.0;
}

double soil_et_withdraw_layered(model_state &s, double dt_s) {
  if (!stores_ready(s) || s.soiltype == nullptr) return 0.0;
  const model_state &c = s;
  const double total = withdraw_all(s, dt_s, true, [&c](int i) {
    const soil_layer_record &sl = c.soil_layer_table[c.soiltype[i]];
    store_soil p;
    p.l1 = sl.thickness[1];
    p.root = sl.thickness[1] + sl.thickness[2];
    p.surface_eps = surface_eps_layered;
    for (int j = 1; j <= 2; ++j) {
      p.fc[j] = sl.field_capacity[j];
      p.wp[j] = sl.wilting_point[j];
      p.thr[j] = sl.residual_moisture[j];
      p.ths[j] = sl.porosity[j];
    }
    return p;
  });
  return total / 100.0;
}

void soil_evapotrans(model_state &s) {
  if (!s.soil_et_withdrawal) return;
  if (!(std::fabs(s.et_next_time - s.sim_time) < s.time_eps)) return;
  const double dt_s = (s.sim_time - s.et_last_time) * seconds_per_day;
  const double result = s.inf_redist_on
                            ? soil_et_withdraw(s, dt_s)
                            : (s.layered_soil_on ? soil_et_withdraw_layered(s, dt_s) : 0.0);
  const double area = s.cell_size * s.cell_size;
  s.soil_et_depth_step = result;
  s.et_last_time = s.sim_time;
  s.et_next_time = s.sim_time + s.et_dt_days;
  s.soil_et_volume_event += result * area;
  s.soil_et_volume_run += result * area;
  set_surface_moisture(s);
}

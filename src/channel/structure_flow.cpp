// Discharge of a structure link as the sum of its elements, limited by the
// water the neighbouring nodes or the upstream lake hold: structure_flow.
#include "channel/structure.h"

#include <algorithm>
#include <cmath>

#include "channel/chan_routing.h"
#include "core/core.h"

namespace {

// Recomputes the inlet-control coefficient of a culvert; false after a
// reported failure.
bool calibrate_culvert(structure_element &e, int number, int link) {
  e.culvert_factor = 1.07;
  const double w = e.width, zu = e.upinvert;
  const culvert_result r1 = culv_flow(e, number, zu + 1.5 * w, 0.0);
  if (r1.q == structure_failure) {
    raise_explained("Error in link number: %d ", link);
    return false;
  }
  const culvert_result r2 = culv_flow(e, number, zu + 1.49 * w, 0.0);
  if (r2.q == structure_failure) {
    raise_explained("Error in link number %d: ", link);
    return false;
  }
  const double den = std::sqrt((1.49 * w - r2.depth) * 19.62) * r2.area;
  const double ci = den > 0.0 ? r1.q / den : 0.99;
  e.culvert_factor = (ci > 1.0 || !std::isfinite(ci)) ? 0.99 : ci;
  return true;
}

double element_flow(model_state &state, int k, int link, double a, double b) {
  structure_element &e = state.chan.structure_element[k];
  switch (e.type) {
    case 1:
      return weir_flow(e, a, b);
    case 2:
      return sag_weir_flow(e, a, b);
    case 3:
    case 4:
    case 5: {
      if (a - e.upinvert < chan_wet_eps && b - e.downinvert < chan_wet_eps) return 0.0;
      if (!calibrate_culvert(e, k, link)) return 0.0;
      const culvert_result r = culv_flow(e, k, a, b);
      if (r.q == structure_failure) {
        raise_explained("Error in link number %d: ", link);
        return 0.0;
      }
      return r.q;
    }
    case 6:
      return e.elev_series ? es_value(a, e.elev_series) : 0.0;
    case 7:
      return e.time_series ? ts_value(state.sim_time, e.time_series) : 0.0;
    case 8:
      return e.elev_series ? es_step_value(a, e.elev_series) : 0.0;
    default:
      return 0.0;
  }
}

}  // namespace

void structure_flow(model_state &state, double **q, int link, double dt) {
  channel_network &net = state.chan;
  if (net.ndep == nullptr || net.ndep[link] < 1 || net.structure_link == nullptr) return;
  const int u = net.uslinks[link][1], d = net.dslink[link];
  if (u < 1 || u > net.links || d < 1 || d > net.links) return;
  const int un = net.nx[u];
  const bool lake_up = (net.ltype[u] & link_lake) != 0;
  const double a = lake_up ? net.lake_elev[net.lake2link[u]] : net.yp[un][u];
  const double b = net.yp[1][d];
  // Dry on both sides: nothing passes (a discharge kept from a wetter state
  // would keep draining nodes that hold no water).
  if (a - net.bel[un][u] < chan_wet_eps && b - net.bel[1][d] < chan_wet_eps) {
    q[1][link] = q[2][link] = 0.0;
    return;
  }
  const structure_link &sl = net.structure_link[link];
  double sum = 0.0;
  for (int k = sl.first_element; k <= sl.last_element; k++)
    sum += element_flow(state, k, link, a, b);
  if (lake_up) {
    // A reservoir releases no more than it holds; reverse flow into it is
    // limited by the downstream node as below.
    const int lake = net.lake2link[u];
    const double held = net.lake_volume != nullptr ? std::max(net.lake_volume[lake], 0.0) : 0.0;
    if (sum > chan_wet_eps && held < sum * dt) sum = held / dt;
  } else if (!is_lake_held(net.ltype[u])) {
    const double vu = net.area[un][u] * net.dx[u];
    if (sum > chan_wet_eps && vu < sum * dt) sum = vu / dt;
  }
  if (lake_up || !is_lake_held(net.ltype[u])) {
    const double vd = net.area[1][d] * net.dx[d];
    if (sum < -chan_wet_eps && sum * dt + vd < 0.0) sum = -vd / dt;
  }
  q[1][link] = sum;
  q[2][link] = sum;
}

// Face discharges of the alternating-direction schemes: ade_flux_x fills the
// right-face discharges ov_qx, ade_flux_y the lower-face discharges ov_qy, from
// a depth array and the effective roughness of the same depths
// (ade_eff_rough); make_face_inputs gathers what the face laws of
// ade_faces.h read.
#include "overland/ade_faces.h"

#include <cassert>

namespace ade_detail {

face_inputs make_face_inputs(const model_state &state, const double *h, const int *nb,
                             int dike_bit) {
  face_inputs in;
  in.h = h;
  in.z = state.ground_elev;
  in.r = state.retent_dep;
  in.nb = nb;
  in.dike = state.dike_on ? state.dike_mask : nullptr;
  in.dike_bit = dike_bit;
  in.dx = state.cell_size;
  in.inv_dx = 1.0 / state.cell_size;
  in.root_dx = std::sqrt(state.cell_size);
  if (state.olake_on == 1 && state.oland_lake_new != nullptr) {
    assert(state.olake_records.data != nullptr && "overland lakes without their records");
    in.variant = lake_variant::overland;
    in.lake_of = state.oland_lake_new;
    in.olakes = state.olake_records.data;
  } else if (state.lakes_on && state.chan.lake_mask != nullptr) {
    assert(state.chan.lake_elev != nullptr && "lakes on links without their levels");
    in.variant = lake_variant::channel;
    in.lake_of = state.chan.lake_mask;
    in.chan_lake_elev = state.chan.lake_elev;
  }
  if (state.wetlands_on && state.wetland_mask != nullptr && state.wetland_records.data) {
    in.wet_mask = state.wetland_mask;
    in.wet = state.wetland_records.data;
  }
  if (state.snow_present && state.route_lat_snow_on == 1 && state.swe != nullptr &&
      state.sn_stat != nullptr) {
    in.swe = state.swe;
    in.sn_stat = state.sn_stat;
    in.darcy_k = state.snow_darcy > 0.0 ? state.snow_darcy : default_snow_darcy;
  }
  return in;
}

}  // namespace ade_detail

namespace {

using ade_detail::face_discharge;
using ade_detail::face_inputs;
using ade_detail::lake_variant;

void flux_sweep(model_state &state, const double *h, const int *nb, int dike_bit, double *q) {
  face_inputs in = ade_detail::make_face_inputs(state, h, nb, dike_bit);
  in.n = state.ade_eff_rough;
  const int n = state.num_cells;
  q[0] = 0.0;  // the face of a missing neighbour
  // Overland lakes: the cells in order on the calling thread.
  const int threads = in.variant == lake_variant::overland ? 1 : ov_threads(n);
  // clang-format off
#pragma omp parallel for schedule(static) default(none) \
    shared(in, q)                                       \
    firstprivate(n)                                     \
    num_threads(threads)
  // clang-format on
  for (int i = 1; i <= n; ++i) q[i] = face_discharge(in, i);
}

}  // namespace

void ade_flux_x(model_state &state, const double *h) {
  flux_sweep(state, h, state.rightcon, ade_detail::dike_right_bit, state.ov_qx);
}

void ade_flux_y(model_state &state, const double *h) {
  flux_sweep(state, h, state.belowcon, ade_detail::dike_bottom_bit, state.ov_qy);
}

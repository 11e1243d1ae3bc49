// A long-term model state of a few cells with the snow arrays its options
// need, made by the snow set-up itself, and hourly and rainfall-step calls
// of the snow step with a date and the hour's weather.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "meteo/meteo.h"
#include "meteo_fixture.h"
#include "model/model_state.h"

namespace snow_test {

struct snow_options {
  int nwsrfs = 1;       // temperature-index model (else the default model)
  int eb = 0;           // energy balance
  int waves = 0;        // lag shape, 0 no lag
  int snap = 0;         // layered pack
  double plwhc = -1.0;  // card value of PLWHC, <0 the default
  double mf_min = -1.0;
};

inline std::unique_ptr<model_state> snow_state(int cells, const snow_options &o = {}) {
  auto s = meteo_test::make_grid(1, cells, 100.0);
  model_state &m = *s;
  m.long_term = 1;
  m.nwsrfs_snow_on = o.nwsrfs;
  m.eb_snow_on = o.eb;
  m.vanns_waves = o.waves;
  m.snap_retention_on = o.snap;
  if (o.plwhc >= 0.0) {
    m.nwsrfs_plwhc_on = 1;
    m.run_params.nwsrfs_plwhc = o.plwhc;
  }
  if (o.mf_min >= 0.0) {
    m.nwsrfs_mf_min_on = 1;
    m.run_params.nwsrfs_mf_min = o.mf_min;
  }
  alloc_vector_named(&m.swe, cells, "swe");
  alloc_vector_named(&m.scf, cells, "scf");  // 1 unless the temperature-index set-up sets it
  for (int i = 1; i <= cells; i++) m.scf[i] = 1.0;
  alloc_vector_named(&m.ground_elev, cells, "ground_elev");
  alloc_matrix_named(cells, snow_stat_size, &m.sn_stat, "sn_stat");
  for (int i = 1; i <= cells; i++) {
    m.sn_stat[i][10] = 0.67;
    m.sn_stat[i][16] = 3.0;
  }
  init_nwsrfs_snow_params(m);
  alloc_snow_cell_array(m);
  m.hmet_year = 2001;
  m.hmet_month = 3;
  m.hmet_day = 21;
  m.hmet_rel_humidity = 100.0;
  m.hmet_pressure = 1000.0;
  m.hmet_wind_speed = 0.0;
  return s;
}

// Per-cell air temperatures by the lapse option.
inline void cell_temperatures(model_state &m, std::initializer_list<double> t) {
  m.hmet_lapse_option = 1;
  if (m.grid_air_temperature.count < m.num_cells) m.grid_air_temperature.grow_fill(m.num_cells, 0);
  int i = 1;
  for (double v : t) m.grid_air_temperature[i++] = v;
}

// One hourly call of the snow step.
inline void hourly(model_state &m) {
  m.snow_present = snow_melt(m, 3600.0, 1);
}

// Water of cell i held by the snow model, m: snow, liquid and scheduled melt.
inline double held(const model_state &m, int i) {
  double v = m.swe[i] + m.snow.Wq[i] / 1000.0;
  if (m.snow.melt_vol != nullptr)
    for (int j = 0; j <= m.melt_vol_layers; j++) v += m.snow.melt_vol[i][j];
  return v;
}

}  // namespace snow_test

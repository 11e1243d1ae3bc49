// The tolva program over a given water table without the groundwater model:
// a 5 x 6 plane of 10 m cells falling 5 cm a column towards its outlet,
// whose water table stands level at 100.12 m, so that the lower columns
// have it within the soil and the lowest two at or above the ground. Under
// half an hour of rain each soil model (redistribution, layered soil,
// Richards columns) keeps its soil water above the table, seeps water from
// the table where it reaches the ground, and its run balance, read from
// the summary, closes with that seepage as an input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "exe_support.h"
#include "test_support.h"

namespace {

class water_table_run_test : public tolva_test::temp_dir_test {};

constexpr int rows = 5, cols = 6;
constexpr double cell = 10.0;     // m
constexpr double table = 100.12;  // m, the water-table elevation of every cell

std::string grid(const std::function<double(int, int)> &value, const char *format = "%.4f") {
  return tolva_test::grid_map(rows, cols, cell, value, format);
}

double land(int i, int j) {
  return 100.3 - 0.05 * (j - 1) + 0.01 * std::abs(i - 3);
}

// A table line: the id in 6 columns, a description up to column 86, the values.
std::string row(const std::string &id, const std::string &name, const std::string &values) {
  std::string t = id;
  t.resize(6, ' ');
  t += name;
  t.resize(86, ' ');
  return t + values + "\n";
}

constexpr double theta_i = 0.2;  // initial water content of every soil layer

void write_project(const std::string &soil_cards) {
  tolva_test::write_file("mask.asc", grid([](int, int) { return 1.0; }, "%.0f"));
  tolva_test::write_file("elev.asc", grid(land));
  tolva_test::write_file("wt.asc", grid([](int, int) { return table; }));
  tolva_test::write_file("bottom.asc", grid([](int, int) { return 95.0; }));
  tolva_test::write_file("soils.idx", grid([](int, int) { return 1.0; }, "%.0f"));
  std::string ga = "TOLVA_INDEX_MAP_TABLES\nINDEX_MAP soils.idx Soils\n";
  ga += "GREEN_AMPT_INFILTRATION Soils\nNUM_IDS 1\n";
  ga += row("ID", "DESCRIPTION", "KS(cm/h) PSI(cm) PHI LAMBDA THETA_R THETA_FC THETA_WP");
  ga += row("1", "Loam", "0.34 8.89 0.463 0.252 0.027 0.27 0.117");
  ga += "GREEN_AMPT_INITIAL_SOIL_MOISTURE Soils\nNUM_IDS 1\n";
  ga += row("ID", "DESCRIPTION", "THETA_I");
  ga += row("1", "Loam", "0.2");
  tolva_test::write_file("redist.cmt", ga);
  // Layers of 10 and 20 cm over an unbounded third.
  const std::string layer = "0.34 0.252 8.89 0.463 0.27 0.117 0.027 0.2";
  std::string ml = "TOLVA_INDEX_MAP_TABLES\nINDEX_MAP soils.idx Soils\nMULTI_LAYER_SOIL Soils\n";
  ml += "NUM_IDS 1\nNUM_SOIL_LAYERS 3\n";
  ml += row("ID", "DESCRIPTION", "KS LAMBDA PSI PHI FC WP THR THI THICK");
  ml += row("1", "Loam", layer + " 10");
  ml += layer + " 20\n" + layer + "\n";
  tolva_test::write_file("layered.cmt", ml);
  const std::string column = "0.34 0.463 0.027 0.2 0.117 0.27 10 0.252 20\n";
  tolva_test::write_file("soils.dat", "1\n0\n1\n" + column + column + column);
  tolva_test::write_file(
      "p.prj",
      "TOLVAPROJECT\nwatershed_mask mask.asc\nelevation elev.asc\nsummary run.sum\n"
      "outlet_hydro run.otl\ngridsize 10\nrows 5\ncols 6\noutrow 3\noutcol 6\n"
      "outslope 0.01\nmanning_n 0.05\ntimestep 10\ntot_time 120\nhyd_freq 10\n"
      "start_date 2000 3 1\nstart_time 12 0\nprecip_unif\nrain_intensity 20\n"
      "rain_duration 30\nwater_table wt.asc\naquifer_bottom bottom.asc\nquiet\n" +
          soil_cards);
}

double number_after(const std::string &text, const std::string &label) {
  const std::size_t at = text.find(label);
  return at == std::string::npos ? -1e300 : std::stod(text.substr(at + label.size()));
}

// Soil water above the table at the start, m3: theta_i over the zone of
// `zone_cm`, cut at the table, of every cell.
double soil_water_over_table(double zone_cm) {
  double v = 0.0;
  for (int i = 1; i <= rows; i++)
    for (int j = 1; j <= cols; j++) {
      const double above = std::max(0.0, land(i, j) - table);  // m
      v += theta_i * std::min(zone_cm / 100.0, above) * cell * cell;
    }
  return v;
}

TEST_F(water_table_run_test, each_soil_model_seeps_from_the_table_and_balances) {
  struct soil_case {
    const char *name;
    std::string cards;
    double zone_cm;  // soil-moisture zone over a deep table, 0: a Richards column
  };
  const soil_case cases[] = {
      {"redistribution",
       "mapping_table redist.cmt\ninf_redist\nsoil_moist_depth 0.4\ntop_layer_depth 0.1\n", 40.0},
      {"layered soil", "mapping_table layered.cmt\ninf_layered_soil\nsoil_type_map soils.idx\n",
       30.0},
      {"Richards",
       "inf_richards\nrichards_c_option brooks\nsoil_type_map soils.idx\n"
       "soil_layer_input_file soils.dat\n",
       0.0},
  };
  for (const soil_case &c : cases) {
    SCOPED_TRACE(c.name);
    write_project(c.cards);
    const tolva_test::exe_result run = tolva_test::run_tolva("p.prj");
    const std::string sum = tolva_test::read_file("run.sum");
    EXPECT_EQ(run.status, 0) << run.out << sum;
    if (run.status != 0) continue;
    // The table keeps the soil-moisture zone above it.
    if (c.zone_cm > 0.0) {
      EXPECT_NEAR(number_after(sum, "Initial volume in soil over simple soil depth"),
                  soil_water_over_table(c.zone_cm), 0.01)
          << sum;
    }
    // The cells it reaches give the surface water from the table.
    EXPECT_GT(number_after(sum, "Total amount of exfiltration="), 0.1) << sum;
    EXPECT_LT(std::fabs(number_after(sum, "Overall mass balance error =")), 0.01) << sum;
  }
}

}  // namespace

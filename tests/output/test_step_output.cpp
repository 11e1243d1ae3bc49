// Time-series output: the outlet hydrograph rows and their time forms, the
// flush at every row, the location series and the lake rows.
#include <sys/stat.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "exe_support.h"
#include "output/step_output_internal.h"
#include "output_fixture.h"
#include "plane_project.h"

namespace {

using output_test::output_test_base;
using tolva_test::read_file;

class step_output_test : public output_test_base {
 protected:
  // A 30-second step with a 60-minute hydrograph interval.
  void SetUp() override {
    output_test_base::SetUp();
    s->dt_seconds = 30.0;
    s->hyd_interval_steps = 120;
    ASSERT_TRUE(s->outlet_hydro_file.open("outlet.hyd", "w"));
  }
  void step(int n, double q) {
    s->step_count = n;
    s->elapsed_minutes = n * 0.5;
    s->q_out = q;
    write_step_output(*s);
  }
};

TEST_F(step_output_test, OneRowPerIntervalFromTimeZeroFlushedAtOnce) {
  for (int n = 0; n <= 360; ++n) step(n, 1.25 + n / 120);
  // Read while the file is still open: every row has reached the file.
  EXPECT_EQ(read_file("outlet.hyd"),
            "    0.00     1.250\n   60.00     2.250\n  120.00     3.250\n  180.00     4.250\n");
  EXPECT_EQ(s->ktz_value_count, 4);
}

TEST_F(step_output_test, TimeAndDischargeForms) {
  const struct {
    int cfs, strict, long_term;
    const char *row;
  } cases[] = {
      {0, 0, 0, "   60.00     2.000\n"},           {1, 0, 0, "   60.00     70.629\n"},
      {0, 1, 0, "2455626.10416667     2.000\n"},   {1, 1, 0, "2455626.10416667     70.629\n"},
      {0, 0, 1, "   2011.17699772      2.0000\n"}, {1, 0, 1, "   2011.17699772     70.6293\n"}};
  s->outlet_hydro_file.close();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.row);
    ASSERT_TRUE(s->outlet_hydro_file.open("form.hyd", "w"));
    s->qout_cfs = c.cfs;
    s->strict_julian_date_on = c.strict;
    s->long_term = c.long_term;
    s->sim_time = 2455626.10416667;
    s->cal_year = 2011;
    s->day_of_year = 64;
    s->cal_hour = 14;
    s->cal_minute = 30;
    step(120, 2.0);
    s->outlet_hydro_file.close();
    EXPECT_EQ(read_file("form.hyd"), c.row);
  }
}

TEST_F(step_output_test, LongTermTimeInALeapYear) {
  s->long_term = 1;
  s->cal_year = 2012;
  s->day_of_year = 61;
  s->cal_hour = 6;
  s->cal_minute = 0;
  EXPECT_DOUBLE_EQ(long_term_time(*s), 2012.0 + (61 * 1440.0 + 360.0) / 527040.0);
  s->cal_year = 2011;
  EXPECT_DOUBLE_EQ(long_term_time(*s), 2011.0 + (61 * 1440.0 + 360.0) / 525600.0);
}

TEST_F(step_output_test, SixDigitHydrographGetsTheSameRow) {
  ASSERT_TRUE(s->sig_outlet_hydro_file.open("sig.hyd", "w"));
  step(120, 0.123456789);
  EXPECT_EQ(read_file("sig.hyd"), "   60.00     0.123457\n");
}

class location_output_test : public step_output_test {
 protected:
  // A 2 x 2 grid and a one-link network of 3 nodes.
  void SetUp() override {
    step_output_test::SetUp();
    output_test::make_grid(*s, 2, 2);
    output_test::make_network(*s, 1, 3, 3);
    s->hyd_interval_steps = 1;
  }
};

TEST_F(location_output_test, HydrographAndFluxLocations) {
  channel_network &net = s->chan;
  net.num_hyd_locations = net.num_gwflux_locations = 1;
  net.hlink = output_test::ivec(1, "hlink");
  net.hnode = output_test::ivec(1, "hnode");
  net.gwflink = output_test::ivec(1, "gwflink");
  net.gwfnode = output_test::ivec(1, "gwfnode");
  net.hlink[1] = net.gwflink[1] = 1;
  net.hnode[1] = net.gwfnode[1] = 2;
  net.qp[2][1] = 3.5;
  net.av_qriv = output_test::node_matrix(net, "av_qriv");
  net.av_qriv[2][1] = 0.002;
  s->hyd_interval_steps = 4;
  ASSERT_TRUE(s->hyd_location_out_file.open("hyd.out", "w"));
  ASSERT_TRUE(s->gwflux_location_out_file.open("gw.out", "w"));
  step(4, 0.0);
  step(8, 0.0);
  s->hyd_location_out_file.close();
  s->gwflux_location_out_file.close();
  EXPECT_EQ(read_file("hyd.out"), "    2.00000000     3.500000 \n    4.00000000     3.500000 \n");
  // 0.002 / 4 steps x 100 m, then the accumulator starts again from 0.
  EXPECT_EQ(read_file("gw.out"), "    2.00000000     0.050000 \n    4.00000000     0.000000 \n");
}

TEST_F(location_output_test, CellLocationsUseTheCurrentDepths) {
  channel_network &net = s->chan;
  net.num_cell_locations = 2;
  net.gnumlocater = output_test::ivec(2, "gnumlocater");
  net.gnumlocater[1] = 4;
  net.gnumlocater[2] = 0;  // outside the watershed
  s->ov_depth[4] = 0.25;
  s->ov_qx[4] = 0.3;
  s->ov_qy[4] = 0.4;
  const struct {
    int cfs;
    const char *row;
  } cases[] = {{0,
                "    1.00000000         0.250000      0.000000          "
                "    0.500000      0.000000  \n"},
               {1, "    1.00000000                17.657334      0.000000  \n"}};
  for (const auto &c : cases) {
    ASSERT_TRUE(s->cell_location_out_file.open("cells.out", "w"));
    s->qout_cfs = c.cfs;
    step(2, 0.0);
    s->cell_location_out_file.close();
    EXPECT_EQ(read_file("cells.out"), c.row);
  }
  EXPECT_EQ(s->map_depth, nullptr);
}

TEST_F(location_output_test, ConstituentSeriesAtTheHydrographLocations) {
  channel_network &net = s->chan;
  net.num_hyd_locations = 1;
  net.hlink = output_test::ivec(1, "hlink");
  net.hnode = output_test::ivec(1, "hnode");
  net.hlink[1] = 1;
  net.hnode[1] = 3;
  s->num_constituents = 2;
  const int address = 1 * net.node_stride + 3;
  alloc_matrix_named(2, 2 * net.node_stride, &s->chan_node_conc, "chan_node_conc");
  alloc_matrix_named(2, 2 * net.node_stride, &s->dissolved_chan_flux, "dissolved_chan_flux");
  alloc_matrix_named(2, 2 * net.node_stride, &s->attached_chan_flux, "attached_chan_flux");
  for (int k = 1; k <= 2; ++k) {
    s->chan_node_conc[k][address] = k;
    s->dissolved_chan_flux[k][address] = 10.0 * k;
    s->attached_chan_flux[k][address] = 100.0 * k;
  }
  s->sed_contam_option = 1;
  ASSERT_TRUE(s->con_location_out_file.open("con.out", "w"));
  ASSERT_TRUE(s->mass_location_out_file.open("mass.out", "w"));
  step(2, 0.0);
  s->con_location_out_file.close();
  s->mass_location_out_file.close();
  EXPECT_EQ(read_file("con.out"), "    1.00000000     1.000000     2.000000 \n");
  EXPECT_EQ(read_file("mass.out"),
            "    1.00000000    10.000000   100.000000    20.000000   200.000000 \n");
}

TEST_F(location_output_test, PointSeriesAndLakes) {
  s->num_wse_locations = 1;
  s->overland_wse_row = output_test::ivec(1, "overland_wse_row");
  s->overland_wse_col = output_test::ivec(1, "overland_wse_col");
  s->overland_wse_row[1] = 2;
  s->overland_wse_col[1] = 1;
  s->ov_depth[3] = 0.5;
  s->ground_elev[3] = 100.0;
  channel_network &net = s->chan;
  net.lakes_on = 1;
  net.num_lakes = 1;
  net.lake_elev = output_test::vec(1, "lake_elev");
  net.lake_volume = output_test::vec(1, "lake_volume");
  net.lake_elev[1] = 101.25;
  net.lake_volume[1] = 5000.0;
  ASSERT_TRUE(s->overland_wse_file.open("wse.out", "w"));
  ASSERT_TRUE(s->lake_output_file.open("lake.out", "w"));
  step(2, 0.0);
  s->long_term = 1;
  s->sim_time = julian_date(2011, 3, 5, 14, 30, 0.0);
  step(3, 0.0);
  s->overland_wse_file.close();
  s->lake_output_file.close();
  EXPECT_EQ(read_file("wse.out").substr(0, 29), "    1.00000000   100.500000 \n");
  EXPECT_EQ(read_file("lake.out"),
            "    1.00000000   101.250   5000.000 \n2011  3  5 14 30   101.250   5000.000 \n");
}

// Long-term lake rows print the minute the clock stands at, also when its
// Julian date falls a little short of that minute.
TEST_F(location_output_test, LakeRowDatesKeepTheirMinute) {
  channel_network &net = s->chan;
  net.lakes_on = 1;
  net.num_lakes = 1;
  net.lake_elev = output_test::vec(1, "lake_elev");
  net.lake_volume = output_test::vec(1, "lake_volume");
  s->long_term = 1;
  ASSERT_TRUE(s->lake_output_file.open("lake.out", "w"));
  const double minute = julian_date(2011, 3, 5, 14, 30, 0.0);
  const double start = julian_date(2011, 3, 1, 0, 0, 0.0);
  const double dt_days = 10.0 / 86400.0;
  const long steps = std::lround((minute - start) / dt_days);
  // The whole minute, the clock of a long run after `steps` 10 s steps, and
  // a time 0.015 s short of the minute.
  for (const double t : {minute, start + steps * dt_days, minute - 0.015 / 86400.0}) {
    s->sim_time = t;
    step(1, 0.0);
  }
  s->lake_output_file.close();
  const std::string row = "2011  3  5 14 30     0.000      0.000 \n";
  EXPECT_EQ(read_file("lake.out"), row + row + row);
}

// Multi-layer soils in a long-term run: each point's two contents are its
// cell's layer water over its own soil type's layer depths (cm).
TEST_F(location_output_test, LayeredThetaPointsUseTheirOwnSoilDepths) {
  s->long_term = 1;
  s->grid_time_params.infiltration_model = 3;
  // The depth another cell's soil left in the run-wide value.
  s->soil_moist_depth = 90.0;
  s->soiltype = output_test::ivec(4, "soiltype");
  s->soil_layer1_water = output_test::vec(4, "soil_layer1_water");
  s->soil_layer2_water = output_test::vec(4, "soil_layer2_water");
  const struct {
    int cell, soil;
    double d1, d2, w1, w2;
  } points[] = {{1, 1, 10.0, 30.0, 3.0, 6.0}, {4, 2, 20.0, 60.0, 8.0, 21.0}};
  s->num_theta_locations = 2;
  s->cell_loc = output_test::ivec(2, "cell_loc");
  for (int p = 0; p < 2; ++p) {
    s->cell_loc[p + 1] = points[p].cell;
    s->soiltype[points[p].cell] = points[p].soil;
    s->soil_layer_table[points[p].soil].thickness[1] = points[p].d1;
    s->soil_layer_table[points[p].soil].thickness[2] = points[p].d2;
    s->soil_layer1_water[points[p].cell] = points[p].w1;
    s->soil_layer2_water[points[p].cell] = points[p].w2;
  }
  ASSERT_TRUE(s->theta_location_out_file.open("theta.out", "w"));
  step(1, 0.0);
  s->theta_location_out_file.close();
  std::istringstream row(read_file("theta.out"));
  double t = 0.0, v[4] = {};
  row >> t >> v[0] >> v[1] >> v[2] >> v[3];
  EXPECT_NEAR(v[0], 0.3, 1e-6);
  EXPECT_NEAR(v[1], 0.2, 1e-6);
  EXPECT_NEAR(v[2], 0.4, 1e-6);
  EXPECT_NEAR(v[3], 0.35, 1e-6);
}

// A run that names depth and water-surface points writes, at each hydrograph
// time, the depth the depth map shows for that cell (and the depth plus the
// ground for the water surface), not time stamps alone.
class point_output_run_test : public tolva_test::temp_dir_test {};

// Value at grid row `row`, column `col` of an ASCII map with a six-line header.
double map_value(const std::string &text, int row, int col) {
  std::istringstream in(text);
  std::string line;
  for (int i = 0; i < 6; ++i) std::getline(in, line);
  double v = -1.0;
  for (int r = 1; r <= row; ++r) std::getline(in, line);
  std::istringstream cells(line);
  for (int c = 1; c <= col; ++c) cells >> v;
  return v;
}

// The row of `file` whose first value is `minutes`, as its numbers.
std::vector<double> row_at(const std::string &file, double minutes) {
  std::istringstream in(tolva_test::read_file(file));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream values(line);
    std::vector<double> row;
    double v;
    while (values >> v) row.push_back(v);
    if (!row.empty() && std::fabs(row[0] - minutes) < 1e-6) return row;
  }
  return {};
}

TEST_F(point_output_run_test, PointsCarryTheDepthOfTheirCells) {
  // Rain all through the two hours: the plane drains at equilibrium by the
  // second map.
  const std::string cards = tolva_test::without_card(
      tolva_test::without_card(tolva_test::plane_cards(), "rain_intensity"), "rain_duration");
  tolva_test::write_plane_project(cards +
                                  "rain_intensity 200\nrain_duration 120\ndepth dep\n"
                                  "overland_depths od.out\noverland_depth_location dloc.dat\n"
                                  "overland_wse ws.out\noverland_wse_location wloc.dat\n");
  tolva_test::write_file("dloc.dat", "2\n3 3\n5 4\n");
  tolva_test::write_file("wloc.dat", "1\n5 4\n");
  ASSERT_EQ(::mkdir("dep", 0755), 0);
  const tolva_test::exe_result r = tolva_test::run_tolva("p.prj");
  ASSERT_EQ(r.status, 0) << r.out;
  // The second depth map is written half a minute past the hour.
  const std::string map = tolva_test::read_file("dep/depth.0002.asc");
  const std::vector<double> depths = row_at("od.out", 60.0);
  const std::vector<double> surface = row_at("ws.out", 60.0);
  ASSERT_EQ(depths.size(), 3u);
  ASSERT_EQ(surface.size(), 2u);
  const double d33 = map_value(map, 3, 3), d54 = map_value(map, 5, 4);
  EXPECT_GT(d54, 0.0);
  // The map keeps four decimals.
  EXPECT_NEAR(depths[1], d33, 5.1e-5);
  EXPECT_NEAR(depths[2], d54, 5.1e-5);
  // Ground of row 5, column 4 on the plane: 10 - 0.1 x (4 + 3).
  EXPECT_NEAR(surface[1], 10.0 - 0.1 * 7 + depths[2], 1e-6);
}

}  // namespace

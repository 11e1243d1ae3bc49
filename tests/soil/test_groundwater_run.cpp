// The tolva program on a closed aquifer with one well: a 9 x 9 grid of 10 m
// cells over redistribution soils whose water table lies 10 m down (the band
// it drains keeps no water), one well
// of the WELL_TABLE table pumping for six hours without rain. The summary's
// groundwater lines show the storage lost as the volume pumped, the
// groundwater hot start holds the final heads, and a project without a
// relaxation coefficient stops at set-up with its message. As an inset
// model, XY boundary heads hold their cells while the well pumps, and the
// aquifer's balance counts the water they give.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "exe_support.h"
#include "test_support.h"

namespace {

class groundwater_run_test : public tolva_test::temp_dir_test {};

constexpr int side = 9;

std::string header() {
  return "north: 90\nsouth: 0\neast: 90\nwest: 0\nrows: 9\ncols: 9\n";
}

// A grid of one value, with `centre` at row 5, column 5 when given.
std::string uniform(const std::string &value, const std::string &centre = "") {
  std::string t = header();
  for (int r = 1; r <= side; ++r) {
    for (int c = 1; c <= side; ++c) {
      if (c > 1) t += ' ';
      t += (r == 5 && c == 5 && !centre.empty()) ? centre : value;
    }
    t += '\n';
  }
  return t;
}

// A table line: the id (or "ID") in 6 columns, a description up to column 86,
// then the values.
std::string row(const std::string &id, const std::string &name, const std::string &values) {
  std::string t = id;
  t.resize(6, ' ');
  t += name;
  t.resize(86, ' ');
  return t + values + "\n";
}

void write_project(const std::string &extra_cards) {
  tolva_test::write_file("mask.asc", uniform("1"));
  tolva_test::write_file("elev.asc", uniform("100"));
  tolva_test::write_file("wt.asc", uniform("90"));
  tolva_test::write_file("bottom.asc", uniform("70"));
  tolva_test::write_file("bound.asc", uniform("1"));
  tolva_test::write_file("soils.idx", uniform("1"));
  tolva_test::write_file("wells.idx", uniform("0", "3"));
  std::string cmt =
      "TOLVA_INDEX_MAP_TABLES\nINDEX_MAP soils.idx Soils\nINDEX_MAP wells.idx Wells\n";
  cmt += "GREEN_AMPT_INFILTRATION Soils\nNUM_IDS 1\n";
  cmt += row("ID", "DESCRIPTION", "KS(cm/h) PSI(cm) PHI LAMBDA THETA_R THETA_FC THETA_WP");
  cmt += row("1", "Loam", "0.34 8.89 0.463 0.252 0.027 0.27 0.117");
  cmt += "GREEN_AMPT_INITIAL_SOIL_MOISTURE Soils\nNUM_IDS 1\n";
  cmt += row("ID", "DESCRIPTION", "THETA_I");
  cmt += row("1", "Loam", "0.2");
  cmt += "WELL_TABLE Wells\nNUM_IDS 1\n";
  cmt += row("ID", "DESCRIPTION", "SERIES RATE NONE");
  cmt += row("3", "Supply well", "0 0.002 0");
  tolva_test::write_file("tables.cmt", cmt);
  tolva_test::write_file(
      "p.prj",
      "TOLVAPROJECT\nwatershed_mask mask.asc\nelevation elev.asc\nmapping_table tables.cmt\n"
      "summary run.sum\noutlet_hydro run.otl\ngridsize 10\nrows 9\ncols 9\noutrow 9\n"
      "outcol 9\noutslope 0.01\nmanning_n 0.05\ntimestep 60\ntot_time 360\nhyd_freq 60\n"
      "start_date 2000 3 1\nstart_time 12 0\nprecip_unif\nrain_intensity 0.001\n"
      "rain_duration 10\ninf_redist\nsoil_moist_depth 1.0\ntop_layer_depth 0.2\n"
      "water_table wt.asc\naquifer_bottom bottom.asc\ngw_simulation\ngw_boundfile bound.asc\n"
      "gw_unif_hycond 36\ngw_unif_porosity 0.2\ngw_lsor_dir 1\ngw_lsor_con 0.0000001\n"
      "gw_timestep 600\nsingle_unsat_sat 0\nuse_wells\nquiet\n" +
          extra_cards);
}

double number_after(const std::string &text, const std::string &label) {
  const std::size_t at = text.find(label);
  return at == std::string::npos ? -1e300 : std::stod(text.substr(at + label.size()));
}

TEST_F(groundwater_run_test, storage_lost_is_the_volume_pumped) {
  write_project("gw_relax_coeff 1.5\n");
  const tolva_test::exe_result run = tolva_test::run_tolva("p.prj");
  const std::string sum = tolva_test::read_file("run.sum");
  ASSERT_EQ(run.status, 0) << run.out << sum;
  const double start = number_after(sum, "GW volume start =");
  const double end = number_after(sum, "GW volume end =");
  const double pumped = number_after(sum, "Pumping");
  const double error = number_after(sum, "Mass Balance error =");
  // 20 m of saturated aquifer under 8100 m2 at porosity 0.2.
  EXPECT_NEAR(start, 20.0 * 8100.0 * 0.2, 0.01);
  EXPECT_GT(pumped, 0.0);
  EXPECT_NEAR(start - end, pumped, 1e-3 * pumped) << sum;
  EXPECT_LT(std::fabs(error), 0.01);

  // The hot start is the final heads as a grid, lowest at the well.
  std::istringstream grid(tolva_test::read_file("hotstart_file"));
  std::string word;
  for (int k = 0; k < 12; ++k) grid >> word;  // six header labels and values
  double lowest = 1e9, highest = -1e9, at_well = 0.0;
  for (int k = 1; k <= side * side; ++k) {
    double h = 0.0;
    ASSERT_TRUE(grid >> h) << k;
    lowest = std::min(lowest, h);
    highest = std::max(highest, h);
    if (k == 4 * side + 5) at_well = h;
  }
  EXPECT_EQ(at_well, lowest);
  EXPECT_LT(highest, 90.0);
  EXPECT_GT(lowest, 89.0);
}

TEST_F(groundwater_run_test, a_project_without_a_relaxation_coefficient_stops_at_set_up) {
  write_project("");
  const tolva_test::exe_result run = tolva_test::run_tolva("p.prj");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("Error: the groundwater solver needs a relaxation coefficient "
                         "(\"gw_relax_coeff\" card) above 0 and below 2; it is 0.\n"),
            std::string::npos)
      << run.out;
}

// Final heads of the hot start, cells 1..81.
std::vector<double> final_heads() {
  std::istringstream grid(tolva_test::read_file("hotstart_file"));
  std::string word;
  for (int k = 0; k < 12; ++k) grid >> word;
  std::vector<double> h(side * side + 1, 0.0);
  for (int k = 1; k <= side * side; ++k) grid >> h[static_cast<std::size_t>(k)];
  return h;
}

TEST_F(groundwater_run_test, xy_heads_hold_their_cells_and_feed_the_aquifer) {
  // The two ends of the well's row keep the starting water table.
  tolva_test::write_file("heads.xy",
                         "XY_GW_HEAD\n2\nDATE       TIME \t        37        45\n"
                         "2000 03 01 12 00\t    90.000    90.000\n"
                         "2000 03 01 18 00\t    90.000    90.000\nEND_TS\n");
  write_project("gw_relax_coeff 1.5\nxybdyinput_gwhead heads.xy\n");
  const tolva_test::exe_result run = tolva_test::run_tolva("p.prj");
  const std::string sum = tolva_test::read_file("run.sum");
  ASSERT_EQ(run.status, 0) << run.out << sum;
  const std::vector<double> h = final_heads();
  // Set at every groundwater step, they move only within the step after.
  EXPECT_NEAR(h[37], 90.0, 1e-3);
  EXPECT_NEAR(h[45], 90.0, 1e-3);
  EXPECT_LT(h[41], 90.0 - 0.01);  // the well's cell
  // The held cells give the aquifer what the well draws towards them.
  EXPECT_GT(number_after(sum, "Gain from XY boundaries"), 0.0);
  EXPECT_LT(std::fabs(number_after(sum, "Mass Balance error =")), 0.01) << sum;
}

TEST_F(groundwater_run_test, water_xy_heads_give_or_take_is_in_the_run_balance) {
  // The two ends of the well's row rise to 92 m or fall to 88 m over the
  // six hours: the aquifer gains or loses what they hold above or below
  // its water table, and the whole run's balance counts it.
  for (const char *end : {"92.000", "88.000"}) {
    SCOPED_TRACE(end);
    const bool rise = end[1] == '2';
    tolva_test::write_file("heads.xy", std::string("XY_GW_HEAD\n2\nDATE       TIME \t        37"
                                                   "        45\n2000 03 01 12 00\t    90.000    "
                                                   "90.000\n2000 03 01 18 00\t    ") +
                                           end + "    " + end + "\nEND_TS\n");
    write_project("gw_relax_coeff 1.5\nxybdyinput_gwhead heads.xy\n");
    const tolva_test::exe_result run = tolva_test::run_tolva("p.prj");
    const std::string sum = tolva_test::read_file("run.sum");
    ASSERT_EQ(run.status, 0) << run.out << sum;
    const double gained = number_after(sum, "Volume gained from XY boundaries");
    const double lost = number_after(sum, "Volume lost to XY boundaries");
    // At least the 2 m of the two cells at porosity 0.2.
    EXPECT_GT(rise ? gained : lost, 2.0 * 200.0 * 0.2) << sum;
    EXPECT_NEAR(number_after(sum, "Gain from XY boundaries"), gained, 0.005);
    EXPECT_NEAR(number_after(sum, "Loss to XY boundaries"), lost, 0.005);
    EXPECT_LT(std::fabs(number_after(sum, "Mass Balance error =")), 0.01) << sum;
    EXPECT_LT(std::fabs(number_after(sum, "Overall mass balance error =")), 0.01) << sum;
  }
}

TEST_F(groundwater_run_test, an_interpolated_xy_head_cell_needs_its_points) {
  // Cell 45 (row 5, column 9) takes its head from the interpolation points.
  std::string bound = header();
  for (int r = 1; r <= side; ++r)
    for (int c = 1; c <= side; ++c) {
      bound += r == 5 && c == 9 ? '8' : '1';
      bound += c == side ? '\n' : ' ';
    }
  write_project("gw_relax_coeff 1.5\n");
  tolva_test::write_file("bound.asc", bound);
  tolva_test::exe_result run = tolva_test::run_tolva("p.prj");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("Error: groundwater boundary cell 45 has code 8"), std::string::npos)
      << run.out;

  tolva_test::write_file("points.xy",
                         "XY_GW_HEAD_INTERP\n1\nX 85.0\nY 45.0\n"
                         "2000 03 01 12 00\t 89.500\nEND_TS\n");
  write_project("gw_relax_coeff 1.5\nxybdyinput_gwheadinterp points.xy\n");
  tolva_test::write_file("bound.asc", bound);
  run = tolva_test::run_tolva("p.prj");
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NEAR(final_heads()[45], 89.5, 1e-9);
}

}  // namespace

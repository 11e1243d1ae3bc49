// The run's water closed from the volumes the summary prints, on a
// watershed whose aquifer trades with a stream that starts dry: 5 x 20
// cells of 100 m over redistribution soils, the stream along the middle
// row. Upstream the water table stands above the stream bed and feeds it;
// downstream it lies below the bed and takes back what the stream brings.
// Between them the soils, the evaporation and the outlet take their share.
// What the storages held at the start and what came in equals what they
// hold at the end and what went out, within a millionth of the water that
// passed through, and the aquifer's loss is what the streams and the soils
// booked as taken from it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "exe_support.h"
#include "test_support.h"

namespace {

class aquifer_balance_run_test : public tolva_test::temp_dir_test {};

constexpr int rows = 5, cols = 20;
constexpr double cell = 100.0;  // m

std::string grid(const std::function<double(int, int)> &value, const char *format = "%.4f") {
  return tolva_test::grid_map(rows, cols, cell, value, format);
}

// The land falls 0.1 m a column east and rises 5 cm a row away from the
// stream row 3, whose banks stand 30 cm above the row.
double land(int i, int j) {
  return 101.0 - 0.1 * (j - 0.5) + 0.05 * std::abs(i - 3) + (i == 3 ? 0.0 : 0.3);
}

// Bed of stream node n, 1 m below the ground of its cell.
double stream_bed(int n) {
  return 100.0 - 0.1 * (n - 0.5);
}

// Upstream the table lies `hill_depth` below the ground beside the stream
// and 0.3 m above the bed under it; downstream 1.8 m below the ground and
// 0.5 m below the bed.
double water_table(int i, int j, double hill_depth) {
  if (j <= cols / 2) return land(i, j) - (i == 3 ? 0.7 : hill_depth);
  return i == 3 ? stream_bed(j) - 0.5 : land(i, j) - 1.8;
}

void write_project(double hill_depth, int hours) {
  tolva_test::write_file("mask.asc", grid([](int, int) { return 1.0; }, "%.0f"));
  tolva_test::write_file("elev.asc", grid(land));
  tolva_test::write_file(
      "wt.asc", grid([hill_depth](int i, int j) { return water_table(i, j, hill_depth); }));
  tolva_test::write_file("bottom.asc", grid([](int, int) { return 90.0; }));
  tolva_test::write_file("bound.asc", grid([](int i, int) { return i == 3 ? 4.0 : 1.0; }, "%.0f"));
  for (const auto &[name, value] : {std::pair{"ks.asc", 0.3},
                                    {"hc.asc", 10.0},
                                    {"phi.asc", 0.4},
                                    {"th.asc", 0.2},
                                    {"pore.asc", 0.3},
                                    {"res.asc", 0.05},
                                    {"alb.asc", 0.2}})
    tolva_test::write_file(name, grid([v = value](int, int) { return v; }, "%g"));
  std::string chn =
      "TOLVA_CHAN\nALPHA 0.5\nBETA 0.5\nTHETA 0.5\nLINKS 1\nMAXNODES 21\nCONNECT 1 0 0\n"
      "LINK 1\nDX 100\nNODES 21\nMANNINGS_N 0.035\nTRAPEZOID\n";
  std::string gst = "GRIDSTREAMFILE\nSTREAMCELLS 20\n";
  char text[160];
  for (int n = 1; n <= 21; n++) {
    std::snprintf(text, sizeof text,
                  "NODE %d\nELEV %.6f\nXSEC\nBOTTOM_WIDTH 1\nBANKFULL_DEPTH 1\nSIDE_SLOPE 1\n", n,
                  stream_bed(n));
    chn += text;
  }
  for (int j = 1; j <= cols; j++)
    gst += "CELLIJ 3 " + std::to_string(j) + "\nNUMNODES 1\nLINKNODE 1 " + std::to_string(j) +
           " 1.0\n";
  tolva_test::write_file("s.chn", chn);
  tolva_test::write_file("s.gst", gst);
  // Dry, mild days; the only storm comes after the run's end.
  std::string weather;
  for (int k = 0; k < 48 + hours; k++)
    weather += "2000 3 " + std::to_string(1 + k / 24) + " " + std::to_string(k % 24) +
               " 29.92 70 50 5 55 0 300\n";
  tolva_test::write_file("hmet.txt", weather);
  tolva_test::write_file("rain.gag",
                         "EVENT \"later\"\nNRGAG 1\nNRPDS 2\nCOORD 1000 250 g\n"
                         "GAGES 2000 3 20 6 0 0.0\nGAGES 2000 3 20 7 0 5.0\n\n");
  tolva_test::write_file(
      "p.prj",
      "TOLVAPROJECT\nwatershed_mask mask.asc\nelevation elev.asc\nsummary run.sum\n"
      "outlet_hydro run.otl\ngridsize 100\nrows 5\ncols 20\noutrow 3\noutcol 20\n"
      "outslope 0.01\nmanning_n 0.05\ntimestep 10\nhyd_freq 10\nstart_date 2000 3 1\n"
      "start_time 6 0\nend_time 2000 3 " +
          std::to_string(1 + (6 + hours) / 24) + " " + std::to_string((6 + hours) % 24) +
          " 0\nchan_explic\nchannel_input s.chn\nstream_cell s.gst\nlong_term\n"
          "precip_file rain.gag\ninf_redist\net_calc_deardorff\nalbedo alb.asc\n"
          "conductivity ks.asc\ncapillary hc.asc\nporosity phi.asc\npore_index pore.asc\n"
          "residual_sat res.asc\nmoisture th.asc\nhmet_zan hmet.txt\nlatitude 40\n"
          "longitude 105\ngmt -7\nwater_table wt.asc\naquifer_bottom bottom.asc\n"
          "gw_simulation\ngw_boundfile bound.asc\ngw_unif_hycond 360\ngw_unif_porosity 0.2\n"
          "gw_relax_coeff 1.3\ngw_lsor_dir 1\ngw_lsor_con 0.0000001\ngw_timestep 600\n"
          "k_river 50\nquiet\n");
}

double number_after(const std::string &text, const std::string &label) {
  const std::size_t at = text.find(label);
  return at == std::string::npos ? -1e300 : std::stod(text.substr(at + label.size()));
}

// The run totals that close the run's water as printed.
const std::vector<std::string> held_start = {
    "Initial volume on surface=", "Initial volume in channels=", "Initial volume in soils=",
    "Initial volume in groundwater="};
const std::vector<std::string> held_end = {
    "Final volume on surface=", "Final volume in channels=", "Final volume in soils=",
    "Final volume in groundwater=", "Final volume of snow="};
// The lateral inflow into the channels comes from the surface, which is held.
const std::vector<std::string> came_in = {
    "Total amount of precip=", "Total overland point sources=", "Total channel point sources=",
    "Total flux of gw across bounds="};
const std::vector<std::string> went_out = {
    "Total amount of evaporation=", "Total amount of discharge=",
    "Total pumping from groundwater="};

double sum_of(const std::string &text, const std::vector<std::string> &labels) {
  double v = 0.0;
  for (const std::string &l : labels) v += number_after(text, l);
  return v;
}

TEST_F(aquifer_balance_run_test, the_printed_volumes_close_the_run_water) {
  struct case_row {
    const char *what;
    double hill_depth;  // m, water table below the ground beside the upper stream
    int hours;          // run length from 06:00
  };
  // Below the soils' 0.4 m the table takes water out of their reach as it
  // falls, within them it drains their pores, above the ground it seeps out
  // onto the land; a run of hours ends while the channel still fills.
  const case_row cases[] = {{"table below the soils", 0.6, 18},
                            {"three hours", 0.6, 3},
                            {"table in the soils", 0.2, 18},
                            {"table above the ground", -0.05, 18}};
  for (const case_row &c : cases) {
    SCOPED_TRACE(c.what);
    write_project(c.hill_depth, c.hours);
    const tolva_test::exe_result run = tolva_test::run_tolva("p.prj");
    const std::string sum = tolva_test::read_file("run.sum");
    ASSERT_EQ(run.status, 0) << run.out << sum;
    const double to_river = number_after(sum, "Total flux from gw to river=");
    const double from_river = number_after(sum, "Total flux from river to gw=");
    const double to_soil = -number_after(sum, "Sat/unsat. trickery (into gw) =");
    const double recharge = number_after(sum, "Recharge to groundwater =");
    const double seeped = number_after(sum, "Exfiltration back on overland =");
    // The stream starts dry, gains upstream and loses downstream.
    EXPECT_EQ(number_after(sum, "Initial volume in channels="), 0.0);
    EXPECT_GT(to_river, 1000.0) << sum;
    EXPECT_GT(from_river, 500.0) << sum;
    const double passed = to_river + from_river + std::fabs(to_soil) + std::fabs(recharge) +
                          seeped + number_after(sum, "Total amount of evaporation=") +
                          number_after(sum, "Total amount of discharge=");
    // A millionth of the water that passed, and the rounding of the
    // printed lines (a half of their last place each).
    const double tolerance = 1e-6 * passed + 0.005 * 18;
    const double start = sum_of(sum, held_start) + sum_of(sum, came_in);
    const double end = sum_of(sum, held_end) + sum_of(sum, went_out);
    EXPECT_NEAR(end, start, tolerance) << sum;
    // What the aquifer lost is what the streams, the soils and the seepage
    // took from it.
    const double lost =
        number_after(sum, "GW volume start =") - number_after(sum, "GW volume end =");
    EXPECT_NEAR(lost, to_river - from_river + to_soil - recharge + seeped, tolerance) << sum;
    EXPECT_NEAR(lost, -number_after(sum, "Total inputs to groundwater="), tolerance) << sum;
  }
}

}  // namespace

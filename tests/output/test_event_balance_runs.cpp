// Event and run balances of whole runs of the tolva program that end with
// water stored in the streams and lakes: a 5 x 20 watershed of 10 m cells
// whose middle row drains along one stream link, stopped while it rains and
// at several times after; the same watershed started from a channel hot
// start; a reservoir on the stream that starts full (and takes the tracer of
// the rain on it); and long-term runs of
// three events over three days of hourly weather, one of them with a cold
// storm whose snow melts in the warm hours after it (and brings a tracer of
// the precipitation to the land only as it melts), and one over an aquifer
// that feeds the stream between the storms. What the summary prints
// as the final channel volume is checked against the node depths the
// hot-start file holds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "exe_support.h"
#include "plane_project.h"
#include "test_support.h"

namespace {

class event_balance_run_test : public tolva_test::temp_dir_test {};

constexpr int rows = 5, cols = 20;
constexpr double cell = 10.0;         // m
constexpr double bottom_width = 1.0;  // m, every stream node
constexpr double side_slope = 1.0;    // horizontal per vertical

std::string grid(const std::function<double(int, int)> &value, const char *format = "%.4f") {
  return tolva_test::grid_map(rows, cols, cell, value, format);
}

// The land falls 1 % east and rises 5 cm a row away from the stream row 3,
// which stands 30 cm below its banks.
double land(int i, int j) {
  return 101.0 - 0.1 * (j - 0.5) + 0.05 * std::abs(i - 3) + (i == 3 ? 0.0 : 0.3);
}

double stream_bed(int node) {
  return 100.0 - 0.1 * (node - 0.5);
}

std::string trapezoid_nodes(int first, int count) {
  std::string t;
  char text[160];
  for (int p = 1; p <= count; p++) {
    std::snprintf(text, sizeof text,
                  "NODE %d\nELEV %.6f\nXSEC\nBOTTOM_WIDTH %g\nBANKFULL_DEPTH 1\nSIDE_SLOPE %g\n", p,
                  stream_bed(first + p - 1), bottom_width, side_slope);
    t += text;
  }
  return t;
}

// One link of 20 computational nodes, node j in cell (3, j).
std::string one_link_network() {
  return "TOLVA_CHAN\nALPHA 0.5\nBETA 0.5\nTHETA 0.5\nLINKS 1\nMAXNODES 21\nCONNECT 1 0 0\n"
         "LINK 1\nDX 10\nNODES 21\nMANNINGS_N 0.035\nTRAPEZOID\n" +
         trapezoid_nodes(1, 21);
}

// Stream link 1 in cells (3, 1..8), a reservoir link 2 whose rating holds
// 10,000 m3 at 99.5 m, outlet link 3 in cells (3, 13..20).
std::string reservoir_network() {
  std::string t =
      "TOLVA_CHAN\nALPHA 0.5\nBETA 0.5\nTHETA 0.5\nLINKS 3\nMAXNODES 9\n"
      "CONNECT 1 2 0\nCONNECT 2 3 1 1\nCONNECT 3 0 1 2\n"
      "LINK 1\nDX 10\nNODES 9\nMANNINGS_N 0.035\nTRAPEZOID\n" +
      trapezoid_nodes(1, 9) +
      "LINK 2\nNODES 2\nLAKE\nMINWSE 96\nMAXWSE 101\nINITWSE 99.5\n"
      "NUMRATE 4\n96 0 0\n98 4000 2500\n99.5 10000 5000\n101 18000 6000\n"
      "NUMPTS 3\n3 9 3 10 3 11\n"
      "LINK 3\nDX 10\nNODES 9\nMANNINGS_N 0.035\nTRAPEZOID\n";
  char text[160];
  for (int p = 1; p <= 9; p++) {
    std::snprintf(text, sizeof text,
                  "NODE %d\nELEV %.6f\nXSEC\nBOTTOM_WIDTH %g\nBANKFULL_DEPTH 1\nSIDE_SLOPE %g\n", p,
                  99.3 - 0.1 * (p - 1), bottom_width, side_slope);
    t += text;
  }
  return t;
}

std::string grid_stream(const std::map<int, std::pair<int, int>> &cells) {
  std::string g = "GRIDSTREAMFILE\nSTREAMCELLS " + std::to_string(cells.size()) + "\n";
  for (const auto &[col, link_node] : cells)
    g += "CELLIJ 3 " + std::to_string(col) + "\nNUMNODES 1\nLINKNODE " +
         std::to_string(link_node.first) + " " + std::to_string(link_node.second) + " 1.0\n";
  return g;
}

struct project {
  int minutes = 30;  // run length
  bool reservoir = false;
  std::string extra;  // further cards
};

void write_project(const project &p) {
  tolva_test::write_file("mask.asc", grid([](int, int) { return 1.0; }, "%.0f"));
  tolva_test::write_file("elev.asc", grid(land));
  for (const auto &[name, value] :
       {std::pair{"ks.asc", 0.005}, {"hc.asc", 1.0}, {"phi.asc", 0.4}, {"th.asc", 0.3}})
    tolva_test::write_file(name, grid([v = value](int, int) { return v; }));
  std::map<int, std::pair<int, int>> cells;
  if (p.reservoir) {
    for (int j = 1; j <= 8; j++) cells[j] = {1, j};
    for (int j = 13; j <= 20; j++) cells[j] = {3, j - 12};
  } else {
    for (int j = 1; j <= 20; j++) cells[j] = {1, j};
  }
  tolva_test::write_file("s.chn", p.reservoir ? reservoir_network() : one_link_network());
  tolva_test::write_file("s.gst", grid_stream(cells));
  tolva_test::write_file(
      "p.prj",
      "TOLVAPROJECT\nwatershed_mask mask.asc\nelevation elev.asc\nsummary run.sum\n"
      "outlet_hydro run.otl\ngridsize 10\nrows 5\ncols 20\noutrow 3\noutcol 20\n"
      "outslope 0.01\nmanning_n 0.05\ntimestep 5\ntot_time " +
          std::to_string(p.minutes) +
          "\nhyd_freq 1\nstart_date 2000 3 1\nstart_time 12 0\nprecip_unif\n"
          "rain_intensity 50\nrain_duration 60\nchan_explic\nchannel_input s.chn\n"
          "stream_cell s.gst\ngreen_ampt\nconductivity ks.asc\ncapillary hc.asc\n"
          "porosity phi.asc\nmoisture th.asc\nquiet\n" +
          p.extra);
}

double number_after(const std::string &text, const std::string &label) {
  const std::size_t at = text.find(label);
  return at == std::string::npos ? -1e300 : std::stod(text.substr(at + label.size()));
}

// The volume held by link 1's nodes, from the water surfaces of the
// channel hot-start file and the trapezoid, m3.
double hot_start_channel_volume(const std::string &path) {
  std::istringstream in(tolva_test::read_file(path));
  std::string line;
  double volume = 0.0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    int node = 0, link = 0;
    double wse = 0.0;
    std::string rest;
    // The lines of the node depth table that follow have a fourth field.
    if (!(fields >> node >> link >> wse) || (fields >> rest) || link != 1) continue;
    // A computational node lies half-way between two bed points of the file.
    const double y = wse - 0.5 * (stream_bed(node) + stream_bed(node + 1));
    volume += (bottom_width + side_slope * y) * y * cell;
  }
  return volume;
}

// The event block's balance, from the volumes it prints.
double printed_event_error(const std::string &summary) {
  const double in = number_after(summary, "Mass input + original mass:");
  const double out = number_after(summary, "Mass output + final mass:");
  return (in - out) / in * 100.0;
}

TEST_F(event_balance_run_test, watershed_stopped_in_and_after_the_rain_balances_its_storage) {
  // Stopped half-way through the hour of rain, just after it, and while
  // the streams drain.
  for (const int minutes : {30, 65, 90, 150}) {
    SCOPED_TRACE(minutes);
    write_project({minutes, false, "write_chan_hotstart hs\n"});
    const tolva_test::exe_result run = tolva_test::run_tolva("p.prj");
    ASSERT_EQ(run.status, 0) << run.out;
    const std::string summary = tolva_test::read_file("run.sum");

    const double rain = number_after(summary, "volume of rainfall to overland:");
    EXPECT_NEAR(rain, 50e-3 * std::min(minutes, 60) / 60.0 * rows * cols * cell * cell, 0.1);
    const double channel = number_after(summary, "final volume in channels (cu. m):");
    if (minutes <= 90) {
      EXPECT_GT(channel, 1.0);
    }
    EXPECT_NEAR(channel, hot_start_channel_volume("hs.dht"), 0.06);
    EXPECT_NEAR(number_after(summary, "Final volume in channels="), channel, 0.06);

    EXPECT_LT(std::abs(number_after(summary, "mass conservation error:")), 0.01);
    EXPECT_LT(std::abs(printed_event_error(summary)), 0.01);
    EXPECT_LT(std::abs(number_after(summary, "Overall mass balance error =")), 0.01);
    EXPECT_LT(std::abs(number_after(summary, "Mass balance error of surface components =")), 0.01);
  }
}

TEST_F(event_balance_run_test, channel_hot_start_begins_the_balance_from_the_stored_water) {
  write_project({30, false, "write_chan_hotstart hs\n"});
  ASSERT_EQ(tolva_test::run_tolva("p.prj").status, 0);
  const double stored =
      number_after(tolva_test::read_file("run.sum"), "final volume in channels (cu. m):");
  ASSERT_GT(stored, 1.0);

  write_project({30, false, "read_chan_hotstart hs\n"});
  const tolva_test::exe_result run = tolva_test::run_tolva("p.prj");
  ASSERT_EQ(run.status, 0) << run.out;
  const std::string summary = tolva_test::read_file("run.sum");
  EXPECT_NEAR(number_after(summary, "initial volume in channels:"), stored, 0.06);
  EXPECT_NEAR(number_after(summary, "Initial volume in channels="), stored, 0.06);
  EXPECT_LT(std::abs(number_after(summary, "mass conservation error:")), 0.01);
  EXPECT_LT(std::abs(number_after(summary, "Overall mass balance error =")), 0.01);
}

TEST_F(event_balance_run_test, reservoir_that_starts_full_balances_its_event) {
  write_project({90, true, ""});
  const tolva_test::exe_result run = tolva_test::run_tolva("p.prj");
  ASSERT_EQ(run.status, 0) << run.out;
  const std::string summary = tolva_test::read_file("run.sum");
  EXPECT_NEAR(number_after(summary, "initial volume in lakes"), 10000.0, 0.1);
  EXPECT_LT(std::abs(number_after(summary, "mass conservation error:")), 0.01);
  EXPECT_LT(std::abs(printed_event_error(summary)), 0.01);
}

TEST_F(event_balance_run_test, a_point_source_series_on_the_reservoir_fills_it) {
  // 0.5 m3/s into the reservoir link from a series: 2,700 m3 in the 90
  // minutes, in the lake's, the event's and the run's balances, and found
  // again in the water held and passed on against the same run without it.
  const auto held_and_passed = [](const std::string &summary) {
    return number_after(summary, "volume remaining in lakes") +
           number_after(summary, "final volume in channels (cu. m):") +
           number_after(summary, "volume of discharge:");
  };
  write_project({90, true, ""});
  ASSERT_EQ(tolva_test::run_tolva("p.prj").status, 0);
  const double without = held_and_passed(tolva_test::read_file("run.sum"));
  std::string chn = tolva_test::read_file("s.chn");
  chn.replace(chn.find("LAKE\n") + 5, 0, "POINTSOURCE inflow\n");
  tolva_test::write_file("s.chn", chn);
  tolva_test::write_file("q.ts",
                         "TOLVA_TS\ninflow\nRELATIVE\n0 0 0 0 0 0.5\n0 0 1 0 0 0.5\nEND_TS\n");
  std::string prj = tolva_test::read_file("p.prj");
  prj.replace(prj.find("chan_explic\n"), 0, "time_series_file q.ts\n");
  tolva_test::write_file("p.prj", prj);
  const tolva_test::exe_result run = tolva_test::run_tolva("p.prj");
  ASSERT_EQ(run.status, 0) << run.out;
  const std::string summary = tolva_test::read_file("run.sum");
  EXPECT_NEAR(number_after(summary, "volume of stream point sources:"), 2700.0, 0.05) << summary;
  EXPECT_NEAR(number_after(summary, "Total channel point sources="), 2700.0, 0.005);
  EXPECT_NEAR(held_and_passed(summary) - without, 2700.0, 0.01 * 2700.0);
  EXPECT_LT(std::abs(number_after(summary, "Perennial lake mass bal error m^3=")), 0.05);
  EXPECT_LT(std::abs(number_after(summary, "mass conservation error:")), 0.01);
  EXPECT_LT(std::abs(printed_event_error(summary)), 0.01);
  EXPECT_LT(std::abs(number_after(summary, "Overall mass balance error =")), 0.01);
  EXPECT_LT(std::abs(number_after(summary, "Mass balance error of surface components =")), 0.01);
}

// ------------------------------------------------------------ long-term runs ----

// Three days of hours from 1 March 2000: the first `cold_hours` at 20 F, the
// rest at `warm_f`.
std::string three_days_of_weather(int cold_hours, int warm_f) {
  std::string w;
  for (int k = 0; k < 72; k++)
    w += "2000 3 " + std::to_string(1 + k / 24) + " " + std::to_string(k % 24) + " 29.92 70 50 5 " +
         std::to_string(k < cold_hours ? 20 : warm_f) + " 0 300\n";
  return w;
}

// An event of `hours` hours of `mm` each at one gauge from day/hour (each
// line gives the depth of the hour that ends at its date).
std::string gauge_event(const char *name, int day, int hour, int hours, double mm) {
  std::string e = std::string("EVENT \"") + name + "\"\nNRGAG 1\nNRPDS " +
                  std::to_string(hours + 1) + "\nCOORD 100 25 g\n";
  char line[80];
  for (int k = 0; k <= hours; k++) {
    std::snprintf(line, sizeof line, "GAGES 2000 3 %d %d 0 %.1f\n", day, hour + k,
                  k > 0 ? mm : 0.0);
    e += line;
  }
  return e + "\n";
}

// The watershed as a long-term run of three events on redistribution soils
// (conductivity `ks` cm/h) with Deardorff evapotranspiration and the
// temperature-index snow model; it ends with the last event's runoff.
void write_long_term_project(const std::string &weather, double ks, const std::string &extra) {
  write_project({30, false, ""});
  for (const auto &[name, value] : {std::pair{"ks.asc", ks},
                                    {"hc.asc", 10.0},
                                    {"th.asc", 0.2},
                                    {"pore.asc", 0.3},
                                    {"res.asc", 0.05},
                                    {"alb.asc", 0.2}})
    tolva_test::write_file(name, grid([v = value](int, int) { return v; }, "%g"));
  tolva_test::write_file("hmet.txt", weather);
  tolva_test::write_file("rain.gag", gauge_event("first", 1, 6, 3, 10.0) +
                                         gauge_event("second", 2, 6, 2, 15.0) +
                                         gauge_event("third", 3, 2, 2, 15.0));
  tolva_test::write_file(
      "p.prj",
      "TOLVAPROJECT\nwatershed_mask mask.asc\nelevation elev.asc\nsummary run.sum\n"
      "outlet_hydro run.otl\ngridsize 10\nrows 5\ncols 20\noutrow 3\noutcol 20\n"
      "outslope 0.01\nmanning_n 0.05\ntimestep 10\nhyd_freq 10\nchan_explic\n"
      "channel_input s.chn\nstream_cell s.gst\nlong_term\nprecip_file rain.gag\n"
      "nwsrfs_snow\ninf_redist\net_calc_deardorff\nalbedo alb.asc\nconductivity ks.asc\n"
      "capillary hc.asc\nporosity phi.asc\npore_index pore.asc\nresidual_sat res.asc\n"
      "moisture th.asc\nhmet_zan hmet.txt\nlatitude 40\nlongitude 105\ngmt -7\nquiet\n" +
          extra);
}

// The event blocks of a summary, in order.
std::vector<std::string> event_blocks(const std::string &summary) {
  std::vector<std::string> blocks;
  const std::string mark = "SIMULATION SUMMARY- EVENT";
  for (std::size_t at = summary.find(mark); at != std::string::npos;) {
    const std::size_t next = summary.find(mark, at + 1);
    const std::size_t end = next != std::string::npos ? next : summary.find("SIMULATION TOTALS");
    blocks.push_back(summary.substr(at, end == std::string::npos ? end : end - at));
    at = next;
  }
  return blocks;
}

void expect_event_balances(const std::vector<std::string> &blocks, double percent) {
  for (std::size_t k = 0; k < blocks.size(); k++) {
    SCOPED_TRACE("event " + std::to_string(k + 1));
    const std::string &b = blocks[k];
    EXPECT_LT(std::abs(number_after(b, "mass conservation error:")), percent);
    EXPECT_LT(std::abs(printed_event_error(b)), percent);
    EXPECT_GT(number_after(b, "Mass input + original mass:"), 100.0);
  }
}

// Runs the long-term project: `summary` gets its summary and `blocks` its
// event blocks, which must be three, each closing its balance.
void run_long_term(const std::string &weather, double ks, std::string &summary,
                   std::vector<std::string> &blocks, const std::string &extra = "") {
  write_long_term_project(weather, ks, extra);
  const tolva_test::exe_result run = tolva_test::run_tolva("p.prj");
  ASSERT_EQ(run.status, 0) << run.out;
  summary = tolva_test::read_file("run.sum");
  blocks = event_blocks(summary);
  ASSERT_EQ(blocks.size(), 3u) << summary;
  expect_event_balances(blocks, 0.01);
}

TEST_F(event_balance_run_test, long_term_run_of_three_events_balances_every_event_and_the_run) {
  std::string summary;
  std::vector<std::string> blocks;
  ASSERT_NO_FATAL_FAILURE(run_long_term(three_days_of_weather(0, 55), 0.3, summary, blocks));
  const double rain[3] = {300.0, 300.0, 300.0};  // 10 mm x 3 h, 15 mm x 2 h over 10,000 m2
  for (int k = 0; k < 3; k++)
    EXPECT_NEAR(
        number_after(blocks[static_cast<std::size_t>(k)], "volume of rainfall to overland:"),
        rain[k], 0.1);
  EXPECT_NEAR(number_after(summary, "Total amount of precip="), 900.0, 0.01);
  EXPECT_LT(std::abs(number_after(summary, "Overall mass balance error =")), 0.01);
  EXPECT_LT(std::abs(number_after(summary, "Mass balance error of surface components =")), 0.01);
}

TEST_F(event_balance_run_test, a_cold_storm_lies_as_snow_and_melts_off_in_the_warm_hours) {
  // 18 hours at -6.7 C, then 21 C on slow soils: the melt runs off.
  std::string summary;
  std::vector<std::string> blocks;
  ASSERT_NO_FATAL_FAILURE(run_long_term(three_days_of_weather(18, 70), 0.05, summary, blocks));

  // The first storm fell as snow: the rainfall step put it all in the packs.
  const double fell = number_after(blocks[0], "volume of rainfall to overland:");
  EXPECT_NEAR(fell, 300.0, 0.1);
  EXPECT_NEAR(number_after(blocks[0], "final volume of snow (cu. m):"), fell, 0.1);
  EXPECT_NE(blocks[0].find("YOU HAVE SNOW ACCUMULATION"), std::string::npos);
  EXPECT_NEAR(number_after(blocks[0], "volume of discharge:"), 0.0, 0.05);
  // Twelve warm hours before the second event melted part of it.
  const double left = number_after(blocks[1], "initial liquid-equiv. volume of snow:");
  EXPECT_GT(left, 10.0);
  EXPECT_LT(left, fell - 50.0);
  EXPECT_NEAR(number_after(blocks[2], "final volume of snow (cu. m):"), 0.0, 0.05);

  // The melt ran off before the second storm: the outlet flowed while the
  // hours between the storms were dry (decimal years, 1 March is day 61).
  std::istringstream rows(tolva_test::read_file("run.otl"));
  const double day1_end = 2000.0 + (61.0 + 18.0 / 24.0) / 366.0;
  const double day2_rain = 2000.0 + (62.0 + 6.0 / 24.0) / 366.0;
  double melt_peak = 0.0;
  for (double t = 0.0, q = 0.0; rows >> t >> q;)
    if (t > day1_end && t < day2_rain) melt_peak = std::max(melt_peak, q);
  EXPECT_GT(melt_peak, 1e-3);
  EXPECT_LT(std::abs(number_after(summary, "Overall mass balance error =")), 0.1);
  EXPECT_LT(std::abs(number_after(summary, "Mass balance error of surface components =")), 0.1);
  EXPECT_NEAR(number_after(summary, "Final volume of snow="), 0.0, 0.01);
}

TEST_F(event_balance_run_test, corrected_snowfall_is_precipitation_in_every_balance) {
  // A snow correction of 1.1 makes the cold storm's 300 m3 lie as 330 m3:
  // the 30 m3 the gauge missed are precipitation, not water from nowhere.
  std::string summary;
  std::vector<std::string> blocks;
  ASSERT_NO_FATAL_FAILURE(
      run_long_term(three_days_of_weather(18, 70), 0.05, summary, blocks, "nwsrfs_scf 1.1\n"));
  EXPECT_NEAR(number_after(blocks[0], "final volume of snow (cu. m):"), 330.0, 0.1);
  EXPECT_NEAR(number_after(blocks[0], "volume of rainfall to overland:"), 330.0, 0.1);
  EXPECT_NEAR(number_after(summary, "Total amount of precip="), 930.0, 0.1);
  EXPECT_LT(std::abs(number_after(summary, "Overall mass balance error =")), 0.1);
  EXPECT_LT(std::abs(number_after(summary, "Mass balance error of surface components =")), 0.1);
}

TEST_F(event_balance_run_test, snow_lying_at_the_start_counts_in_the_run_balance) {
  // 20 mm of water as snow on every cell from the start: 200 m3 that the
  // warm hours melt before the first storm.
  std::string summary;
  std::vector<std::string> blocks;
  ASSERT_NO_FATAL_FAILURE(
      run_long_term(three_days_of_weather(0, 55), 0.3, summary, blocks, "init_swe_depth 0.02\n"));
  EXPECT_NEAR(number_after(blocks[0], "initial liquid-equiv. volume of snow:"), 200.0, 80.0)
      << "part of it melted before the first storm";
  EXPECT_NEAR(number_after(summary, "Total amount of precip="), 900.0, 0.01);
  EXPECT_NEAR(number_after(summary, "Final volume of snow="), 0.0, 0.01);
  EXPECT_LT(std::abs(number_after(summary, "Overall mass balance error =")), 0.01);
  EXPECT_LT(std::abs(number_after(summary, "Mass balance error of surface components =")), 0.01);
}

// An aquifer under the long-term watershed whose water table stands 30 cm
// above the stream bed: the stream gains from it between the storms, and the
// groundwater steps come hourly until the first storm. Each storm's block
// counts the exchange of its own hours, so every event balance closes.
TEST_F(event_balance_run_test, streams_fed_by_the_aquifer_balance_every_event) {
  tolva_test::write_file("wt.asc", grid([](int i, int j) {
                           return 100.3 - 0.1 * (j - 0.5) + 0.05 * std::abs(i - 3);
                         }));
  tolva_test::write_file("bottom.asc", grid([](int, int) { return 90.0; }));
  tolva_test::write_file("bound.asc", grid([](int i, int) { return i == 3 ? 4.0 : 0.0; }, "%.0f"));
  std::string summary;
  std::vector<std::string> blocks;
  ASSERT_NO_FATAL_FAILURE(run_long_term(
      three_days_of_weather(0, 55), 0.3, summary, blocks,
      "water_table wt.asc\naquifer_bottom bottom.asc\ngw_simulation\ngw_boundfile bound.asc\n"
      "gw_unif_hycond 3.6\ngw_unif_porosity 0.2\ngw_relax_coeff 1.3\ngw_lsor_dir 1\n"
      "gw_lsor_con 0.0000001\ngw_timestep 3600\nk_river 0.5\nsingle_unsat_sat 0\n"));
  // The aquifer fed the stream in every event.
  for (const std::string &b : blocks) EXPECT_GT(number_after(b, "volume of gw to chan:"), 1.0) << b;
  EXPECT_GT(number_after(summary, "Total flux from gw to river="), 10.0);
  EXPECT_LT(std::abs(number_after(summary, "Overall mass balance error =")), 0.01);
}

// A tracer of `conc` g/m3 (10 unless given) in the precipitation: the
// cards and the mapping table that carry it over the land.
std::string tracer_cards(double conc = 10.0) {
  tolva_test::write_file("idx.asc", grid([](int, int) { return 1.0; }, "%.0f"));
  tolva_test::write_file("t.cmt",
                         "TOLVA_INDEX_MAP_TABLES\nINDEX_MAP idx.asc \"Tracer area\"\n"
                         "CONTAMINANT_TRANSPORT\nNUM_CONTAM 1\n"
                         "\"Tracer\" \"Tracer area\" \"tracer\"\n"
                         "PRECIP_CONC " +
                             std::to_string(conc) +
                             "\nPARTITION 0.0\nNUM_IDS 1\n"
                             "ID    DESCRIPTION" +
                             std::string(69, ' ') + "VALUES\n1     soil" + std::string(76, ' ') +
                             "0 0 0 0 0 0 0 0\n");
  return "mapping_table t.cmt\nov_con_trans\n";
}

// The number after `label` and the dots and blanks that follow it.
double dotted_after(const std::string &text, const std::string &label) {
  const std::size_t at = text.find(label);
  if (at == std::string::npos) return -1e300;
  const std::size_t start = text.find_first_not_of(" .", at + label.size());
  return std::stod(text.substr(start));
}

TEST_F(event_balance_run_test, a_tracer_in_the_snow_reaches_the_land_with_the_melt) {
  std::string summary;
  std::vector<std::string> blocks;
  const std::string cards = tracer_cards();
  ASSERT_NO_FATAL_FAILURE(
      run_long_term(three_days_of_weather(18, 70), 0.05, summary, blocks, cards));
  const std::size_t run = summary.find("Overland Transport Summaries");
  ASSERT_NE(run, std::string::npos) << summary;
  const std::string totals = summary.substr(run);
  // The tracer came down with the water that reached the ground: the rain of
  // the warm storms and the melt of the cold one, 900 m3 at 10 g/m3.
  EXPECT_NEAR(number_after(totals, "Precipitation mass gain"), 9.0, 0.01) << totals;
  EXPECT_LT(std::abs(number_after(totals, "Contam mass balance error")), 0.1) << totals;
  // While it lay as snow the land held none of it.
  const std::size_t first = blocks[0].find("Overland Contaminant Transport Summary");
  ASSERT_NE(first, std::string::npos);
  const std::string b0 = blocks[0].substr(first);
  EXPECT_NEAR(dotted_after(b0, "Precipitation gain"), 0.0, 0.005) << b0;
  for (const std::string &b : blocks) {
    EXPECT_LT(std::abs(dotted_after(b, "Dissolved mass balance error")), 0.1) << b;
  }
}

TEST_F(event_balance_run_test, rain_on_the_reservoir_brings_its_tracer) {
  write_project({90, true, tracer_cards() + "chan_con_trans\n"});
  // A reservoir full to 100.5 m floods its three cells, which take their rain.
  std::string chn = tolva_test::read_file("s.chn");
  chn.replace(chn.find("INITWSE 99.5"), 12, "INITWSE 100.5");
  tolva_test::write_file("s.chn", chn);
  const tolva_test::exe_result run = tolva_test::run_tolva("p.prj");
  ASSERT_EQ(run.status, 0) << run.out;
  const std::string summary = tolva_test::read_file("run.sum");
  const double lake_rain = number_after(summary, "volume precip to lake:");
  ASSERT_GT(lake_rain, 1.0) << summary;
  // The lake's own water balance counts the rain it took.
  EXPECT_LT(std::abs(number_after(summary, "Perennial lake mass bal error m^3=")), 0.05) << summary;
  const std::size_t lake = summary.find("Lake Contaminant Transport Summary");
  ASSERT_NE(lake, std::string::npos) << summary;
  const std::string lines = summary.substr(lake);
  // 10 g/m3 in the rain the lake took, kg (the lines round to 0.01 kg).
  EXPECT_NEAR(dotted_after(lines, "Precip"), lake_rain * 0.01, 0.006) << lines;
  EXPECT_GT(dotted_after(lines, "Precip"), 0.0) << lines;
  EXPECT_GT(dotted_after(lines, "Inflow"), 0.01) << lines;
  EXPECT_LT(std::abs(dotted_after(lines, "Dissolved mass balance error")), 0.1) << lines;
  const std::size_t chan = summary.find("Channel Contaminant Transport Summary");
  ASSERT_NE(chan, std::string::npos);
  EXPECT_LT(std::abs(dotted_after(summary.substr(chan), "Contam mass balance error")), 0.1);
}

TEST_F(event_balance_run_test, a_run_stopped_in_the_rain_counts_the_last_lateral_tracer_once) {
  // The stream takes rain water at 1 kg/m3 from the land up to the last
  // step: what the land gave is what the channel took, and the tracer is
  // held once.
  write_project({30, false, tracer_cards(1000.0) + "chan_con_trans\n"});
  const tolva_test::exe_result run = tolva_test::run_tolva("p.prj");
  ASSERT_EQ(run.status, 0) << run.out;
  const std::string summary = tolva_test::read_file("run.sum");
  const std::size_t land = summary.find("Overland Contaminant Transport Summary");
  const std::size_t chan = summary.find("Channel Contaminant Transport Summary");
  ASSERT_NE(land, std::string::npos) << summary;
  ASSERT_NE(chan, std::string::npos) << summary;
  const double given = dotted_after(summary.substr(land), "Lateral flow to streams");
  ASSERT_GT(given, 50.0);
  EXPECT_NEAR(dotted_after(summary.substr(chan), "Mass gain from overland"), given, 0.011);
  const std::size_t runs = summary.find("Overland Transport Summaries");
  ASSERT_NE(runs, std::string::npos);
  const std::string totals = summary.substr(runs);
  EXPECT_NEAR(number_after(totals, "Mass loss to stream"), given, 0.011);
  EXPECT_NEAR(number_after(totals, "Mass gain from overland"), given, 0.011);
  // Event: overland, channel; run: overland, channel, global.
  const std::size_t global = summary.find("Global Transport Summaries");
  ASSERT_NE(global, std::string::npos);
  EXPECT_LT(std::abs(number_after(summary.substr(global), "Contam mass balance error")), 0.001)
      << summary.substr(global);
  for (const char *label : {"Dissolved mass balance error", "Contam mass balance error"})
    EXPECT_LT(std::abs(dotted_after(summary.substr(land), label)), 0.001) << label;
}

// A 5 x 5 plane without streams, eroding three size classes, with a tracer
// of 10 g/m3 in the rain that binds to the fine sediment (coefficient kd)
// under 50 mm/h for `rain_minutes`, stopped after `minutes`.
void write_eroding_plane(const char *kd, int rain_minutes, int minutes) {
  const std::string header = "north: 50\nsouth: 0\neast: 50\nwest: 0\nrows: 5\ncols: 5\n";
  std::string idx = header;
  for (int r = 0; r < 5; r++) idx += "1 1 1 1 1\n";
  tolva_test::write_file("soils.idx", idx);
  const auto row = [](const char *id, const char *name, const char *values) {
    char text[256];
    std::snprintf(text, sizeof text, "%-6s%-80s%s\n", id, name, values);
    return std::string(text);
  };
  const auto size_class = [](const char *name, const char *values) {
    char text[128];
    std::snprintf(text, sizeof text, "%-40s%s\n", name, values);
    return std::string(text);
  };
  tolva_test::write_file(
      "t.cmt",
      "TOLVA_INDEX_MAP_TABLES\nINDEX_MAP soils.idx Soils\n"
      "INDEX_MAP soils.idx \"Tracer area\"\nCONTAMINANT_TRANSPORT\nNUM_CONTAM 1\n"
      "\"Tracer\" \"Tracer area\" \"tracer\"\nPRECIP_CONC 10.0\nPARTITION " +
          std::string(kd) + "\nNUM_IDS 1\n" + row("ID", "DESCRIPTION", "VALUES") +
          row("1", "soil", "0 0 0 0.01 0 0 0.5 0") +
          "SEDIMENTS\nNUM_SED 3\nclass  specific gravity, diameter (mm), binding, output\n" +
          size_class("Clay", "2.65 0.002 0.5 clay.out") +
          size_class("Silt", "2.65 0.03 0.5 silt.out") +
          size_class("Sand", "2.65 0.5 0.1 sand.out") +
          "SOIL_EROSION_PROPS Soils\nNUM_IDS 1\nNUM_SED 3\n" + row("ID", "DESCRIPTION", "VALUES") +
          row("1", "Silt loam", "60 2e-5 1.0 0 1.0 0.2 0.6 0.2"));
  std::string cards = tolva_test::plane_cards();
  for (const char *word : {"rain_intensity", "rain_duration", "tot_time", "timestep"})
    cards = tolva_test::without_card(cards, word);
  tolva_test::write_plane_project(
      cards + "rain_intensity 50\nrain_duration " + std::to_string(rain_minutes) + "\ntot_time " +
      std::to_string(minutes) +
      "\ntimestep 10\nmapping_table t.cmt\nsoil_erosion 1\n"
      "sand_size 0.0625\nsed_porosity 0.4\nwater_temp 20\noutlet_sed_flux sed.otl\n"
      "sediment_contam\nmixing_layer_depth 0.05\nov_con_trans\nquiet\n");
}

TEST_F(event_balance_run_test, a_plane_counts_the_tracer_its_sediment_carries_out) {
  // The tracer bound to the sediment leaves through the outlet; the water
  // gave it up to the sediment first, which its balance shows as a
  // negative sediment source, so the dissolved balance closes on its own
  // and the run's total output holds the dissolved and the attached mass.
  // Stopped in the rain, and after a short storm of strongly bound tracer
  // whose cells pass on more sediment than they hold.
  const struct {
    const char *kd;
    int rain, minutes;
  } cases[] = {{"500.0", 60, 90}, {"5000.0", 30, 150}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.kd);
    write_eroding_plane(c.kd, c.rain, c.minutes);
    const tolva_test::exe_result run = tolva_test::run_tolva("p.prj");
    ASSERT_EQ(run.status, 0) << run.out;
    const std::string summary = tolva_test::read_file("run.sum");
    const std::size_t land = summary.find("Overland Contaminant Transport Summary");
    ASSERT_NE(land, std::string::npos) << summary;
    const std::string event = summary.substr(land);
    const double attached = dotted_after(event, "Attached exiting outlet");
    const double dissolved = dotted_after(event, "Outlet flux");
    EXPECT_GT(attached, 0.1) << event;
    EXPECT_NEAR(dotted_after(event, "Sediment source"), -attached, 0.011) << event;
    EXPECT_LT(std::abs(dotted_after(event, "Dissolved mass balance error")), 0.001) << event;
    const std::size_t global = summary.find("Global Transport Summaries");
    ASSERT_NE(global, std::string::npos);
    const std::string totals = summary.substr(global);
    EXPECT_NEAR(number_after(totals, "Total mass out of system"), attached + dissolved, 0.011);
    // The rain's tracer (the line rounds to 0.01 kg).
    EXPECT_NEAR(number_after(totals, "Precipitation inputs"),
                10e-3 * 50e-3 * c.rain / 60.0 * 2500.0, 0.0051);
    EXPECT_LT(std::abs(number_after(totals, "Contam mass balance error")), 0.001) << totals;
  }
}

}  // namespace

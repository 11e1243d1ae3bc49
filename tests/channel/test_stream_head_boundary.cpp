// The stage imposed at the outlet of the small stream watershed: a depth
// series rising by 1 m over the hour of the run holds the outlet node at the
// series value of every channel step, as the node depths the program writes
// show, and the water the rising stage puts on the node is counted as given
// by the head boundary, so the balances close.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "exe_support.h"
#include "stream_watershed.h"
#include "test_support.h"

namespace {

class stream_head_boundary_test : public tolva_test::temp_dir_test {};

void replace_card(std::string &cards, const std::string &from, const std::string &to) {
  const std::size_t at = cards.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  cards.replace(at, from.size(), to);
}

double number_after(const std::string &text, const std::string &label) {
  const std::size_t at = text.find(label);
  return at == std::string::npos ? -1e300 : std::stod(text.substr(at + label.size()));
}

constexpr double start_depth = 0.2;  // m at 12:00
constexpr double rise = 1.0;         // m by 13:00
constexpr double run_minutes = 60.0;

// Trapezoid of the stream: 1 m bottom, side slopes 1:1; 10 m nodes.
double node_volume(double depth) {
  return 10.0 * (1.0 + depth) * depth;
}

TEST_F(stream_head_boundary_test, outlet_follows_a_rising_stage_series_every_channel_step) {
  chan_test::write_stream_watershed();
  tolva_test::write_file("stage.ts",
                         "TOLVA_TS\noutlet_stage\nABSOLUTE\n2000 3 1 12 0 0.2\n"
                         "2000 3 1 13 0 1.2\nEND_TS\n");
  tolva_test::write_file("nodes.loc", "1\n1 3\n");
  std::string cards = chan_test::stream_watershed_cards();
  // Thirty-second channel steps, each written to the node files.
  replace_card(cards, "timestep 5\n", "timestep 30\n");
  replace_card(cards, "hyd_freq 1\n", "hyd_freq 0.5\n");
  replace_card(cards, "rain_duration 120\n", "rain_duration 30\n");
  replace_card(cards, "TOLVAPROJECT\n", "TOLVAPROJECT\ntime_series_file stage.ts\n");
  cards +=
      "tot_time 60\nhead_bound\nbound_ts outlet_stage\nin_hyd_location nodes.loc\n"
      "out_hyd_location nodes.q\nout_dep_location nodes.d\n";
  tolva_test::write_file("p.prj", cards);
  const tolva_test::exe_result run = tolva_test::run_tolva("p.prj");
  ASSERT_EQ(run.status, 0) << run.out;

  std::istringstream rows(tolva_test::read_file("nodes.d"));
  double minutes = 0.0, depth = 0.0;
  int count = 0;
  while (rows >> minutes >> depth) {
    const double expected = start_depth + rise * minutes / run_minutes;
    EXPECT_NEAR(depth, expected, 2e-6) << "at minute " << minutes;
    count++;
  }
  EXPECT_EQ(count, 121);  // the start and every thirty seconds of the hour

  const std::string summary = tolva_test::read_file("run.sum");
  const double given = node_volume(start_depth + rise) - node_volume(start_depth);
  EXPECT_NEAR(number_after(summary, "Volume gained from specified head boundary:"), given, 0.01);
  EXPECT_NEAR(number_after(summary, "Volume from specified head (in):"), given, 0.1);
  EXPECT_LT(std::abs(number_after(summary, "Overall mass balance error =")), 0.01);
  EXPECT_LT(std::abs(number_after(summary, "mass conservation error:")), 0.01);
}

}  // namespace

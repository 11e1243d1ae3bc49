// The tolva program on a small watershed with a stream: a 3 x 3 grid of
// 10 m cells whose middle row is a one-link stream, under two hours of
// uniform rain on a soil that takes in almost nothing. The outlet reaches
// rain x area, and the run ends by itself once land and channel are drained.
// The same stream on dry land fed only by a point-source series: its water
// is in every balance and the outlet passes it on, also when the series
// feeds the outlet node that an imposed stage holds; a withdrawal series
// takes no more than the stream holds, nothing on dry land.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

#include "exe_support.h"
#include "stream_watershed.h"
#include "test_support.h"

namespace {

class channel_watershed_run_test : public tolva_test::temp_dir_test {};

void write_project() {
  chan_test::write_stream_watershed();
  tolva_test::write_file("p.prj", chan_test::stream_watershed_cards() + "tot_time 600\nqout_cfs\n");
}

double number_after(const std::string &text, const std::string &label) {
  const std::size_t at = text.find(label);
  return at == std::string::npos ? -1e300 : std::stod(text.substr(at + label.size()));
}

TEST_F(channel_watershed_run_test, outlet_reaches_rain_times_area_and_the_run_ends_when_drained) {
  write_project();
  const tolva_test::exe_result run = tolva_test::run_tolva("p.prj");
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("Rainfall for this event has ended.\n"), std::string::npos);

  // Discharge in cfs at the end of the rain, against 50 mm/h on 900 m2.
  std::istringstream rows(tolva_test::read_file("run.otl"));
  double minutes = 0.0, q = 0.0, q_end_of_rain = -1.0, last_minutes = 0.0;
  while (rows >> minutes >> q) {
    if (std::abs(minutes - 120.0) < 1e-9) q_end_of_rain = q;
    last_minutes = minutes;
  }
  const double expected = 50.0 / 1000.0 / 3600.0 * 900.0 * 35.3147;
  EXPECT_NEAR(q_end_of_rain, expected, 0.01 * expected);
  EXPECT_LT(last_minutes, 600.0);  // ended by the runoff test, not by the clock

  const std::string summary = tolva_test::read_file("run.sum");
  EXPECT_NE(summary.find("Rainfall for this event ended. Runoff is complete\n"), std::string::npos);
  const double rain = number_after(summary, "volume of rainfall to overland:");
  EXPECT_NEAR(rain, 90.0, 0.05);
  EXPECT_LT(number_after(summary, "final volume in channels (cu. m):"), 1e-4 * rain);
  EXPECT_LT(std::abs(number_after(summary, "Overall mass balance error =")), 0.01);
}

// The stream fed at its first node by a point-source series of 0.5 m3/s
// for the two hours of the run, under its two hours of rain or on dry land
// (a gauge event of zero depth).
void write_series_project(bool rain) {
  chan_test::write_stream_watershed();
  std::string chan = chan_test::stream_watershed_channel();
  chan.replace(chan.find("SIDE_SLOPE 1\n") + 13, 0, "POINTSOURCE inflow\n");
  tolva_test::write_file("s.chn", chan);
  tolva_test::write_file("q.ts",
                         "TOLVA_TS\ninflow\nRELATIVE\n0 0 0 0 0 0.5\n0 0 1 0 0 0.5\nEND_TS\n");
  tolva_test::write_file("rain.gag",
                         "EVENT \"dry\"\nNRGAG 1\nNRPDS 2\nCOORD 15 15 g\n"
                         "GAGES 2000 3 1 12 0 0.0\nGAGES 2000 3 1 14 0 0.0\n");
  std::string cards = chan_test::stream_watershed_cards();
  if (!rain) {
    for (const char *word :
         {"precip_unif", "rain_intensity", "rain_duration", "start_date", "start_time"}) {
      const std::size_t at = cards.find(std::string("\n") + word);
      cards.erase(at + 1, cards.find('\n', at + 1) - at);
    }
    cards += "precip_file rain.gag\n";
  }
  // A series must be known before the channel input names it.
  cards.replace(cards.find("chan_explic\n"), 0, "time_series_file q.ts\n");
  tolva_test::write_file("p.prj", cards + "tot_time 120\n");
}

TEST_F(channel_watershed_run_test, the_water_of_a_point_source_series_is_in_every_balance) {
  const double fed = 0.5 * 7200.0;  // m3
  for (const bool rain : {false, true}) {
    SCOPED_TRACE(rain ? "rain" : "dry land");
    write_series_project(rain);
    const tolva_test::exe_result run = tolva_test::run_tolva("p.prj");
    ASSERT_EQ(run.status, 0) << run.out;
    const std::string summary = tolva_test::read_file("run.sum");
    EXPECT_NEAR(number_after(summary, "volume of stream point sources:"), fed, 0.05);
    EXPECT_NEAR(number_after(summary, "Total channel point sources="), fed, 0.005);
    EXPECT_NEAR(number_after(summary, "Total amount of precip="), rain ? 90.0 : 0.0, 0.01);
    EXPECT_LT(std::abs(number_after(summary, "mass conservation error:")), 0.01);
    EXPECT_LT(std::abs(number_after(summary, "Overall mass balance error =")), 0.01);
    EXPECT_LT(std::abs(number_after(summary, "Mass balance error of surface components =")), 0.01);
    // A short stream on a 1 % bed passes a steady inflow on.
    std::istringstream rows(tolva_test::read_file("run.otl"));
    double minutes = 0.0, q = 0.0, last = -1.0;
    while (rows >> minutes >> q) last = q;
    EXPECT_NEAR(last, rain ? 0.5125 : 0.5, 0.005);
    if (rain) continue;
    // On dry land what came in left through the outlet or is held in the stream.
    const double out = number_after(summary, "volume of discharge:");
    const double held = number_after(summary, "final volume in channels (cu. m):");
    EXPECT_GT(held, 1.0);
    EXPECT_NEAR(out + held, fed, 1e-4 * fed);
    EXPECT_NEAR(number_after(summary, "Total amount of discharge=") +
                    number_after(summary, "Final volume in channels="),
                fed, 1e-4 * fed);
  }
}

}  // namespace

namespace {

// The series on the stream's outlet node, which a stage series holds 0.3 m
// deep, on dry land: the outlet passes the series' water on with what
// reaches the node from above, so the run passes 3600 m3 more than the
// stage alone does and holds the same water in the stream.
TEST_F(channel_watershed_run_test, a_point_source_series_on_a_staged_outlet_leaves_through_it) {
  double out[2] = {}, held[2] = {};
  for (const int fed : {0, 1}) {
    SCOPED_TRACE(fed ? "series of 0.5 m3/s" : "no series");
    write_series_project(false);
    std::string chan = tolva_test::read_file("s.chn");
    const std::size_t at = chan.find("POINTSOURCE inflow\n");
    ASSERT_NE(at, std::string::npos);
    chan.erase(at, 19);
    chan.replace(chan.find("NODE 3\n") + 7, 0, "POINTSOURCE inflow\n");
    tolva_test::write_file("s.chn", chan);
    tolva_test::write_file("q.ts", std::string("TOLVA_TS\ninflow\nRELATIVE\n0 0 0 0 0 ") +
                                       (fed ? "0.5" : "0.0") + "\n0 0 1 0 0 " +
                                       (fed ? "0.5" : "0.0") +
                                       "\nEND_TS\nTOLVA_TS\nstage\nRELATIVE\n0 0 0 0 0 0.3\n"
                                       "0 0 1 0 0 0.3\nEND_TS\n");
    tolva_test::write_file("p.prj",
                           tolva_test::read_file("p.prj") + "head_bound\nbound_ts stage\n");
    const tolva_test::exe_result run = tolva_test::run_tolva("p.prj");
    ASSERT_EQ(run.status, 0) << run.out;
    const std::string summary = tolva_test::read_file("run.sum");
    EXPECT_NEAR(number_after(summary, "Total channel point sources="), fed * 3600.0, 0.005);
    out[fed] = number_after(summary, "Total amount of discharge=");
    held[fed] = number_after(summary, "Final volume in channels=");
    EXPECT_LT(std::abs(number_after(summary, "mass conservation error:")), 0.01);
    EXPECT_LT(std::abs(number_after(summary, "Overall mass balance error =")), 0.01);
  }
  EXPECT_NEAR(out[1] - out[0], 3600.0, 0.36);
  EXPECT_NEAR(held[1], held[0], 0.01);
}

// A series that withdraws 0.01 m3/s from the stream on dry land finds
// nothing to take: the channel stays parked and the run goes to its end.
TEST_F(channel_watershed_run_test, a_withdrawal_series_leaves_a_dry_stream_parked) {
  write_series_project(false);
  tolva_test::write_file("q.ts",
                         "TOLVA_TS\ninflow\nRELATIVE\n0 0 0 0 0 -0.01\n0 0 1 0 0 -0.01\nEND_TS\n");
  const tolva_test::exe_result run = tolva_test::run_tolva("p.prj");
  ASSERT_EQ(run.status, 0) << run.out;
  const std::string summary = tolva_test::read_file("run.sum");
  EXPECT_EQ(number_after(summary, "Total channel point sources="), 0.0);
  EXPECT_EQ(number_after(summary, "Final volume in channels="), 0.0);
  EXPECT_LT(std::abs(number_after(summary, "Overall mass balance error =")), 0.01);
}

// Under the two hours of rain (90 m3) a series withdrawing 0.01 m3/s
// (72 m3) from the stream's first node takes what reaches it and no more:
// the run goes to its end, the point-source lines show the water taken,
// and the balances close on it.
TEST_F(channel_watershed_run_test, a_withdrawal_series_takes_no_more_than_the_stream_holds) {
  write_series_project(true);
  tolva_test::write_file("q.ts",
                         "TOLVA_TS\ninflow\nRELATIVE\n0 0 0 0 0 -0.01\n0 0 1 0 0 -0.01\nEND_TS\n");
  const tolva_test::exe_result run = tolva_test::run_tolva("p.prj");
  ASSERT_EQ(run.status, 0) << run.out;
  const std::string summary = tolva_test::read_file("run.sum");
  const double taken = -number_after(summary, "Total channel point sources=");
  EXPECT_GT(taken, 1.0);
  EXPECT_LT(taken, 72.0);
  EXPECT_NEAR(number_after(summary, "volume of stream point sources:"), -taken, 0.05);
  EXPECT_LT(number_after(summary, "Total amount of discharge=") + taken, 90.0);
  EXPECT_LT(std::abs(number_after(summary, "mass conservation error:")), 0.01);
  EXPECT_LT(std::abs(number_after(summary, "Overall mass balance error =")), 0.01);
}

}  // namespace

namespace {

// The stream of write_series_project fed by the channel point-source file
// instead of the series.
void write_point_file_project(bool rain, const std::string &points) {
  write_series_project(rain);
  std::string chan = tolva_test::read_file("s.chn");
  chan.erase(chan.find("POINTSOURCE inflow\n"), 19);
  tolva_test::write_file("s.chn", chan);
  tolva_test::write_file("pts.txt", points);
  tolva_test::write_file("p.prj", tolva_test::read_file("p.prj") + "chan_point_input pts.txt\n");
}

// A file that withdraws 0.01 m3/s (72 m3 in the two hours) at the stream's
// first node takes what reaches the node and no more, as the series does:
// nothing on dry land, less than the 90 m3 of rain under rain; the run goes
// to its end and the balances close on the water taken.
TEST_F(channel_watershed_run_test,
       a_withdrawal_in_the_point_file_takes_no_more_than_the_stream_holds) {
  for (const bool rain : {false, true}) {
    SCOPED_TRACE(rain ? "rain" : "dry land");
    write_point_file_project(rain, "NUMPT 1\nPOINT 1 1 -0.01\nNRPDS 0\n");
    const tolva_test::exe_result run = tolva_test::run_tolva("p.prj");
    ASSERT_EQ(run.status, 0) << run.out;
    const std::string summary = tolva_test::read_file("run.sum");
    const double taken = -number_after(summary, "Total channel point sources=");
    if (rain) {
      EXPECT_GT(taken, 1.0);
      EXPECT_LT(taken, 72.0);
      EXPECT_LT(number_after(summary, "Total amount of discharge=") + taken, 90.0);
      EXPECT_LT(std::abs(number_after(summary, "mass conservation error:")), 0.01);
    } else {
      EXPECT_EQ(taken, 0.0);
      EXPECT_EQ(number_after(summary, "Final volume in channels="), 0.0);
    }
    EXPECT_NEAR(number_after(summary, "volume of stream point sources:"), -taken, 0.05);
    EXPECT_LT(std::abs(number_after(summary, "Overall mass balance error =")), 0.01);
    EXPECT_LT(std::abs(number_after(summary, "Mass balance error of surface components =")), 0.01);
  }
}

}  // namespace

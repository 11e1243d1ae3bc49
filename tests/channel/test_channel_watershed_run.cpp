// The tolva program on a small watershed with a stream: a 3 x 3 grid of
// 10 m cells whose middle row is a one-link stream, under two hours of
// uniform rain on a soil that takes in almost nothing. The outlet reaches
// rain x area, and the run ends by itself once land and channel are drained.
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

}  // namespace

// The progress line: its two forms, when it is printed, quiet runs, and the
// channel extremes of "stream_info".
#include <string>

#include "output_fixture.h"

namespace {

using output_test::output_test_base;

// Captures what print_step_progress writes for a prepared state and checks the line, the flush
// counter and the channel extremes. SetUp makes the step count as routed by giving the overland
// time the same value as the simulation time; tests shift these times or set the quiet flags to
// silence the line.
class progress_test : public output_test_base {
 protected:
  // Event 2, 90.5 minutes in, 5 March 2011 14:30:15, 12.345 m3/s; the
  // overland routing ran in this step.
  void SetUp() override {
    output_test_base::SetUp();
    s->event_number = 2;
    s->elapsed_minutes = 90.5;
    s->cal_month = 3;
    s->cal_day = 5;
    s->cal_year = 2011;
    s->cal_hour = 14;
    s->cal_minute = 30;
    s->cal_second = 15;
    s->q_out = 12.345;
    s->sim_time = s->ov_last_time = 2455626.1;
  }
  std::string printed() {
    testing::internal::CaptureStdout();
    print_step_progress(*s);
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(progress_test, LineInCubicMetresOrFeet) {
  EXPECT_EQ(printed(), "event  2 elapsed time    90.50   3/05/2011 14:30:15 Qout=   12.35 cms\n");
  // 12.345 m3/s times about 35.3147 is 435.96 cubic feet per second, shown as 436.0 with one
  // decimal.
  s->qout_cfs = 1;
  EXPECT_EQ(printed(), "event  2 elapsed time    90.50   3/05/2011 14:30:15 Qout=     436.0 cfs\n");
}

TEST_F(progress_test, OnlyInRoutedStepsAndNeverWhenQuiet) {
  // Any difference from the simulation time means that overland routing did not run in this step.
  s->ov_last_time = s->sim_time - 1.0 / 2880.0;
  EXPECT_EQ(printed(), "");
  s->ov_last_time = s->sim_time;
  // With channel routing on, the channel time must match as well, so the line stays away until it
  // is set below.
  s->chan_routing_on = 1;
  EXPECT_EQ(printed(), "");
  s->chan_last_time = s->sim_time;
  EXPECT_NE(printed(), "");
  s->quiet = 1;
  s->run_params.stream_info = 1;
  s->flush_buffer_on = 1;
  EXPECT_EQ(printed(), "");
  // A quiet run returns before the flush count, while super_quiet silences the text and still
  // counts, as the next call shows.
  EXPECT_EQ(s->flush_counter, 0);
  s->quiet = 0;
  s->super_quiet = 1;
  EXPECT_EQ(printed(), "");
  EXPECT_EQ(s->flush_counter, 1);
}

TEST_F(progress_test, FlushCounterRestartsAtItsInterval) {
  s->flush_buffer_on = 1;
  s->flush_buffer = 3;
  // Seven calls make two full rounds of 3 and one more, hence the 1.
  for (int k = 0; k < 7; ++k) printed();
  EXPECT_EQ(s->flush_counter, 1);
}

TEST_F(progress_test, StreamExtremesSkipTheLastLinkAndKeepTheFirstTie) {
  s->super_quiet = 1;
  s->run_params.stream_info = 1;
  // The single link is also the last one, so no link is examined and the starting values remain.
  output_test::make_network(*s, 1, 2, 2);
  s->chan_last_time = s->sim_time;
  EXPECT_EQ(printed(), "");
  const stream_extremes &x = s->stream_info_extremes;
  EXPECT_EQ(x.max_depth_node, -1);
  EXPECT_DOUBLE_EQ(x.min_depth, 5000.0);
  EXPECT_DOUBLE_EQ(x.max_q, -5000.0);
}

TEST_F(progress_test, StreamExtremesOfTheExaminedLinks) {
  s->run_params.stream_info = 1;
  output_test::make_network(*s, 3, 2, 2);
  s->chan_routing_on = 0;
  channel_network &net = s->chan;
  // Depths 1, 2 on link 1 and 2, 1 on link 2; link 3 would hold the extremes.
  const double depths[3][3] = {{}, {0, 1, 2}, {0, 2, 1}};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 2; ++j) {
      // Link 3's depth of 50 and flow of -9 would win if it were examined; the flows on links 1
      // and 2 are 11, 12, 21 and 22.
      net.yp[j][i] = i == 3 ? 50.0 : depths[i][j];
      net.qp[j][i] = i == 3 ? -9.0 : 10.0 * i + j;
    }
  const std::string out = printed();
  EXPECT_NE(out.find("    ==> Max Yp (N 2, L 1) = 2.000000\n"
                     "    ==> Min Yp (N 1, L 1) = 1.000000\n"
                     "    ==> Max Qp (N 2, L 2) = 22.000000\n"
                     "    ==> Min Qp (N 1, L 1) = 11.000000\n"),
            std::string::npos);
}

}  // namespace

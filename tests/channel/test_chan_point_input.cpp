/*
 * Tests the reading of point sources on a channel, from the first source list through timed
 * changes to bad and missing files. set_up writes points.txt, runs setup_chan_point_input and
 * returns its output; q_at then reads a node's rate, and read_next sets the clock to
 * next_point_time before it calls read_chan_point_step. Tests that read several inputs clear
 * global_error, close chan_point_file and free the routing arrays between them, so one input does
 * not act on the next.
 */
#include <gtest/gtest.h>

#include <string>

#include "routing_fixture.h"

namespace {

using route_test::chain_shape;
using route_test::routing_test;

class point_input_test : public routing_test {
 protected:
  void SetUp() override {
    routing_test::SetUp();
    ASSERT_TRUE(build_chain(chain_shape{}));
  }
  std::string set_up(const std::string &text) {
    tolva_test::write_file("points.txt", text);
    testing::internal::CaptureStdout();
    setup_chan_point_input(*state, "points.txt");
    return testing::internal::GetCapturedStdout();
  }
  double q_at(int node, int link) const {
    // Nodes and links share one flat array: a link's nodes lie side by side, and the next link
    // starts node_stride entries further on.
    return state->chan_point_q[node + link * state->chan.node_stride];
  }
  // Moves the clock onto the next timed change and reads it.
  void read_next() {
    state->sim_time = state->next_point_time;
    read_chan_point_step(*state);
  }
};

TEST_F(point_input_test, timed_changes_replace_every_source_until_the_last) {
  const std::string out = set_up(
      "Channel sources of the test\nNUMPT 2\nPoint 2 1 0.5\nPOINT 2 1 0.25\n"
      "nrpds 2\nINPUT 98 1 2 3 4\n1.0 2.0\ninput 2005 6 7 8 9\n3.0 4.0\n");
  ASSERT_FALSE(failed()) << out;
  EXPECT_EQ(state->chan_point_on, 1);
  EXPECT_EQ(state->chan.chan_routing_active, 1);
  EXPECT_EQ(state->num_point_sources, 2);
  EXPECT_EQ(state->num_point_records, 2);
  EXPECT_DOUBLE_EQ(q_at(2, 1), 0.75) << "two sources on one node add up";
  EXPECT_DOUBLE_EQ(state->next_point_time, julian_date(1998, 1, 2, 3, 4, 0.0));
  read_next();
  // Each record gives one rate per source, and both sources sit on the same node: 1.0 + 2.0 = 3.0
  // replaces the 0.75. Had the rates been added on, 3.75 would stand here.
  EXPECT_DOUBLE_EQ(q_at(2, 1), 3.0);
  EXPECT_DOUBLE_EQ(state->next_point_time, julian_date(2005, 6, 7, 8, 9, 0.0));
  read_next();
  EXPECT_DOUBLE_EQ(q_at(2, 1), 7.0);
  EXPECT_EQ(state->next_point_time, 0.0) << "no change follows the last record";
  ASSERT_FALSE(failed());
}

TEST_F(point_input_test, without_timed_changes_the_head_values_stay) {
  set_up("NUMPT 1\nPOINT 3 1 1.5\nNRPDS 0\n");
  ASSERT_FALSE(failed());
  EXPECT_EQ(state->next_point_time, 0.0);
  for (int i = 0; i < 3; i++) step();
  EXPECT_DOUBLE_EQ(q_at(3, 1), 1.5);
  EXPECT_EQ(state->point_records_read, 0);
}

TEST_F(point_input_test, a_source_outside_the_network_stops_the_run) {
  // The first line names a link that the network lacks; the others lie past the last node and
  // before node 1, where numbering starts.
  for (const char *line : {"POINT 1 2 1.0", "POINT 21 1 1.0", "POINT 0 1 1.0"}) {
    SCOPED_TRACE(line);
    global_error = error_record{};
    state->chan_point_file.close();
    const std::string out = set_up(std::string("NUMPT 1\n") + line + "\nNRPDS 0\n");
    EXPECT_NE(out.find("which is not a node of the channel network"), std::string::npos) << out;
    EXPECT_EQ(global_error.error_flag, 1);
    free_chan_routing(*state);
  }
}

TEST_F(point_input_test, format_errors_and_missing_files) {
  struct row {
    const char *text;
    const char *message;
  };
  const row rows[] = {
      {"NUMPT 1\nPOINT 1 1", "Unexpected end of file in chan point data file.\n"},
      {"no card here\n", "Unexpected end of file in chan point data file.\n"},
      {"NUMPT 1\nPOINT 1 1 1.0\nNRPDS 1\nINPUT 2001 1 1",
       "\n last year 2001 last month 1 last day 1 last hour 0 last minute 0 \n"},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.text);
    global_error = error_record{};
    state->chan_point_file.close();
    free_chan_routing(*state);
    const std::string out = set_up(r.text);
    EXPECT_NE(out.find(r.message), std::string::npos) << out;
    EXPECT_EQ(global_error.error_flag, 1);
  }
  global_error = error_record{};
  state->chan_point_file.close();
  free_chan_routing(*state);
  // The rows above may have switched this on. Starting from 0, the later check shows that a
  // missing file leaves the sources off, and it does not count as a failure.
  state->chan_point_on = 0;
  testing::internal::CaptureStdout();
  setup_chan_point_input(*state, "missing.txt");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Can't open missing.txt to read channel point source input file \n"
                     "There will be no point inputs to the channel file \n"),
            std::string::npos)
      << out;
  EXPECT_EQ(state->chan_point_on, 0);
  EXPECT_FALSE(failed());
}

}  // namespace

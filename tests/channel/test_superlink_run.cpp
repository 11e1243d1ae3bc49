// The tolva program on a small watershed with storm sewers: a 3 x 3 grid of
// 10 m cells whose middle row is a one-link stream, under uniform rain on a
// soil that takes in almost nothing. Street inlets in the top and bottom rows
// feed two superlinks that discharge into the stream; they carry about a
// third of the runoff. The summary's balances close with water still in the
// pipes, and the pipe outputs hold what the run computed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "exe_support.h"
#include "stream_watershed.h"
#include "test_support.h"

namespace {

class superlink_run_test : public tolva_test::temp_dir_test {};

// A superlink of three 10 m pipes along row `row`, from an inlet
// superjunction at its west end with inlet nodes in the next two cells, to
// outlet superjunction 2 on channel node 3.
std::string row_superlink(int link, int row) {
  char text[1024];
  std::snprintf(text, sizeof text,
                "CONNECT %d %d 2\nSLINK %d 3\n"
                "NODE 1 101.1 98.0 0 0 %d 1 0 0\n"
                "NODE 2 101.0 97.8 0.5 1 %d 2 3.0 0.5\n"
                "NODE 3 100.9 97.6 0.5 1 %d 3 3.0 0.5\n"
                "NODE 4 100.5 97.4 0 0 2 3 0 0\n"
                "PIPE 1 1 0.3 0 0.02 0.013 10 0 0\n"
                "PIPE 2 1 0.3 0 0.02 0.013 10 0 0\n"
                "PIPE 3 1 0.3 0 0.02 0.013 10 0 0\n",
                link, link == 1 ? 1 : 3, link, row, row, row);
  return text;
}

void write_project(const std::string &extra_cards) {
  chan_test::write_stream_watershed();
  tolva_test::write_file("s.sl",
                         "SJUNC 1 101.1 98.0 1.0 1 1 1 3.0 0.5\n"
                         "SJUNC 2 100.5 97.0 1.0 999 1 3 0 0\n"
                         "SJUNC 3 101.1 98.0 1.0 1 3 1 3.0 0.5\n" +
                             row_superlink(1, 1) + row_superlink(2, 3));
  tolva_test::write_file("junctions.txt", "2\n1\n3\n");
  tolva_test::write_file("p.prj", chan_test::stream_watershed_cards() +
                                      "storm_sewer s.sl\npipe_flow pipe.flw\npipe_head pipe.hd\n"
                                      "superlink_junc_location junctions.txt\n"
                                      "superlink_junc_flow junctions.flw\n"
                                      "sig_outlet_hydro run6.otl\n" +
                                      extra_cards);
}

double number_after(const std::string &text, const std::string &label) {
  const std::size_t at = text.find(label);
  return at == std::string::npos ? -1e300 : std::stod(text.substr(at + label.size()));
}

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(superlink_run_test, the_balances_close_with_a_third_of_the_runoff_in_the_pipes) {
  // The run stops while it rains, with water in the pipes.
  write_project("tot_time 90\n");
  const tolva_test::exe_result run = tolva_test::run_tolva("p.prj");
  ASSERT_EQ(run.status, 0) << run.out;
  const std::string sum = tolva_test::read_file("run.sum");
  const double rain = number_after(sum, "volume of rainfall to overland:");
  const double discharge = number_after(sum, "volume of discharge:");
  const double captured = number_after(sum, "overland inputs to superlink:");
  const double drains = number_after(sum, "volume remaining in drains:");
  EXPECT_NEAR(rain, 50.0 / 1000.0 * 1.5 * 900.0, 0.05);
  EXPECT_GT(captured, 0.28 * discharge);
  EXPECT_LT(captured, 0.40 * discharge);
  EXPECT_GT(drains, 0.05);
  // rain = outlet + surface + channel + pipes + infiltration, at the
  // summary's precision, and to 0.01 percent in its balance lines.
  const double sum_out = discharge + number_after(sum, "volume remaining on surface:") +
                         number_after(sum, "final volume in channels (cu. m):") + drains +
                         number_after(sum, "volume of infiltrated water:");
  EXPECT_NEAR(sum_out, rain, 0.3);
  EXPECT_LT(std::fabs(number_after(sum, "mass conservation error:")), 0.01);
  EXPECT_LT(std::fabs(number_after(sum, "Overall mass balance error =")), 0.01);
  EXPECT_LT(std::fabs(number_after(sum, "Subsurface drain mass bal error m^3=")), 0.01);
  EXPECT_NEAR(number_after(sum, "Final volume in drains="), drains, 0.06);
  // Held at the start + into the pipes = out to the stream + still in them,
  // within the rounding of four printed values.
  EXPECT_NEAR(number_after(sum, "Initial volume in drains=") +
                  number_after(sum, "Volume of overland to subsurface drains"),
              number_after(sum, "Volume of subsurface drains to channels") +
                  number_after(sum, "Final volume in drains="),
              0.02);
  EXPECT_NE(
      sum.find("error of the superlink solver:                 0.0000 m3,   0.000000 percent"),
      std::string::npos);
  EXPECT_NE(sum.find("Error of the subsurface drain solver m^3=               0.0000\n"),
            std::string::npos);
}

TEST_F(superlink_run_test, the_stream_takes_all_the_rain_and_the_pipe_files_follow_the_run) {
  write_project("tot_time 600\n");
  const tolva_test::exe_result run = tolva_test::run_tolva("p.prj");
  ASSERT_EQ(run.status, 0) << run.out;
  // The pipes deliver into the stream: the outlet reaches rain x area.
  std::istringstream rows(tolva_test::read_file("run6.otl"));
  double minutes = 0.0, q = 0.0, q_end_of_rain = -1.0;
  int outputs = 0;
  while (rows >> minutes >> q) {
    if (std::abs(minutes - 120.0) < 1e-9) q_end_of_rain = q;
    outputs++;
  }
  const double expected = 50.0 / 1000.0 / 3600.0 * 900.0;
  EXPECT_NEAR(q_end_of_rain, expected, 0.01 * expected);
  const std::string sum = tolva_test::read_file("run.sum");
  EXPECT_NEAR(number_after(sum, "volume of superlink to channels:"),
              number_after(sum, "overland inputs to superlink:"), 0.05);
  EXPECT_NE(sum.find("Flows to/from selected superjunctions.\n"), std::string::npos);

  // One block per hydrograph row, one line per superlink: three pipes, four heads.
  for (const auto &[file, count] : {std::pair{"pipe.flw", 3}, std::pair{"pipe.hd", 4}}) {
    const std::vector<std::string> lines = lines_of(tolva_test::read_file(file));
    int blocks = 0, superlink_lines = 0;
    for (const std::string &line : lines) {
      if (line.rfind("TS    ", 0) == 0) blocks++;
      if (line.rfind(std::to_string(count) + "   1  ", 0) == 0) superlink_lines++;
    }
    EXPECT_EQ(blocks, outputs) << file;
    EXPECT_EQ(superlink_lines, 2 * outputs) << file;
  }
  // Heads at the hour stand above the pipe inverts; flows run downstream.
  const std::string heads = tolva_test::read_file("pipe.hd");
  const std::size_t hour = heads.find("TS    60\n");
  ASSERT_NE(hour, std::string::npos);
  std::istringstream head_line(heads.substr(hour + 9));
  int count = 0, one = 0;
  double h[4];
  head_line >> count;
  for (double &v : h) head_line >> one >> v;
  const double inverts[4] = {98.0, 97.8, 97.6, 97.4};
  for (int k = 0; k < 4; k++) EXPECT_GT(h[k], inverts[k]) << k;
  const std::string flows = tolva_test::read_file("pipe.flw");
  std::istringstream flow_line(flows.substr(flows.find("TS    60\n") + 9));
  double f[3];
  flow_line >> count;
  for (double &v : f) flow_line >> one >> v;
  EXPECT_GT(f[0], 0.0);
  EXPECT_GT(f[2], f[0]);  // the inlet nodes add their capture

  // The superjunction series: a row per hydrograph time; the inlets take water.
  const std::vector<std::string> series = lines_of(tolva_test::read_file("junctions.flw"));
  EXPECT_EQ(static_cast<int>(series.size()), outputs);
  std::istringstream mid(series[60]);
  double t = 0.0, inflow1 = 0.0, inflow3 = 0.0;
  mid >> t >> inflow1 >> inflow3;
  EXPECT_GT(inflow1, 0.0);
  EXPECT_GT(inflow3, 0.0);
  // superlink_flows.out: its header and one row per pipe step.
  const std::vector<std::string> calls = lines_of(tolva_test::read_file("superlink_flows.out"));
  ASSERT_GT(calls.size(), 100u);
  EXPECT_EQ(calls[0], "Call# VtoSL VtoTOLVA   QtoSL    QtoTOLVA ");
  EXPECT_EQ(calls[1].rfind("0 ", 0), 0u);
}

TEST_F(superlink_run_test, one_and_several_threads_write_the_same_run) {
  std::string outputs[2];
  for (int run = 0; run < 2; run++) {
    write_project(std::string("tot_time 60\nnum_threads ") + (run == 0 ? "1" : "4") + "\n");
    ASSERT_EQ(tolva_test::run_tolva("p.prj").status, 0);
    outputs[run] = tolva_test::read_file("run.otl") + tolva_test::read_file("pipe.flw") +
                   tolva_test::read_file("pipe.hd");
  }
  EXPECT_EQ(outputs[0], outputs[1]);
}

// Ground standing less than 2 m over a junction or a pipe node is warned of
// as the pipes are read; the summary lists each kind once, with how often it
// was given, and no longer says there were no warnings.
TEST_F(superlink_run_test, shallow_cover_warnings_stand_in_the_summary_list) {
  write_project("tot_time 30\n");
  std::string sl = tolva_test::read_file("s.sl");
  // Junction 3 with 1.5 m of cover, and node 2 of both superlinks with 1.2 m.
  for (const auto &[from, to] : {std::pair{"SJUNC 3 101.1 98.0", "SJUNC 3 99.5 98.0"},
                                 std::pair{"NODE 2 101.0 97.8", "NODE 2 99.0 97.8"}})
    for (std::size_t at = sl.find(from); at != std::string::npos; at = sl.find(from, at))
      sl.replace(at, std::string(from).size(), to);
  tolva_test::write_file("s.sl", sl);
  const tolva_test::exe_result run = tolva_test::run_tolva("p.prj");
  ASSERT_EQ(run.status, 0) << run.out;
  const char *const junction =
      "Warning: ground elevation less than 2.0m above node bottom. superjunction 3\n";
  const char *const node1 =
      "Warning: ground elevation less than 2.0m above node bottom. superlink 1, node 2\n";
  const char *const node2 =
      "Warning: ground elevation less than 2.0m above node bottom. superlink 2, node 2\n";
  for (const char *text : {junction, node1, node2})
    EXPECT_NE(run.out.find(text), std::string::npos) << text << run.out;
  const std::string sum = tolva_test::read_file("run.sum");
  const std::size_t list = sum.find("THE FOLLOWING WARNINGS ARE GIVEN:\n");
  ASSERT_NE(list, std::string::npos) << sum;
  const std::string block = sum.substr(list);
  EXPECT_NE(block.find(std::string("-") + junction), std::string::npos) << block;
  EXPECT_NE(block.find(std::string("-") + node1 +
                       " (given 2 times in this run, the first of them shown)\n"),
            std::string::npos)
      << block;
  EXPECT_EQ(block.find(node2), std::string::npos) << block;
  EXPECT_EQ(sum.find("No Warnings."), std::string::npos) << sum;
}

}  // namespace

// Tests of what the global searches share: the seed chain and the seed file
// in its three modes, the random parameter sets, the items of the input
// files, the start-up refusals, and the program's three search modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "exe_support.h"
#include "global_search_support.h"

namespace {

using tolva_test::linear_control;
using tolva_test::read_file;
using tolva_test::replaced;
using tolva_test::run_search;
using tolva_test::write_file;

class global_search_start : public tolva_test::global_search_test {};

// The recurrence from state 0 gives the published sequence of this
// linear congruential chain; each seed is minus half the state, truncated.
TEST_F(global_search_start, seed_chain_follows_its_recurrence) {
  const std::uint32_t states[] = {1013904223u, 1196435762u, 3519870697u, 2868466484u};
  std::uint32_t state = 0;
  for (const std::uint32_t expected : states) {
    const std::int32_t seed = chain_seed(&state);
    EXPECT_EQ(state, expected);
    EXPECT_EQ(seed, -static_cast<std::int32_t>(expected / 2));
  }
  state = 12345;  // 12345 x 1664525 + 1013904223 - 5 x 2^32 = 87628868
  EXPECT_EQ(chain_seed(&state), -43814434);
}

// The seed file in the three modes, a short file and a bad one.
TEST_F(global_search_start, seed_modes_write_read_or_leave_the_file) {
  std::vector<std::int32_t> chain;
  std::uint32_t state = 0;
  for (int i = 0; i < 3; i++) chain.push_back(chain_seed(&state));
  const struct {
    const char *mode;
    const char *file;  // the seed file before, null: none
    bool ok;
    std::vector<std::int32_t> seeds;  // the three seeds drawn
    const char *after;                // the seed file after, null: none
    const char *message;
  } rows[] = {
      {"Y", nullptr, true, chain, "-506952111\n-598217881\n-1759935348\n", ""},
      {"N", "-7\n12\n", true, {-7, 12, chain[2]}, "-7\n12\n", ""},
      {"no", nullptr, true, chain, nullptr, ""},
      {"N",
       "-7\nx7\n",
       false,
       {-7},
       "-7\nx7\n",
       "Error: in the file RandomNumberSeeds.prn, line 2: the seed \"x7\" is not a whole "
       "number.\n"},
      {"N",
       nullptr,
       false,
       {},
       nullptr,
       "Error: unable to open the seed file RandomNumberSeeds.prn.\n"},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(std::string(r.mode) + (r.file ? r.file : ""));
    std::filesystem::remove(seed_file_name);
    if (r.file != nullptr) write_file(seed_file_name, r.file);
    write_file("modes.in", std::string(r.mode) + "\n");
    global_search g;
    testing::internal::CaptureStdout();
    g.input.load("modes.in", "input file");
    bool ok = open_seed_file(g, "seed mode");
    std::vector<std::int32_t> seeds;
    for (int i = 0; i < 3 && ok; i++) {
      std::int32_t seed = 0;
      ok = next_seed(g, &seed);
      if (ok) seeds.push_back(seed);
    }
    g.seed_output.reset();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ok, r.ok);
    EXPECT_EQ(seeds, r.seeds);
    EXPECT_EQ(std::filesystem::exists(seed_file_name), r.after != nullptr);
    if (r.after != nullptr) {
      EXPECT_EQ(read_file(seed_file_name), r.after);
    }
    EXPECT_NE(out.find(r.message), std::string::npos) << out;
    EXPECT_NE(out.find("to recompute previously computed pre-inversion runs.\n\n"),
              std::string::npos);
  }
}

// a ordinary in -10..10, b "log" in 1..100, c tied to b (twice it), d fixed.
TEST_F(global_search_start, random_sets_are_uniform_in_linear_space) {
  std::string text = replaced(linear_control(), "2 3 1 0 1", "4 3 1 0 1");
  text = replaced(text, "b log factor 10 1 100 line 1.0 0.0 1\n",
                  "b log factor 10 1 100 line 1.0 0.0 1\n"
                  "c tied factor 20 1 1000 line 1.0 0.0 1\n"
                  "d fixed factor 7 0 10 line 1.0 0.0 1\n"
                  "c b\n");
  pest_control c;
  ASSERT_EQ(tolva_test::read_control_text(c, text), 0);
  count_param_kinds(c);
  set_tied_ratios(c);
  ASSERT_EQ(c.num_adjustable, 2);
  ASSERT_EQ(c.num_tied, 1);
  constexpr int draws = 4000;
  int b_above_10 = 0, a_below_0 = 0;
  std::uint32_t state = 2024;
  for (int i = 0; i < draws; i++) {
    std::int32_t seed = chain_seed(&state);
    const std::int32_t first = seed;
    ASSERT_EQ(random_start_params(c, &seed), 0);
    set_tied_values(c);
    const double a = c.params[1].value, b = std::pow(10.0, c.params[2].value);
    ASSERT_TRUE(a >= -10 && a <= 10 && b >= 1 && b <= 100) << a << " " << b;
    ASSERT_DOUBLE_EQ(c.params[3].value, 2.0 * b);
    ASSERT_EQ(c.params[4].value, 7.0);
    b_above_10 += b > 10;
    a_below_0 += a < 0;
    if (i == 0) {
      // A generated seed restarts the generator: the same seed, the same set.
      std::int32_t again = first;
      random_start_params(c, &again);
      EXPECT_EQ(c.params[1].value, a);
      EXPECT_EQ(std::pow(10.0, c.params[2].value), b);
    }
  }
  // Uniform between 1 and 100: 90 of 99 parts lie above 10 (a log-uniform
  // draw would give one half).
  EXPECT_NEAR(static_cast<double>(b_above_10) / draws, 90.0 / 99.0, 0.02);
  EXPECT_NEAR(static_cast<double>(a_below_0) / draws, 0.5, 0.03);
}

// Items missing, of the wrong kind or out of range: a message with the file,
// the line and the item, and status 1 before any model run.
TEST_F(global_search_start, input_items_are_checked) {
  const struct {
    tolva_test::search_entry entry;
    const char *file;
    const char *text;
    const char *message;
  } rows[] = {
      {trajectory_repulsion_main, "tr.in", "Y 777 5 3",
       "Error: the file tr.in ends before its number of CT runs with no improvement.\n"},
      {trajectory_repulsion_main, "tr.in", "Y 777\n0 3 5 0.01",
       "Error: in the file tr.in, line 2: the number of pre-inversion runs \"0\" is below 1.\n"},
      {trajectory_repulsion_main, "tr.in", "Y -5 3 3 5 0.01",
       "line 1: the random seed \"-5\" is not a whole number from 0 to 4294967295.\n"},
      {trajectory_repulsion_main, "tr.in", "N 5 3 3 5 0.01",
       "Error: unable to open the seed file RandomNumberSeeds.prn.\n"},
      {multistart_main, "ms.in", "12345 x",
       "line 1: the number of pre-inversion runs \"x\" is not a whole number.\n"},
      {multistart_main, "ms.in", "4294967296 2",
       "the random seed \"4294967296\" is not a whole number from 0 to 4294967295.\n"},
      {multistart_main, "ms.in", "1 -1", "the number of pre-inversion runs \"-1\" is below 0.\n"},
      {mlsl_main, "mlsl.in", "4 1.5 0.5 0.01 Y 99 3 5 5 5 0.01",
       "line 1: the reduction of the sample \"1.5\" lies outside 0 to 1.\n"},
      {mlsl_main, "mlsl.in", "4 0.5 0.5 0.01\nY\n99 3 5 5 5 abc",
       "line 3: the negligible improvement fraction \"abc\" is not a number.\n"},
      {mlsl_main, "mlsl.in", "4 0.5 0.5 0.01 Y 99 3 0 5 5 0.01",
       "the maximum number of local searches \"0\" is below 1.\n"},
      // 31 trail columns for each of 10^8 local searches.
      {mlsl_main, "mlsl.in", "4 0.5 0.5 0.01 Y 99 3 100000000 5 5 0.01",
       "Error: the file mlsl.in asks for more local searches than can be held.\n"},
      {trajectory_repulsion_main, "tr.in", "Y 7 100000000 100000000 5 0.01",
       "Error: the file tr.in asks for more local searches than can be held.\n"},
  };
  toolbox_command_run = [](const char *) {
    ADD_FAILURE() << "a model run";
    return 0;
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.text);
    std::filesystem::remove(seed_file_name);
    write_file(r.file, r.text);
    const tolva_test::search_run run = run_search(r.entry, {"-x", "case"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find(r.message), std::string::npos) << run.out;
    std::filesystem::remove(r.file);
  }
  const struct {
    tolva_test::search_entry entry;
    const char *message;
  } missing[] = {{multistart_main, "Error: unable to open the input file ms.in.\n"},
                 {trajectory_repulsion_main, "Error: unable to open the input file tr.in.\n"},
                 {mlsl_main, "Error: unable to open the input file mlsl.in.\n"}};
  for (const auto &m : missing) {
    const tolva_test::search_run run = run_search(m.entry, {"-x", "case"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find(m.message), std::string::npos) << run.out;
  }
}

// The refusals of the start-up, before any case file is written.
TEST_F(global_search_start, start_up_refusals) {
  write_file("ms.in", "1 2");
  write_file("tr.in", "Y 1 2 2 2 0.01");
  write_file("mlsl.in", "2 0.5 0.5 0.01 Y 1 2 2 2 2 0.01");
  const struct {
    tolva_test::search_entry entry;
    const char *name;
  } searches[] = {{multistart_main, "slm_qtp_ms1"},
                  {trajectory_repulsion_main, "slm_qtp_ms2"},
                  {mlsl_main, "slm_qtp_ms2"}};
  const struct {
    const char *fault;
    std::string control;
    std::string message;  // "%s" stands for the search's name
  } rows[] = {
      {"prediction", linear_control("prediction"),
       "\nCurrently, the %s does not support prediction capabilities.\n"
       "Please change the PESTMODE parameter in the input control\n"
       "file to 'estimation' and recommence execution of %s.\n\n"},
      {"nothing adjustable",
       replaced(replaced(linear_control(), "a none", "a fixed"), "b log", "b fixed"),
       "The number of adjustable model parameters is zero. \n"},
      {"outside its bounds", replaced(linear_control(), "1.5 -10 10", "11.5 -10 10"),
       "\nThe intial value for the following parameter is outside of its specified bounds: a"},
  };
  for (const auto &s : searches) {
    for (const auto &r : rows) {
      SCOPED_TRACE(std::string(s.name) + " " + r.fault);
      write_file("case.pst", r.control);
      std::string message = r.message;
      for (std::size_t at; (at = message.find("%s")) != std::string::npos;)
        message.replace(at, 2, s.name);
      const tolva_test::search_run run = run_search(s.entry, {"-x", "case"});
      EXPECT_EQ(run.status, 1);
      EXPECT_NE(run.out.find(message), std::string::npos) << run.out;
      EXPECT_FALSE(std::filesystem::exists("case.rec"));
    }
    const tolva_test::search_run run = run_search(s.entry, {"-x"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              "\nNo command line arguments.\n"
              "At the command prompt, please enter appropriate additional information.\n"
              "Review the TOLVA user's manual as needed.\n");
  }
}

// The program's modes, with the linear case's model as a script: each ends
// with status 0 and its record's report; without its input file, with 1.
TEST_F(global_search_start, program_modes_run_the_searches) {
  write_file("case.pst", replaced(linear_control(), "pre.bat post.bat", "pre.bat ./post.sh"));
  write_file("post.sh",
             "#!/bin/sh\nawk '{for (x = 1; x <= 3; x++) printf \"%.12e\\n\", $1 + $2 * x}' "
             "values.in > model.out\n");
  std::filesystem::permissions("post.sh", std::filesystem::perms::owner_all);
  write_file("ms.in", "7 1");
  write_file("tr.in", "Y 7 2 1 2 0.01");
  write_file("mlsl.in", "2 0.5 0.5 0.01 Y 7 1 2 2 2 0.01");
  const struct {
    const char *mode, *input, *record, *last_line;
  } rows[] = {
      {"-ms", "ms.in", "slm_qtp_ms1.rec", " Results of CT inversion run number 1 --->"},
      {"-tr", "tr.in", "slm_qtp_ms2.rec", "This value was obtained from inversion run number 1"},
      {"-mlsl", "mlsl.in", "slm_qtp_mlsl.rec",
       "Stopped because the maximum MLSL iterations, 1, to carry out were carried out"},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.mode);
    tolva_test::exe_result result = tolva_test::run_tolva(std::string(r.mode) + " case");
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_NE(read_file(r.record).find(r.last_line), std::string::npos) << read_file(r.record);
    std::filesystem::rename(r.input, "kept.in");
    result = tolva_test::run_tolva(std::string(r.mode) + " case");
    EXPECT_EQ(result.status, 1);
    std::filesystem::rename("kept.in", r.input);
  }
}

// The two-minimum case through the program's three modes from one seed:
// the best of the first sets lies in the basin of the local minimum, and
// each search still ends with the global one. A second run from the same
// seed writes the same seeds, starts, record and parameter file.
TEST_F(global_search_start, two_minima_through_the_program_from_one_seed) {
  tolva_test::write_two_minimum_case();
  // From state 3 the chain's first three sets (a, b) are about (1.75, 6.76),
  // (4.68, 1.62) and (9.16, 0.37): the first is the best (phi 3.69 against
  // 6.05 and 4.66) and the second lies on the same side of the ridge.
  write_file("ms.in", "3 3\n");
  write_file("tr.in", "Y 3 3 3 5 0.01\n");
  // alpha = sqrt(100 x 0.6 x ln 3 / 3) / sqrt(pi) = 2.64 with D = 3.
  write_file("mlsl.in", "3 1.0 0.6 0.5 Y 3 1 5 5 5 0.01\n");
  std::uint32_t state = 3;
  std::string seeds;
  for (int i = 0; i < 3; i++) seeds += std::to_string(chain_seed(&state)) + "\n";
  const struct {
    const char *mode, *record, *best_line;
  } rows[] = {
      {"-ms", "slm_qtp_ms1.rec", nullptr},
      {"-tr", "slm_qtp_ms2.rec", "This value was obtained from inversion run number 2\n"},
      {"-mlsl", "slm_qtp_mlsl.rec",
       "This value was obtained from reported inversion run number 2\n"},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.mode);
    std::vector<std::string> files[2];
    for (auto &kept : files) {
      const tolva_test::exe_result result = tolva_test::run_tolva(std::string(r.mode) + " case");
      ASSERT_EQ(result.status, 0) << result.out;
      kept = {read_file(r.record), read_file("case.par"), read_file(seed_file_name),
              std::string(r.mode) == "-ms" ? read_file("parameters.prn") : ""};
    }
    EXPECT_EQ(files[1], files[0]);
    EXPECT_EQ(files[0][2], seeds);
    const std::string &rec = files[0][0];
    const std::vector<tolva_test::search_result> results = tolva_test::search_results(rec);
    ASSERT_GE(results.size(), 2u) << rec;
    EXPECT_NEAR(results[0].start_a, 1.75, 0.01);
    EXPECT_NEAR(results[0].final_a, tolva_test::local_minimum_a, 0.01);
    EXPECT_NEAR(results[0].final_total, tolva_test::two_minimum_phi(tolva_test::local_minimum_a, 5),
                0.01);
    double best = results[0].final_total;
    for (const auto &s : results) best = std::min(best, s.final_total);
    EXPECT_LT(best, 1e-6);
    if (r.best_line != nullptr) {
      EXPECT_NE(rec.find(r.best_line), std::string::npos) << rec;
      const std::vector<double> reported = tolva_test::numbers_of(
          tolva_test::line_after(
              rec, "The global search process yielded a total objective function value of", 0),
          11);
      ASSERT_EQ(reported.size(), 1u);
      EXPECT_LT(reported[0], 1e-6);
    } else {
      // Multistart optimises every start in the order drawn: the third
      // start, past the ridge, reaches the global minimum.
      ASSERT_EQ(results.size(), 3u);
      EXPECT_NEAR(results[2].final_a, 8.0, 1e-3);
    }
  }
}

}  // namespace

// The toolbox calibrates the main example: the first two hours of
// examples/watershed, whose overland roughness of both land uses scales with
// one multiplier (the two Manning values are tied to it). Observations are
// the outlet hydrograph of a run at a known multiplier; the toolbox, started
// far from it, recovers it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "toolbox_support.h"

namespace {

using tolva_test::read_file;
using tolva_test::write_file;

constexpr double true_multiplier = 1.3;
constexpr double pasture_n = 0.08, forest_n = 0.2;  // the example's Manning values
constexpr int first_minute = 90, last_minute = 120, every = 5;

class slm_watershed_test : public tolva_test::toolbox_test {
 protected:
  // The example's inputs; the project runs two hours and takes its
  // replacement values from the toolbox, the table its two Manning values.
  void copy_example() {
    const std::filesystem::path from =
        std::filesystem::path(TOLVA_SOURCE_DIR) / "examples" / "watershed";
    for (const char *name : {"elev.asc", "mask.asc", "landuse.idx", "soils.idx", "storm.gag",
                             "streams.chn", "streams.gst"})
      std::filesystem::copy_file(from / name, name);
    std::string project =
        tolva_test::replaced(read_file(from / "watershed.prj"), "tot_time 480", "tot_time 120");
    project = tolva_test::replaced(project, "TOLVAPROJECT\n",
                                   "TOLVAPROJECT\nreplace_params tolva.in\n"
                                   "replace_vals values.in\n");
    write_file("watershed.prj", project);
    std::istringstream table(read_file(from / "tables.cmt"));
    std::string line, tables;
    while (std::getline(table, line)) {
      for (const auto &[use, key] : {std::pair{"Pasture", "[NPAST]"}, {"Forest", "[NFOR]"}})
        if (line.find(use) != std::string::npos) line = line.substr(0, line.rfind(' ') + 1) + key;
      tables += line + "\n";
    }
    write_file("tables.cmt", tables);
  }
  // The control file with the observations `q` at minutes 90, 95, ..., 120.
  std::string control(const std::vector<double> &q) const {
    std::ostringstream s;
    s << "pcf\n* control data\nnorestart estimation\n3 " << q.size()
      << " 1 0 1\n0 1 single point 1 0 0\n5.0 2.0 0.3 0.03 1\n3.0 3.0 0.001 0\n0.1 noaptmax\n"
         "10 1e-4 3 3 1e-4 2\n1 1 1\n0 0 1.1 0 0.5 watershed.prj\n"
         "* parameter groups\nrough relative 0.01 0.0 always_2 2.0 parabolic\n"
         "* parameter data\n"
         "RMULT none relative 1.8 0.3 5.0 rough 1.0 0.0 1\n"
         "NPAST tied relative "
      << 1.8 * pasture_n << " 0.01 1.0 rough 1.0 0.0 1\nNFOR tied relative " << 1.8 * forest_n
      << " 0.01 1.0 rough 1.0 0.0 1\nNPAST RMULT\nNFOR RMULT\n"
         "* observation groups\noutlet\n* observation data\n";
    s.precision(6);
    for (std::size_t i = 0; i < q.size(); i++)
      s << "q" << first_minute + every * i << " " << q[i] << " 1.0 outlet\n";
    s << "* model command line\npre.sh\n* model input/output\nhydro.ins out/watershed.otl\n";
    return s.str();
  }
  // The outlet discharges of out/watershed.otl at the observed minutes.
  static std::vector<double> observed_flows() {
    std::ifstream in("out/watershed.otl");
    std::vector<double> q;
    double minute = 0, flow = 0;
    while (in >> minute >> flow)
      if (minute >= first_minute - 1e-6 && minute <= last_minute + 1e-6) q.push_back(flow);
    return q;
  }
};

TEST_F(slm_watershed_test, recovers_a_roughness_multiplier) {
  copy_example();
  calib_model_runner = run_model;
  const int observations = (last_minute - first_minute) / every + 1;

  // The run at the known multiplier gives the observations.
  pest_control first;
  ASSERT_EQ(tolva_test::read_control_text(first, control(std::vector<double>(observations, 0.0))),
            0);  // writes "tolva.in"
  char values[120];
  std::snprintf(values, sizeof values, "%.7E %.7E %.7E ", true_multiplier,
                true_multiplier * pasture_n, true_multiplier * forest_n);
  write_file("values.in", values);
  testing::internal::CaptureStdout();
  run_model("watershed.prj", nullptr, "-slm");
  const std::string truth_run = testing::internal::GetCapturedStdout();
  const std::vector<double> q = observed_flows();
  ASSERT_EQ(static_cast<int>(q.size()), observations) << truth_run;
  ASSERT_GT(q.back(), 1.0);  // the peak has passed the outlet

  write_file("case.pst", control(q));
  // Line 19 of the hydrograph is minute 90; each row: time, then discharge.
  std::ostringstream instructions;
  instructions << "pif #\n";
  for (int m = first_minute; m <= last_minute; m += every)
    instructions << "l" << (m == first_minute ? m / every + 1 : 1) << " w w !q" << m << "!\n";
  write_file("hydro.ins", instructions.str());
  char program[] = "tolva", mode[] = "-slm", name[] = "case";
  char *argv[] = {program, mode, name, nullptr};
  testing::internal::CaptureStdout();
  const int status = slm_qtp_main(3, argv);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(status, 0) << out;

  double multiplier = 0, pasture = 0, forest = 0;
  std::FILE *par = std::fopen("case.par", "r");
  ASSERT_NE(par, nullptr);
  EXPECT_EQ(std::fscanf(par, "%lf %lf %lf", &multiplier, &pasture, &forest), 3);
  std::fclose(par);
  EXPECT_NEAR(multiplier, true_multiplier, 0.01 * true_multiplier) << read_file("case.rec");
  EXPECT_NEAR(pasture, multiplier * pasture_n, 1e-5);
  EXPECT_NEAR(forest, multiplier * forest_n, 1e-5);
  // The final run left the best values and its hydrograph behind.
  const std::vector<double> fitted = observed_flows();
  ASSERT_EQ(fitted.size(), q.size());
  for (std::size_t i = 0; i < q.size(); i++) EXPECT_NEAR(fitted[i], q[i], 0.02 + 0.01 * q[i]) << i;
  EXPECT_NE(read_file("case.rec").find("Optimization complete"), std::string::npos);
}

}  // namespace

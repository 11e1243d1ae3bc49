// The tolva program with the Sacramento sub-basin on the watershed example:
// its own balance lines close, all infiltration reaches it, the overall and
// event balances stay inside the one percent the summary promises, and with
// the land dry its outflow feeds the streams every hour.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "exe_support.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

const char *const sacramento_file =
    "TOLVA_SACRAMENTO\nuztwm 50\nuzfwm 40\nuzk 0.05\nzperc 40\nrexp 2\nlztwm 150\nlzfsm 30\n"
    "lzfpm 60\nlzsk 0.01\nlzpk 0.002\npfree 0.2\nuztwc 0.5\nuzfwc 0.5\nlztwc 0.5\nlzfsc 0.5\n"
    "lzfpc 0.5\nsaved 0\nnum_basins 1\n";

class sacramento_run_test : public tolva_test::temp_dir_test {
 protected:
  // The watershed example with the Sacramento model; `dry` replaces the
  // storm by a trace of rain that the soil takes at once.
  std::string run(bool dry) {
    const fs::path example = fs::path(TOLVA_SOURCE_DIR) / "examples" / "watershed";
    for (const auto &entry : fs::directory_iterator(example))
      if (entry.is_regular_file()) fs::copy_file(entry.path(), entry.path().filename());
    std::istringstream in(tolva_test::read_file("watershed.prj"));
    std::string line, project;
    while (std::getline(in, line)) {
      if (dry && line.rfind("precip_file", 0) == 0)
        line = "precip_unif\nrain_intensity 0.001\nrain_duration 60";
      if (dry && line == "rain_inv_distance") continue;
      project += line + "\n";
    }
    project += "sacramento sac.dat\ntopo_index\n";
    tolva_test::write_file("watershed.prj", project);
    tolva_test::write_file("sac.dat", sacramento_file);
    const tolva_test::exe_result r = tolva_test::run_tolva("watershed.prj");
    EXPECT_EQ(r.status, 0) << r.out;
    return tolva_test::read_file("out/watershed.sum");
  }
};

double number_after(const std::string &text, const std::string &label) {
  const std::size_t at = text.find(label);
  EXPECT_NE(at, std::string::npos) << label;
  return at == std::string::npos ? -1e300 : std::stod(text.substr(at + label.size()));
}

TEST_F(sacramento_run_test, the_summary_balances_close) {
  const std::string sum = run(false);
  // The model's own check.
  EXPECT_LT(std::abs(number_after(sum, "Sacramento simulation total residual water balance:")),
            1e-9);
  EXPECT_LT(std::abs(number_after(sum, "Residual (neg. means mass created (mm):")), 0.0005);
  const double initial = number_after(sum, "Initial volume=");
  const double et = number_after(sum, "Volume of ET=");
  const double precip = number_after(sum, "Volume of precip=");
  const double outflow = number_after(sum, "Volume of outflow=");
  const double final_volume = number_after(sum, "Final volume=");
  EXPECT_NEAR(final_volume - initial, precip - et - outflow, 0.2);
  EXPECT_GT(outflow, 0.1 * precip);
  // Everything the soil takes goes to the sub-basin.
  EXPECT_NEAR(precip, number_after(sum, "volume of infiltrated water:"), 0.2);
  // The streams pass on what they received.
  const double lateral = number_after(sum, "lateral flow into channel");
  EXPECT_NEAR(lateral,
              number_after(sum, "volume of discharge:") +
                  number_after(sum, "final volume in channels (cu. m):"),
              0.002 * lateral);
  // The outflow of the last hour is still on its way to the channels: the
  // balances stay within the one percent the note gives.
  EXPECT_LT(std::abs(number_after(sum, "mass conservation error:")), 1.0);
  EXPECT_LT(std::abs(number_after(sum, "Overall mass balance error =")), 1.0);
  EXPECT_NE(sum.find("*overall mass balance error will not be zero when using the Sacramento\n"),
            std::string::npos);
  EXPECT_EQ(sum.find("Total amount of exfiltration="), std::string::npos);
}

TEST_F(sacramento_run_test, with_dry_land_the_outflow_reaches_the_streams_every_hour) {
  const std::string sum = run(true);
  EXPECT_LT(number_after(sum, "volume remaining on surface:"), 1.0);
  std::istringstream rows(tolva_test::read_file("out/watershed.otl"));
  double minutes = 0.0, q = 0.0, last_q = 0.0;
  int rows_read = 0;
  while (rows >> minutes >> q) {
    ++rows_read;
    if (minutes >= 60.0) {
      EXPECT_GT(q, 0.1) << minutes;
    }
    last_q = q;
  }
  EXPECT_EQ(rows_read, 97);
  // Only the hour computed at the run's end has not reached the streams:
  // less than an hour at the last outflow rate.
  const double undelivered =
      number_after(sum, "Volume of outflow=") - number_after(sum, "lateral flow into channel");
  EXPECT_GT(undelivered, 0.0);
  EXPECT_LT(undelivered, 3600.0 * last_q);
}

}  // namespace

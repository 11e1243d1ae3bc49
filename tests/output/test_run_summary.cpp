// Tests of the run section of the summary file.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "output_fixture.h"

namespace {

using output_test::output_test_base;

class run_summary_test : public output_test_base {
 protected:
  void SetUp() override {
    output_test_base::SetUp();
    output_test::make_grid(*s, 2, 2, {}, 0.0, 0.0, 10.0);
    s->summary_file.open("run.sum", "w");
  }
  std::string section() {
    write_run_summary(*s);
    s->summary_file.close();
    return tolva_test::read_file("run.sum");
  }
};

TEST_F(run_summary_test, run_without_storage_or_input_prints_zero_errors) {
  const std::string text = section();
  EXPECT_EQ(s->run_mass_error, 0.0);
  EXPECT_NE(text.find("\n \nSIMULATION TOTALS\nGLOBAL MASS BALANCE CALCULATIONS \n"),
            std::string::npos);
  EXPECT_NE(text.find("Overall mass balance error =                              0.000000 "
                      "percent\n \n"),
            std::string::npos);
  EXPECT_NE(text.find("Mass balance error of surface components =                0.000000 "
                      "percent\n\n"),
            std::string::npos);
  EXPECT_EQ(text.find("nan"), std::string::npos);
}

TEST_F(run_summary_test, storages_and_fluxes_close_the_overall_balance) {
  for (int i = 1; i <= 4; ++i) s->ov_depth[i] = 0.01;  // 4 m3 left on 400 m2
  s->run_vol_surface_init = 2.0;
  s->run_rain_volume = 100.0;
  s->outlet_volume_run = 90.0;
  s->infil_volume_total = 7.0;  // 102 in, 101 out
  const std::string text = section();
  EXPECT_NEAR(s->run_mass_error, 1.0 * 100.0 / 102.0, 1e-12);
  for (const char *line : {"Initial volume on surface=                                2.00 \n",
                           "Final volume on surface=                                  4.00\n",
                           "Total amount of precip=                                 100.00\n",
                           "Total amount of discharge=                               90.00\n",
                           "Overall mass balance error =                              0.980392 "
                           "percent\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST_F(run_summary_test, two_events_sum_into_the_run_totals) {
  s->super_quiet = 1;
  s->long_term = 1;
  for (const double rain : {30.0, 50.0}) {
    s->event_rain_volume = rain;
    s->run_rain_volume += rain;  // the rain step keeps both totals
    s->event_finished = 1;
    finish_event(*s);
  }
  const std::string text = section();
  EXPECT_NE(text.find("EVENT 2\n"), std::string::npos);
  EXPECT_NE(text.find("Total amount of precip=                                  80.00\n"),
            std::string::npos);
}

}  // namespace

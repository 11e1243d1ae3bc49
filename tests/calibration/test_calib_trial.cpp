// Calibration trials of the real model in this process: the calibration
// results of every calibrating run, the rain intensity of an impervious
// plane recovered by SCE and by Monte Carlo, a thousand runs with flat
// resident memory, and twenty Monte Carlo runs of the program under valgrind.
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "calib_fixture.h"
#include "calibration/objective.h"
#include "driver/driver.h"
#include "exe_support.h"
#include "model/model_state.h"
#include "plane_project.h"

namespace {

using calib_test::calib_test_base;
using calib_test::contains;
using tolva_test::read_file;
using tolva_test::write_file;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

constexpr double true_intensity = 20.0;  // mm/h of the run the observations come from
constexpr double plane_area = 2500.0;    // 5 x 5 cells of 10 m, m2

// Silences the console while it lives (the runs print every step).
class quiet_console {
 public:
  quiet_console() {
    std::fflush(stdout);
    std::fflush(stderr);
    saved_out_ = ::dup(1);
    saved_err_ = ::dup(2);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::close(null);
  }
  ~quiet_console() {
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(saved_out_, 1);
    ::dup2(saved_err_, 2);
    ::close(saved_out_);
    ::close(saved_err_);
  }

 private:
  int saved_out_;
  int saved_err_;
};

// Resident memory of this process, bytes.
long resident_bytes() {
  std::ifstream in("/proc/self/statm");
  long pages = 0, resident = 0;
  in >> pages >> resident;
  return resident * ::sysconf(_SC_PAGESIZE);
}

// The plane project with the rain intensity as the replacement key [RAIN].
std::string plane_with_key(const std::string &cards) {
  return tolva_test::without_card(cards, "rain_intensity") + "rain_intensity [RAIN]\n";
}

class calib_trial_test : public calib_test_base {
 protected:
  void SetUp() override {
    calib_test_base::SetUp();
    calib_model_runner = run_model;
    write_file("params.in", "1\n[RAIN] \"%12.6lf\"\n");
  }
  void TearDown() override {
    calib_model_runner = nullptr;
    calib_test_base::TearDown();
  }
  // Runs p.prj once as a calibrating run; the record's outlet values.
  static void calibrating_run(double *peak, double *volume) {
    calib_results rec{};
    {
      quiet_console quiet;
      run_model("p.prj", &rec, "temp");
    }
    ASSERT_NE(rec.peak_series, nullptr);
    EXPECT_EQ(rec.num_values, 1);
    EXPECT_EQ(rec.num_locations, 1);
    *peak = rec.peak_series[1];
    *volume = rec.volume_series[1];
    free_vector(&rec.peak_series);
    free_vector(&rec.volume_series);
  }
  // Observations of the plane under the true intensity.
  static void write_observations(const std::string &cards) {
    tolva_test::write_plane_project(cards);
    double peak = 0, volume = 0;
    calibrating_run(&peak, &volume);
    char obs[128];
    std::snprintf(obs, sizeof obs, "1\n%.9g 1 %.9g 1\n", peak, volume);
    write_file("obs.txt", obs);
    tolva_test::write_plane_project(plane_with_key(cards));
    std::filesystem::remove("tolva_optim.out");
  }
};

// The optimisation output opens in every calibrating run; its event line
// needs the "optimize" card, the calibration results do not.
TEST_F(calib_trial_test, EveryCalibratingRunFillsItsResults) {
  for (const bool optimize : {false, true}) {
    SCOPED_TRACE(optimize ? "optimize" : "no optimize");
    std::string cards = tolva_test::plane_cards();
    if (optimize) cards += "optimize opt.out\n";
    tolva_test::write_plane_project(cards);
    double peak = 0, volume = 0;
    calibrating_run(&peak, &volume);
    // An impervious plane at equilibrium drains rain rate times area.
    EXPECT_NEAR(peak, true_intensity / 3.6e6 * plane_area, 1e-2 * peak);
    // One hour of rain: 50 m3, of which a little is still on the plane.
    EXPECT_GT(volume, 0.95 * 50.0);
    EXPECT_LE(volume, 50.0);
    const std::string optim = read_file(optimize ? "opt.out" : "tolva_optim.out");
    char line[64];
    std::snprintf(line, sizeof line, "1 %9.3lf %13.1lf\n", peak, volume);
    EXPECT_EQ(optim.rfind(line, 0) == 0, optimize) << optim;
  }
}

TEST_F(calib_trial_test, EventEndStoresEveryEventOfTheRecord) {
  double peaks[6], volumes[6];
  for (int i = 0; i < 6; ++i) peaks[i] = volumes[i] = -999.99;
  calib_results c{2, 1, peaks, volumes, nullptr, nullptr};
  auto s = std::make_unique<model_state>();
  s->calib_run = 1;
  s->calib = &c;
  for (int event = 1; event <= 2; ++event) {
    s->event_number = event;
    s->event_peak_q = 1.5 * event;
    s->outlet_volume_event = 100.0 * event;
    s->event_finished = 1;
    quiet_console quiet;
    finish_event(*s);
  }
  s->calib = nullptr;
  EXPECT_EQ(peaks[1], 1.5);
  EXPECT_EQ(volumes[1], 100.0);
  EXPECT_EQ(peaks[2], 3.0);
  EXPECT_EQ(volumes[2], 200.0);
}

TEST_F(calib_trial_test, SceRecoversTheRainIntensity) {
  write_observations(tolva_test::short_plane_cards());
  write_file("sce.in",
             "p.prj\nparams.in\nobs.txt\n"
             "1000 3 0.0001 2 1969 0 1\n"
             "0 0 0 0 0 0\n"
             "10 1 100\n");
  int ran = 0;
  {
    quiet_console quiet;
    ran = run_sce_mode(global_run_control, "sce.in");
  }
  ASSERT_EQ(ran, 1);
  // From the first trial on every written file carries the run number.
  std::istringstream best(read_file("0000_sce_best.out"));
  std::string heading;
  std::getline(best, heading);
  double intensity = 0.0;
  best >> intensity;
  EXPECT_NEAR(intensity, true_intensity, 0.01 * true_intensity) << heading;
  EXPECT_TRUE(contains(read_file("sce_output.out"), "FINAL PARAMETER ESTIMATE"));
}

TEST_F(calib_trial_test, MonteCarloFindsADrawNearTheRainIntensity) {
  write_observations(tolva_test::short_plane_cards());
  write_file("mc.in", "p.prj\nparams.in\nobs.txt\n1\n1 100\n");
  montecarlo mc(200, "mc.in", global_run_control);
  mc.seed_generator(2024);
  mc.objective = calib_run_model;
  {
    quiet_console quiet;
    ASSERT_EQ(mc.run(), 1);
    mc.report_best();
  }
  EXPECT_NEAR(mc.best[1], true_intensity, 0.05 * true_intensity);
  // One log row and one results row per draw.
  int log_lines = 0, result_lines = 0;
  for (char ch : read_file("0000_log_file_p0.log")) log_lines += ch == '\n';
  for (char ch : read_file("0000_results_all.out")) result_lines += ch == '\n';
  EXPECT_EQ(log_lines, 201);
  EXPECT_EQ(result_lines, 201);
  EXPECT_TRUE(std::filesystem::exists("0000_best.out"));
}

// Every run starts from a clean state and frees what it allocated: a
// thousand trials in one process keep resident memory flat and repeat their
// results. Under the sanitizers (whose allocator keeps freed memory in
// quarantine) fifty trials check the repetition only.
TEST_F(calib_trial_test, ThousandTrialsKeepMemoryFlat) {
  const int trials = sanitized ? 50 : 1000;
  tolva_test::write_plane_project(plane_with_key(tolva_test::short_plane_cards()));
  write_file("obs.txt", "1\n0.01 1 5 1\n");
  objective_eval evaluator;
  ASSERT_EQ(evaluator.read_observations("obs.txt"), 1);
  double params[2] = {0.0, 20.0};
  double first_cost = 0, first_peak = 0, first_volume = 0;
  long after_warm_up = 0, at_end = 0;
  {
    quiet_console quiet;
    for (int t = 1; t <= trials; ++t) {
      const double cost = calib_run_model("params.in", "p.prj", params, &evaluator, 1, "temp");
      evaluator.record_results(0, 1);
      if (t == 1) {
        first_cost = cost;
        first_peak = evaluator.stat_max_peak;
        first_volume = evaluator.stat_max_volume;
      }
      ASSERT_EQ(cost, first_cost) << t;
      ASSERT_EQ(evaluator.stat_max_peak, first_peak) << t;
      ASSERT_EQ(evaluator.stat_max_volume, first_volume) << t;
      if (t == trials / 10) after_warm_up = resident_bytes();
    }
    at_end = resident_bytes();
  }
  EXPECT_GT(first_peak, 0.0);
  EXPECT_LT(first_cost, stat_failure);
  if (!sanitized) {
    EXPECT_LT(at_end - after_warm_up, 1L << 20) << after_warm_up << " -> " << at_end;
  }
}

// Twenty trials of the program's Monte Carlo mode release all they allocate.
TEST_F(calib_trial_test, TwentyMonteCarloRunsLeakNothing) {
  if (const char *why = tolva_test::valgrind_unfit()) GTEST_SKIP() << why;
  tolva_test::write_plane_project(plane_with_key(tolva_test::short_plane_cards()));
  write_file("obs.txt", "1\n0.01 1 5 1\n");
  write_file("mc.in", "p.prj\nparams.in\nobs.txt\n1\n5 40\n");
  const auto result = tolva_test::run_tolva_under_valgrind("-m20 mc.in", "valgrind.log");
  const std::string log = read_file("valgrind.log");
  EXPECT_EQ(result.status, 0) << log;
  EXPECT_TRUE(contains(log, "ERROR SUMMARY: 0 errors")) << log;
  int rows = 0;
  for (char ch : read_file("0000_log_file_p0.log")) rows += ch == '\n';
  EXPECT_EQ(rows, 21);
}

}  // namespace

// The hourly step on a station table: one record and one "evap_out" line per
// model hour with the call count rising by one, the same lines on one and on
// several threads, an hour between two time steps taken at the first step
// past it, the end of the data inside and outside the last event, a
// START_DATE 100 hours into the data seeking its own record in each run of a
// batch, and the lakes' evaporation once per hour with the hour's weather.
#include <omp.h>

#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "hmet_fixture.h"
#include "overland/lake_fixture.h"

namespace {

constexpr double hour = 1.0 / 24.0;

// Air temperature of record k, deg F: every record its own.
int record_temp_f(int k) {
  return k % 2 == 0 ? 20 + k / 2 : 80 - k / 2;
}

double f_to_c(int f) {
  return (f - 32) * 0.5555555555555556;
}

// `hours` records from 2000-03-01 00:00, one per hour.
std::string station_hours(int hours, int wind_knots = 5, int humidity = 60) {
  std::string text;
  for (int k = 0; k < hours; k++) {
    const double jd = julian_date(2000, 3, 1, 0, 0, 0.0) + k * hour;
    int y, mo, d, h, mi;
    double sec;
    calendar_date(jd + 1e-6, &y, &mo, &d, &h, &mi, &sec);
    text += std::to_string(y) + " " + std::to_string(mo) + " " + std::to_string(d) + " " +
            std::to_string(h) + " 29.92 " + std::to_string(humidity) + " 30 " +
            std::to_string(wind_knots) + " " + std::to_string(record_temp_f(k)) + " 0 120.5\n";
  }
  return text;
}

// The per-cell arrays the hourly step's processes need.
void ready_for_hours(model_state &s) {
  const int n = s.num_cells;
  for (double **a : {&s.albedo, &s.ov_slope_x, &s.ov_slope_y, &s.ground_temp,
                     &s.surface_energy_residual, &s.pet_surface_rate, &s.pet_soil_rate, &s.swe,
                     &s.frozen_ground_index, &s.surface_moisture, &s.ground_elev})
    if (*a == nullptr) alloc_vector_named(a, n, "hourly array");
  for (int i = 1; i <= n; i++) {
    s.albedo[i] = 0.2;
    s.surface_moisture[i] = 0.25;
  }
  s.long_term = 1;
  s.latitude = 40.0;
  s.hmet_interval = hour;
}

class hydromet_step_test : public hmet_test::hmet_fixture {
 protected:
  std::vector<int> call_counts;   // hmet_call_count after each hourly step
  std::vector<int> record_hours;  // hours since 2000-03-01 of the record each loaded

  void SetUp() override {
    hmet_fixture::SetUp();
    make(1, 2);
  }
  void make(int rows, int cols) {
    s = meteo_test::make_grid(rows, cols, 100.0);
    ready_for_hours(*s);
  }
  // The set-up's first call on the table and the hourly clock at `start`.
  void start_at(const std::string &table, double start) {
    use_file(&model_state::hmet_zan_on, table);
    first_call();
    s->sim_start_time = s->sim_time = start;
    s->next_hmet_time = start;
    s->last_hmet_time = start - hour;
  }
  // Time steps of dt seconds in the time loop's order, until `steps` are
  // taken or the run ends; gives the console text.
  std::string run_steps(double dt, int steps) {
    model_state &m = *s;
    m.dt_seconds = dt;
    m.dt_days = dt / meteo_test::day_seconds;
    m.keep_running = 1;
    testing::internal::CaptureStdout();
    for (int k = 0; k <= steps && m.keep_running && !global_error.error_flag; k++) {
      advance_time(m);
      const double due = m.next_hmet_time;
      update_hydromet(m);
      if (m.next_hmet_time != due && m.next_hmet_time > 0.0) {
        call_counts.push_back(m.hmet_call_count);
        const double jd = julian_date(m.hmet_year, m.hmet_month, m.hmet_day, m.hmet_hour, 0, 0);
        record_hours.push_back(
            static_cast<int>(std::lround((jd - julian_date(2000, 3, 1, 0, 0, 0.0)) * 24.0)));
      }
    }
    return testing::internal::GetCapturedStdout();
  }
  std::vector<std::string> evap_lines() {
    s->evap_out_file.close();
    std::istringstream in(tolva_test::read_file("evap_out"));
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
  void open_evap_out() { ASSERT_TRUE(s->evap_out_file.open("evap_out", "w")); }
};

TEST_F(hydromet_step_test, each_hour_loads_its_record_and_writes_one_evap_out_line) {
  s->soil_moist_on = 1;
  open_evap_out();
  const double start = julian_date(2000, 3, 1, 0, 0, 0.0);
  start_at(station_hours(48), start);
  ASSERT_EQ(s->hmet_call_count, 2);
  const std::string console = run_steps(600.0, 48 * 6 - 1);
  ASSERT_FALSE(global_error.error_flag) << console;

  ASSERT_EQ(call_counts.size(), 48u);
  for (std::size_t k = 0; k < call_counts.size(); k++) {
    EXPECT_EQ(call_counts[k], 3 + static_cast<int>(k)) << "hour " << k;
    EXPECT_EQ(record_hours[k], static_cast<int>(k)) << "the record dated at the model hour";
  }
  const std::vector<std::string> lines = evap_lines();
  ASSERT_EQ(lines.size(), 48u);
  const std::regex number(" +-?[0-9]+\\.[0-9]{6}");
  const std::regex format("2000/3/[12]  [ 12][0-9]:00( +-?[0-9]+\\.[0-9]{6}){7}( +[0-9.]+){2}");
  for (int k = 0; k < 48; k++) {
    SCOPED_TRACE(k);
    const std::string &l = lines[static_cast<std::size_t>(k)];
    EXPECT_TRUE(std::regex_match(l, format)) << l;
    char date[40];
    std::snprintf(date, sizeof date, "2000/3/%d  %2d:00 ", 1 + k / 24, k % 24);
    EXPECT_EQ(l.rfind(date, 0), 0u) << l;
    std::istringstream fields(l.substr(std::string(date).size()));
    double v[9];
    for (double &x : v) fields >> x;
    EXPECT_NEAR(v[0], 0.25, 1e-6) << "mean surface moisture";
    EXPECT_NEAR(v[6], f_to_c(record_temp_f(k)), 1e-6) << "the hour's air temperature";
    EXPECT_DOUBLE_EQ(v[7], 999.99) << "no cell counted for the layers";
  }
  EXPECT_NE(console.find("2000/3/2 23:00 PET cm/h "), std::string::npos);
}

// The Sacramento sub-basin's demand is the hour's potential rate over the
// basin, in cm for the hour; by day it is positive.
TEST_F(hydromet_step_test, the_hour_gives_the_basin_its_potential_evapotranspiration) {
  const double start = julian_date(2000, 3, 1, 0, 0, 0.0);
  start_at(station_hours(48), start);
  const std::string console = run_steps(3600.0, 13);  // to noon
  ASSERT_FALSE(global_error.error_flag) << console;
  const double mean_cm = (s->pet_surface_rate[1] + s->pet_surface_rate[2]) / 2 * 3600.0;
  EXPECT_GT(mean_cm, 0.0);
  EXPECT_NEAR(s->basin_pet, mean_cm, 1e-12);
}

TEST_F(hydromet_step_test, one_and_several_threads_write_the_same_hours) {
  std::string text[2];
  std::vector<double> pet[2];
  const int threads[2] = {1, 4};
  for (int r = 0; r < 2; r++) {
    make(64, 64);  // above the size at which the cell loops share out
    s->soil_moist_on = 1;
    open_evap_out();
    omp_set_num_threads(threads[r]);
    start_at(station_hours(24), julian_date(2000, 3, 1, 0, 0, 0.0));
    run_steps(900.0, 24 * 4 - 1);
    omp_set_num_threads(omp_get_num_procs());
    s->evap_out_file.close();
    text[r] = tolva_test::read_file("evap_out");
    pet[r].assign(s->pet_surface_rate + 1, s->pet_surface_rate + 1 + s->num_cells);
  }
  EXPECT_EQ(std::count(text[0].begin(), text[0].end(), '\n'), 24);
  EXPECT_EQ(text[0], text[1]);
  EXPECT_EQ(pet[0], pet[1]);
}

TEST_F(hydromet_step_test, an_hour_between_two_steps_is_taken_at_the_first_step_past_it) {
  const double start = julian_date(2000, 3, 1, 0, 0, 0.0);
  start_at(station_hours(12), start);
  // 420 s steps reach the hours at 63, 126, 182, ... minutes; step 52 is 6 h 4 min.
  run_steps(420.0, 52);
  ASSERT_EQ(record_hours.size(), 7u);
  for (std::size_t k = 0; k < record_hours.size(); k++) EXPECT_EQ(record_hours[k], k);
  EXPECT_NEAR(s->next_hmet_time, start + 7 * hour, 1e-9) << "the hours keep their grid";
}

TEST_F(hydromet_step_test,
       end_of_the_data_parks_the_hours_in_the_last_event_and_ends_the_run_else) {
  const struct end_case {
    const char *what;
    int event_active, event_number, num_events;
    bool runs_on;
  } cases[] = {{"in the last event", 1, 2, 2, true},
               {"in an event before the last", 1, 1, 2, false},
               {"between events", 0, 2, 2, false}};
  for (const end_case &c : cases) {
    SCOPED_TRACE(c.what);
    make(1, 2);
    start_at(station_hours(6), julian_date(2000, 3, 1, 0, 0, 0.0));
    s->event_active = c.event_active;
    s->event_number = c.event_number;
    s->num_events = c.num_events;
    const std::string console = run_steps(600.0, 10 * 6);
    EXPECT_FALSE(global_error.error_flag) << console;
    EXPECT_EQ(record_hours.size(), 6u);
    const bool message =
        console.find("End of meteorology data reached.  TOLVA terminated\n") != std::string::npos;
    EXPECT_EQ(message, !c.runs_on) << console;
    EXPECT_EQ(s->keep_running, c.runs_on ? 1 : 0);
    if (c.runs_on) {
      EXPECT_EQ(s->next_hmet_time, -10.0);
      EXPECT_EQ(s->hmet_call_count, 2 + 6) << "no hour is loaded after the data";
      EXPECT_NEAR(s->hmet_air_temp, f_to_c(record_temp_f(5)), 1e-12) << "the last hour stays";
    } else {
      EXPECT_EQ(s->event_finished, c.event_active) << "an event ended by the data is closed";
      EXPECT_NEAR(s->sim_time, julian_date(2000, 3, 1, 6, 0, 0.0), 1e-9);
    }
    record_hours.clear();
    call_counts.clear();
  }
}

TEST_F(hydromet_step_test, a_start_date_100_hours_into_the_data_seeks_its_record_in_every_run) {
  // Two runs of one process, as a batch makes them: each seeks its start.
  for (int run = 1; run <= 2; run++) {
    SCOPED_TRACE(run);
    make(1, 2);
    start_at(station_hours(150), julian_date(2000, 3, 5, 4, 0, 0.0));
    s->hmet_start_mode = 1;
    run_steps(600.0, 3 * 6 - 1);
    ASSERT_FALSE(global_error.error_flag);
    ASSERT_EQ(record_hours.size(), 3u);
    for (int k = 0; k < 3; k++) EXPECT_EQ(record_hours[static_cast<std::size_t>(k)], 100 + k);
    EXPECT_NEAR(s->hmet_air_temp, f_to_c(record_temp_f(102)), 1e-12);
    EXPECT_EQ(s->hmet_call_count, 2 + 3);
    record_hours.clear();
    call_counts.clear();
  }
}

TEST_F(hydromet_step_test, lakes_evaporate_once_per_hour_with_the_hours_weather) {
  // Three hours at 6 knots, 50 % and 68 F.
  std::string table;
  for (int h = 0; h < 3; h++) table += "2000 3 1 " + std::to_string(h) + " 29.92 50 30 6 68 0 0\n";
  struct run_case {
    int long_term, lakes_on;
    int hours_run;  // hourly steps expected
  } cases[] = {{1, 1, 3}, {1, 0, 3}, {0, 1, 0}};
  for (const run_case &c : cases) {
    SCOPED_TRACE(c.long_term * 10 + c.lakes_on);
    lake_test::one_lake f;
    model_state &m = *f.state;
    ready_for_hours(m);
    m.long_term = c.long_term;
    m.lakes_on = c.lakes_on;
    f.volume[1] = f.prev[1] = 50.0;  // one cell at level 10.5, 100 m2
    tolva_test::write_file("lake_hmet.txt", table);
    ASSERT_TRUE(m.hmet_input_file.open("lake_hmet.txt", "r"));
    m.hmet_zan_on = 1;
    m.hmet_call_count = 1;
    testing::internal::CaptureStdout();
    read_hmet(m);
    m.hmet_call_count = 2;
    const double start = julian_date(2000, 3, 1, 0, 0, 0.0);
    m.time_eps = 0.01 / meteo_test::day_seconds;
    m.next_hmet_time = start;
    m.last_hmet_time = start - hour;
    for (int k = 0; k < 18; k++) {
      m.sim_time = start + k * 600.0 / meteo_test::day_seconds;
      update_hydromet(m);
    }
    testing::internal::GetCapturedStdout();
    // One hour from 100 m2 by Harbeck's formula with the tabled 23.39 hPa at
    // 20 C and 6 knots (3.0867 m/s): 0.291 x 100^-0.05 x 3.0867 x 11.695 mm/day.
    const double e = 8.344e-3 / 24.0 * 100.0;
    EXPECT_NEAR(m.lake_evap_total, c.lakes_on && c.long_term ? 3 * e : 0.0, 0.03 * e);
    EXPECT_NEAR(f.volume[1], 50.0 - m.lake_evap_total, 1e-12);
    EXPECT_NEAR(f.elev[1], 10.5 - m.lake_evap_total / 100.0, 1e-12) << "the extent follows";
    EXPECT_EQ(m.hmet_call_count, 2 + c.hours_run);
  }
}

}  // namespace

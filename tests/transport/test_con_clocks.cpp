// Constituent clocks and the pending-mass rule: a clock is due once the model
// time has reached it; a pending amount is spread over its process's window;
// a stretched kinetics clock decays every second interval and applies its
// mass in halves; a switched-off step neither runs nor moves its clocks; the
// clock move at an event end starts the next interval at the event start.
#include <cmath>

#include "con_fixture.h"

namespace {

using con_test::con_test_base;
using con_test::day;
using con_test::t0;

TEST(con_clock, DueOnceTheModelTimeHasReachedIt) {
  const double eps = 0.01 / day;
  struct due_case {
    const char *what;
    double next_after_now;  // s
    bool due;
  } cases[] = {{"exactly now", 0.0, true},
               {"within the tolerance", 0.5 * 0.01, true},
               {"passed half a step ago", -30.0, true},
               {"passed a day ago", -day, true},
               {"one step ahead", 60.0, false},
               {"just outside the tolerance", 2.0 * 0.01, false}};
  for (const due_case &c : cases) {
    SCOPED_TRACE(c.what);
    con_clock k;
    k.next = t0 + c.next_after_now / day;
    EXPECT_EQ(con_clock_due(k, t0, eps), c.due);
  }
}

TEST(con_clock, PendingAmountsSpreadOverTheirWindow) {
  struct scale_case {
    double dt, remaining, amount, tolerance, applied;
  } cases[] = {{60.0, 60.0, 12.0, 0.5, 12.0},    // the same interval: all of it
               {60.0, 120.0, 12.0, 0.5, 6.0},    // half the window
               {60.0, 60.3, 12.0, 0.5, 12.0},    // within the tolerance
               {60.0, 30.0, 12.0, 0.5, 12.0},    // a window shorter than the interval
               {60.0, 240.0, -8.0, 0.5, -2.0}};  // gains and losses alike
  for (const scale_case &c : cases)
    EXPECT_DOUBLE_EQ(scale_to_substep(c.dt, c.remaining, c.amount, c.tolerance), c.applied);
}

class con_clock_test : public con_test_base {};

TEST_F(con_clock_test, StretchedKineticsDecayEverySecondIntervalInHalves) {
  make_cells(1, 1, 0.2, 60.0);
  model_state &s = *state;
  s.kinetics_timestep_factor = 2.0;
  const double k = 1e-4;  // 1/s
  s.con_ov_decay.row(1)[1] = k;
  put_mass(1, 1000.0);
  double decayed[5] = {};
  double runs[5] = {};
  for (int n = 1; n <= 4; ++n) {
    const double before = s.ov_con_mass[1][1];
    const double last = s.con.ov_decay_clock.last;
    step();
    decayed[n] = before - s.ov_con_mass[1][1];
    runs[n] = s.con.ov_decay_clock.last != last ? 1.0 : 0.0;
  }
  // Runs at steps 1 and 3; step 3's two intervals of decay go out in halves.
  EXPECT_EQ(runs[1], 1.0);
  EXPECT_EQ(runs[2], 0.0);
  EXPECT_EQ(runs[3], 1.0);
  EXPECT_EQ(runs[4], 0.0);
  EXPECT_NEAR(decayed[1], 1000.0 * k * 60.0, 1e-6 * decayed[1]);
  EXPECT_DOUBLE_EQ(decayed[2], 0.0);
  const double m2 = 1000.0 - decayed[1];
  EXPECT_NEAR(decayed[3], 0.5 * m2 * k * 120.0, 1e-6 * decayed[3]);
  EXPECT_NEAR(decayed[4], decayed[3], 1e-9 * decayed[3]);
}

TEST_F(con_clock_test, SwitchedOffStepsNeitherRunNorMoveTheirClocks) {
  make_cells(1, 2, 0.1, 60.0);
  model_state &s = *state;
  s.con_ov_decay.row(1)[1] = 1e-3;
  s.ov_qx[1] = 0.01;
  put_mass(1, 50.0);
  s.ov_con_trans = 0;
  const double next = s.con.ov_transport_clock.next, last = s.con.ov_transport_clock.last;
  const double decay_next = s.con.ov_decay_clock.next;
  for (int n = 0; n < 3; ++n) step();
  s.sim_time += s.dt_days;
  soil_contam_step(s);
  channel_contam_processes(s);
  channel_contam_transport(s);
  EXPECT_DOUBLE_EQ(s.ov_con_mass[1][1], 50.0);
  EXPECT_DOUBLE_EQ(s.ov_con_mass[1][2], 0.0);
  EXPECT_EQ(s.con.ov_transport_clock.next, next);
  EXPECT_EQ(s.con.ov_transport_clock.last, last);
  EXPECT_EQ(s.con.ov_decay_clock.next, decay_next);
  EXPECT_EQ(s.con.soil_con_clock.last, 0.0);
  EXPECT_EQ(s.con.chan_transport_clock.last, 0.0);
}

TEST_F(con_clock_test, PassedClockFiresAtTheFirstStepPastIt) {
  make_cells(1, 2, 0.1, 60.0);
  model_state &s = *state;
  s.ov_qx[1] = 0.001;  // m3/s into the second cell
  put_mass(1, 50.0);
  // The hydrology moved the transport clock half a step out of turn.
  s.con.ov_transport_clock.next = t0 + 1.5 * s.dt_days;
  step();
  EXPECT_DOUBLE_EQ(s.ov_con_mass[1][2], 0.0);
  step();
  // Two steps' worth of flow at about 5 g/m3 moved, over the transport's
  // interval (one step's would be 0.3 g).
  EXPECT_NEAR(s.ov_con_mass[1][2], 0.001 * 5.0 * 120.0, 0.05);
  EXPECT_NEAR(s.con.ov_transport_clock.last, s.sim_time, 1e-12);
}

TEST_F(con_clock_test, EventEndStartsTheNextIntervalAtTheEventStart) {
  make_cells(1, 1, 0.1, 60.0);
  model_state &s = *state;
  step();
  // The next event starts a day later; the overland step will wait for it.
  const double t = s.sim_time + 1.0;
  s.ov_next_time = t;
  s.ov_last_time = t - s.ov_dt_days;
  s.inf_next_time = t + s.ov_dt_days;
  move_constituent_clocks(s, t, false);
  const constituent_state &c = s.con;
  EXPECT_DOUBLE_EQ(c.ov_transport_clock.next, t);
  EXPECT_DOUBLE_EQ(c.ov_transport_clock.last, s.ov_last_time);
  for (const con_clock *k : {&c.ov_rain_clock, &c.ov_decay_clock, &c.ov_soil_exch_clock,
                             &c.ov_outlet_clock, &c.ov_infil_clock})
    EXPECT_DOUBLE_EQ(k->last, s.ov_last_time);
  s.sim_time = t;
  overland_contam_transport(s);
  EXPECT_NEAR(c.ov_transport_clock.elapsed, 60.0, 1e-3);  // not the day of the gap
}

}  // namespace

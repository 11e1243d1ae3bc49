// Per-cell sources and overland pumps: point sources add rate x step / area
// (head-boundary cells book it instead) and pull the waiting clocks forward;
// pumps take at most the water of their cell and book what they take.
#include "overland/overland.h"

#include <memory>

#include "overland/overland_schemes.h"
#include "overland_fixture.h"

namespace {

using overland_test::make_plane;
using overland_test::plane_case;

class cell_sources_test : public overland_test::overland_test_base {};

constexpr double day = 86400.0;

std::unique_ptr<model_state> make_sources() {
  plane_case p;
  p.rows = 1;
  p.cols = 3;
  auto s = make_plane(p);
  s->ov_con_trans = 1;
  s->ov_point_source_on = 1;
  s->ov_point_rate = overland_test::vec(3, "ov_point_rate");
  s->sim_time = 10.0;
  s->con.ov_transport_clock.last = 10.0 - 60.0 / day;
  s->con.ov_transport_clock.next = 10.0;
  s->ov_dt_days = 30.0 / day;
  return s;
}

TEST_F(cell_sources_test, PointSourcesAddRateTimesStepOverTheArea) {
  auto s = make_sources();
  s->ov_boundary_on = 1;
  s->boundary_type = overland_test::ivec(3, "boundary_type");
  s->boundary_type[2] = 3;  // a head-boundary cell keeps its depth
  s->ov_point_rate[1] = 0.01;
  s->ov_point_rate[2] = 0.02;
  s->ov_depth[2] = 0.05;
  apply_cell_sources(*s);
  const double area = s->cell_size * s->cell_size;
  // The step comes from Julian dates: 60 s within about 1e-10 s.
  EXPECT_NEAR(s->ov_depth[1], 0.01 * 60.0 / area, 1e-12);
  EXPECT_EQ(s->ov_depth[2], 0.05);
  EXPECT_EQ(s->ov_depth[3], 0.0);
  EXPECT_NEAR(s->head_bound_loss_volume, 0.02 * 60.0, 1e-9);
  EXPECT_NEAR(s->ov_point_volume, 0.03 * 60.0, 1e-9);
  EXPECT_NEAR(s->ov_point_event_volume, 0.03 * 60.0, 1e-9);
}

TEST_F(cell_sources_test, PointSourcesActOnlyWhenOnAndDue) {
  struct due_case {
    const char *name;
    int constituents;
    double next_in_seconds;  // constituent clock due time after sim_time
    bool adds;
  };
  const due_case cases[] = {
      {"due now", 1, 0.0, true},
      {"due time passed", 1, -300.0, true},
      {"due later", 1, 60.0, false},
      {"no overland constituents", 0, 0.0, false},
  };
  for (const due_case &c : cases) {
    SCOPED_TRACE(c.name);
    auto s = make_sources();
    s->ov_con_trans = c.constituents;
    s->time_eps = 0.01 / day;
    s->con.ov_transport_clock.next = s->sim_time + c.next_in_seconds / day;
    s->ov_point_rate[1] = 0.01;
    apply_cell_sources(*s);
    EXPECT_EQ(s->ov_depth[1] > 0.0, c.adds);
  }
}

TEST_F(cell_sources_test, PointSourcesBringTheWaitingClocksForward) {
  auto s = make_sources();
  s->ov_point_rate[1] = 0.01;
  // Parked until an event a day ahead.
  s->ov_next_time = s->inf_next_time = s->sim_time + 1.0;
  s->ov_last_time = s->inf_last_time = s->sim_time + 1.0 - s->ov_dt_days;
  apply_cell_sources(*s);
  EXPECT_DOUBLE_EQ(s->ov_next_time, s->sim_time + s->ov_dt_days);
  EXPECT_DOUBLE_EQ(s->ov_last_time, s->sim_time);
  EXPECT_DOUBLE_EQ(s->inf_next_time, s->sim_time + s->ov_dt_days);
  EXPECT_DOUBLE_EQ(s->inf_last_time, s->sim_time);

  // Clocks due sooner stay as they are.
  auto t = make_sources();
  t->ov_next_time = t->inf_next_time = t->sim_time;
  t->ov_last_time = t->inf_last_time = t->sim_time - t->ov_dt_days;
  apply_cell_sources(*t);
  EXPECT_DOUBLE_EQ(t->ov_next_time, t->sim_time);
  EXPECT_DOUBLE_EQ(t->inf_last_time, t->sim_time - t->ov_dt_days);
}

TEST_F(cell_sources_test, PumpsNeverTakeMoreThanTheCellHolds) {
  auto s = make_sources();
  const double area = s->cell_size * s->cell_size;
  s->ov_depth[1] = 0.05;
  s->ov_depth[2] = 0.02;
  s->ov_depth[3] = 0.01;
  struct pump_case {
    int cell;
    int kind;
    double rate;  // m3/s from the series or the rating
  };
  // A steady series pump, a rating far larger than the water, a negative rating.
  const pump_case pumps[] = {{1, 1, 0.001}, {2, 2, 100.0}, {3, 2, -5.0}};
  overland_pump **tail = &s->ov_pumps;
  for (const pump_case &p : pumps) {
    auto *pump = new overland_pump;
    pump->cell = p.cell;
    pump->rate_kind = p.kind;
    if (p.kind == 1)
      pump->series = overland_test::make_series("pump", {0.0, 100.0}, {p.rate, p.rate});
    else
      pump->rating = overland_test::make_curve("pump", {0.0, 1.0}, {p.rate, p.rate});
    *tail = pump;
    tail = &pump->next;
  }
  apply_ov_pumps(*s, 10.0);
  EXPECT_NEAR(s->ov_depth[1], 0.05 - 0.001 * 10.0 / area, 1e-15);
  EXPECT_EQ(s->ov_depth[2], 0.0);
  EXPECT_EQ(s->ov_depth[3], 0.01);
  EXPECT_NEAR(s->ov_pump_volume, 0.001 * 10.0 + 0.02 * area, 1e-12);
}

}  // namespace

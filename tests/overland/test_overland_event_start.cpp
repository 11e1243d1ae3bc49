// Event start of the overland boundaries over two events: the run totals keep
// running, their event-start copies follow them, and the event volumes of the
// boundaries and point sources start again from 0.
#include "driver/driver.h"
#include "overland/overland.h"

#include <memory>

#include "overland_fixture.h"

namespace {

using overland_test::make_plane;
using overland_test::plane_case;

class overland_event_start_test : public overland_test::overland_test_base {};

struct totals {
  double head_out, head_in, slope_out, q_in, q_out, q_unmet;
};

void set_totals(model_state &s, const totals &t) {
  s.head_bound_loss_volume = t.head_out;
  s.head_bound_gain_volume = t.head_in;
  s.slope_bound_volume = t.slope_out;
  s.flow_bound_gain_volume = t.q_in;
  s.flow_bound_loss_volume = t.q_out;
  s.flow_bound_unmet_volume = t.q_unmet;
}

// The event-start copies in the order the event end reads them.
totals copies(const model_state &s) {
  const double *b = s.event_start_bound;
  return {b[0], b[1], b[2], b[3], b[4], b[5]};
}

void expect_totals(const totals &got, const totals &want) {
  EXPECT_EQ(got.head_out, want.head_out);
  EXPECT_EQ(got.head_in, want.head_in);
  EXPECT_EQ(got.slope_out, want.slope_out);
  EXPECT_EQ(got.q_in, want.q_in);
  EXPECT_EQ(got.q_out, want.q_out);
  EXPECT_EQ(got.q_unmet, want.q_unmet);
}

// Leftovers of the event before, which the event start clears.
void dirty_event_volumes(model_state &s) {
  s.ov_point_event_volume = 4.0;
  s.olake_update_due = 1;
  s.event_vol_bound_head_out = s.event_vol_bound_head_in = s.event_vol_bound_slope_out = 1.0;
  s.event_vol_bound_q_in = s.event_vol_bound_q_out = s.event_vol_bound_q_unmet = 1.0;
}

void expect_event_volumes_cleared(const model_state &s) {
  EXPECT_EQ(s.ov_point_event_volume, 0.0);
  EXPECT_EQ(s.olake_update_due, 0);
  EXPECT_EQ(s.event_vol_bound_head_out, 0.0);
  EXPECT_EQ(s.event_vol_bound_head_in, 0.0);
  EXPECT_EQ(s.event_vol_bound_slope_out, 0.0);
  EXPECT_EQ(s.event_vol_bound_q_in, 0.0);
  EXPECT_EQ(s.event_vol_bound_q_out, 0.0);
  EXPECT_EQ(s.event_vol_bound_q_unmet, 0.0);
}

// Two events through the run frame's event start.
TEST_F(overland_event_start_test, TwoEventsCopyTheRunningTotals) {
  auto s = make_plane(plane_case{});
  s->ov_boundary_on = 1;
  const totals first = {5.0, 3.0, 2.0, 7.0, 1.0, 0.5};
  set_totals(*s, first);
  dirty_event_volumes(*s);
  s->event_due_time = s->sim_time;
  init_event(*s);
  expect_totals(copies(*s), first);
  expect_event_volumes_cleared(*s);

  // The totals run on through the first event and are never cleared.
  const totals second = {15.0, 4.0, 12.0, 9.0, 6.0, 2.5};
  set_totals(*s, second);
  dirty_event_volumes(*s);
  s->sim_time += 1.0;
  s->event_due_time = s->sim_time;
  init_event(*s);
  expect_totals(copies(*s), second);
  expect_event_volumes_cleared(*s);
  EXPECT_EQ(s->slope_bound_volume, second.slope_out);
}

// Without boundary cells only the head and slope copies move: the discharge
// totals belong to the boundary cells alone.
TEST_F(overland_event_start_test, WithoutBoundaryCellsOnlyHeadAndSlopeAreCopied) {
  auto s = make_plane(plane_case{});
  set_totals(*s, {5.0, 3.0, 2.0, 7.0, 1.0, 0.5});
  init_event_ov_boundaries(*s);
  expect_totals(copies(*s), {5.0, 3.0, 2.0, 0.0, 0.0, 0.0});
}

}  // namespace

// Overland boundary cells: the interval values, then every boundary type on a
// flat 3 x 3 grid as a table of cases (water given or taken, and the total it
// is booked in), rating-curve exchanges, and boundary cells of lakes on links.
#include "overland/overland_schemes.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "overland_fixture.h"

namespace {

using overland_test::make_plane;
using overland_test::plane_case;

// Puts boundary cells on a small flat grid, applies them for one or two steps and compares the
// depths, lake volumes and booked totals with hand-worked values. Each test builds its grid with
// make_grid, assigns types through set_boundary or directly, and calls apply, which refreshes the
// boundary values before it uses them. No routing runs in between, so a change in depth comes from
// the boundaries alone. Water that enters or leaves the grid must appear in a total, while
// rating-curve exchanges only move it between cells. The fixture class adds nothing to its base.
class ov_boundaries_test : public overland_test::overland_test_base {};

constexpr double dx = 10.0;
// One cell covers 100 m2, so 1 m3 changes its depth by 0.01 m.
constexpr double area = dx * dx;
constexpr double n_manning = 0.03;

// Flat 3 x 3 grid at ground 0; cells 1 2 3 / 4 5 6 / 7 8 9.
std::unique_ptr<model_state> make_grid() {
  plane_case p;
  p.rows = 3;
  p.cols = 3;
  p.dx = dx;
  p.slope = 0.0;
  p.n = n_manning;
  auto s = make_plane(p);
  s->ov_boundary_on = 1;
  s->boundary_type = overland_test::ivec(9, "boundary_type");
  s->ov_boundary_param = overland_test::vec(9, "ov_boundary_param");
  // The time lies inside the 0 to 1000 span of the constant series used below, away from both of
  // their ends.
  s->sim_time = 100.0;
  return s;
}

// Gives cell c the type, and for types 3 to 5 a time series (index 7) of the value.
void set_boundary(model_state &s, int c, int type, double value) {
  s.boundary_type[c] = type;
  // For these types the parameter is the index of a time series, not the value itself. Both ends
  // of the series carry the same value, so the time of the step does not matter. The index is
  // fixed at 7, so two such boundaries with different values on one grid would need separate
  // indexes.
  if (type >= 3 && type <= 5) {
    ts_index_add(7, overland_test::make_series("boundary", {0.0, 1000.0}, {value, value}));
    s.ov_boundary_param[c] = 7;
  } else {
    s.ov_boundary_param[c] = value;
  }
}

// The order matters: the first call loads ov_boundary_value for the current time and the second
// acts on it over t seconds.
void apply(model_state &s, double t) {
  update_ov_boundary_values(s);
  apply_ov_boundaries(s, t);
}

// The table test loops from head_gain to flow_unmet, so a new kind must go between these two and
// needs its own case in total().
enum total_kind { head_gain, head_loss, slope_loss, flow_gain, flow_loss, flow_unmet };

double total(const model_state &s, total_kind k) {
  switch (k) {
    case head_gain:
      return s.head_bound_gain_volume;
    case head_loss:
      return s.head_bound_loss_volume;
    case slope_loss:
      return s.slope_bound_volume;
    case flow_gain:
      return s.flow_bound_gain_volume;
    case flow_loss:
      return s.flow_bound_loss_volume;
    case flow_unmet:
      return s.flow_bound_unmet_volume;
  }
  return 0.0;
}

// Manning's depth exponent is 5/3; the step carries it to six decimals,
// which moves a flow by |ln h| x 3.3e-7 of itself.
constexpr double exponent_tol = 2e-6;

// Normal-depth outflow of one open face over t, m.
double slope_outflow(double h, double slope, double t) {
  // Manning's discharge through a face of width dx, times t, gives a volume, and dividing by the
  // cell area turns it into a depth. For h = 0.05, slope 0.01 and 10 s: 0.226 m3/s, 2.26 m3,
  // 0.0226 m.
  return std::sqrt(slope) * std::pow(h, 5.0 / 3.0) * dx / n_manning * t / area;
}

TEST_F(ov_boundaries_test, EachTypeGivesOrTakesWaterAndBooksIt) {
  struct booking {
    total_kind kind;
    double volume;  // m3
  };
  // One cell, one step. A head set once is booked as flow gain, a head held every step as head
  // gain or loss. Type 4 reads its value in ft3/s, type 5 in m3/s. A booked outflow is limited to
  // what the cell held: the slope case at 0.02 m would lose 0.0246 m in 50 s but books only 2 m3,
  // and the withdrawal of 10 m3 from a cell holding 5 m3 books 5 as loss and 5 as unmet.
  struct boundary_case {
    const char *name;
    int cell;
    int type;
    double value;
    double depth;                 // m before
    double t;                     // s
    double expected;              // m after
    std::vector<booking> booked;  // every total not listed stays 0
  };
  const double d1 = slope_outflow(0.05, 0.01, 10.0);
  const double cfs = 0.0283168466;
  const boundary_case cases[] = {
      {"slope, two open faces lose one face's outflow",
       1,
       1,
       0.01,
       0.05,
       10.0,
       0.05 - d1,
       {{slope_loss, d1 * area}}},
      {"slope, twice the outflow empties the cell",
       1,
       1,
       0.01,
       0.02,
       50.0,
       0.0,
       {{slope_loss, 0.02 * area}}},
      {"slope, no open face", 5, 1, 0.01, 0.05, 10.0, 0.05, {}},
      {"head once", 5, 2, 0.3, 0.0, 10.0, 0.3, {{flow_gain, 0.3 * area}}},
      {"head once below the ground", 5, 2, -1.0, 0.0, 10.0, 0.0, {}},
      {"head every step, rising", 5, 3, 0.2, 0.05, 10.0, 0.2, {{head_gain, 0.15 * area}}},
      {"head every step, falling", 5, 3, 0.01, 0.05, 10.0, 0.01, {{head_loss, 0.04 * area}}},
      {"discharge in ft3/s",
       5,
       4,
       1.0,
       0.05,
       10.0,
       0.05 + cfs * 10.0 / area,
       {{flow_gain, cfs * 10.0}}},
      {"discharge withdrawn", 5, 5, -0.1, 0.05, 10.0, 0.04, {{flow_loss, 1.0}}},
      {"withdrawal beyond the water",
       5,
       5,
       -1.0,
       0.05,
       10.0,
       0.0,
       {{flow_loss, 0.05 * area}, {flow_unmet, 10.0 - 0.05 * area}}},
  };
  for (const boundary_case &c : cases) {
    SCOPED_TRACE(c.name);
    // A new grid for each case starts the totals at zero, so they hold this case's bookings alone.
    auto s = make_grid();
    set_boundary(*s, c.cell, c.type, c.value);
    s->ov_depth[c.cell] = c.depth;
    apply(*s, c.t);
    EXPECT_NEAR(s->ov_depth[c.cell], c.expected,
                1e-12 + exponent_tol * std::fabs(c.expected - c.depth));
    // Checking the totals that should stay 0 as well catches water booked twice or under the wrong
    // kind.
    for (int k = head_gain; k <= flow_unmet; ++k) {
      double expected = 0.0;
      for (const booking &b : c.booked)
        if (b.kind == k) expected = b.volume;
      EXPECT_NEAR(total(*s, static_cast<total_kind>(k)), expected, 1e-9 + exponent_tol * expected)
          << "total " << k;
    }
    // A boundary of these types must leave the other cells dry.
    for (int i = 1; i <= 9; ++i) {
      if (i == c.cell) continue;
      EXPECT_EQ(s->ov_depth[i], 0.0) << "cell " << i;
    }
  }
}

TEST_F(ov_boundaries_test, HeadsOnceAndSlopesTakeTheirValueOnlyOnTheFirstCall) {
  auto s = make_grid();
  set_boundary(*s, 1, 1, 0.01);
  set_boundary(*s, 5, 2, 0.3);
  set_boundary(*s, 9, 3, 0.2);
  apply(*s, 10.0);
  // New parameters after the first call must have no effect on the slope and the one-time head,
  // whose values were already taken.
  s->ov_boundary_param[1] = 4.0;
  s->ov_boundary_param[5] = 9.0;
  s->ov_depth[5] = 0.1;  // routed away meanwhile
  // Cell 9 is emptied so that the second call has to fill it to 0.2 m again.
  s->ov_depth[9] = 0.0;
  apply(*s, 10.0);
  EXPECT_EQ(s->ov_boundary_value[1], 0.01);
  EXPECT_EQ(s->ov_boundary_value[5], 0.3);
  EXPECT_EQ(s->ov_depth[5], 0.1);  // the head was set once only
  EXPECT_NEAR(s->ov_depth[9], 0.2, 1e-15);
  // Cell 9 was raised by 0.2 m twice. Cell 5's one-time head is missing here because it is booked
  // as flow gain.
  EXPECT_NEAR(s->head_bound_gain_volume, 0.4 * area, 1e-9);
  EXPECT_EQ(s->ov_boundary_call_count, 2);
  EXPECT_EQ(s->ov_boundary_apply_count, 2);
}

// Cell 5 exchanges with receivers (type 99) through a rating curve of
// discharge = 10 x head (m3/s) over t = 1 s.
TEST_F(ov_boundaries_test, RatingCurveCellsExchangeWithTheirReceivers) {
  struct rating_case {
    const char *name;
    int type;
    double slope;                // discharge per metre of head, m2/s
    std::vector<int> receivers;  // cells of type 99
    std::vector<double> before;  // depths of cells 1..9
    std::vector<double> after;
  };
  // With 10 m2/s, 1 s and 100 m2, a head difference of 0.2 m moves 2 m3, or 0.02 m. In the first
  // case cell 5 gains that from cell 4 and gives 0.01 m to cell 6, a flow based on its 0.1 m
  // before the gain. Type 7 works face by face instead: cell 2 takes 0.01 m, and cell 6 then gets
  // 0.009 m from the remaining 0.09 m.
  const rating_case cases[] = {
      {"takes from the higher and gives to the lower",
       6,
       10.0,
       {4, 6},
       {0, 0, 0, 0.3, 0.1, 0, 0, 0, 0},
       {0, 0, 0, 0.28, 0.11, 0.01, 0, 0, 0}},
      {"equal surfaces move nothing",
       6,
       10.0,
       {4},
       {0, 0, 0, 0.1, 0.1, 0, 0, 0, 0},
       {0, 0, 0, 0.1, 0.1, 0, 0, 0, 0}},
      {"a negative rating adds no water",
       6,
       -10.0,
       {4, 6},
       {0, 0, 0, 0.3, 0.1, 0, 0, 0, 0},
       {0, 0, 0, 0.3, 0.1, 0, 0, 0, 0}},
      {"outflow reads the depth again before each face",
       7,
       10.0,
       {2, 6},
       {0, 0, 0, 0, 0.1, 0, 0, 0, 0},
       {0, 0.01, 0, 0, 0.081, 0.009, 0, 0, 0}},
  };
  for (const rating_case &c : cases) {
    SCOPED_TRACE(c.name);
    auto s = make_grid();
    set_boundary(*s, 5, c.type, 1.0);
    for (const int r : c.receivers) s->boundary_type[r] = 99;
    // The records are indexed by cell number, so they must reach at least cell 5 before the curve
    // is attached.
    s->ov_boundary_records.grow(9);
    s->ov_boundary_records[5].rating_curve =
        overland_test::make_curve("rating", {0.0, 1.0}, {0.0, c.slope});
    // The table's depth lists count from 0, the model's cells from 1.
    for (int i = 1; i <= 9; ++i) s->ov_depth[i] = c.before[i - 1];
    apply(*s, 1.0);
    for (int i = 1; i <= 9; ++i) EXPECT_NEAR(s->ov_depth[i], c.after[i - 1], 1e-12) << "cell " << i;
    // The exchange stays inside the grid, so it must not show up as water gained or lost at a
    // boundary.
    EXPECT_EQ(s->flow_bound_gain_volume + s->flow_bound_loss_volume + s->head_bound_gain_volume,
              0.0);
  }
}

// Cell 1 lies in a lake on links; its boundary acts on the lake's volume.
TEST_F(ov_boundaries_test, LakeCellsActOnTheirLake) {
  // Level and volume are set independently, so each limit can be tested alone. A withdrawal of 50
  // m3/s over 10 s asks for 500 m3 and gets the 100 m3 the lake holds.
  struct lake_case {
    const char *name;
    int type;
    double value;
    double level;   // m, ground at 0
    double volume;  // m3 before
    double after;   // m3
    total_kind kind;
    double booked;
  };
  // The same Manning flow as in slope_outflow, but kept as a volume, with the lake's level above
  // the ground as the depth: about 105 m3 in 10 s.
  const double q = std::pow(0.5, 5.0 / 3.0) * std::sqrt(0.01) * dx / n_manning * 10.0;
  const lake_case cases[] = {
      {"slope boundary below its level", 1, 0.01, 0.5, 1000.0, 1000.0 - q, slope_loss, q},
      {"slope boundary with the level below the ground", 1, 0.01, -0.5, 1000.0, 1000.0, slope_loss,
       0.0},
      {"withdrawal limited to the lake", 5, -50.0, 0.5, 100.0, 0.0, flow_loss, 100.0},
      {"inflow", 5, 2.0, 0.5, 100.0, 120.0, flow_gain, 20.0},
  };
  for (const lake_case &c : cases) {
    SCOPED_TRACE(c.name);
    auto s = make_grid();
    s->lakes_on = 1;
    s->chan.num_lakes = 1;
    s->chan.lake_mask = overland_test::ivec(9, "lake_mask");
    // The mask value is the lake's number, which sends cell 1's boundary to the volume of lake 1
    // instead of the cell's own depth.
    s->chan.lake_mask[1] = 1;
    s->chan.lake_elev = overland_test::vec(1, "lake_elev");
    s->chan.lake_volume = overland_test::vec(1, "lake_volume");
    s->chan.lake_in_dv = overland_test::vec(1, "lake_in_dv");
    s->chan.lake_out_dv = overland_test::vec(1, "lake_out_dv");
    s->chan.lake_elev[1] = c.level;
    s->chan.lake_volume[1] = c.volume;
    set_boundary(*s, 1, c.type, c.value);
    apply(*s, 10.0);
    const double tol = 1e-9 + exponent_tol * c.booked;
    EXPECT_NEAR(s->chan.lake_volume[1], c.after, tol);
    EXPECT_NEAR(total(*s, c.kind), c.booked, tol);
    // The change must also be entered in the lake's inflow and outflow volumes, whose difference
    // has to match the change in lake_volume.
    EXPECT_NEAR(s->chan.lake_in_dv[1] - s->chan.lake_out_dv[1], c.after - c.volume, tol);
  }
}

TEST_F(ov_boundaries_test, XyInsetCellsTakeTheirSeriesDepthsFirst) {
  auto s = make_grid();
  s->xy_ov_depth_input_on = 1;
  xy_input &xy = s->run_params.xy_input;
  xy.ovpts.grow(2);
  xy.num_ovpts = 2;
  // These input points count from 0, unlike the interpolated cells below, which count from 1.
  xy.ovpts[0].cell = 1;
  xy.ovpts[1].cell = 3;
  xy.ovpts[0].series = overland_test::make_series("xy_a", {0.0, 1000.0}, {0.3, 0.3});
  xy.ovpts[1].series = overland_test::make_series("xy_b", {0.0, 1000.0}, {-0.2, -0.2});
  // An interpolated cell: weights 1 and 3 on depths 0.1 and 0.5.
  s->xy_ov_interp.grow(1);
  xy_ov_interp_cell &c = s->xy_ov_interp[1];
  c.cell = 5;
  c.point_count = 2;
  c.series[1] = overland_test::make_series("xy_c", {0.0, 1000.0}, {0.1, 0.1});
  c.series[2] = overland_test::make_series("xy_d", {0.0, 1000.0}, {0.5, 0.5});
  c.weight[1] = 1.0;
  c.weight[2] = 3.0;
  for (const int cell : {1, 3, 5}) s->boundary_type[cell] = 9;
  s->ov_depth[1] = 0.1;
  s->ov_depth[3] = 0.05;  // a negative series value empties the cell
  s->ov_depth[5] = 0.6;
  apply(*s, 10.0);
  EXPECT_NEAR(s->ov_depth[1], 0.3, 1e-12);
  EXPECT_EQ(s->ov_depth[3], 0.0);
  // The weights are divided by their sum: (1 x 0.1 + 3 x 0.5) / 4 = 0.4.
  EXPECT_NEAR(s->ov_depth[5], 0.4, 1e-12);
  EXPECT_NEAR(s->head_bound_gain_volume, 0.2 * area, 1e-9);
  // Only water really removed is booked: 0.05 m from cell 3, whose target of -0.2 m ends at 0, and
  // 0.2 m from cell 5, which falls from 0.6 to 0.4.
  EXPECT_NEAR(s->head_bound_loss_volume, (0.05 + 0.2) * area, 1e-9);

  // Without the XY switch the type-9 cells are left alone.
  auto t = make_grid();
  t->run_params.xy_input.ovpts.grow(1);
  t->run_params.xy_input.num_ovpts = 1;
  t->run_params.xy_input.ovpts[0].cell = 1;
  t->boundary_type[1] = 9;
  t->ov_depth[1] = 0.1;
  apply(*t, 10.0);
  EXPECT_EQ(t->ov_depth[1], 0.1);
  EXPECT_EQ(t->head_bound_gain_volume, 0.0);
}

TEST_F(ov_boundaries_test, XyInsetPointWithoutSeriesOrCellStopsTheRun) {
  struct bad_case {
    const char *name;
    int cell;
    bool series;
    const char *message;
  };
  const bad_case cases[] = {
      {"no series", 2, false, "a time series that does not exist"},
      {"cell outside the grid", 10, true, "names cell 10, outside 1 to 9"},
  };
  for (const bad_case &b : cases) {
    SCOPED_TRACE(b.name);
    // The error flag is global, so without this the second case could pass on the error raised by
    // the first.
    clear_error();
    auto s = make_grid();
    s->xy_ov_depth_input_on = 1;
    s->run_params.xy_input.ovpts.grow(1);
    s->run_params.xy_input.num_ovpts = 1;
    s->run_params.xy_input.ovpts[0].cell = b.cell;
    if (b.series)
      s->run_params.xy_input.ovpts[0].series = overland_test::make_series("xy", {0.0}, {0.3});
    testing::internal::CaptureStdout();
    apply(*s, 10.0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(b.message), std::string::npos) << out;
    EXPECT_EQ(global_error.error_flag, 1);
    // A rejected point must not have booked any water gained.
    EXPECT_EQ(s->head_bound_gain_volume, 0.0);
  }
}

}  // namespace

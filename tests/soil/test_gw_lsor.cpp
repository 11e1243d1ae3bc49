// Tests of the line relaxation of the groundwater solver: the steady drawdown
// of a well between fixed heads (Dupuit-Thiem), the same heads and aquifer
// totals to the last bit on any thread count over an irregular aquifer with
// gaps in its lines, also where the runtime gives fewer threads than asked
// and where the tiles relax lines ahead of the decision on the next group or
// the next Picard iterate,
// the same heads where each line reads its neighbours by one step for all its
// cells as by the slot table,
// heads within "gw_lsor_con" of a converged solve, and
// the stops on a head that is not a number and on the pass limit.
#include <gtest/gtest.h>
#include <omp.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "gw_fixture.h"
#include "soil/groundwater_solver.h"

namespace {

using namespace gw_test;

constexpr double pi = 3.14159265358979323846;

void place_well(model_state &s, int cell, double rate) {
  well_table = new well_entry{1, 0, rate, 0, 0, 0, nullptr};
  well_place(1, cell, 0, 0);
  well_table_free();
  s.run_params.use_wells = 1;
}

class gw_lsor_test : public gw_state_test {
 protected:
  void TearDown() override {
    loop_grain_override = 0;
    gw_state_test::TearDown();
  }
};

// Steady unconfined flow to a well of rate Q inside a ring of fixed head:
// h(r2)^2 - h(r1)^2 = Q / (pi K) ln(r2 / r1), whatever the ring's radius.
TEST_F(gw_lsor_test, steady_well_follows_dupuit_thiem) {
  for (const int dir : {1, 2}) {
    SCOPED_TRACE(dir == 1 ? "rows" : "columns");
    global_error = error_record{};
    aquifer_case a;
    a.rows = a.cols = 61;
    a.head = 20.0;
    a.k_m_s = 1e-4;
    a.porosity = 0.2;
    a.tolerance = 1e-11;
    a.step_s = 86400.0;
    a.sweep_dir = dir;
    auto s = make_aquifer(a);
    const int centre = 31;
    for (int r = 1; r <= a.rows; ++r)
      for (int c = 1; c <= a.cols; ++c)
        if (std::hypot(r - centre, c - centre) > 27.0) s->gwbound[s->mask[r][c]] = 5;
    const double q = 0.002;  // m3/s: the cell's storage can give it in a step
    place_well(*s, s->mask[centre][centre], q);
    setup_groundwater(*s);
    ASSERT_EQ(global_error.error_flag, 0);
    std::vector<double> before(s->elevgw + 1, s->elevgw + s->num_cells + 1);
    double moved = 1.0;
    for (int k = 0; k < 400 && moved > 1e-9; ++k) {
      run_steps(*s, 1);
      ASSERT_EQ(global_error.error_flag, 0);
      moved = 0.0;
      for (int i = 1; i <= s->num_cells; ++i) {
        moved = std::max(moved, std::fabs(s->elevgw[i] - before[i - 1]));
        before[i - 1] = s->elevgw[i];
      }
    }
    ASSERT_LT(moved, 1e-9) << "no steady state";
    const auto head_at = [&](int dr, int dc) {
      return s->elevgw[s->mask[centre + dr][centre + dc]];
    };
    const double expect = q / (pi * a.k_m_s) * std::log(12.0 / 3.0);
    for (const auto &[r1, c1, r2, c2] :
         {std::array<int, 4>{0, 3, 0, 12}, {-3, 0, -12, 0}, {0, -3, 0, -12}, {3, 0, 12, 0}}) {
      const double h1 = head_at(r1, c1), h2 = head_at(r2, c2);
      EXPECT_NEAR(h2 * h2 - h1 * h1, expect, 0.01 * expect) << r1 << "," << c1;
    }
    wells_free();
  }
}

// An aquifer in the shape of a catchment: lines of different lengths, a lake
// of masked cells splitting some lines in two, fixed heads along one side, a
// pumped well and uneven start heads.
struct irregular_aquifer {
  int rows = 150;
  int cols = 140;

  bool inside(int r, int c) const {
    const double x = (c - 70.0) / 66.0, y = (r - 75.0) / 72.0;
    const bool lake = std::hypot(r - 60.0, c - 50.0) < 9.0;
    return x * x + y * y <= 1.0 && !lake;
  }
  std::unique_ptr<model_state> make(int dir, double tolerance) const {
    auto s = std::make_unique<model_state>();
    alloc_int_matrix_named(&s->mask, rows + 1, cols + 1, "mask");
    int n = 0;
    for (int r = 1; r <= rows; ++r)
      for (int c = 1; c <= cols; ++c) s->mask[r][c] = inside(r, c) ? ++n : 0;
    build_grid(*s, rows, cols, 20.0);
    s->num_cells = n;
    aquifer_case a;
    a.head = 30.0;
    a.k_m_s = 3e-4;
    a.relax = 1.6;
    a.tolerance = tolerance;
    a.sweep_dir = dir;
    add_aquifer(*s, a);
    for (int r = 1; r <= rows; ++r)
      for (int c = 1; c <= cols; ++c) {
        const int i = s->mask[r][c];
        if (i == 0) continue;
        s->elevgw[i] += 0.02 * c + 0.3 * std::sin(0.2 * r) * std::cos(0.3 * c);
        s->bottom_elev[i] = 0.05 * r;
        if (c < 12) {
          s->gwbound[i] = 2;
          s->elevgw[i] = 28.0;
        }
      }
    place_well(*s, s->mask[80][90], 0.03);
    s->gw_leakage_rate = 0.002;
    return s;
  }
};

// The heads after `steps` steps; with `totals` the run's aquifer volumes
// (sources, pumping, leakage, fixed-head flux) follow them.
std::vector<double> heads_after(const irregular_aquifer &shape, int dir, int order,
                                double tolerance, int steps, bool totals = false) {
  auto s = shape.make(dir, tolerance);
  setup_groundwater(*s);
  EXPECT_EQ(global_error.error_flag, 0);
  s->gw.lsor_order = order;
  run_steps(*s, steps);
  EXPECT_EQ(global_error.error_flag, 0);
  std::vector<double> h(s->elevgw + 1, s->elevgw + s->num_cells + 1);
  if (totals)
    h.insert(h.end(), {s->run_vol_gw_inputs, s->run_vol_gw_pumping, s->run_vol_gw_deep,
                       s->run_vol_gw_bound});
  wells_free();
  return h;
}

TEST_F(gw_lsor_test, heads_and_totals_are_the_same_to_the_bit_on_any_thread_count) {
  const irregular_aquifer shape;
  for (const int dir : {1, 2})
    for (const int order : {1, 2}) {
      SCOPED_TRACE("direction " + std::to_string(dir) + ", order " + std::to_string(order));
      std::vector<double> first;
      for (const int threads : {1, 3, 4, 8}) {
        omp_set_num_threads(threads);
        loop_grain_override = threads == 1 ? 0 : 1;  // every loop on every thread
        const std::vector<double> h = heads_after(shape, dir, order, 1e-5, 2, true);
        if (first.empty())
          first = h;
        else
          EXPECT_EQ(h, first) << threads << " threads";
      }
    }
}

// A tile that has finished its group relaxes the first lines of the next
// ahead of the decision on that group, keeps them where the group comes and
// is long enough for them, and undoes them otherwise. Made here to go as far
// ahead as any group allows before every decision, the tiles still give the
// heads of one thread to the bit, having both kept and undone.
TEST_F(gw_lsor_test, lines_relaxed_ahead_of_the_next_group_are_kept_or_undone_to_the_bit) {
  const irregular_aquifer shape;
  for (const int dir : {1, 2}) {
    omp_set_num_threads(1);
    loop_grain_override = 0;
    const std::vector<double> alone = heads_after(shape, dir, 1, 1e-5, 3);
    for (const int threads : {3, 4}) {
      SCOPED_TRACE("direction " + std::to_string(dir) + ", " + std::to_string(threads) +
                   " threads");
      omp_set_num_threads(threads);
      loop_grain_override = 1;
      auto s = shape.make(dir, 1e-5);
      setup_groundwater(*s);
      ASSERT_EQ(global_error.error_flag, 0);
      s->gw.lsor_ahead_test = 1;
      run_steps(*s, 3);
      ASSERT_EQ(global_error.error_flag, 0);
      EXPECT_EQ(std::vector<double>(s->elevgw + 1, s->elevgw + s->num_cells + 1), alone);
      EXPECT_GT(s->gw.lsor_ahead_kept, 0);
      EXPECT_GT(s->gw.lsor_ahead_undone, 0);
      wells_free();
    }
  }
}

// A tile that has finished what may be the last group of a Picard iterate
// forms the next iterate's first lines ahead of the decision (their
// transmissivities apart from those the other tiles still read), keeps them
// where that iterate comes and undoes them where the iterate goes on or the
// step ends. Made here to start the next iterate ahead at every group end,
// the tiles give to the bit the heads of taking each iterate in a region of
// its own (the relaxation given fewer threads than it asked for).
TEST_F(gw_lsor_test, an_iterate_begun_ahead_of_the_decision_is_kept_or_undone_to_the_bit) {
  const irregular_aquifer shape;
  for (const int dir : {1, 2}) {
    omp_set_num_threads(4);
    loop_grain_override = 1;
    const int levels = omp_get_max_active_levels();
    omp_set_max_active_levels(1);
    std::vector<double> apart;
#pragma omp parallel num_threads(2) default(none) shared(shape, dir, apart)
#pragma omp single
    apart = heads_after(shape, dir, 1, 1e-5, 3);
    omp_set_max_active_levels(levels);
    for (const int threads : {3, 4}) {
      SCOPED_TRACE("direction " + std::to_string(dir) + ", " + std::to_string(threads) +
                   " threads");
      omp_set_num_threads(threads);
      auto s = shape.make(dir, 1e-5);
      setup_groundwater(*s);
      ASSERT_EQ(global_error.error_flag, 0);
      s->gw.lsor_ahead_test = 2;
      run_steps(*s, 3);
      ASSERT_EQ(global_error.error_flag, 0);
      EXPECT_EQ(std::vector<double>(s->elevgw + 1, s->elevgw + s->num_cells + 1), apart);
      EXPECT_GT(s->gw.lsor_ahead_kept, 0);
      EXPECT_GT(s->gw.lsor_ahead_undone, 0);
      wells_free();
    }
  }
}

// Lines whose cells all have their neighbours the same number of slots away
// are relaxed without reading each slot's neighbours; the heads are those of
// reading them, to the bit, with lines of both kinds in the aquifer (rows of
// one length side by side, and lines that the lake or the rim makes uneven).
TEST_F(gw_lsor_test, lines_of_even_neighbours_give_the_heads_of_the_slot_table) {
  const irregular_aquifer shape;
  for (const int dir : {1, 2}) {
    SCOPED_TRACE(dir == 1 ? "rows" : "columns");
    std::vector<double> heads[2];
    for (const bool table_only : {false, true}) {
      omp_set_num_threads(4);
      loop_grain_override = 1;
      auto s = shape.make(dir, 1e-5);
      setup_groundwater(*s);
      ASSERT_EQ(global_error.error_flag, 0);
      run_steps(*s, 1);
      const groundwater_state &g = s->gw;
      ASSERT_GT(g.lsor_lines, 0);
      int even = 0;
      for (int k = 1; k <= g.lsor_lines; ++k) {
        even += g.line_step[k].lo >= 0;
        if (table_only) g.line_step[k] = lsor_link{-1, -1};
      }
      if (!table_only) {
        EXPECT_GT(even, 0);
        EXPECT_LT(even, g.lsor_lines);
      }
      run_steps(*s, 2);
      ASSERT_EQ(global_error.error_flag, 0);
      heads[table_only].assign(s->elevgw + 1, s->elevgw + s->num_cells + 1);
      wells_free();
    }
    EXPECT_EQ(heads[0], heads[1]);
  }
}

// Where the runtime gives the relaxation fewer threads than it shared its
// lines for (here one, inside a region of its own), it still finishes, with
// the heads of one thread: each thread takes its tiles from the last.
TEST_F(gw_lsor_test, fewer_threads_than_asked_give_the_same_heads) {
  const irregular_aquifer shape;
  for (const int dir : {1, 2}) {
    SCOPED_TRACE("direction " + std::to_string(dir));
    omp_set_num_threads(1);
    loop_grain_override = 0;
    const std::vector<double> alone = heads_after(shape, dir, 1, 1e-5, 1);
    omp_set_num_threads(4);
    loop_grain_override = 1;
    const int levels = omp_get_max_active_levels();
    omp_set_max_active_levels(1);
    std::vector<double> nested;
    int team = 0;
#pragma omp parallel num_threads(2) default(none) shared(shape, dir, nested, team)
#pragma omp single
    {
      team = omp_get_num_threads();
      nested = heads_after(shape, dir, 1, 1e-5, 1);
    }
    omp_set_max_active_levels(levels);
    EXPECT_EQ(nested, alone) << "inside a team of " << team;
  }
}

// The tiles a group's passes are shared into, counted here half-pass by
// half-pass: tile b relaxes at half-pass h the lines of one colour among
// first[b] + h .. first[b + 1] - 1 + h (the first from line 1, the last to the
// last line) and forms every line it relaxes once. Tiles cover the lines
// once, each longer than the half-passes (so that a tile reads only the tiles
// beside it), and share the work as the threads' paces say, within the
// bounds an uneven share is held to.
TEST_F(gw_lsor_test, tiles_share_the_work_of_a_group_by_the_threads_paces) {
  constexpr double relax_cost = 1.0, form_cost = 2.8;  // a formed line counts as 2.8 relaxations
  struct tile_case {
    const char *name;
    int lines, half_passes, threads;
    double slow;  // pace of thread 1 over the others'; 0: no paces known
    int tiles;
    double low, high;  // work of tile 1 over the mean of the others, bounds
  };
  for (const tile_case &c : {tile_case{"even, 8 threads", 1000, 16, 8, 0.0, 8, 0.97, 1.03},
                             tile_case{"even, 15 threads", 1000, 16, 15, 0.0, 15, 0.95, 1.05},
                             tile_case{"half speed", 1000, 16, 8, 2.0, 8, 0.45, 0.6},
                             tile_case{"a stalled thread", 1000, 16, 8, 50.0, 8, 0.5, 0.62},
                             tile_case{"short lines", 150, 16, 8, 0.0, 4, 0.9, 1.1},
                             tile_case{"one pass", 40, 2, 15, 0.0, 10, 0.4, 1.6},
                             tile_case{"too few lines", 40, 16, 8, 0.0, 1, 0.0, 0.0}}) {
    SCOPED_TRACE(c.name);
    std::vector<double> pace(c.threads, 1e-9);
    if (c.slow > 0.0) pace[1] *= c.slow;
    const gw_detail::tile_plan p = gw_detail::plan_tiles(c.lines, c.half_passes, c.threads,
                                                         c.slow > 0.0 ? pace.data() : nullptr);
    ASSERT_EQ(p.tiles, c.tiles);
    EXPECT_EQ(p.first[0], 1);
    EXPECT_EQ(p.first[p.tiles], c.lines + 1);
    std::vector<double> work(p.tiles, 0.0);
    std::vector<int> owner(static_cast<std::size_t>(c.lines + 1) * c.half_passes, -1);
    for (int b = 0; b < p.tiles; ++b) {
      if (p.tiles > 1) {
        EXPECT_GT(p.first[b + 1] - p.first[b], c.half_passes) << "tile " << b;
      }
      std::vector<bool> formed(c.lines + 1, false);
      for (int h = 0; h < c.half_passes; ++h) {
        const int lo = b == 0 ? 1 : p.first[b] + h;
        const int hi = b == p.tiles - 1 ? c.lines : p.first[b + 1] - 1 + h;
        for (int k = lo; k <= hi; ++k) {
          int &o = owner[static_cast<std::size_t>(k) * c.half_passes + h];
          EXPECT_EQ(o, -1) << "line " << k << " half-pass " << h;
          o = b;
          if ((k + h) % 2 != 0) continue;  // one colour a half-pass
          work[b] += relax_cost;
          if (!formed[k]) work[b] += form_cost;
          formed[k] = true;
        }
      }
    }
    for (int k = 1; k <= c.lines; ++k)
      for (int h = 0; h < c.half_passes; ++h)
        EXPECT_NE(owner[static_cast<std::size_t>(k) * c.half_passes + h], -1)
            << "line " << k << " half-pass " << h;
    if (p.tiles < 2) continue;
    double others = 0.0;
    for (int b = 0; b < p.tiles; ++b)
      if (b != 1) others += work[b] / (p.tiles - 1);
    EXPECT_GE(work[1] / others, c.low);
    EXPECT_LE(work[1] / others, c.high);
    for (int b = 0; b < p.tiles && c.slow == 0.0; ++b)
      EXPECT_NEAR(work[b] / others, 1.0, 1.0 - c.low) << "tile " << b;
  }
}

// The relaxation stops on "gw_lsor_con" with heads that far from the
// solution of the same equations at most, in either direction and order.
TEST_F(gw_lsor_test, heads_lie_within_the_tolerance_of_a_converged_solve) {
  const irregular_aquifer shape;
  omp_set_num_threads(4);
  loop_grain_override = 1;
  for (const int dir : {1, 2})
    for (const int order : {1, 2}) {
      SCOPED_TRACE("direction " + std::to_string(dir) + ", order " + std::to_string(order));
      const double tolerance = 1e-5;
      const std::vector<double> loose = heads_after(shape, dir, order, tolerance, 1);
      const std::vector<double> tight = heads_after(shape, dir, order, 1e-12, 1);
      double worst = 0.0, moved = 0.0;
      for (std::size_t i = 0; i < loose.size(); ++i) {
        worst = std::max(worst, std::fabs(loose[i] - tight[i]));
        moved = std::max(moved, std::fabs(tight[i] - 30.0));
      }
      EXPECT_LT(worst, tolerance);
      EXPECT_GT(moved, 0.1) << "the step must move the heads";
    }
}

// The converged heads solve the step's five-point equations, formed here
// from the transmissivities of the last iterate: storage change = the
// harmonic face flows - the sink. On cells of one size each face is worked
// out once for both its cells; on cells whose widths differ from column to
// column and whose heights differ from row to row, from each cell's side.
TEST_F(gw_lsor_test, converged_heads_satisfy_the_equations) {
  const irregular_aquifer shape;
  for (const bool stretched : {false, true})
    for (const int dir : {1, 2}) {
      SCOPED_TRACE(std::string(stretched ? "stretched" : "uniform") + " cells, direction " +
                   std::to_string(dir));
      auto s = shape.make(dir, 1e-12);
      s->gw_leakage_rate = 0.0;
      if (stretched)
        for (int r = 1; r <= shape.rows; ++r)
          for (int c = 1; c <= shape.cols; ++c)
            if (const int i = s->mask[r][c]; i > 0) {
              s->gw_dx[i] = 20.0 * (1.0 + 0.01 * c);
              s->gw_dy[i] = 20.0 * (1.5 - 0.004 * r);
            }
      setup_groundwater(*s);
      const double dt = 3600.0;
      const std::vector<double> start(s->elevgw, s->elevgw + s->num_cells + 1);
      gw_flow(*s, dt);
      ASSERT_EQ(global_error.error_flag, 0);
      const model_state &m = *s;
      const groundwater_state &g = m.gw;
      const double *h = m.elevgw;
      double worst = 0.0;
      for (int i = 1; i <= m.num_cells; ++i) {
        if (m.gwbound[i] == 2 || m.gwbound[i] == 5) continue;
        double flow = 0.0, conductance = 0.0;
        const auto add = [&](int j, double t, double tn, double len, double len_n) {
          if (j <= 0) return;
          const double c = 2.0 * t * tn / (len_n * t + len * tn) / len;  // 1/s
          flow += c * (h[j] - h[i]);
          conductance += c;
        };
        add(m.abovecon[i], g.gw_tx[i], g.gw_tx[m.abovecon[i]], m.gw_dy[i], m.gw_dy[m.abovecon[i]]);
        add(m.belowcon[i], g.gw_tx[i], g.gw_tx[m.belowcon[i]], m.gw_dy[i], m.gw_dy[m.belowcon[i]]);
        add(m.leftcon[i], g.gw_tx[i], g.gw_tx[m.leftcon[i]], m.gw_dx[i], m.gw_dx[m.leftcon[i]]);
        add(m.rightcon[i], g.gw_tx[i], g.gw_tx[m.rightcon[i]], m.gw_dx[i], m.gw_dx[m.rightcon[i]]);
        const double store = m.gw_porosity[i] / dt;
        const double residual = flow - g.gw_sink[i] - store * (h[i] - start[i]);
        worst = std::max(worst, std::fabs(residual) / (store + conductance));
      }
      EXPECT_LT(worst, 1e-9);  // m
      wells_free();
    }
}

TEST_F(gw_lsor_test, a_relaxation_that_cannot_finish_stops_the_step) {
  struct stop_case {
    const char *name;
    double k_m_s;
    double tolerance;
    const char *message;
  };
  for (const stop_case &c :
       {stop_case{"head not a number", std::nan(""), 1e-5,
                  "gave a head that is not a number in grid row 1"},
        stop_case{"unreachable tolerance", 1e-4, 1e-30, "did not converge in 20000 passes"}}) {
    SCOPED_TRACE(c.name);
    global_error = error_record{};
    aquifer_case a;
    a.rows = 3;
    a.cols = 4;
    a.k_m_s = c.k_m_s;
    a.tolerance = c.tolerance;
    auto s = make_aquifer(a);
    s->elevgw[5] += 1.0;
    setup_groundwater(*s);
    ASSERT_EQ(global_error.error_flag, 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(gw_flow(*s, 3600.0), 0.0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(global_error.error_flag, 0);
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
  }
}

// A mask that does not hold every cell of the aquifer once stops the step
// with a message, whatever the lines are laid out on.
TEST_F(gw_lsor_test, a_mask_that_does_not_hold_each_cell_once_stops_the_step) {
  struct mask_case {
    const char *name;
    int row, col;  // the grid place changed
    int cell;      // what it holds then; 0 takes the last cell off the aquifer
  };
  for (const mask_case &c :
       {mask_case{"a cell twice", 1, 2, 1}, mask_case{"an unknown cell", 2, 2, 99},
        mask_case{"a cell too many", 0, 0, 0}})
    for (const int threads : {1, 3}) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(threads) + " threads");
      global_error = error_record{};
      omp_set_num_threads(threads);
      loop_grain_override = threads == 1 ? 0 : 1;
      aquifer_case a;
      a.rows = 5;
      a.cols = 6;
      auto s = make_aquifer(a);
      setup_groundwater(*s);
      ASSERT_EQ(global_error.error_flag, 0);
      if (c.cell == 0)
        --s->num_cells;
      else
        s->mask[c.row][c.col] = c.cell;
      testing::internal::CaptureStdout();
      EXPECT_EQ(gw_flow(*s, 3600.0), 0.0);
      const std::string out = testing::internal::GetCapturedStdout();
      EXPECT_NE(global_error.error_flag, 0);
      EXPECT_NE(out.find("found no place in the grid's lines"), std::string::npos) << out;
    }
}

}  // namespace

// The fused sweeps of the ADE schemes: an adaptive step against the two
// sweeps written out from the face discharges, and every value both schemes
// leave (depths, face discharges and volumes, outlet and head-boundary
// volumes) the same to the last bit on one thread and on several, with cells
// split among the threads in blocks, on a grid whose water runs both ways.
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "overland/overland_schemes.h"
#include "overland_fixture.h"

namespace {

using overland_test::make_plane;
using overland_test::plane_case;

// A plane of 60 x 70 cells (two blocks and a bit) with a trough along row
// 30, so the y faces carry water up and down the plane; the depths vary
// from cell to cell.
std::unique_ptr<model_state> make_trough() {
  plane_case p;
  p.rows = 60;
  p.cols = 70;
  auto s = make_plane(p);
  for (int r = 0; r < p.rows; ++r)
    for (int c = 0; c < p.cols; ++c) {
      const int i = overland_test::cell_at(p, r, c);
      s->ground_elev[i] += 0.02 * std::fabs(r - 30.0) + 0.003 * ((r * 7 + c * 3) % 5);
      s->ov_depth[i] = 0.002 + 0.0005 * ((r + 2 * c) % 9);
    }
  return s;
}

struct sweep_case {
  const char *name;
  void (*dress)(model_state &);
};

void plain(model_state &) {}

void with_exponent(model_state &s) {
  for (int i = 1; i <= s.num_cells; ++i) s.roughness_exp[i] = 3.0 + (i % 4);
}

void with_head_boundaries(model_state &s) {
  s.ov_boundary_on = 1;
  s.boundary_type = overland_test::ivec(s.num_cells, "boundary_type");
  for (int i = 1; i <= s.num_cells; i += 97) s.boundary_type[i] = 2;
  s.boundary_type[s.outlet_cell] = 3;
}

void with_wetlands(model_state &s) {
  s.wetlands_on = 1;
  s.wetland_mask = overland_test::ivec(s.num_cells, "wetland_mask");
  for (int i = 1; i <= s.num_cells; i += 5) s.wetland_mask[i] = 1;
  s.wetland_records.grow(1);
  wetland_record &w = s.wetland_records.data[1];
  w.threshold_depth = 0.003;
  w.base_coef = 0.2;
  w.blend_depth = 0.002;
  w.laminar_coef = 1.0;
  w.wetland_n = 0.08;
}

// The lower neighbour of each cell in an odd row is one column to the right
// (the last column has none), so the cell below is not a fixed number of
// cells on within a block: the faces are gathered cell by cell.
void sheared_rows(model_state &s) {
  const int cols = 70;
  const int rows = s.num_cells / cols;
  for (int i = 1; i <= s.num_cells; ++i) s.belowcon[i] = s.abovecon[i] = 0;
  for (int r = 0; r + 1 < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      const int below_col = r % 2 == 1 ? c + 1 : c;
      if (below_col >= cols) continue;
      const int i = r * cols + c + 1;
      const int j = (r + 1) * cols + below_col + 1;
      s.belowcon[i] = j;
      s.abovecon[j] = i;
    }
}

// Walls across some faces: the cells keep their row-by-row numbering, with
// faces that carry nothing (no neighbour) inside the grid.
void walls(model_state &s) {
  for (int i = 1; i <= s.num_cells; ++i) {
    const int right = s.rightcon[i];
    const int below = s.belowcon[i];
    if (i % 13 == 0 && right != 0) s.leftcon[right] = s.rightcon[i] = 0;
    if (i % 17 == 0 && below != 0) s.abovecon[below] = s.belowcon[i] = 0;
  }
}

// A wall across one right face of row 10 and one lower face of row 40 (and
// the first cell's right face in row 59, the last): the other rows have all
// their faces, which the sweeps take without reading the neighbour tables.
void walls_in_a_few_rows(model_state &s) {
  const int cols = 70;
  const int right_walls[] = {10 * cols + 21, 59 * cols + 1};
  for (const int i : right_walls) {
    s.leftcon[s.rightcon[i]] = 0;
    s.rightcon[i] = 0;
  }
  const int above = 40 * cols + 34;
  s.abovecon[s.belowcon[above]] = 0;
  s.belowcon[above] = 0;
}

const sweep_case sweep_cases[] = {{"plain", plain},
                                  {"walls", walls},
                                  {"walls in a few rows", walls_in_a_few_rows},
                                  {"sheared rows", sheared_rows},
                                  {"roughness exponent", with_exponent},
                                  {"head boundaries", with_head_boundaries},
                                  {"wetlands", with_wetlands}};

struct run_values {
  std::vector<std::vector<double>> arrays;  // depths, discharges and volumes
  std::vector<double> totals;               // outlet volume per step, boundary totals
  long substeps = 0;
};

run_values run_steps(const sweep_case &c, int scheme, int steps) {
  auto s = make_trough();
  c.dress(*s);
  s->ov_scheme = scheme;
  run_values v;
  for (int k = 0; k < steps; ++k) {
    // A wet start and a long first step give several sub-steps later on.
    v.totals.push_back(ade_overland_route(*s, k == 0 ? 2.0 : 20.0, scheme, 1 + k % 2));
    EXPECT_EQ(global_error.error_flag, 0);
  }
  const int n = s->num_cells;
  for (const double *a :
       {s->ov_depth, s->ov_qx, s->ov_qy, s->ov_flow_vol_x, s->ov_flow_vol_y, s->ov_dh})
    v.arrays.emplace_back(a, a + n + 1);
  v.totals.push_back(s->head_bound_loss_volume);
  v.totals.push_back(s->head_bound_gain_volume);
  v.substeps = s->ade_substep_count;
  return v;
}

void expect_same(const run_values &one, const run_values &other) {
  EXPECT_EQ(one.substeps, other.substeps);
  ASSERT_EQ(one.totals.size(), other.totals.size());
  for (std::size_t k = 0; k < one.totals.size(); ++k)
    EXPECT_EQ(one.totals[k], other.totals[k]) << "total " << k;
  for (std::size_t a = 0; a < one.arrays.size(); ++a)
    for (std::size_t i = 1; i < one.arrays[a].size(); ++i)
      ASSERT_EQ(one.arrays[a][i], other.arrays[a][i]) << "array " << a << " cell " << i;
}

class ade_sweep_test : public overland_test::overland_test_base {
 protected:
  void TearDown() override {
    loop_grain_override = 0;
    ov_cursor::ov_blocks_alone = false;
    base_instructions_only = false;
    avx2_instructions_only = false;
    ade_two_sweeps = false;
    ade_stream_min_cells = 1 << 18;
    ade_stream_min_threads = 8;
    omp_set_num_threads(threads_);
    overland_test::overland_test_base::TearDown();
  }
  const int threads_ = omp_get_max_threads();
};

TEST_F(ade_sweep_test, EveryValueIsTheSameOnOneAndOnSeveralThreads) {
  for (const int scheme : {2, 3}) {
    for (const sweep_case &c : sweep_cases) {
      SCOPED_TRACE(std::string(c.name) + " scheme " + std::to_string(scheme));
      omp_set_num_threads(1);
      const run_values one = run_steps(c, scheme, 6);
      omp_set_num_threads(4);
      loop_grain_override = 1;            // the blocks on several threads
      ov_cursor::ov_blocks_alone = true;  // and each block a run of its own
      const run_values many = run_steps(c, scheme, 6);
      ov_cursor::ov_blocks_alone = false;
      loop_grain_override = 0;
      if (scheme == 2) {
        EXPECT_GT(one.substeps, 6);
      }
      expect_same(one, many);
      // The plain sweeps with the base instructions only, and with AVX2
      // where the processor has AVX-512: every form gives the same bits.
      omp_set_num_threads(1);
      base_instructions_only = true;
      const run_values base = run_steps(c, scheme, 6);
      base_instructions_only = false;
      expect_same(one, base);
      avx2_instructions_only = true;
      const run_values avx2 = run_steps(c, scheme, 6);
      avx2_instructions_only = false;
      expect_same(one, avx2);
      // Two fused sweeps per sub-step where one pass over the rows would do.
      ade_two_sweeps = true;
      const run_values two = run_steps(c, scheme, 6);
      ade_two_sweeps = false;
      expect_same(one, two);
      // The rows written past the caches, as on a large grid on many threads.
      ade_stream_min_cells = 0;
      ade_stream_min_threads = 1;
      const run_values streamed = run_steps(c, scheme, 6);
      ade_stream_min_cells = 1 << 18;
      ade_stream_min_threads = 8;
      expect_same(one, streamed);
    }
  }
}

// A boundary table without a head-boundary cell: the sweeps take the
// cell-by-cell path that lakes and boundaries need, on the same water.
void cell_by_cell(model_state &s) {
  s.ov_boundary_on = 1;
  s.boundary_type = overland_test::ivec(s.num_cells, "boundary_type");
}

TEST_F(ade_sweep_test, ThePlainSweepsGiveTheValuesOfTheCellByCellSweep) {
  const sweep_case grids[][2] = {
      {{"plain", plain}, {"plain cell by cell", cell_by_cell}},
      {{"walls in a few rows", walls_in_a_few_rows},
       {"walls in a few rows cell by cell",
        [](model_state &s) {
          walls_in_a_few_rows(s);
          cell_by_cell(s);
        }}},
      {{"sheared rows", sheared_rows}, {"sheared rows cell by cell", [](model_state &s) {
                                          sheared_rows(s);
                                          cell_by_cell(s);
                                        }}}};
  for (const auto &pair : grids) {
    SCOPED_TRACE(pair[0].name);
    for (const int threads : {1, 4}) {
      omp_set_num_threads(threads);
      expect_same(run_steps(pair[0], 2, 6), run_steps(pair[1], 2, 6));
    }
  }
}

// One sweep as written out: the face discharges of the sweep start, then the
// depth changes of every cell.
void reference_sweep(model_state &s, int dir, double t) {
  ade_eff_roughness(s, s.ov_depth);
  if (dir == sweep_x)
    ade_flux_x(s, s.ov_depth);
  else
    ade_flux_y(s, s.ov_depth);
  const int *from = dir == sweep_x ? s.leftcon : s.abovecon;
  const double *q = dir == sweep_x ? s.ov_qx : s.ov_qy;
  std::vector<double> dh(s.num_cells + 1);
  const double area = s.cell_size * s.cell_size;
  for (int i = 1; i <= s.num_cells; ++i) dh[i] = (q[from[i]] - q[i]) * t / area;
  for (int i = 1; i <= s.num_cells; ++i) s.ov_depth[i] = std::max(0.0, s.ov_depth[i] + dh[i]);
}

TEST_F(ade_sweep_test, AStepIsTheTwoSweepsOfItsFaceDischarges) {
  const sweep_case grids[] = {
      {"plain", plain}, {"sheared rows", sheared_rows}, {"roughness exponent", with_exponent}};
  for (const int order : {1, 2})
    for (const sweep_case &grid : grids) {
      SCOPED_TRACE(std::to_string(order) + " " + grid.name);
      for (const int threads : {1, 4}) {
        omp_set_num_threads(threads);
        loop_grain_override = 1;
        auto fused = make_trough();
        auto written = make_trough();
        grid.dress(*fused);
        grid.dress(*written);
        written->ade_eff_rough = overland_test::vec(written->num_cells, "ade_eff_rough");
        fused->chan_routing_on = written->chan_routing_on = 1;  // no outlet drain
        const double t = 2.0;  // the first call takes the whole step
        ASSERT_GE(ade_overland_route(*fused, t, 2, order), 0.0);
        reference_sweep(*written, order == 1 ? sweep_x : sweep_y, t);
        reference_sweep(*written, order == 1 ? sweep_y : sweep_x, t);
        for (int i = 1; i <= fused->num_cells; ++i)
          ASSERT_NEAR(fused->ov_depth[i], written->ov_depth[i],
                      1e-14 + 1e-12 * written->ov_depth[i])
              << "cell " << i;
        EXPECT_EQ(fused->ade_substep_count, 1);
      }
    }
}

}  // namespace

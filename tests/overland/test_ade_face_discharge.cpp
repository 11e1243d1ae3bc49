// Face discharges of the ADE schemes on a pair of cells: Manning flow with
// depth-dependent roughness and retention, dikes, the wetland law, lake
// levels and Darcy flow through snow, each against its closed form.
#include "overland/overland_schemes.h"

#include <cmath>
#include <functional>
#include <memory>

#include "overland_fixture.h"

namespace {

using overland_test::make_plane;
using overland_test::plane_case;

constexpr double dx = 2.0;
constexpr double n_left = 0.04;
constexpr double n_right = 0.02;

// Left cell 1 and right cell 2; the left ground lies 0.1 m higher.
std::unique_ptr<model_state> make_pair() {
  // One row of two cells puts the only inner x face between cells 1 and 2. The slope of 0.05 over
  // a 2 m cell gives the 0.1 m drop.
  plane_case p;
  p.rows = 1;
  p.cols = 2;
  p.dx = dx;
  p.slope = 0.05;
  auto s = make_plane(p);
  s->dist_rough[1] = n_left;
  s->dist_rough[2] = n_right;
  // The tests here call the roughness and flux functions directly instead of going through
  // ade_overland_route, so the array they work in has to be allocated by hand.
  s->ade_eff_rough = overland_test::vec(2, "ade_eff_rough");
  return s;
}

// Positive when the left water surface is the higher one. With 0.05 m on the left and a dry right
// cell it is (0.05 + 0.1) / 2 = 0.075.
double slope_of(const model_state &s) {
  return (s.ov_depth[1] + s.ground_elev[1] - s.ov_depth[2] - s.ground_elev[2]) / dx;
}

// Gives the size of the discharge only, since the slope enters by its absolute value; a case with
// flow to the left puts the minus sign in itself. The final dx is the width of the face.
double manning(double n, double d, double slope) {
  return std::pow(d, 5.0 / 3.0) / n * std::sqrt(std::fabs(slope)) * dx;
}

// The effective roughness is refreshed before the flux, as it depends on the depths the case has
// just set. Positive values run from cell 1 into cell 2.
double right_face(model_state &s) {
  ade_eff_roughness(s, s.ov_depth);
  ade_flux_x(s, s.ov_depth);
  return s.ov_qx[1];
}

// Class 0 marks a plain cell and class 1 points to record 1, as the records count from one. With
// these values the base law holds up to 0.02 m, and the laminar and turbulent parts blend over the
// next 0.03 m, that is up to a depth of 0.05 m.
void add_wetlands(model_state &s, int class_left, int class_right) {
  s.wetlands_on = 1;
  s.wetland_mask = overland_test::ivec(2, "wetland_mask");
  s.wetland_mask[1] = class_left;
  s.wetland_mask[2] = class_right;
  s.wetland_records.grow(1);
  wetland_record &w = s.wetland_records.data[1];
  w.threshold_depth = 0.02;
  w.base_coef = 0.5;
  w.blend_depth = 0.03;
  w.laminar_coef = 2.0;
  w.wetland_n = 0.1;
}

// Snow lies on the left cell only. The 0.5 stored in sn_stat is the divisor in the expected Darcy
// discharges below.
void add_snow(model_state &s, double darcy) {
  s.snow_present = 1;
  s.route_lat_snow_on = 1;
  s.snow_darcy = darcy;
  s.swe = overland_test::vec(2, "swe");
  s.swe[1] = 0.1;
  alloc_matrix_named(2, 22, &s.sn_stat, "sn_stat");
  s.sn_stat[1][10] = 0.5;
}

// The turbulent and laminar parts of the wetland law above the threshold.
double wet_turbulent(double hp, double slope) {
  return (slope > 0 ? 1 : -1) * manning(0.1, hp, slope);
}
// The factor 2.0 is laminar_coef of add_wetlands, so the two must change together. The law is
// linear in the slope and therefore carries its own sign.
double wet_laminar(double hp, double slope) {
  return 2.0 * slope * hp * dx;
}

// Cell `cell` is the one cell of overland lake 1, at `level` and starting at
// `start`; joining the lake left the cell itself dry.
void add_olake(model_state &s, int cell, double level, double start) {
  s.olake_on = 1;
  s.num_olakes = 1;
  s.oland_lake_new = overland_test::ivec(2, "oland_lake_new");
  s.oland_lake_new[cell] = 1;
  s.olake_records.grow(1);
  s.olake_records.data[1].wse = level;
  s.olake_records.data[1].init_wse = start;
  s.ov_depth[cell] = 0.0;
}

// The setup alters a fresh pair, and the expected value is worked out from the same state after
// the flux call, so it can read the depths, grounds and lake levels that the setup chose.
struct face_case {
  const char *name;
  std::function<void(model_state &)> setup;
  std::function<double(const model_state &)> expected;
};

const face_case face_cases[] = {
    {"Manning on the water-surface slope", [](model_state &s) { s.ov_depth[1] = 0.05; },
     [](const model_state &s) { return manning(n_left, 0.05, slope_of(s)); }},
    {"depth-dependent roughness n exp(-k h)",
     [](model_state &s) {
       s.ov_depth[1] = 0.05;
       s.roughness_exp[1] = 4.0;
     },
     [](const model_state &s) {
       return manning(n_left * std::exp(-4.0 * 0.05), 0.05, slope_of(s));
     }},
    {"only the depth above retention flows",
     [](model_state &s) {
       // Only 0.05 - 0.02 = 0.03 m flows, yet the slope still uses the full depth of 0.05 m.
       s.ov_depth[1] = 0.05;
       s.retent_dep[1] = 0.02;
     },
     [](const model_state &s) { return manning(n_left, 0.03, slope_of(s)); }},
    {"a depth equal to its retention passes nothing",
     [](model_state &s) {
       s.ov_depth[1] = 0.05;
       s.retent_dep[1] = 0.05;
     },
     [](const model_state &) { return 0.0; }},
    {"the higher right cell flows back with its own roughness",
     [](model_state &s) { s.ov_depth[2] = 0.3; },
     [](const model_state &s) { return -manning(n_right, 0.3, slope_of(s)); }},
    {"a dike on the right side closes the face",
     [](model_state &s) {
       s.ov_depth[1] = 0.05;
       s.dike_on = 1;
       s.dike_mask = overland_test::ivec(2, "dike_mask");
       s.dike_mask[1] = 2;
     },
     [](const model_state &) { return 0.0; }},
    {"wetland below its threshold: base law",
     [](model_state &s) {
       s.ov_depth[1] = 0.01;
       add_wetlands(s, 1, 0);
     },
     [](const model_state &s) { return 0.5 * slope_of(s) * 0.01 * dx; }},
    {"wetland within the blend depth",
     [](model_state &s) {
       // The lowest 0.02 m follows the base law. The remaining 0.015 m is half the blend depth, so
       // the laminar and turbulent parts each count by half.
       s.ov_depth[1] = 0.035;
       add_wetlands(s, 1, 0);
     },
     [](const model_state &s) {
       const double S = slope_of(s);
       const double hp = 0.015;
       const double share = hp / 0.03;
       return 0.5 * S * 0.02 * dx + (1 - share) * wet_laminar(hp, S) + share * wet_turbulent(hp, S);
     }},
    {"wetland beyond the blend depth: base and turbulent parts",
     [](model_state &s) {
       // Here 0.06 m stands above the threshold, more than the blend depth of 0.03 m, so the
       // laminar part is gone.
       s.ov_depth[1] = 0.08;
       add_wetlands(s, 1, 0);
     },
     [](const model_state &s) {
       const double S = slope_of(s);
       return 0.5 * S * 0.02 * dx + wet_turbulent(0.06, S);
     }},
    {"wetland above its threshold into a plain cell on its left: no base part",
     [](model_state &s) {
       s.ov_depth[2] = 0.2;
       add_wetlands(s, 0, 1);
     },
     [](const model_state &s) { return wet_turbulent(0.18, slope_of(s)); }},
    {"wetland below its threshold passes nothing into a plain cell on its left",
     [](model_state &s) {
       // Raising the right ground above the left makes the surface fall to the left. Without this
       // the slope would point right, out of the dry left cell, and the zero would say nothing
       // about the threshold.
       s.ground_elev[2] = s.ground_elev[1] + 0.1;
       s.ov_depth[2] = 0.01;
       add_wetlands(s, 0, 1);
     },
     [](const model_state &) { return 0.0; }},
    {"snow passes water right even against the surface slope",
     [](model_state &s) {
       s.ov_depth[1] = 0.05;
       // The surface slope is (0.15 - 0.5) / 2 = -0.175, but the expected discharge stays positive
       // and uses the left depth: 3 * 0.175 * 0.05 * 2 / 0.5 = 0.105.
       s.ov_depth[2] = 0.5;
       add_snow(s, 3.0);
     },
     [](const model_state &s) { return 3.0 * std::fabs(slope_of(s)) * 0.05 * dx / 0.5; }},
    {"a snow Darcy coefficient not above 0 becomes 19.98",
     [](model_state &s) {
       s.ov_depth[1] = 0.05;
       add_snow(s, 0.0);
     },
     [](const model_state &s) { return 19.98 * std::fabs(slope_of(s)) * 0.05 * dx / 0.5; }},
    {"a lake cell on links flows at its level above its ground",
     [](model_state &s) {
       s.lakes_on = 1;
       s.chan.num_lakes = 1;
       s.chan.lake_mask = overland_test::ivec(2, "lake_mask");
       s.chan.lake_mask[1] = 1;
       s.chan.lake_elev = overland_test::vec(1, "lake_elev");
       s.chan.lake_elev[1] = s.ground_elev[1] + 0.07;
       // This depth differs from the 0.07 m of the lake level above the ground, so a flux taken
       // from the cell's own depth would miss the expected value.
       s.ov_depth[1] = 0.01;
     },
     [](const model_state &s) {
       return manning(n_left, 0.07, (s.chan.lake_elev[1] - s.ground_elev[2]) / dx);
     }},
    {"an overland lake passes its level over the edge although its cell is dry",
     [](model_state &s) { add_olake(s, 1, s.ground_elev[1] + 0.07, s.ground_elev[1]); },
     [](const model_state &s) {
       return manning(n_left, 0.07, (s.ground_elev[1] + 0.07 - s.ground_elev[2]) / dx);
     }},
    {"an overland lake spills the depth over a higher rim cell",
     [](model_state &s) { add_olake(s, 2, s.ground_elev[1] + 0.03, s.ground_elev[2]); },
     [](const model_state &) { return -manning(n_right, 0.03, 0.03 / dx); }},
    {"an overland lake at its starting level passes nothing",
     [](model_state &s) { add_olake(s, 1, s.ground_elev[1] + 0.07, s.ground_elev[1] + 0.07); },
     [](const model_state &) { return 0.0; }},
};

class ade_face_discharge_test : public overland_test::overland_test_base {};

TEST_F(ade_face_discharge_test, FacesFollowTheirLaws) {
  // Each case builds its own pair, so masks, lakes or snow from one case cannot leak into the
  // next.
  for (const face_case &c : face_cases) {
    SCOPED_TRACE(c.name);
    auto s = make_pair();
    c.setup(*s);
    const double q = right_face(*s);
    EXPECT_NEAR(q, c.expected(*s), 1e-14);
    EXPECT_EQ(s->ov_qx[2], 0.0);  // no right neighbour
  }
}

TEST_F(ade_face_discharge_test, LowerFacesUseTheLowerNeighbourAndTheBottomDike) {
  plane_case p;
  p.rows = 2;
  p.cols = 1;
  p.dx = dx;
  p.slope = 0.05;
  auto s = make_plane(p);
  s->ade_eff_rough = overland_test::vec(2, "ade_eff_rough");
  s->ov_depth[1] = 0.05;
  ade_eff_roughness(*s, s->ov_depth);
  ade_flux_y(*s, s->ov_depth);
  // The lower cell is dry, so its surface is its ground.
  const double slope = (s->ov_depth[1] + s->ground_elev[1] - s->ground_elev[2]) / dx;
  EXPECT_NEAR(s->ov_qy[1], manning(p.n, 0.05, slope), 1e-14);
  s->dike_on = 1;
  s->dike_mask = overland_test::ivec(2, "dike_mask");
  s->dike_mask[1] = 4;
  // The depths are unchanged, so the roughness from above still holds. The call has to overwrite
  // the discharge left by the first one with zero, not merely skip the closed face.
  ade_flux_y(*s, s->ov_depth);
  EXPECT_EQ(s->ov_qy[1], 0.0);
}

}  // namespace

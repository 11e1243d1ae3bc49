// Tests of the groundwater set-up and the solver's guards: options the solver
// cannot run with are refused at set-up with their message, and a line
// relaxation that cannot converge stops the run with its message.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "gw_fixture.h"

namespace {

using namespace gw_test;

// Each test builds a fresh model with make_aquifer, changes options or fields, and passes it to
// setup_groundwater, whose verdict shows in global_error.error_flag and gw.ready. A refusal must
// leave the flag at 1 and ready at 0, while an accepted set-up gives the reverse. The last test
// goes on into run_steps with a solver that was accepted. Since global_error is shared by all
// models, the loops clear it before building the next one.
class gw_setup_test : public gw_state_test {};

TEST_F(gw_setup_test, options_the_solver_cannot_run_with_are_refused) {
  struct refused {
    const char *name;
    std::function<void(model_state &)> set;
    const char *message;
  };
  const refused cases[] = {
      {"no relaxation coefficient", [](model_state &m) { m.gw_relax_coeff = 0.0; },
       "needs a relaxation coefficient (\"gw_relax_coeff\" card) above 0 and below 2; it is 0."},
      {"negative coefficient", [](model_state &m) { m.gw_relax_coeff = -0.5; }, "it is -0.5."},
      {"coefficient of 2", [](model_state &m) { m.gw_relax_coeff = 2.0; }, "it is 2."},
      {"coefficient above 2", [](model_state &m) { m.gw_relax_coeff = 2.7; }, "it is 2.7."},
      {"no convergence value", [](model_state &m) { m.gw_lsor_con = 0.0; },
       "needs a convergence value (\"gw_lsor_con\" card) above 0"},
      {"plain Green-Ampt",
       [](model_state &m) {
         // The other two soil options are cleared so that plain Green-Ampt is what the set-up has
         // to judge.
         m.inf_redist_on = m.soil_et_withdrawal = 0;
         m.green_ampt_on = 1;
       },
       "Plain Green-Ampt (\"green_ampt\") keeps no soil water for the aquifer."},
      {"Richards without an aquifer node thickness",
       [](model_state &m) {
         m.inf_redist_on = m.soil_et_withdrawal = 0;
         m.richards_on = 1;
         m.richards.aquifer_dz = 0.0;
       },
       "needs an aquifer node thickness (\"aquifer_delta_z\" card) above 0"},
      {"no water table", [](model_state &m) { m.water_table_on = 0; },
       "needs a water table map (\"water_table\" card)"},
  };
  for (const refused &c : cases) {
    SCOPED_TRACE(c.name);
    // Without this reset, the flag raised by one case would satisfy the check of the next.
    global_error = error_record{};
    auto s = make_aquifer(aquifer_case{});
    c.set(*s);
    testing::internal::CaptureStdout();
    setup_groundwater(*s);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_EQ(global_error.error_flag, 1);
    EXPECT_EQ(s->gw.ready, 0);
  }
}

TEST_F(gw_setup_test, accepted_options_make_the_solver) {
  // The values lie inside the open range 0 to 2, two of them near its ends.
  for (const double relax : {0.2, 1.0, 1.95}) {
    global_error = error_record{};
    aquifer_case a;
    a.relax = relax;
    auto s = make_aquifer(a);
    setup_groundwater(*s);
    EXPECT_EQ(global_error.error_flag, 0) << relax;
    EXPECT_EQ(s->gw.ready, 1);
    EXPECT_EQ(s->gw.relax, relax);
  }
}

TEST_F(gw_setup_test, a_relaxation_that_never_converges_stops_the_step) {
  aquifer_case a;
  a.rows = 2;
  a.cols = 3;
  a.relax = 1.9;
  auto s = make_aquifer(a);
  setup_groundwater(*s);
  // The step below is meaningful only with an accepted solver, so a refusal ends the test here.
  ASSERT_EQ(global_error.error_flag, 0);
  s->elevgw[1] = 60.0;
  // Doubles near 60 lie about 7e-15 apart, so any nonzero change there is far above this
  // tolerance. It is written after set-up, straight into the solver's own field.
  s->gw.tolerance = 1e-300;  // no pass can change the heads by less
  testing::internal::CaptureStdout();
  run_steps(*s, 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Error: the line relaxation of the groundwater step did not converge in "
                     "20000 passes"),
            std::string::npos)
      << out;
  EXPECT_EQ(global_error.error_flag, 1);
  // The step stops before its clock moves on.
  EXPECT_EQ(s->gw_last_time, start_jd);
}

}  // namespace

// Card copies of the run values: the switches the channel set-up reads
// through chan_in follow the explicit-routing and groundwater copies.
#include <memory>
#include <string>

#include "model/model_state.h"
#include "project_fixture.h"

namespace {

using tolva_test::write_file;

class run_params_copies_test : public tolva_test::project_test {
 protected:
  void load(const std::string &cards) {
    s = std::make_unique<model_state>();
    write_file("p.prj", "TOLVAPROJECT\n" + cards);
    testing::internal::CaptureStdout();
    read_run_params("p.prj", *s);
    testing::internal::GetCapturedStdout();
  }
  std::unique_ptr<model_state> s;
};

TEST_F(run_params_copies_test, ChannelSetUpSwitchesFollowTheCards) {
  const struct {
    const char *cards;
    int stream_exchange;
    double k_river, m_river;
  } cases[] = {{"chan_explic\nstream_loss\nk_river 3\nm_river 2\n", 1, 3.0, 2.0},
               {"chan_explic\nk_river 3\n", 0, 3.0, 1.0},
               // Groundwater simulation switches the exchange on after the channel block.
               {"chan_explic\nwater_table wt.asc\ngw_simulation\n", 1, 0.0, 1.0},
               // Without explicit routing the channel cards have no effect.
               {"chan_preiss\nstream_loss\nk_river 3\n", 0, 0.0, 1.0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.cards);
    load(c.cards);
    EXPECT_EQ(s->chan_in.stream_exchange_on, c.stream_exchange);
    EXPECT_DOUBLE_EQ(s->chan_in.k_river, c.k_river);
    EXPECT_DOUBLE_EQ(s->chan_in.m_river, c.m_river);
  }
}

}  // namespace

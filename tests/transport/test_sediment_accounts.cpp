// Sediment totals at the event ends: the event start settles what the
// cells' water still carries and takes the event's starting sand and fine
// sediment of the channels; the event end sums the overland class records,
// leaving out of a lake's cells the classes the lake itself holds.
#include <gtest/gtest.h>

#include "chan_sediment_fixture.h"

namespace {

class sediment_accounts_test : public sed_test::chan_sediment_test {
 protected:
  void SetUp() override {
    chan_sediment_test::SetUp();
    ASSERT_TRUE(build_short_chain(3));
  }
};

TEST_F(sediment_accounts_test, TheEventStartSettlesTheLoadAndTakesTheChannelStore) {
  model_state &s = *state;
  chan_sed_arrays &a = s.chan_sed;
  s.vol_sed[1][1][2] = 2.0;
  s.vol_sed[1][1][3] = 1.0;
  a.ch_wash_vol[2][1][1] = 0.25;
  a.ch_sand_vol[3][1][1] = 0.5;
  a.event_sed_to_chan[1] = a.event_sand_outlet[2] = a.event_wash_outlet[0] = 7.0;
  a.event_wash_rate_max = 1.0;
  init_event_sediment(s);
  EXPECT_EQ(s.vol_sed[1][1][2], 0.0);
  EXPECT_EQ(s.vol_sed[1][1][3], 3.0);
  EXPECT_EQ(a.event_sed_to_chan[1] + a.event_sand_outlet[2] + a.event_wash_outlet[0], 0.0);
  EXPECT_EQ(a.event_wash_rate_max, 0.0);
  EXPECT_DOUBLE_EQ(a.event_wash_init, 0.25);
  EXPECT_DOUBLE_EQ(a.event_sand_init, a.bed_volume_init + 0.5);
}

TEST_F(sediment_accounts_test, TheEventEndSumsTheClassRecords) {
  model_state &s = *state;
  s.num_cells = 1;
  for (int c = 1; c <= 3; ++c)
    for (int slot = 1; slot <= 4; ++slot) s.vol_sed[1][c][slot] = c * 10.0 + slot;
  finish_event_sediment(s);
  for (int c = 1; c <= 3; ++c)
    for (int slot = 1; slot <= 4; ++slot) EXPECT_EQ(s.tot_sed[c][slot], c * 10.0 + slot);
  EXPECT_EQ(s.tot_sed[0][2], 12.0 + 22.0 + 32.0);
  // In a lake's cell only the sand stays in the records; the lake holds the fines.
  s.lakes_on = 1;
  alloc_ivector_named(&s.chan.lake_mask, 1, "lake_mask");
  s.chan.lake_mask[1] = 1;
  finish_event_sediment(s);
  EXPECT_EQ(s.tot_sed[1][3], 0.0);
  EXPECT_EQ(s.tot_sed[2][3], 0.0);
  EXPECT_EQ(s.tot_sed[3][3], 33.0);
  EXPECT_DOUBLE_EQ(s.chan_sed.sand_final, sand_held(1) + sand_held(2));
}

}  // namespace

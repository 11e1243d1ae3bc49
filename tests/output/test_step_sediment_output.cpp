// Sediment series of the time-series output: the outlet sediment rows with
// and without channel routing, the TSS rows, the series at the sediment
// locations and the channel sediment-flux link/node blocks, on hand-filled
// sediment arrays.
#include <string>

#include "output/step_output_internal.h"
#include "output_fixture.h"

namespace {

using output_test::output_test_base;
using tolva_test::read_file;

// Two fine classes and one sand class on a network of two links of three
// nodes; one output at step 120 of a 60-minute interval of 30-second steps.
class sediment_output_test : public output_test_base {
 protected:
  void SetUp() override {
    output_test_base::SetUp();
    output_test::make_grid(*s, 2, 2);
    output_test::make_network(*s, 2, 3, 3);
    // Node values lie in flat rows addressed by link and node, so the size is the product of both
    // strides and not the count of nodes in use.
    s->chan.network_size = s->chan.link_stride * s->chan.node_stride;
    s->dt_seconds = 30.0;
    s->hyd_interval_steps = 120;
    s->run_params.soil_erosion_given = 1;
    s->sediment_control.on = 1;
    // The class count must equal the fine and sand counts together, here 3 = 2 + 1.
    s->num_sed_classes = 3;
    s->num_fine_classes = 2;
    s->num_sand_classes = 1;
    s->cfs_factor = 35.3147;
  }
  // Switches channel routing on and then allocates its arrays, so a test has to call this before
  // it fills any of them. A test that leaves it out gets the overland form of the outlet row.
  void route_sediment() {
    s->chan_sediment_on = 1;
    s->chan_in.sediment_on = 1;
    alloc_channel_sediment_arrays(*s);
    ASSERT_NE(s->chan_sed.qsmax, nullptr);
  }
  void step(int n) {
    s->step_count = n;
    s->elapsed_minutes = n * 0.5;
    write_step_output(*s);
  }
  // Fluxes of one node row: two fine positions, the sand and the bed.
  void set_fluxes(int link, int node, double a, double b, double c, double d) {
    // Columns count from 1, and the bed takes the column after the last class, so three classes
    // need four columns.
    double *row = s->chan_sed.qsmax[node_address(s->chan, link, node)];
    row[1] = a;
    row[2] = b;
    row[3] = c;
    row[4] = d;
  }
};

TEST_F(sediment_output_test, RoutedOutletRowsInEveryTimeForm) {
  route_sediment();
  chan_sed_arrays &a = s->chan_sed;
  a.wash_outlet_rate[1] = 0.001;
  a.wash_outlet_rate[2] = 0.002;
  a.sand_outlet_rate[1] = 0.0005;
  // The slot after the single sand class supplies the row's last column. With cfs on, each rate is
  // multiplied by 35.3147: 0.25 becomes 8.828675.
  a.sand_outlet_rate[2] = 0.25;
  const struct {
    int cfs, strict, long_term;
    const char *row;
  } cases[] = {{0, 0, 0,
                "   60.0000000000     0.0010000000     0.0020000000     0.0005000000     "
                "0.2500000000\n"},
               {1, 0, 0,
                "     60.00000000     0.0353147000     0.0706294000     0.0176573500     "
                "8.8286750000\n"},
               {1, 1, 0,
                "2455626.10416667      0.0353147000     0.0706294000     0.0176573500     "
                "8.8286750000\n"},
               {0, 0, 1,
                "   2011.17699772     0.0010000000     0.0020000000     0.0005000000     "
                "0.2500000000\n"}};
  // The strict form prints this Julian date as it is, while the long-term form is built from the
  // calendar fields below: 2011 + (64 x 1440 + 870) / 525600 = 2011.17699772, where 870 is 14:30
  // in minutes.
  s->sim_time = 2455626.10416667;
  s->cal_year = 2011;
  s->day_of_year = 64;
  s->cal_hour = 14;
  s->cal_minute = 30;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.row);
    // Mode w empties the file for each case, so the comparison sees one row and not those of
    // earlier cases.
    ASSERT_TRUE(s->sed_outlet_file.open("outlet.sed", "w"));
    s->qout_cfs = c.cfs;
    s->strict_julian_date_on = c.strict;
    s->long_term = c.long_term;
    step(120);
    s->sed_outlet_file.close();
    EXPECT_EQ(read_file("outlet.sed"), c.row);
  }
}

TEST_F(sediment_output_test, OutletTssIsTheSumConcentrationOfTheOutletNode) {
  route_sediment();
  s->run_params.outlet_sed_tss_given = 1;
  ASSERT_TRUE(s->sed_tss_file.open("outlet.tss", "w"));
  s->qout_cfs = 1;  // concentrations are never converted
  double *const *conc = s->chan_sed.chan_sed_conc;
  // Column 0 holds the concentration summed over the classes. The outlet is the last node of the
  // last link, here link 2, node 3.
  conc[node_address(s->chan, 2, 3)][0] = 123.45;
  // A neighbouring node gets a very different value, so reading the wrong address would show up as
  // 999.
  conc[node_address(s->chan, 2, 2)][0] = 999.0;
  step(120);
  s->sed_tss_file.close();
  EXPECT_EQ(read_file("outlet.tss"), "         60.0000         123.4500 \n");
}

// Without channel routing the row comes from the running total at the outlet cell. The rate is the
// change over the last step alone: (2.6 - 2.0) / 30 s = 0.02 m3/s, not the change over the whole
// 60-minute interval.
TEST_F(sediment_output_test, OverlandOutletRowIsTheStepsOutflowPerSecond) {
  s->outlet_cell = 4;
  alloc_cube_named(s->num_cells, 3, 4, &s->vol_sed, "vol_sed");
  ASSERT_TRUE(s->sed_outlet_file.open("outlet.sed", "w"));
  s->vol_sed[4][0][4] = 2.0;  // total passed out before step 119
  step(118);
  s->vol_sed[4][0][4] = 2.0;
  // No row is due here, yet the call matters: the total is overwritten before step 120, so this is
  // where the earlier 2.0 must be noted. Otherwise the row would show 2.6 / 30.
  step(119);
  s->vol_sed[4][0][4] = 2.6;  // 0.6 m3 in step 120
  step(120);
  s->sed_outlet_file.close();
  EXPECT_EQ(read_file("outlet.sed"), "     60.00000000     0.0200000000\n");
}

// Both locations share one row per file, in the order of the location list. All eight fluxes
// differ, so a swapped column or location changes the text.
TEST_F(sediment_output_test, LocationSeriesGiveEveryFluxColumnAndTheTss) {
  route_sediment();
  channel_network &net = s->chan;
  net.num_sed_locations = 2;
  net.slink = output_test::ivec(2, "slink");
  net.snode = output_test::ivec(2, "snode");
  net.slink[1] = 1;
  net.snode[1] = 2;
  net.slink[2] = 2;
  net.snode[2] = 3;
  set_fluxes(1, 2, 0.1, 0.2, 0.3, 0.4);
  set_fluxes(2, 3, 1.0, 2.0, 3.0, 4.0);
  s->chan_sed.chan_sed_conc[node_address(net, 1, 2)][0] = 10.0;
  s->chan_sed.chan_sed_conc[node_address(net, 2, 3)][0] = 20.5;
  s->run_params.in_sed_loc_given = 1;
  ASSERT_TRUE(s->sed_out_loc_file.open("sed.loc", "w"));
  ASSERT_TRUE(s->sed_tss_loc_file.open("tss.loc", "w"));
  step(120);
  s->sed_out_loc_file.close();
  s->sed_tss_loc_file.close();
  EXPECT_EQ(read_file("sed.loc"),
            "   60.00000000     0.1000000000     0.2000000000     0.3000000000     0.4000000000 "
            "    1.0000000000     2.0000000000     3.0000000000     4.0000000000 \n");
  EXPECT_EQ(read_file("tss.loc"), "   60.00000000          10.0000         20.5000\n");
}

// The sum over the four columns is turned from m3/s into cm3/s: (1 + 2 + 3 + 4) x 1e-6 x 1e6 = 10.
TEST_F(sediment_output_test, FluxBlocksSumEveryColumnInCm3PerSecondAndStartAgain) {
  route_sediment();
  s->chan_sed_flux_on = 1;
  ASSERT_TRUE(s->chan_sed_flux_file.open("sed.flux", "w"));
  ASSERT_TRUE(s->chan_depth_file.open("depth.ln", "w"));
  set_fluxes(1, 1, 1e-6, 2e-6, 3e-6, 4e-6);  // 10 cm3/s
  set_fluxes(2, 3, 5e-7, 0.0, 0.0, 0.0);     // 0.5 cm3/s
  step(120);
  // The second interval carries no flux at all, so a 10.0 or 0.5 in its block could only be left
  // over from the first.
  set_fluxes(1, 1, 0.0, 0.0, 0.0, 0.0);
  set_fluxes(2, 3, 0.0, 0.0, 0.0, 0.0);
  step(240);
  s->chan_sed_flux_file.close();
  s->chan_depth_file.close();
  const std::string flux = read_file("sed.flux");
  const std::string depth = read_file("depth.ln");
  // Each file numbers its own blocks.
  EXPECT_EQ(flux.find("TS    0\n"), 0u);
  EXPECT_NE(flux.find("TS    1\n"), std::string::npos);
  EXPECT_EQ(depth.find("TS    0\n"), 0u);
  EXPECT_NE(depth.find("TS    1\n"), std::string::npos);
  // The heading of block 1 splits the text, so each block is searched on its own. Only the numbers
  // are looked for, which leaves the column layout open.
  const std::string first = flux.substr(0, flux.find("TS    1\n"));
  const std::string second = flux.substr(flux.find("TS    1\n"));
  EXPECT_NE(first.find("10.0"), std::string::npos) << first;
  EXPECT_NE(first.find("0.5"), std::string::npos) << first;
  EXPECT_EQ(second.find("10.0"), std::string::npos) << second;
  EXPECT_EQ(second.find("0.5"), std::string::npos) << second;
  // The accumulator itself is back at zero after the block is written, ready for the next
  // interval.
  EXPECT_DOUBLE_EQ(s->chan_sed.qsmax_total[1][1], 0.0);
}

TEST_F(sediment_output_test, NothingWithoutErosion) {
  route_sediment();
  // Routing and the sediment control stay on and step 120 is an output time, so this flag alone
  // must keep the opened file empty.
  s->run_params.soil_erosion_given = 0;
  ASSERT_TRUE(s->sed_outlet_file.open("outlet.sed", "w"));
  step(120);
  s->sed_outlet_file.close();
  EXPECT_EQ(read_file("outlet.sed"), "");
}

}  // namespace

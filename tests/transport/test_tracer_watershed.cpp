// The main example with a conservative tracer in the rain: a copy of
// examples/watershed with one contaminant of 10 g/m3 in the rain (no decay,
// no partition), overland and channel constituent transport and every
// constituent output, run in this process on 1 and 4 threads. Every
// constituent balance of the event and run blocks closes below 0.1 percent,
// the tracer follows the water (rain, infiltration and outlet masses are the
// water volumes at 10 g/m3, every wet cell of the concentration maps and
// the flowing outlet node's series hold 10 g/m3, whose mass flux is 10 g/m3
// times the discharge), and the thread count changes no line and no map;
// streams that keep no constituents still take the land's tracer with their
// water; with soil-column constituents the soil keeps what infiltrated; a
// point withdrawal takes the tracer with its water.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "model/model_state.h"
#include "test_support.h"
#include "transport/watershed_run.h"

namespace {

namespace fs = std::filesystem;
using watershed_run::balance_errors;
using watershed_run::replace_all;
using watershed_run::value_after;

constexpr double rain_conc = 10.0;  // g/m3

std::string table_row(int id, const char *name, const char *values) {
  char text[256];
  std::snprintf(text, sizeof text, "%-6d%-80s%s\n", id, name, values);
  return text;
}

std::string class_line(const char *name, const char *values) {
  char text[128];
  std::snprintf(text, sizeof text, "%-40s%s\n", name, values);
  return text;
}

// The copy with erosion on (clay, silt, sand; erodible links), the tracer
// binding to the fine sediment and a load on the land.
void add_erosion(const fs::path &dir) {
  std::string tables = tolva_test::read_file(dir / "tables.cmt");
  tables = replace_all(tables, "PARTITION 0.0", "PARTITION 50.0");
  tables = replace_all(tables, "0 0 0 0 0 0 0 0", "0 0 0 0.01 0 0 0.5 0");
  tables += "SEDIMENTS\nNUM_SED 3\nclass  specific gravity, diameter (mm), binding, output\n" +
            class_line("Clay", "2.65 0.002 0.5 clay.out") +
            class_line("Silt", "2.65 0.03 0.5 silt.out") +
            class_line("Sand", "2.65 0.5 0.1 sand.out");
  tables += "SOIL_EROSION_PROPS Soils\nNUM_IDS 3\nNUM_SED 3\nID    DESCRIPTION" +
            std::string(69, ' ') + "VALUES\n" +
            table_row(1, "Silt loam", "60 2e-5 1.0 0 1.0 0.2 0.6 0.2") +
            table_row(2, "Loam", "60 2e-5 1.0 0 1.0 0.2 0.4 0.4") +
            table_row(3, "Sandy loam", "60 2e-5 1.0 0 1.0 0.1 0.2 0.7");
  tolva_test::write_file(dir / "tables.cmt", tables);
  std::string chan = tolva_test::read_file(dir / "streams.chn");
  chan = replace_all(chan, "TRAPEZOID\n", "TRAPEZOID\nERODE\n");
  chan = replace_all(chan, "BOTTOM_WIDTH", "MAX_EROSION 0.3\nBOTTOM_WIDTH");
  tolva_test::write_file(dir / "streams.chn", chan);
  std::string project = tolva_test::read_file(dir / "watershed.prj");
  project +=
      "soil_erosion 1\nsand_size 0.0625\nsed_porosity 0.4\nwater_temp 20\n"
      "outlet_sed_flux sed.otl\nsediment_contam\nmixing_layer_depth 0.05\n";
  tolva_test::write_file(dir / "watershed.prj", project);
}

void write_tracer_copy(const fs::path &dir, int threads) {
  fs::copy(fs::path(TOLVA_SOURCE_DIR) / "examples" / "watershed", dir, fs::copy_options::recursive);
  fs::remove_all(dir / "reference");
  fs::remove_all(dir / "out");
  fs::create_directories(dir / "out" / "tracer");  // the tracer's map folder
  std::string tables = tolva_test::read_file(dir / "tables.cmt");
  const std::size_t line_end = tables.find('\n') + 1;
  tables.insert(line_end, "INDEX_MAP soils.idx \"Tracer area\"\n");
  tables +=
      "CONTAMINANT_TRANSPORT\nNUM_CONTAM 1\n\"Tracer\" \"Tracer area\" \"tracer\"\n"
      "PRECIP_CONC 10.0\nPARTITION 0.0\nNUM_IDS 3\nID    DESCRIPTION" +
      std::string(69, ' ') + "VALUES\n";
  for (int id = 1; id <= 3; ++id) tables += table_row(id, "soil", "0 0 0 0 0 0 0 0");
  tolva_test::write_file(dir / "tables.cmt", tables);
  std::string project = tolva_test::read_file(dir / "watershed.prj");
  project += "ov_con_trans\nchan_con_trans\nall_contam_output\nnum_threads " +
             std::to_string(threads) + "\n";
  // Series at the outlet node (link 5, computational node 17).
  tolva_test::write_file(dir / "outlet.hyl", "1\n5 17\n");
  project +=
      "in_hyd_location outlet.hyl\nout_hyd_location outlet.q\nout_con_location outlet.conc\n"
      "out_mass_location outlet.mass\n";
  tolva_test::write_file(dir / "watershed.prj", project);
}

// The rows of a location series: the time, then one value per location.
std::vector<std::vector<double>> series_rows(const fs::path &file) {
  std::istringstream in(tolva_test::read_file(file));
  std::vector<std::vector<double>> rows;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::vector<double> row;
    for (double x = 0.0; fields >> x;) row.push_back(x);
    if (!row.empty()) rows.push_back(row);
  }
  return rows;
}

// Concentrations of the active cells of one grid map.
std::vector<double> map_values(const fs::path &file) {
  std::istringstream in(tolva_test::read_file(file));
  std::string line;
  for (int k = 0; k < 6; ++k) std::getline(in, line);
  std::vector<double> v;
  double x = 0.0;
  while (in >> x)
    if (x > -9000.0) v.push_back(x);
  return v;
}

// Every cell that holds water on the tracer maps of the run holds rain water,
// and many cells do.
void expect_rain_water_on_the_maps(const fs::path &out) {
  int wet = 0;
  for (int k = 1; k <= 8; ++k) {
    char name[64];
    std::snprintf(name, sizeof name, "conc_01.conc.%04d.asc", k);
    for (double c : map_values(out / "tracer" / name)) {
      if (c == 0.0) continue;
      ++wet;
      EXPECT_NEAR(c, rain_conc, 0.01 * rain_conc) << name;
    }
  }
  EXPECT_GT(wet, 1000);
}

class tracer_watershed_test : public watershed_run::watershed_run_test {
 protected:
  fs::path run(int threads, bool erosion = false, bool soil = false, bool channels = true) {
    const fs::path dir = dir_ / ("threads_" + std::to_string(threads));
    write_tracer_copy(dir, threads);
    // Streams that carry no constituents, and so no series of them.
    if (!channels) {
      std::string project = tolva_test::read_file(dir / "watershed.prj");
      for (const char *card : {"chan_con_trans\n", "out_con_location outlet.conc\n",
                               "out_mass_location outlet.mass\n"})
        project = replace_all(project, card, "");
      tolva_test::write_file(dir / "watershed.prj", project);
    }
    if (erosion) add_erosion(dir);
    if (soil)
      tolva_test::write_file(dir / "watershed.prj",
                             tolva_test::read_file(dir / "watershed.prj") + "soil_con_trans\n");
    return run_copy(dir);
  }
};

TEST_F(tracer_watershed_test, EveryBalanceClosesAndTheTracerFollowsTheWater) {
  const fs::path out = run(1);
  const std::string sum = tolva_test::read_file(out / "watershed.sum");
  const std::size_t first = sum.find("Overland Contaminant Transport Summary for Tracer");
  ASSERT_NE(first, std::string::npos) << sum;
  const std::vector<double> errors = balance_errors(sum, first);
  // Event: overland and channel; run: overland, channel and global.
  ASSERT_GE(errors.size(), 5u);
  for (double e : errors) {
    EXPECT_TRUE(std::isfinite(e));
    EXPECT_LT(std::fabs(e), 0.1);
  }
  // The tracer masses (kg) are the water volumes (m3) at 10 g/m3.
  const double rain = value_after(sum, "volume of rainfall to overland:");
  const double infil = value_after(sum, "volume of infiltrated water:");
  const double lateral = value_after(sum, "lateral flow into channel");
  const double discharge = value_after(sum, "volume of discharge:");
  ASSERT_GT(rain, 1e4);
  const double kg = rain_conc / 1000.0;
  EXPECT_NEAR(value_after(sum, "Precipitation gain", first), rain * kg, 1e-4 * rain * kg);
  EXPECT_NEAR(value_after(sum, "Infiltration ", first), infil * kg, 1e-3 * infil * kg);
  EXPECT_NEAR(value_after(sum, "Lateral flow to streams", first), lateral * kg,
              1e-3 * lateral * kg);
  EXPECT_NEAR(value_after(sum, "Outlet mass flux", first), discharge * kg, 1e-3 * discharge * kg);
  expect_rain_water_on_the_maps(out);
  // The outlet node's series: the concentration of rain water wherever the
  // stream flows, on the rise and the recession alike (the lateral inflow
  // brings its mass with its water), and a dissolved mass flux of 10 g/m3
  // times its discharge.
  const std::vector<std::vector<double>> q = series_rows(out / "outlet.q");
  const std::vector<std::vector<double>> conc = series_rows(out / "outlet.conc");
  const std::vector<std::vector<double>> flux = series_rows(out / "outlet.mass");
  ASSERT_GT(q.size(), 50u);
  ASSERT_EQ(conc.size(), q.size());
  ASSERT_EQ(flux.size(), q.size());
  double water = 0.0, mass = 0.0;
  int flowing = 0;
  for (std::size_t r = 0; r < q.size(); ++r) {
    ASSERT_EQ(q[r].size(), 2u);
    ASSERT_EQ(conc[r].size(), 2u);
    ASSERT_EQ(flux[r].size(), 2u);
    water += q[r][1];
    mass += flux[r][1];
    if (q[r][1] < 1e-4) continue;
    ++flowing;
    EXPECT_NEAR(conc[r][1], rain_conc, 1e-4 * rain_conc) << "row " << r;
  }
  EXPECT_GT(flowing, 50);
  // The rows sample the flux and the discharge at the same times.
  EXPECT_NEAR(mass, rain_conc * water, 0.005 * rain_conc * water);

  // Four threads: the same summary lines and maps.
  const fs::path four = run(4);
  const std::string sum4 = tolva_test::read_file(four / "watershed.sum");
  EXPECT_EQ(sum4.substr(sum4.find("Overland Contaminant Transport Summary")), sum.substr(first));
  for (const char *name : {"conc_01.conc.0003.asc", "mass_01.mass.0004.asc"})
    EXPECT_EQ(tolva_test::read_file(four / "tracer" / name),
              tolva_test::read_file(out / "tracer" / name))
        << name;
  EXPECT_EQ(tolva_test::read_file(four / "tracer.chan.conc"),
            tolva_test::read_file(out / "tracer.chan.conc"));
}

// A withdrawal of 0.05 m3/s from node 10 of the outlet link, by the
// point-source file or by a series: the water it takes is rain water, so it
// takes 10 g/m3 of tracer with it; the outlet keeps the concentration of
// rain water and every balance closes.
TEST_F(tracer_watershed_test, AWithdrawalTakesTheTracerWithItsWater) {
  for (const bool file : {true, false}) {
    SCOPED_TRACE(file ? "point-source file" : "series");
    const fs::path dir = dir_ / (file ? "file" : "series");
    write_tracer_copy(dir, 1);
    std::string project = tolva_test::read_file(dir / "watershed.prj");
    if (file) {
      tolva_test::write_file(dir / "draw.pts", "NUMPT 1\nPOINT 10 5 -0.05 0.0\nNRPDS 0\n");
      project += "chan_point_input draw.pts\n";
    } else {
      tolva_test::write_file(
          dir / "draw.ts", "TOLVA_TS\ndraw\nRELATIVE\n0 0 0 0 0 -0.05\n0 0 9 0 0 -0.05\nEND_TS\n");
      std::string chan = tolva_test::read_file(dir / "streams.chn");
      const std::size_t at = chan.find("NODE 10\n", chan.find("LINK 5\n"));
      ASSERT_NE(at, std::string::npos);
      chan.insert(at + 8, "POINTSOURCE draw\n");
      tolva_test::write_file(dir / "streams.chn", chan);
      project = replace_all(project, "chan_explic\n", "time_series_file draw.ts\nchan_explic\n");
    }
    tolva_test::write_file(dir / "watershed.prj", project);
    const fs::path out = run_copy(dir);
    const std::string sum = tolva_test::read_file(out / "watershed.sum");
    const double taken = -value_after(sum, "Total channel point sources=");
    ASSERT_GT(taken, 100.0) << sum;
    EXPECT_LT(std::fabs(value_after(sum, "Overall mass balance error =")), 0.01);
    const std::size_t first = sum.find("Overland Contaminant Transport Summary for Tracer");
    ASSERT_NE(first, std::string::npos) << sum;
    for (double e : balance_errors(sum, first)) EXPECT_LT(std::fabs(e), 0.01);
    const std::size_t channel = sum.find("Channel Contaminant Transport Summary for Tracer");
    ASSERT_NE(channel, std::string::npos);
    const double kg = taken * rain_conc / 1000.0;
    EXPECT_NEAR(value_after(sum, "Point source mass gain", channel), -kg, 1e-3 * kg);
    const std::vector<std::vector<double>> q = series_rows(out / "outlet.q");
    const std::vector<std::vector<double>> conc = series_rows(out / "outlet.conc");
    ASSERT_EQ(conc.size(), q.size());
    int flowing = 0;
    for (std::size_t r = 0; r < q.size(); ++r) {
      if (q[r][1] < 1e-4) continue;
      ++flowing;
      EXPECT_NEAR(conc[r][1], rain_conc, 1e-3 * rain_conc) << "row " << r;
    }
    EXPECT_GT(flowing, 50);
  }
}

// Streams that keep no constituents: the water the land gives them still
// takes its 10 g/m3 off the land and out of the system, so the stream cells
// hold rain water like every other cell and the balances close.
TEST_F(tracer_watershed_test, StreamsWithoutConstituentsTakeTheLandsTracerOut) {
  const fs::path out = run(1, false, false, false);
  const std::string sum = tolva_test::read_file(out / "watershed.sum");
  const std::size_t first = sum.find("Overland Contaminant Transport Summary for Tracer");
  ASSERT_NE(first, std::string::npos) << sum;
  const std::vector<double> errors = balance_errors(sum, first);
  ASSERT_GE(errors.size(), 3u);  // overland of the event and of the run, global
  for (double e : errors) {
    EXPECT_TRUE(std::isfinite(e));
    EXPECT_LT(std::fabs(e), 0.1);
  }
  const double lateral = value_after(sum, "lateral flow into channel");
  ASSERT_GT(lateral, 100.0);
  const double kg = lateral * rain_conc / 1000.0;
  EXPECT_NEAR(value_after(sum, "Lateral flow to streams", first), kg, 1e-3 * kg);
  expect_rain_water_on_the_maps(out);
}

TEST_F(tracer_watershed_test, SoilColumnTakesTheInfiltratedTracer) {
  const fs::path out = run(1, false, true);
  const std::string sum = tolva_test::read_file(out / "watershed.sum");
  const std::size_t soil = sum.find("Soil Contaminant Transport Summary for Tracer");
  ASSERT_NE(soil, std::string::npos) << sum;
  const std::vector<double> errors = balance_errors(sum, soil);
  ASSERT_GE(errors.size(), 7u);  // soil, overland, channel of the event; and of the run, global
  for (double e : errors) {
    EXPECT_TRUE(std::isfinite(e));
    EXPECT_LT(std::fabs(e), 0.1);
  }
  // The infiltrated water took its 10 g/m3 into the soil, which keeps it
  // (no decay, no partition, no seepage below the soil column).
  const double kg = value_after(sum, "volume of infiltrated water:") * rain_conc / 1000.0;
  ASSERT_GT(kg, 100.0);
  EXPECT_NEAR(value_after(sum, "Mass added by infiltration", soil), kg, 1e-3 * kg);
  EXPECT_NEAR(value_after(sum, "Final Mass in Soil Column", soil), kg, 1e-3 * kg);
}

TEST_F(tracer_watershed_test, AttachedTracerBalancesWithTheSediment) {
  const fs::path out = run(1, true);
  const std::string sum = tolva_test::read_file(out / "watershed.sum");
  const std::size_t first = sum.find("Overland Contaminant Transport Summary for Tracer");
  ASSERT_NE(first, std::string::npos) << sum;
  for (double e : balance_errors(sum, first)) {
    EXPECT_TRUE(std::isfinite(e));
    EXPECT_LT(std::fabs(e), 0.1);
  }
  // The eroded soil carries the tracer into the channels, where it leaves
  // the sediment for the water or the outlet.
  const std::size_t chan = sum.find("Contaminants Attached to Sediment Mass Balance", first);
  ASSERT_NE(chan, std::string::npos);
  const double in = value_after(sum, "Lateral flow into channels", chan);
  EXPECT_GT(in, 1.0);
  const double kept = value_after(sum, "Exchange with dissolved", chan) +
                      value_after(sum, "Exiting watershed", chan) +
                      value_after(sum, "Attached to suspended sed", chan);
  EXPECT_NEAR(kept, in, 0.02);  // the lines' rounding
  EXPECT_NEAR(value_after(sum, "Attached entering channels", first), in, 0.011);
}

}  // namespace

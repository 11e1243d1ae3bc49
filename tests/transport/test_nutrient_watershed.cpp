// The main example as a nutrient run: a copy of examples/watershed with the
// nutrient module, its aquatic environment file, nitrogen in the rain from
// the mapping table, uniform and table initial values on the land and in the
// channels, the species outlet series, maps and link/node files, run in this
// process on 1 and 4 threads. Every species' balance of the event and run
// blocks closes below 0.1 percent, the rain's nitrate leaves through the
// outlet as its outlet series carry it, the outputs open with their
// identifiers and kinds, and the thread count changes no line.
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

constexpr double rain_no3 = 2.0;  // g/m3 of nitrate in the rain
constexpr double hyd_seconds = 300.0;
constexpr std::size_t map_times = 4;

std::string table_row(int id, const char *values) {
  char text[256];
  std::snprintf(text, sizeof text, "%-6d%-80s%s\n", id, "soil", values);
  return text;
}

void write_nutrient_copy(const fs::path &dir, int threads) {
  fs::copy(fs::path(TOLVA_SOURCE_DIR) / "examples" / "watershed", dir, fs::copy_options::recursive);
  fs::remove_all(dir / "reference");
  fs::remove_all(dir / "out");
  fs::create_directories(dir / "out");
  tolva_test::write_file(dir / "aqenv.txt",
                         "AQUATIC_ENV_VQT10\nOV_MAP soils.idx\nST_MAP links.map\nNUM_IDS 2\n"
                         "ID parameters\n1\nDEFAULT\n\n2\nDEFAULT\n");
  tolva_test::write_file(dir / "links.map", "STREAM_MAP\nLINKS 5\n1 1 2 2 1\n");
  std::string tables = tolva_test::read_file(dir / "tables.cmt");
  tables += "VQT_N Soils\nNUM_IDS 3\nPRECIP_CONC 0.1 2.0 0.5 0.0\nID    DESCRIPTION" +
            std::string(69, ' ') + "VALUES\n";
  for (int id = 1; id <= 3; ++id) tables += table_row(id, "0 1 0.2 0.3");
  tolva_test::write_file(dir / "tables.cmt", tables);
  std::string project = tolva_test::read_file(dir / "watershed.prj");
  project +=
      "nutrients\naq_env aqenv.txt\nov_init_no3\nov_init_nh4\nov_init_no2 0.5\nov_init_do 8\n"
      "st_init_no3 1.5\nst_init_do 8\nchan_con_trans\nwater_temp 20\nchan_ph 7\n"
      "out_hyd_no3 no3\nout_hyd_nh4 nh4\nout_st_no3 no3st\nout_ov_no3 no3map\nout_ov_alg algmap\n"
      "total_ov_n totn\ntotal_chan_n totchn\ntotal_chan_kn totchkn\ntotal_chan_p totchp\n"
      "num_threads " +
      std::to_string(threads) + "\n";
  // ASCII map datasets, so the nutrient datasets carry their identifiers.
  // (the depth maps, whose card names no dataset file, are left out).
  project = replace_all(replace_all(project, "map_type 0", "map_type 1"), "\ndepth\n", "\n");
  // Four of the eight hours keep the run short: the storm and most of its runoff.
  project = replace_all(project, "tot_time 480", "tot_time 240");
  tolva_test::write_file(dir / "watershed.prj", project);
}

// The two columns of a series file.
std::vector<std::pair<double, double>> series(const fs::path &file) {
  std::istringstream in(tolva_test::read_file(file));
  std::vector<std::pair<double, double>> rows;
  double t = 0.0, v = 0.0;
  while (in >> t >> v) rows.emplace_back(t, v);
  return rows;
}

// The copy with the soil pools of the nitrogen group from the mapping table.
void add_soil_pools(const fs::path &dir) {
  std::string tables = tolva_test::read_file(dir / "tables.cmt");
  tables += "VQT_SOIL_N Soils\nNUM_IDS 3\nID    DESCRIPTION" + std::string(69, ' ') + "VALUES\n";
  for (int id = 1; id <= 3; ++id) tables += table_row(id, "0.001 0.002 0.0 0.003 0.0");
  tolva_test::write_file(dir / "tables.cmt", tables);
  std::string project = tolva_test::read_file(dir / "watershed.prj");
  project += "soil_con_trans\nsoils_vqt_n\nmixing_layer_depth 0.05\n";
  tolva_test::write_file(dir / "watershed.prj", project);
}

class nutrient_watershed_test : public watershed_run::watershed_run_test {
 protected:
  fs::path run(int threads, bool soil = false) {
    const fs::path dir = dir_ / ("threads_" + std::to_string(threads));
    write_nutrient_copy(dir, threads);
    if (soil) add_soil_pools(dir);
    return run_copy(dir);
  }
};

TEST_F(nutrient_watershed_test, EverySpeciesBalancesAndTheOutletSeriesCarryTheRainNitrate) {
  const fs::path out = run(1);
  const std::string sum = tolva_test::read_file(out / "watershed.sum");
  const std::size_t first = sum.find("Overland Contaminant Transport Summary for Nitrite (NO2-)");
  ASSERT_NE(first, std::string::npos) << sum;
  // Nine species: event overland and channel, run overland, channel and global.
  const std::vector<double> errors = balance_errors(sum, first);
  ASSERT_GE(errors.size(), 9u * 5u);
  for (double e : errors) {
    EXPECT_TRUE(std::isfinite(e));
    EXPECT_LT(std::fabs(e), 0.1);
  }
  for (const char *title : {"Contaminant Transport Global Summary for Dissolved Oxygen (O2)",
                            "Channel Contaminant Transport Summary for Algae", "VQT dm/dt Summary"})
    EXPECT_NE(sum.find(title), std::string::npos) << title;

  // The rain's nitrate (kg) is its water volume (m3) at 2 g/m3.
  const double rain = value_after(sum, "volume of rainfall to overland:");
  ASSERT_GT(rain, 1e4);
  const std::size_t global = sum.find("Contaminant Transport Global Summary for Nitrate (NO3-)");
  ASSERT_NE(global, std::string::npos);
  const double precip = value_after(sum, "Precipitation inputs", global);
  EXPECT_NEAR(precip, rain * rain_no3 / 1000.0, 1e-3 * precip);

  // The outlet series: one row per hydrograph row, at its times; the
  // outlet concentration times the discharge sums to the outlet mass.
  const auto q = series(out / "watershed.otl");
  const auto conc = series(out / "no3.conc");
  const auto mass = series(out / "no3.mass");
  ASSERT_GT(q.size(), 40u);
  ASSERT_EQ(conc.size(), q.size());
  ASSERT_EQ(mass.size(), q.size());
  double carried = 0.0;
  for (std::size_t k = 0; k < q.size(); ++k) {
    EXPECT_NEAR(conc[k].first, q[k].first, 1e-6);
    carried += conc[k].second * q[k].second * hyd_seconds / 1000.0;
  }
  const std::size_t chan = sum.find("Channel Contaminant Transport Summary for Nitrate (NO3-)",
                                    sum.find("Channel Transport Summaries"));
  const double outlet = value_after(sum, "Outlet mass flux", chan);
  ASSERT_GT(outlet, 10.0);
  EXPECT_NEAR(carried, outlet, 0.05 * outlet);

  // Outputs open with their kinds and identifiers.
  const struct {
    const char *file, *first_line;
  } heads[] = {{"totchn", "TOLVA_LINKNODE_TOTAL_NITROGEN"},
               {"totchkn", "TOLVA_LINKNODE_TOTAL_KJELDAHL_NITROGEN"},
               {"totchp", "TOLVA_LINKNODE_TOTAL_PHOSPHORUS"},
               {"no3st.mass", "TOLVA_LINKNODE_NO3_MASS"},
               {"no3st.conc", "TOLVA_LINKNODE_NO3_CONC"}};
  for (const auto &h : heads)
    EXPECT_EQ(tolva_test::read_file(out / h.file).rfind(h.first_line, 0), 0u) << h.file;
  // The species' link/node files end with their end line.
  for (const char *name : {"no3st.mass", "no3st.conc"}) {
    const std::string text = tolva_test::read_file(out / name);
    ASSERT_GE(text.size(), 6u) << name;
    EXPECT_EQ(text.substr(text.size() - 6), "ENDDS\n") << name;
  }
  // Maps and link/node blocks at every map time: 240 minutes, one an hour.
  auto blocks = [](const std::string &text, const std::string &mark) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = text.find(mark, at)) != std::string::npos; ++at) ++n;
    return n;
  };
  EXPECT_EQ(blocks(tolva_test::read_file(out / "no3st.conc"), "\nTS "), map_times);
  EXPECT_EQ(blocks(tolva_test::read_file(out / "totchn"), "\nTS "), map_times);
  EXPECT_EQ(blocks(tolva_test::read_file(out / "no3map.conc"), "\nTS "), map_times);
  const struct {
    const char *file, *id, *name;
  } datasets[] = {{"no3map.mass", "OBJID 1028", "NAME OV_no3_mass"},
                  {"no3map.conc", "OBJID 1029", "NAME OV_no3_conc"},
                  {"algmap.mass", "OBJID 1046", "NAME OV_alg_mass"},
                  {"algmap.conc", "OBJID 1047", "NAME OV_alg_conc"},
                  {"totn", "OBJID 1055", "NAME Total_ov_N"}};
  for (const auto &d : datasets) {
    const std::string text = tolva_test::read_file(out / d.file);
    EXPECT_NE(text.find(d.id), std::string::npos) << d.file;
    EXPECT_NE(text.find(d.name), std::string::npos) << d.file;
    EXPECT_NE(text.find("ENDDS"), std::string::npos) << d.file;
  }

  // Four threads: the same balance lines and series.
  const fs::path four = run(4);
  const std::string sum4 = tolva_test::read_file(four / "watershed.sum");
  EXPECT_EQ(sum4.substr(sum4.find("Overland Contaminant Transport Summary")), sum.substr(first));
  for (const char *name : {"no3.conc", "nh4.mass", "no3st.conc", "totchn"})
    EXPECT_EQ(tolva_test::read_file(four / name), tolva_test::read_file(out / name)) << name;
}

TEST_F(nutrient_watershed_test, SoilPoolsBalanceAndTakeTheInfiltratedAmmonium) {
  const fs::path out = run(1, true);
  const std::string sum = tolva_test::read_file(out / "watershed.sum");
  // Thirteen soil sections with the pools' names, every one balanced.
  const std::size_t soil = sum.find("Soil Contaminant Transport Summary \n");
  ASSERT_NE(soil, std::string::npos);
  const std::size_t overland = sum.find("Overland Transport Summaries", soil);
  const std::string run_soil = sum.substr(soil, overland - soil);
  for (const char *pool : {"Organic Active Carbon", "Ammonium (NH4+)", "Organic Stable Nitrogen",
                           "Mineral Solution Phosphorus", "Organic Stable Phosphorus"})
    EXPECT_NE(run_soil.find(std::string("Soil Constituent Transport Summary for ") + pool),
              std::string::npos)
        << pool;
  const std::vector<double> errors = balance_errors(run_soil, 0);
  EXPECT_EQ(errors.size(), 13u);
  for (double e : errors) EXPECT_LT(std::fabs(e), 0.1);
  // The four further items write no overland or channel summaries.
  std::size_t titles = 0;
  for (std::size_t at = 0;
       (at = sum.find("Overland Contaminant Transport Summary for", at)) != std::string::npos; ++at)
    ++titles;
  EXPECT_EQ(titles, 9u);
  // The ammonium that infiltrates reaches the soil ammonium pool; the pool
  // releases some back, and the ammonium's own balances close.
  const std::size_t nh4_soil = run_soil.find("Summary for Ammonium (NH4+)");
  const std::size_t nh4_ov = sum.find("Overland Constituent Transport Summary for Ammonium (NH4+)");
  ASSERT_NE(nh4_ov, std::string::npos);
  const double into_soil = value_after(run_soil, "Mass added by infiltration", nh4_soil);
  EXPECT_GT(into_soil, 1.0);
  EXPECT_NEAR(into_soil, value_after(sum, "Mass loss to infiltration", nh4_ov), 0.011);
  EXPECT_GT(value_after(run_soil, "Uptake from soil (VQT)", nh4_soil), 0.0);
  EXPECT_NEAR(value_after(run_soil, "Uptake from soil (VQT)", nh4_soil),
              value_after(sum, "Uptake from soil", nh4_ov), 0.011);
  // Every balance closes, the global ones too: nitrate infiltrates into the
  // soil nitrate pool, a constituent of another index, and comes back.
  const std::vector<double> all = balance_errors(sum, sum.find("Soil Contaminant Transport"));
  // Thirteen items in both soil sections, the run channels and the global
  // balances, the nine species in the other three.
  EXPECT_GE(all.size(), 13u * 4u + 9u * 3u);
  for (double e : all) {
    EXPECT_TRUE(std::isfinite(e));
    EXPECT_LT(std::fabs(e), 0.1);
  }
  const std::size_t no3 = run_soil.find("Summary for Nitrate (NO3-)");
  EXPECT_GT(value_after(run_soil, "Mass added by infiltration", no3), 1.0);
}

}  // namespace

// The main example with erosion on: a copy of examples/watershed with three
// size classes (clay, silt, sand), erodible channel links and the erosion
// cards, run in this process on 1 and 4 threads. At the event end and the
// run end the summary's sediment hooks read the sediment totals: every
// class's overland and channel balance closes, the land's sediment into the
// channels is what the channels took in, as much as a plain pass over the
// faces in cell order delivers, and the thread count changes no total and
// no row of the outlet sediment series.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include "driver/driver.h"
#include "model/model_state.h"
#include "output/output.h"
#include "test_support.h"

namespace {

constexpr int classes = 3;  // clay and silt (fine), sand

// What one summary hook read: per class the overland balance terms, per
// sand and fine position the channel terms, all m3.
struct balances {
  int seen = 0;
  double eroded[classes + 1] = {}, kept[classes + 1] = {}, to_channels[classes + 1] = {};
  double sand_in[classes + 2] = {}, sand_out[classes + 2] = {}, sand_left[classes + 2] = {};
  double wash_in[classes + 1] = {}, wash_out[classes + 1] = {}, wash_left[classes + 1] = {};
  double event_sand[4] = {}, event_wash[4] = {};  // initial, from the land, outlet, final
  double wash_rate_max = 0.0;                     // largest outlet fine-sediment rate, m3/s
};

balances run_end, event_end;

// Sand (position p) and fine sediment (position j) held in the routed links.
void channel_store(const model_state &s, balances &b) {
  const channel_network &net = s.chan;
  for (int l = 1; l <= net.links; ++l) {
    if (!is_routed_link(net.ltype[l])) continue;
    for (int i = 1; i <= net.nx[l]; ++i) {
      for (int p = 1; p <= s.num_sand_classes + 1; ++p)
        b.sand_left[p] += s.chan_sed.ch_sand_vol[i][l][p];
      for (int j = 1; j <= s.num_fine_classes; ++j)
        b.wash_left[j] += s.chan_sed.ch_wash_vol[i][l][j];
    }
  }
}

void read_totals(model_state &s, balances &b) {
  b = balances{};
  b.seen = 1;
  const chan_sed_arrays &a = s.chan_sed;
  for (int c = 1; c <= s.num_sed_classes; ++c) {
    b.eroded[c] = -s.tot_sed[c][1];
    b.kept[c] = s.tot_sed[c][2] + s.tot_sed[c][3];
    b.to_channels[c] = a.run_sed_to_chan[c];
  }
  // The channel bed's own material starts in the last sand position.
  b.sand_in[s.num_sand_classes + 1] = a.bed_volume_init;
  for (int p = 1; p <= s.num_sand_classes; ++p) b.sand_in[p] = a.run_sand_lateral[p];
  for (int p = 1; p <= s.num_sand_classes + 1; ++p) b.sand_out[p] = a.run_sand_outlet[p];
  for (int j = 1; j <= s.num_fine_classes; ++j) {
    b.wash_in[j] = a.run_sed_to_chan[s.sed_class[j]];
    b.wash_out[j] = a.run_wash_outlet[j];
  }
  channel_store(s, b);
  const double sand[4] = {a.event_sand_init, a.event_sand_lateral[0], a.event_sand_outlet[0],
                          a.sand_final};
  const double wash[4] = {a.event_wash_init, a.event_sed_to_chan[0], a.event_wash_outlet[0],
                          a.wash_final};
  for (int k = 0; k < 4; ++k) {
    b.event_sand[k] = sand[k];
    b.event_wash[k] = wash[k];
  }
  b.wash_rate_max = a.event_wash_rate_max;
}

void on_event_end(model_state &s, std::FILE *) {
  read_totals(s, event_end);
}
void on_run_end(model_state &s, std::FILE *) {
  read_totals(s, run_end);
}

double percent(double in, double out) {
  return in > 0.0 ? (in - out) / in * 100.0 : 0.0;
}

std::string class_line(const char *name, const char *values) {
  char text[128];
  std::snprintf(text, sizeof text, "%-40s%s\n", name, values);
  return text;
}

std::string table_row(int id, const char *name, const char *values) {
  char text[256];
  std::snprintf(text, sizeof text, "%-6d%-80s%s\n", id, name, values);
  return text;
}

std::string replace_all(std::string text, const std::string &from, const std::string &to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// The example's copy in folder `dir` with erosion on, run on `threads`.
void write_erosion_copy(const std::filesystem::path &dir, int threads) {
  namespace fs = std::filesystem;
  fs::copy(fs::path(TOLVA_SOURCE_DIR) / "examples" / "watershed", dir, fs::copy_options::recursive);
  fs::remove_all(dir / "reference");
  fs::remove_all(dir / "out");
  std::string tables = tolva_test::read_file(dir / "tables.cmt");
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
      "outlet_sed_flux sed.otl\nnum_threads " +
      std::to_string(threads) + "\n";
  tolva_test::write_file(dir / "watershed.prj", project);
}

class sediment_watershed_test : public tolva_test::temp_dir_test {
 protected:
  void SetUp() override {
    temp_dir_test::SetUp();
    reset_file_name_settings();
    global_error = error_record{};
    saved_threads_ = global_run_control.thread_count;
    saved_event_ = event_sediment_summary;
    saved_run_ = run_sediment_summary;
    event_sediment_summary = on_event_end;
    run_sediment_summary = on_run_end;
  }
  void TearDown() override {
    event_sediment_summary = saved_event_;
    run_sediment_summary = saved_run_;
    global_run_control.thread_count = saved_threads_;
    global_error = error_record{};
    temp_dir_test::TearDown();
  }
  // Runs the copy in its own folder; the outlet sediment series it wrote.
  std::string run(int threads) {
    const std::filesystem::path dir = dir_ / ("threads_" + std::to_string(threads));
    write_erosion_copy(dir, threads);
    std::filesystem::current_path(dir);
    run_end = event_end = balances{};
    testing::internal::CaptureStdout();
    run_model("watershed.prj", nullptr, "watershed.prj");
    testing::internal::GetCapturedStdout();
    std::filesystem::current_path(dir_);
    EXPECT_EQ(last_run_failed, 0);
    return tolva_test::read_file(dir / "out" / "sed.otl");
  }

 private:
  int saved_threads_ = 0;
  summary_hook saved_event_ = nullptr, saved_run_ = nullptr;
};

TEST_F(sediment_watershed_test, EveryClassBalancesOnOneAndFourThreads) {
  const std::string one = run(1);
  const balances run1 = run_end, event1 = event_end;
  ASSERT_EQ(run1.seen, 1);
  ASSERT_EQ(event1.seen, 1);
  for (int c = 1; c <= classes; ++c) {
    SCOPED_TRACE(c);
    // The storm erodes every class; the land keeps or hands on all of it.
    EXPECT_GT(run1.eroded[c], 1.0);
    EXPECT_LT(std::fabs(percent(run1.eroded[c], run1.kept[c] + run1.to_channels[c])), 0.1);
  }
  // Fine classes (1, 2) and sand (position 1) in the channels, the bed
  // material (position 2) with its starting volume.
  for (int j = 1; j <= 2; ++j) {
    SCOPED_TRACE(j);
    EXPECT_GT(run1.wash_out[j], 0.0);
    EXPECT_LT(std::fabs(percent(run1.wash_in[j], run1.wash_out[j] + run1.wash_left[j])), 0.1);
  }
  EXPECT_NEAR(run1.sand_in[1], run1.to_channels[3], 1e-9 * run1.to_channels[3]);  // none lost
  for (int p = 1; p <= 2; ++p) {
    SCOPED_TRACE(p);
    EXPECT_LT(std::fabs(percent(run1.sand_in[p], run1.sand_out[p] + run1.sand_left[p])), 0.1);
  }
  EXPECT_GT(run1.sand_out[1] + run1.sand_out[2], 0.0);
  // The event totals (one event) close the same way.
  const double *sand = event1.event_sand, *wash = event1.event_wash;
  EXPECT_LT(std::fabs(percent(sand[0] + sand[1], sand[2] + sand[3])), 0.1);
  EXPECT_LT(std::fabs(percent(wash[0] + wash[1], wash[2] + wash[3])), 0.1);

  // The outlet series: time, clay, silt, sand and bed material rates (m3/s),
  // the fine rates never above the event's largest.
  std::istringstream rows(one);
  std::string line;
  int count = 0;
  double fine_max = 0.0;
  while (std::getline(rows, line)) {
    std::istringstream row(line);
    double v[5];
    for (double &x : v) ASSERT_TRUE(row >> x) << line;
    for (int k = 1; k < 5; ++k) EXPECT_GE(v[k], 0.0);
    fine_max = std::max(fine_max, v[1] + v[2]);
    ++count;
  }
  EXPECT_EQ(count, 97);  // every 5 minutes of the 480, from 0
  EXPECT_GT(fine_max, 0.0);
  EXPECT_LE(fine_max, event1.wash_rate_max * (1.0 + 1e-9));

  // What reaches the channels when every face carries up to the capacity of
  // its source's load as the faces before it in cell order left it (a plain
  // pass in that order gives 97.23 m3 of wash load and 57.46 m3 of sand);
  // capacities taken before any face moves give 92.48 and 53.35.
  EXPECT_NEAR(run1.wash_in[1] + run1.wash_in[2], 97.23, 0.005);
  EXPECT_NEAR(run1.sand_in[1], 57.46, 0.005);
  const std::string four = run(4);
  EXPECT_EQ(four, one);
  EXPECT_GT(one.size(), 1000u);
  // Four threads take the rows side by side and give cell order's volumes.
  EXPECT_NEAR(run_end.wash_in[1] + run_end.wash_in[2], run1.wash_in[1] + run1.wash_in[2],
              1e-9 * (run1.wash_in[1] + run1.wash_in[2]));
  EXPECT_NEAR(run_end.sand_in[1], run1.sand_in[1], 1e-9 * run1.sand_in[1]);
  for (int c = 1; c <= classes; ++c) {
    EXPECT_EQ(run_end.eroded[c], run1.eroded[c]);
    EXPECT_EQ(run_end.kept[c], run1.kept[c]);
    EXPECT_EQ(run_end.to_channels[c], run1.to_channels[c]);
  }
}

}  // namespace

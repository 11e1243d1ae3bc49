// Map datasets of a run: opening by map_type, the ASCII and binary formats
// (read back byte by byte), one step per map output time and the end record
// at the run end.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "output_fixture.h"

namespace {

using output_test::output_test_base;
using tolva_test::read_file;

// Runs the map dataset output of a small grid from opening to the end record and checks the files
// produced. SetUp names the depth dataset, and run_to_end steps the clock, lets the run write its
// maps and closes the file so that it can be read. ASCII files are compared as text, while binary
// ones are taken apart by byte_reader in the order they were written. The other tests cover the
// choice by map_type, the header's cell count, a failed open and the id and name of some kinds.
class map_datasets_test : public output_test_base {
 protected:
  // A 2 x 3 grid whose middle cell of the second row is inactive; depth k / 10.
  void SetUp() override {
    output_test_base::SetUp();
    // Five cells are active, numbered along the rows, so the last cell holds 0.5.
    output_test::make_grid(*s, 2, 3, {{2, 2}});
    for (int k = 1; k <= s->num_cells; ++k) s->ov_depth[k] = k / 10.0;
    copy_text(s->run_params.depth, "depth.dat");
    s->run_params.depth_given = 1;
    // Output falls on every second step: with steps counted from 0 these are 1 and 3, at 0.5 and
    // 1.5 minutes.
    s->map_interval_steps = 2;
  }
  // Map output at steps 0..3 (written at 1 and 3), then the run end.
  void run_to_end() {
    for (int step = 0; step <= 3; ++step) {
      s->step_count = step;
      s->elapsed_minutes = step * 0.5;
      write_step_maps(*s);
    }
    // The end record is written here, so this has to come before the close.
    write_final_summary(*s);
    s->map_dataset_files[map_dataset_kind::depth].close();
  }
};

// Little-endian reader of the binary dataset.
struct byte_reader {
  std::string bytes;
  // Position of the next byte; all the readers advance it, so they must be called in file order.
  std::size_t at = 0;
  std::int32_t i32() {
    std::uint32_t v = 0;
    // Byte k is shifted by 8k bits, which gives the same result on any host. The cast comes first
    // because shifting a high byte by 24 as a plain int could reach the sign bit.
    for (int k = 0; k < 4; ++k) v |= static_cast<std::uint32_t>(byte()) << (8 * k);
    return static_cast<std::int32_t>(v);
  }
  std::int16_t i16() {
    // The low byte is read in a statement of its own, since C++ does not fix the order in which
    // the two operands of | are evaluated.
    const std::uint16_t lo = byte();
    return static_cast<std::int16_t>(lo | (static_cast<std::uint16_t>(byte()) << 8));
  }
  double f64() {
    std::uint64_t v = 0;
    for (int k = 0; k < 8; ++k) v |= static_cast<std::uint64_t>(byte()) << (8 * k);
    double d = 0.0;
    // Copies the bit pattern; a cast would convert the integer's value instead.
    std::memcpy(&d, &v, sizeof d);
    return d;
  }
  std::string text(std::size_t n) {
    const std::string t = bytes.substr(at, n);
    at += n;
    return t;
  }
  // Past the end it returns 0 and stays put, so a short file shows up as wrong values in the
  // comparisons.
  unsigned char byte() { return at < bytes.size() ? static_cast<unsigned char>(bytes[at++]) : 0; }
};

TEST_F(map_datasets_test, GridFilesOpenNoDataset) {
  s->grid_time_params.map_type = 0;
  open_map_datasets(*s);
  EXPECT_FALSE(s->map_dataset_files[map_dataset_kind::depth].is_open());
  EXPECT_FALSE(std::filesystem::exists("depth.dat"));
}

TEST_F(map_datasets_test, AsciiDatasetHeaderStepsAndEnd) {
  s->grid_time_params.map_type = 1;
  open_map_datasets(*s);
  ASSERT_EQ(global_error.code, 0);
  run_to_end();
  // After the time come six activity flags and then six values. The inactive fifth cell has flag 0
  // and value 0, and the sixth holds the 0.5 of active cell 5.
  const std::string step_1 =
      "TS 1 0.500000\n1\n1\n1\n1\n0\n1\n"
      "0.100000\n0.200000\n0.300000\n0.400000\n0.000000\n0.500000\n";
  const std::string step_3 =
      "TS 1 1.500000\n1\n1\n1\n1\n0\n1\n"
      "0.100000\n0.200000\n0.300000\n0.400000\n0.000000\n0.500000\n";
  EXPECT_EQ(read_file("depth.dat"),
            "DATASET\nOBJTYPE grid2d\nBEGSCL\nOBJID 1010\nND 6\nNC 6\nNAME depth\n" + step_1 +
                step_3 + "ENDDS\n");
}

TEST_F(map_datasets_test, BinaryDatasetReadBackByteByByte) {
  s->grid_time_params.map_type = 2;
  open_map_datasets(*s);
  ASSERT_EQ(global_error.code, 0);
  run_to_end();
  byte_reader r{read_file("depth.dat")};
  // Codes alternate with their values, as in 170 and 180, each followed by the 6 cells of the 2 x
  // 3 grid, inactive one included.
  for (std::int32_t v : {3000, 100, 4, 110, 8, 120, 2, 130, 160, 1010, 170, 6, 180, 6, 190})
    EXPECT_EQ(r.i32(), v);
  // The name fills a fixed field of 40 bytes, here 5 letters and 35 zero bytes.
  EXPECT_EQ(r.text(40), std::string("depth") + std::string(35, '\0'));
  for (double t : {0.5, 1.5}) {
    EXPECT_EQ(r.i32(), 200);
    EXPECT_EQ(r.i16(), 1);
    EXPECT_DOUBLE_EQ(r.f64(), t);
    for (int flag : {1, 1, 1, 1, 0, 1}) EXPECT_EQ(r.i16(), flag);
    for (double v : {0.1, 0.2, 0.3, 0.4, 0.0, 0.5}) EXPECT_DOUBLE_EQ(r.f64(), v);
  }
  EXPECT_EQ(r.i32(), 210);
  // Equality shows that no bytes follow the closing 210.
  EXPECT_EQ(r.at, r.bytes.size());
}

TEST_F(map_datasets_test, BinaryHeaderCarriesTheCellCount) {
  guarded_file file;
  write_binary_dataset_header("big.dat", file, 1010, "depth", 10 * 20);
  file.close();
  byte_reader r{read_file("big.dat")};
  // Skips the eleven integers up to and including the code 170, whose value is the 200 read next.
  for (int k = 0; k < 11; ++k) r.i32();
  EXPECT_EQ(r.i32(), 200);
  EXPECT_EQ(r.i32(), 180);
  EXPECT_EQ(r.i32(), 200);
}

TEST_F(map_datasets_test, HeaderThatWillNotOpenRaises59) {
  s->grid_time_params.map_type = 1;
  copy_text(s->run_params.depth, "no_such_dir/depth.dat");
  open_map_datasets(*s);
  EXPECT_EQ(global_error.code, 59);
  // The record keeps the path that failed, folder included.
  EXPECT_STREQ(global_error.name, "no_such_dir/depth.dat");
}

TEST_F(map_datasets_test, EveryKindHasItsIdAndName) {
  const struct {
    int kind;
    int id;
    const char *name;
  } kinds[] = {{map_dataset_kind::gw_recharge_inc, 1023, "gw_recharge_inc"},
               {map_dataset_kind::snow_water_equivalent, 1024, "snow_water_equivalent"},
               {map_dataset_kind::suspended_sediment_conc, 1019, "suspended_sediment_conc"}};
  s->grid_time_params.map_type = 1;
  copy_text(s->run_params.gw_recharge_inc, "inc.dat");
  copy_text(s->run_params.snow_swe_file, "swe.dat");
  copy_text(s->run_params.vol_sed_susp, "susp.dat");
  for (const auto &k : kinds) {
    // Opens one kind directly, so the loop needs neither a run nor the other datasets.
    open_map_dataset_by_type(k.kind, *s);
    s->map_dataset_files[k.kind].close();
  }
  // std::pair turns the literals into pointers, which gives the three entries one type although
  // the names differ in length.
  for (const auto &[file, k] : {std::pair{"inc.dat", kinds[0]}, std::pair{"swe.dat", kinds[1]},
                                std::pair{"susp.dat", kinds[2]}})
    EXPECT_NE(read_file(file).find("OBJID " + std::to_string(k.id) + "\nND 6\nNC 6\nNAME " +
                                   k.name + "\n"),
              std::string::npos);
}

}  // namespace

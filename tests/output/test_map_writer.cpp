// The writer of one gridded quantity: grid-file names and numbering, the
// dataset forms with one end record, and a grid file that will not open.
#include <filesystem>
#include <string>

#include "output_fixture.h"

namespace {

using output_test::output_test_base;
using tolva_test::read_file;

// Takes map_writer through bind, open_dataset, write_step and write_end for each of its output
// forms. Grid files are opened anew at each step under a numbered name, whereas the dataset forms
// hold one file open until the writer goes. The fixture's own writer is bound in SetUp and opened
// by the test that uses it; tests that loop over cases make a fresh writer for each, so that no
// count or open file carries over.
class map_writer_test : public output_test_base {
 protected:
  void SetUp() override {
    output_test_base::SetUp();
    output_test::make_grid(*s, 2, 2);
    for (int k = 1; k <= 4; ++k) s->ov_depth[k] = k;
    w.bind(s->mask, s->ov_depth, 2, 2, s->map_north, s->map_south, s->map_east, s->map_west,
           s->cell_size);
  }
  map_writer w;
};

TEST_F(map_writer_test, GridFilesAreNumberedFromOneUnderTheirFolder) {
  // The folder is made beforehand, as a missing one makes the grid file fail to open.
  std::filesystem::create_directories("maps");
  // A folder without a separator gets a slash, one that ends in either separator is used as it is,
  // and an empty one adds nothing.
  const struct {
    const char *dir;
    const char *first;
    const char *second;
  } cases[] = {{"maps", "maps/conc_01.conc.0001.asc", "maps/conc_01.conc.0002.asc"},
               {"maps/", "maps/conc_01.conc.0001.asc", "maps/conc_01.conc.0002.asc"},
               {"maps\\", "maps\\conc_01.conc.0001.asc", "maps\\conc_01.conc.0002.asc"},
               {"", "conc_01.conc.0001.asc", "conc_01.conc.0002.asc"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.dir);
    map_writer g;
    g.bind(s->mask, s->ov_depth, 2, 2, 560, 500, 1060, 1000, 30.0);
    g.open_dataset(map_form_grid_files, c.dir, ".conc", ".asc", 5000, "conc_01", *s);
    testing::internal::CaptureStdout();
    g.write_step(0.0);
    g.write_step(1.0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              std::string("opening file ") + c.first + "\nopening file " + c.second + "\n");
    // The message keeps the backslash, but the file is looked up under maps with a forward slash.
    std::string first = c.first;
    for (char &ch : first)
      if (ch == '\\') ch = '/';
    EXPECT_NE(read_file(first).find("ncols \t2\n"), std::string::npos);
    // The counter holds the number of the next file, 3 after two steps.
    EXPECT_EQ(g.step_counter, 3);
    EXPECT_FALSE(g.file.is_open());
  }
}

TEST_F(map_writer_test, DatasetFormsGetOneEndRecord) {
  for (int form : {map_form_ascii, map_form_binary}) {
    SCOPED_TRACE(form);
    {
      // The inner block ends this writer's life before the file is read, so that its content is
      // complete on disk.
      map_writer d;
      d.bind(s->mask, s->ov_depth, 2, 2, 560, 500, 1060, 1000, 30.0);
      d.open_dataset(form, "out", ".conc", ".asc", 5000, "conc_01", *s);
      ASSERT_TRUE(d.file.is_open());
      d.write_step(5.0);
      d.write_end();
      // The second call must add nothing; the checks below would see a second ENDDS or four extra
      // bytes.
      d.write_end();
    }
    // A dataset's file name is the first text plus the suffix; the quantity name and ".asc" play
    // no part in it.
    const std::string text = read_file("out.conc");
    if (form == map_form_ascii) {
      EXPECT_EQ(text.substr(0, 23), "DATASET\nOBJTYPE grid2d\n");
      EXPECT_EQ(text.substr(text.size() - 6), "ENDDS\n");
      // First and last occurrence coincide, so there is just one end record.
      EXPECT_EQ(text.find("ENDDS"), text.rfind("ENDDS"));
    } else {
      // Header 15 ints and the 40-byte name, one step of 4 + 2 + 8 + 4 x (2 + 8), the 210.
      ASSERT_EQ(text.size(), 15u * 4 + 40 + 14 + 40 + 4);
      // The sizes add up to 60 + 40 + 14 + 40 + 4 = 158 bytes, and the last four are 210, or 0xd2,
      // low byte first. The length is passed because the literal contains zero bytes.
      EXPECT_EQ(text.substr(text.size() - 4), std::string("\xd2\0\0\0", 4));
    }
  }
}

TEST_F(map_writer_test, GridFileThatWillNotOpenStopsTheRun) {
  w.open_dataset(map_form_grid_files, "no_such_dir", ".conc", ".asc", 5000, "conc_01", *s);
  testing::internal::CaptureStdout();
  w.write_step(0.0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Can't open map for writing: no_such_dir/conc_01.conc.0001.asc\n"),
            std::string::npos);
  EXPECT_EQ(global_error.error_flag, 1);
  // A failed step does not use up its number.
  EXPECT_EQ(w.step_counter, 1);
}

TEST_F(map_writer_test, NoOutputFormWritesNothing) {
  w.open_dataset(map_form_none, "none", ".conc", ".asc", 5000, "conc_01", *s);
  w.write_step(0.0);
  w.write_end();
  // Both naming schemes are checked, that of the datasets and that of the grid files.
  EXPECT_FALSE(std::filesystem::exists("none.conc"));
  EXPECT_FALSE(std::filesystem::exists("none/conc_01.conc.0001.asc"));
}

}  // namespace

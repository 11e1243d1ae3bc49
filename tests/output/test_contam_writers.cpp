// Per-constituent writers: rows bound to the flagged constituents with their
// object ids, their link/node files, and no channel writers without map rows.
#include <string>

#include "output_fixture.h"

namespace {

using output_test::output_test_base;
using tolva_test::read_file;

// Provides a 2 x 2 grid whose names and concentration table cover all four constituents, though
// only two are flagged. The tests can then see that the writers follow the flags and not the
// number of constituents.
class contam_writers_test : public output_test_base {
 protected:
  // Four constituents, the first two flagged for output.
  void SetUp() override {
    output_test_base::SetUp();
    output_test::make_grid(*s, 2, 2);
    s->num_constituents = 4;
    s->con_output_flag = output_test::ivec(4, "con_output_flag");
    s->con_output_flag[1] = s->con_output_flag[2] = 1;
    alloc_char_matrix_named(4, 20, &s->contam_output_names, "names");
    for (int i = 1; i <= 4; ++i)
      copy_text(s->contam_output_names[i], 21, ("con" + std::to_string(i)).c_str());
    alloc_matrix_named(4, s->num_cells, &s->ov_con_conc, "ov_con_conc");
    s->grid_time_params.map_type = 1;
  }
};

TEST_F(contam_writers_test, RowsBindTheFlaggedConstituents) {
  open_contam_map_writers(*s);
  ASSERT_EQ(global_error.code, 0);
  EXPECT_EQ(s->constituent_output_count, 2);
  ASSERT_EQ(s->contam_map_writers.row_count, 2);
  // Compares addresses, not numbers: the row points at the live concentrations of constituent 2,
  // so the table must be allocated before the writers are opened and must outlive them.
  EXPECT_EQ(s->contam_map_writers.row(2)[1].values, s->ov_con_conc[2]);
  const struct {
    const char *file;
    const char *header;
  } files[] = {{"con1.conc", "OBJID 5000\nND 4\nNC 4\nNAME conc_01\n"},
               {"con1.mass", "OBJID 5001\nND 4\nNC 4\nNAME mass_01\n"},
               {"con2.conc", "OBJID 5004\nND 4\nNC 4\nNAME conc_02\n"},
               {"con2.mass", "OBJID 5005\nND 4\nNC 4\nNAME mass_02\n"}};
  write_final_summary(*s);
  // Destroying the writers before reading makes sure that the files are complete on disk.
  s->contam_map_writers.destroy_objects();
  for (const auto &f : files) {
    const std::string text = read_file(f.file);
    EXPECT_NE(text.find(f.header), std::string::npos) << f.file;
    // "ENDDS" and its newline are 6 characters. On a shorter text the subtraction would wrap
    // around and substr would throw.
    EXPECT_EQ(text.substr(text.size() - 6), "ENDDS\n") << f.file;
  }
}

TEST_F(contam_writers_test, ChannelWritersFollowTheMapRows) {
  output_test::make_network(*s, 1, 3, 3);
  s->chan_con_trans = 1;
  // The first call comes before any map rows exist and must open nothing. The same call after
  // open_contam_map_writers gives one row per flagged constituent, so the order of the two
  // matters.
  open_chan_contam_writers(*s);
  EXPECT_EQ(s->contam_linknode_writers.row_count, 0);
  open_contam_map_writers(*s);
  open_chan_contam_writers(*s);
  ASSERT_EQ(s->contam_linknode_writers.row_count, 2);
  s->contam_linknode_writers.destroy_objects();
  EXPECT_EQ(read_file("con2.chan.conc").substr(0, 29), "TOLVA_LINKNODE_CONCENTRATION\n");
  EXPECT_EQ(read_file("con2.chan.mass").substr(0, 20), "TOLVA_LINKNODE_MASS\n");
}

}  // namespace

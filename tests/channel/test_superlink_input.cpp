// The superlink and grid-pipe files and the set-up of the pipe network: what
// a file reads into, its warnings and errors, the division into computational
// pipes with their maps and interpolated nodes, and the set-up's own checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "superlink_fixture.h"

namespace {

using namespace pipe_test;

// Supplies a grid of 3 x 3 cells of 10 m, numbered along the rows, so row 2, column 2 is cell 5.
// Tests that loop over several files replace the state and build the grid again, so that no
// network is left over from the row before.
class superlink_input_test : public pipe_network_test {
 protected:
  void SetUp() override {
    pipe_network_test::SetUp();
    make_grid(3, 3, 10.0, 103.0);
  }
};

TEST_F(superlink_input_test, a_file_reads_into_its_network) {
  // NODE and PIPE lines are placed by their own numbers and not by their position: node 3 and pipe
  // 1 come before node 1 here, and the checks below still find them at their indices.
  const std::string text =
      sjunc(1, 103, 100, 1.5, 2, 1, 1, 0.6, 0.4) + sjunc(2, 102, 99, 1.0, 11, 3, 3) +
      "sjunc 3 1 1 1 1 1 1 0 0\n" + "A comment line\nCONNECT 1 1 2\nSLINK 1 2\n" +
      node(3, 102, 99) + pipe(1, 60, 0.01, 0.5) + node(1, 103, 100) +
      node(2, 102.5, 99.5, 0.8, 3, 2, 2, 0.5, 0.3) + pipe(2, 40, 0.005, 0.6, 3, 1.2);
  state->quiet = 0;
  ASSERT_TRUE(set_up_pipes(text)) << setup_text;
  const superlink_network &net = pipes();
  EXPECT_EQ(net.n_sjunc, 2);  // the lower-case line is not a SJUNC line
  EXPECT_EQ(net.n_slink, 1);
  // Both counts are of pipes, so three NODE lines give 2. They agree because the division into
  // computational pipes is not switched on; with it the 60 m pipe alone would become four.
  EXPECT_EQ(net.nnodes[1], 2);
  EXPECT_EQ(net.superlink_cnodes[1], 2);
  EXPECT_EQ(net.us_sjunc[1], 1);
  EXPECT_EQ(net.ds_sjunc[1], 2);
  EXPECT_EQ(net.sjunc_type[1], 2);
  EXPECT_EQ(net.bound[1], 0);
  EXPECT_EQ(net.bound[2], 1);
  EXPECT_DOUBLE_EQ(net.sjunc_area[1], 1.5);
  EXPECT_DOUBLE_EQ(net.sjunc_grate_side[1], 0.6);
  // Row and column become one cell number: (1, 1) is cell 1, and (3, 3) is (3 - 1) * 3 + 3 = 9.
  EXPECT_EQ(net.superlink_junc_gnum[1], 1);
  EXPECT_EQ(net.superlink_junc_gnum[2], 9);
  EXPECT_EQ(net.inlet_type[2][1], 3);
  EXPECT_EQ(net.superlink_node_gnum[2][1], 5);
  // Node and pipe arrays take the node or pipe first and the superlink second.
  EXPECT_DOUBLE_EQ(net.As[2][1], 0.8);
  EXPECT_EQ(net.sec_type[2][1], 3);
  EXPECT_DOUBLE_EQ(net.width[2][1], 1.2);
  EXPECT_DOUBLE_EQ(net.dx[1][1], 60.0);
  EXPECT_DOUBLE_EQ(net.slink_node_Zinv[3][1], 99.0);
  // A dry start: every node 1e-4 m deep, every head at its invert.
  EXPECT_DOUBLE_EQ(net.slink_node_depth[2][1], 1e-4);
  EXPECT_DOUBLE_EQ(net.sjunc_head[1], 100.0);
  EXPECT_NE(setup_text.find("read superlink pipe file, 2 junctions, 1 links\n"), std::string::npos);
}

TEST_F(superlink_input_test, outlet_types_hold_their_heads) {
  // Types 10 and 11 stand on either side of the change from a free head to a held one; 888 also
  // holds its head.
  for (const auto &[type, bound] :
       std::vector<std::pair<int, int>>{{0, 0}, {5, 0}, {10, 0}, {11, 1}, {888, 1}}) {
    state = std::make_unique<model_state>();
    make_grid(3, 3, 10.0, 103.0);
    ASSERT_TRUE(set_up_pipes(one_superlink(1, 10, type, 3, 3))) << type << setup_text;
    EXPECT_EQ(pipes().bound[2], bound) << type;
  }
}

TEST_F(superlink_input_test, cover_and_slope_warnings_leave_the_file_valid) {
  struct row {
    double ground;  // above an invert of 100 m
    const char *expected;
  };
  // The limit itself is accepted: 2.0 m of cover gives no warning and 1.99 m does. Ground below
  // the invert gets the stronger warning in place of the milder one, so one warning is expected
  // there, not two.
  const row rows[] = {
      {2.0, nullptr},
      {1.99, "Warning: ground elevation less than 2.0m above node bottom. superjunction 1\n"},
      {-0.5, "WARNING: ground elevation less than node bottom. superjunction 1\n"},
  };
  for (const row &r : rows) {
    state = std::make_unique<model_state>();
    make_grid(3, 3, 10.0, 103.0);
    std::string text = one_superlink(1, 10, 11, 3, 3);
    // Swaps the first line of the file, the SJUNC line of superjunction 1, for one with the row's
    // ground elevation.
    text.replace(0, text.find('\n') + 1, sjunc(1, 100 + r.ground, 100, 1.0, 1, 1, 1, 0.5, 0.5));
    // The warning list outlives the model state, so without this the count below would include the
    // rows before.
    clear_run_warnings();
    ASSERT_TRUE(set_up_pipes(text)) << r.ground;
    // Both warnings contain this phrase, so the one search tells whether either was printed.
    const bool warned = setup_text.find("round elevation less than") != std::string::npos;
    EXPECT_EQ(warned, r.expected != nullptr) << setup_text;
    // The summary's list holds what the console was given.
    EXPECT_EQ(run_warnings().size(), r.expected != nullptr ? 1u : 0u);
    if (r.expected != nullptr) {
      EXPECT_NE(setup_text.find(r.expected), std::string::npos);
      if (!run_warnings().empty()) {
        // The list keeps the text without the line end that the console shows.
        EXPECT_EQ(run_warnings()[0].text + "\n", r.expected);
      }
    }
    if (r.ground < 0) {
      EXPECT_EQ(setup_text.find("Warning: ground"), std::string::npos);
    }
  }
  state = std::make_unique<model_state>();
  make_grid(3, 3, 10.0, 103.0);
  std::string text = one_superlink(1, 10, 11, 3, 3);
  // Cuts the file at its PIPE line and puts a pipe with a slope of -0.01 there; the set-up must
  // warn and still succeed.
  text.replace(text.find("PIPE"), std::string::npos, pipe(1, 10, -0.01));
  clear_run_warnings();
  ASSERT_TRUE(set_up_pipes(text));
  EXPECT_NE(setup_text.find("Warning: pipe slope is negative: node 1 link 1\n"), std::string::npos);
  ASSERT_EQ(run_warnings().size(), 1u);
  EXPECT_EQ(run_warnings()[0].text, "Warning: pipe slope is negative: node 1 link 1");
  clear_run_warnings();
}

TEST_F(superlink_input_test, bad_files_stop_the_set_up_with_their_message) {
  const std::string good = one_superlink(1, 10, 11, 3, 3);
  // Everything up to the PIPE line, so that a row can append a faulty pipe of its own.
  const std::string head = good.substr(0, good.find("PIPE"));
  struct row {
    std::string text;
    const char *message;
  };
  // The arguments of pipe() run: number, length, slope, diameter, section type, width, roughness,
  // conductivity, drain spacing. Rows built from head spoil one of these, and the later ones
  // damage the file's structure. An empty message marks a file that must be accepted.
  const row rows[] = {
      {head + pipe(1, 10, 0.01, 0.5, 4),
       "Error: pipe cross-section type not valid: node 1 link 1.\n"},
      {head + pipe(1, 10, 0.01, 0.5, 1, 0, 0.0),
       "Error: pipe roughness value not valid: node 1 link 1.\n"},
      {head + pipe(1, 10, 0.01, 0.5, 1, 0, 0.013, 1e-6, 0.0),
       "Error: drain spacing cannot be zero if pipe conductivity greater than zero: node 1 link "
       "1.\n"},
      {head + pipe(1, 0, 0.01), "Error: pipe length is zero or negative: node 1 link 1.\n"},
      {head + pipe(2, 10, 0.01), "Error: pipe 2 of superlink 1 is outside 1..1"},
      {good + node(3, 1, 1), ""},  // after the block: ignored
      {sjunc(3, 103, 100, 1, 0, 1, 1) + good.substr(good.find('\n') + 1),
       "Error: superjunction 3 is outside 1..2"},
      {good.substr(0, good.find("NODE 2")) + pipe(1, 10, 0.01),
       "Error: superlink 1 lacks the NODE or PIPE line 2.\n"},
      {"SJUNC 1 103 100\n" + good.substr(good.find('\n') + 1), "Error: invalid SJUNC line"},
      // A foreign line ends a block and is skipped: here the CONNECT line.
      {good.substr(0, good.find("CONNECT")) + "SLINK 1 1\n" + node(1, 103, 100) +
           "CONNECT 1 1 2\n" + node(2, 102.9, 99.9) + pipe(1, 10, 0.01),
       "Error: superlink 1 needs a CONNECT line and an SLINK block.\n"},
      {good + "CONNECT 2 1 7\nSLINK 2 1\n" + node(1, 1, 1) + node(2, 1, 1) + pipe(1, 5, 0.01),
       "Error: superlink 2 joins superjunctions 1 and 7"},
      {one_superlink(1, 10, 888, 3, 3) + "CONNECT 2 2 1\nSLINK 2 1\n" + node(1, 1, 1) +
           node(2, 1, 1) + pipe(1, 5, 0.01),
       "Error: superlink 2 starts at outlet superjunction 2"},
      {one_superlink(1, 10, 888, 3, 7), "Error: superjunction 2 exchanges water with the surface"},
      // A typo'd pipe count is refused before it sizes the network's arrays.
      {good.substr(0, good.find("SLINK")) + "SLINK 1 25212\n" +
           good.substr(good.find('\n', good.find("SLINK")) + 1),
       "Error: superlink 1 has 25212 pipes, but the superlink file holds 1 PIPE lines.\n"},
  };
  for (const row &r : rows) {
    state = std::make_unique<model_state>();
    make_grid(3, 3, 10.0, 103.0);
    // The error record is global; left as it was, the code of the previous row would satisfy the
    // check even if this file reported nothing.
    global_error = error_record{};
    const bool ok = set_up_pipes(r.text);
    // The row without a message must succeed, and the failure checks below do not apply to it.
    if (*r.message == '\0') {
      EXPECT_TRUE(ok) << setup_text;
      continue;
    }
    EXPECT_FALSE(ok) << r.message;
    EXPECT_EQ(global_error.code, error_explained) << r.message;
    EXPECT_NE(setup_text.find(r.message), std::string::npos) << setup_text;
  }
}

TEST_F(superlink_input_test, missing_files_name_their_role) {
  // Calls the set-up directly with a path to no file, so the error has to carry both the role of
  // the file and the name as given.
  state->superlink_on = 1;
  copy_text(state->storm_sewer_path, "none.sl");
  setup_superlink_pipes(*state);
  EXPECT_EQ(global_error.code, 4);
  EXPECT_STREQ(global_error.what, "superlink input file");
  EXPECT_STREQ(global_error.name, "none.sl");

  // Leaky pipes need the grid-pipe file.
  global_error = error_record{};
  // A conductivity of 1e-6 with a drain spacing of 20 makes the pipe leaky. The superlink file is
  // valid by itself; what fails is the grid-pipe file that leaky pipes need.
  std::string text = one_superlink(1, 10, 11, 3, 3);
  text.replace(text.find("PIPE"), std::string::npos,
               pipe(1, 10, 0.01, 0.5, 1, 0, 0.013, 1e-6, 20.0));
  EXPECT_FALSE(set_up_pipes(text));
  EXPECT_EQ(global_error.code, 4);
  EXPECT_STREQ(global_error.what, "tile drain grid pipe");
  EXPECT_NE(setup_text.find("\n No grid pipe file found"), std::string::npos);
  EXPECT_NE(setup_text.find("Since you have leaky pipes you must include the GRID_PIPE card"),
            std::string::npos);
}

// A leaky superlink of two pipes, and grid-pipe files for it.
std::string leaky_superlink() {
  // Replaces both PIPE lines at once, since the cut at the first one also drops the second.
  std::string t = one_superlink(2, 10, 11, 3, 3);
  t.replace(t.find("PIPE"), std::string::npos,
            pipe(1, 10, 0.01, 0.2, 1, 0, 0.013, 1e-6, 20) +
                pipe(2, 10, 0.01, 0.2, 1, 0, 0.013, 1e-6, 20));
  return t;
}

TEST_F(superlink_input_test, the_grid_pipe_file_places_pipe_nodes_in_cells) {
  // The two texts describe the same cells, with NUMPIPES after its CELLIJ in one and before it in
  // the other. A reader that ties the count to the card just read would misplace it in one of
  // them. The second also has a card in lower case.
  const std::string after =
      "GRIDPIPEFILE\nPIPECELLS 2\nCELLIJ 1 2\nNUMPIPES 2\nSPIPE 1 1 0.5\nSPIPE 1 2 0.25\n"
      "CELLIJ 2 3\nNUMPIPES 1\nSPIPE 1 2 0.75\n";
  const std::string before =
      "GRIDPIPEFILE\nPIPECELLS 2\nNUMPIPES 2\nCELLIJ 1 2\nSPIPE 1 1 0.5\nspipe 1 2 0.25\n"
      "NUMPIPES 1\nCELLIJ 2 3\nSPIPE 1 2 0.75\n";
  for (const std::string &gpi : {after, before}) {
    state = std::make_unique<model_state>();
    make_grid(3, 3, 10.0, 103.0);
    ASSERT_TRUE(set_up_pipes(leaky_superlink(), gpi)) << setup_text;
    const superlink_network &net = pipes();
    EXPECT_EQ(net.leaky_pipes, 1);
    EXPECT_EQ(net.gpi_ncells, 2);
    // The largest pipe count of a cell, here 2 from the first cell and 1 from the second, and not
    // their sum of 3.
    EXPECT_EQ(net.gpi_maxpipes, 2);
    EXPECT_EQ(net.gpi_ncellsingrid[1], 2);
    EXPECT_EQ(net.gpi_ncellsingrid[2], 1);
    // The first index is the cell's place in the file and the second the SPIPE card within it, so
    // this is the second card of the first cell, "1 2 0.25".
    EXPECT_EQ(net.gpi_node[1][2], 2);
    EXPECT_DOUBLE_EQ(net.gpi_pct[1][2], 0.25);
    // Grid cells by number: row 1, column 2 is cell 2, and row 2, column 3 is 3 + 3 = 6.
    EXPECT_EQ(net.gpi_gnum[1][1], 2);
    EXPECT_EQ(net.gpi_gnum[2][1], 6);
    EXPECT_NE(setup_text.find("Finished reading gridpipe file.\n"), std::string::npos);
  }
}

TEST_F(superlink_input_test, bad_grid_pipe_files_stop_the_set_up) {
  struct row {
    const char *text;
    const char *message;
  };
  // Counts are limits: a second CELLIJ after PIPECELLS 1, or a second SPIPE after NUMPIPES 1, must
  // be refused before it is stored. The last row keeps to its counts but names pipe 5 of a
  // superlink of two and gets the same message.
  const row rows[] = {
      {"GRIDPIPE\nPIPECELLS 1\n", "The gridpipe file format is invalid\n"},
      {"GRIDPIPEFILE\nCELLIJ 1 1\n", "The second card in the grid-pipe file must be PIPECELLS\n"},
      {"GRIDPIPEFILE\nPIPECELLS 0\n", "The number of PIPECELLS in the gridpipe (.gpi) file\n"},
      {"GRIDPIPEFILE\nPIPECELLS 1\nCELLIJ 1 1\nNUMPIPES 1\nSPIPE 1 1 1\nCELLIJ 2 2\n",
       "A CELLIJ card of the grid-pipe file is beyond its PIPECELLS count\n"},
      {"GRIDPIPEFILE\nPIPECELLS 1\nCELLIJ 1 1\nNUMPIPES 1\nSPIPE 1 1 1\nSPIPE 1 2 1\n",
       "An SPIPE card of the grid-pipe file names no pipe of its cell\n"},
      {"GRIDPIPEFILE\nPIPECELLS 1\nCELLIJ 1 1\nNUMPIPES 1\nSPIPE 1 5 1\n",
       "An SPIPE card of the grid-pipe file names no pipe of its cell\n"},
  };
  for (const row &r : rows) {
    state = std::make_unique<model_state>();
    make_grid(3, 3, 10.0, 103.0);
    global_error = error_record{};
    EXPECT_FALSE(set_up_pipes(leaky_superlink(), r.text)) << r.text;
    EXPECT_EQ(global_error.code, error_explained);
    EXPECT_NE(setup_text.find(r.message), std::string::npos) << setup_text;
  }
}

TEST(gridpipe_card_code, names_the_first_word_and_removes_it) {
  struct row {
    const char *line;
    int code;
    const char *rest;
  };
  // Case and leading blanks do not matter, but the whole word must match: SPIPES is not SPIPE and
  // gets 4, the code for no card, as does an empty line. The word is removed even then, and the
  // blank after it stays in the rest.
  const row rows[] = {{"PIPECELLS 3", 0, " 3"}, {" \tCellIJ 2 4", 1, " 2 4"},
                      {"numpipes 1", 2, " 1"},  {"SPIPE 1 2 0.5", 3, " 1 2 0.5"},
                      {"SPIPES 1", 4, " 1"},    {"", 4, ""}};
  for (const row &r : rows) {
    char line[64];
    // The function edits the line in place, so it needs a writable copy and not the literal.
    copy_text(line, r.line);
    EXPECT_EQ(gridpipe_card_code(line), r.code) << r.line;
    EXPECT_STREQ(line, r.rest) << r.line;
  }
}

// Computational pipe lengths of superlinks of the given file pipes.
std::vector<double> divided(const std::vector<double> &lengths) {
  // The division reads and writes arrays that count from 1, so element 0 is padding on both sides
  // and is dropped from the result. Of the 200 elements 199 can be used, which is the limit passed
  // below.
  std::vector<double> in(lengths.size() + 1), out(200);
  for (std::size_t p = 0; p < lengths.size(); p++) in[p + 1] = lengths[p];
  const int n =
      divide_superlink_pipes(in.data(), static_cast<int>(lengths.size()), out.data(), 199);
  return std::vector<double>(out.begin() + 1, out.begin() + 1 + n);
}

TEST(superlink_division, pipes_shorten_towards_their_superjunctions) {
  struct row {
    std::vector<double> file, computational;
  };
  // Lengths grow from 10 m at both ends towards the middle, and what is left over goes into one
  // middle pipe: for 1000 m, 80 + 6 * 100 + 140 + 100 + 80. A pipe of 8 m stays whole and one of
  // 15 m is halved. In two pipes of 100 m the growth starts at the superjunctions only, so the
  // joint between them lies between two 20 m pipes.
  const row rows[] = {
      {{25}, {12.5, 12.5}},
      {{60}, {10, 20, 20, 10}},
      {{100}, {10, 20, 40, 20, 10}},
      {{1000}, {10, 20, 50, 100, 100, 100, 100, 100, 100, 140, 100, 50, 20, 10}},
      {{8}, {8}},
      {{15}, {7.5, 7.5}},
      {{4, 5}, {4, 5}},
      {{100, 100}, {10, 20, 50, 20, 20, 50, 20, 10}},
  };
  for (const row &r : rows) {
    const std::vector<double> got = divided(r.file);
    ASSERT_EQ(got.size(), r.computational.size()) << r.file[0];
    for (std::size_t i = 0; i < got.size(); i++) EXPECT_NEAR(got[i], r.computational[i], 1e-9);
  }
}

TEST(superlink_division, computational_pipes_partition_every_file_pipe) {
  const std::vector<std::vector<double>> superlinks = {
      {3, 400, 12}, {13, 13, 13}, {250, 7, 7, 90, 600}, {30, 30}, {11, 2}};
  for (const std::vector<double> &file : superlinks) {
    const std::vector<double> got = divided(file);
    std::size_t i = 0;
    // Takes computational pipes until the file pipe is used up. One that crossed into the next
    // file pipe would push the sum past the length. The slack of 1e-9 keeps rounding from drawing
    // in one pipe too many.
    for (double length : file) {
      double sum = 0.0;
      while (i < got.size() && sum < length - 1e-9) sum += got[i++];
      EXPECT_NEAR(sum, length, 1e-9) << "a computational pipe spans two file pipes";
    }
    // Nothing may be left over after the last file pipe.
    EXPECT_EQ(i, got.size());
    for (double v : got) EXPECT_GT(v, 0.0);
  }
}

TEST_F(superlink_input_test, computational_nodes_interpolate_their_file_nodes) {
  // Switches on the division: 60 m becomes 10, 20, 20 and 10 m, with nodes at 0, 10, 30, 50 and 60
  // m.
  state->superlink_c_opt_on = 1;
  // One pipe of 60 m from invert 100 to 99.4 with an inlet at the outlet end.
  const std::string text = sjunc(1, 103, 100, 1, 1, 1, 1, 0.5, 0.5) +
                           sjunc(2, 102.4, 99.4, 1, 11, 3, 3) + "CONNECT 1 1 2\nSLINK 1 1\n" +
                           node(1, 103, 100, 0.7, 0, 1, 1) + node(2, 102.4, 99.4, 0.9, 2, 3, 3) +
                           pipe(1, 60, 0.01, 0.4);
  ASSERT_TRUE(set_up_pipes(text)) << setup_text;
  const superlink_network &net = pipes();
  ASSERT_EQ(net.superlink_cnodes[1], 4);
  // The invert falls 0.01 m per metre, so the node at 30 m lies at 100 - 0.3 = 99.7. Element 0 is
  // padding.
  const double invert[] = {0, 100, 99.9, 99.7, 99.5, 99.4};
  for (int k = 1; k <= 5; k++) EXPECT_NEAR(net.slink_node_Zinv[k][1], invert[k], 1e-12) << k;
  // Ground is interpolated by distance as well: halfway from 103 to 102.4 is 102.7.
  EXPECT_NEAR(net.node_ground_elev[3][1], 102.7, 1e-12);
  EXPECT_DOUBLE_EQ(net.As[1][1], 0.7);
  EXPECT_DOUBLE_EQ(net.As[3][1], 0.0);  // between file nodes: no manhole, no inlet
  // The second file node is now node 5, and its inlet has moved with it.
  EXPECT_EQ(net.inlet_type[5][1], 2);
  EXPECT_DOUBLE_EQ(net.dxc[2][1], 20.0);
  EXPECT_DOUBLE_EQ(net.diameter[4][1], 0.4);
  // dx keeps the 60 m of the file pipe, while dxc holds the computational lengths.
  EXPECT_DOUBLE_EQ(net.dx[1][1], 60.0);
  // The two maps run in opposite directions: otc_node gives the computational node of a file node,
  // so file node 2 is node 5, whereas otc_pipe gives the file pipe that a computational pipe
  // belongs to.
  EXPECT_EQ(net.otc_node[1][1], 1);
  EXPECT_EQ(net.otc_node[2][1], 5);
  EXPECT_EQ(net.otc_pipe[1][1], 1);
  EXPECT_EQ(net.otc_pipe[2][1], 1);  // one file pipe
  EXPECT_EQ(net.max_slink_pipes, 4);
}

TEST_F(superlink_input_test, outlets_to_channels_need_a_channel_node) {
  // Link 1 of the chain has nodes 1..3; node 7 and link 4 do not exist.
  struct row {
    int link, node;
    const char *message;
  };
  // For outlet type 999 the last two numbers of the superjunction are a channel link and node, not
  // a grid row and column. The two failing rows each get one of them wrong, and the message must
  // tell which.
  const row rows[] = {{1, 2, nullptr},
                      {1, 7, "Superlink outlet channel node not found, at superjunction 2\n"},
                      {4, 1, "Superlink outlet channel link not found, at superjunction 2\n"}};
  for (const row &r : rows) {
    state = std::make_unique<model_state>();
    state->chan_routing_on = 1;
    global_error = error_record{};
    route_test::chain_shape c;
    c.nodes = 3;
    c.dx = 10;
    // The channel has to exist before the pipes are set up, because the set-up looks up the
    // outlet's link and node in it.
    ASSERT_TRUE(build_chain(c));
    const bool ok = set_up_pipes(one_superlink(1, 10, 999, r.link, r.node));
    if (r.message == nullptr) {
      EXPECT_TRUE(ok) << setup_text;
      EXPECT_EQ(pipes().superlink_chan_con_link[2], 1);
      EXPECT_EQ(pipes().superlink_chan_con_node[2], 2);
      continue;
    }
    EXPECT_FALSE(ok);
    EXPECT_NE(setup_text.find(r.message), std::string::npos) << setup_text;
    EXPECT_NE(setup_text.find("terminate on stream arcs.\n"), std::string::npos);
  }
}

}  // namespace

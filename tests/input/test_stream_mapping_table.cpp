// Tests of the stream mapping-table file and the STREAM_MAP files on a stored
// table over a network of three links.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/input.h"
#include "input_test_support.h"

namespace {

// Reads a stream mapping table and its STREAM_MAP file for a fixed network and checks that a row's
// value reaches the nodes of the links that carry its id. A map gives one id or value per link,
// and the reader repeats it over that link's nodes in flat arrays addressed as link * width +
// node, both from 1. Buffers start at -1, so untouched entries stand out. read() gives 1 for
// success and 0 for failure, while read_stream_map_file gives 0 for success and -1 for a file it
// cannot open.
constexpr int links = 3;
constexpr int max_nodes = 4;
// Node 0 is unused but has its place, hence the extra column: link 3, node 2 is entry 3 * 5 + 2 =
// 17.
constexpr int width = max_nodes + 1;
// Entry 0 is unused. Link 2 has the maximum of 4 nodes; links 1 and 3 are shorter, so they have
// entries that must stay untouched.
const int nodes_per_link[links + 1] = {0, 2, 4, 3};

class stream_table_test : public input_test::input_fixture {
 protected:
  void SetUp() override {
    input_fixture::SetUp();
    copy_data("stream");
  }
  // The code picks the table within stream.cmt, and dest names the target array for each value
  // column.
  int read(int code, const stream_destinations &dest) {
    testing::internal::CaptureStdout();
    const int got =
        read_stream_mapping_table("stream.cmt", code, dest, links, max_nodes, nodes_per_link);
    out = input_test::without_open_notes(testing::internal::GetCapturedStdout());
    return got;
  }
  std::vector<double> values() const { return std::vector<double>((links + 1) * width, -1.0); }
  std::string out;
};

TEST(stream_table_codes, card_words_over_their_compared_length) {
  // A card matches on its first letters, and how many are compared decides the result: VQT_OT
  // already gives 5, while VQT_O is too short and gives 0, as an empty line does.
  const std::vector<std::pair<const char *, int>> cases = {{"VQT_N Reaches", 2},
                                                           {"VQT_P x", 3},
                                                           {"VQT_OTHER x", 5},
                                                           {"VQT_OT", 5},
                                                           {"VQT_CARBON x", 4},
                                                           {"NUM_IDS 3", 37},
                                                           {"ST_INDEX_ a b", 38},
                                                           {"DISPE", 6},
                                                           {"ROUGHNESS x", 0},
                                                           {"VQT_O", 0},
                                                           {"", 0}};
  for (const auto &[line, code] : cases) EXPECT_EQ(st_map_card_code(line), code) << line;
  char label[kind_text_size];
  st_map_kind_label(5, label);
  EXPECT_STREQ(label, "VQT_OTH (Stream)");
  st_map_kind_label(38, label);
  EXPECT_STREQ(label, "ST_INDEX_MAP (Stream)");
  // Kind 2, the code of VQT_N above, has four value columns, which is why the vqt_n read below can
  // fill a fourth array.
  EXPECT_EQ(st_value_columns_per_kind[2], 4);
}

TEST_F(stream_table_test, check_lists_the_six_tables_in_order) {
  // The start value 7 is neither 0 nor 1, so an entry that the check failed to write would show.
  int present[num_stream_tables] = {7, 7, 7, 7, 7, 7};
  testing::internal::CaptureStdout();
  check_stream_mapping_table_file("stream.cmt", present, 0);
  EXPECT_EQ(input_test::without_open_notes(testing::internal::GetCapturedStdout()),
            "\nChecking stream mapping table file...\n"
            "  Roughness..........................N\n"
            "  VQT Nitrogen.......................Y\n"
            "  VQT Phosphorus.....................N\n"
            "  VQT Carbon.........................N\n"
            "  VQT Other..........................N\n"
            "  Dispersion.........................N\n");
  EXPECT_EQ(std::vector<int>(present, present + 6), (std::vector<int>{0, 1, 0, 0, 0, 0}));
}

TEST_F(stream_table_test, every_node_of_a_link_gets_its_value) {
  std::vector<double> first = values(), fourth = values();
  // A null destination drops its column: the second and third values are not stored, and the
  // fourth still lands in its own array.
  ASSERT_EQ(read(stream_table::vqt_n, {first.data(), nullptr, nullptr, fourth.data()}), 1);
  EXPECT_EQ(out, "");
  std::vector<double> expected = values();
  expected[1 * width + 1] = expected[1 * width + 2] = 0.1;     // link 1, id 1
  // Link 3 has 3 nodes, so entries 16 to 18 are written and entry 19 stays at -1.
  for (int j = 1; j <= 3; j++) expected[3 * width + j] = 1.1;  // link 3, id 2
  EXPECT_EQ(first, expected);  // link 2 (id 0), node 0 and unused nodes keep their values
  EXPECT_DOUBLE_EQ(fourth[3 * width + 2], 1.4);
  EXPECT_DOUBLE_EQ(fourth[3 * width + 4], -1.0);
}

TEST_F(stream_table_test, failures_give_their_codes) {
  struct bad_case {
    const char *what;
    std::string map;  // streams.map; empty: the stored one
    int code;
    std::string message;
  };
  // An id may be 0, for a link without a row, or 1 to 2, the rows of the table. The link count
  // must equal 3, and an id must be a whole number: 0.5 gives the same message as a value that is
  // missing.
  const std::vector<bad_case> cases = {
      {"map missing", "", stream_table::dispersion,
       "\nUnable to open stream map file missing.map\n"},
      {"wrong first line", "STREAM\nNLINKS 3\n1 0 2\n", stream_table::vqt_n,
       "\nStream map file does not use correct header (file: streams.map)\n"},
      {"link count differs", "STREAM_MAP\nNLINKS 12\n1 0 2\n", stream_table::vqt_n,
       "\nNLINKS or MAXNODES card in stream map file does not match channel input file (file: "
       "streams.map)\n"},
      {"a value missing", "STREAM_MAP\nNLINKS 3\n1 0\n", stream_table::vqt_n,
       "\nError reading data from stream map file. Check to make sure that the correct number "
       "of \ndata points exist for each link. (file: streams.map)\n"},
      {"a real where an id belongs", "STREAM_MAP\nNLINKS 3\n1 0.5 2\n", stream_table::vqt_n,
       "\nError reading data from stream map file. Check to make sure that the correct number "
       "of \ndata points exist for each link. (file: streams.map)\n"},
      {"id above the table", "STREAM_MAP\nNLINKS 3\n1 3 2\n", stream_table::vqt_n,
       "Stream map ID 3 of link 2 is outside the table (IDs 1 to 2), file: streams.map\n\n"},
      {"negative id", "STREAM_MAP\nNLINKS 3\n-1 0 2\n", stream_table::vqt_n,
       "Stream map ID -1 of link 1 is outside the table (IDs 1 to 2), file: streams.map\n\n"},
      {"table missing", "", stream_table::vqt_p,
       "\nProblem reading mapping table file -- no entries found in table VQT_P (Stream) "
       "(NUM_IDS is 0)\n"},
  };
  for (const bad_case &c : cases) {
    SCOPED_TRACE(c.what);
    global_error = error_record{};
    // An earlier case may have overwritten streams.map, so the stored files are copied again
    // before the case's own map is written.
    copy_data("stream");
    if (!c.map.empty()) tolva_test::write_file("streams.map", c.map);
    std::vector<double> first = values();
    EXPECT_EQ(read(c.code, {first.data()}), 0);
    EXPECT_EQ(out, c.message);
    EXPECT_EQ(global_error.error_flag, 1);
    // A failed read writes nothing: in the map 1 3 2 the id of link 1 is good, yet its nodes keep
    // -1 because link 2 is refused.
    EXPECT_EQ(first, values());
  }
}

TEST_F(stream_table_test, stream_map_files_read_directly) {
  // Values of all links on one line read like one value per line.
  tolva_test::write_file("depths.map", "STREAM_MAP\nNLINKS 3\n0.5 1.5 2.5\n");
  std::vector<double> depth = values();
  // A null grid with a real array asks for real values; the calls below pass an integer grid and a
  // null array to read ids.
  EXPECT_EQ(read_stream_map_file("depths.map", links, max_nodes, nodes_per_link, nullptr,
                                 depth.data(), 2),
            0);
  EXPECT_DOUBLE_EQ(depth[2 * width + 4], 1.5);
  EXPECT_DOUBLE_EQ(depth[3 * width + 3], 2.5);
  EXPECT_DOUBLE_EQ(depth[3 * width + 0], -1.0);
  int **grid = nullptr;
  // The grid is addressed as [node][link], the reverse of the flat arrays, so the node dimension
  // comes first. The test owns it and frees it at the end.
  alloc_int_matrix_named(&grid, max_nodes + 1, links + 1, "grid");
  EXPECT_EQ(read_stream_map_file("streams.map", links, max_nodes, nodes_per_link, grid, nullptr, 0),
            0);
  // Node 2 of link 1 has id 1, and node 3 of link 3 has id 2. Link 1 ends at node 2, so [3][1]
  // stays 0.
  EXPECT_EQ(grid[2][1], 1);
  EXPECT_EQ(grid[3][1], 0);
  EXPECT_EQ(grid[3][3], 2);
  EXPECT_EQ(read_stream_map_file("none.map", links, max_nodes, nodes_per_link, grid, nullptr, 0),
            -1);
  free_matrix(&grid);
}

}  // namespace

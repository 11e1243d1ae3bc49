// The aquatic environment file: every parameter slot read back from value
// lines that hold the slot's own position, DEFAULT and blank lines, the
// overland ID map and the stream map, and each numbered refusal.
#include <gtest/gtest.h>

#include <string>

#include "model/model_state.h"
#include "test_support.h"
#include "transport/transport.h"

namespace {

// The ten value lines of a block, each number its parameter's position.
constexpr const char *own_positions =
    "0 2 4 6 8 10 12\n"
    "1 3 5 7 9 11 13\n"
    "14 16 18 20\n"
    "15 17 19 21\n"
    "22 24 26 28\n"
    "23 25 27 29\n"
    "30 32 34 36 38 40 42\n"
    "31 33 35 37 39 41 43\n"
    "44 45 46 47\n"
    "48 49 50 51\n";

// Read row by row, the grid gives cells 1 to 4 the IDs 1, 2, 3 and 1, so two cells share one
// parameter set.
constexpr const char *id_map =
    "north: 20\nsouth: 0\neast: 20\nwest: 0\nrows: 2\ncols: 2\n"
    "1 2\n"
    "3 1\n";

// Gives each test a 2 x 2 grid with all cells active and a cleared error record. The tests write
// their files under dir_ but pass bare names such as aq.env to the readers, so they rely on the
// base fixture to make those names resolve there.
class aquatic_env_test : public tolva_test::temp_dir_test {
 protected:
  void SetUp() override {
    temp_dir_test::SetUp();
    // The error record is global to the process, so a code left by an earlier test would otherwise
    // be taken for this one's result.
    global_error = error_record{};
    s_.quiet = 1;
    s_.optimiser_mode = 1;
    s_.num_cells = 4;
    s_.grid_rows = s_.grid_cols = 2;
    // Rows and columns count from 1, and the number of ones in the mask has to agree with
    // num_cells.
    s_.mask = alloc_int_matrix(2, 2);
    for (int r = 1; r <= 2; ++r)
      for (int c = 1; c <= 2; ++c) s_.mask[r][c] = 1;
    tolva_test::write_file(dir_ / "ids.asc", id_map);
  }
  void TearDown() override {
    free_matrix(&s_.mask);
    global_error = error_record{};
    temp_dir_test::TearDown();
  }
  // Reads `text` as the aquatic environment file; the error code it leaves.
  int read(const std::string &text) {
    // Each call overwrites the same file and leaves the error record as it was, so a test that
    // reads more than once must clear global_error in between.
    tolva_test::write_file(dir_ / "aq.env", text);
    std::snprintf(env_.aq_env_file, sizeof env_.aq_env_file, "aq.env");
    testing::internal::CaptureStdout();
    read_aquatic_env_file(env_, s_);
    testing::internal::GetCapturedStdout();
    return global_error.code;
  }
  model_state s_;
  vqt_aquatic_env env_;
};

TEST_F(aquatic_env_test, EverySlotReadsBackAsItsOwnPosition) {
  // The IDs come in the order 2, 1, 3, with blank lines before and between the blocks, so a set
  // must be stored by the ID on its line and not by its place in the file.
  const std::string file = std::string("AQUATIC_ENV_VQT10 any further text\n") +
                           "OV_MAP ids.asc\nST_MAP streams.map\nNUM_IDS 3\nID  values\n" +
                           "\n\n2\n" + own_positions + "\n1\nDEFAULT\n3\n" + own_positions;
  ASSERT_EQ(read(file), 0);
  EXPECT_STREQ(env_.ov_map, "ids.asc");
  EXPECT_STREQ(env_.st_map, "streams.map");
  EXPECT_EQ(env_.num_ids, 3);
  // The value lines do not run through the slots in order: the first holds 0, 2, 4 and so on, the
  // second 1, 3, 5. A reader that filled slots one after another would put 2 in slot 1 and fail
  // here.
  for (int id : {2, 3})
    for (int p = 0; p < vqt_param_count; ++p) EXPECT_EQ(env_.param(id, p), p) << id << " " << p;
  for (int p = 0; p < vqt_param_count; ++p) EXPECT_EQ(env_.param(1, p), 0.0);  // DEFAULT
  // The overland ID map gives every active cell its ID, in cell order.
  ASSERT_EQ(env_.ov_ids.count, 4);
  const int ids[4] = {1, 2, 3, 1};
  for (int j = 1; j <= 4; ++j) EXPECT_EQ(env_.ov_ids[j], ids[j - 1]);
}

TEST_F(aquatic_env_test, ShortValueLinesReadZeroAndExtraNumbersAreIgnored) {
  std::string lines = own_positions;
  // Only the end of this line is cut, so slot 20 must become 0 without taking the 15 that starts
  // the next line.
  lines.replace(lines.find("14 16 18 20"), 11, "14 16 18");        // the fourth is missing
  lines.replace(lines.find("44 45 46 47"), 11, "44 45 46 47 99");  // one too many
  ASSERT_EQ(read("AQUATIC_ENV_VQT10\nOV_MAP ids.asc\nST_MAP s.map\nNUM_IDS 1\nT\n1\n" + lines), 0);
  EXPECT_EQ(env_.param(1, 20), 0.0);
  EXPECT_EQ(env_.param(1, 18), 18.0);
  EXPECT_EQ(env_.param(1, 47), 47.0);
  // The surplus 99 stood just before the line that starts with 48, so this shows that it did not
  // spill into the next slot.
  EXPECT_EQ(env_.param(1, 48), 48.0);
}

// A typo'd count would ask for gigabytes of parameter sets; a value with a
// stray letter would be read as its prefix, or as 0 when it starts with one.
TEST_F(aquatic_env_test, CountsAndValuesThatAreNotNumbersAreRefused) {
  const std::string head = "AQUATIC_ENV_VQT10\nOV_MAP ids.asc\nST_MAP s.map\n";
  std::string letter = own_positions;
  letter.replace(letter.find("14 16"), 2, "1y4");
  std::string not_finite = own_positions;
  not_finite.replace(not_finite.find("48 49"), 2, "nan");
  const struct {
    const char *what;
    std::string text;
    // A piece of text that must occur in the printed output. Two cases give the whole message, the
    // others just the part that names the bad count or value. The count 2147483647 still fits a
    // 32-bit int, so it has to be refused against the file's content and not as an overflow.
    const char *message;
  } cases[] = {
      {"count beyond the file", head + "NUM_IDS 2147483647\nT\n1\nDEFAULT\n",
       "Error: NUM_IDS 2147483647 of the aquatic environment file aq.env is not a count of the "
       "parameter sets that follow it.\n"},
      {"count not whole", head + "NUM_IDS 3x\nT\n1\nDEFAULT\n", "NUM_IDS 3x of the aquatic"},
      {"negative count", head + "NUM_IDS -1\nT\n1\nDEFAULT\n", "NUM_IDS -1 of the aquatic"},
      {"letter in a value", head + "NUM_IDS 1\nT\n1\n" + letter,
       "Error: the value \"1y4\" of parameter 14 of ID 1 in the aquatic environment file aq.env "
       "is not a number.\n"},
      {"not finite", head + "NUM_IDS 1\nT\n1\n" + not_finite, "\"nan\" of parameter 48 of ID 1"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    global_error = error_record{};
    // The steps of read() are repeated here because that helper throws the printed text away, and
    // the message is what tells these cases apart.
    tolva_test::write_file(dir_ / "aq.env", c.text);
    std::snprintf(env_.aq_env_file, sizeof env_.aq_env_file, "aq.env");
    testing::internal::CaptureStdout();
    read_aquatic_env_file(env_, s_);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(global_error.error_flag, 1);
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    // The file names a valid ids.asc, so an empty array means that the reader stopped before
    // loading the map.
    EXPECT_EQ(env_.ov_ids.count, 0) << "the ID map is not read";
  }
}

TEST_F(aquatic_env_test, NumberedRefusals) {
  const std::string maps = "OV_MAP ids.asc\nST_MAP s.map\n";
  const struct {
    const char *what;
    std::string text;
    // For code 78, ival1 is the refused ID and ival2 is NUM_IDS, as in 4 against 3. The other
    // codes do not have these two compared.
    int code, ival1, ival2;
  } cases[] = {
      {"lower-case header", "aquatic_env_vqt10\n" + maps + "NUM_IDS 1\nT\n1\nDEFAULT\n", 77, 0, 0},
      {"ID above NUM_IDS", "AQUATIC_ENV_VQT10\n" + maps + "NUM_IDS 3\nT\n4\nDEFAULT\n", 78, 4, 3},
      {"ID below 1", "AQUATIC_ENV_VQT10\n" + maps + "NUM_IDS 3\nT\n0\nDEFAULT\n", 78, 0, 3},
      {"negative ID", "AQUATIC_ENV_VQT10\n" + maps + "NUM_IDS 3\nT\n-2\nDEFAULT\n", 78, -2, 3},
      {"no OV_MAP line", "AQUATIC_ENV_VQT10\nST_MAP s.map\nNUM_IDS 1\nT\n1\nDEFAULT\n", 81, 0, 0},
      {"map lines after NUM_IDS",
       "AQUATIC_ENV_VQT10\nNUM_IDS 1\nT\n1\nDEFAULT\nOV_MAP ids.asc\nST_MAP s.map\n", 78, 0, 1},
      {"missing overland map", "AQUATIC_ENV_VQT10\nOV_MAP none.asc\nNUM_IDS 1\nT\n", 81, 0, 0}};
  for (const auto &c : cases) {
    global_error = error_record{};
    // All cases share env_. Without this reset, the case that has no OV_MAP line would still find
    // ids.asc from the case before it and would not end in 81.
    env_.ov_map[0] = env_.st_map[0] = '\0';
    env_.ov_ids = guarded_array<int>{};
    EXPECT_EQ(read(c.text), c.code) << c.what;
    if (c.code == 78) {
      EXPECT_EQ(global_error.ival1, c.ival1) << c.what;
      EXPECT_EQ(global_error.ival2, c.ival2) << c.what;
      EXPECT_EQ(env_.ov_ids.count, 0) << c.what << ": the ID map is not read";
    }
  }
  global_error = error_record{};
  // The name is set directly because read() would create aq.env and point the reader at it.
  std::snprintf(env_.aq_env_file, sizeof env_.aq_env_file, "absent.env");
  testing::internal::CaptureStdout();
  read_aquatic_env_file(env_, s_);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(global_error.code, 76);
  EXPECT_STREQ(global_error.name, "absent.env");
}

TEST_F(aquatic_env_test, StreamMapGivesEveryNodeItsLinkIdOrRefuses) {
  channel_network &net = s_.chan;
  net.links = 2;
  net.maxnodes = 3;
  alloc_ivector_named(&net.nx1, 2, "nx1");
  // Link 1 has three nodes and link 2 has two, so the links differ in length and maxnodes is the
  // longer of them.
  net.nx1[1] = 3;
  net.nx1[2] = 2;
  tolva_test::write_file(dir_ / "s.map", "STREAM_MAP\nLINKS 2\n4 7\n");
  std::snprintf(env_.st_map, sizeof env_.st_map, "s.map");
  read_aquatic_env_stream_map(env_, s_);
  EXPECT_EQ(global_error.code, 0);
  // The IDs are indexed by node first and link second. The map's values 4 and 7 belong to links 1
  // and 2, and each is repeated for every node of its link.
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(env_.st_ids[n][1], 4);
  for (int n = 1; n <= 2; ++n) EXPECT_EQ(env_.st_ids[n][2], 7);
  // An empty name is refused with the same code as a file that does not exist. A LINKS count of 3
  // against the network's 2 gives 117, and a word in place of an ID gives 118.
  const struct {
    const char *name, *text;
    int code;
  } cases[] = {{"", "", 121},
               {"gone.map", "", 121},
               {"bad.map", "STREAM_MAP\nLINKS 3\n1 2 3\n", 117},
               {"word.map", "STREAM_MAP\nLINKS 2\n1 x\n", 118}};
  for (const auto &c : cases) {
    global_error = error_record{};
    // Empty text means that no file is written, which keeps gone.map absent and avoids writing to
    // the bare directory path when the name is empty too.
    if (c.text[0] != '\0') tolva_test::write_file(dir_ / c.name, c.text);
    std::snprintf(env_.st_map, sizeof env_.st_map, "%s", c.name);
    read_aquatic_env_stream_map(env_, s_);
    EXPECT_EQ(global_error.code, c.code) << c.name;
  }
  // The fixture's TearDown frees just the mask, so this vector is released by the test that
  // allocated it.
  free_vector(&net.nx1);
}

}  // namespace

/*
 * Exercises guarded_file through its whole life cycle: opening, refusing arguments, reopening,
 * closing and moving. The tests compare its public fields and its exact console text, and where
 * ownership matters they also count the descriptors the process holds. The state they expect is
 * that shadow_file equals file while a stream is open and is null once it is closed; one test
 * breaks this on purpose to provoke the corruption report. Fetching captured output also ends the
 * capture, so a second capture of the same stream can start only after the fetch.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "core/core.h"
#include "test_support.h"

namespace fs = std::filesystem;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace {

class guarded_file_test : public tolva_test::temp_dir_test {
 protected:
  // The base class sets up first and tears down last, with the settings reset inside that span.
  // One test assigns the globals numbered_output and output_run_number, which would otherwise
  // change the names used by later tests.
  void SetUp() override {
    temp_dir_test::SetUp();
    reset_file_name_settings();
  }
  void TearDown() override {
    reset_file_name_settings();
    temp_dir_test::TearDown();
  }
};

// Relies on Linux's /proc. The directory iterator holds a descriptor of its own during the count,
// so only differences between two calls are meaningful.
int open_descriptors() {
  int n = 0;
  for (const auto &entry : fs::directory_iterator("/proc/self/fd")) n += entry.exists() ? 1 : 0;
  return n;
}

// Returns at most 63 characters with the newline kept, or an empty string at end of file or on a
// read error.
std::string first_line(guarded_file &f) {
  char buffer[64] = {};
  if (std::fgets(buffer, sizeof buffer, f.file) == nullptr) return "";
  return buffer;
}

TEST_F(guarded_file_test, closed_object_is_quiet) {
  CaptureStdout();
  {
    guarded_file f;
    f.close();
    EXPECT_FALSE(f.is_open());
    EXPECT_EQ(f.shadow_file, nullptr);
  }
  EXPECT_EQ(GetCapturedStdout(), "");
}

TEST_F(guarded_file_test, refused_path_or_mode_leaves_object_as_it_was) {
  tolva_test::write_file("a.txt", "first\n");
  guarded_file f;
  ASSERT_TRUE(f.open("a.txt", "r"));
  const char *modes[] = {"x", "", "b", "+r", "rrrrrr"};
  CaptureStdout();
  EXPECT_FALSE(f.open("", "r"));
  EXPECT_FALSE(f.open(nullptr, "r"));
  for (const char *m : modes) EXPECT_FALSE(f.open("b.txt", m)) << m;
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_TRUE(f.is_open());
  EXPECT_STREQ(f.name, "a.txt");
  // Reading the first line shows that the seven refusals neither closed nor moved the stream that
  // was already open.
  EXPECT_EQ(first_line(f), "first\n");
  EXPECT_FALSE(fs::exists("b.txt"));
}

TEST_F(guarded_file_test, failed_open_leaves_object_closed) {
  guarded_file f;
  CaptureStdout();
  EXPECT_FALSE(f.open("missing.txt", "r"));
  // The text is not checked here; the fetch only ends the capture so that the one around close()
  // can start.
  GetCapturedStdout();
  EXPECT_FALSE(f.is_open());
  EXPECT_EQ(f.shadow_file, nullptr);
  EXPECT_STREQ(f.name, "");
  EXPECT_STREQ(f.mode, "");
  CaptureStdout();
  f.close();
  EXPECT_EQ(GetCapturedStdout(), "");
}

TEST_F(guarded_file_test, reopen_warns_and_holds_second_file) {
  tolva_test::write_file("a.txt", "first\n");
  tolva_test::write_file("b.txt", "second\n");
  const int before = open_descriptors();
  guarded_file f;
  ASSERT_TRUE(f.open("a.txt", "r"));
  CaptureStdout();
  CaptureStderr();
  EXPECT_TRUE(f.open("b.txt", "r"));
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_EQ(GetCapturedStdout(),
            "\n\nError!!!!!!! opening a file when the previous file was not closed.\n"
            "Original file: a.txt\nNew file: b.txt\n\n\n");
  EXPECT_STREQ(f.name, "b.txt");
  EXPECT_EQ(f.shadow_file, f.file);
  EXPECT_EQ(first_line(f), "second\n");
  EXPECT_EQ(open_descriptors(), before + 1);  // the first stream was closed
  f.close();
  EXPECT_EQ(open_descriptors(), before);
}

TEST_F(guarded_file_test, numbered_run_writes_under_prefixed_name) {
  tolva_test::write_file("summary.sum", "input\n");
  numbered_output = 1;
  output_run_number = 12;
  struct row {
    const char *mode, *expected;
  };
  const row rows[] = {{"w", "0012_summary.sum"}, {"a", "0012_summary.sum"}, {"r", "summary.sum"}};
  for (const row &r : rows) {
    // Without this, the file left by the "w" row would satisfy the existence check of the "a" row.
    fs::remove("0012_summary.sum");
    guarded_file f;
    ASSERT_TRUE(f.open("summary.sum", r.mode)) << r.mode;
    EXPECT_STREQ(f.name, r.expected);
    EXPECT_STREQ(f.mode, r.mode);
    EXPECT_TRUE(fs::exists(r.expected));
  }
  // Opening the unprefixed name with "w" would have emptied this file.
  EXPECT_EQ(tolva_test::read_file("summary.sum"), "input\n");
}

TEST_F(guarded_file_test, corrupt_pointer_is_reported_on_open_and_close) {
  tolva_test::write_file("a.txt", "first\n");
  const char *expected = "\n\n\nError with the file a.txt. The file pointer is corrupt.\n\n\n\n";
  guarded_file f;
  ASSERT_TRUE(f.open("a.txt", "r"));
  f.shadow_file = nullptr;
  CaptureStdout();
  CaptureStderr();
  f.close();
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_EQ(GetCapturedStdout(), expected);
  EXPECT_FALSE(f.is_open());

  ASSERT_TRUE(f.open("a.txt", "r"));
  f.shadow_file = stdin;
  CaptureStdout();
  EXPECT_TRUE(f.open("a.txt", "r"));
  // rfind from position 0 can match only at the start, so the report must come first while other
  // text may follow.
  EXPECT_EQ(GetCapturedStdout().rfind(expected, 0), 0u);
  EXPECT_EQ(f.shadow_file, f.file);
}

TEST_F(guarded_file_test, name_too_long_is_refused_with_message) {
  const std::string long_name(file_name_size + 10, 'n');
  guarded_file f;
  CaptureStdout();
  CaptureStderr();
  EXPECT_FALSE(f.open(long_name.c_str(), "w"));
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_EQ(GetCapturedStdout(), "Error.... name too long!!!\n\n\n");
  EXPECT_FALSE(f.is_open());
}

TEST_F(guarded_file_test, move_to_leaves_one_owner) {
  tolva_test::write_file("a.txt", "first\n");
  tolva_test::write_file("b.txt", "second\n");
  const int before = open_descriptors();
  guarded_file source;
  // Held by pointer so that reset() can run the destructor before the last descriptor count.
  auto target = std::make_unique<guarded_file>();
  ASSERT_TRUE(source.open("a.txt", "r"));
  ASSERT_TRUE(target->open("b.txt", "r"));
  CaptureStdout();
  source.move_to(*target);
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_FALSE(source.is_open());
  EXPECT_EQ(source.shadow_file, nullptr);
  EXPECT_STREQ(source.name, "");
  EXPECT_STREQ(target->name, "a.txt");
  EXPECT_STREQ(target->mode, "r");
  EXPECT_EQ(target->shadow_file, target->file);
  EXPECT_EQ(first_line(*target), "first\n");
  // Two streams were open before the move and one is left, so the target's old stream was closed
  // and the source's was handed over, not duplicated.
  EXPECT_EQ(open_descriptors(), before + 1);
  target.reset();
  EXPECT_EQ(open_descriptors(), before);
}

}  // namespace

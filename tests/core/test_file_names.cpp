/*
 * Checks how a file name and an open mode become the path that is used, with real files in a
 * temporary folder. The outcome depends on process-wide settings, namely the project folder, the
 * output folder and the run numbering, so they are reset before and after each test. A test sets
 * the folders, puts files in place and then resolves names, comparing the returned path with what
 * exists on disk. Resolving for writing also creates the file, and some later reads depend on
 * that.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/core.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

class file_names_test : public tolva_test::temp_dir_test {
 protected:
  void SetUp() override {
    temp_dir_test::SetUp();
    reset_file_name_settings();
  }
  void TearDown() override {
    reset_file_name_settings();
    temp_dir_test::TearDown();
  }
  // The folder as a project file written elsewhere would give it.
  std::string foreign_form(const fs::path &p) const {
    // Turns /tmp/x/proj into D:\tmp\x\proj; the folder setters have to drop the drive and turn the
    // slashes back to reach the same folder.
    std::string s = "D:" + p.string();
    for (char &c : s)
      if (c == '/') c = '\\';
    return s;
  }
  std::string resolve(const char *name, const char *mode) {
    char out[file_name_size];
    // On failure out still holds a terminated text, so the caller's comparison can go on and show
    // which path was tried.
    const bool ok = make_output_filename(name, mode, out);
    EXPECT_TRUE(ok) << name << " " << mode;
    return out;
  }
};

TEST_F(file_names_test, plain_write_stays_in_current_directory) {
  EXPECT_EQ(resolve("depth.out", "w"), "depth.out");
  EXPECT_TRUE(fs::exists(dir_ / "depth.out"));
}

TEST_F(file_names_test, numbered_run_prefixes_the_files_own_name_for_writes_only) {
  // The file must exist under its plain name, or the read row of the table would find nothing to
  // open.
  tolva_test::write_file("summary.sum", "x");
  fs::create_directories("out");
  numbered_output = 1;
  output_run_number = 12;
  struct row {
    const char *name, *mode, *expected;
  };
  // Run 12 is padded to four digits. The prefix goes in front of the last part of the path, not in
  // front of the folder, and a backslash in the name becomes a slash. Reads keep the plain name.
  const row rows[] = {
      {"summary.sum", "w", "0012_summary.sum"},    {"summary.sum", "a", "0012_summary.sum"},
      {"summary.sum", "r", "summary.sum"},         {"out/depth.ts", "w", "out/0012_depth.ts"},
      {"out\\depth.ts", "a", "out/0012_depth.ts"},
  };
  for (const row &r : rows) {
    EXPECT_EQ(resolve(r.name, r.mode), r.expected) << r.name << " " << r.mode;
    EXPECT_TRUE(fs::exists(r.expected)) << r.expected;
  }
}

TEST_F(file_names_test, folder_settings_are_normalised) {
  struct row {
    const char *folder, *expected;
  };
  const row rows[] = {
      {"out", "out/"}, {"out\\", "out/"}, {"D:\\runs\\out", "/runs/out/"}, {"a/b/", "a/b/"}};
  for (const row &r : rows) {
    EXPECT_TRUE(set_output_directory(r.folder));
    EXPECT_STREQ(output_dir, r.expected) << r.folder;
    EXPECT_TRUE(set_project_directory(r.folder));
    EXPECT_STREQ(project_dir, r.expected) << r.folder;
  }
  EXPECT_EQ(output_dir_set, 1);
  // An empty folder is accepted but changes nothing, so the value of the last row remains.
  EXPECT_TRUE(set_project_directory(""));
  EXPECT_STREQ(project_dir, "a/b/");
  // This name would fit by itself, but not with the closing slash and the terminator; the refusal
  // keeps the earlier folder.
  EXPECT_FALSE(set_project_directory(std::string(file_name_size - 1, 'p').c_str()));
  EXPECT_STREQ(project_dir, "a/b/");
}

TEST_F(file_names_test, input_missing_here_is_read_from_project_folder) {
  tolva_test::write_file(dir_ / "proj" / "elev.asc", "project copy");
  tolva_test::write_file(dir_ / "proj" / "soil.asc", "project copy");
  tolva_test::write_file("soil.asc", "local copy");
  ASSERT_TRUE(set_project_directory(foreign_form(dir_ / "proj").c_str()));
  EXPECT_EQ(std::string(project_dir), (dir_ / "proj").string() + "/");
  EXPECT_EQ(resolve("elev.asc", "r"), (dir_ / "proj" / "elev.asc").string());
  // soil.asc exists in both places and the copy in the current directory wins; the project folder
  // is tried only when that one is absent.
  EXPECT_EQ(resolve("soil.asc", "r"), "soil.asc");
}

TEST_F(file_names_test, output_folder_inside_project_is_created_without_changing_directory) {
  const fs::path proj = dir_ / "proj";
  tolva_test::write_file(proj / "elev.asc", "x");
  // Two runs of one process: each project file sets both folders again.
  for (int run = 0; run < 2; ++run) {
    // The project folder is set before the output folder, which is then stored relative to it as
    // out/.
    ASSERT_TRUE(set_project_directory(foreign_form(proj).c_str()));
    ASSERT_TRUE(set_output_directory(foreign_form(proj / "out").c_str()));
    EXPECT_EQ(resolve("run.sum", "w"), (proj / "out" / "run.sum").string()) << run;
    EXPECT_STREQ(output_dir, "out/");
    // Folders are joined into the path and not entered, so relative names used elsewhere in the
    // process keep their meaning.
    EXPECT_EQ(fs::current_path(), dir_);
    EXPECT_EQ(resolve("run.sum", "r"), (proj / "out" / "run.sum").string());
    EXPECT_EQ(resolve("elev.asc", "r"), (proj / "elev.asc").string());
    // Removed so that the second run has to create the output folder again.
    fs::remove_all(proj / "out");
  }
}

TEST_F(file_names_test, output_folders_outside_project_are_created_and_used) {
  ASSERT_TRUE(set_project_directory((dir_ / "proj").c_str()));
  fs::create_directories(dir_ / "proj");
  struct row {
    std::string folder, expected;
  };
  // A relative folder is placed below the project, while an absolute one is used as it stands,
  // with both of its missing levels created.
  const row rows[] = {
      {"results", (dir_ / "proj" / "results" / "a.out").string()},
      {(dir_ / "elsewhere" / "deep").string(), (dir_ / "elsewhere" / "deep" / "a.out").string()},
  };
  for (const row &r : rows) {
    ASSERT_TRUE(set_output_directory(r.folder.c_str()));
    EXPECT_EQ(resolve("a.out", "w"), r.expected) << r.folder;
    EXPECT_TRUE(fs::exists(r.expected));
  }
}

TEST_F(file_names_test, absolute_output_name_opens_under_that_name) {
  ASSERT_TRUE(set_project_directory((dir_ / "proj").c_str()));
  ASSERT_TRUE(set_output_directory((dir_ / "proj" / "out").c_str()));
  const std::string target = (dir_ / "abs.out").string();
  // An absolute name bypasses the output folder, although one is set.
  EXPECT_EQ(resolve(target.c_str(), "w"), target);
  EXPECT_TRUE(fs::exists(target));
}

TEST_F(file_names_test, names_that_do_not_fit_are_refused) {
  const std::string long_name(file_name_size, 'n');
  // Three below the size fits with its terminator, but the five characters of the run prefix push
  // it past the end.
  const std::string near_limit(file_name_size - 3, 'n');
  const std::string half(file_name_size / 2 + 10, 'h');
  char out[file_name_size];

  EXPECT_FALSE(make_output_filename(long_name.c_str(), "r", out));
  // A refusal leaves an empty string, not a truncated path that might name some other file.
  EXPECT_STREQ(out, "");

  numbered_output = 1;  // the prefix pushes it over
  EXPECT_FALSE(make_output_filename(near_limit.c_str(), "w", out));
  EXPECT_STREQ(out, "");
  // Numbering goes off again so that the next refusal comes from the joined length alone: two
  // halves of size / 2 + 10 and a slash.
  numbered_output = 0;

  ASSERT_TRUE(set_project_directory(half.c_str()));  // joining pushes it over
  EXPECT_FALSE(make_output_filename(half.c_str(), "w", out));
  EXPECT_STREQ(out, "");
}

TEST_F(file_names_test, no_candidate_reports_and_keeps_last_candidate) {
  ASSERT_TRUE(set_project_directory("proj"));
  char out[file_name_size];
  testing::internal::CaptureStdout();
  EXPECT_FALSE(make_output_filename("missing.txt", "r", out));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Error getting new filename from missing.txt\n");
  // The message quotes the requested name, whereas the buffer keeps the last path tried, the one
  // in the project folder.
  EXPECT_STREQ(out, "proj/missing.txt");
}

}  // namespace

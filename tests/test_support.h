// Helpers shared by the tests: a temporary working folder per test, file
// writing and reading, and running the tolva executable.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <unistd.h>

namespace tolva_test {

// Creates a fresh folder, makes it the working directory for the test and
// removes it afterwards.
class temp_dir_test : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = std::filesystem::current_path();
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string leaf = std::string(info->test_suite_name()) + "_" + info->name();
    for (char &c : leaf)
      if (c == '/') c = '_';
    dir_ = std::filesystem::temp_directory_path() /
           ("tolva_test_" + std::to_string(::getpid()) + "_" + leaf);
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_cwd_);
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;

 private:
  std::filesystem::path old_cwd_;
};

inline void write_file(const std::filesystem::path &path, const std::string &text) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
}

inline std::string read_file(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A map of rows x cols square cells of `cell` m with its six-line header,
// each value from value(row, column) (both from 1) in `format`.
inline std::string grid_map(int rows, int cols, double cell,
                            const std::function<double(int, int)> &value,
                            const char *format = "%.4f") {
  char text[128];
  std::snprintf(text, sizeof text, "north: %g\nsouth: 0\neast: %g\nwest: 0\nrows: %d\ncols: %d\n",
                rows * cell, cols * cell, rows, cols);
  std::string g = text;
  for (int i = 1; i <= rows; i++) {
    for (int j = 1; j <= cols; j++) {
      if (j > 1) g += " ";
      std::snprintf(text, sizeof text, format, value(i, j));
      g += text;
    }
    g += "\n";
  }
  return g;
}

}  // namespace tolva_test

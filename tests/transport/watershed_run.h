// Shared pieces of the tests that run copies of the main example in this
// process: the summary-line readers and a fixture that runs one copy and
// restores the thread count and the file-name settings.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "model/model_state.h"
#include "test_support.h"

namespace watershed_run {

inline std::string replace_all(std::string text, const std::string &from, const std::string &to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// The number after the dots and blanks that follow `at` in `line`.
inline double number_after(const std::string &line, std::size_t at) {
  const std::size_t start = line.find_first_not_of(" .", at);
  return start == std::string::npos ? std::nan("") : std::strtod(line.c_str() + start, nullptr);
}

// The value of the first line at or after `from` that starts with `label`;
// nan when there is none.
inline double value_after(const std::string &text, const std::string &label, std::size_t from = 0) {
  const std::size_t at = text.find("\n" + label, from);
  if (at == std::string::npos) return std::nan("");
  const std::size_t end = text.find('\n', at + 1);
  return number_after(text.substr(at + 1, end - at - 1), label.size());
}

// Every value of the lines holding "balance error" after `from`.
inline std::vector<double> balance_errors(const std::string &text, std::size_t from) {
  std::vector<double> errors;
  std::istringstream lines(text.substr(from));
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t at = line.find("balance error");
    if (at != std::string::npos) errors.push_back(number_after(line, at + 13));
  }
  return errors;
}

class watershed_run_test : public tolva_test::temp_dir_test {
 protected:
  void SetUp() override {
    temp_dir_test::SetUp();
    reset_file_name_settings();
    global_error = error_record{};
    saved_threads_ = global_run_control.thread_count;
  }
  void TearDown() override {
    global_run_control.thread_count = saved_threads_;
    global_error = error_record{};
    temp_dir_test::TearDown();
  }
  // Runs the copy in `dir` (project watershed.prj); its output folder.
  std::filesystem::path run_copy(const std::filesystem::path &dir) {
    std::filesystem::current_path(dir);
    testing::internal::CaptureStdout();
    run_model("watershed.prj", nullptr, "watershed.prj");
    testing::internal::GetCapturedStdout();
    std::filesystem::current_path(dir_);
    EXPECT_EQ(last_run_failed, 0);
    return dir / "out";
  }

 private:
  int saved_threads_ = 0;
};

}  // namespace watershed_run

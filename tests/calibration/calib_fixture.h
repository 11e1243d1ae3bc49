// Shared fixture of the calibration tests: a temporary working folder with
// the process-wide calibration state (file numbering, replacement list and
// switch, error record) cleared before and after each test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "calibration/calibration.h"
#include "core/core.h"
#include "test_support.h"

namespace calib_test {

inline void clear_calibration_globals() {
  reset_file_name_settings();
  free_replace_list();
  replace_on = 0;
  replace_line_index = 0;
  global_error = error_record{};
  error_log = nullptr;
}

class calib_test_base : public tolva_test::temp_dir_test {
 protected:
  void SetUp() override {
    temp_dir_test::SetUp();
    clear_calibration_globals();
  }
  void TearDown() override {
    clear_calibration_globals();
    temp_dir_test::TearDown();
  }
};

inline bool contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

}  // namespace calib_test

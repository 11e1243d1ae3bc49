// Fixture of the project-reader tests: fresh card records on the heap, a
// reader that captures the console, and the restore of every program-wide
// setting the cards change (error record, folders, replacement, super-quiet,
// thread count, series lists).
#pragma once

#include <omp.h>

#include <memory>
#include <string>

#include "input/input.h"
#include "test_support.h"

namespace tolva_test {

struct card_records {
  run_params params;
  grid_time_params grid_time;
  precip_params precip;
};

class project_test : public temp_dir_test {
 protected:
  void SetUp() override {
    temp_dir_test::SetUp();
    restore_settings();
    saved_threads_ = global_run_control.thread_count;
  }
  void TearDown() override {
    restore_settings();
    global_run_control.thread_count = saved_threads_;
    omp_set_num_threads(saved_threads_);
    temp_dir_test::TearDown();
  }

  // Writes `cards` below the header and reads the file; gives the console text.
  std::string read_cards(const std::string &cards, int optimiser_mode = 0) {
    write_file("p.prj", "TOLVAPROJECT\n" + cards);
    return read("p.prj", optimiser_mode);
  }
  std::string read(const char *path, int optimiser_mode = 0) {
    testing::internal::CaptureStdout();
    read_project_file(path, r->params, r->grid_time, r->precip, optimiser_mode);
    return testing::internal::GetCapturedStdout();
  }
  // Fresh records, as a new run has them.
  void renew() { r = std::make_unique<card_records>(); }

  std::unique_ptr<card_records> r = std::make_unique<card_records>();

 private:
  static void restore_settings() {
    global_error = error_record{};
    reset_file_name_settings();
    free_replace_list();
    replace_on = 0;
    replace_count = 0;
    replace_line_index = 0;
    super_quiet_flag = false;
    ts_free_all();
    es_free_all();
  }
  int saved_threads_ = 0;
};

inline bool contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

}  // namespace tolva_test

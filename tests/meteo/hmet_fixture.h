// Hourly weather fixtures: a model state of a few cells with its hourly file
// written and opened, the reader's first call as the set-up makes it, and the
// hours read one after the other.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "meteo/meteo.h"
#include "meteo_fixture.h"
#include "model/model_state.h"
#include "test_support.h"

namespace hmet_test {

// One hour as the hourly record holds it after a call.
struct record {
  int year, month, day, hour;
  double direct, global, cloud, temp, humidity, pressure, wind;
};

inline record current(const model_state &s) {
  return {s.hmet_year,         s.hmet_month,      s.hmet_day,         s.hmet_hour,
          s.hmet_direct_rad,   s.hmet_global_rad, s.hmet_cloud_cover, s.hmet_air_temp,
          s.hmet_rel_humidity, s.hmet_pressure,   s.hmet_wind_speed};
}

class hmet_fixture : public tolva_test::temp_dir_test {
 protected:
  std::unique_ptr<model_state> s;

  void SetUp() override {
    temp_dir_test::SetUp();
    meteo_test::clear_errors();
    s = meteo_test::make_grid(1, 2, 100.0);
  }
  void TearDown() override {
    s.reset();
    meteo_test::clear_errors();
    temp_dir_test::TearDown();
  }
  // Writes `text` as the hourly file of the form switched on by `flag`.
  void use_file(int model_state::*flag, const std::string &text, const char *name = "hmet.txt") {
    tolva_test::write_file(name, text);
    s->hmet_input_file.close();
    ASSERT_TRUE(s->hmet_input_file.open(name, "r"));
    copy_text(s->hmet_file_path, name);
    (*s).*flag = 1;
  }
  // The set-up's first call; gives its console text.
  std::string first_call(int *result = nullptr) {
    s->hmet_call_count = 1;
    testing::internal::CaptureStdout();
    const int r = read_hmet(*s);
    const std::string out = testing::internal::GetCapturedStdout();
    if (result != nullptr) *result = r;
    s->hmet_call_count = 2;
    return out;
  }
  // Reads hours until the reader gives -1 (or `limit` hours); the records in order.
  std::vector<record> read_hours(std::string *console = nullptr, int limit = 1000000) {
    std::vector<record> hours;
    testing::internal::CaptureStdout();
    while (static_cast<int>(hours.size()) < limit && read_hmet(*s) >= 0) {
      hours.push_back(current(*s));
      s->hmet_call_count++;
    }
    const std::string out = testing::internal::GetCapturedStdout();
    if (console != nullptr) *console = out;
    return hours;
  }
  // The file `text` of the form `flag`, with and without its last newline:
  // the set-up counts `count` hours and the hourly calls deliver them all,
  // the last dated `last` (year x 1000000 + month x 10000 + day x 100 + hour).
  void expect_every_hour(int model_state::*flag, const std::string &text, int count, int last) {
    for (const bool newline : {true, false}) {
      SCOPED_TRACE(newline ? "with the last newline" : "without the last newline");
      s = meteo_test::make_grid(1, 2, 100.0);
      use_file(flag, newline ? text : text.substr(0, text.size() - 1));
      first_call();
      EXPECT_EQ(s->hmet_record_count, count);
      const std::vector<record> hours = read_hours();
      ASSERT_EQ(static_cast<int>(hours.size()), count);
      const record &h = hours.back();
      EXPECT_EQ(h.year * 1000000 + h.month * 10000 + h.day * 100 + h.hour, last);
    }
  }
};

// True when the last failure printed its own explanation (code 4000).
inline bool stopped() {
  return meteo_test::explained_stop();
}

}  // namespace hmet_test

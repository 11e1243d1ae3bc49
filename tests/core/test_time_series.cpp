// Tests of the named time series: file reading with its messages, rejected
// files, interpolation and clamping, lookups by name and index, the shift of
// relative series and the multi-column block reader.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/core.h"
#include "test_support.h"

namespace {

using tolva_test::write_file;

// The series list and the error record are program-wide, so each test starts with a cleared record
// and frees whatever series it left behind. Without that, a test that counts the list or expects
// error_flag 0 would depend on the tests run before it.
class TimeSeries : public tolva_test::temp_dir_test {
 protected:
  void SetUp() override {
    temp_dir_test::SetUp();
    global_error = error_record{};
  }
  // Undoes SetUp in reverse order: the series and the record are cleared first, the base fixture
  // is torn down last.
  void TearDown() override {
    ts_free_all();
    global_error = error_record{};
    temp_dir_test::TearDown();
  }
};

// Follows the next links from the head to null, so a series counts only once it is linked into the
// list.
int list_length() {
  int n = 0;
  for (time_series *s = time_series_list; s; s = s->next) n++;
  return n;
}

// A series built in code: values at the given hours after 2000-01-01 00:00.
time_series *hourly_series(const char *name, std::initializer_list<double> values) {
  // ts_new also links the series into the program's list, which is how ts_find can see it later
  // and ts_free_all can release it.
  time_series *s = ts_new();
  std::strcpy(s->name, name);
  // Both arrays hold exactly the given values, so no further row may be appended to such a series.
  s->times = static_cast<double *>(std::malloc(values.size() * sizeof(double)));
  s->values = static_cast<double *>(std::malloc(values.size() * sizeof(double)));
  for (double v : values) {
    // The count is both the array index and the hour: the third value goes to index 2 with the
    // time 02:00. It may rise only after both entries are stored.
    s->times[s->count] = julian_date(2000, 1, 1, s->count, 0, 0.0);
    s->values[s->count] = v;
    s->count++;
  }
  return s;
}

TEST_F(TimeSeries, ReadsEverySeriesOfAFile) {
  // Lines outside a TOLVA_TS to END_TS block belong to no series and must be passed over. The
  // blanks around the first name are trimmed, while the one inside it stays.
  write_file("flows.ts",
             "header text\n"
             "TOLVA_TS\n"
             "  release one  \n"
             "ABSOLUTE\n"
             "2000 1 1 0 0 1.5\n"
             "\n"
             "2000 1 1 6 30 2.5\n"
             "END_TS\n"
             "between series\n"
             "TOLVA_TS\n"
             "pump\n"
             "RELATIVE\n"
             "0 0 1 6 0 4.0\n"
             "END_TS\n");
  testing::internal::CaptureStdout();
  EXPECT_EQ(read_time_series_file("flows.ts"), 2);
  // The whole output is compared, so any additional line fails the test.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Read time series release one\nRead time series pump\n"
            "2 time series read from file flows.ts\n");
  ASSERT_EQ(list_length(), 2);
  // The list keeps the order of the file: the first block is the head.
  const time_series *a = time_series_list;
  const time_series *b = a->next;
  EXPECT_STREQ(a->name, "release one");
  EXPECT_EQ(a->relative, 0);
  ASSERT_EQ(a->count, 2);  // the blank line is no row
  EXPECT_DOUBLE_EQ(a->times[1], julian_date(2000, 1, 1, 6, 30, 0.0));
  EXPECT_EQ(a->values[1], 2.5);
  EXPECT_STREQ(b->name, "pump");
  EXPECT_EQ(b->relative, 1);
  ASSERT_EQ(b->count, 1);
  // A relative time is a plain number of days: 1 day and 6 hours give 1 + 6/24 = 1.25.
  EXPECT_DOUBLE_EQ(b->times[0], 1.25);
  EXPECT_EQ(global_error.error_flag, 0);
}

TEST_F(TimeSeries, MissingFileIsReportedWithoutErrorCode) {
  testing::internal::CaptureStdout();
  // A missing file returns 0, unlike a malformed one, which returns -1 and raises the error flag.
  EXPECT_EQ(read_time_series_file("absent.ts"), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string message = "Error: Time series file not found [absent.ts]\n";
  // Only the end of the output is compared. The size check must come first because the subtraction
  // below is unsigned and would wrap around on shorter output.
  ASSERT_GE(out.size(), message.size());
  EXPECT_EQ(out.substr(out.size() - message.size()), message);
  EXPECT_EQ(global_error.error_flag, 0);
  EXPECT_EQ(time_series_list, nullptr);
}

// Each file holds a good series and then a bad one: the run stops on the bad
// one, naming the file and its line, and only the good series stays listed.
TEST_F(TimeSeries, MalformedFilesStopTheRun) {
  const std::string good = "TOLVA_TS\ngood\nABSOLUTE\n2000 1 1 0 0 1\nEND_TS\n";
  struct row {
    const char *what;
    std::string bad;
    const char *message;
    int line;
  };
  const row rows[] = {
      {"value missing", "TOLVA_TS\nb\nABSOLUTE\n2000 1 1 0 0\nEND_TS\n", "not five integers", 9},
      {"real minute", "TOLVA_TS\nb\nABSOLUTE\n2000 1 1 0 0.5 3\nEND_TS\n", "not five integers", 9},
      {"text value", "TOLVA_TS\nb\nABSOLUTE\n2000 1 1 0 0 abc\nEND_TS\n", "not five integers", 9},
      {"no END_TS", "TOLVA_TS\nb\nABSOLUTE\n2000 1 1 0 0 1\nTOLVA_TS\n", "not five integers", 10},
      {"time going back", "TOLVA_TS\nb\nABSOLUTE\n2000 1 1 1 0 1\n\n2000 1 1 0 0 2\nEND_TS\n",
       "go back", 11},
      {"name too long", "TOLVA_TS\n" + std::string(150, 'n') + "\nABSOLUTE\nEND_TS\n",
       "name longer than 149 characters", 7},
  };
  for (const row &r : rows) {
    write_file("bad.ts", good + r.bad);
    global_error = error_record{};
    testing::internal::CaptureStdout();
    EXPECT_EQ(read_time_series_file("bad.ts"), -1) << r.what;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(r.message), std::string::npos) << r.what << ": " << out;
    EXPECT_NE(out.find("in file bad.ts, line " + std::to_string(r.line) + "\n"), std::string::npos)
        << r.what << ": " << out;
    EXPECT_EQ(out.find("time series read from file"), std::string::npos) << r.what;
    EXPECT_EQ(global_error.error_flag, 1) << r.what;
    EXPECT_EQ(global_error.code, 0) << r.what;  // reported at once
    // Stops the test here on an empty list, since the next check reads the head.
    ASSERT_EQ(list_length(), 1) << r.what;
    EXPECT_STREQ(time_series_list->name, "good") << r.what;
    // Every row expects a list with just its own good series, and TearDown runs only after the
    // last row.
    ts_free_all();
  }
}

TEST_F(TimeSeries, InterpolatesAndClampsAtBothEnds) {
  time_series *s = hourly_series("ramp", {0.0, 10.0, 20.0});
  const double start = s->times[0];
  // Times count in days, so an hour is 1/24.
  const double hour = 1.0 / 24.0;
  struct row {
    double hours, expected;
  };
  // The lookups run in this order: the 0.25 h one comes after the cursor
  // has moved to the second interval and is found by the search from the start.
  const row rows[] = {{-1.0, 0.0}, {0.0, 0.0},  {1.0, 10.0}, {1.5, 15.0},
                      {0.25, 2.5}, {2.0, 20.0}, {5.0, 20.0}};
  // Times before the first row or after the last take the value of that end: -1 h gives 0 and 5 h
  // gives 20. Between rows the value is linear: 1.5 h lies halfway from 10 to 20 and gives 15.
  for (const row &r : rows)
    EXPECT_NEAR(ts_value(start + r.hours * hour, s), r.expected, 1e-6) << r.hours << " h";
  // The cursor is the index of the row that starts the interval in use. It stands at 0 after the
  // lookup past the end; 1.75 h then moves it to 1, with the value 10 + 0.75 * 10 = 17.5.
  EXPECT_EQ(s->cursor, 0);
  EXPECT_NEAR(ts_value(start + 1.75 * hour, s), 17.5, 1e-6);
  EXPECT_EQ(s->cursor, 1);

  time_series *single = hourly_series("single", {7.0});
  // One row has no interval to interpolate in, so a time far from it still gives its value.
  EXPECT_EQ(ts_value(0.0, single), 7.0);
  EXPECT_EQ(global_error.error_flag, 0);
}

// A repeated time writes a step change: the value jumps there, and the
// interpolation on either side uses its own rows.
TEST_F(TimeSeries, RepeatedTimeIsAStepChange) {
  // The two rows at 01:00 form an interval of zero length; interpolating inside it would divide by
  // zero.
  write_file("step.ts",
             "TOLVA_TS\nstep\nABSOLUTE\n2000 1 1 0 0 1\n2000 1 1 1 0 1\n2000 1 1 1 0 5\n"
             "2000 1 1 2 0 5\nEND_TS\n");
  testing::internal::CaptureStdout();
  ASSERT_EQ(read_time_series_file("step.ts"), 1);
  testing::internal::GetCapturedStdout();
  time_series *s = ts_find("step");
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->count, 4);
  const double start = s->times[0];
  const double hour = 1.0 / 24.0;
  // The probes keep 0.01 h away from the step. Which of the two values holds exactly at 01:00 is
  // left open here.
  for (const double h : {0.0, 0.5, 0.99}) EXPECT_NEAR(ts_value(start + h * hour, s), 1.0, 1e-9);
  for (const double h : {1.01, 1.5, 2.0}) EXPECT_NEAR(ts_value(start + h * hour, s), 5.0, 1e-9);
  EXPECT_EQ(global_error.error_flag, 0);
}

TEST_F(TimeSeries, LookupsOfMissingOrEmptySeriesReport4000) {
  // A new series has no rows. It is given a name because the message quotes it.
  time_series *empty = ts_new();
  std::strcpy(empty->name, "empty");
  struct row {
    const char *what;
    // A lambda without captures converts to this plain function pointer, so one loop can run
    // different lookups. Only the second row uses the series passed in.
    double (*lookup)(time_series *);
    const char *message;
  };
  const row rows[] = {
      {"no series", [](time_series *) { return ts_value(1.0, nullptr); },
       "Error: attempting to extract a value from a time series that does not exist.\n\n"},
      {"no entries", [](time_series *e) { return ts_value(1.0, e); },
       "Error: attempting to extract a value from a time series [empty] with no entries.\n\n"},
      {"unknown index", [](time_series *) { return ts_value_by_index(12, 1.0); },
       "Error: attempting to extract a value from an unknown time series in the time series "
       "table.    Check the mapping table file (.cmt). The specified time series index is 12, "
       "but the \nindex is not found in the time series index table.\n\n"},
  };
  for (const row &r : rows) {
    global_error = error_record{};
    testing::internal::CaptureStdout();
    // A failed lookup still returns a number, 0.0, which could also be a real value; only the
    // error flag tells the two apart.
    EXPECT_EQ(r.lookup(empty), 0.0) << r.what;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), r.message) << r.what;
    EXPECT_EQ(global_error.error_flag, 1) << r.what;
    EXPECT_EQ(global_error.code, 0) << r.what;
  }
}

TEST_F(TimeSeries, IndexTableGivesItsSeries) {
  time_series *s = hourly_series("gate", {1.0, 3.0});
  ts_index_add(4, s);
  // An index may be entered with no series behind it; the table must still work for index 4 and be
  // freed without trouble.
  ts_index_add(9, nullptr);
  // Half an hour lies midway between the values 1 and 3, which gives 2.
  EXPECT_NEAR(ts_value_by_index(4, s->times[0] + 0.5 / 24.0), 2.0, 1e-6);
  EXPECT_EQ(global_error.error_flag, 0);
  // TearDown calls ts_free_all again, so it must also cope with lists that are already empty.
  ts_free_all();  // the index entries point into the series and go with them
  EXPECT_EQ(ts_index_list, nullptr);
}

TEST_F(TimeSeries, FindPrefersAnExactName) {
  // The longer name is created before "rain", so a search that stopped at the first name beginning
  // with the query would return the wrong series.
  hourly_series("rainfall", {1.0});
  hourly_series("rain", {2.0});
  hourly_series("snow_melt", {3.0});
  struct row {
    const char *query, *found;
  };
  // A query that equals no name falls back to a name that begins with it, as "snow" does for
  // "snow_melt"; with neither, the result is null.
  const row rows[] = {
      {"rain", "rain"}, {"rainf", "rainfall"}, {"snow", "snow_melt"}, {"hail", nullptr}};
  for (const row &r : rows) {
    const time_series *s = ts_find(r.query);
    if (r.found == nullptr)
      EXPECT_EQ(s, nullptr) << r.query;
    else
      EXPECT_STREQ(s ? s->name : "", r.found) << r.query;
  }
}

TEST_F(TimeSeries, RelativeSeriesIsShiftedToTheRunStart) {
  write_file("rel.ts",
             "TOLVA_TS\nrel\nRELATIVE\n0 0 0 0 0 1\n0 0 0 1 30 2\nEND_TS\n"
             "TOLVA_TS\nabs\nABSOLUTE\n2001 5 1 0 0 3\nEND_TS\n");
  testing::internal::CaptureStdout();
  ASSERT_EQ(read_time_series_file("rel.ts"), 2);
  testing::internal::GetCapturedStdout();
  const double start = julian_date(2001, 5, 1, 6, 0, 0.0);
  // Adds the start to the times of relative series only. The row at 1 h 30 min, stored as 1.5/24 =
  // 0.0625 days, ends up that far after the start, while the absolute series keeps its own date.
  ts_shift_relative(start);
  const time_series *rel = ts_find("rel");
  const time_series *abs = ts_find("abs");
  EXPECT_DOUBLE_EQ(rel->times[0], start);
  EXPECT_NEAR(rel->times[1] - start, 0.0625, 1e-6);
  EXPECT_DOUBLE_EQ(abs->times[0], julian_date(2001, 5, 1, 0, 0, 0.0));
}

TEST_F(TimeSeries, ColumnBlockMakesOneSeriesPerColumn) {
  // Each row has five date integers and then one value per column; column j holds the hour times
  // 1, 10 or 100, so mixed-up columns show.
  std::string text = "BOUNDARY\n";
  for (int h = 0; h < 24; h++)
    text += "2002 7 4 " + std::to_string(h) + " 0 " + std::to_string(h) + " " +
            std::to_string(10 * h) + " " + std::to_string(100 * h) + "\n";
  text += "END_TS\n";
  write_file("xy.in", text);
  guarded_file file;
  ASSERT_TRUE(file.open("xy.in", "r"));
  char line[line_buffer_size];
  // Takes the heading off first, because the block reader expects the file to stand at the first
  // data row.
  ASSERT_EQ(read_line(line, file, line_buffer_size), 1);
  // A writable array, since ts_read_columns takes the name as a non-const pointer.
  char name[] = "inflow";
  const time_series *first = ts_read_columns(file, 3, name);
  ASSERT_NE(first, nullptr);
  // Each name is the base name, an underscore and the column number in four digits, counted from
  // 0.
  const char *names[] = {"inflow_0000", "inflow_0001", "inflow_0002"};
  const time_series *s = first;
  for (int j = 0; j < 3; j++, s = s->next) {
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->name, names[j]);
    ASSERT_EQ(s->count, 24);
    EXPECT_EQ(s->relative, 0);
    EXPECT_DOUBLE_EQ(s->times[23], julian_date(2002, 7, 4, 23, 0, 0.0));
    EXPECT_EQ(s->times[5], first->times[5]);
    EXPECT_EQ(s->values[23], 23.0 * (j == 0 ? 1 : j == 1 ? 10 : 100));
  }
  ASSERT_EQ(read_line(line, file, line_buffer_size), 1);
  EXPECT_STREQ(line, "END_TS");  // left for the caller
}

TEST_F(TimeSeries, ColumnBlockWithShortRowIsRejected) {
  // The second row has one value where two columns are asked for.
  write_file("xy.in", "2002 7 4 0 0 1 2\n2002 7 4 1 0 1\nEND_TS\n");
  guarded_file file;
  ASSERT_TRUE(file.open("xy.in", "r"));
  char name[] = "q";
  testing::internal::CaptureStdout();
  EXPECT_EQ(ts_read_columns(file, 2, name), nullptr);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("in file xy.in, line 2\n"), std::string::npos) << out;
  EXPECT_EQ(global_error.error_flag, 1);
  // Nothing of the block stays listed, although its first row was good.
  EXPECT_EQ(time_series_list, nullptr);
}

}  // namespace

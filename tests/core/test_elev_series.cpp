// Tests of the elevation series: file reading, rejected files, linear and
// step lookups, lookups by name and the emptying of the list at a run end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/core.h"
#include "test_support.h"

namespace {

using tolva_test::write_file;

// The series list and global_error belong to the whole process, so both are cleaned around each
// test; a leftover series would change the counts and lookups of the next one.
class ElevSeries : public tolva_test::temp_dir_test {
 protected:
  void SetUp() override {
    temp_dir_test::SetUp();
    global_error = error_record{};
  }
  void TearDown() override {
    es_free_all();
    global_error = error_record{};
    temp_dir_test::TearDown();
  }
};

int list_length() {
  int n = 0;
  for (elev_series *s = elev_series_list; s; s = s->next) n++;
  return n;
}

// Swallows the reader's console message and returns its series count, which callers assert before
// they use es_find results without a null check.
int read_quietly(const char *path) {
  testing::internal::CaptureStdout();
  const int n = read_elev_series_file(path);
  testing::internal::GetCapturedStdout();
  return n;
}

TEST_F(ElevSeries, ReadsEverySeriesOfAFile) {
  // The line before the first TOLVA_ES is skipped. A quoted name keeps its space and the words
  // after the closing quote are dropped, while weir needs no quotes.
  write_file("pumps.es",
             "comment\n"
             "TOLVA_ES\n"
             "\"pump curve\" extra words\n"
             "100 0\n"
             "\n"
             "101.5 5\n"
             "END_ES\n"
             "TOLVA_ES\n"
             "weir\n"
             "3.0 7.0\n"
             "END_ES\n");
  testing::internal::CaptureStdout();
  EXPECT_EQ(read_elev_series_file("pumps.es"), 2);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "2 elevation series read from file pumps.es\n");
  // ASSERT and not EXPECT, because the lines below follow the head and its next pointer and would
  // crash on a shorter list.
  ASSERT_EQ(list_length(), 2);
  const elev_series *a = elev_series_list;
  EXPECT_STREQ(a->name, "pump curve");
  ASSERT_EQ(a->count, 2);  // the blank line is no row
  EXPECT_EQ(a->x[1], 101.5);
  EXPECT_EQ(a->y[1], 5.0);
  EXPECT_STREQ(a->next->name, "weir");
  EXPECT_EQ(a->next->count, 1);
  EXPECT_EQ(global_error.error_flag, 0);
}

TEST_F(ElevSeries, MissingFileIsReportedWithoutErrorCode) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(read_elev_series_file("absent.es"), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string message = "Error: Elevation series file not found [absent.es]\n";
  // Only the tail of the output is compared, so other text may precede the message. The size check
  // comes first because the subtraction would wrap on shorter output and make substr throw.
  ASSERT_GE(out.size(), message.size());
  EXPECT_EQ(out.substr(out.size() - message.size()), message);
  EXPECT_EQ(global_error.error_flag, 0);
  EXPECT_EQ(elev_series_list, nullptr);
}

TEST_F(ElevSeries, MalformedFilesStopTheRun) {
  const std::string good = "TOLVA_ES\ngood\n1 2\nEND_ES\n";
  struct row {
    const char *what;
    std::string bad;
    const char *message;
    int line;
  };
  const row rows[] = {
      {"one number", "TOLVA_ES\nb\n1 2\n3\nEND_ES\n", "not two numbers", 8},
      {"text", "TOLVA_ES\nb\nlow high\nEND_ES\n", "not two numbers", 7},
      {"three numbers", "TOLVA_ES\nb\n1 2 3\nEND_ES\n", "not two numbers", 7},
      {"decreasing", "TOLVA_ES\nb\n5 1\n\n4 2\nEND_ES\n", "go back", 9},
      {"name too long", "TOLVA_ES\n" + std::string(150, 'n') + "\nEND_ES\n",
       "name longer than 149 characters", 6},
  };
  for (const row &r : rows) {
    write_file("bad.es", good + r.bad);
    // Cleared for each row, so that a set flag can only come from the read that follows.
    global_error = error_record{};
    testing::internal::CaptureStdout();
    EXPECT_EQ(read_elev_series_file("bad.es"), -1) << r.what;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(r.message), std::string::npos) << r.what << ": " << out;
    EXPECT_NE(out.find("in file bad.es, line " + std::to_string(r.line) + "\n"), std::string::npos)
        << r.what << ": " << out;
    EXPECT_EQ(global_error.error_flag, 1) << r.what;
    EXPECT_EQ(global_error.code, 0) << r.what;
    // The series completed before the fault stays in the list, and the one that was being read
    // must not appear there.
    ASSERT_EQ(list_length(), 1) << r.what;
    EXPECT_STREQ(elev_series_list->name, "good") << r.what;
    // Without this the good series would pile up and the length check would fail on the second
    // row.
    es_free_all();
  }
}

TEST_F(ElevSeries, LinearAndStepLookups) {
  write_file("s.es",
             "TOLVA_ES\nstage\n100 0\n101 5\n103 25\nEND_ES\nTOLVA_ES\nflat\n2 9\nEND_ES\n"
             "TOLVA_ES\nweir\n10 0\n11 0\n11 4\n12 8\nEND_ES\n");
  ASSERT_EQ(read_quietly("s.es"), 3);
  elev_series *stage = es_find("stage");
  elev_series *flat = es_find("flat");
  struct row {
    double x, linear, step;
  };
  // At 102, halfway between 101 and 103, the linear value is 5 + 20 * 0.5 = 15, while the step
  // lookup holds the 5 of the row before. Below the first row and above the last one both lookups
  // hold the end value.
  const row rows[] = {{99, 0, 0},   {100, 0, 0},   {100.5, 2.5, 0}, {101, 5, 0},
                      {102, 15, 5}, {103, 25, 25}, {104, 25, 25}};
  for (const row &r : rows) {
    EXPECT_DOUBLE_EQ(es_value(r.x, stage), r.linear) << r.x;
    EXPECT_DOUBLE_EQ(es_step_value(r.x, stage), r.step) << r.x;
  }
  // A series of one row has no interval to interpolate in, so its value holds before, at and after
  // its abscissa.
  for (double x : {-1.0, 2.0, 50.0}) {
    EXPECT_EQ(es_value(x, flat), 9.0);
    EXPECT_EQ(es_step_value(x, flat), 9.0);
  }
  // A repeated abscissa is a jump: 0 up to it, then from 4 on.
  elev_series *weir = es_find("weir");
  // At 11 itself both lookups still give 0, the first of the two rows. At 11.5 the linear value
  // starts from the second row: 4 + 4 * 0.5 = 6.
  const row jumps[] = {{10.5, 0, 0}, {11, 0, 0}, {11.5, 6, 4}, {12, 8, 8}};
  for (const row &r : jumps) {
    EXPECT_DOUBLE_EQ(es_value(r.x, weir), r.linear) << r.x;
    EXPECT_DOUBLE_EQ(es_step_value(r.x, weir), r.step) << r.x;
  }
  EXPECT_EQ(global_error.error_flag, 0);
}

TEST_F(ElevSeries, LookupsOfMissingOrEmptySeriesReport4000) {
  elev_series *empty = es_new();
  std::strcpy(empty->name, "empty");
  const std::string missing =
      "Error: attempting to extract a value from an elevation series that does not exist.\n\n";
  const std::string no_entries =
      "Error: attempting to extract a value from an elevation series [empty] with no "
      "entries.\n\n";
  struct row {
    elev_series *series;
    double (*lookup)(double, elev_series *);
    // A reference, so the two message strings must be declared before the table and outlive it.
    const std::string &message;
  };
  const row rows[] = {{nullptr, es_value, missing},
                      {nullptr, es_step_value, missing},
                      {empty, es_value, no_entries},
                      {empty, es_step_value, no_entries}};
  for (const row &r : rows) {
    global_error = error_record{};
    testing::internal::CaptureStdout();
    EXPECT_EQ(r.lookup(1.0, r.series), 0.0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), r.message);
    EXPECT_EQ(global_error.error_flag, 1);
    // The code is already back to 0 because the lookup reports its own message; only the flag
    // tells the caller that the returned 0.0 is no real value.
    EXPECT_EQ(global_error.code, 0);
  }
}

TEST_F(ElevSeries, FindPrefersAnExactName) {
  // pump_10 stands first on purpose: a search that compared only the length of the wanted name
  // would return it for pump_1. An exact match anywhere in the list therefore wins, and a partial
  // one is the fallback, taken in file order.
  write_file("n.es", "TOLVA_ES\npump_10\n1 1\nEND_ES\nTOLVA_ES\npump_1\n1 2\nEND_ES\n");
  ASSERT_EQ(read_quietly("n.es"), 2);
  EXPECT_STREQ(es_find("pump_1")->name, "pump_1");
  EXPECT_STREQ(es_find("pump")->name, "pump_10");
  EXPECT_EQ(es_find("weir"), nullptr);
}

// A second run re-reads its file with other values: emptied at the run end,
// the list holds only the new ones.
TEST_F(ElevSeries, RunEndEmptiesTheList) {
  write_file("r.es", "TOLVA_ES\nrate\n0 1\nEND_ES\n");
  ASSERT_EQ(read_quietly("r.es"), 1);
  es_free_all();
  // The head itself must be null, since list walks start from it and would otherwise touch freed
  // nodes.
  EXPECT_EQ(elev_series_list, nullptr);
  write_file("r.es", "TOLVA_ES\nrate\n0 2\nEND_ES\n");
  ASSERT_EQ(read_quietly("r.es"), 1);
  // A length of 2 would mean that the series of the first run survived under the same name.
  EXPECT_EQ(list_length(), 1);
  EXPECT_EQ(es_value(0.0, es_find("rate")), 2.0);
}

}  // namespace

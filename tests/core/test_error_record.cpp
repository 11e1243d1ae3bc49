// Tests of the error record and its reporter: message texts with their fields,
// warnings and the error flag, the summary-file echo, bounded texts and
// explained errors.
#include "core/core.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Both globals outlive a test, so each test starts with an empty record and no log. The log
// pointer also has to be cleared afterwards, because some tests point it at a local variable that
// is gone once the test body returns.
class error_record_test : public ::testing::Test {
 protected:
  void SetUp() override {
    global_error = error_record{};
    error_log = nullptr;
  }
  void TearDown() override {
    error_log = nullptr;
    global_error = error_record{};
  }
};

// Reports the pending code of global_error and returns what reached the console.
std::string report_captured() {
  testing::internal::CaptureStdout();
  // Reporting also resets the code to 0, so each call needs a fresh raise_error before it; a
  // second call alone would print nothing.
  report_error(global_error);
  return testing::internal::GetCapturedStdout();
}

// Reads back a stream that was just written. The flush and rewind are required between writing and
// reading on one stream, and the position is left at the end of the file.
std::string stream_text(std::FILE *stream) {
  std::fflush(stream);
  std::rewind(stream);
  std::string text;
  char buffer[512];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0) text.append(buffer, n);
  return text;
}

TEST_F(error_record_test, reports_each_kind_of_code) {
  // One raise and report: the arguments, the flag before, the exact console text and the flag
  // after.
  struct report_case {
    int code;
    const char *what;
    const char *name;
    int ival1, ival2;
    int flag_before;
    const char *expected;
    int flag_after;
  };
  // Fatal codes set the flag and warnings such as 55 leave it at 0. Codes without a text of their
  // own (error_explained, 129, 137) print a bare newline yet still set the flag. Codes of 0 or
  // below print nothing and keep the flag as it was, which is why they appear with both starting
  // values.
  const report_case cases[] = {
      {3, "", "", 0, 0, 0, "\nError: The specified project file was not found.\n", 1},
      {4, "watershed mask", "maps/mask.asc", 0, 0, 0,
       "\nError: Unable to open watershed mask file.\n  (File: maps/mask.asc)\n", 1},
      {55, "", "", 0, 0, 0,
       "\nWarning: Write hydrograph time step not specified, defaulting to 1 hour.\n", 0},
      {95, "", "", 0, 0, 0, "\nWarning: There are no segments in the Q5 segment map.\n", 0},
      {71, "", "soil.idx", 3, 7, 0,
       "\nIndex ID exceeds table limit, file: soil.idx [row 3:col 7]\n", 1},
      {78, "", "", -12, 10, 0,
       "\nError: An index [-12] in the aquatic environment table is greater than the\n"
       "number of IDs specified [10]\n",
       1},
      {86, "", "", 0, 0, 0,
       "\nError: The elevation series for a RATING_CURVE card is not found. Make sure that the "
       "elevation series\n file is in the project file before the channel input file and that "
       "the elevation series is defined.",
       1},
      {error_explained, "kind", "file", 1, 2, 0, "\n", 1},
      {129, "kind", "file", 1, 2, 0, "\n", 1},
      {137, "kind", "file", 1, 2, 0, "\n", 1},
      {0, "kind", "file", 1, 2, 0, "", 0},
      {0, "kind", "file", 1, 2, 1, "", 1},
      {-3, "kind", "file", 1, 2, 0, "", 0},
      {-3, "kind", "file", 1, 2, 1, "", 1},
  };
  for (const report_case &c : cases) {
    SCOPED_TRACE(c.code);
    // Set by hand for each row, since the flag left by the row before would hide a missing or an
    // unwanted change.
    global_error.error_flag = c.flag_before;
    raise_error(c.code, c.what, c.name, c.ival1, c.ival2);
    EXPECT_EQ(report_captured(), c.expected);
    EXPECT_EQ(global_error.error_flag, c.flag_after);
    EXPECT_EQ(global_error.code, 0);
    // An empty string replaces the stored name, unlike a null pointer, so rows with an empty name
    // do not see the file name of an earlier row.
    EXPECT_STREQ(global_error.name, c.name);  // fields stay for later messages
  }
}

TEST_F(error_record_test, warning_keeps_flag_of_earlier_fatal_report) {
  raise_error(3);
  report_captured();
  ASSERT_EQ(global_error.error_flag, 1);
  // The flag only goes up: a warning after a fatal report must not make the run look clean again.
  for (int warning : {14, 55, 96}) {
    raise_error(warning);
    report_captured();
    EXPECT_EQ(global_error.error_flag, 1) << warning;
  }
}

// A reported warning is kept for the summary's list of warnings, an error is
// not; the list keeps each text once.
TEST_F(error_record_test, reported_warnings_are_kept_for_the_summary) {
  // The list is shared by the process and may hold warnings reported by earlier tests.
  clear_run_warnings();
  // Warning 55 is reported twice with error 3 in between, so one entry with a count of 2 is
  // expected, and no entry for the error.
  for (int code : {55, 3, 55}) {
    raise_error(code);
    report_captured();
  }
  const std::vector<run_warning> &kept = run_warnings();
  ASSERT_EQ(kept.size(), 1u);
  // The kept text lacks the line breaks that surround the message on the console.
  EXPECT_EQ(kept[0].text,
            "Warning: Write hydrograph time step not specified, defaulting to 1 hour.");
  EXPECT_EQ(kept[0].count, 2);
  clear_run_warnings();
  EXPECT_TRUE(run_warnings().empty());
}

TEST_F(error_record_test, messages_reach_the_summary_file_once_its_slot_is_open) {
  std::FILE *summary = std::tmpfile();
  ASSERT_NE(summary, nullptr);
  // error_log points at a variable holding the stream, not at the stream itself, so the reporter
  // notices when the file is opened or closed later without being told.
  std::FILE *slot = summary;
  const std::string expected = "\nError: Can't open output file: run/out.sum\n";

  raise_error(59, nullptr, "run/out.sum");
  EXPECT_EQ(report_captured(), expected);  // no log yet: console only
  error_log = &slot;
  raise_error(59, nullptr, "run/out.sum");
  EXPECT_EQ(report_captured(), expected);
  // Only the slot is emptied; summary keeps the stream open so that its content can be read back
  // below.
  slot = nullptr;  // summary file closed: console only again
  raise_error(59, nullptr, "run/out.sum");
  EXPECT_EQ(report_captured(), expected);

  // Three reports were made but the file holds one copy, from the only report made while the slot
  // was open.
  EXPECT_EQ(stream_text(summary), expected);
  std::fclose(summary);
}

TEST_F(error_record_test, percent_signs_in_texts_print_unchanged) {
  // Names reach the output as data. Used as a format, %s and %d would read arguments that do not
  // exist and %n would write to memory.
  raise_error(70, nullptr, "rain%s%d%n.dat");
  EXPECT_EQ(report_captured(), "\nUnexpected end of file in file: rain%s%d%n.dat\n");
  raise_error(4, "100%% %s", "x%ld");
  EXPECT_EQ(report_captured(), "\nError: Unable to open 100%% %s file.\n  (File: x%ld)\n");

  testing::internal::CaptureStdout();
  // A null stream means console only, and the lone percent sign at the end must survive too.
  print_error_text(nullptr, "50%d done%");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "50%d done%");
}

TEST_F(error_record_test, overlong_texts_are_cut_to_their_fields) {
  const std::string long_what(100, 'w');
  const std::string long_name(2000, 'n');
  // The field for the first text keeps 59 characters and the one for the name 1023, each plus its
  // terminator. The numbers passed along must arrive intact although both texts were cut.
  raise_error(4, long_what.c_str(), long_name.c_str(), 5, 6);
  EXPECT_EQ(std::strlen(global_error.what), sizeof(global_error.what) - 1);
  EXPECT_EQ(std::strlen(global_error.name), sizeof(global_error.name) - 1);
  EXPECT_EQ(global_error.ival1, 5);
  EXPECT_EQ(global_error.ival2, 6);
  EXPECT_EQ(report_captured(), "\nError: Unable to open " + std::string(59, 'w') +
                                   " file.\n  (File: " + std::string(1023, 'n') + ")\n");

  // A null text leaves what an earlier raiser stored.
  raise_error(76, nullptr, "env.dat");
  // Code 79 prints the first text but is raised without one, so it shows the 59 letters stored by
  // the first raise; code 76 in between passed null and left them alone.
  raise_error(79);
  EXPECT_EQ(report_captured(),
            "\nError: The NUTRIENTS card in the project file must be specified "
            "before the " +
                std::string(59, 'w') + " card\n");
}

TEST_F(error_record_test, explained_error_prints_explanation_then_blank_line) {
  std::FILE *summary = std::tmpfile();
  ASSERT_NE(summary, nullptr);
  // The local stream variable serves as the slot itself, so it must stay alive until the last
  // message is written.
  error_log = &summary;
  testing::internal::CaptureStdout();
  // Formats and reports in one call, so no report_error follows. The %s inside the map name must
  // come out unchanged, which shows that the finished text is not formatted a second time. The
  // extra newline in the expected text ends the report.
  raise_explained("Error: cell %d of map %s is dry\n", 12, "d%sm.asc");
  const std::string expected = "Error: cell 12 of map d%sm.asc is dry\n\n";
  EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
  EXPECT_EQ(stream_text(summary), expected);
  EXPECT_EQ(global_error.code, 0);
  EXPECT_EQ(global_error.error_flag, 1);
  std::fclose(summary);
}

TEST_F(error_record_test, long_messages_match_their_texts) {
  struct text_case {
    int code;
    const char *expected;
  };
  // Codes 11 and 44 use none of the stored fields, while 77 takes both texts: the file name first
  // and then the expected header. Its text ends without a newline.
  const text_case cases[] = {
      {11,
       "\nError: You have an error in your input due to one of the following:\n\n - You have "
       "not specified a precipitation card in your project file.\n   One of either PRECIP_UNIF "
       "or PRECIP_FILE must be specified.\n   The PRECIP_FILE card must be followed by the name "
       "of the precipitation\n   input data file.  If PRECIP_UNIF is specified, then the "
       "RAIN_DURATION\n   and RAIN_INTENSITY cards must also be given, followed by the proper "
       "values\n - You have specified spatially-uniform rainfall with either a zero\n   rate or "
       "duration.  Please check that your rain rate in mm/h or\n   rain duration in minutes are "
       "both non-zero.\n"},
      {44,
       "\nError: TOLVA is running within ZVN in event mode.  The ZVN_EVENT_NUM card\nwas placed "
       "in the TOLVA project file without an argument.  The\nZVN_EVENT_NUM card must be "
       "followed by a GINT int argument that specifies\nthe event number to be simulated.  If "
       "'ZVN_EVENT_NUM 0' is specified,\nthen TOLVA writes out all available precip. events "
       "into the file named\nZVN_PRECIP.SUM, and terminates.  If the ZVN_EVENT_NUM argument is "
       "greater than\n0, then that particular event is simulated.  Check the project file. \n"},
      {77,
       "\nError: The header for the aquatic environment file is invalid or does not match \n the "
       "current version. \n The aquatic environment file specified is: lake.env\n The header "
       "should be : AQUATIC_ENV_VQT10"},
  };
  for (const text_case &c : cases) {
    SCOPED_TRACE(c.code);
    // The same texts are passed for all rows, so a long message that wrongly picked up a field
    // would show it.
    raise_error(c.code, "AQUATIC_ENV_VQT10", "lake.env");
    EXPECT_EQ(report_captured(), c.expected);
  }
}

TEST_F(error_record_test, every_numbered_code_but_129_has_a_message) {
  // The comparison works in both directions: 129 must be empty and each other code up to
  // last_message_code must have a text.
  for (int code = 1; code <= last_message_code; ++code)
    EXPECT_EQ(std::strlen(error_message_template(code)) == 0, code == 129) << code;
  // Codes without a template give an empty string and not a null pointer, so callers may print or
  // measure the result directly.
  for (int code : {-1, 0, 137, error_explained}) EXPECT_STREQ(error_message_template(code), "");
  int warnings = 0;
  for (int code = 0; code <= error_explained; ++code) warnings += is_warning_code(code);
  // A total of 8 together with the eight codes checked below proves that no other code in the
  // range, error_explained included, counts as a warning.
  EXPECT_EQ(warnings, 8);
  for (int code : {14, 16, 17, 39, 41, 55, 95, 96}) EXPECT_TRUE(is_warning_code(code)) << code;
}

}  // namespace

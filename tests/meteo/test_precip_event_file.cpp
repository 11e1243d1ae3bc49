// The precipitation event file reader: equivalent GAGES, ACCUM and RATES
// events, card words in any case, radar file lists with and without their
// name table, and every malformed block as a clean stop.
#include <string>

#include "meteo/meteo.h"
#include "meteo_fixture.h"

namespace {

using meteo_test::clear_errors;
using meteo_test::explained_stop;
using meteo_test::jd;

const char *const coords =
    "NRGAG 2\n"
    "NRPDS 3\n"
    "COORD 500.0 500.0 \"gage one\"\n"
    "COORD 2500.0 2500.0 gage_two\n";

// Nothing is put between the parts, so counts has to end in a newline or the first data line would
// run into it.
std::string event(const std::string &title, const std::string &counts, const std::string &lines) {
  return "EVENT \"" + title + "\"\n" + counts + lines;
}

// Each test gets a new grid and a cleared error state. Tests that loop over several texts reuse
// the one grid and must reset the event state themselves before each begin().
class precip_event_file_test : public tolva_test::temp_dir_test {
 protected:
  void SetUp() override {
    temp_dir_test::SetUp();
    clear_errors();
    // Three cells of 1000 each way; the two gages of coords lie 2000 apart in x and in y, two
    // cells.
    s = meteo_test::make_grid(3, 3, 1000.0);
    s->precip_idw = 1;
  }
  // Reads the file's event through the event start and gives its printed text.
  std::string begin(const std::string &text) {
    meteo_test::use_event_file(*s, text, jd(2004, 6, 1, 0, 0));
    // The reader reports on the console, so the capture has to start before the event does.
    // Googletest allows one stdout capture at a time, hence the capture is closed before
    // returning, on a failed read too.
    testing::internal::CaptureStdout();
    begin_precip_event(*s);
    return testing::internal::GetCapturedStdout();
  }
  std::unique_ptr<model_state> s;
};

// The three kinds state the same rain differently. For gage 1, GAGES gives the depth since the
// previous line (5 mm in 30 min, then 10 mm in 60 min), ACCUM the running total (5, then 15 - 5 =
// 10 mm) and RATES the intensity from its own line onward. All come to 10 mm/h, and gage 2 to 20
// mm/h.
TEST_F(precip_event_file_test, GagesAccumAndRatesGiveTheSameIntensities) {
  const std::string gages =
      "GAGES 2004 6 1 0 0   0.0  0.0\n"
      "GAGES 2004 6 1 0 30  5.0 10.0\n"
      "GAGES 2004 6 1 1 30 10.0 20.0\n";
  const std::string accum =
      "ACCUM 2004 6 1 0 0   0.0  0.0\n"
      "ACCUM 2004 6 1 0 30  5.0 10.0\n"
      "ACCUM 2004 6 1 1 30 15.0 30.0\n";
  const std::string rates =
      "RATES 2004 6 1 0 0  10.0 20.0\n"
      "RATES 2004 6 1 0 30 10.0 20.0\n"
      "RATES 2004 6 1 1 30  0.0  0.0\n";
  std::string lower =
      "event \"lower case\"\nnrgag 2\nnrpds 3\n"
      "coord 500.0 500.0 one\ncoord 2500.0 2500.0 two\n";
  for (const char *line :
       {"gages 2004 6 1 0 0 0 0\n", "gages 2004 6 1 0 30 5 10\n", "gages 2004 6 1 1 30 10 20\n"})
    lower += line;
  // The last text also has both counts on one line in the other order, and COORD cards without a
  // name.
  const std::string cases[] = {
      event("gages", coords, gages), event("accum", coords, accum), event("rates", coords, rates),
      lower,
      // "EVENTS" is an EVENT card; two-digit years belong to the 1900s only below 100.
      "EVENTS of june\nNRPDS 3 NRGAG 2\nCOORD 500 500\nCOORD 2500 2500\n" + gages};
  for (const std::string &text : cases) {
    SCOPED_TRACE(text);
    clear_errors();
    // All texts go through the same model state, so it is put back to before the first event;
    // otherwise event_number would not be 1 after each text.
    s->precip_event_state = 0;
    s->event_number = 0;
    begin(text);
    // Stops here on a failed read, because the checks below index tables that only a complete read
    // fills.
    ASSERT_EQ(global_error.error_flag, 0);
    EXPECT_EQ(s->precip_event_state, 1);
    EXPECT_EQ(s->num_gauges, 2);
    EXPECT_EQ(s->precip_line_count, 3);
    // RATES lines count one period more than they number: three lines give 4 periods, while GAGES
    // and ACCUM give 3.
    EXPECT_EQ(s->num_periods, s->precip_rates ? 4 : 3);
    EXPECT_DOUBLE_EQ(s->gauge_x[2], 2500.0);
    EXPECT_DOUBLE_EQ(s->gauge_y[1], 500.0);
    const int minutes[] = {0, 30, 90};
    for (int p = 1; p <= 3; p++)
      EXPECT_DOUBLE_EQ(jd(s->period_dates[p].year, s->period_dates[p].month, s->period_dates[p].day,
                          s->period_dates[p].hour, s->period_dates[p].minute),
                       jd(2004, 6, 1, 0, 0) + minutes[p - 1] / 1440.0);
    // Three dated lines bound two intervals, so only periods 1 and 2 carry rain. Rows are gages
    // and columns periods, both counted from 1.
    for (int p = 1; p <= 2; p++) {
      EXPECT_NEAR(s->gauge_period_rates.row(1)[p], 10.0, 1e-12);
      EXPECT_NEAR(s->gauge_period_rates.row(2)[p], 20.0, 1e-12);
    }
    EXPECT_EQ(s->event_number, 1);
    EXPECT_DOUBLE_EQ(s->event_due_time, jd(2004, 6, 1, 0, 0));
  }
}

// The values tell the kinds apart: 6 mm between 1:00 and 2:00 is 6 mm/h as GAGES, whereas ACCUM
// would give 6 - 3 = 3 mm/h.
TEST_F(precip_event_file_test, LaterLineWithoutKindAndTwoDigitYear) {
  begin(event("t", "NRGAG 1\nNRPDS 3\n",
              "COORD 0 0\nGAGES 98 6 1 0 0 0\nGAGES 98 6 1 1 0 3\n"
              "XXXXX 98 6 1 2 0 6\n"));
  ASSERT_EQ(global_error.error_flag, 0);
  EXPECT_EQ(s->period_dates[1].year, 1998);
  EXPECT_TRUE(s->precip_gages);
  EXPECT_DOUBLE_EQ(s->gauge_period_rates.row(1)[2], 6.0);  // the third line read as GAGES
}

TEST_F(precip_event_file_test, MalformedBlocksStopWithTheirMessage) {
  std::string no_event;
  for (int i = 0; i < 10001; i++) no_event += "word ";
  std::string no_count = "EVENT t\nNRGAG 2\n";
  // Long enough to bring up the message of the failed card search. The short block "EVENT t, NRGAG
  // 2" in the table below runs out of file first and gets the end-of-file message instead.
  for (int i = 0; i < 10001; i++) no_count += "word ";
  const std::string one = "GAGES 2004 6 1 0 0 0 0\n";
  // The message need only occur somewhere in the output. A bad amount is reported under the period
  // it closes: -2 on the second line is rain period 1, the interval between lines one and two. Two
  // lines both at 0:00 leave 2 mm with no duration to spread it over.
  struct failure {
    std::string text;
    const char *message;
  } cases[] = {
      {no_event, "find the first event card."},
      {no_count, "find the NRPDS or NRGAG card for the event entitled:"},
      {event("t", "NRGAG 2\nNRPDS 1\n", "COORD 0 0\nCORD 1 1\n" + one),
       "Cannot find gage coordinate card"},
      {event("t", "NRGAG 2\nNRPDS 1\n", "COORD 0 0\nCOORD x y\n" + one),
       "Cannot find gage coordinate card"},
      {event("t", coords,
             "GAGES 2004 6 1 1 0 0 0\nGAGES 2004 6 1 0 59 1 1\nGAGES 2004 6 1 2 0 1 1\n"),
       "On line no. 2, the given time of the recorded data is:    2004/6/1 0:59\n"
       "Which is earlier than the date/time on the previous line:  2004/6/1 1:00\n"},
      {event("t", coords,
             "ACCUM 2004 6 1 0 0 0 0\nACCUM 2004 6 1 1 0 5 5\nACCUM 2004 6 1 2 0 4 6\n"),
       "On line no. 3, the accumulated precip. for gage number 1 is:  4.00000 mm\n"
       "Which is less than the accumulated precip. on the previous line:  5.00000 mm\n"},
      {event("t", coords,
             "GAGES 2004 6 1 0 0 0 0\nRATES 2004 6 1 1 0 5 5\nGAGES 2004 6 1 2 0 1 1\n"),
       "More than one precipitation data card type has been specified."},
      {event("t", coords, "XXXXX 2004 6 1 0 0 0 0\n"), "At least one precipitation data card type"},
      {event("t", coords, "GAGES 2004 13 1 0 0 0 0\n"), "is not valid."},
      {event("t", "NRGAG 0\nNRPDS 1\n", one), "gives 0 rain gages"},
      {event("t", "NRGAG 1\nNRPDS 99999\n", "COORD 0 0\n" + one), "gives 99999 periods"},
      // A typo'd count never sizes tables the file cannot fill.
      {event("t", "NRGAG 9000\nNRPDS 2000\n", "COORD 0 0\n" + one),
       "gives 9000 rain gages and 2000 periods, more than the"},
      {event("t", "NRGAG FILES\nNRPDS 2001\n", one), "gives 2001 periods"},
      {event("t", "NRGAG FILES\nNRPDS 1\n", "GAGES 2004 6 1 0 0 r.asc\n"), "needs RADAR lines"},
      {event("t", "NRGAG 1\nNRPDS 2\n", "COORD 0 0\nGAGES 2004 6 1 0 0 0\nGAGES 2004 6 1 1 0 -2\n"),
       "You have a negative precip value for gage 1, rain period 1\n"
       "Check your rainfall inputs for event 1 \n"},
      {event("t", "NRGAG 1\nNRPDS 2\n", "COORD 0 0\nGAGES 2004 6 1 0 0 0\nGAGES 2004 6 1 0 0 2\n"),
       "which has no length"},
      // The file ends inside the block, or a value does not read.
      {event("t", coords, one),
       " last year 0 last month 0 last day 0 last hour 0 last minute 0 \n"
       "Unexpected end of file in rain gauge data file.\n"},
      {event("t", coords, "GAGES 2004 6 1 0 0 1.0 wet\n"),
       "\n check out gage input for precip record 1\n look at gage 2 \n"
       "  File rain.gag, line 6: \"wet\" is not a number where the value of gage 2 stands;\n"
       "  expected the date and then one value for each of the 2 gages.\n"
       "Unexpected end of file in rain gauge data file.\n"},
      {"EVENT t\nNRGAG 2\n", "Unexpected end of file in rain gauge data file.\n"},
      {event("t", coords, "COORD"), "Unexpected end of file in rain gauge data file.\n"},
  };
  for (const failure &c : cases) {
    SCOPED_TRACE(c.message);
    // The error left by the previous case would otherwise make this one look stopped even if its
    // text were accepted.
    clear_errors();
    s->precip_event_state = 0;
    s->event_number = 0;
    const std::string out = begin(c.text);
    EXPECT_TRUE(explained_stop());
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
  }
}

TEST_F(precip_event_file_test, RadarFileListWithAndWithoutNameTable) {
  // Only the first of the three listed files is written. The reader takes the grid size from its
  // header (ncols 2 becomes radar_cols) and must accept the list without opening r2.asc or r3.asc.
  tolva_test::write_file("r1.asc",
                         "ncols 2\nnrows 1\nxll 0\nyll 0\ncellsize 10\nnodata -9999\n0 0\n");
  const std::string text = event("radar", "NRGAG files\nNRPDS 3\n",
                                 "RADAR 2004 6 1 0 0 r1.asc\n"
                                 "RADAR 2004 6 1 1 0 r2.asc\n"
                                 "RADAR 2004 6 1 2 0 r3.asc\n");
  tolva_test::write_file("rain.gag", text);
  guarded_file file;
  ASSERT_TRUE(file.open("rain.gag", "r"));
  // The counting pass before the table exists: names stay in the reader.
  EXPECT_EQ(read_precip_event(*s, file, nullptr), 1);
  EXPECT_EQ(s->precip_radar, 2);
  EXPECT_EQ(s->num_gauges, 1);
  EXPECT_EQ(s->radar.radar_cols, 2);
  // The second call goes on from where the first left the open file. Finding no further event
  // there returns 0 without raising an error.
  EXPECT_EQ(read_precip_event(*s, file, nullptr), 0);  // end of the file
  EXPECT_EQ(global_error.error_flag, 0);

  meteo_test::make_radar_name_table(*s);
  // Both earlier calls have moved the file to its end; rewinding also clears the end-of-file mark,
  // so the same block can be read again, this time storing the names.
  std::rewind(file.file);
  EXPECT_EQ(read_precip_event(*s, file, s->radar_filenames), 1);
  // Name slots count from 0, unlike the period dates: the three files fill slots 0 to 2.
  EXPECT_STREQ(s->radar_filenames[0], "r1.asc");
  EXPECT_STREQ(s->radar_filenames[2], "r3.asc");
  EXPECT_STREQ(s->radar_filenames[3], "r3.asc");  // the last name also in slot num_periods

  // A name longer than a slot is refused, never cut or written past the slot.
  tolva_test::write_file("long.gag", event("radar", "NRGAG files\nNRPDS 1\n",
                                           "RADAR 2004 6 1 0 0 " + std::string(151, 'n') + "\n"));
  guarded_file long_file;
  ASSERT_TRUE(long_file.open("long.gag", "r"));
  testing::internal::CaptureStdout();
  // 151 characters is one past the limit. The return value 0 also stands for a plain end of file,
  // so the message and the stop are what show the refusal.
  EXPECT_EQ(read_precip_event(*s, long_file, s->radar_filenames), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("is longer than 150 characters"),
            std::string::npos);
  EXPECT_TRUE(explained_stop());
}

}  // namespace

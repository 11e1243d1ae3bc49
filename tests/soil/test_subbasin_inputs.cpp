// Sub-basin parameter files: the Sacramento and conceptual groundwater cards
// with their repairs and the contents scaled to depths, and the refusals of a
// wrong header, a duplicate card, a file that ends early and a card without
// a value.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "soil_fixture.h"
#include "test_support.h"

namespace {

using std::string;

// The seventeen value cards of a complete Sacramento file.
std::map<string, string> sacramento_cards() {
  // Capacities such as uztwm are depths and contents such as uztwc are fractions of them; saved is
  // a depth already, so it is compared with a scaled content and not multiplied.
  return {{"uztwm", "50"},  {"uzfwm", "40"},  {"uzk", "0.3"},    {"zperc", "40"},  {"rexp", "2"},
          {"lztwm", "150"}, {"lzfsm", "30"},  {"lzfpm", "60"},   {"lzsk", "0.05"}, {"lzpk", "0.01"},
          {"pfree", "0.2"}, {"uztwc", "0.5"}, {"uzfwc", "0.25"}, {"lztwc", "0.4"}, {"lzfsc", "0.1"},
          {"lzfpc", "0.5"}, {"saved", "2"}};
}

// The map yields its cards in alphabetical order, so lzfpc comes before lzfpm: a content can be
// scaled only once its capacity has been read too. The extra lines go between the header and the
// cards.
string card_text(const string &header, const std::map<string, string> &cards,
                 const string &extra = "") {
  string t = header + "\n" + extra;
  for (const auto &[word, value] : cards) t += word + " " + value + "\n";
  return t;
}

class subbasin_input_test : public tolva_test::temp_dir_test {
 protected:
  void SetUp() override {
    temp_dir_test::SetUp();
    reset_file_name_settings();
    global_error = error_record{};
    error_log = nullptr;
    // One cell of 10 m by 10 m, which is the watershed area of 100 set next and the upslope area
    // the groundwater test expects.
    s = soil_test::make_state(1, 10.0);
    s->watershed_area = 100.0;
  }
  void TearDown() override {
    s.reset();
    global_error = error_record{};
    temp_dir_test::TearDown();
  }
  // Reads `text` as a Sacramento (or conceptual groundwater) file; keeps what
  // the console and the error stream showed.
  void read(const string &text, bool sacramento = true) {
    tolva_test::write_file("sub.dat", text);
    guarded_file f;
    // A failed ASSERT leaves only this helper, not the calling test. The file is opened before the
    // captures start, so that such a return leaves no capture running.
    ASSERT_TRUE(f.open("sub.dat", "r"));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    if (sacramento)
      read_sacramento_input(f, *s);
    else
      read_conceptual_gw_input(f, *s);
    err = testing::internal::GetCapturedStderr();
    out = testing::internal::GetCapturedStdout();
  }
  // A one-cell grid for the upslope area.
  void need_test_grid() {
    // The null checks let each case of a loop call this on the same state without allocating
    // twice. The grid is indexed from 1, so the single active cell sits at [1][1].
    if (s->mask == nullptr) {
      alloc_int_matrix_named(&s->mask, 2, 2, "mask");
      s->mask[1][1] = 1;
      s->grid_rows = s->grid_cols = 1;
    }
    if (s->upslope_area == nullptr) alloc_vector_named(&s->upslope_area, 1, "upslope_area");
  }
  std::unique_ptr<model_state> s;
  string out, err;
};

TEST_F(subbasin_input_test, sacramento_contents_become_depths) {
  // The num_basins card is taken in, while the basin card and the # line must pass without an
  // error or a warning.
  read(card_text("TOLVA_SACRAMENTO", sacramento_cards(), "num_basins 1\nbasin 1\n# note\n"));
  ASSERT_EQ(global_error.error_flag, 0) << out << err;
  const sacramento_params &p = s->sacramento_params;
  EXPECT_DOUBLE_EQ(p.uztwc, 25.0);
  EXPECT_DOUBLE_EQ(p.uzfwc, 10.0);
  EXPECT_DOUBLE_EQ(p.lztwc, 60.0);
  EXPECT_DOUBLE_EQ(p.lzfsc, 3.0);
  EXPECT_DOUBLE_EQ(p.lzfpc, 30.0);
  // The base flow rate sums both lower free water stores at capacity, rate times depth: 0.01 * 60
  // + 0.05 * 30 = 2.1.
  EXPECT_DOUBLE_EQ(p.pbase, 0.01 * 60.0 + 0.05 * 30.0);
  EXPECT_EQ(s->num_basins, 1);
  EXPECT_EQ(err, "");
  // The summaries see the same stores, kept as the run's start.
  EXPECT_DOUBLE_EQ(s->sac.content_start[sac_zone::lzfp], 30.0);
  EXPECT_DOUBLE_EQ(s->sac.capacity[sac_zone::lzfs], 30.0);
}

TEST_F(subbasin_input_test, sacramento_values_outside_their_range_are_repaired) {
  auto cards = sacramento_cards();
  cards["uztwc"] = "1.5";   // a content above its capacity
  cards["lzfsc"] = "-0.2";  // below 0
  cards["uzk"] = "2";
  cards["lzpk"] = "-1";
  cards["saved"] = "40";  // more than the primary free water holds
  read(card_text("TOLVA_SACRAMENTO", cards));
  ASSERT_EQ(global_error.error_flag, 0) << out;
  const sacramento_params &p = s->sacramento_params;
  // A fraction above 1 becomes 0.99 and one below 0 becomes 0.01 before scaling, giving 49.5 and
  // 0.3. Rates out of range take fixed replacements, and the run goes on with the error flag at 0.
  EXPECT_DOUBLE_EQ(p.uztwc, 0.99 * 50.0);
  EXPECT_DOUBLE_EQ(p.lzfsc, 0.01 * 30.0);
  EXPECT_DOUBLE_EQ(p.uzk, 0.5);
  EXPECT_DOUBLE_EQ(p.lzpk, 0.05);
  // The limit is the scaled content of the primary store, 0.5 * 60 = 30, so this check depends on
  // the scaling being done first.
  EXPECT_DOUBLE_EQ(p.saved, 30.0);
  for (const char *name : {"uztwc", "lzfsc", "uzk", "lzpk", "saved"})
    EXPECT_NE(err.find(string("WARNING:") + name + " changed!\n"), string::npos) << name;
}

TEST_F(subbasin_input_test, bad_sacramento_files_stop_the_run) {
  auto twice = sacramento_cards();
  // With saved taken out, sixteen cards remain; the extra uzk makes seventeen, so the count is
  // full although one name is still missing. The final saved card is the eighteenth.
  twice.erase("saved");
  const string duplicate = card_text("TOLVA_SACRAMENTO", twice, "uzk 0.2\n") + "saved 2\n";
  // Seven of the seventeen cards are dropped, which leaves the 10 that the message reports.
  auto short_cards = sacramento_cards();
  for (const char *w : {"uzk", "zperc", "rexp", "lzsk", "lzpk", "pfree", "saved"})
    short_cards.erase(w);
  auto no_value = sacramento_cards();
  // The line keeps its word but has nothing after it. The next line is "saved 2", whose word must
  // not be taken for the missing number.
  no_value["rexp"] = "";
  struct bad_case {
    const char *name;
    string text;
    const char *message;
    bool on_error_stream;
  };
  const bad_case cases[] = {
      {"header", card_text("SACRAMENTO", sacramento_cards()),
       "have the proper header: TOLVA_SACRAMENTO \n", true},
      // The duplicate is found after the 17th value card, even though the
      // file goes on with the missing one.
      {"duplicate", duplicate, "Duplicate cards read in Sacramento parameter file.\n", true},
      {"short", card_text("TOLVA_SACRAMENTO", short_cards),
       "The file should contain 21 parameters.  Only 10 parameters read.\n", false},
      {"no value", card_text("TOLVA_SACRAMENTO", no_value), "has no value", false},
  };
  for (const bad_case &b : cases) {
    SCOPED_TRACE(b.name);
    // The state is shared by all cases, so the error record is cleared here; otherwise the flag of
    // one case would satisfy the check of the next.
    global_error = error_record{};
    read(b.text);
    EXPECT_NE((b.on_error_stream ? err : out).find(b.message), string::npos) << out << err;
    EXPECT_EQ(global_error.error_flag, 1);
  }
}

// The extra text lands between the rates and the contents, so a repeated slow_max there comes
// after the first one and before the last three cards.
string cgw_text(const string &extra = "") {
  return "TOLVA_CONCEPTUAL_GW\nslow_max 100\nfast_max 20\nslow_rate 0.01\nfast_rate 0.1\n" + extra +
         "slow_content 0.5\nfast_content 0.25\nunderflow_percent 0.5\n";
}

TEST_F(subbasin_input_test, conceptual_groundwater_stores_and_repairs) {
  struct cgw_case {
    const char *name;
    string text;
    double slow, fast, fast_rate, max_outflow;
    const char *warning;
  };
  // Contents scale as for Sacramento: 0.5 * 100 = 50 and 0.25 * 20 = 5. The largest outflow is 2 +
  // 1 = 3 as read. In the second case it must use the repaired rate, 0.2 + 1 = 1.2, even though
  // the bad fast_rate card comes before either capacity.
  const cgw_case cases[] = {
      {"as read", cgw_text(), 50.0, 5.0, 0.1, 20.0 * 0.1 + 100.0 * 0.01, ""},
      {"negative rate",
       "TOLVA_CONCEPTUAL_GW\nfast_rate -1\nslow_max 100\nfast_max 20\nslow_rate 0.01\n"
       "slow_content 0.5\nfast_content 0.25\nunderflow_percent 0.5\n",
       50.0, 5.0, 0.01, 20.0 * 0.01 + 100.0 * 0.01, "WARNING:fast_rate changed!\n"},
  };
  for (const cgw_case &c : cases) {
    SCOPED_TRACE(c.name);
    global_error = error_record{};
    need_test_grid();
    read(c.text, false);
    ASSERT_EQ(global_error.error_flag, 0) << out << err;
    const conceptual_gw_params &p = s->conceptual_gw_params;
    EXPECT_DOUBLE_EQ(p.slow_content, c.slow);
    EXPECT_DOUBLE_EQ(p.fast_content, c.fast);
    EXPECT_DOUBLE_EQ(p.fast_rate, c.fast_rate);
    EXPECT_DOUBLE_EQ(p.cgw_max_outflow, c.max_outflow);
    // An exact match: the first case must give no warning at all, the second only the one for
    // fast_rate.
    EXPECT_EQ(err, c.warning);
    EXPECT_DOUBLE_EQ(s->upslope_area[1], 100.0);  // a single cell drains only itself
  }
}

TEST_F(subbasin_input_test, bad_conceptual_groundwater_files_stop_the_run) {
  struct bad_case {
    const char *name;
    string text;
    const char *message;
    bool on_error_stream;
  };
  const bad_case cases[] = {
      {"header", "TOLVA_CONCEPTUAL\nslow_max 1\n", "have the proper header: TOLVA_CONCEPTUAL_GW \n",
       true},
      {"duplicate", cgw_text("slow_max 90\n"),
       "Duplicate cards read in Conceptual_GW parameter file.\n", true},
      {"short", "TOLVA_CONCEPTUAL_GW\nslow_max 100\nfast_max 20\n",
       "The file should contain 9 parameters.  Only 2 parameters read.\n", false},
  };
  for (const bad_case &b : cases) {
    SCOPED_TRACE(b.name);
    global_error = error_record{};
    // The grid is in place for the refusals too, so a case differs from a good run only by its
    // text.
    need_test_grid();
    read(b.text, false);
    EXPECT_NE((b.on_error_stream ? err : out).find(b.message), string::npos) << out << err;
    EXPECT_EQ(global_error.error_flag, 1);
  }
}

}  // namespace

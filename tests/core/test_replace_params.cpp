// Tests of the replacement parameters: list and value files, substitution
// in lines and the two reports.
#include "core/core.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using tolva_test::read_file;
using tolva_test::write_file;

// Every test leaves the program-wide replacement state as a fresh process has it.
class replace_test : public tolva_test::temp_dir_test {
 protected:
  // global_error is not touched here, so the tests that provoke an expansion error clear it
  // themselves.
  void TearDown() override {
    replace_on = 0;
    replace_count = 0;
    replace_line_index = 0;
    free_replace_list();
    super_quiet_flag = false;
    temp_dir_test::TearDown();
  }
  // Reads a list and a value file of the given texts; both must succeed.
  void load(const std::string &list, const std::string &values) {
    write_file("list.txt", list);
    write_file("values.txt", values);
    // The list has to be read before the values, which are handed to the keys by position. A
    // failing ASSERT leaves only this helper, so the calling test still goes on.
    ASSERT_EQ(read_replace_params("list.txt"), 0);
    ASSERT_EQ(read_replace_values("values.txt"), 0);
  }
  // The text and its terminator must fit in size characters. A negative result fails the test, but
  // the line is returned all the same.
  std::string substituted(const std::string &text, int size = line_buffer_size) {
    std::vector<char> line(size);
    std::strcpy(line.data(), text.c_str());
    EXPECT_GE(replace_pairs_in_line(line.data(), size), 0) << text;
    return line.data();
  }
  // Counts from 1 and does not look for the end of the list, so n must not exceed the number of
  // keys.
  const replace_entry &entry(int n) {
    const replace_entry *e = replace_list;
    for (int i = 1; i < n; i++) e = e->next;
    return *e;
  }
};

const char *two_keys = "2\n[A] \"%d\"\n[B] \"%5.2lf\"\n";

TEST_F(replace_test, substitutes_an_int_and_a_real_key) {
  load(two_keys, "3 0.5\n");
  EXPECT_EQ(replace_on, 1);
  // "%5.2lf" pads 0.50 to five characters, which gives the second blank after y.
  EXPECT_EQ(substituted("x [A] y [B]"), "x 3 y  0.50");
  EXPECT_EQ(replace_count, 2);
  EXPECT_TRUE(entry(1).used && entry(2).used);
}

TEST_F(replace_test, value_line_index_picks_the_line_or_the_last_one) {
  // The index counts from 0 and the file has two lines, so 2 and 50 both fall back to the last
  // one, 20. The first line ends in a carriage return, which must not spoil its value.
  const std::pair<int, int> rows[] = {{0, 10}, {1, 20}, {2, 20}, {50, 20}};
  for (const auto &[index, value] : rows) {
    // Set before load, because the line is chosen while the value file is read.
    replace_line_index = index;
    load("1\n[A] %d\n", "10\r\n20\n");
    EXPECT_EQ(entry(1).int_value, value) << index;
  }
}

TEST_F(replace_test, missing_values_are_zero_and_quoted_text_keeps_blanks) {
  load("3\n[A] \"%d\"\n[B] \"%lf\"\n[C] \"%s\"\n", "5\n");
  EXPECT_EQ(entry(1).int_value, 5);
  EXPECT_EQ(entry(2).double_value, 0.0);
  EXPECT_STREQ(entry(3).text_value, "");
  // A comma, a tab and a blank each separate values, and only the quotes keep "a b" together.
  load("3\n[A] \"%d\"\n[B] \"%lf\"\n[C] \"%s\"\n", "7,1.5\t\"a b\"\n");
  EXPECT_EQ(substituted("[A]|[B]|[C]"), "7|1.500000|a b");
}

TEST_F(replace_test, keys_match_whole_with_their_brackets) {
  load("2\n[A] \"%d\"\n[AB] \"%d\"\n", "1 2\n");
  // [A] must not match the beginning of [AB], and "[A" without its closing bracket is plain text.
  EXPECT_EQ(substituted("[AB] [A] [A"), "2 1 [A");
}

TEST_F(replace_test, keys_inside_inserted_values_are_substituted_in_turn) {
  const char *list = "4\n[A] \"%s\"\n[B] \"%s\"\n[C] \"%d\"\n[D] \"%4.1lf\"\n";
  // A value may be a key itself, hold one after text, or nest two levels.
  load(list, "\"[C]\" \"<[A]|[D]>\" 4 2.5\n");
  EXPECT_EQ(substituted("[A] [B] [C]"), "4 <4| 2.5> 4");
  // Nested insertions count too. [A] gives [C] and then 4, which is 2; [B] gives its text, then
  // [A], [C] and [D], which is 4; the final [C] is 1, so 7 in all.
  EXPECT_EQ(replace_count, 7);
  EXPECT_TRUE(entry(1).used && entry(2).used && entry(3).used && entry(4).used);
  // Inserted text never joins the text after it into a key.
  load("2\n[A] \"%s\"\n[AB] \"%d\"\n", "\"[A\" 9\n");
  testing::internal::CaptureStdout();
  // The value "[A" followed by the remaining "B]" spells the key [AB], yet it must not turn into
  // 9.
  EXPECT_EQ(substituted("[A]B]"), "[AB]");
  EXPECT_NE(testing::internal::GetCapturedStdout().find("unable to match replace pair"),
            std::string::npos);
}

TEST_F(replace_test, a_key_that_would_expand_into_itself_is_an_error_naming_it) {
  struct row {
    const char *values;
    const char *key;  // named by the message
  };
  // In the second row [A] leads to [B], [B] to [C] and [C] back to [B], so the message names [B],
  // the key that is met again, and not [A], where the expansion began.
  const row rows[] = {
      {"\"x[A]\" 1 \"\"", "[A]"},            // its own value holds it
      {"\"[B]\" \"([C])\" \"[B]\"", "[B]"},  // a loop through other keys
  };
  for (const row &r : rows) {
    load("3\n[A] \"%s\"\n[B] \"%s\"\n[C] \"%s\"\n", std::string(r.values) + "\n");
    // Cleared first so that a flag found afterwards must come from this call, and cleared again
    // below so that it does not reach the next row or test.
    global_error = error_record{};
    char line[64] = "v [A] w";
    testing::internal::CaptureStdout();
    // -2 marks an expansion error, as distinct from the -1 for a line that outgrows its buffer. In
    // both cases the line keeps its old text.
    EXPECT_EQ(replace_pairs_in_line(line, sizeof line), -2) << r.values;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(
        out.find(std::string("Error: the replacement key ") + r.key + " would expand into itself"),
        std::string::npos)
        << out;
    EXPECT_STREQ(line, "v [A] w");
    EXPECT_NE(global_error.error_flag, 0);
    global_error = error_record{};
  }
}

TEST_F(replace_test, nesting_is_bounded) {
  // Eleven distinct keys, each value the next key: deeper than the bound.
  std::string list = "12\n", values;
  // [K0] to [K10] each hold the next key and [K11] holds "end", so [K0] needs twelve levels.
  for (int k = 0; k < 12; k++) {
    list += "[K" + std::to_string(k) + "] \"%s\"\n";
    values += k < 11 ? "\"[K" + std::to_string(k + 1) + "]\" " : "end";
  }
  load(list, values + "\n");
  global_error = error_record{};
  char line[64] = "[K0]";
  testing::internal::CaptureStdout();
  EXPECT_EQ(replace_pairs_in_line(line, sizeof line), -2);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("nested more than 10 levels deep"),
            std::string::npos);
  global_error = error_record{};
  // From [K2] the chain runs to [K11], ten keys, which is just within the bound named by the
  // message. The result is 1 although ten values are inserted on the way.
  char shallow[64] = "[K2]";
  EXPECT_EQ(replace_pairs_in_line(shallow, sizeof shallow), 1);
  EXPECT_STREQ(shallow, "end");
}

TEST_F(replace_test, an_unmatched_key_is_reported_and_kept) {
  load("1\n[A] \"%d\"\n", "1\n");
  testing::internal::CaptureStdout();
  EXPECT_EQ(substituted("a [Z] [A]"), "a [Z] 1");
  // The message shows the line with [A] still in place, although the returned line has it
  // replaced.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Error: unable to match replace pair: a [Z] [A]\n");
}

TEST_F(replace_test, a_line_that_would_outgrow_its_buffer_is_left_as_it_was) {
  load("2\n[A] \"%d\"\n[B] \"%-12s\"\n", "1 x\n");
  // The full result would be "1 v " plus twelve padded characters, 16 in all, and the terminator
  // makes 17 for a buffer of 16. The substitution of [A], which would fit by itself, must not
  // remain either.
  char line[16] = "[A] v [B]";
  EXPECT_EQ(replace_pairs_in_line(line, sizeof line), -1);
  EXPECT_STREQ(line, "[A] v [B]");
  int length = 0;
  // Offset 6 is where [B] begins; its twelve characters after the six before it do not fit.
  EXPECT_EQ(match_replace_pair(line, 6, &length, sizeof line), -1);
  EXPECT_EQ(match_replace_pair(line, 0, &length, sizeof line), 1);
  EXPECT_STREQ(line, "1 v [B]");
  // The length is that of the new line: 9 characters, less 3 for the key, plus 1 for its value.
  EXPECT_EQ(length, 7);
  // Offset 1 is now a blank where no key starts, which gives 0 and is no error.
  EXPECT_EQ(match_replace_pair(line, 1, &length, sizeof line), 0);
}

TEST_F(replace_test, formats_decide_the_value_type_by_their_conversion) {
  // The types are 0 for int, 1 for double and 2 for text. Flags, width and precision do not affect
  // them, the quotes are optional, and text before the bracket is skipped.
  const std::pair<const char *, int> rows[] = {
      {"[K] \"%d\"", 0},     {"[K] %i", 0},       {"[K] \"%+05d\"", 0},   {"[K] \"%5.2lf\"", 1},
      {"[K] \"%e\"", 1},     {"[K] \"%.3g\"", 1}, {"[K] \"%16.8lf\"", 1}, {"[K] \"%-8s\"", 2},
      {"[K] \"val=%f\"", 1}, {"x [K] \"%s\"", 2},
  };
  for (const auto &[line, type] : rows) {
    ASSERT_EQ(parse_replace_line(line), 0) << line;
    EXPECT_STREQ(replace_list->key, "[K]");
    EXPECT_EQ(replace_list->key_length, 3);
    EXPECT_EQ(replace_list->value_type, type) << line;
    // Emptied after each row so that the head of the list is the entry just parsed.
    free_replace_list();
  }
}

TEST_F(replace_test, refuses_lines_keys_and_formats_that_do_not_fit) {
  struct row {
    const char *line;
    const char *extra;  // second message, or null
  };
  const char *format_message =
      "---> The format must be a C-style format in quotes, such as \"%4.2lf\"";
  // A format must ask for exactly one plain value. By the rules of printf, %n writes through a
  // pointer, while %*d and a second conversion take further arguments. Very wide fields are
  // refused as well. The key in the last row has 26 letters and two brackets, 28 characters, one
  // too many.
  const row rows[] = {
      {"", nullptr},
      {"no brackets %d", nullptr},
      {"[] \"%d\"", nullptr},
      {"[A] \"%n\"", format_message},
      {"[A] \"%s%s\"", format_message},
      {"[A] \"%4.2lf extra%d\"", format_message},
      {"[A] \"%%\"", format_message},
      {"[A] \"%ld\"", format_message},
      {"[A] \"%*d\"", format_message},
      {"[A] \"%1234d\"", format_message},
      {"[A] plain", format_message},
      {"[A]", format_message},
      {"[A] \"%123456789.1lf\"", format_message},
      {"[ABCDEFGHIJKLMNOPQRSTUVWXYZ] \"%d\"", "---> The key must be at most 27 characters long"},
  };
  for (const row &r : rows) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(parse_replace_line(r.line), -1) << r.line;
    const std::string out = testing::internal::GetCapturedStdout();
    // Position 0 means that this message comes first; the extra one may stand anywhere in the
    // output.
    EXPECT_EQ(out.find("Error: Improperly formatted line in the replacement parameter file\nline:" +
                       std::string(r.line) + "\n"),
              0u)
        << r.line;
    if (r.extra != nullptr) {
      EXPECT_NE(out.find(r.extra), std::string::npos) << r.line;
    }
    EXPECT_EQ(replace_list, nullptr) << r.line;
  }
  EXPECT_EQ(parse_replace_line("[ABCDEFGHIJKLMNOPQRSTUVWXY] \"%d\""), 0);  // 27 characters
}

TEST_F(replace_test, a_faulty_list_file_stops_with_an_empty_list) {
  struct row {
    std::string text;
    const char *message;
  };
  const row rows[] = {
      {"three\n", "Error: unable to read the number of parameters in the parameter list file\n"},
      {"3\n[A] %d\n",
       "Error: unexpected end of parameter list file after 1 parameters. Expecting 3\n"},
  };
  for (const row &r : rows) {
    write_file("list.txt", r.text);
    testing::internal::CaptureStdout();
    EXPECT_EQ(read_replace_params("list.txt"), -1) << r.text;
    EXPECT_NE(testing::internal::GetCapturedStdout().find(r.message), std::string::npos) << r.text;
    // In the second row [A] was read without trouble, but a list that ends early keeps none of its
    // keys.
    EXPECT_EQ(replace_list, nullptr);
  }
  testing::internal::CaptureStdout();
  EXPECT_EQ(read_replace_params("missing.txt"), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find(
                "Error: unable to open the replace parameter file.\n"),
            std::string::npos);
}

TEST_F(replace_test, a_bad_list_line_is_reported_with_its_line_and_the_other_keys_stay) {
  struct row {
    std::string text;
    int line;             // of the bad entry in the file
    const char *message;  // first message about it
  };
  const row rows[] = {
      {"3\n[A] %d\n[B] %q\n[C] %d\n", 3, "Error: Improperly formatted line"},
      {"3\n\n[A] %d\n[B] %d" + std::string(250, ' ') + "\n[C] %d\n", 4,
       "Error: the line is longer than 254 characters"},
  };
  for (const row &r : rows) {
    write_file("list.txt", r.text);
    write_file("values.txt", "1 2 3\n");
    testing::internal::CaptureStdout();
    // One bad entry does not fail the file, unlike a list that ends early, which gives -1.
    EXPECT_EQ(read_replace_params("list.txt"), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(r.message), std::string::npos) << out;
    EXPECT_NE(out.find("---> line " + std::to_string(r.line) +
                       " of the replacement parameter file list.txt"),
              std::string::npos)
        << out;
    ASSERT_EQ(read_replace_values("values.txt"), 0);
    // The bad line keeps its value column: [C] still takes the third value.
    testing::internal::CaptureStdout();
    EXPECT_EQ(substituted("[A] [B] [C]"), "1 [B] 3");
    testing::internal::GetCapturedStdout();
    // Never opened, so the report has only the console to go to.
    guarded_file none;
    testing::internal::CaptureStdout();
    print_replace_usage(none, 0);
    const std::string usage = testing::internal::GetCapturedStdout();
    // [C] follows [A] directly, which shows that the refused [B] has no entry in the list.
    EXPECT_NE(usage.find(" [A]            = Yes\n [C]            = Yes\n"), std::string::npos)
        << usage;
    free_replace_list();
  }
}

TEST_F(replace_test, reading_a_list_replaces_the_previous_one) {
  load(two_keys, "1 2\n");
  write_file("list2.txt", "1\r\n[C] \"%d\"\r\n");
  ASSERT_EQ(read_replace_params("list2.txt"), 0);
  EXPECT_STREQ(entry(1).key, "[C]");
  EXPECT_EQ(entry(1).next, nullptr);
  write_file("empty.txt", "0\n");
  // A count of 0 is valid: the call succeeds and the old keys are gone.
  ASSERT_EQ(read_replace_params("empty.txt"), 0);
  EXPECT_EQ(replace_list, nullptr);
}

TEST_F(replace_test, a_faulty_value_file_is_refused) {
  write_file("list.txt", "1\n[S] \"%s\"\n");
  ASSERT_EQ(read_replace_params("list.txt"), 0);
  struct row {
    std::string text;
    int index;
    const char *message;
  };
  // The index -1 is refused, not taken as the first or last line. The 300 characters exceed what a
  // text value may hold.
  const row rows[] = {
      {"", 0, "Error: the value file values.txt holds no line of values\n"},
      {"x\n", -1, "lines count from 1"},
      {std::string(300, 's') + "\n", 0, "is longer than 249 characters"},
  };
  for (const row &r : rows) {
    write_file("values.txt", r.text);
    replace_line_index = r.index;
    testing::internal::CaptureStdout();
    EXPECT_EQ(read_replace_values("values.txt"), -1) << r.message;
    EXPECT_NE(testing::internal::GetCapturedStdout().find(r.message), std::string::npos)
        << r.message;
    // A refused value file must not switch the replacement on.
    EXPECT_EQ(replace_on, 0);
  }
  replace_line_index = 0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(read_replace_values("missing.txt"), -1);
  // Comparing the end also pins that no newline follows the file name.
  EXPECT_TRUE(testing::internal::GetCapturedStdout().ends_with(
      "Error: unable to open the value file missing.txt"));
}

// The toolbox writes every parameter on one line of "%.7E " values: a line far
// longer than a text field still gives each key its own value.
TEST_F(replace_test, a_value_line_of_any_length_gives_every_key_its_value) {
  constexpr int keys = 400;
  std::string list = std::to_string(keys) + "\n";
  std::string values;
  for (int i = 1; i <= keys; i++) {
    list += "[P" + std::to_string(i) + "] \"%16.8lf\"\n";
    char value[32];
    // Each value takes 14 characters with its blank, so 400 of them make 5600. The values go up to
    // 200 in steps of 0.5 and need at most four digits, so the seven decimals lose nothing.
    std::snprintf(value, sizeof value, "%.7E ", 0.5 * i);
    values += value;
  }
  ASSERT_GT(values.size(), 5000u);
  load(list, values);
  for (int i = 1; i <= keys; i++) EXPECT_DOUBLE_EQ(entry(i).double_value, 0.5 * i) << i;
}

// Writes one report into a summary file and gives the file and console texts.
template <typename report>
std::pair<std::string, std::string> run_report(report print, int quiet) {
  guarded_file summary;
  // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns a
  // value.
  EXPECT_TRUE(summary.open("summary.out", "w"));
  testing::internal::CaptureStdout();
  print(summary, quiet);
  const std::string console = testing::internal::GetCapturedStdout();
  // Closed before the file is read back, as text still in the stream's buffer would be missing
  // from it.
  summary.close();
  return {read_file("summary.out"), console};
}

TEST_F(replace_test, values_report_goes_to_the_file_and_the_console) {
  load(two_keys, "3 0.5\n");
  // The file text indents the keys by two blanks and the console text by one, so the two are
  // compared separately.
  const std::string file_text =
      "\nUsing replacement values:\n  [A]            = 3\n  [B]            =  0.50\n\n";
  const std::string console_text =
      "\nUsing replacement values:\n [A]            = 3\n [B]            =  0.50\n\n";
  EXPECT_EQ(run_report(print_replace_values, 0), std::make_pair(file_text, console_text));
  // Either the quiet argument or super_quiet_flag silences the console; the file gets the full
  // report regardless.
  EXPECT_EQ(run_report(print_replace_values, 1), std::make_pair(file_text, std::string()));
  super_quiet_flag = true;
  EXPECT_EQ(run_report(print_replace_values, 0), std::make_pair(file_text, std::string()));
}

TEST_F(replace_test, usage_report_lists_used_keys_and_resets_the_count) {
  load(two_keys, "3 0.5\n");
  EXPECT_EQ(substituted("[A] [A]"), "3 3");
  const std::string file_text =
      "\nTotal times a value was replaced: 2\n\n\nWas replacement value used?:\n"
      "  [A]            = Yes\n  [B]            = No\n\n";
  const std::string console_text =
      "\nTotal times a value was replaced: 2\n\n\nWas replacement value used?:\n"
      " [A]            = Yes\n [B]            = No\n\n";
  EXPECT_EQ(run_report(print_replace_usage, 0), std::make_pair(file_text, console_text));
  // The report itself resets the count, so the second report below shows 0.
  EXPECT_EQ(replace_count, 0);
  super_quiet_flag = true;
  const auto [file_again, console_again] = run_report(print_replace_usage, 0);
  EXPECT_NE(file_again.find("Total times a value was replaced: 0\n"), std::string::npos);
  EXPECT_EQ(console_again, "");
}

}  // namespace

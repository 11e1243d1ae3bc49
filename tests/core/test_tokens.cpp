// Tests of the line readers and token cutters.
#include "core/core.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using tolva_test::temp_dir_test;
using tolva_test::write_file;

// The token is cut off the front of the text in place, together with the separators after it, so
// repeated calls walk along a line.
TEST(next_token, cuts_tokens_and_quoted_paths) {
  struct row {
    const char *text;
    int result;
    const char *token;
    const char *rest;
  };
  // A closing quote ends the token even with no blank after it. Text of separators alone is left
  // as it was, whereas an empty pair of quotes is overwritten with blanks, which is why three
  // blanks precede the x.
  const row rows[] = {
      {"  alpha, beta", 1, "alpha", "beta"},
      {"\"C:/my runs/a b.txt\"  next", 1, "C:/my runs/a b.txt", "next"},
      {"\"a\"b", 1, "a", "b"},
      {"\"no closing quote", 1, "no closing quote", ""},
      {" ,\t \n", 0, "", " ,\t \n"},
      {"\"\" x", 0, "", "   x"},
      {"last", 1, "last", ""},
  };
  for (const row &r : rows) {
    char text[200];
    char token[token_size];
    // The filler shows that a call that finds nothing empties the token instead of leaving the old
    // one.
    std::strcpy(token, "junk");
    std::strcpy(text, r.text);
    EXPECT_EQ(next_token(text, token), r.result) << r.text;
    EXPECT_STREQ(token, r.token) << r.text;
    EXPECT_STREQ(text, r.rest) << r.text;
  }
}

TEST(next_token, cuts_an_overlong_token_to_its_buffer) {
  // The token is 50 characters longer than its buffer. The surplus must be dropped with it, or the
  // next call would take the remainder for a token of its own.
  std::string text(token_size + 50, 'x');
  text += " tail";
  std::vector<char> line(text.begin(), text.end());
  line.push_back('\0');
  char token[token_size];
  testing::internal::CaptureStdout();
  EXPECT_EQ(next_token(line.data(), token), 1);
  const std::string out = testing::internal::GetCapturedStdout();
  // The last byte of the buffer is kept for the terminator.
  EXPECT_EQ(std::strlen(token), static_cast<std::size_t>(token_size - 1));
  EXPECT_STREQ(line.data(), "tail");
  // The reading goes on with the cut text: a warning, never an "Error:" line.
  EXPECT_EQ(out.find("Warning: a text item longer than 1023 characters was cut"), 0u) << out;
}

TEST(next_double, converts_the_leading_number_of_each_token) {
  struct row {
    const char *text;
    int result;
    double value;
    const char *rest;
  };
  // A token that starts with no number still counts as read and gives 0. Quotes are not stripped
  // here, so a quoted 3 gives 0 as well. A carriage return at the front stops the reading and
  // leaves the text alone.
  const row rows[] = {
      {"abc 2.5", 1, 0.0, "2.5"},   {"2.5", 1, 2.5, ""},    {"12abc, 4", 1, 12.0, "4"},
      {"1e3\t-7", 1, 1000.0, "-7"}, {" , ", 0, 0.0, " , "}, {"\r 5", 0, 0.0, "\r 5"},
      {"\"3\" 1", 1, 0.0, "1"},
  };
  for (const row &r : rows) {
    char text[50];
    std::strcpy(text, r.text);
    // Starting from -1 shows that the value is set to 0 even when no token is found.
    double value = -1.0;
    EXPECT_EQ(next_double(text, &value), r.result) << r.text;
    EXPECT_DOUBLE_EQ(value, r.value) << r.text;
    EXPECT_STREQ(text, r.rest) << r.text;
  }
}

TEST(next_int, converts_the_leading_number_and_keeps_the_int_range) {
  struct row {
    const char *text;
    int result;
    int value;
    const char *rest;
  };
  // The whole token is removed though only its leading integer is used: "1.5" gives 1 and the ".5"
  // is gone. Numbers outside the int range end at its nearest limit.
  const row rows[] = {
      {"7,8", 1, 7, "8"},
      {"1.5 x", 1, 1, "x"},
      {"12abc", 1, 12, ""},
      {"-x 3", 1, 0, "3"},
      {"", 0, 0, ""},
      {"\r", 0, 0, "\r"},
      {"99999999999", 1, INT_MAX, ""},
      {"-99999999999", 1, INT_MIN, ""},
  };
  for (const row &r : rows) {
    char text[50];
    std::strcpy(text, r.text);
    int value = -1;
    EXPECT_EQ(next_int(text, &value), r.result) << r.text;
    EXPECT_EQ(value, r.value) << r.text;
    EXPECT_STREQ(text, r.rest) << r.text;
  }
}

TEST(drop_prefix, removes_the_front_or_empties_the_text) {
  // A count of 0 empties the text just as a count of its full length or more does; it does not
  // mean "drop nothing".
  const std::pair<int, const char *> rows[] = {{2, "cdef"}, {6, ""}, {7, ""}, {0, ""}};
  for (const auto &[n, rest] : rows) {
    char text[] = "abcdef";
    EXPECT_EQ(drop_prefix(text, n), 0) << n;
    EXPECT_STREQ(text, rest) << n;
  }
  char empty[] = "";
  // Text that is already empty is the case that returns -1.
  EXPECT_EQ(drop_prefix(empty, 1), -1);
}

TEST(skip_field, points_at_the_second_word) {
  // With no second word the result points at the last character, so "12" gives "2" and not an
  // empty string. Commas do not separate words here, unlike in next_token.
  const std::pair<const char *, const char *> rows[] = {
      {"12 3.5 4", "3.5 4"}, {"12", "2"}, {"  a\t\tb c", "b c"}, {"a,b c", "c"}, {"one ", " "}};
  for (const auto &[text, rest] : rows) {
    char buffer[50];
    std::strcpy(buffer, text);
    EXPECT_STREQ(skip_field(buffer), rest) << text;
  }
}

TEST(card_matches, compares_whole_first_words_without_case) {
  struct row {
    const char *a;
    const char *b;
    bool match;
  };
  // A word that is only the beginning of the other does not match, in either order. Two texts
  // without any word match each other.
  const row rows[] = {
      {"Project_Path D:\\runs", "project_path", true},
      {"project", "project_path", false},
      {"project_path", "project", false},
      {"  GRID_ROWS, 12", "grid_rows", true},
      {"", " \t", true},
      {"x", "", false},
  };
  for (const row &r : rows) EXPECT_EQ(card_matches(r.a, r.b), r.match) << r.a << " / " << r.b;
}

TEST(chomp_line, drops_newline_and_carriage_return) {
  // A lone carriage return at the end is dropped too.
  const std::pair<const char *, const char *> rows[] = {
      {"abc\r\n", "abc"}, {"abc\n", "abc"}, {"abc\r", "abc"}, {"abc", "abc"}, {"", ""}};
  for (const auto &[text, result] : rows) {
    char buffer[20];
    std::strcpy(buffer, text);
    chomp_line(buffer);
    EXPECT_STREQ(buffer, result) << text;
  }
}

// Replacement works through program-wide state, so TearDown switches it off and frees the keys;
// otherwise later tests would read altered lines.
class read_line_test : public temp_dir_test {
 protected:
  // Every line read_line gives for a file holding `text`.
  std::vector<std::string> lines_of(const std::string &text, int size = line_buffer_size) {
    write_file("in.txt", text);
    guarded_file file;
    EXPECT_TRUE(file.open("in.txt", "r"));
    std::vector<char> buffer(size);
    std::vector<std::string> lines;
    while (read_line(buffer.data(), file, size) == 1) lines.emplace_back(buffer.data());
    return lines;
  }
  void TearDown() override {
    replace_on = 0;
    free_replace_list();
    global_error.error_flag = 0;
    temp_dir_test::TearDown();
  }
};

TEST_F(read_line_test, cuts_unix_and_windows_line_ends) {
  const std::vector<std::string> expected = {"a", "b", "", "last"};
  // A blank line comes back as an empty string, and the last line needs no newline. An empty file
  // gives no line at all.
  EXPECT_EQ(lines_of("a\r\nb\n\r\nlast\r"), expected);
  EXPECT_EQ(lines_of("a\nb\n\nlast"), expected);
  EXPECT_TRUE(lines_of("").empty());
}

TEST_F(read_line_test, reads_a_full_buffer_line_whole_and_splits_a_longer_one) {
  // One byte of the buffer belongs to the terminator.
  const int most = line_buffer_size - 1;
  const std::string full(most, 'f');
  struct row {
    std::string text;
    std::vector<std::string> lines;
  };
  // The line end takes no room from the text, even where the carriage return would fill the last
  // free byte and the newline no longer fits. A carriage return not followed by a newline is text
  // and opens the next piece.
  const row rows[] = {
      {full + "\nx\n", {full, "x"}},
      {full + "\r\nx\n", {full, "x"}},
      {full.substr(1) + "\r\nx\n", {full.substr(1), "x"}},
      {full + "yz\n", {full, "yz"}},
      {full + "\ry\n", {full, "\ry"}},
      {full, {full}},
  };
  for (const row &r : rows) EXPECT_EQ(lines_of(r.text), r.lines) << r.text.size();
}

TEST_F(read_line_test, substitutes_keys_while_replacement_is_on) {
  // The parsed key becomes the head of replace_list, where the test then sets its value by hand.
  ASSERT_EQ(parse_replace_line("[K] \"%d\""), 0);
  replace_list->int_value = 2;
  replace_on = 1;
  EXPECT_EQ(lines_of("1 [K] 3\n"), std::vector<std::string>{"1 2 3"});
  replace_on = 0;
  EXPECT_EQ(lines_of("1 [K] 3\n"), std::vector<std::string>{"1 [K] 3"});
}

TEST_F(read_line_test, explains_a_line_that_outgrows_its_buffer) {
  ASSERT_EQ(parse_replace_line("[K] \"%s\""), 0);
  std::strcpy(replace_list->text_value, "a long replacement value");
  replace_on = 1;
  testing::internal::CaptureStdout();
  // The line itself fits into 16 bytes, but the replaced one would need 2 + 24 characters and a
  // terminator.
  const std::vector<std::string> lines = lines_of("v [K]\n", 16);
  const std::string out = testing::internal::GetCapturedStdout();
  // The line is still delivered, with its key unreplaced; the failure shows in the message and the
  // error flag.
  EXPECT_EQ(lines, std::vector<std::string>{"v [K]"});
  EXPECT_NE(out.find("Error: line too long after replacing values"), std::string::npos);
  EXPECT_NE(out.find("\nv [K]\n"), std::string::npos);
  EXPECT_EQ(global_error.error_flag, 1);
  EXPECT_EQ(global_error.code, 0);
}

}  // namespace

// Strict number tokens: what is a number and what is not, for reals and
// ints, from a line and from a stream.
#include "core/core.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A row whose real and whole are both false never has its value compared, so it carries 0.
struct token_case {
  const char *token;
  bool real;   // real_token accepts it
  bool whole;  // int_token accepts it
  double value;
};

// A token is whole by its value, not its spelling: "2.5e1" is 25 and "5." is 5, while 2147483648
// is one past the largest int and stays real only. Reals have a bound far below that of double:
// -1e30 passes, 1e31 does not.
const token_case token_cases[] = {
    {"2", true, true, 2.0},
    {"-17", true, true, -17.0},
    {"+3.5", true, false, 3.5},
    {".5", true, false, 0.5},
    {"5.", true, true, 5.0},
    {"480.0", true, true, 480.0},
    {"2.5e1", true, true, 25.0},
    {"1E-3", true, false, 0.001},
    {"-1e30", true, false, -1e30},
    {"2147483647", true, true, 2147483647.0},
    {"-2147483648", true, true, -2147483648.0},
    {"2147483648", true, false, 2147483648.0},
    {"2y57.260", false, false, 0},
    {"12abc", false, false, 0},
    {"0x10", false, false, 0},
    {"nan", false, false, 0},
    {"-inf", false, false, 0},
    {"infinity", false, false, 0},
    {"1e308", false, false, 0},
    {"1e31", false, false, 0},
    {"1e", false, false, 0},
    {".", false, false, 0},
    {"-", false, false, 0},
    {"", false, false, 0},
    {"1.5.2", false, false, 0},
    {"3\r", false, false, 0},
};

TEST(number_tokens, whole_tokens_only) {
  for (const token_case &c : token_cases) {
    SCOPED_TRACE(c.token);
    double real = -1.0;
    int whole = -1;
    EXPECT_EQ(real_token(c.token, &real), c.real);
    EXPECT_EQ(int_token(c.token, &whole), c.whole);
    if (c.real) {
      EXPECT_DOUBLE_EQ(real, c.value);
    }
    if (c.whole) {
      EXPECT_EQ(whole, static_cast<int>(c.value));
    }
  }
}

TEST(number_tokens, next_real_and_next_whole_cut_good_and_bad_tokens) {
  // Must be a writable array, because each call cuts the token it read off the front, good or bad.
  // The results are 1 for a number, -1 for a bad token and 0 when nothing is left.
  char line[] = "  12, 2y5\t7.5";
  char bad[token_size] = {};
  int whole = -1;
  EXPECT_EQ(next_whole(line, &whole, bad), 1);
  EXPECT_EQ(whole, 12);
  EXPECT_EQ(next_whole(line, &whole, bad), -1);
  // A bad token sets the output to 0; the earlier 12 does not survive.
  EXPECT_EQ(whole, 0);
  EXPECT_STREQ(bad, "2y5");
  EXPECT_STREQ(line, "7.5");
  EXPECT_EQ(next_whole(line, &whole, bad), -1) << "7.5 is no whole number";
  double real = -1.0;
  EXPECT_EQ(next_real(line, &real), 0) << "nothing is left";
  EXPECT_EQ(real, 0.0);
  // Blanks, commas and tabs are separators, so a line of nothing else counts as empty, not as a
  // bad token.
  char spaces[] = " , \t";
  EXPECT_EQ(next_real(spaces, &real), 0);
}

TEST(number_tokens, scan_words_of_a_stream) {
  std::FILE *f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  const std::string long_word(2000, '7');
  std::fputs(("4.25\n  -3 nan 1e308 " + long_word + " 9\n").c_str(), f);
  std::rewind(f);
  double real = 0.0;
  int whole = 0;
  char bad[token_size] = {};
  EXPECT_EQ(scan_real(f, &real), 1);
  EXPECT_DOUBLE_EQ(real, 4.25);
  EXPECT_EQ(scan_whole(f, &whole), 1);
  EXPECT_EQ(whole, -3);
  EXPECT_EQ(scan_real(f, &real, bad), -1);
  EXPECT_STREQ(bad, "nan");
  EXPECT_EQ(scan_real(f, &real), -1);
  // The 2000 sevens count as one bad word. If only a part were consumed, the next call would
  // return the remaining sevens instead of 9.
  EXPECT_EQ(scan_whole(f, &whole), -1) << "an overlong word is consumed whole";
  EXPECT_EQ(scan_whole(f, &whole), 1);
  EXPECT_EQ(whole, 9);
  EXPECT_EQ(scan_real(f, &real), 0);
  std::fclose(f);
}

}  // namespace

/*
 * Checks that a copy into a fixed array cuts long text, reports the cut and empties on null.
 */
#include "core/core.h"

#include <gtest/gtest.h>

TEST(copy_text, cuts_and_reports_long_input) {
  char small[5];
  EXPECT_TRUE(copy_text(small, "abcd"));
  EXPECT_STREQ(small, "abcd");
  EXPECT_FALSE(copy_text(small, "abcdef"));
  EXPECT_STREQ(small, "abcd");
  EXPECT_TRUE(copy_text(small, nullptr));
  EXPECT_STREQ(small, "");
}

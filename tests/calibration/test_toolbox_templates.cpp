// Tests of the template and instruction slots: the template header check,
// the parameter fields it notes, and the files that cannot be opened or are
// too many.
#include <gtest/gtest.h>

#include <string>

#include "toolbox_support.h"

namespace {

using tolva_test::linear_control;
using tolva_test::read_control_text;
using tolva_test::write_file;

// Each test starts from the linear control file, which names one template, model.tpl, and the
// parameters a and b in that order. The template itself is not written by SetUp.
class toolbox_templates_test : public tolva_test::toolbox_test {
 protected:
  void SetUp() override {
    toolbox_test::SetUp();
    // A fatal failure here keeps the test body from running on a half-read control record.
    ASSERT_EQ(read_control_text(control_, linear_control()), 0);
  }
  // Opens and checks model.tpl written with `text`; the check's result.
  int check_template(const std::string &text) {
    // Replaces the previous text, so one test can check several templates in turn.
    write_file("model.tpl", text);
    toolbox_slots slots;
    // -1 keeps a failure to open apart from the 0 or 1 of the header check.
    if (open_template_files(control_, slots) != 0) return -1;
    const int result = read_template_files(control_, slots);
    // Closes the files after a rejected header as well, before the local slots go out of scope.
    close_template_files(control_, slots);
    return result;
  }
  pest_control control_;
};

// A carriage return after the delimiter is accepted; a wrong keyword, a missing delimiter and an
// empty file are not. The delimiter column is compared only for accepted headers.
TEST_F(toolbox_templates_test, header_names_the_delimiter) {
  const struct {
    const char *text;
    int result;
    char delimiter;
  } rows[] = {
      {"ptf $\n", 0, '$'}, {"jtf #\r\n", 0, '#'}, {"pst $\n", 1, 0}, {"ptf\n", 1, 0}, {"", 1, 0}};
  for (const auto &r : rows) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(check_template(r.text), r.result) << r.text;
    const std::string out = testing::internal::GetCapturedStdout();
    if (r.result == 0) {
      EXPECT_EQ(control_.templates[1].delimiter, r.delimiter);
    } else {
      EXPECT_EQ(out, "\nmodel.tpl is not a valid PEST template file.\n\n") << r.text;
    }
  }
}

// Every parameter field is noted with its line and width, blanks dropped
// from the name.
TEST_F(toolbox_templates_test, fields_of_every_parameter) {
  ASSERT_EQ(check_template("ptf $\nslope = $ a      $ m\nk = $b$ and $nothing$\n"), 0);
  const auto &fields = control_.templates[1].fields;
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[0].name, "a");
  EXPECT_EQ(fields[0].line, 2);
  EXPECT_EQ(fields[0].width, 10);
  EXPECT_EQ(fields[0].param, 1);
  EXPECT_EQ(fields[1].name, "b");
  EXPECT_EQ(fields[1].width, 3);
  EXPECT_EQ(fields[1].param, 2);
  EXPECT_EQ(fields[2].param, 0);
}

TEST_F(toolbox_templates_test, files_that_cannot_be_opened_or_are_too_many) {
  toolbox_slots slots;
  testing::internal::CaptureStdout();
  EXPECT_EQ(open_template_files(control_, slots), 1);  // model.tpl not written
  EXPECT_EQ(open_instruction_files(control_, slots), 1);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Error: the template file model.tpl cannot be opened.\n"), std::string::npos);
  EXPECT_NE(out.find("Error: the instruction file model.ins cannot be opened.\n"),
            std::string::npos);

  // 26 is the first count above the limit of 25. Only the counts change; the file names stay those
  // of the control file.
  control_.num_templates = 26;
  control_.num_instructions = 26;
  testing::internal::CaptureStdout();
  EXPECT_EQ(open_template_files(control_, slots), 1);
  EXPECT_EQ(open_instruction_files(control_, slots), 1);
  out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Currently, slm_qtp does not support more than 25 template files.\n"),
            std::string::npos);
  EXPECT_NE(out.find("Currently, the Toolbox does not support more than 25 instruction files.\n"),
            std::string::npos);
}

}  // namespace

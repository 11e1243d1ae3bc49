// Tests of the parameter kinds, the tied ratios, the case file names and the
// value file "values.in".
#include <gtest/gtest.h>

#include <string>

#include "toolbox_support.h"

namespace {

using tolva_test::read_file;

// Builds small control records by hand and checks what the toolbox derives from them before a
// model run. with_params supplies the names and transform words; each test then sets the values it
// needs and calls one function under test. Two results come back through the record itself, the
// counts with their iw_ marks and the parent index with its ratio. The other two are the case file
// names, returned in a struct, and the text of "values.in". A "log" parameter holds the log10 of
// its value throughout, so ratios and file text must be in linear space.
class toolbox_params_test : public tolva_test::toolbox_test {};

// Records count from 1, so the array has one extra element and params[0] is a placeholder; rows[0]
// lands in params[1]. Values and parent names keep their defaults until the test sets them.
pest_control with_params(const std::vector<std::pair<std::string, std::string>> &rows) {
  pest_control c;
  c.num_params = static_cast<int>(rows.size());
  c.params.assign(c.num_params + 1, pest_param{});
  for (int i = 1; i <= c.num_params; i++) {
    c.params[i].name = rows[i - 1].first;
    c.params[i].transform = rows[i - 1].second;
  }
  return c;
}

TEST_F(toolbox_params_test, kinds_count_exact_words_only) {
  pest_control c = with_params({{"k1", "none"},
                                {"k2", "log"},
                                {"k3", "fixed"},
                                {"k4", "tied"},
                                {"k5", "Tied"},
                                {"iw_k6", "none"},
                                {"iw_k7", "fixed"}});
  // Starts from a nonzero count, so the 0 expected below proves that counting resets it.
  c.num_frozen = 3;
  EXPECT_EQ(count_param_kinds(c), 0);
  EXPECT_EQ(c.num_adjustable, 4);  // none, log, "Tied" and iw_k6
  // k3 and iw_k7: "fixed" outweighs the iw_ prefix, so iw_k7 is neither marked nor counted among
  // the iw_ parameters.
  EXPECT_EQ(c.num_fixed, 2);
  EXPECT_EQ(c.num_tied, 1);
  EXPECT_EQ(c.num_iw_params, 1);
  EXPECT_EQ(c.num_frozen, 0);
  EXPECT_EQ(c.params[6].iw_flag, 1);
  EXPECT_EQ(c.params[6].iw_name, "k6");
  EXPECT_EQ(c.params[7].iw_flag, 0);
}

TEST_F(toolbox_params_test, tie_ratios_in_linear_space) {
  pest_control c = with_params({{"p", "log"}, {"t", "tied"}, {"u", "tied"}});
  c.params[1].value = 0.30103;  // held log10 of about 2
  c.params[2].value = 4.0;
  c.params[2].parent_name = "p";
  c.params[3].value = 5.0;
  c.params[3].parent_name = "nobody";
  set_tied_ratios(c);
  EXPECT_EQ(c.params[2].parent_index, 1);
  // 4.0 / 10^0.30103 is about 2; dividing by the held 0.30103 would give about 13.3.
  EXPECT_NEAR(c.params[2].tie_ratio, 2.0, 1e-4);
  // An unknown parent gives index 0, the placeholder, and the neutral ratio 1.
  EXPECT_EQ(c.params[3].parent_index, 0);
  EXPECT_EQ(c.params[3].tie_ratio, 1.0);
}

TEST_F(toolbox_params_test, case_file_names) {
  // The name is cut at its first dot after the last slash, so "case.v2.pst" loses both endings
  // while the dots of "./" and "../" stay.
  const struct {
    const char *arg;
    const char *base;
  } rows[] = {{"case", "case"},
              {"case.pst", "case"},
              {"case.v2.pst", "case"},
              {"./runs/case.pst", "./runs/case"},
              {"../case", "../case"}};
  for (const auto &r : rows) {
    std::string arg = r.arg;
    char program[] = "tolva", mode[] = "-slm";
    char *argv[] = {program, mode, arg.data(), nullptr};
    case_file_names names;
    ASSERT_EQ(FilesNamesForWrite(argv, names), 0) << r.arg;
    const std::string base = r.base;
    EXPECT_EQ(names.base, base);
    EXPECT_EQ(names.rec, base + ".rec");
    EXPECT_EQ(names.sen, base + ".sen");
    EXPECT_EQ(names.mtt, base + ".mtt");
    EXPECT_EQ(names.par, base + ".par");
    EXPECT_EQ(names.rst, base + ".rst");
  }
  // One character over the limit of 95, the shortest name that must be refused.
  std::string too_long(96, 'c');
  char program[] = "tolva", mode[] = "-slm";
  char *argv[] = {program, mode, too_long.data(), nullptr};
  case_file_names names;
  testing::internal::CaptureStdout();
  EXPECT_EQ(FilesNamesForWrite(argv, names), 1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("is longer than 95 characters"),
            std::string::npos);
}

TEST_F(toolbox_params_test, values_file_holds_every_slot_linear_on_one_line) {
  pest_control c = with_params({{"a", "none"}, {"b", "log"}, {"t", "tied"}});
  c.params[1].value = -2.5;
  // The second write takes this slot and must replace the first line, not append to it. The log
  // parameter goes out as 10^2 = 100 and then 10^3 = 1000, and the tied one is written from its
  // own slot, not worked out from a parent.
  c.params[1].perturbed_value_1 = -2.525;
  c.params[2].value = 2.0;
  c.params[2].perturbed_value_1 = 3.0;
  c.params[3].value = 7.0;
  c.params[3].perturbed_value_1 = 7.0;
  ASSERT_EQ(write_values_file(c, &pest_param::value), 0);
  EXPECT_EQ(read_file("values.in"), "-2.5000000E+00 1.0000000E+02 7.0000000E+00 ");
  ASSERT_EQ(write_values_file(c, &pest_param::perturbed_value_1), 0);
  EXPECT_EQ(read_file("values.in"), "-2.5250000E+00 1.0000000E+03 7.0000000E+00 ");
}

}  // namespace

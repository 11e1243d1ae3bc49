// Tests of the toolbox's control-file reader: the small two-parameter linear
// case read into its counts, groups, parameters and observations, the
// replacement list "tolva.in" the model reads, the optional sections, the
// prior information, and the refusals that name the item and its line.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "toolbox_support.h"

namespace {

using tolva_test::linear_control;
using tolva_test::read_control_text;
using tolva_test::read_file;
using tolva_test::replaced;

// The fixture adds nothing of its own: each test builds its own pest_control, so no record carries
// over from one test to the next.
class control_file_test : public tolva_test::toolbox_test {};

TEST_F(control_file_test, linear_case_reads_into_its_record) {
  pest_control c;
  // ASSERT rather than EXPECT: after a refused reading the indexed records below may not exist, so
  // the test has to stop here.
  ASSERT_EQ(read_control_text(c, linear_control()), 0);
  EXPECT_EQ(c.header_line, "pcf");
  EXPECT_EQ(c.control_heading, "* control data");
  EXPECT_EQ(c.restart_text, "restart");
  EXPECT_EQ(c.pest_mode, "estimation");
  EXPECT_EQ(c.num_params, 2);
  EXPECT_EQ(c.num_obs, 3);
  EXPECT_EQ(c.num_param_groups, 1);
  EXPECT_EQ(c.num_prior, 0);
  EXPECT_EQ(c.num_obs_groups, 1);
  EXPECT_EQ(c.num_templates, 1);
  EXPECT_EQ(c.num_instructions, 1);
  // Doubles are compared exactly because they are stored as read: the text 0.1 and the literal 0.1
  // convert to the same double. Only values that pass through a logarithm or a division need a
  // tolerance.
  EXPECT_EQ(c.lambda_initial, 5.0);
  EXPECT_EQ(c.lambda_factor, 2.0);
  EXPECT_EQ(c.num_lambdas, 10);
  EXPECT_EQ(c.phi_switch, 0.1);
  EXPECT_EQ(c.max_iterations, 30);
  EXPECT_EQ(c.num_rel_param_stop, 3);
  EXPECT_EQ(c.full_update_threshold, 1.1);
  EXPECT_EQ(c.end_point_distance, 0.5);
  EXPECT_EQ(c.project_file, "p.prj");

  // Records count from 1, as in the control file, so the only group is at index 1 and the third
  // observation at obs[3].
  const pest_param_group &g = c.param_groups[1];
  EXPECT_EQ(g.name, "line");
  EXPECT_EQ(g.increment, 0.01);
  EXPECT_EQ(g.derivative_points, "switch");
  EXPECT_EQ(g.increment_multiplier, 2.0);
  EXPECT_EQ(g.derivative_method, "parabolic");

  const pest_param &a = c.params[1];
  EXPECT_EQ(a.name, "a");
  EXPECT_EQ(a.transform, "none");
  EXPECT_EQ(a.value, 1.5);
  EXPECT_EQ(a.lower_bound, -10.0);
  EXPECT_EQ(a.upper_bound, 10.0);
  EXPECT_EQ(a.group, "line");
  EXPECT_EQ(a.derivative_command, 1);
  // A "log" parameter of value 10 and bounds 1 and 100 is held as 1, 0 and 2.
  const pest_param &b = c.params[2];
  // These three went through log10, hence the comparison within a few units in the last place:
  // log10(10) = 1, log10(1) = 0, log10(100) = 2.
  EXPECT_DOUBLE_EQ(b.value, 1.0);
  EXPECT_DOUBLE_EQ(b.lower_bound, 0.0);
  EXPECT_DOUBLE_EQ(b.upper_bound, 2.0);
  // The held value 1 lies strictly between the held bounds 0 and 2, so neither flag is set.
  EXPECT_EQ(b.at_upper + b.at_lower, 0);

  EXPECT_EQ(c.obs_groups[1].name, "heads");
  EXPECT_EQ(c.obs[3].name, "o3");
  EXPECT_EQ(c.obs[3].measured, 7.0);
  EXPECT_EQ(c.obs[3].weight, 0.5);
  EXPECT_EQ(c.obs[3].group, "heads");
  EXPECT_EQ(c.pre_batch_file, "pre.bat");
  EXPECT_EQ(c.post_batch_file, "post.bat");
  EXPECT_EQ(c.templates[1].template_file, "model.tpl");
  EXPECT_EQ(c.templates[1].model_input_file, "model.in");
  EXPECT_EQ(c.instructions[1].instruction_file, "model.ins");
  EXPECT_EQ(c.instructions[1].model_output_file, "model.out");
}

// "tolva.in" is the replacement list of the model runs and "values.in" the
// value line: the model's reader gives each key its linear value.
TEST_F(control_file_test, replacement_list_and_values_are_what_the_model_reads) {
  pest_control c;
  ASSERT_EQ(read_control_text(c, linear_control()), 0);
  // Reading the control file writes this list as a side effect: the parameter count, then a
  // bracketed key and a print format for each parameter.
  EXPECT_EQ(read_file("tolva.in"), "2\n[a] \"%16.7le\"\n[b] \"%16.7le\"\n");
  // The member pointer selects which field is written. Parameter b is held as 1 and must leave as
  // 10^1 = 10, because the model knows nothing of the transform.
  ASSERT_EQ(write_values_file(c, &pest_param::value), 0);
  EXPECT_EQ(read_file("values.in"), "1.5000000E+00 1.0000000E+01 ");
  // The keys are read before the values. "values.in" carries no names, so a value finds its key by
  // position alone, and both files must keep the parameter order.
  ASSERT_EQ(read_replace_params("tolva.in"), 0);
  ASSERT_EQ(read_replace_values("values.in"), 0);
  char line[line_buffer_size] = "a=[a] b=[b]";
  // The line is edited in place and grows from 11 to 37 characters, since the format pads each
  // 13-character number to 16. The buffer therefore needs room for the result, not just for the
  // text with its keys.
  replace_pairs_in_line(line, line_buffer_size);
  EXPECT_STREQ(line, "a=   1.5000000e+00 b=   1.0000000e+01");
  // Small values reach the model with every digit "values.in" holds.
  c.params[1].value = 1e-9;
  // Held as about -3.2595, so all eight significant digits must survive the logarithm, the power
  // of ten and the printing.
  c.params[2].value = std::log10(5.5015643e-4);  // a "log" parameter
  ASSERT_EQ(write_values_file(c, &pest_param::value), 0);
  // Only the values are read again: the keys from the earlier read_replace_params call still
  // stand, and the new numbers replace the old ones.
  ASSERT_EQ(read_replace_values("values.in"), 0);
  char small[line_buffer_size] = "a=[a] b=[b]";
  replace_pairs_in_line(small, line_buffer_size);
  EXPECT_STREQ(small, "a=   1.0000000e-09 b=   5.5015643e-04");
}

TEST_F(control_file_test, optional_sections_and_prior_information) {
  const std::string svd =
      "* singular value decomposition\n"
      "1\n"
      "5 5e-7\n"
      "1\n";
  std::string text =
      replaced(linear_control("regularisation"), "* parameter groups", svd + "* parameter groups");
  // The fourth count is the number of prior items; without raising it from 0 the two items below
  // would not be expected.
  text = replaced(text, "2 3 1 0 1", "2 3 1 2 1");
  // The literal of pi2 is split in the source, but no newline falls between its pieces, so the
  // reader meets one long line.
  text +=
      "* prior information\n"
      "pi1 1.0 * a + 2.0 * log(b) - 0.5 * a = 3.0 2.0 heads\n"
      "pi2 -1 * a + 1 * a + 1 * a + 1 * a + 1 * a + 1 * a + 1 * a + 1 * a + 1 * a + 1 * a + "
      "1 * a + 2 * b = 1 1 heads\n"
      "* regularisation\n"
      "1.0 1.05 0.1\n"
      "1.0 1e-10 1e10\n"
      "1.3 1e-2\n";
  pest_control c;
  ASSERT_EQ(read_control_text(c, text), 0);
  EXPECT_EQ(c.svd_mode, 1);
  EXPECT_EQ(c.max_singular, 5);
  EXPECT_EQ(c.eigen_threshold, 5e-7);
  EXPECT_EQ(c.eigen_write, 1);
  EXPECT_EQ(c.params[2].name, "b");  // the groups still follow the decomposition

  const pest_prior &p1 = c.prior[1];
  EXPECT_EQ(p1.label, "pi1");
  ASSERT_EQ(p1.num_terms, 3);
  EXPECT_EQ(p1.coefficients[1], 1.0);
  EXPECT_EQ(p1.coefficients[2], 2.0);
  // The minus between two terms becomes the sign of the coefficient. Parameter a stands in terms 1
  // and 3, which stay separate instead of being summed to 0.5.
  EXPECT_EQ(p1.coefficients[3], -0.5);
  // The log( ) around the name is stripped, leaving the plain parameter name.
  EXPECT_EQ(p1.term_names[2], "b");
  EXPECT_EQ(p1.prior_value, 3.0);
  EXPECT_EQ(p1.weight, 2.0);
  EXPECT_EQ(p1.group, "heads");
  // Twelve terms: every one is kept, however long the line.
  const pest_prior &p2 = c.prior[2];
  ASSERT_EQ(p2.num_terms, 12);
  EXPECT_EQ(p2.coefficients[1], -1.0);
  EXPECT_EQ(p2.term_names[12], "b");
  EXPECT_EQ(p2.coefficients[12], 2.0);

  EXPECT_EQ(c.phim_limit, 1.0);
  EXPECT_EQ(c.frac_phim, 0.1);
  EXPECT_EQ(c.wf_max, 1e10);
  EXPECT_EQ(c.wf_tol, 1e-2);
  // The reader also sets the working weight factor to its initial value.
  EXPECT_EQ(c.weight_factor, c.wf_init);
}

// Every fault stops the reading with a message naming the item and its line,
// never a cut text or a value left at 0.
TEST_F(control_file_test, faults_are_refused_with_the_item_and_line) {
  const std::string base = linear_control();
  // One character past the limit of 25, the shortest name that must be refused.
  const std::string long_name(26, 'k');
  // Each text is the valid case with a small edit, and each message is matched as a part of the
  // output. An observation takes 4 items, so three need 12 and a deleted line leaves 8. The count
  // 2000000000 needs 8000000000, more than 32 bits hold, so the product must be formed in a wider
  // type.
  const struct {
    const char *fault;
    std::string text;
    std::string message;
  } rows[] = {
      {"name beyond a replacement key", replaced(base, "a none", long_name + " none"),
       "line 15: the parameter name \"" + long_name + "...\" is longer than 25 characters"},
      {"text beyond its field", replaced(base, "o3 7.0", std::string(100, 'o') + " 7.0"),
       "line 22: the observation name"},
      {"section short of its count", replaced(base, "o3 7.0 0.5 heads\n", ""),
       "line 21: the section \"observation data\" holds 8 items, fewer than its counts need "
       "(12)"},
      {"count the file does not bear out", replaced(base, "2 3 1 0 1", "2 2000000000 1 0 1"),
       "fewer than its counts need (8000000000)"},
      {"tied line missing", replaced(base, "b log factor 10", "b tied factor 10"),
       "the section \"parameter data\" ends before its tied parameter name"},
      {"section beyond its count", replaced(base, "heads\n*", "heads extra\n*"),
       "line 18: the section \"observation groups\" holds more items than its counts"},
      {"word for a number", replaced(base, "2 3 1 0 1", "2 x 1 0 1"),
       "line 4: the number of observations \"x\" is not a whole number"},
      {"missing section", base.substr(0, base.find("* model input/output")),
       "ends before its section \"model input/output\""},
      {"unknown group",
       replaced(base, "a none relative 1.5 -10 10 line", "a none relative 1.5 -10 10 lime"),
       "the group \"lime\" of parameter a is not a parameter group"},
      {"no lambda", replaced(base, "0.03 10", "0.03 0"), "the number of lambdas is below 1"},
      {"log of zero", replaced(base, "b log factor 10", "b log factor 0"),
       "\nThe log transformed parameter b has an input value less than zero!\nProgram "
       "terminating.\n"},
      {"tied line for an untied parameter",
       replaced(replaced(base, "b log factor 10 1 100", "b tied factor 10 1 100"),
                "* observation groups", "a b\n* observation groups"),
       "\"a\" in the tied lines is not a tied parameter named once"},
      {"prior term without *",
       replaced(base, "2 3 1 0 1", "2 3 1 1 1") + "* prior information\npi1 1.0 a = 3 1 heads\n",
       "Error reading prior information"},
  };
  for (const auto &r : rows) {
    // A fresh record for each row, so nothing from a reading that stopped halfway reaches the
    // next.
    pest_control c;
    testing::internal::CaptureStdout();
    // EXPECT, not ASSERT: leaving here would keep the capture open and skip the remaining rows.
    EXPECT_EQ(read_control_text(c, r.text), 1) << r.fault;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(r.message), std::string::npos) << r.fault << "\n" << out;
  }
}

TEST_F(control_file_test, tied_lines_go_to_the_parameter_they_name) {
  std::string text = replaced(linear_control(), "2 3 1 0 1", "4 3 1 0 1");
  // The tied lines name t2 before t1, the reverse of the parameter order. Pairing them by position
  // would give t1 the parent a, and the checks below would fail.
  text = replaced(text, "* observation groups",
                  "t1 tied relative 4 0 10 line 1 0 1\n"
                  "t2 tied relative 3 0 10 line 1 0 1\n"
                  "t2 a\nt1 b\n* observation groups");
  pest_control c;
  ASSERT_EQ(read_control_text(c, text), 0);
  EXPECT_EQ(c.params[3].parent_name, "b");
  EXPECT_EQ(c.params[4].parent_name, "a");
  // Reading stores only the parent's name; this call turns it into an index and a ratio, so it has
  // to follow the reading.
  set_tied_ratios(c);
  EXPECT_EQ(c.params[3].parent_index, 2);
  // Parent b is held as 1 but counts as 10, giving 4 / 10 = 0.4; dividing by the held value would
  // give 4.
  EXPECT_NEAR(c.params[3].tie_ratio, 4.0 / 10.0, 1e-15);  // the log parent, linear
  EXPECT_EQ(c.params[4].parent_index, 1);
  // Parent a has no transform: 3 / 1.5 = 2.
  EXPECT_DOUBLE_EQ(c.params[4].tie_ratio, 2.0);
}

TEST_F(control_file_test, missing_control_file_is_a_message_and_a_failure) {
  char program[] = "tolva", mode[] = "-slm", name[] = "missing";
  // Laid out like the arguments of main, with a closing null; the third names the case, to which
  // the reader adds ".pst".
  char *argv[] = {program, mode, name, nullptr};
  pest_control c;
  // This message goes to stderr, whereas the refusals of a file's content are captured from
  // stdout.
  testing::internal::CaptureStderr();
  EXPECT_EQ(read_control_file(c, 3, argv), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cannot open missing.pst \n");
}

}  // namespace

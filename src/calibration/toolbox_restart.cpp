// The optimisation state of the toolbox, its restart file and the stop file
// "pest.stp".
// Exports: setup_slm_state, write_restart_file, read_restart_file, check_stop_file.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "calibration/toolbox.h"

namespace {

// Rows and columns count from 1. The text is read back by restart_reader::table with the same rows
// and columns, since the file itself holds no sizes.
void write_table(std::FILE *f, double **m, int rows, int cols) {
  for (int i = 1; i <= rows; i++) {
    for (int j = 1; j <= cols; j++) std::fprintf(f, "%.18lf\t", m[i][j]);
    std::fprintf(f, "\n");
  }
}

// Values the writer's "%.18lf" gives beyond those of an input number: the
// phi of a failed run and the ratio to a phi of 0 ("inf"), and values of
// more than max_input_magnitude; a whole word of digits, sign and point.
bool own_value(const char *word, double &out) {
  // The infinities are matched as whole words, as the digit test below would refuse their letters.
  if (std::strcmp(word, "inf") == 0 || std::strcmp(word, "-inf") == 0) {
    out = word[0] == '-' ? -HUGE_VAL : HUGE_VAL;
    return true;
  }
  // Refuses forms that strtod would accept but the writer never makes, such as "1e5", "0x10" and
  // "nan".
  if (*word == '\0' || word[std::strspn(word, "+-0123456789.")] != '\0') return false;
  char *end = nullptr;
  const double v = std::strtod(word, &end);
  // The character test still lets "1.2.3" or "5-3" through; strtod stops early on these, so *end
  // shows the rest. A row of digits too long for a double becomes infinite and is refused as well.
  if (end == word || *end != '\0' || !std::isfinite(v)) return false;
  out = v;
  return true;
}

// Reads the restart values in order; the first failure sticks.
class restart_reader {
 public:
  // Only borrows the stream; the caller keeps it open while reading and closes it.
  explicit restart_reader(std::FILE *f) : f_(f) {}
  bool failed() const { return failed_; }

  void integer(int &out) {
    if (!failed_ && scan_numbers(f_, &out) != 1) fail();
  }
  // A result of -1 gives the word a second chance in own_value, which takes the large and infinite
  // values the writer can produce. Other results count as failures.
  void real(double &out) {
    if (failed_) return;
    // Starts out all zero, so if no word is stored own_value sees an empty one and refuses it.
    char word[token_size] = {};
    const int got = scan_real(f_, &out, word);
    if (got != 1 && !(got == -1 && own_value(word, out))) fail();
  }
  void reals(double *v, int n) {
    // The failure flag ends the loop early. Elements from the failed one on keep their old
    // content.
    for (int i = 1; i <= n && !failed_; i++) real(v[i]);
  }
  void table(double **m, int rows, int cols) {
    for (int i = 1; i <= rows && !failed_; i++) reals(m[i], cols);
  }
  // True when only white space is left.
  bool at_end() {
    // A failed read has no meaningful end position, so this is false without looking at the
    // stream.
    if (failed_) return false;
    int c;
    while ((c = std::fgetc(f_)) != EOF)
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
    return true;
  }

 private:
  void fail() { failed_ = true; }
  std::FILE *f_;
  bool failed_ = false;
};

}  // namespace

// Sizes everything from the control data, so the parameter kinds must be counted first.
// Observations and prior information share the rows (m); the adjustable parameters are the columns
// (n).
void setup_slm_state(slm_state &s, const pest_control &c) {
  const int m = c.num_obs + c.num_prior;
  const int n = c.num_adjustable;
  // Drops all earlier state, so counters and arrays of a previous case do not carry over.
  s = slm_state{};
  s.jacobian = matrix(1, m, 1, n);
  s.saved_jacobian = matrix(1, m, 1, n);
  s.weight_matrix = matrix(1, m, 1, m);
  s.prior_matrix = matrix(1, c.num_prior, 1, n);
  s.upgrade_vector = dvector(n);
  // One entry beyond the last iteration: the restart file written after it
  // holds the iteration count that follows.
  s.phi_history = dvector((c.max_iterations > 0 ? c.max_iterations : 0) + 1);
  s.best_values = dvector(c.num_params);
  s.best_obs_values = dvector(c.num_obs);
  s.start_values = dvector(n);
  s.lambda_phis = dvector(c.num_lambdas);
  s.lambda_values = dvector(c.num_lambdas);
  s.trial_obs_values = matrix(1, c.num_obs, 1, c.num_lambdas);
  s.trial_upgrades = matrix(1, c.num_lambdas, 1, n);
  s.iteration_best_obs = dvector(c.num_obs);
  s.adjustable = ivector(1, n);
  s.covariance = matrix(1, n, 1, n);
  s.correlation = matrix(1, n, 1, n);
  s.eigenvectors = matrix(1, n, 1, n);
  s.eigenvalues = dvector(n);
  int k = 0;
  for (int i = 1; i <= c.num_params; i++)
    if (c.params[i].is_adjustable()) s.adjustable[++k] = i;
}

// The file has no names or sizes, only values in a fixed order. read_restart_file must read the
// same items in the same order, so a change here needs the same change there.
int write_restart_file(const slm_state &s, const pest_control &c, const case_file_names &names) {
  // Written beside the old file and renamed over it, so a run stopped while
  // writing still leaves the previous iteration's file whole.
  const std::string partial = names.rst + ".new";
  std::FILE *f = std::fopen(partial.c_str(), "w");
  if (f == nullptr) {
    raise_explained("Error: unable to create the restart file %s.\n", names.rst.c_str());
    return 1;
  }
  const int m = c.num_obs + c.num_prior;
  const int n = c.num_adjustable;
  std::fprintf(f, "%d\n%d\n%.18lf\n%d\n%.18lf\n", c.slm_switch, c.full_update_flag,
               c.full_update_threshold, c.cyclic_columns, c.phi_ratio);
  write_table(f, s.jacobian, m, n);
  write_table(f, s.saved_jacobian, m, n);
  std::fprintf(f, "%d\n%.18lf\n%.18lf\n", s.iteration_count, s.phi, s.phi_start);
  // iteration_count stands before the history in the file, since the reader needs it to know how
  // many entries follow.
  for (int i = 1; i <= s.iteration_count; i++) std::fprintf(f, "%.18lf\n", s.phi_history[i]);
  for (int i = 1; i <= c.num_params; i++) std::fprintf(f, "%.18lf\n", s.best_values[i]);
  for (int i = 1; i <= c.num_obs; i++) std::fprintf(f, "%.18lf\n", s.best_obs_values[i]);
  std::fprintf(f, "%.18lf\n%d\n%d\n", s.lowest_phi, s.lowest_phi_index, s.three_point_switched);
  for (int i = 1; i <= c.num_obs; i++) std::fprintf(f, "%.18lf\n", c.obs[i].computed_base);
  for (int i = 1; i <= c.num_obs; i++) std::fprintf(f, "%.18lf\n", c.obs[i].computed_trial);
  for (int i = 1; i <= c.num_params; i++) std::fprintf(f, "%.18lf\n", c.params[i].value);
  for (int g = 1; g <= c.num_obs_groups; g++)
    std::fprintf(f, "%.18lf\n", c.obs_groups[g].phi_contribution);
  std::fprintf(f, "%.18lf\n%.18lf\n%d\n%.18lf\n", c.lambda_initial, s.max_rel_change,
               s.small_change_count, s.last_rel_change);
  for (int k = 1; k <= n; k++) std::fprintf(f, "%.18lf\n", s.start_values[k]);
  std::fprintf(f, "%d\n%d\n", s.model_calls, s.cycle_position);
  // Taken before fclose, after which the stream may no longer be used.
  const bool written = std::ferror(f) == 0;
  // The order of the tests matters: the rename happens only after a good close and error-free
  // writes, so a partial file never replaces the old one. On failure the partial file is removed.
  if (std::fclose(f) != 0 || !written || std::rename(partial.c_str(), names.rst.c_str()) != 0) {
    std::remove(partial.c_str());
    raise_explained("Error: unable to write the restart file %s.\n", names.rst.c_str());
    return 1;
  }
  return 0;
}

// Needs a state already sized by setup_slm_state, since values go straight into its arrays. Values
// are stored as they are read, so after a failure `s` and `c` hold a mix of old and new and should
// not be used to go on.
int read_restart_file(slm_state &s, pest_control &c, const case_file_names &names) {
  std::FILE *f = std::fopen(names.rst.c_str(), "r");
  if (f == nullptr) {
    raise_explained(
        "\n\nError opening the restart file.\nPossibly previous run was not halted "
        "prematurely.\n\n");
    return 1;
  }
  // Closes the file on each of the returns below.
  file_handle owner(f);
  restart_reader r(f);
  const int m = c.num_obs + c.num_prior;
  const int n = c.num_adjustable;
  r.integer(c.slm_switch);
  r.integer(c.full_update_flag);
  r.real(c.full_update_threshold);
  r.integer(c.cyclic_columns);
  r.real(c.phi_ratio);
  r.table(s.jacobian, m, n);
  r.table(s.saved_jacobian, m, n);
  r.integer(s.iteration_count);
  r.real(s.phi);
  r.real(s.phi_start);
  const int history = s.phi_history.size();
  // Checked before the history is read, as the count from the file sets how many elements are
  // written. With max_iterations 30 the array has 31 entries, so 31 passes and 32 is refused.
  if (!r.failed() && (s.iteration_count < 0 || s.iteration_count > history)) {
    raise_explained("Error: the restart file %s holds %d iterations; the control file allows %d.\n",
                    names.rst.c_str(), s.iteration_count, history - 1);
    return 1;
  }
  r.reals(s.phi_history, s.iteration_count);
  r.reals(s.best_values, c.num_params);
  r.reals(s.best_obs_values, c.num_obs);
  r.real(s.lowest_phi);
  r.integer(s.lowest_phi_index);
  r.integer(s.three_point_switched);
  for (int i = 1; i <= c.num_obs; i++) r.real(c.obs[i].computed_base);
  for (int i = 1; i <= c.num_obs; i++) r.real(c.obs[i].computed_trial);
  for (int i = 1; i <= c.num_params; i++) r.real(c.params[i].value);
  for (int g = 1; g <= c.num_obs_groups; g++) r.real(c.obs_groups[g].phi_contribution);
  r.real(c.lambda_initial);
  r.real(s.max_rel_change);
  r.integer(s.small_change_count);
  r.real(s.last_rel_change);
  r.reals(s.start_values, n);
  r.integer(s.model_calls);
  r.integer(s.cycle_position);
  if (r.failed()) {
    raise_explained(
        "Error: the restart file %s ends early or holds a value that is not a number: it does "
        "not fit the control file.\n",
        names.rst.c_str());
    return 1;
  }
  // Too few values show as a failed read, but a file from a larger case could fill every item and
  // still have values left. This test finds that.
  if (!r.at_end()) {
    raise_explained(
        "Error: the restart file %s holds more values than the control file needs: it was "
        "written for another control file.\n",
        names.rst.c_str());
    return 1;
  }
  // Replaces the stored ratio read above, which had to be read anyway to keep the place in the
  // file. choose_jacobian_update uses the new ratio to decide on a full update.
  c.phi_ratio = s.phi / s.phi_start;
  return 0;
}

// evaluate_toolbox_model calls this after a successful run if asked to. It returns only when there
// is no stop file or its code is not 1, 2 or 3; the other codes end the program.
int check_stop_file() {
  std::FILE *f = std::fopen(stop_file_name, "r");
  if (f == nullptr) return 0;
  int code = 999;
  // 999 matches no case, so an empty or unreadable file ends up in the default branch. It is set
  // again in case the failed scan changed it.
  if (scan_numbers(f, &code) != 1) code = 999;
  // Closed before the switch, because toolbox_terminate does not come back and the default branch
  // removes the file.
  std::fclose(f);
  switch (code) {
    case 1:
      // No break is needed after this or the other calls: toolbox_terminate ends in std::abort
      // even if the exit hook returns.
      toolbox_terminate(0);
    case 2:
      std::printf("\n\nThe toolbox does not currently support\n");
      std::printf("ceasing execution with a full parameter statistics printout.\n\n");
      toolbox_terminate(1);
    case 3:
      std::printf("\n\nThe toolbox does not currently support pausing execution.\n\n");
      toolbox_terminate(1);
    default:
      // An unknown code is dropped with its file, so the next run's check does not meet it again,
      // and the calibration goes on.
      std::remove(stop_file_name);
      return 0;
  }
}

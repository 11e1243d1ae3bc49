// The toolbox's record file header, initial conditions and iteration headers,
// the console run record and iteration header, and the parameter file.
// Exports: write_record_header, write_record_initial, print_run_record,
// print_iteration_header, write_iteration_header, write_parameter_file, and
// value_text, the number form of the toolbox's result files.
#include <cctype>
#include <cmath>
#include <cstdio>

#include <unistd.h>

#include "calibration/toolbox.h"

namespace {

constexpr int digits_kept = 7;  // significant digits every written value keeps

// Significant digits of a number printed in fixed form.
int significant_digits(const char *text) {
  // Skips sign, point and leading zeros, but counts zeros after the first other digit: "-0.00120"
  // has 3 and "100.0" has 4. Exponent digits would be counted too, so the text must be in fixed
  // form.
  int n = 0;
  bool leading = true;
  for (const char *p = text; *p != '\0'; p++) {
    if (!std::isdigit(static_cast<unsigned char>(*p))) continue;
    if (leading && *p == '0') continue;
    leading = false;
    n++;
  }
  return n;
}

// The three regularisation lines, with `lead` before each.
void regularisation_lines(std::FILE *f, const pest_control &c, const char *lead, double factor,
                          double measurement_phi, double regularisation_phi) {
  // Writes nothing outside regularisation mode, so callers need no test of their own. They pass
  // the factor because the initial output uses wf_init and the iteration headers use the current
  // weight_factor.
  if (!c.regularisation()) return;
  std::fprintf(f, "%sCurrent regularization weight factor                      =  %E\n", lead,
               factor);
  std::fprintf(f, "%sCurrent value of measurement objective function           =  %E\n", lead,
               measurement_phi);
  std::fprintf(f, "%sCurrent value of regularisation objective function        =  %E\n\n", lead,
               regularisation_phi);
}

// Shared by the console and record file versions, so both show the same text; only the stream
// differs.
void iteration_header(std::FILE *f, const pest_control &c, int iteration, int model_calls,
                      double measurement_phi, double regularisation_phi, double phi) {
  const bool estimation = c.pest_mode == "estimation";
  // In a mode other than "estimation" or regularisation the whole header is left out, not just
  // some of its lines.
  if (!estimation && !c.regularisation()) return;
  std::fprintf(f, "\n");
  std::fprintf(f, "OPTIMIZATION ITERATION NO.\t\t\t\t: %d\n", iteration);
  std::fprintf(f, "Model Calls so far\t\t\t\t\t: %d\n", model_calls);
  regularisation_lines(f, c, "", c.weight_factor, measurement_phi, regularisation_phi);
  std::fprintf(f, "Starting objective function value for this iteration\t: %E\n", phi);
  for (int g = 1; g <= c.num_obs_groups; g++)
    std::fprintf(f, "Contribution to phi from observation group '%s'\t= %E\n",
                 c.obs_groups[g].name.c_str(), c.obs_groups[g].phi_contribution);
  std::fprintf(f, "\n");
}

}  // namespace

// Takes its counts straight from the control data, so count_param_kinds must have run before it
// for the adjustable, fixed and tied numbers to be right.
int write_record_header(char **argv, const pest_control &c, std::FILE *rec) {
  std::fprintf(rec, "\n                            RECORD FILE \n\n");
  std::fprintf(rec, "\nINPUT INFORMATION \n\n");
  std::fprintf(rec, "\nINPUT CONTROL FILE \n\n");
  std::fprintf(rec, "Input control file case name: %s\n\n", argv[2]);
  std::fprintf(rec, "\nALGORITHM \n\n");
  // Only 0 and 1 have a text; with another slm_switch the ALGORITHM heading stands alone.
  if (c.slm_switch == 0) {
    std::fprintf(rec, "The LM method is employed for this case.");
  } else if (c.slm_switch == 1) {
    std::fprintf(rec, "The SLM method is employed for this case.");
    std::fprintf(rec,
                 "\n\nThe number of columns used for cyclic updating with the SLM method for "
                 "this case is: %d.",
                 c.cyclic_columns);
    // The threshold is reported only when full updating is on, since choose_jacobian_update
    // ignores it otherwise.
    if (c.full_update_flag == 1) {
      std::fprintf(rec,
                   "\n\nFull updating of the model sensitivity matrix was activated with the SLM "
                   "method for this case.");
      std::fprintf(rec,
                   "\n\nThe threshold value (i.e., the ratio of the current to the previous "
                   "objective function value) specified to activate a full update with the SLM "
                   "method for this case is %lf.",
                   c.full_update_threshold);
    }
  }
  std::fprintf(rec, "\n\n\nCONTROL DATA INPUT");
  // Each row carries its own tabs because the texts differ in length and the numbers should line
  // up in a column. Reworded text may need a different number of tabs.
  const struct {
    const char *text;
    const char *tabs;
    int value;
  } counts[] = {
      {"The number of parameters specified in the input control file is:", "\t\t\t\t",
       c.num_params},
      {"The number of adjustable model parameters specified in the input control file is:", "\t\t",
       c.num_adjustable},
      {"The number of fixed model parameters specified in the input control file is:", "\t\t\t",
       c.num_fixed},
      {"The number of tied model parameters specified in the input control file is:", "\t\t\t",
       c.num_tied},
      {"The number of observations specified in the input control file is:", "\t\t\t\t", c.num_obs},
      {"The number of pieces of prior information specified in the input control file is:", "\t\t",
       c.num_prior},
      {"The number of parameter groups specified in the input control file is:", "\t\t\t\t",
       c.num_param_groups},
      {"The number of observation groups specified in the input control file is:", "\t\t\t",
       c.num_obs_groups},
  };
  for (const auto &row : counts) std::fprintf(rec, "\n%s%s%d", row.text, row.tabs, row.value);
  std::fprintf(rec, "\n\n\n");
  return 0;
}

// Prints in fixed form first and goes over to exponent form if that would lose digits. With
// precision 7, 0.00001234567 comes out as 0.0000123, only 3 significant digits, and is printed as
// 1.234567e-05 instead; 123.456 gives 123.4560000 and stays.
std::string value_text(double value, int width, int precision) {
  // The largest double has 309 digits before the point in fixed form, so the buffer leaves room
  // for sign, point and decimals as well; snprintf cuts off what goes beyond it.
  char text[400];
  std::snprintf(text, sizeof text, "%*.*f", width, precision, value);
  // Zero has no significant digits in either form, and infinities and NaN have no digits at all,
  // so these keep the first form. One digit stands before the point in exponent form, hence
  // digits_kept - 1 decimals.
  if (value != 0.0 && std::isfinite(value) && significant_digits(text) < digits_kept)
    std::snprintf(text, sizeof text, "%*.*e", width, digits_kept - 1, value);
  return text;
}

// Writes the starting state to the record and the same parameter values to the parameter file, so
// a parameter file exists before the first iteration ends. Its status is that of the parameter
// file; writes to `rec` are not checked.
int write_record_initial(std::FILE *rec, std::FILE *par, double measurement_phi,
                         double regularisation_phi, double phi, const pest_control &c) {
  std::fprintf(rec, "                            OPTIMIZATION RECORD\n\n");
  std::fprintf(rec, "INITIAL CONDITIONS:\n");
  regularisation_lines(rec, c, "  ", c.wf_init, measurement_phi, regularisation_phi);
  std::fprintf(rec, "   Sum of squared weighted residuals = %E\n", phi);
  for (int g = 1; g <= c.num_obs_groups; g++)
    std::fprintf(rec, "   Contribution to phi from observation group '%s' = %E\n",
                 c.obs_groups[g].name.c_str(), c.obs_groups[g].phi_contribution);
  std::fprintf(rec, "\n");
  std::fprintf(rec, "      Current parameter values\n");
  dvector values(c.num_params);
  for (int i = 1; i <= c.num_params; i++) {
    const pest_param &p = c.params[i];
    // The record shows linear values, so a "log" parameter held as 2 appears as 100.
    std::fprintf(rec, "      %s               %s\n", p.name.c_str(),
                 value_text(p.linear(p.value)).c_str());
    // Held values are collected here, not linear ones, because write_parameter_file converts them
    // itself. Converting twice would turn a held 2 into 100 and then into 10 to the power 100.
    values[i] = p.value;
  }
  return write_parameter_file(par, c, values);
}

// The console counterpart of write_record_initial, without the parameter values. It too shows
// wf_init as the weight factor, as no iteration has changed it yet.
int print_run_record(double measurement_phi, double regularisation_phi, double phi,
                     const pest_control &c, const case_file_names &names) {
  std::printf("\n");
  std::printf("Run record: case %s\n", names.base.c_str());
  std::printf("\n");
  std::printf("Model command line:\n");
  std::printf("pre TOLVA batch file : ");
  std::printf("%s\n", c.pre_batch_file.c_str());
  std::printf("post TOLVA batch file : ");
  std::printf("%s\n", c.post_batch_file.c_str());
  std::printf("\n");
  std::printf("Running model ...\n");
  std::printf("\n");
  regularisation_lines(stdout, c, "  ", c.wf_init, measurement_phi, regularisation_phi);
  std::printf("Sum of squared weighted residuals = %E\n", phi);
  for (int g = 1; g <= c.num_obs_groups; g++)
    std::printf("Contribution to phi from observation group '%s' = %E\n",
                c.obs_groups[g].name.c_str(), c.obs_groups[g].phi_contribution);
  std::printf("\n");
  return 0;
}

int print_iteration_header(const pest_control &c, int iteration, int model_calls,
                           double measurement_phi, double regularisation_phi, double phi) {
  iteration_header(stdout, c, iteration, model_calls, measurement_phi, regularisation_phi, phi);
  return 0;
}

int write_iteration_header(const pest_control &c, std::FILE *rec, int iteration, int model_calls,
                           double measurement_phi, double regularisation_phi, double phi) {
  iteration_header(rec, c, iteration, model_calls, measurement_phi, regularisation_phi, phi);
  return 0;
}

// `values` counts from 1 and holds one held value per parameter, not just the adjustable ones.
// `par` must be open for writing and stays open, so the next call can write over the same file.
int write_parameter_file(std::FILE *par, const pest_control &c, const double *values) {
  // The file is rewritten from its start and cut after the new lines, so a
  // shorter set of values leaves nothing of the old one behind.
  std::rewind(par);
  // One value per line without a name: a reader has to know the parameter order of the control
  // data.
  for (int i = 1; i <= c.num_params; i++)
    std::fprintf(par, "%s\n", value_text(c.params[i].linear(values[i])).c_str());
  // The cut below acts on the file descriptor and knows nothing of the stream's buffer. The text
  // must therefore be out first, or a later flush would write behind the cut.
  std::fflush(par);
  // The position after the last line is the new length: if the old content had 120 bytes and the
  // new has 90, the file is cut to 90.
  const long end = std::ftell(par);
  // The rewind cleared the stream's error flag, so ferror here tells of this write alone and also
  // catches a failed fprintf or flush above.
  if (end < 0 || ::ftruncate(::fileno(par), end) != 0 || std::ferror(par)) {
    raise_explained("Error: unable to write the parameter file.\n");
    return 1;
  }
  return 0;
}

// The Levenberg-Marquardt calibration toolbox inside src/calibration: the
// control record read from the PEST control file with its groups, parameters,
// observations, prior items and file pairs, the case file names, the template
// and instruction slots, the optimisation state, and the operations of the
// front end, the template and instruction files, the model evaluation and the
// record, sensitivity, parameter, restart and stop files.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "calibration/calibration.h"
#include "calibration/dense_numerics.h"

constexpr int pest_text_max = 99;      // characters of every text of the control file
constexpr int max_toolbox_files = 25;  // template files, and instruction files
constexpr int replace_name_max = 25;   // a parameter name that fits a replacement key

constexpr const char *replace_list_name = "tolva.in";
constexpr const char *values_file_name = "values.in";
constexpr const char *stop_file_name = "pest.stp";

// ------------------------------------------------------------- records ----

struct pest_param_group {
  std::string name;
  std::string increment_type;
  double increment = 0.0;
  double increment_lower_bound = 0.0;
  std::string derivative_points;  // "always_2", "always_3" or "switch"
  double increment_multiplier = 0.0;
  std::string derivative_method;  // "outside_pts", "parabolic" or "best_fit"
};

struct pest_param {
  std::string name;
  std::string transform;  // "none", "log", "fixed" or "tied"
  std::string change_limit;
  double value = 0.0;  // held form: log10 of the value for a "log" parameter
  double prev_value = 0.0;
  double perturbed_value_1 = 0.0;
  double perturbed_value_2 = 0.0;
  double lower_bound = 0.0;  // held form
  double upper_bound = 0.0;  // held form
  std::string group;
  double scale = 1.0;
  double offset = 0.0;
  int derivative_command = 0;
  std::string tied_name;    // first name of its tied line
  std::string parent_name;  // second name of its tied line
  int parent_index = 0;     // parameter it is tied to, 0 when untied
  double tie_ratio = 1.0;   // value / parent value, both linear
  int at_upper = 0;
  int at_lower = 0;
  int frozen = 0;
  int insensitive = 0;
  double sensitivity = 0.0;
  int iw_flag = 0;      // adjustable and named "iw_..."
  std::string iw_name;  // the name without "iw_"

  bool is_log() const { return transform == "log"; }
  bool is_adjustable() const { return transform != "tied" && transform != "fixed"; }
  // `held` (a value of this parameter in held form) in linear space.
  double linear(double held) const;
};

struct pest_obs_group {
  std::string name;
  double phi_contribution = 0.0;  // the group's share of the objective
};

struct pest_obs {
  std::string name;
  double measured = 0.0;
  double computed_base = 0.0;    // run type 0
  double computed_trial = 0.0;   // run type 1
  double computed_second = 0.0;  // run type 2
  double weight = 0.0;
  std::string group;
  int times_read = 0;  // instructions that gave it a value in the current reading
};

struct pest_prior {
  std::string label;
  std::vector<double> coefficients;     // terms 1..num_terms, "-" applied; element 0 unused
  std::vector<std::string> term_names;  // terms 1..num_terms; element 0 unused
  int num_terms = 0;
  double prior_value = 0.0;
  double weight = 0.0;
  std::string group;
};

// One parameter field of a template file, as validation found it.
struct template_field {
  std::string name;  // text between the delimiters, blanks dropped
  int line = 0;      // line of the template file
  int width = 0;     // characters from delimiter to delimiter, both included
  int param = 0;     // parameter it names, 0 when none
};

struct template_file_rec {
  std::string template_file;
  std::string model_input_file;
  char delimiter = '\0';
  std::vector<template_field> fields;
};

struct instruction_file_rec {
  std::string instruction_file;
  std::string model_output_file;
};

struct case_file_names {
  std::string base;  // the case up to the first "." of its file name
  std::string rec, sen, mtt, par, rst;
};

// The control record of one toolbox run; arrays are one-based (element 0 unused).
struct pest_control {
  std::string header_line;
  std::string control_heading;
  std::string restart_text;  // "restart" writes the restart file every iteration
  std::string pest_mode;     // "estimation", "prediction", "regularisation", "regularization"
  int num_adjustable = 0;
  int num_fixed = 0;
  int num_tied = 0;
  int num_frozen = 0;       // frozen at a bound in the current iteration
  int num_insensitive = 0;  // marked insensitive in the current iteration
  int num_params = 0;
  int num_obs = 0;
  int num_param_groups = 0;
  int num_prior = 0;
  int num_obs_groups = 0;
  int num_templates = 0;
  int num_instructions = 0;
  std::string precision;      // read, not used
  std::string decimal_point;  // read, not used
  int command_count = 0;      // read, not used
  int jacobian_file_switch = 0;
  int message_file_switch = 0;
  double lambda_initial = 0.0;  // initial, then current Marquardt lambda
  double lambda_factor = 0.0;
  double phi_ratio_sufficient = 0.0;
  double phi_reduction_lambda = 0.0;
  int num_lambdas = 0;
  double rel_param_max = 0.0;
  double fac_param_max = 0.0;
  double fac_orig = 0.0;
  int ignored_int = 0;  // read, not used
  double phi_switch = 0.0;
  std::string ignored_text;  // read, not used
  int max_iterations = 0;
  double phi_reduction_stop = 0.0;
  int num_phi_stop = 0;
  int num_no_reduction = 0;
  double rel_param_stop = 0.0;
  int num_rel_param_stop = 0;
  int covariance_switch = 0;   // read, not used
  int correlation_switch = 0;  // read, not used
  int eigen_switch = 0;        // read, not used
  int slm_switch = 0;          // 0 Levenberg-Marquardt, 1 secant Levenberg-Marquardt
  int full_update_flag = 0;    // 1 allows full Jacobian updates in the secant method
  double full_update_threshold = 0.0;
  int cyclic_columns = 0;  // Jacobian columns recomputed per cyclic update
  double end_point_distance = 0.0;
  int mlsl_sample_size = 0;  // set by the multilevel single-linkage search
  double mlsl_reduction = 0.0;
  double mlsl_sigma = 0.0;
  double mlsl_min_distance = 0.0;
  std::string project_file;  // project of every toolbox model run
  double phi_ratio = 0.0;    // phi at this iteration's start / at the previous one's
  int svd_mode = 0;          // singular value decomposition section, when present
  int max_singular = 0;
  double eigen_threshold = 0.0;
  int eigen_write = 0;
  std::vector<pest_param_group> param_groups;
  std::vector<pest_param> params;
  std::vector<pest_obs_group> obs_groups;
  std::vector<pest_obs> obs;
  std::string pre_batch_file;   // shown in the run record only
  std::string post_batch_file;  // run after every model run; empty: none
  std::vector<template_file_rec> templates;
  std::vector<instruction_file_rec> instructions;
  std::vector<pest_prior> prior;
  double phim_limit = 0.0;  // regularisation section
  double phim_accept = 0.0;
  double frac_phim = 0.0;
  double weight_factor = 0.0;  // current weight factor
  double wf_init = 0.0;
  double wf_min = 0.0;
  double wf_max = 0.0;
  double wf_fac = 0.0;
  double wf_tol = 0.0;
  int num_iw_params = 0;  // adjustable parameters named "iw_..."

  bool regularisation() const {
    return pest_mode == "regularisation" || pest_mode == "regularization";
  }
};

// Open files of the template or instruction records, slots 1..25.
struct file_closer {
  void operator()(std::FILE *f) const { std::fclose(f); }
};
using file_handle = std::unique_ptr<std::FILE, file_closer>;
struct toolbox_slots {
  file_handle file[max_toolbox_files + 1];
};

// The state of one optimisation, allocated by setup_slm_state for the counts
// of a control record; rows are observations, then prior items, and columns
// the adjustable parameters in parameter order.
struct slm_state {
  matrix jacobian;
  matrix saved_jacobian;     // the Jacobian kept with the lowest phi
  matrix weight_matrix;      // diagonal: squared weights
  matrix prior_matrix;       // num_prior x num_adjustable, when num_prior > 0
  dvector upgrade_vector;    // num_adjustable
  double phi = 0.0;          // current phi
  double phi_start = 0.0;    // phi at the start of the current iteration
  double lowest_phi = 0.0;   // lowest phi at an iteration start
  int lowest_phi_index = 0;  // iteration_count - 1 when it was recorded
  dvector phi_history;       // max_iterations + 1 entries
  int iteration_count = 0;
  int model_calls = 0;
  dvector best_values;      // num_params, held form
  dvector best_obs_values;  // num_obs
  dvector start_values;     // num_adjustable, at the current iteration's start
  int has_switch_group = 0;
  int three_point_switched = 0;
  int small_change_count = 0;
  double max_rel_change = 0.0;
  double last_rel_change = 0.0;
  int cycle_position = 0;
  int all_frozen = 0;
  dvector lambda_phis;         // num_lambdas
  dvector lambda_values;       // num_lambdas
  matrix trial_obs_values;     // num_obs x num_lambdas
  matrix trial_upgrades;       // num_lambdas x num_adjustable
  dvector iteration_best_obs;  // num_obs
  double previous_lambda = 0.0;
  int lambda_reversed = 0;
  ivector adjustable;  // parameter index of each adjustable position
  matrix covariance;   // num_adjustable x num_adjustable
  matrix correlation;
  matrix eigenvectors;
  dvector eigenvalues;
};

// ------------------------------------------------------------ front end ----

// Reads the control file named by argv[2] into `control` and writes "tolva.in";
// 0, or 1 after a message.
int read_control_file(pest_control &control, int argc, char **argv);
// The first parameter of that name, 0 when none.
int find_param(const pest_control &control, const std::string &name);
// Where the file name of a case argument starts, after its folders.
std::size_t case_name_start(const std::string &case_arg);
int count_param_kinds(pest_control &control);
int set_tied_ratios(pest_control &control);
// The six case file names from argv[2]; 1 when they do not fit their fields.
int FilesNamesForWrite(char **argv, case_file_names &names);
// Every tied parameter's value from its parent's linear value and its ratio.
void set_tied_values(pest_control &control);
// x[1..num_adjustable]: the adjustable parameters' `slot` in held form.
void adjustable_held_values(const pest_control &control, double pest_param::*slot, double *x);
// "values.in": every parameter's `slot` in linear space, "%.7E " each, one line.
int write_values_file(const pest_control &control, double pest_param::*slot);
// count_param_kinds, then the refusals of a case without adjustable
// parameters or with a value outside its bounds: 1 after their message.
int check_param_values(pest_control &control);
// The case file names and the four case files, ".rec" and ".sen" appended
// to on a "/r" restart; 1 after a message.
struct toolbox_case_files {
  case_file_names names;
  file_handle rec, sen, mtt, par;
};
int open_case_files(int argc, char **argv, toolbox_case_files &files);
// The optimisation: 0 after a complete one, else the first failing step's status.
int slm_optimise(int argc, char **argv, pest_control &control, const case_file_names &names,
                 std::FILE *rec, std::FILE *sen, std::FILE *mtt, std::FILE *par,
                 toolbox_slots &templates, toolbox_slots &instructions);
// The local searches of the global searches: slm_optimise that appends every
// vector it passes to the trajectory table (rows 1..num_params, `capacity`
// columns, *count in use, the start vector recorded last by the caller) and
// ends near a vector recorded before the call; *run_count gets its model
// runs at every return. The multilevel single-linkage variant also records
// each vector's phi in row 1 of `objective` and measures its relative
// parameter changes on held values.
int slm_optimise_tr(int argc, char **argv, pest_control &control, const case_file_names &names,
                    std::FILE *rec, std::FILE *sen, std::FILE *mtt, std::FILE *par,
                    toolbox_slots &templates, toolbox_slots &instructions, double **trajectory,
                    int capacity, int *count, int *run_count);
int slm_optimise_mlsl(int argc, char **argv, pest_control &control, const case_file_names &names,
                      std::FILE *rec, std::FILE *sen, std::FILE *mtt, std::FILE *par,
                      toolbox_slots &templates, toolbox_slots &instructions, double **trajectory,
                      double **objective, int capacity, int *count, int *run_count);
// *flag = 1 when the current held parameter vector lies at a normalised
// distance above 1e-10 and below end_point_distance from one of trajectory
// columns 1..count, else 0; parameters with equal bounds are left out.
int near_previous_endpoint(int count, double **trajectory, const pest_control &control, int *flag);
// Sum over the parameters of ((values[p] - table[p][column]) / (upper - lower))^2,
// held form, parameters with equal bounds left out.
double normalised_distance_sq(const pest_control &control, const double *values, double **table,
                              int column);

// ---------------------------------------------- templates and instructions ----

int open_template_files(pest_control &control, toolbox_slots &templates);
int read_template_files(pest_control &control, toolbox_slots &templates);
int close_template_files(pest_control &control, toolbox_slots &templates);
int open_instruction_files(pest_control &control, toolbox_slots &instructions);
int close_instruction_files(pest_control &control, toolbox_slots &instructions);
// Reads the model output of instruction file `number` into the slot of
// `run_type` (0 base, 1 trial, 2 second); 0, or 1 after a message.
int apply_instruction_file(pest_control &control, int number, int run_type,
                           toolbox_slots &instructions);
// Every instruction file in order; 1 also when an observation got no value.
int read_model_outputs(pest_control &control, int run_type, toolbox_slots &instructions);

// ------------------------------------------------------- model evaluation ----

// The post-model batch command through toolbox_command_run, only when the
// control file names one; gives the command's status (0 when none).
int run_post_model_command(const pest_control &control);
// One model run with the parameters' `slot` values: "values.in", the removal
// of the outputs the instructions read, the model, the post-model command,
// the instruction files for `run_type` and, when asked, the stop file. Gives
// the status of the reading.
int evaluate_toolbox_model(pest_control &control, const char *mode_text, double pest_param::*slot,
                           int run_type, toolbox_slots &instructions, bool check_stop);

// --------------------------------------------------- optimisation steps ----

// phi by observation group for run type 0 (base) or 1 (trial); sums the groups.
int calc_group_phi(pest_control &control, int run_type, double *phi);
// The prior items' phi, added to their observation groups' shares.
int calc_prior_phi(pest_control &control, double **prior_matrix, double *prior_phi);
int list_adjustable_params(const pest_control &control, int *list);
int test_termination(std::FILE *rec, int iteration_count, int lowest_phi_index,
                     int small_change_count, const double *phi_history, double lowest_phi,
                     double phi, const pest_control &control, int *stop, int model_calls);
// Sets *chosen (0 before the call) to the try kept when the search ends, or
// to -1 when it ends without a try whose phi is a number up to 1e30.
int test_lambda_end(std::FILE *rec, double phi_start, int tries, const double *lambda_phis,
                    const pest_control &control, int *chosen);
// Moves the current lambda (lambda_initial) for the next try.
int adjust_lambda(double lambda_start, double *previous_lambda, int *lambda_reversed, double phi,
                  const double *lambda_phis, int tries, pest_control &control);

// Which Jacobian columns an iteration recomputes.
enum class jacobian_update { full, cyclic, none };
jacobian_update choose_jacobian_update(const pest_control &control, int iteration_count);
// The parameter indices (element 0 unused) of the next cyclic update;
// *cycle_position becomes the last of them.
std::vector<int> next_cycle_list(const pest_control &control, int *cycle_position);
int count_jacobian_runs(const pest_control &control, int three_point_switched,
                        const std::vector<int> &cycle, int iteration_count, int *run_count);
// The perturbed values of every parameter for a column of parameter `param`.
void perturbed_values(pest_control &control, int param, bool three_point);
// Fills the chosen observation rows of `jacobian` by model runs; 1 after the
// "best_fit" refusal, or the status of a model evaluation that failed.
int calc_jacobian(pest_control &control, const int *adjustable, double **jacobian, int *model_calls,
                  int three_point_switched, toolbox_slots &instructions, int iteration_count,
                  int *cycle_position, const char *mode_text);

int calc_upgrade_vector(double **jacobian, double **prior_matrix, double **weight_matrix,
                        const pest_control &control, double *upgrade);
int calc_upgrade_vector_reduced(double **jacobian, const double *prior_computed, int rows, int cols,
                                double **weight_matrix, const pest_control &control,
                                double *upgrade);
int upgrade_length_factor(double **jacobian, double **prior_matrix, double **weight_matrix,
                          const pest_control &control, double *upgrade);
int upgrade_length_factor_frozen(double **jacobian, const double *prior_computed,
                                 double **weight_matrix, const pest_control &control,
                                 double *upgrade);
int upgrade_length_factor_frozen2(double **jacobian, const double *prior_computed,
                                  double **weight_matrix, const pest_control &control,
                                  double *upgrade);
// Applies the upgrade to the adjustable values within their bounds, freezing
// parameters that would leave them; the vector becomes the change applied.
int calc_upgrade_bounded(double **jacobian, double **prior_matrix, double **weight_matrix,
                         pest_control &control, double *upgrade, const int *adjustable,
                         std::FILE *rec);
int broyden_update(const pest_control &control, double **jacobian, double **prior_matrix);

// Why the statistics of an optimisation cannot be given (0: they can).
constexpr int stats_singular = 1;        // the normal matrix cannot be inverted
constexpr int stats_no_freedom = 2;      // no more weighted items than parameters
constexpr int stats_zero_objective = 3;  // a zero objective leaves no residual variance
void calc_covariance(double **jacobian, double **weight_matrix, double phi, double **covariance,
                     const pest_control &control, int *singular);
void calc_correlation(double **covariance, double **correlation, const pest_control &control);

// -------------------------------------------------------- record files ----

int write_record_header(char **argv, const pest_control &control, std::FILE *rec);
int write_record_initial(std::FILE *rec, std::FILE *par, double measurement_phi,
                         double regularisation_phi, double phi, const pest_control &control);
int print_run_record(double measurement_phi, double regularisation_phi, double phi,
                     const pest_control &control, const case_file_names &names);
int print_iteration_header(const pest_control &control, int iteration, int model_calls,
                           double measurement_phi, double regularisation_phi, double phi);
int write_iteration_header(const pest_control &control, std::FILE *rec, int iteration,
                           int model_calls, double measurement_phi, double regularisation_phi,
                           double phi);
// `value` as "%<width>.<precision>lf" prints it when that keeps at least 7
// significant digits; otherwise (a small value) in exponent form with 7
// significant digits in the same width.
std::string value_text(double value, int width = 0, int precision = 6);
// Replaces the parameter file's content by `values` (held form, one-based).
int write_parameter_file(std::FILE *par, const pest_control &control, const double *values);
int calc_composite_sensitivity(pest_control &control, double **jacobian, double **prior_matrix,
                               std::FILE *rec);
int write_sensitivity_file(pest_control &control, double **jacobian, double **prior_matrix,
                           const case_file_names &names, int iteration, std::FILE *sen,
                           int final_flag);
int write_optimisation_results(std::FILE *rec, double phi, double **covariance,
                               double **correlation, double **eigenvectors, double *eigenvalues,
                               const pest_control &control, int singular, double **prior_matrix);
void student_t95(int degrees_of_freedom, double *result);

// --------------------------------------------------- restart and stop files ----

// Allocates every table of `state` for the counts of `control`.
void setup_slm_state(slm_state &state, const pest_control &control);
int write_restart_file(const slm_state &state, const pest_control &control,
                       const case_file_names &names);
// 0 after reading; the program ends when the file is missing; 1 after a
// message when it does not fit the control file.
int read_restart_file(slm_state &state, pest_control &control, const case_file_names &names);
// Obeys "pest.stp": 1, 2 and 3 end the program, any other value deletes it.
int check_stop_file();

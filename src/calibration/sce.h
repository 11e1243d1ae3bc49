// Shuffled complex evolution (folder-private): the record of one SCE mode
// run, its input reader and option checks, the search and its pieces, the
// two random generators and the sorts.
#pragma once

#include "calibration/calibration.h"

constexpr int sce_max_params = 100;       // parameter columns of the sort's work table
constexpr int sce_max_population = 1320;  // points of the population (NGS x NPG)
constexpr int sce_max_subcomplex = 50;    // points of a sub-complex
constexpr int sce_default_seed = 3737;    // a seed of 0 stands for it

struct sce_record {
  guarded_file log_file;    // "sce_log_file.txt", opened on first use
  int log_unavailable = 0;  // the log could not be created
  char project_path[file_name_size] = {};
  char replace_list_path[file_name_size] = {};
  char obs_path[file_name_size] = {};
  int output_open = 0;  // the set-up tried to open the output file
  guarded_file output;  // "sce_output.out"
  int setup_ok = 0;     // the search refuses to run while 0
  objective_callback objective = nullptr;
  int num_params = 0;
  int max_trials = 0;
  int kstop = 0;
  int seed = 0;
  int NGS = 0;   // complexes
  int NPG = 0;   // points per complex
  int NPS = 0;   // points per sub-complex
  int NSPL = 0;  // evolution steps per complex between shuffles
  int min_complexes = 0;
  int start_from_initial = 0;
  int print_population = 0;
  int options_given = 0;
  double min_change = 0.0;
  double *initial = nullptr;            // initial values 1..num_params
  double *lower = nullptr;              // lower bounds
  double *upper = nullptr;              // upper bounds
  double *bestx = nullptr;              // best point found
  objective_eval *evaluator = nullptr;  // owned
  long seed_word = 0;                   // state word of the uniform generator

  sce_record() = default;
  sce_record(const sce_record &) = delete;
  sce_record &operator=(const sce_record &) = delete;
  ~sce_record();
};

// Search tables of one search, one-based, sized once.
struct sce_tables {
  int npt_max = 0;
  double **x = nullptr;   // population, rows 1..npt
  double *xf = nullptr;   // its costs
  double **cx = nullptr;  // one complex, rows 1..NPG
  double *cf = nullptr;
  double **s = nullptr;  // one sub-complex, rows 1..NPS
  double *sf = nullptr;
  int *lcs = nullptr;          // positions of the sub-complex in its complex
  double criter[21] = {};      // criterion history, slots 1..20, 20 the newest
  double *range = nullptr;     // upper - lower per parameter
  double *norm_std = nullptr;  // normalised standard deviation of the population
  double *unit = nullptr;      // 1.0 per parameter
  double *ce = nullptr;        // centroid of a simplex step
  double *snew = nullptr;      // trial point of a simplex step
  double **wk = nullptr;       // rows of the point sort
  double *wf = nullptr;        // costs of the point sort
  int *iwk = nullptr;          // index table of the point sort

  ~sce_tables();
  bool allocate(int npt, int npg, int nps, int n);
};

int run_sce_mode_with(sce_record &rec, const char *control_file);
bool sce_setup(sce_record &rec, const char *input_path, const char *output_name);
int scein(sce_record &rec, guarded_file &input);
int sce_check_params(sce_record &rec);
int sce_read_observations(sce_record &rec);
int sceua(sce_record &rec);
void sce_free(sce_record &rec);
void sce_write_best(sce_record &rec, int evaluations);

void sce_evolve_complex(sce_record &rec, int k, sce_tables &t, int *counter, double *min_cost);
double sce_simplex_step(sce_record &rec, sce_tables &t, int *counter, double min_cost);
void sce_random_point(sce_record &rec, int kind, double *x, const double *spread,
                      const double *focal);
void sce_param_stats(sce_record &rec, int npt, double **x, double *norm_std, const double *range,
                     double *gnrng, int *converged);
void sce_reduce_complexes(sce_record &rec, sce_tables &t, int complexes);
void sce_sort_points(sce_record &rec, int npt, int n, double **x, double *xf, sce_tables &t);
// Index table idx[1..n] with values[idx[1]] <= values[idx[2]] <= ...
void sce_index_sort(int n, const double *values, int *idx);
void sce_sort_ints(int n, int *values);
double sce_uniform_random(sce_record &rec);
double sce_gauss_random(sce_record &rec);
// Drops the Gaussian generator's cached deviate (a new search starts afresh).
void sce_reset_gauss();
double sce_objective(sce_record &rec, double *point);
void sce_log_point(sce_record &rec, int *counter, double cost, double min_cost,
                   const double *point);
void sce_log_population(sce_record &rec, int npt, int n, const double *xf, double *min_cost,
                        double **x, int *counter);

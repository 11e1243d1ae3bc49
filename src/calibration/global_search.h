// Inside the calibration folder: what the three global searches of the
// toolbox share: the items of their input files, the seed chain and seed
// file, the random parameter sets, the start-up, the one-run evaluation of
// a set, the lines that report sets and local searches, the improvement
// bookkeeping and the close-down.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "calibration/toolbox.h"

constexpr double no_best_yet = -999.999;  // best total before any local search
// Total of a set or local search whose model run failed or gave no number:
// it ranks behind every other and never counts as an improvement.
constexpr double failed_objective = std::numeric_limits<double>::infinity();
constexpr const char *seed_file_name = "RandomNumberSeeds.prn";

// Whitespace-separated items of a small input file, read in order across
// lines. A missing or bad item prints a message naming the file, the line
// and the item, and makes every later read fail too.
class item_reader {
 public:
  // False after a message when the file cannot be opened.
  bool load(const char *file_name, const char *role);
  bool at_end() const { return pos_ >= items_.size(); }
  bool text(std::string &out, const char *item);
  // A whole number of at least `lowest`.
  bool integer(int &out, const char *item, int lowest);
  // A number from `lowest` to `highest`.
  bool real(double &out, const char *item, double lowest, double highest);
  // An unsigned 32-bit number.
  bool state(std::uint32_t &out, const char *item);
  bool failed() const { return failed_; }

 private:
  struct token {
    std::string text;
    int line;
  };
  const token *next(const char *item);
  bool fail(int line, const char *item, const std::string &text, const char *why);
  std::string name_;
  std::vector<token> items_;
  std::size_t pos_ = 0;
  bool failed_ = false;
};

// The fixed texts of one global search.
struct search_texts {
  const char *banner[4];    // the four console lines of its start
  const char *input_file;   // its input file, "r"
  const char *record_file;  // its record file, "w"
  const char *refusal;      // the name in its refusal of the prediction mode
};

// One global search from its start-up to its close-down.
struct global_search {
  int argc = 0;
  char **argv = nullptr;
  pest_control control;
  toolbox_slots templates;
  toolbox_slots instructions;
  toolbox_case_files case_files;
  file_handle record;             // the search's record file
  item_reader input;              // the search's input file
  double lambda_from_file = 0.0;  // initial Marquardt lambda of the control file
  bool restart_handed = false;    // "/r" has gone to a local search
  int last_status = 0;            // status of the latest engine call

  // Seed chain and seed file.
  std::uint32_t seed_state = 0;
  std::uint32_t seed_state_at_start = 0;  // as the input file gives it
  std::string seed_mode;                  // "Y" writes the seeds, "N" reads them, else neither
  file_handle seed_output;                // mode "Y"
  item_reader seed_input;                 // mode "N"
  bool seeds_left = false;                // mode "N": the file has seeds not yet read

  // Improvement bookkeeping of the local searches.
  double best_total = no_best_yet;
  int best_search = 0;          // local search that gave the best total
  int without_improvement = 0;  // local searches since the last improvement
};

// Start-up: the argument check, banner, input and record files, control,
// template and instruction files, stop file, refusals, tied ratios and case
// files; 0, or the status to end the search with.
int start_global_search(global_search &g, const search_texts &texts);
// The console lines that announce the seed mode, then the mode read from the
// input file and its seed file opened; false after a message.
bool open_seed_file(global_search &g, const char *item);
// The seed of the next random set, from the chain and, by the mode, written
// to or read from the seed file; false after a message on a bad seed.
bool next_seed(global_search &g, std::int32_t *seed);
// The chain's next seed from *state: never positive.
std::int32_t chain_seed(std::uint32_t *state);
// New held values of the adjustable parameters, uniform between their bounds
// in linear space; 0.
int random_start_params(pest_control &control, std::int32_t *seed);
// The critical distance r_k of multilevel single linkage after `drawn` sets:
// (Gamma(1 + n/2) V sigma ln(D) / D)^(1/n) / sqrt(pi) over the n adjustable
// parameters of unequal bounds, V the volume of their box in held form; 0.
int mlsl_critical_distance(const pest_control &control, int drawn, double *r_k);
// The Bayesian stopping rule of multilevel single linkage with Q = D gamma
// (not truncated) and w minima found: the estimated number of minima,
// w (Q - 1) / (Q - w - 2), lies within one half of w.
bool mlsl_bayesian_stop(double q, int w);
// Draws the next random set: seed, adjustable values and tied values.
bool draw_random_set(global_search &g);

// The sample tables of `count` sets: held values [param][set] and objectives
// [group][set], row 0 the total.
struct sample_tables {
  matrix values;
  matrix objectives;
  sample_tables(const pest_control &c, int count);
};
// One model run of the current values (max_iterations is 0 for it) into set
// `column`; a failed run gets failed_objective in every row.
void evaluate_set(global_search &g, sample_tables &sets, int column);
// The sampling of the searches: `count` random sets drawn and evaluated into
// columns first..first + count - 1 with max_iterations at 0 for them, each
// followed by its set line in `value_format`; `before_line` (may be empty)
// writes what comes before the line of the i-th set (1..count) in `column`.
// False after a message on a bad seed.
bool sample_sets(global_search &g, sample_tables &sets, int first, int count,
                 const char *value_format,
                 const std::function<void(int i, int column)> &before_line);
// The current values become those of set `column`, for every parameter.
void use_set(pest_control &c, const sample_tables &sets, int column);
// The trail columns of `searches` local searches, max_iterations + 1 each
// (1 without iterations); false after a message naming `input_file` when
// they are more than can be held.
bool trail_columns(const pest_control &c, long searches, const char *input_file, int *columns);
// A local search's argument count: "/r" goes to the first one only.
int local_search_argc(global_search &g);
// The total objective after an engine call of status `status`.
double search_total(const pest_control &c, int status);

// Report lines; `value_format` is "%lf\t" or "%.10E\t".
void write_set_header(global_search &g);
void write_set_line(global_search &g, const sample_tables &sets, int column,
                    const char *value_format);
// The parameter and objective table of a local search from set `column`;
// `final_total` is its total (failed_objective after a failure). `plain`
// selects the "%lf" formats, else "%.10E" and "%lE".
void write_search_block(global_search &g, const sample_tables &sets, int column, double final_total,
                        bool plain);
// The improvement bookkeeping after local search `n` with total `total`;
// `negligible` the improvement fraction judged negligible.
void note_local_search(global_search &g, int n, double total, double negligible);
// Close-down; gives the status of the latest engine call.
int close_global_search(global_search &g);

// Trajectory-repulsion global search of the toolbox: random sets evaluated
// by one model run each and ranked, then local searches that record their
// paths, the first from the best set and every later one from the unused
// set among the best that lies farthest from the recorded trail; a search
// ends when it comes near an earlier path.
// Exports: trajectory_repulsion_main.
#include <cassert>
#include <cstdio>
#include <vector>

#include "calibration/calibration.h"
#include "calibration/global_search.h"

namespace {

const search_texts repulsion_texts = {
    {"\nUsing the trajectory repulsion stochastic global optimization method,\n",
     "as implemented directly in TOLVA, to calibrate the current TOLVA model.\n",
     "Trajectory repulsion uses the (Secant) Levenberg-Marquardt local search method,\n",
     "as implemented directly in TOLVA, for local search.\n\n"},
    "tr.in",
    "slm_qtp_ms2.rec",
    "slm_qtp_ms2"};

// The items of "tr.in" after the seed mode.
struct repulsion_settings {
  int sets = 0;          // P, random sets
  int max_searches = 0;  // K, local searches
  int max_without = 0;   // local searches without improvement that end the series
  double negligible = 0.0;
  int candidates = 0;     // the best sets that may start a search
  int trail_columns = 0;  // of the trajectory table
};

bool read_settings(global_search &g, repulsion_settings &s) {
  item_reader &in = g.input;
  if (!in.state(g.seed_state, "random seed") ||
      !in.integer(s.sets, "number of pre-inversion runs", 1) ||
      !in.integer(s.max_searches, "maximum number of CT inversions", 1) ||
      !in.integer(s.max_without, "number of CT runs with no improvement", 0) ||
      !in.real(s.negligible, "negligible improvement fraction", 0.0, 1.0))
    return false;
  // More searches than sets start from every set once.
  s.candidates = s.max_searches < s.sets ? s.max_searches : s.sets;
  return trail_columns(g.control, s.candidates, repulsion_texts.input_file, &s.trail_columns);
}

void write_control_block(global_search &g, const repulsion_settings &s) {
  std::FILE *f = g.record.get();
  std::fprintf(f, "                        CT_MS2 CONTROL INFORMATION\n\n");
  std::fprintf(f, "Input unsigned long random seed                             : %u\n",
               g.seed_state_at_start);
  std::fprintf(f, "Number of pre-inversion runs to carry out                   : %d\n", s.sets);
  std::fprintf(f, "Maximum number of CT inversions to carry out                : %d\n",
               s.max_searches);
  std::fprintf(f, "Number of CT runs with no objective function improvement    : %d\n",
               s.max_without);
  std::fprintf(f, "Improvement fraction judged to be negligible                : %lf\n",
               s.negligible);
  std::fprintf(f, "Name of existing control file : %s\n\n", g.case_files.names.base.c_str());
  std::fprintf(f, "                   RESULTS OF PRE-INVERSION SAMPLE RUNS\n\n");
  write_set_header(g);
}

// The pre-inversion runs; false after a message on a bad seed.
bool evaluate_sets(global_search &g, sample_tables &sets, const repulsion_settings &s) {
  return sample_sets(g, sets, 1, s.sets, "%.10E\t", [&](int i, int) {
    if (i == 1) write_control_block(g, s);
  });
}

// The trail and the sets that may start a search.
struct repulsion_state {
  ivector rank;            // set of each rank, best first
  int candidates = 0;      // the best sets that may start a search
  std::vector<bool> used;  // by set
  matrix trail;            // [param][column]
  int capacity = 0;
  int recorded = 0;  // trail columns in use
};

// The start of search `r`: the best set first, then the unused candidate
// with the largest normalised distance from a trail vector (the better rank
// on a tie), or the best unused candidate when none lies at a positive
// distance; 0 when every candidate has been used.
int choose_start(const pest_control &c, const sample_tables &sets, const repulsion_state &st,
                 int r) {
  if (r == 1) return st.rank[1];
  std::vector<double> held(c.num_params + 1, 0.0);
  double farthest = 0.0;
  int chosen = 0;
  int first_unused = 0;
  for (int j = 1; j <= st.candidates; j++) {
    const int s = st.rank[j];
    if (st.used[s]) continue;
    if (first_unused == 0) first_unused = s;
    for (int p = 1; p <= c.num_params; p++) held[p] = sets.values[p][s];
    for (int t = 1; t <= st.recorded; t++) {
      const double d = normalised_distance_sq(c, held.data(), st.trail, t);
      if (d > farthest) {
        farthest = d;
        chosen = s;
      }
    }
  }
  return chosen != 0 ? chosen : first_unused;
}

void write_search_lines(global_search &g, const sample_tables &sets, int r, int set, double total,
                        int runs, int total_calls) {
  std::FILE *f = g.record.get();
  std::fprintf(f, " Results of CT inversion run number %d --->\n\n", r);
  write_search_block(g, sets, set, total, false);
  std::fprintf(f, " Number of model runs for latest CT run   = %d\n", runs);
  std::fprintf(f, " Total number of model calls so far       = %d\n", total_calls);
  std::fprintf(f, "\n\n");
  std::fprintf(f, "\n\n");
}

void local_searches(global_search &g, const sample_tables &sets, const repulsion_settings &s) {
  pest_control &c = g.control;
  repulsion_state st;
  dvector totals(s.sets);
  for (int i = 1; i <= s.sets; i++) totals[i] = sets.objectives[0][i];
  st.rank = ivector(1, s.sets);
  indexx(s.sets, totals, st.rank);
  st.candidates = s.candidates;
  st.used.assign(s.sets + 1, false);
  st.capacity = s.trail_columns;
  st.trail = matrix(1, c.num_params, 1, st.capacity);
  std::fprintf(g.record.get(), "\n\n                   RESULTS OF CT OPTIMIZATION RUNS\n\n\n");
  int total_calls = s.sets;
  toolbox_case_files &f = g.case_files;
  for (int r = 1; r <= s.max_searches; r++) {
    const int set = choose_start(c, sets, st, r);
    if (set == 0) break;
    c.lambda_initial = g.lambda_from_file;
    use_set(c, sets, set);
    assert(st.recorded < st.capacity && "a start column for every candidate");
    const int column = ++st.recorded;
    for (int p = 1; p <= c.num_params; p++) st.trail[p][column] = c.params[p].value;
    st.used[set] = true;
    int runs = 0;
    g.last_status = slm_optimise_tr(local_search_argc(g), g.argv, c, f.names, f.rec.get(),
                                    f.sen.get(), f.mtt.get(), f.par.get(), g.templates,
                                    g.instructions, st.trail, st.capacity, &st.recorded, &runs);
    total_calls += runs;
    const double total = search_total(c, g.last_status);
    write_search_lines(g, sets, r, set, total, runs, total_calls);
    note_local_search(g, r, total, s.negligible);
    if (g.without_improvement == s.max_without) break;
  }
}

void write_report(global_search &g) {
  std::FILE *f = g.record.get();
  std::fprintf(f, "\n\n\n\n                   RESULTS OF GLOBAL SEARCH PROCESS\n\n");
  std::fprintf(f, "The global search process yielded a total objective function value of %lf\n",
               g.best_total);
  std::fprintf(f, "This value was obtained from inversion run number %d\n\n", g.best_search);
}

}  // namespace

int trajectory_repulsion_main(int argc, char **argv) {
  global_search g;
  g.argc = argc;
  g.argv = argv;
  const int status = start_global_search(g, repulsion_texts);
  if (status != 0) return status;
  repulsion_settings s;
  if (!open_seed_file(g, "seed mode") || !read_settings(g, s)) {
    close_global_search(g);
    return 1;
  }
  g.seed_state_at_start = g.seed_state;
  sample_tables sets(g.control, s.sets);
  if (!evaluate_sets(g, sets, s)) {
    close_global_search(g);
    return 1;
  }
  local_searches(g, sets, s);
  write_report(g);
  return close_global_search(g);
}

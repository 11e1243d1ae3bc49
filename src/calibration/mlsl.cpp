// Multilevel single-linkage global search of the toolbox: in each iteration
// random sets evaluated by one model run each, the ranking of all sets drawn
// so far, and local searches from the best of them that have no better set
// within the critical distance and are not near an earlier search's end or
// start; repeated minima are not counted, and five rules end the search.
// Exports: mlsl_main, mlsl_critical_distance, mlsl_bayesian_stop.
#include <climits>
#include <cmath>
#include <cstdio>
#include <vector>

#include "calibration/calibration.h"
#include "calibration/global_search.h"

namespace {

constexpr double same_start = 1e-8;      // distance of a start from an earlier start
constexpr double same_minimum = 1e-6;    // distance of an end point from an earlier one
// Larger than a usual total, so the first search that gives a number replaces it; a failed search,
// with its infinite total, does not.
constexpr double no_search_yet = 1e300;  // iteration best before its first local search

const search_texts mlsl_texts = {
    {"\nUsing the Multi Level Single Linkage (MLSL) stochastic global optimization method,\n",
     "as implemented directly in TOLVA, to calibrate the current TOLVA model.\n",
     "MLSL uses the (Secant) Levenberg-Marquardt local search method,\n",
     "as implemented directly in TOLVA, for local search.\n\n"},
    "mlsl.in",
    "slm_qtp_mlsl.rec",
    "slm_qtp_ms2"};

// Why the search stopped.
enum stop_reason {
  still_going = 0,
  searches_without_improvement = 1,
  search_limit = 2,
  bayesian_rule = 3,
  iteration_limit = 4,
  iterations_without_improvement = 5
};

// The items of "mlsl.in" after the four that go into the control record.
struct mlsl_settings {
  int max_iterations = 0;          // item 7
  int max_searches = 0;            // item 8
  int max_without = 0;             // item 9: local searches without improvement
  int max_iterations_without = 0;  // item 10: iterations without improvement
  double negligible = 0.0;         // item 11
  int trail_columns = 0;           // of the trajectory table
};

// The run's whole memory, sized once from the settings. The sets need sample size times iterations
// columns, so 20 sets in up to 5 iterations take 100. Sets of earlier iterations stay, because
// every iteration ranks all of them again.
struct mlsl_state {
  // Must stay declared ahead of the two trail matrices: members are initialised in declaration
  // order and those take their width from it.
  int capacity = 0;        // trail columns
  sample_tables sets;      // every set drawn
  matrix end_points;       // [param][minimum]
  dvector end_totals;      // by minimum
  matrix start_points;     // [param][search]
  matrix trail;            // [param][column]
  matrix trail_objective;  // [1][column]
  int recorded = 0;        // trail columns in use
  int drawn = 0;           // D
  int iteration = 0;       // k
  int searches = 0;        // m
  int minima = 0;          // w, also the end points kept
  int total_calls = 0;
  double critical = 0.0;  // r_k
  double iteration_best = no_search_yet;
  // Lowest iteration best so far; no_best_yet marks that no iteration has set it.
  double iteration_record = no_best_yet;
  int iterations_without = 0;
  int reason = still_going;
  mlsl_state(const pest_control &c, const mlsl_settings &s)
      : capacity(s.trail_columns),
        sets(c, c.mlsl_sample_size * s.max_iterations),
        end_points(1, c.num_params, 1, s.max_searches),
        end_totals(s.max_searches),
        start_points(1, c.num_params, 1, s.max_searches),
        trail(1, c.num_params, 1, capacity),
        trail_objective(1, 1, 1, capacity) {}
};

// Reads strictly in file order and stops at the first bad item, whose message the reader has
// already printed. The first four items go straight into the control record.
bool read_settings(global_search &g, mlsl_settings &s) {
  item_reader &in = g.input;
  pest_control &c = g.control;
  const double any = 1e300;
  if (!in.integer(c.mlsl_sample_size, "sample size", 1) ||
      !in.real(c.mlsl_reduction, "reduction of the sample", 0.0, 1.0) ||
      !in.real(c.mlsl_sigma, "sigma", 0.0, any) ||
      !in.real(c.mlsl_min_distance, "minimum distance from an end point", 0.0, any))
    return false;
  // Takes the seed mode from the same input, so it has to stay between the minimum distance and
  // the random seed.
  if (!open_seed_file(g, "seed mode")) return false;
  if (!in.state(g.seed_state, "random seed") ||
      !in.integer(s.max_iterations, "maximum number of MLSL iterations", 1) ||
      !in.integer(s.max_searches, "maximum number of local searches", 1) ||
      !in.integer(s.max_without, "local searches with no improvement", 0) ||
      !in.integer(s.max_iterations_without, "MLSL iterations with no improvement", 0) ||
      !in.real(s.negligible, "negligible improvement fraction", 0.0, 1.0))
    return false;
  // The cast makes the product a long, so that where long is wider than int, 100000 sets times
  // 30000 iterations is compared as 3000000000 with INT_MAX. Past this check the int product that
  // sizes the sample tables fits.
  if (static_cast<long>(c.mlsl_sample_size) * s.max_iterations > INT_MAX) {
    raise_explained("Error: the file %s asks for more sets than can be held.\n",
                    mlsl_texts.input_file);
    return false;
  }
  return trail_columns(c, s.max_searches, mlsl_texts.input_file, &s.trail_columns);
}

void write_control_block(global_search &g, const mlsl_settings &s) {
  const pest_control &c = g.control;
  std::FILE *f = g.record.get();
  std::fprintf(f, "                        CT_MLSL CONTROL INFORMATION\n\n");
  std::fprintf(f, "Input unsigned long random seed                             : %u\n",
               g.seed_state_at_start);
  std::fprintf(f, "Uniform random sample size at step k                        : %d\n",
               c.mlsl_sample_size);
  std::fprintf(f, "Value for reduction of the sample                           : %lf\n",
               c.mlsl_reduction);
  std::fprintf(f, "Value for sigma                                             : %lf\n",
               c.mlsl_sigma);
  std::fprintf(f, "Maximum MLSL iterations to carry out                        : %d\n",
               s.max_iterations);
  std::fprintf(f, "Maximum number of local search inversions to carry out      : %d\n",
               s.max_searches);
  std::fprintf(f, "Maximum number of CT runs with no objective function improvement    : %d\n",
               s.max_without);
  std::fprintf(f,
               "Maximum number of MLSL iterations with no objective function improvement    : "
               "%d\n",
               s.max_iterations_without);
  std::fprintf(f, "Improvement fraction judged to be negligible                : %lf\n",
               s.negligible);
  std::fprintf(f, "Name of existing control file : %s\n\n", g.case_files.names.base.c_str());
}

// Euclidean distance of column ca of a from column cb of b, held form.
double distance(int num_params, double **a, int ca, double **b, int cb) {
  // Every parameter enters the sum, not only the adjustable ones, so tied values add to the
  // distance too. Differences of 3 and 4 in two parameters give 5.
  double sum = 0.0;
  for (int p = 1; p <= num_params; p++) sum += (a[p][ca] - b[p][cb]) * (a[p][ca] - b[p][cb]);
  return std::sqrt(sum);
}

// As distance(), but from the current values in the control record; local_search uses it right
// after the engine call to compare the search's end with the end points kept.
double distance_from_values(const pest_control &c, double **b, int cb) {
  double sum = 0.0;
  for (int p = 1; p <= c.num_params; p++)
    sum += (c.params[p].value - b[p][cb]) * (c.params[p].value - b[p][cb]);
  return std::sqrt(sum);
}

void copy_values(const pest_control &c, double **to, int column) {
  for (int p = 1; p <= c.num_params; p++) to[p][column] = c.params[p].value;
}

// The N sets of one iteration; false after a message on a bad seed.
bool sampling_phase(global_search &g, mlsl_state &st) {
  const int n = g.control.mlsl_sample_size;
  // The new sets go behind those of earlier iterations: with 20 per iteration, the third fills
  // columns 41 to 60. The callback acts for the first set only, so the heading is written once.
  const bool ok = sample_sets(g, st.sets, st.drawn + 1, n, "%lf\t", [&](int i, int) {
    if (i > 1) return;
    std::fprintf(g.record.get(), "\nSampling Phase: Iteration %d\n\n", st.iteration);
    write_set_header(g);
  });
  if (!ok) return false;
  // Raised only after the whole batch succeeded, since the ranking and the critical distance treat
  // columns 1 to drawn as evaluated.
  st.drawn += n;
  std::fprintf(g.record.get(), "\n");
  st.total_calls += n;
  return true;
}

// Ranks every set drawn; gives R, the size of the reduced sample.
int rank_sets(global_search &g, mlsl_state &st, ivector &rank) {
  const pest_control &c = g.control;
  std::FILE *f = g.record.get();
  dvector totals(st.drawn);
  for (int i = 1; i <= st.drawn; i++) totals[i] = st.sets.objectives[0][i];
  // Made anew in each iteration because the number of sets to rank has grown. After indexx,
  // rank[1] is the column of the lowest total, and failed sets with their infinite total come
  // last.
  rank = ivector(1, st.drawn);
  indexx(st.drawn, totals, rank);
  // The fraction applies to all sets drawn so far and is truncated: 20 sets at 0.33 give 6.
  int reduced = static_cast<int>(st.drawn * c.mlsl_reduction);
  if (reduced > st.drawn) reduced = st.drawn;
  // An empty reduced sample writes no table, and local_search_phase then starts no search in this
  // iteration.
  if (reduced < 1) return 0;
  std::fprintf(f, "Reduced Sample Set: Iteration %d\n\n", st.iteration);
  for (int p = 1; p <= c.num_params; p++)
    if (c.params[p].is_adjustable()) std::fprintf(f, "%s\t", c.params[p].name.c_str());
  std::fprintf(f, "Total\t\n");
  for (int j = 1; j <= reduced; j++) {
    const int s = rank[j];
    for (int p = 1; p <= c.num_params; p++)
      if (c.params[p].is_adjustable())
        std::fprintf(f, "%lf\t", c.params[p].linear(st.sets.values[p][s]));
    std::fprintf(f, "%lf\t\n", st.sets.objectives[0][s]);
  }
  return reduced;
}

// Rules 1 to 4: true when the set at rank j gets no local search.
bool no_search_from(global_search &g, const mlsl_state &st, const ivector &rank, int reduced,
                    int j) {
  // The ranks j and i number the reduced sample, and the messages print those; s is the column in
  // the sample tables. The critical distance must already be that of the current iteration.
  const pest_control &c = g.control;
  std::FILE *f = g.record.get();
  const int s = rank[j];
  const double total = st.sets.objectives[0][s];
  double **values = st.sets.values;
  bool skip = false;
  for (int i = 1; i <= reduced; i++) {
    if (i == j) continue;
    // Rule 1: a neighbour blocks this set only with a strictly lower total, so two close sets with
    // equal totals do not block each other.
    if (st.critical >= distance(c.num_params, values, s, values, rank[i]) &&
        total > st.sets.objectives[0][rank[i]]) {
      std::fprintf(f,
                   "No LS for vector %d of the reduced sample. It is within an alpha distance of "
                   "the vector %d with a lower obj. function value\n",
                   j, i);
      skip = true;
    }
  }
  // Each later rule is looked at only when the earlier ones found nothing;
  // a rule tells every point it matches.
  if (!skip) {
    for (int e = 1; e <= st.minima; e++) {
      // Rule 2: an end point within the critical distance blocks the set unless the set's own
      // total is as low as that minimum or lower.
      if (st.critical < distance(c.num_params, values, s, st.end_points, e) ||
          total <= st.end_totals[e])
        continue;
      std::fprintf(f,
                   "No LS for vector %d of the reduced sample. It is within an alpha distance of "
                   "a previous LS end point\n",
                   j);
      skip = true;
    }
  }
  if (!skip) {
    for (int e = 1; e <= st.minima; e++) {
      // Rule 3 uses the fixed distance of the input file and ignores the totals. A minimum
      // distance of 0 turns it off, as no distance is below 0.
      if (distance(c.num_params, values, s, st.end_points, e) >= c.mlsl_min_distance) continue;
      std::fprintf(f,
                   "No LS for vector %d of the reduced sample. It is within a distance %lf of a "
                   "previous LS end point\n",
                   j, c.mlsl_min_distance);
      skip = true;
    }
  }
  if (!skip) {
    // Rule 4 covers the starts of all searches, including those that failed or repeated a minimum.
    // Ranking all sets again brings a set already searched back in later iterations; its distance
    // of 0 to its own start stops it here.
    for (int e = 1; e <= st.searches; e++) {
      if (distance(c.num_params, values, s, st.start_points, e) >= same_start) continue;
      std::fprintf(f,
                   "No LS for vector %d of the reduced sample. It is too close to a previous LS "
                   "start point\n",
                   j);
      skip = true;
    }
  }
  return skip;
}

void write_search_report(global_search &g, const mlsl_state &st, int set, int first_column,
                         double total, int runs, bool failed, bool repeated) {
  const pest_control &c = g.control;
  std::FILE *f = g.record.get();
  // A failure is told ahead of a repeat. Only a new minimum is given a number, and local_search
  // has settled st.minima before this call, so it is the number of this one.
  if (failed)
    std::fprintf(f, "\n THIS LOCAL SEARCH ENDED ON AN ERROR AND GAVE NO LOCAL MINIMUM\n");
  else if (repeated)
    std::fprintf(f, "\n THIS LOCAL SEARCH DID NOT RESULT IN A NEW LOCAL MINIMUM\n");
  if (failed || repeated)
    std::fprintf(f, "\n Results of MLSL supervised local search which occured in step %d --->\n\n",
                 st.iteration);
  else
    std::fprintf(f,
                 "\n Results of MLSL supervised local search %d which occured in step %d --->\n\n",
                 st.minima, st.iteration);
  write_search_block(g, st.sets, set, total, true);
  std::fprintf(f, " Number of model runs for latest Local Search   = %d\n", runs);
  std::fprintf(f, " Total number of model calls so far       = %d\n", st.total_calls);
  std::fprintf(f, "\n\n");
  std::fprintf(f, "\n\n");
  if (failed || repeated) return;
  std::fprintf(f, "Upgrade vectors for Local Search %d which occured during step %d of MLSL\n\n",
               st.minima, st.iteration);
  // The columns from first_column to recorded belong to this search alone: its start, then what
  // the engine added.
  for (int t = first_column; t <= st.recorded; t++) {
    for (int p = 1; p <= c.num_params; p++)
      if (c.params[p].is_adjustable()) std::fprintf(f, "%lf\t", c.params[p].linear(st.trail[p][t]));
    std::fprintf(f, "%lf\t", st.trail_objective[1][t]);
    // The trail keeps the total only, so the column of each observation group is filled with the
    // no_best_yet mark.
    for (int k = 1; k <= c.num_obs_groups; k++) std::fprintf(f, "%lf\t", no_best_yet);
    std::fprintf(f, "\n");
  }
  std::fprintf(f, "\n\n");
}

// One local search from `set`, the set at rank j; gives its total.
double local_search(global_search &g, mlsl_state &st, int j, int set) {
  pest_control &c = g.control;
  std::fprintf(g.record.get(),
               "\nA LS will be performed from vector %d of the reduced sample in iteration %d\n", j,
               st.iteration);
  st.searches++;
  // Counted in advance, so the new minimum would be number st.minima and the earlier ones are
  // those below it; taken back further down if the search gives no new one.
  st.minima++;
  // Each search starts from the lambda of the control file, whatever value an earlier search left
  // in the control record.
  c.lambda_initial = g.lambda_from_file;
  // Has to come before both copies, which read the current values: they record the start for rule
  // 4 and as the first trail column.
  use_set(c, st.sets, set);
  copy_values(c, st.start_points, st.searches);
  const int first_column = ++st.recorded;
  copy_values(c, st.trail, first_column);
  // The set's own objective, until the search's first run gives it again.
  st.trail_objective[1][first_column] = st.sets.objectives[0][set];
  int runs = 0;
  toolbox_case_files &f = g.case_files;
  // The engine works on the control record in place and moves st.recorded on as it adds trail
  // columns. The final values are therefore read from c after the call.
  g.last_status = slm_optimise_mlsl(
      local_search_argc(g), g.argv, c, f.names, f.rec.get(), f.sen.get(), f.mtt.get(), f.par.get(),
      g.templates, g.instructions, st.trail, st.trail_objective, st.capacity, &st.recorded, &runs);
  st.total_calls += runs;
  const double total = search_total(c, g.last_status);
  // search_total gives infinity for a failed search, so a finite total is the mark of a usable end
  // point.
  const bool failed = !std::isfinite(total);
  bool repeated = false;
  // Compares with the end points kept so far and stops at the first match. The first search has
  // nothing to compare with, as st.minima is then 1.
  for (int e = 1; e < st.minima && !failed && !repeated; e++)
    repeated = distance_from_values(c, st.end_points, e) < same_minimum;
  if (failed || repeated) {
    // The next search reuses this slot: with 3 minima kept, the count went to 4 and now returns to
    // 3. The search still counts in st.searches, and its start stays recorded.
    st.minima--;  // no new minimum: the end point is not kept
  } else {
    copy_values(c, st.end_points, st.minima);
    st.end_totals[st.minima] = total;
  }
  write_search_report(g, st, set, first_column, total, runs, failed, repeated);
  return total;
}

void local_search_phase(global_search &g, mlsl_state &st, const mlsl_settings &s,
                        const ivector &rank, int reduced) {
  // Reset for every iteration, so that an iteration without a local search reaches end_iteration
  // with 1e300 and shows no improvement.
  st.iteration_best = no_search_yet;
  // Goes from the best set to the worst. The rules are asked again before each set because a
  // search just finished may have added an end point that blocks the next ones.
  for (int j = 1; j <= reduced; j++) {
    if (no_search_from(g, st, rank, reduced, j)) continue;
    const double total = local_search(g, st, j, rank[j]);
    if (total < st.iteration_best) st.iteration_best = total;
    // Updates the overall best and the count without improvement that the next test reads, so it
    // must come first.
    note_local_search(g, st.searches, total, s.negligible);
    if (g.without_improvement == s.max_without) {
      st.reason = searches_without_improvement;
      return;
    }
    // Also keeps the start points within their matrix, which has max_searches columns.
    if (st.searches >= s.max_searches) {
      st.reason = search_limit;
      return;
    }
  }
}

// The iteration's improvement count and the rules that end the search.
void end_iteration(global_search &g, mlsl_state &st, const mlsl_settings &s) {
  // An exact comparison is right here, as the record holds the very constant until it is first
  // set.
  if (st.iteration_record == no_best_yet) {
    // The first iteration with a local search sets the record; until then
    // an iteration after the first counts as one without improvement.
    if (st.searches >= 1) {
      st.iteration_record = g.best_total;
      st.iterations_without = 0;
    } else if (st.iteration > 1) {
      st.iterations_without++;
    }
  } else {
    // With a record of 100 and a negligible fraction of 0.01, an iteration must get below 99 to
    // count as an improvement. One that reaches 99.5 adds to the count but still becomes the new
    // record below, so the next limit is 98.505.
    if (st.iteration_best < (1.0 - s.negligible) * st.iteration_record)
      st.iterations_without = 0;
    else
      st.iterations_without++;
    if (st.iteration_best < st.iteration_record) st.iteration_record = st.iteration_best;
  }
  // The count rises by at most one per iteration, so equality cannot be jumped over. A limit of 0
  // is met at the end of the first iteration. The return keeps this reason from being replaced by
  // the rules below.
  if (st.iterations_without == s.max_iterations_without) {
    st.reason = iterations_without_improvement;
    return;
  }
  // These two tests run even if the local search phase has set a reason, and a later one replaces
  // an earlier one: in the last allowed iteration the report names the iteration limit.
  if (mlsl_bayesian_stop(st.drawn * g.control.mlsl_reduction, st.minima)) st.reason = bayesian_rule;
  // Bounds the loop in iterate() and with it the columns of the sample tables, which were sized
  // for max_iterations.
  if (st.iteration >= s.max_iterations) st.reason = iteration_limit;
}

void write_report(global_search &g, const mlsl_state &st, const mlsl_settings &s) {
  std::FILE *f = g.record.get();
  std::fprintf(f, "\n\n\n\n                   RESULTS OF GLOBAL SEARCH PROCESS\n\n");
  std::fprintf(f, "Actual number of local searches performed is: %d\n", st.searches);
  std::fprintf(f, "The number of local searches that yielded distinct local minima: %d\n",
               st.minima);
  std::fprintf(f, "The number of MLSL iterations is: %d\n", st.iteration);
  std::fprintf(f, "The global search process yielded a total objective function value of %lf\n",
               g.best_total);
  std::fprintf(f, "This value was obtained from reported inversion run number %d\n\n",
               g.best_search);
  std::fprintf(f, "Total model calls    = %d\n", st.total_calls);
  // Reports the one reason left in st.reason; iterate() returns true only once a reason is set, so
  // the default stands for the iterations without improvement.
  switch (st.reason) {
    case searches_without_improvement:
      std::fprintf(f,
                   "Stopped because there have been %d actual local searches with no objective "
                   "function improvement.\n\n",
                   g.without_improvement);
      break;
    case search_limit:
      std::fprintf(f,
                   "Stopped because there have been %d local searches, the maximum set with "
                   "input.\n\n",
                   st.searches);
      break;
    case bayesian_rule:
      std::fprintf(f, "Stopped because Bayesian stopping criteria were satisfied.\n\n");
      break;
    case iteration_limit:
      std::fprintf(f,
                   "Stopped because the maximum MLSL iterations, %d, to carry out were carried "
                   "out\n\n",
                   s.max_iterations);
      break;
    default:
      std::fprintf(f,
                   "Stopped because there have been %d MLSL iterations with no objective function "
                   "improvement.\n\n",
                   st.iterations_without);
      break;
  }
}

// The iterations until a rule ends them; false after a message on a bad seed.
bool iterate(global_search &g, mlsl_state &st, const mlsl_settings &s) {
  // The order matters: the ranking and the critical distance both cover the sets just drawn, and
  // the searches need both. The loop has no condition of its own and relies on end_iteration to
  // set a reason.
  for (st.iteration = 1;; st.iteration++) {
    if (!sampling_phase(g, st)) return false;
    ivector rank;
    const int reduced = rank_sets(g, st, rank);
    mlsl_critical_distance(g.control, st.drawn, &st.critical);
    std::fprintf(g.record.get(), "\n\nFor iteration %d, alpha equals %lf\n\n", st.iteration,
                 st.critical);
    local_search_phase(g, st, s, rank, reduced);
    end_iteration(g, st, s);
    if (st.reason != still_going) return true;
  }
}

}  // namespace

bool mlsl_bayesian_stop(double q, int w) {
  const double found = w;
  // The first test keeps the divisor positive. For w = 3 and Q = 29 the estimate is 3 * 28 / 24 =
  // 3.5, just within the half allowed, so the search stops; at Q = 28 it is about 3.52 and goes
  // on. With no minimum found, any Q above 2 satisfies the rule.
  return q > found + 2.0 && found + 0.5 >= found * (q - 1.0) / (q - found - 2.0);
}

int mlsl_critical_distance(const pest_control &control, int drawn, double *r_k) {
  // Parameters whose bounds are equal span no volume and add no dimension.
  int n = 0;
  double volume = 1.0;
  for (int i = 1; i <= control.num_params; i++) {
    const pest_param &p = control.params[i];
    if (!p.is_adjustable() || p.upper_bound == p.lower_bound) continue;
    n++;
    volume *= p.upper_bound - p.lower_bound;
  }
  *r_k = 0.0;
  // Leaves the distance at 0 when there is no box to measure or fewer than two sets; rules 1 and 2
  // can then match only points that coincide.
  if (n == 0 || drawn < 2) return 0;
  const double pi = 4.0 * std::atan(1.0);
  // gamma_ln works on the logarithm, hence the exp. The division is in floating point, so n = 3
  // gives the argument 2.5 and not 2.
  const double gamma = std::exp(gamma_ln(1.0 + n / 2.0));
  // The distance shrinks as sets accumulate, because ln(D) / D falls from D = 3 on. For n = 2, a
  // volume of 4 and sigma 4, it is about 0.484 at 100 sets and 0.367 at 200, so later iterations
  // let sets closer together start searches.
  const double d = drawn;
  *r_k = (1.0 / std::sqrt(pi)) *
         std::pow(gamma * volume * control.mlsl_sigma * std::log(d) / d, 1.0 / n);
  return 0;
}

int mlsl_main(int argc, char **argv) {
  global_search g;
  g.argc = argc;
  g.argv = argv;
  // A failed start-up returns its status directly; from here on every way out passes through
  // close_global_search.
  const int status = start_global_search(g, mlsl_texts);
  if (status != 0) return status;
  mlsl_settings s;
  if (!read_settings(g, s)) {
    close_global_search(g);
    return 1;
  }
  // Kept before the first draw, since the chain moves seed_state on; the control block prints this
  // copy.
  g.seed_state_at_start = g.seed_state;
  // Built only after the settings are read and checked, because its tables take their sizes from
  // them.
  mlsl_state st(g.control, s);
  write_control_block(g, s);
  // A bad seed ends the program with 1 and without the closing report; what the finished
  // iterations wrote stays in the record file.
  if (!iterate(g, st, s)) {
    close_global_search(g);
    return 1;
  }
  write_report(g, st, s);
  return close_global_search(g);
}

// The shuffled complex evolution search: sceua with its initial population,
// shuffling loops and stopping tests, the evolution of one complex and its
// simplex steps, the population statistics, the reduction of the complexes,
// the objective of a point and the log "sce_log_file.txt".
#include "calibration/sce.h"

#include <cmath>
#include <cstdio>

#include "calibration/objective.h"

namespace {

constexpr double start_min_cost = 99999999.0;
constexpr double converged_range = 0.001;  // normalised geometric range of a converged population
constexpr double variance_floor = 1e-20;
constexpr int history = 20;          // slots of the criterion history
constexpr int first_row_values = 8;  // values of the first output row

void copy_point(const double *from, double *to, int n) {
  for (int i = 1; i <= n; ++i) to[i] = from[i];
}

// Up to 8 values go on the first row in the caller's format; the rest share a second row, with 3
// decimals whatever that format is. 10 values give rows of 8 and 2.
void print_output_values(std::FILE *f, const double *v, int n, const char *format) {
  const int first = n < first_row_values ? n : first_row_values;
  for (int i = 1; i <= first; ++i) std::fprintf(f, format, v[i]);
  std::fprintf(f, "\n");
  if (n <= first_row_values) return;
  for (int i = first_row_values + 1; i <= n; ++i) std::fprintf(f, "%10.3lf ", v[i]);
  std::fprintf(f, "\n");
}

void log_line(sce_record &rec, int counter, double cost, double min_cost, const double *point) {
  std::FILE *f = rec.log_file.file;
  std::fprintf(f, "%-5d  %9.4lf %9.4lf  : ", counter, cost, min_cost);
  for (int i = 1; i <= rec.num_params; ++i) std::fprintf(f, " %le", point[i]);
  std::fprintf(f, "\n");
}

// Positions of the sub-complex, drawn with a trapezoidal probability that
// favours the better points, then sorted.
void choose_subcomplex(sce_record &rec, sce_tables &t) {
  const int npg = rec.NPG, nps = rec.NPS;
  if (nps == npg) {
    for (int j = 1; j <= nps; ++j) t.lcs[j] = j;
    return;
  }
  const double a = npg + 0.5;
  for (int j = 1; j <= nps; ++j) {
    bool repeated;
    do {
      const double u = sce_uniform_random(rec);
      // Inverts a probability that falls linearly with the rank. With NPG 7, a is 7.5: u = 0 gives
      // position 1, u = 0.5 gives 1 + int(7.5 - 5.32) = 3. Position 1 has a chance of 1/4,
      // position 7 of 1/28. The cap below catches a u so near 1 that rounding would give 8.
      int pos = 1 + static_cast<int>(a - std::sqrt(a * a - npg * (npg + 1.0) * u));
      if (pos > npg) pos = npg;
      t.lcs[j] = pos;
      repeated = false;
      for (int k = 1; k < j; ++k) repeated = repeated || t.lcs[k] == pos;
    } while (repeated);
  }
  // The complex is in cost order, so sorted positions put the best point first and the worst last,
  // as sce_simplex_step expects.
  sce_sort_ints(nps, t.lcs);
}

// Evaluates a trial point of a simplex step and logs it.
double try_point(sce_record &rec, double *point, int *counter, double *min_cost) {
  const double f = sce_objective(rec, point);
  if (f < *min_cost) *min_cost = f;
  sce_log_point(rec, counter, f, *min_cost, point);
  if (rec.log_file.is_open()) std::fflush(rec.log_file.file);
  return f;
}

void write_loop_report(sce_record &rec, sce_tables &t, int nloop, int counter, int npt,
                       double gnrng) {
  std::FILE *f = rec.output.file;
  if (f == nullptr) return;
  std::fprintf(f, "%5d %5d   %5d %10.3lf %10.3lf %10.3lf\n", nloop, counter, rec.NGS, t.xf[1],
               t.xf[npt], gnrng);
  print_output_values(f, rec.bestx, rec.num_params, "%10.3lf ");
  if (rec.print_population == 1) {
    std::fprintf(f, " POPULATION AT LOOP %d\n", nloop);
    for (int p = 1; p <= npt; ++p) {
      std::fprintf(f, "%10.5lf ", t.xf[p]);
      print_output_values(f, t.x[p], rec.num_params, "%10.5lf ");
    }
  }
  std::fflush(f);
}

// One shuffling loop's stopping tests after its report; true to stop.
bool loop_stops(sce_record &rec, sce_tables &t, int nloop, int counter, double bestf, double gnrng,
                int converged) {
  // Tested between loops, so a loop under way is finished and the counter can pass the limit.
  if (counter >= rec.max_trials) {
    std::printf(" *** OPTIMIZATION SEARCH TERMINATED BECAUSE THE LIMIT ON THE\n");
    std::printf(" MAXIMUM NUMBER OF TRIALS %d EXCEEDED.  SEARCH WAS STOPPED AT\n", rec.max_trials);
    std::printf(" SUB-COMPLEX %d OF COMPLEX %d IN SHUFFLING LOOP %d ***\n", 0, rec.NGS + 1, nloop);
    return true;
  }
  std::FILE *out = rec.output.file;
  t.criter[history] = bestf;
  // Loop kstop + 1 is the first with a value kstop loops old. With kstop 5, loop 6 compares slot
  // 20 with slot 15, which holds the best cost of loop 1.
  if (nloop >= rec.kstop + 1) {
    const double h = t.criter[history - rec.kstop];
    // Relative to the mean of the two: 10 and 9.9 give 0.1 / 9.95, about 0.01, which stops the
    // search if min_change is 0.02. Two zeros give a NaN, the comparison is false and the search
    // goes on.
    const double change = std::fabs(h - bestf) / (0.5 * std::fabs(h + bestf));
    if (rec.min_change > change) {
      if (out != nullptr) {
        std::fprintf(out, " *** OPTIMIZATION TERMINATED BECAUSE THE CRITERION VALUE HAS NOT\n");
        std::fprintf(out, " CHANGED %5.2lf PERCENT IN %5d SHUFFLING LOOPS ***\n",
                     100.0 * rec.min_change, rec.kstop);
      }
      return true;
    }
  }
  for (int i = 1; i < history; ++i) t.criter[i] = t.criter[i + 1];
  if (converged) {
    if (out != nullptr) {
      std::fprintf(out, " *** OPTIMIZATION TERMINATED BECAUSE THE POPULATION HAS CONVERGED INTO\n");
      std::fprintf(out, "    %5.2lf PERCENT OF THE FEASIBLE SPACE ***\n", 100.0 * gnrng);
    }
    return true;
  }
  return false;
}

// Random rows are lower + r (upper - lower) with a uniform r, as the spread is 1 and the focal
// point is the lower bound: bounds 2 and 6 with r = 0.25 give 3. Logging waits until the
// population is complete.
void initial_population(sce_record &rec, sce_tables &t, int npt) {
  for (int p = 1; p <= npt; ++p) {
    if (p == 1 && rec.start_from_initial == 1)
      copy_point(rec.initial, t.x[p], rec.num_params);
    else
      sce_random_point(rec, 1, t.x[p], t.unit, rec.lower);
    t.xf[p] = sce_objective(rec, t.x[p]);
  }
}

}  // namespace

sce_tables::~sce_tables() {
  free_matrix(&x);
  free_matrix(&cx);
  free_matrix(&s);
  free_matrix(&wk);
  for (double **v : {&xf, &cf, &sf, &range, &norm_std, &unit, &ce, &snew, &wf}) free_vector(v);
  free_vector(&lcs);
  free_vector(&iwk);
}

// Sized for the first population, which is the largest, since the search can drop complexes but
// adds none. The work tables wk, wf and iwk take npt rows because they sort the population as well
// as a complex.
bool sce_tables::allocate(int npt, int npg, int nps, int n) {
  npt_max = npt;
  alloc_matrix_named(npt, n, &x, "x");
  alloc_matrix_named(npg, n, &cx, "cx");
  alloc_matrix_named(nps, n, &s, "s");
  alloc_matrix_named(npt, n, &wk, "wk");
  alloc_vector_named(&xf, npt, "x");
  alloc_vector_named(&cf, npg, "cx");
  alloc_vector_named(&sf, nps, "s");
  alloc_vector_named(&wf, npt, "wk");
  alloc_ivector_named(&lcs, nps, "lcs");
  alloc_ivector_named(&iwk, npt, "iwk");
  alloc_vector_named(&range, n, "range");
  alloc_vector_named(&norm_std, n, "norm_std");
  alloc_vector_named(&unit, n, "unit");
  alloc_vector_named(&ce, n, "ce");
  alloc_vector_named(&snew, n, "snew");
  if (x == nullptr || cx == nullptr || s == nullptr || wk == nullptr || xf == nullptr ||
      cf == nullptr || sf == nullptr || wf == nullptr || lcs == nullptr || iwk == nullptr ||
      range == nullptr || norm_std == nullptr || unit == nullptr || ce == nullptr ||
      snew == nullptr)
    return false;
  for (int i = 0; i <= n; ++i) unit[i] = 1.0;
  return true;
}

double sce_objective(sce_record &rec, double *point) {
  if (rec.objective == nullptr) return stat_failure;
  const double cost = rec.objective(rec.replace_list_path, rec.project_path, point, rec.evaluator,
                                    rec.num_params, "temp");
  if (rec.evaluator != nullptr)
    rec.evaluator->record_results(global_run_control.process_index,
                                  global_run_control.sampling_process_count);
  // The search minimises, so the sign is dropped: -0.8 ranks as 0.8, and 0 is the best possible
  // cost.
  return std::fabs(cost);
}

// The counter counts evaluations whether or not the log can be written.
void sce_log_point(sce_record &rec, int *counter, double cost, double min_cost,
                   const double *point) {
  if (rec.log_file.is_open()) log_line(rec, *counter, cost, min_cost, point);
  ++*counter;
}

void sce_log_population(sce_record &rec, int npt, int, const double *xf, double *min_cost,
                        double **x, int *counter) {
  if (!rec.log_file.is_open() && !rec.log_unavailable) {
    if (rec.log_file.open("sce_log_file.txt", "w")) {
      std::fprintf(rec.log_file.file, "Sim No.   Cost     Minimum Cost:  Parameter Values\n");
    } else {
      std::printf("Error: unable to open the log file.\n");
      rec.log_unavailable = 1;
    }
  }
  // The minimum of the whole population is found first, so its log lines all show the same value.
  for (int p = 1; p <= npt; ++p)
    if (xf[p] < *min_cost) *min_cost = xf[p];
  for (int p = 1; p <= npt; ++p) sce_log_point(rec, counter, xf[p], *min_cost, x[p]);
  if (rec.log_file.is_open()) std::fflush(rec.log_file.file);
}

// gnrng is the geometric mean of the parameters' ranges as fractions of their bounds. Fractions
// 0.004 and 0.0001 give about 0.00063, which counts as converged although one is above 0.001.
void sce_param_stats(sce_record &rec, int npt, double **x, double *norm_std, const double *range,
                     double *gnrng, int *converged) {
  const int n = rec.num_params;
  double log_sum = 0.0;
  for (int i = 1; i <= n; ++i) {
    double hi = -1e20, lo = 1e20, sum = 0.0, sum_sq = 0.0;
    for (int p = 1; p <= npt; ++p) {
      const double v = x[p][i];
      if (v > hi) hi = v;
      if (v < lo) lo = v;
      sum += v;
      sum_sq += v * v;
    }
    const double mean = sum / npt;
    double variance = sum_sq / npt - mean * mean;
    // Rounding can make the variance of nearly equal values zero or negative. The floor keeps the
    // root defined and the spread above 0; the negated test catches a NaN too.
    if (!(variance > variance_floor)) variance = variance_floor;
    norm_std[i] = std::sqrt(variance) / range[i];
    log_sum += std::log((hi - lo) / range[i] + 1e-20);
  }
  *gnrng = std::exp(log_sum / n);
  *converged = *gnrng <= converged_range ? 1 : 0;
}

// Replaces the worst point of a sub-complex in cost order, after one to three evaluations:
// reflection, contraction, then a random point. min_cost is a copy, so the caller has to store the
// result.
double sce_simplex_step(sce_record &rec, sce_tables &t, int *counter, double min_cost) {
  const int n = rec.NPS, np = rec.num_params;
  double *sb = t.s[1], *sw = t.s[n];
  const double fw = t.sf[n];
  // Centroid of every point but the worst.
  double *ce = t.ce, *snew = t.snew;
  for (int i = 1; i <= np; ++i) {
    double sum = 0.0;
    for (int p = 1; p < n; ++p) sum += t.s[p][i];
    ce[i] = sum / (n - 1);
  }
  // Mirrors the worst point in the centroid: centroid 4 and worst 1 give 7. The contraction
  // further down lands halfway between those two, at 2.5.
  for (int i = 1; i <= np; ++i) snew[i] = 2.0 * ce[i] - sw[i];
  bool out = false;
  for (int i = 1; i <= np; ++i) out = out || snew[i] < rec.lower[i] || snew[i] > rec.upper[i];
  // Keeps the model from being run outside the bounds. The Gaussian draw is centred on the best
  // point; norm_std is a fraction of the range, which sce_random_point multiplies back.
  if (out) sce_random_point(rec, 2, snew, t.norm_std, sb);
  double fnew = try_point(rec, snew, counter, &min_cost);
  if (fnew > fw) {
    for (int i = 1; i <= np; ++i) snew[i] = ce[i] - 0.5 * (ce[i] - sw[i]);
    fnew = try_point(rec, snew, counter, &min_cost);
  }
  if (fnew > fw) {
    sce_random_point(rec, 2, snew, t.norm_std, sb);
    fnew = try_point(rec, snew, counter, &min_cost);
  }
  // sw points into t.s, so this overwrites the worst row. The random point is taken even if it is
  // worse than the old one.
  copy_point(snew, sw, np);
  t.sf[n] = fnew;
  return min_cost;
}

// Works on a copy of every NGS-th row from k: with 2 complexes, k = 1 takes rows 1, 3, 5 and so
// on. Dealt from a sorted population, a complex gets good and bad points and is itself in cost
// order.
void sce_evolve_complex(sce_record &rec, int k, sce_tables &t, int *counter, double *min_cost) {
  const int np = rec.num_params;
  for (int j = 1; j <= rec.NPG; ++j) {
    const int p = k + (j - 1) * rec.NGS;
    copy_point(t.x[p], t.cx[j], np);
    t.cf[j] = t.xf[p];
  }
  for (int step = 1; step <= rec.NSPL; ++step) {
    choose_subcomplex(rec, t);
    for (int j = 1; j <= rec.NPS; ++j) {
      copy_point(t.cx[t.lcs[j]], t.s[j], np);
      t.sf[j] = t.cf[t.lcs[j]];
    }
    *min_cost = sce_simplex_step(rec, t, counter, *min_cost);
    for (int j = 1; j <= rec.NPS; ++j) {
      copy_point(t.s[j], t.cx[t.lcs[j]], np);
      t.cf[t.lcs[j]] = t.sf[j];
    }
    // The next draw treats positions as ranks, so the complex has to be sorted again.
    sce_sort_points(rec, rec.NPG, np, t.cx, t.cf, t);
  }
  for (int j = 1; j <= rec.NPG; ++j) {
    const int p = k + (j - 1) * rec.NGS;
    copy_point(t.cx[j], t.x[p], np);
    t.xf[p] = t.cf[j];
  }
}

// Drops complex g and closes the gaps. With g = 3, rows 1, 2, 4, 5, 7, 8 become 1 to 6, still in
// cost order. The detour through wk matters: moving in place, complex 1 would overwrite row 5
// before complex 2 had read it.
void sce_reduce_complexes(sce_record &rec, sce_tables &t, int g) {
  const int np = rec.num_params;
  for (int c = 1; c <= g - 1; ++c)
    for (int j = 1; j <= rec.NPG; ++j) {
      const int to = (j - 1) * (g - 1) + c, from = (j - 1) * g + c;
      copy_point(t.x[from], t.wk[to], np);
      t.wf[to] = t.xf[from];
    }
  const int npt = rec.NPG * (g - 1);
  for (int p = 1; p <= npt; ++p) {
    copy_point(t.wk[p], t.x[p], np);
    t.xf[p] = t.wf[p];
  }
}

// Returns -1 when it refuses to start, otherwise the counter, and leaves the best point in
// rec.bestx.
int sceua(sce_record &rec) {
  if (!rec.setup_ok) {
    std::printf("Error: unable to successufully setup SCE-UA. Unable to run.\n");
    return -1;
  }
  std::printf(" ENTER THE SCEUA SUBROUTINE --- \n");
  if (rec.output.is_open())
    std::fprintf(rec.output.file, "ENTER THE SHUFFLED COMPLEX EVOLUTION GLOBAL SEARCH\n");
  double min_cost = start_min_cost;
  // A word of 0 or less makes sce_uniform_random refill its shuffle table, so nothing of an
  // earlier search carries over.
  rec.seed_word = -std::labs(static_cast<long>(rec.seed));
  // A seeded search repeats itself, in this process as in a new one.
  sce_reset_gauss();
  std::printf(" ***  Evolution Loop Number %d\n", 0);
  int npt = rec.NGS * rec.NPG;
  if (rec.max_trials < npt) {
    std::printf(
        "Error: maximum number of function calls is less than the number of points in the "
        "initial population\n");
    std::printf("Increase the number of function calls to at least %d\n", npt);
    return -1;
  }
  const int np = rec.num_params;
  sce_tables t;
  if (!t.allocate(npt, rec.NPG, rec.NPS, np)) return -1;
  for (int i = 1; i <= np; ++i) t.range[i] = rec.upper[i] - rec.lower[i];

  initial_population(rec, t, npt);
  // The number the next logged point gets: after a population of 14 it stands at 15.
  int counter = 1;
  sce_log_population(rec, npt, np, t.xf, &min_cost, t.x, &counter);
  sce_sort_points(rec, npt, np, t.x, t.xf, t);
  copy_point(t.x[1], rec.bestx, np);
  double gnrng = 0.0;
  int converged = 0;
  // norm_std must be filled before the first loop, whose random points use it.
  sce_param_stats(rec, npt, t.x, t.norm_std, t.range, &gnrng, &converged);

  if (counter < rec.max_trials && !converged) {
    for (int nloop = 1;; ++nloop) {
      std::printf(" ***  Evolution Loop Number %d\n", nloop);
      for (int k = 1; k <= rec.NGS; ++k) sce_evolve_complex(rec, k, t, &counter, &min_cost);
      sce_sort_points(rec, npt, np, t.x, t.xf, t);
      copy_point(t.x[1], rec.bestx, np);
      sce_param_stats(rec, npt, t.x, t.norm_std, t.range, &gnrng, &converged);
      write_loop_report(rec, t, nloop, counter, npt, gnrng);
      if (loop_stops(rec, t, nloop, counter, t.xf[1], gnrng, converged)) break;
      // One complex goes per loop until min_complexes is reached: from 4 with a minimum of 2, loop
      // 2 runs with 3 and loop 3 with 2. NGS may change only after the reduction, which needs the
      // old number.
      if (rec.min_complexes < rec.NGS) {
        sce_reduce_complexes(rec, t, rec.NGS);
        rec.NGS -= 1;
        npt = rec.NPG * rec.NGS;
      }
    }
  }

  if (rec.output.is_open()) {
    std::FILE *f = rec.output.file;
    std::fprintf(f, " *** PRINT THE FINAL PARAMETER ESTIMATE AND ITS CRITERION VALUE ***\n");
    // Row 1 is still the best point: sorting put it there and a reduction keeps it.
    std::fprintf(f, "%lf ", t.xf[1]);
    for (int i = 1; i <= np; ++i) std::fprintf(f, "%le ", rec.bestx[i]);
    std::fprintf(f, "\n");
    std::fflush(f);
  }
  return counter;
}

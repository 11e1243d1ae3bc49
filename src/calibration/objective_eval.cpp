// The objective evaluator of the SCE and Monte Carlo calibrations: the
// observation file, the cost (the objective), RMSE, log error, the maxima
// and the heteroscedastic maximum-likelihood estimator, the per-run event
// log "%d_obs.log" and the cost log "%d_cost.out".
// Exports objective_eval, sim_tables and the hmle_* pieces.
#include "calibration/objective.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr double weight_eps = 1e-6;    // weights up to this leave a value out
constexpr double missing_eps = 1e-16;  // simulated values below -missing_eps are missing
constexpr double lambda_low = 0.1;     // HMLE exponent bracket
constexpr double lambda_high = 3.0;
constexpr double lambda_tolerance = 1e-6;
// The two fractions add up to 1, which puts the interior points symmetrically in the bracket. That
// symmetry lets one point and its value be reused after each shrink.
constexpr double golden_low = 0.381966012;  // interior points of the golden section
constexpr double golden_high = 0.618033988;

// Zero is a valid simulated value, and so is a negative one no larger than rounding noise.
// Anything further below zero is missing, including the marker -999.99.
bool missing(double v) {
  return v < -missing_eps;
}

// Logarithm of a positive value; false for a value at or below 0.
bool safe_log(double v, double *out) {
  // Written as a negated comparison so that not-a-number is refused too.
  if (!(v > 0.0)) return false;
  *out = std::log(v);
  return true;
}

// Relative error where the observation allows it, else absolute.
double peak_error(double sim, double obs) {
  // Observed 10 and simulated 12 give 0.2; observed 0 and simulated 12 give 12, which avoids
  // dividing by zero.
  return obs > missing_eps ? (sim - obs) / obs : sim - obs;
}

double volume_error(double sim, double obs) {
  return obs > 0.0 ? (sim - obs) / obs : sim - obs;
}

void write_dashes(std::FILE *f, int n) {
  for (int i = 0; i < n; ++i) std::fputc('-', f);
  std::fputc('\n', f);
}

}  // namespace

// A table shorter than the observations yields the missing marker for the records beyond it, so
// the statistics see a missing value instead of reading past the end.
double sim_tables::at(const double *table, int k) const {
  return table != nullptr && k >= 1 && k <= entries ? table[k] : missing_sim;
}

objective_eval::~objective_eval() {
  free_vector(&obs_peak);
  free_vector(&obs_volume);
  free_vector(&peak_weight);
  free_vector(&volume_weight);
}

// Needs k within 1..num_events; the index is not checked here.
bool objective_eval::peak_weighted(int k) const {
  return peak_weight[k] > weight_eps;
}

bool objective_eval::volume_weighted(int k) const {
  return volume_weight[k] > weight_eps;
}

// Drops the earlier tables first, so it can be called again. num_events stays 0 until every record
// has been read, so after a failure the loops over events do nothing even if the tables are partly
// filled.
int objective_eval::read_observations(const char *path) {
  free_vector(&obs_peak);
  free_vector(&obs_volume);
  free_vector(&peak_weight);
  free_vector(&volume_weight);
  num_events = 0;
  guarded_file file;
  if (!file.open(path, "r")) return -1;
  std::vector<char> buffer(line_buffer_size);
  char *line = buffer.data();
  int count = 0;
  // One event a line: a count beyond the lines left is no size for the tables.
  if (read_line(line, file, line_buffer_size) <= 0 || next_whole(line, &count) != 1 || count <= 0 ||
      count > lines_left(file.file))
    return -1;
  alloc_vector_named(&obs_peak, count, "obs_peak");
  alloc_vector_named(&obs_volume, count, "obs_volume");
  alloc_vector_named(&peak_weight, count, "peak_weight");
  alloc_vector_named(&volume_weight, count, "volume_weight");
  if (obs_peak == nullptr || obs_volume == nullptr || peak_weight == nullptr ||
      volume_weight == nullptr)
    return -1;
  for (int k = 1; k <= count; ++k) {
    if (read_line(line, file, line_buffer_size) <= 0) return -1;
    double values[4];
    int read = 0;
    while (read < 4 && next_real(line, &values[read]) == 1) ++read;
    // Only a record with fewer than four numbers raises code 135; the other failures return -1
    // without raising it here.
    if (read < 4) {
      raise_error(135);
      return -1;
    }
    // The columns alternate: peak, its weight, volume, its weight.
    obs_peak[k] = values[0];
    peak_weight[k] = values[1];
    obs_volume[k] = values[2];
    volume_weight[k] = values[3];
  }
  num_events = count;
  return 1;
}

// Largest peaks and volumes are taken over all records, whatever their weights. With a largest
// peak of 50 and a largest volume of 200 the scale is 0.25, so a volume error of 8 counts like a
// peak error of 2.
double objective_eval::scale_ratio() {
  if (num_events <= 0) {
    scale = 1.0;
    return scale;
  }
  double max_q = -1.0, max_v = -1.0;
  for (int k = 1; k <= num_events; ++k) {
    if (obs_peak[k] > max_q) max_q = obs_peak[k];
    if (obs_volume[k] > max_v) max_v = obs_volume[k];
  }
  // Without a positive observed volume there is no ratio to put volumes on
  // the peak scale; they keep their own.
  scale = max_v > missing_eps ? max_q / max_v : 1.0;
  return scale;
}

// Sums the absolute weighted errors without averaging. A peak observed at 10, simulated at 12 with
// weight 1, adds 0.2; a volume observed at 100, simulated at 90 with weight 0.5, adds 0.05, for a
// cost of 0.25.
double objective_eval::cost(const sim_tables &sim, int process_index) {
  if (!sim.present()) return stat_failure;
  char name[32];
  std::snprintf(name, sizeof name, "%d_cost.out", process_index);
  guarded_file log;
  // The cost does not depend on its log: a log that does not open is skipped.
  std::FILE *f = log.open(name, "a") ? log.file : nullptr;
  double total = 0.0;
  int points = 0;
  for (int k = 1; k <= num_events; ++k) {
    if (peak_weighted(k)) {
      const double s = sim.peak(k);
      // Only weighted values are tested, so a missing value with no weight does not fail the cost.
      // Entries logged before a failure stay in the log without a total.
      if (missing(s)) return stat_failure;
      if (f != nullptr) std::fprintf(f, "p:%lf, %lf  ", s, s - obs_peak[k]);
      total += std::fabs(peak_error(s, obs_peak[k]) * peak_weight[k]);
      ++points;
    }
    if (volume_weighted(k)) {
      const double s = sim.volume(k);
      if (missing(s)) return stat_failure;
      if (f != nullptr) std::fprintf(f, "v:%lf, %lf  \n", s, s - obs_volume[k]);
      total += std::fabs(volume_error(s, obs_volume[k]) * volume_weight[k]);
      ++points;
    }
  }
  // No weighted value at all, or no events, gives -1, distinct from the failure value.
  if (points == 0) return -1.0;
  if (f != nullptr) {
    std::fprintf(f, "Total Points: %d\n", points);
    std::fprintf(f, "cost: %lf\n", total);
    write_dashes(f, 79);
  }
  return total;
}

// Weights only select which values enter; they do not scale the errors. Volume errors are
// multiplied by the scale ratio to bring them to the size of the peaks.
double objective_eval::rmse(const sim_tables &sim) {
  if (!sim.present()) return stat_failure;
  const double r = scale_ratio();
  double sum = 0.0;
  for (int k = 1; k <= num_events; ++k) {
    const double sp = sim.peak(k);
    // Tested before the weight, so a missing value fails this statistic even where its weight
    // leaves it out, unlike in cost.
    if (missing(sp)) return stat_failure;
    if (peak_weighted(k)) sum += (sp - obs_peak[k]) * (sp - obs_peak[k]);
    const double sv = sim.volume(k);
    if (missing(sv)) return stat_failure;
    if (volume_weighted(k)) sum += ((sv - obs_volume[k]) * r) * ((sv - obs_volume[k]) * r);
  }
  return std::sqrt(sum);
}

// Sums absolute differences of logarithms: simulated 20 against observed 10 adds about 0.693. The
// ratio cancels between the two volume logarithms, but a ratio of 0, from observed peaks that are
// all 0, makes them undefined and fails the statistic.
double objective_eval::log_error(const sim_tables &sim) {
  if (!sim.present()) return stat_failure;
  const double r = scale_ratio();
  double sum = 0.0;
  for (int k = 1; k <= num_events; ++k) {
    const double sp = sim.peak(k);
    if (missing(sp)) return stat_failure;
    double ls = 0.0, lo = 0.0;
    if (peak_weighted(k)) {
      // A logarithm of a value at or below 0 has no meaning.
      if (!safe_log(sp, &ls) || !safe_log(obs_peak[k], &lo)) return stat_failure;
      sum += std::fabs(ls - lo);
    }
    const double sv = sim.volume(k);
    if (missing(sv)) return stat_failure;
    if (volume_weighted(k)) {
      if (!safe_log(sv * r, &ls) || !safe_log(r * obs_volume[k], &lo)) return stat_failure;
      sum += std::fabs(ls - lo);
    }
  }
  return sum;
}

double objective_eval::max_peak(const sim_tables &sim) {
  return largest_weighted(sim, sim.peaks, peak_weight);
}

double objective_eval::max_volume(const sim_tables &sim) {
  return largest_weighted(sim, sim.volumes, volume_weight);
}

// The largest weighted simulated value of `table` (the peaks or the
// volumes), scanned in record order up to the first missing one.
double objective_eval::largest_weighted(const sim_tables &sim, const double *table,
                                        const double *weights) const {
  if (table == nullptr) return max_failure;
  double m = max_failure;
  for (int k = 1; k <= num_events; ++k) {
    const double s = sim.at(table, k);
    // A missing value ends the scan but keeps the maximum so far: weighted values 3, 7, missing, 9
    // give 7. If the first is missing, max_failure is returned.
    if (missing(s)) break;
    if (weights[k] > weight_eps && s > m) m = s;
  }
  return m;
}

// Arrays here count from 0, unlike the event tables. Lambda 1 gives every value weight 1; at
// lambda 0.5 an observed 4 gets 4^-1 = 0.25.
void hmle_weights(const double *q, int m, double lambda, double *w) {
  for (int i = 0; i < m; ++i) w[i] = std::pow(q[i], 2.0 * (lambda - 1.0));
}

// Overwrites w as scratch space on each call. The observed values must be positive and mean_log
// nonzero, which hmle checks before it gets here.
double hmle_equation(const double *q, const double *e, int m, double mean_log, double lambda,
                     double *w) {
  hmle_weights(q, m, lambda, w);
  double num = 0.0, den = 0.0;
  for (int i = 0; i < m; ++i) {
    num += w[i] * e[i] * e[i];
    den += w[i] * e[i] * e[i] * (std::log(q[i]) / mean_log);
  }
  if (den == 0.0) return std::nan("");
  return num / den - 1.0;
}

// Narrows the bracket around the smallest |E| while remembering the best of all points tried, both
// ends included. The result is therefore never worse than a probed point, even if |E| has several
// dips.
double hmle_golden_section(const double *q, const double *e, int m, double mean_log, double *w,
                           bool *failed) {
  *failed = false;
  auto value = [&](double lambda) {
    const double v = hmle_equation(q, e, m, mean_log, lambda, w);
    // One non-finite value stops the search; the lambda returned then has no use, and hmle gives
    // the failure value.
    if (!std::isfinite(v)) *failed = true;
    return std::fabs(v);
  };
  double a = lambda_low, b = lambda_high;
  // On the starting bracket these are about 1.208 and 1.892.
  double x1 = a + golden_low * (b - a), x2 = a + golden_high * (b - a);
  double f1 = value(x1), f2 = value(x2);
  double best = a, best_f = value(a);
  auto consider = [&](double x, double f) {
    if (f < best_f) {
      best = x;
      best_f = f;
    }
  };
  consider(x1, f1);
  consider(x2, f2);
  consider(b, value(b));
  // Each pass keeps about 0.618 of the bracket, so going from 2.9 down to the tolerance takes some
  // 31 passes.
  while (b - a > lambda_tolerance && !*failed) {
    if (f1 > f2) {
      // The old x2 becomes the new x1 with its known value, leaving one new evaluation. The copies
      // must precede the new x2 and f2, which overwrite their sources.
      a = x1;
      x1 = x2;
      f1 = f2;
      x2 = a + golden_high * (b - a);
      f2 = value(x2);
      consider(x2, f2);
    } else {
      // The mirror case, also taken on a tie: the old x1 becomes the new x2.
      b = x2;
      x2 = x1;
      f2 = f1;
      x1 = a + golden_low * (b - a);
      f1 = value(x1);
      consider(x1, f1);
    }
  }
  return best;
}

double hmle_value(const double *q, const double *e, int m, double mean_log, double lambda,
                  double *w) {
  hmle_weights(q, m, lambda, w);
  double sum = 0.0;
  for (int i = 0; i < m; ++i) sum += w[i] * e[i] * e[i];
  // The divisor is the geometric mean of the weights, since their mean logarithm is 2(lambda - 1)
  // times mean_log.
  return sum / m / std::exp(2.0 * (lambda - 1.0) * mean_log);
}

// Only weighted peaks enter the estimate, yet a missing weighted volume fails it as well. With
// weights on volumes alone the result is the failure value; with none at all it is -1.
double objective_eval::hmle(const sim_tables &sim) {
  if (!sim.present()) return stat_failure;
  int weighted = 0;
  for (int k = 1; k <= num_events; ++k) {
    if (peak_weighted(k) && missing(sim.peak(k))) return stat_failure;
    if (volume_weighted(k) && missing(sim.volume(k))) return stat_failure;
    weighted += peak_weighted(k) + volume_weighted(k);
  }
  if (num_events <= 0 || weighted == 0) return -1.0;
  std::vector<double> q, e;
  double log_sum = 0.0;
  for (int k = 1; k <= num_events; ++k) {
    if (!peak_weighted(k)) continue;
    double lq = 0.0;
    if (!safe_log(obs_peak[k], &lq)) return stat_failure;
    // Weighted peaks are packed into arrays counted from 0, so their positions no longer match the
    // event numbers.
    q.push_back(obs_peak[k]);
    e.push_back(obs_peak[k] - sim.peak(k));
    log_sum += lq;
  }
  const int m = static_cast<int>(q.size());
  // The estimator divides by the peak count and by the mean log.
  if (m == 0) return stat_failure;
  // Zero residuals make it 0 whatever the exponent.
  bool exact = true;
  for (double r : e) exact = exact && r == 0.0;
  // Must come before the search: with all residuals 0 the divisor in hmle_equation is 0, and a
  // perfect fit would be reported as a failure.
  if (exact) return 0.0;
  const double mean_log = log_sum / m;
  // Happens, for example, with a single observed peak of 1, whose logarithm is 0.
  if (mean_log == 0.0) return stat_failure;
  std::vector<double> w(m);
  bool failed = false;
  const double lambda = hmle_golden_section(q.data(), e.data(), m, mean_log, w.data(), &failed);
  if (failed) return stat_failure;
  const double h = hmle_value(q.data(), e.data(), m, mean_log, lambda, w.data());
  return std::isfinite(h) ? h : stat_failure;
}

// Lists every event, weighted or not. The differences are observed minus simulated, the opposite
// sign to those in the cost log, and a value beyond the simulated tables shows as -999.99.
void objective_eval::log_events(const sim_tables &sim, int process_index) {
  char name[32];
  std::snprintf(name, sizeof name, "%d_obs.log", process_index);
  guarded_file log;
  if (!log.open(name, "a")) return;
  std::FILE *f = log.file;
  write_dashes(f, 55);
  std::fprintf(f,
               "Event\tWeight\tObs Peak   \tSim Peak    \tDiff        \tWeight\tObs Vol     \tSim "
               "Vol     \tDiff\n");
  for (int k = 1; k <= num_events; ++k) {
    const double sp = sim.peak(k), sv = sim.volume(k);
    std::fprintf(f,
                 "%-5d\t%-6.2lf\t%-12.2lf\t%-12.2lf\t%-12.2lf\t%-6.2lf\t%-12.2lf\t%-12.2lf\t%-12."
                 "2lf\n",
                 k, peak_weight[k], obs_peak[k], sp, obs_peak[k] - sp, volume_weight[k],
                 obs_volume[k], sv, obs_volume[k] - sv);
  }
  std::fprintf(f, "\n\n");
}

// Each statistic settles its own failure value, so one failing does not stop the others. All six
// must be set before the recorder files the run under them.
double objective_eval::evaluate(const sim_tables &sim, int process_index, int param_count,
                                const double *params) {
  stat_hmle = hmle(sim);
  stat_rmse = rmse(sim);
  stat_cost = cost(sim, process_index);
  stat_max_peak = max_peak(sim);
  stat_max_volume = max_volume(sim);
  stat_log_error = log_error(sim);
  recorder.add(stat_cost, stat_hmle, stat_rmse, stat_max_peak, stat_max_volume, stat_log_error,
               params, param_count);
  log_events(sim, process_index);
  return stat_cost;
}

// The rows must be written before the reset, which empties the recorder on every process; runs
// held by processes other than 0 are dropped unwritten.
void objective_eval::record_results(int process_index, int) {
  if (process_index == 0) recorder.write("results_all.out");
  recorder.reset();
}

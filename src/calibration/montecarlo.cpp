// Monte Carlo calibration: the montecarlo object (its input file, uniform
// draws from a generator of its own, the draw log "log_file_p%d.log", the
// best draw on the console and in "best.out") and run_montecarlo_mode.
#include "calibration/calibration.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

#include "calibration/objective.h"

namespace {

constexpr double random_range = 32768.0;  // values of the draws' generator, 0..32767

// Reads the next line into `line`; false at the end of the file.
bool next_line(guarded_file &file, char *line) {
  return read_line(line, file, line_buffer_size) > 0;
}

// The first token of the next line into `out`; false when missing or too long.
bool name_line(guarded_file &file, char *line, char (&out)[mc_name_size]) {
  char token[token_size];
  return next_line(file, line) && next_token(line, token) != 0 && copy_text(out, token);
}

void report_bad_bound(const char *path, int line_number, const char *which, const char *token) {
  if (token[0] == '\0')
    std::printf("Error: line %d of the Monte Carlo input file %s: the %s bound is missing.\n",
                line_number, path, which);
  else
    std::printf(
        "Error: line %d of the Monte Carlo input file %s: the %s bound \"%s\" is not a "
        "number.\n",
        line_number, path, which, token);
}

}  // namespace

montecarlo::montecarlo(int draws, const char *control_file, run_control &run_ctl) : runs(draws) {
  read_input(control_file);
  if (!input_read) return;
  control = &run_ctl;
  process_number = run_ctl.process_index;
  seed_generator(static_cast<unsigned>(run_ctl.process_index) +
                 static_cast<unsigned>(std::time(nullptr)));
  drawing = run_ctl.group_index == 0 ? 1 : 0;
  alloc_vector_named(&best, num_params, "best");
  evaluator = new objective_eval;
  if (evaluator->read_observations(obs_file) == 1) {
    observations_read = 1;
  } else if (global_error.code == 135) {
    report_error(global_error);
  }
}

montecarlo::~montecarlo() {
  free_vector(&lower);
  free_vector(&upper);
  free_vector(&current);
  free_vector(&best);
  delete evaluator;
  log_file.close();
}

void montecarlo::read_input(const char *path) {
  input_read = 0;
  guarded_file file;
  if (!file.open(path, "r")) return;
  std::vector<char> buffer(line_buffer_size);
  char *line = buffer.data();
  if (!name_line(file, line, project_file) || !name_line(file, line, param_file) ||
      !name_line(file, line, obs_file))
    return;
  if (!next_line(file, line) || next_whole(line, &num_params) != 1 || num_params < 1) return;
  // A parameter takes a line of its own: a count beyond what the rest of the
  // file can hold is a typo, refused before it sizes the bounds.
  if (num_params > bytes_left(file.file) / 2 + 1) return;
  free_vector(&lower);
  free_vector(&upper);
  free_vector(&current);
  alloc_vector_named(&lower, num_params, "lower");
  alloc_vector_named(&upper, num_params, "upper");
  alloc_vector_named(&current, num_params, "current");
  if (lower == nullptr || upper == nullptr || current == nullptr) return;
  for (int i = 0; i <= num_params; ++i) lower[i] = upper[i] = current[i] = 0.0;
  constexpr int first_bound_line = 5;  // after the three names and the count
  char bad[token_size];
  for (int i = 1; i <= num_params; ++i) {
    const int line_number = first_bound_line + i - 1;
    if (!next_line(file, line)) {
      std::printf(
          "Error: the Monte Carlo input file %s ends before line %d, the bounds of "
          "parameter %d of %d.\n",
          path, line_number, i, num_params);
      return;
    }
    // A bound that is not a number leaves the control file unread.
    bad[0] = '\0';
    if (next_real(line, &lower[i], bad) != 1) {
      report_bad_bound(path, line_number, "lower", bad);
      return;
    }
    // Nothing after the lower bound, or a comment: the parameter is held fixed.
    if (line[0] == '\0' || line[0] == '#') {
      upper[i] = lower[i];
    } else if (next_real(line, &upper[i], bad) != 1) {
      report_bad_bound(path, line_number, "upper", bad);
      return;
    }
  }
  input_read = 1;
}

int montecarlo::next_random() {
  generator_ = generator_ * 1103515245u + 12345u;
  return static_cast<int>((generator_ / 65536u) % 32768u);
}

void montecarlo::draw_parameters() {
  if (!drawing) {
    for (int i = 0; i <= num_params; ++i) current[i] = 0.0;
    return;
  }
  for (int i = 1; i <= num_params; ++i)
    current[i] = lower[i] + next_random() / random_range * (upper[i] - lower[i]);
}

void montecarlo::log_run(double cost) {
  if (!drawing) return;
  if (!log_file.is_open()) {
    if (log_tried) return;
    log_tried = 1;
    char name[40];
    std::snprintf(name, sizeof name, "log_file_p%d.log", process_number);
    if (!log_file.open(name, "a")) return;
    std::fseek(log_file.file, 0, SEEK_END);
    if (std::ftell(log_file.file) == 0) {
      std::fprintf(log_file.file, "Cost  \t");
      for (const std::string &key : param_keys) std::fprintf(log_file.file, "%s\t", key.c_str());
      std::fprintf(log_file.file, "\n");
    }
  }
  std::fprintf(log_file.file, "%lf\t", cost);
  for (int i = 1; i <= num_params; ++i) std::fprintf(log_file.file, "%le\t", current[i]);
  std::fprintf(log_file.file, "\n");
  std::fflush(log_file.file);
}

int montecarlo::run() {
  if (!input_read) {
    std::printf("Error: unable to read the input monte carlo file.\n");
    return 0;
  }
  if (!observations_read) {
    std::printf(
        "Error: unable to open the observation file for reading or problem while reading "
        "it.\nAttempted to read file: %s\n",
        obs_file);
    return 0;
  }
  if (runs < 1) {
    std::printf("Error: the Monte Carlo run count must be at least 1, not %d.\n", runs);
    return 0;
  }
  if (objective == nullptr || best == nullptr) return 0;
  // Every run empties the replacement list, so the log header takes its keys now.
  param_keys.clear();
  if (read_replace_params(param_file) == 0)
    for (const replace_entry *e = replace_list; e != nullptr; e = e->next)
      param_keys.emplace_back(e->key);
  for (int r = 0; r < runs; ++r) {
    draw_parameters();
    const double cost = objective(param_file, project_file, current, evaluator, num_params, "temp");
    log_run(cost);
    if (r == 0 || std::fabs(best_cost) > std::fabs(cost)) {
      best_cost = cost;
      for (int i = 1; i <= num_params; ++i) best[i] = current[i];
    }
    evaluator->record_results(control->process_index, control->sampling_process_count);
  }
  return 1;
}

void montecarlo::report_best() {
  std::fflush(stdout);
  std::printf("\n\nBest objective function value: %lf\nParameters:\n ", best_cost);
  for (int i = 1; i <= num_params; ++i) std::printf("%lf ", best[i]);
  std::printf("\n");
  guarded_file out;
  if (!out.open("best.out", "w")) {
    std::printf("Warning: Unable to open the best.out file. Only printing results to stdout.\n");
    return;
  }
  std::fprintf(out.file, "%lf:  ", best_cost);
  for (int i = 1; i <= num_params; ++i) std::fprintf(out.file, "%le ", best[i]);
  std::fprintf(out.file, "\n");
}

int run_montecarlo_mode(run_control &control, int run_count, const char *control_file) {
  const int processes = control.sampling_process_count > 0 ? control.sampling_process_count : 1;
  montecarlo sampler(run_count / processes, control_file, control);
  sampler.objective = calib_run_model;
  const int ran = sampler.run();
  if (ran == 1) sampler.report_best();
  return ran;
}

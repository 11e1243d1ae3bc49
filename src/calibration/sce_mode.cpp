// Shuffled complex evolution calibration mode: run_sce_mode and the pieces
// around the search: the SCE input file (scein), the option checks, the
// set-up, the observations, "sce_best.out" and the release of the record.
#include "calibration/sce.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "calibration/objective.h"
#include "input/input.h"

namespace {

constexpr int numbers_first = 7;  // numbers of the first group of the input

// Free-format numbers of an input file, read token by token across lines.
class number_reader {
 public:
  explicit number_reader(guarded_file &file) : file_(file), buffer_(line_buffer_size) {
    buffer_[0] = '\0';
  }
  bool next_int(int *out) {
    char token[token_size];
    return next(token) && int_token(token, out);
  }
  bool next_double(double *out) {
    char token[token_size];
    return next(token) && real_token(token, out);
  }

 private:
  // Refills the buffer whenever the current line has no token left, so blank lines are skipped and
  // a group of numbers may run over several lines. The rest of a line stays for the next call.
  // False means no further line could be read.
  bool next(char *token) {
    while (next_token(buffer_.data(), token) == 0)
      if (read_line(buffer_.data(), file_, line_buffer_size) <= 0) return false;
    return true;
  }
  guarded_file &file_;
  std::vector<char> buffer_;
};

// The first token of the next line into `out`; false when missing or too long.
bool path_line(guarded_file &file, char *line, char (&out)[file_name_size]) {
  char token[token_size];
  if (read_line(line, file, line_buffer_size) <= 0) return false;
  next_token(line, token);
  return copy_text(out, token);
}

// Clears entries 0..n, n + 1 in all, because the vectors are indexed from 1. False when the
// allocation left the pointer null.
bool alloc_zeroed(double **v, int n, const char *name) {
  alloc_vector_named(v, n, name);
  if (*v == nullptr) return false;
  for (int i = 0; i <= n; ++i) (*v)[i] = 0.0;
  return true;
}

// Prints a warning line to the console and, when it is open, the output file.
void warn(sce_record &rec, const char *text, int value) {
  // The text serves as the format, so it must hold exactly one integer conversion; the overload
  // without a value prints its text as it stands.
  std::printf(text, value);
  if (rec.output.is_open()) std::fprintf(rec.output.file, text, value);
}

void warn(sce_record &rec, const char *text) {
  std::fputs(text, stdout);
  if (rec.output.is_open()) std::fputs(text, rec.output.file);
}

// Reads max_trials, kstop, min_change, NGS, seed, options_given and num_params in that order.
// Reading stops at the first missing or malformed number, and the fields before it keep what was
// read.
int read_first_group(sce_record &rec, number_reader &in) {
  const bool ok = in.next_int(&rec.max_trials) && in.next_int(&rec.kstop) &&
                  in.next_double(&rec.min_change) && in.next_int(&rec.NGS) &&
                  in.next_int(&rec.seed) && in.next_int(&rec.options_given) &&
                  in.next_int(&rec.num_params);
  if (!ok) {
    std::printf("Error in your input file. The first line must have %d parameters.\n",
                numbers_first);
    return -1;
  }
  if (rec.seed == 0) rec.seed = sce_default_seed;
  // Only 0 and 1 mean something; anything else stands for 0, the defaults.
  if (rec.options_given != 1) rec.options_given = 0;
  if (rec.num_params < 1 || rec.num_params > sce_max_params) {
    std::printf("Error: the SCE input file gives %d parameters; the search handles 1 to %d.\n",
                rec.num_params, sce_max_params);
    return -1;
  }
  return 0;
}

}  // namespace

sce_record::~sce_record() {
  sce_free(*this);
}

// The three paths take one line apiece; the numbers after them are free-format. A failure returns
// -1 and leaves the vectors allocated so far in the record, where sce_free releases them.
int scein(sce_record &rec, guarded_file &input) {
  std::printf(" ENTER THE SCEIN SUBROUTINE --- \n");
  std::vector<char> buffer(line_buffer_size);
  char *line = buffer.data();
  if (!path_line(input, line, rec.project_path) || !path_line(input, line, rec.replace_list_path) ||
      !path_line(input, line, rec.obs_path)) {
    std::printf(
        "Error in your input file. It must begin with the project, parameter list and "
        "observation file names.\n");
    return -1;
  }
  find_project_path(rec.project_path);
  // Created after the path lines because it consumes whole lines of the same file. This one reader
  // must serve to the end: a second would lose the numbers still in its buffer.
  number_reader in(input);
  if (read_first_group(rec, in) < 0) return -1;
  const int n = rec.num_params;
  if (!alloc_zeroed(&rec.initial, n, "initial") || !alloc_zeroed(&rec.lower, n, "lower") ||
      !alloc_zeroed(&rec.upper, n, "upper") || !alloc_zeroed(&rec.bestx, n, "bestx"))
    return -1;
  // These six must be present even when options_given is 0, although sce_check_params then
  // replaces them.
  if (!(in.next_int(&rec.NPG) && in.next_int(&rec.NPS) && in.next_int(&rec.NSPL) &&
        in.next_int(&rec.min_complexes) && in.next_int(&rec.start_from_initial) &&
        in.next_int(&rec.print_population))) {
    std::printf("Error in your input file. The second line must have 6 parameters.\n");
    return -1;
  }
  for (int i = 1; i <= n; ++i) {
    if (!(in.next_double(&rec.initial[i]) && in.next_double(&rec.lower[i]) &&
          in.next_double(&rec.upper[i]))) {
      std::printf(
          "Error in your input file. Variable %d must have an initial value, a lower "
          "and an upper bound.\n",
          i);
      return -1;
    }
    // The negated test also turns away equal bounds and a NaN. The search divides by upper -
    // lower, which therefore has to be positive.
    if (!(rec.lower[i] < rec.upper[i])) {
      std::printf("ERROR:  Lower bound is greater than upper bound for varialbe %d\n", i);
      return -1;
    }
  }
  input.close();
  return 0;
}

// Repairs unusable options in place and returns the number of warnings, or -1 when NGS itself is
// unusable. NGS comes first because later limits are worked out from it.
int sce_check_params(sce_record &rec) {
  const int n = rec.num_params;
  // Defaults follow from the number of parameters: 3 of them give NPS 4, NPG 7 and NSPL 7.
  // min_complexes equal to NGS means that no complex is dropped during the search.
  if (rec.options_given == 0) {
    rec.start_from_initial = 0;
    rec.print_population = 0;
    rec.NPS = n + 1;
    rec.NPG = 2 * n + 1;
    rec.NSPL = 2 * n + 1;
    rec.min_complexes = rec.NGS;
  }
  if (rec.NGS < 1 || rec.NGS >= sce_max_population) {
    warn(rec, " **ERROR** NUMBER OF COMPLEXES IN INITIAL POPULATION %d IS NOT A VALID CHOICE\n",
         rec.NGS);
    return -1;
  }
  int warnings = 0;
  // 19 is the most the criterion history can serve: loop_stops reads slot 20 - kstop, and slot 1
  // is the oldest.
  if (rec.kstop < 0 || rec.kstop > 19) {
    warn(rec, " **WARNING** THE NUMBER OF SHUFFLING LOOPS IN WHICH THE CRITERION VALUE\n");
    warn(rec, " MUST CHANGE SHOULD BE GREATER THAN 0 AND LESS THAN 10. kstop = %d WAS\n",
         rec.kstop);
    warn(rec, " WAS SPECIFIED.  BUT kstop = 5 WILL BE USED INSTEAD.\n");
    rec.kstop = 5;
    ++warnings;
  }
  if (rec.min_complexes < 1 || rec.min_complexes > rec.NGS) {
    warn(rec, " **WARNING** THE MINIMUM NUMBER OF COMPLEXES %d IS NOT A VALID CHOICE.\n",
         rec.min_complexes);
    warn(rec, " SET IT TO DEFAULT\n");
    rec.min_complexes = rec.NGS;
    ++warnings;
  }
  if (rec.NPG < 2 || rec.NPG > sce_max_population / (rec.NGS > 1 ? rec.NGS : 1)) {
    warn(rec, " **WARNING** THE NUMBER OF POINTS IN A COMPLEX %d IS NOT\n", rec.NPG);
    warn(rec, " A VALID CHOICE, SET IT TO DEFAULT\n");
    rec.NPG = 2 * n + 1;
    ++warnings;
  }
  // A simplex step divides by NPS - 1, hence at least 2. More than NPG could not be drawn without
  // repeats, and choose_subcomplex would loop forever.
  if (rec.NPS < 2 || rec.NPS > rec.NPG || rec.NPS > sce_max_subcomplex) {
    warn(rec, " **WARNING** THE NUMBER OF POINTS IN A SUB-COMPLEX %d IS NOT\n", rec.NPS);
    warn(rec, " A VALID CHOICE, SET IT TO DEFAULT\n");
    rec.NPS = n + 1;
    ++warnings;
  }
  if (rec.NSPL < 1) {
    warn(rec, " **WARNING** THE NUMBER OF EVOLUTION STEPS TAKEN IN EACH COMPLEX\n");
    warn(rec, " BEFORE SHUFFLING %d IS NOT A VALID CHOICE, SET IT TO DEFAULT\n", rec.NSPL);
    rec.NSPL = rec.NPG;
    ++warnings;
  }
  // Reached when NPG holds a default that is too large for NGS: 100 parameters and 10 complexes
  // give 201 x 10 = 2010 points, cut to 201 x 2 = 402.
  if (rec.NPG * rec.NGS > sce_max_population) {
    warn(rec, " **WARNING** THE NUMBER OF POINTS IN INITIAL POPULATION %d EXCEED\n",
         rec.NPG * rec.NGS);
    warn(rec, " THE POPULATION LIMIT.  SET NGS TO 2, AND NPG, NPS AND NSPL TO DEFAULTS\n");
    rec.NGS = 2;
    rec.NPG = 2 * n + 1;
    rec.NSPL = 2 * n + 1;
    rec.NPS = n + 1;
    ++warnings;
  }
  if (warnings > 0) warn(rec, " *** TOTAL NUMBER OF WARNING MESSAGES IS %d\n", warnings);
  return warnings;
}

// setup_ok starts at 1 and a failing stage clears it. The output file is opened even after a bad
// input file.
bool sce_setup(sce_record &rec, const char *input_path, const char *output_name) {
  rec.setup_ok = 1;
  guarded_file input;
  if (!input.open(input_path, "r")) {
    std::printf("Can't open SCE input file %s\n", input_path);
    rec.setup_ok = 0;
  } else if (scein(rec, input) < 0 || sce_check_params(rec) < 0) {
    rec.setup_ok = 0;
  }
  // scein closes the file when it succeeds; this covers its error returns.
  input.close();
  rec.output_open = 1;
  if (!rec.output.open(output_name, "w")) {
    std::printf("Can't open output file %s\n", output_name);
    rec.setup_ok = 0;
  }
  return rec.setup_ok == 1;
}

int sce_read_observations(sce_record &rec) {
  delete rec.evaluator;
  rec.evaluator = new objective_eval;
  return rec.evaluator->read_observations(rec.obs_path);
}

void sce_write_best(sce_record &rec, int evaluations) {
  std::printf("The best results of the SCE calibration after %d runs:\n", evaluations);
  for (int i = 1; i <= rec.num_params; ++i) std::printf("%le\n", rec.bestx[i]);
  guarded_file best;
  if (!best.open("sce_best.out", "w")) return;
  std::fprintf(best.file, "The best results of the SCE calibration %d runs:\n", evaluations);
  for (int i = 1; i <= rec.num_params; ++i) std::fprintf(best.file, "%le\n", rec.bestx[i]);
}

// Runs twice in a normal run, from run_sce_mode_with and then from the destructor, so the pointers
// must be null after the first pass; deleting a null evaluator does nothing.
void sce_free(sce_record &rec) {
  for (double **v : {&rec.initial, &rec.lower, &rec.upper, &rec.bestx}) free_vector(v);
  delete rec.evaluator;
  rec.evaluator = nullptr;
  rec.log_file.close();
  rec.output.close();
}

// Returns 1 when the search ran and 0 otherwise. A failed set-up does not return early: the
// observations are skipped, sceua refuses with -1 and the common error message follows.
int run_sce_mode_with(sce_record &rec, const char *control_file) {
  sce_setup(rec, control_file, "sce_output.out");
  if (rec.setup_ok && sce_read_observations(rec) != 1) {
    if (global_error.code == 135) report_error(global_error);
    std::printf(
        "Error: unable to open the observation file for reading or problem while reading "
        "it.\nAttempted to read file: %s\n",
        rec.obs_path);
    sce_free(rec);
    return 0;
  }
  // A caller can put its own objective in the record beforehand; the model run is the fallback.
  if (rec.objective == nullptr) rec.objective = calib_run_model;
  const int evaluations = sceua(rec);
  if (evaluations > 0)
    sce_write_best(rec, evaluations);
  else
    std::printf("Error: unable to successfully run the SCE method\n");
  // Has to follow sce_write_best, since it frees bestx.
  sce_free(rec);
  return evaluations > 0 ? 1 : 0;
}

int run_sce_mode(run_control &, const char *control_file) {
  auto *rec = new sce_record;
  const int ran = run_sce_mode_with(*rec, control_file);
  delete rec;
  return ran;
}

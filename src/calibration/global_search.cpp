// The steps the three global searches of the toolbox share: the items of
// their input files, the start-up, the seed chain and seed file, the random
// parameter sets, the one-run evaluation of a set, the report lines, the
// improvement bookkeeping and the close-down.
// Exports: item_reader, start_global_search, open_seed_file, next_seed,
// chain_seed, random_start_params, draw_random_set, sample_tables,
// evaluate_set, sample_sets, use_set, trail_columns, local_search_argc,
// search_total, write_set_header, write_set_line, write_search_block,
// note_local_search, close_global_search.
#include "calibration/global_search.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

// The chain relies on unsigned 32-bit arithmetic, which wraps modulo 2^32 by definition.
constexpr std::uint32_t chain_multiplier = 1664525u;  // linear congruential chain
constexpr std::uint32_t chain_increment = 1013904223u;

// Needed beside strtol, which would take "12abc" as 12. An empty text or a lone sign is refused;
// for an empty string text[0] is the terminator, so the first test is valid.
bool is_whole_number(const std::string &text) {
  std::size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
  if (i == text.size()) return false;
  for (; i < text.size(); i++)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

// held is indexed from 1 like the parameters and carries values in their stored form; linear()
// converts each one for printing.
void write_values(std::FILE *f, const pest_control &c, const double *held, const char *format) {
  for (int p = 1; p <= c.num_params; p++)
    if (c.params[p].is_adjustable()) std::fprintf(f, format, c.params[p].linear(held[p]));
}

}  // namespace

// ------------------------------------------------------------ input items ----

bool item_reader::load(const char *file_name, const char *role) {
  name_ = file_name;
  items_.clear();
  pos_ = 0;
  failed_ = false;
  std::FILE *f = std::fopen(file_name, "r");
  if (f == nullptr) {
    raise_explained("Error: unable to open the %s %s.\n", role, file_name);
    failed_ = true;
    return false;
  }
  std::string line;
  std::vector<char> text;
  char token[token_size];
  for (int number = 1; read_whole_line(f, line); number++) {
    text.assign(line.begin(), line.end());
    text.push_back('\0');
    while (next_token(text.data(), token) != 0) items_.push_back({token, number});
  }
  std::fclose(f);
  return true;
}

// Once the reader has failed, every further read gives null without a second message, so only the
// first cause is reported. The pointer refers into items_ and is valid until the next load.
const item_reader::token *item_reader::next(const char *item) {
  if (failed_) return nullptr;
  if (pos_ < items_.size()) return &items_[pos_++];
  failed_ = true;
  raise_explained("Error: the file %s ends before its %s.\n", name_.c_str(), item);
  return nullptr;
}

// Gives false in every case, so a reader method can report and return in one statement. At most 40
// characters of the item are shown.
bool item_reader::fail(int line, const char *item, const std::string &text, const char *why) {
  failed_ = true;
  raise_explained("Error: in the file %s, line %d: the %s \"%.40s\" %s.\n", name_.c_str(), line,
                  item, text.c_str(), why);
  return false;
}

bool item_reader::text(std::string &out, const char *item) {
  const token *t = next(item);
  if (t == nullptr) return false;
  out = t->text;
  return true;
}

bool item_reader::integer(int &out, const char *item, int lowest) {
  const token *t = next(item);
  if (t == nullptr) return false;
  // strtol signals overflow through errno alone and does not clear it. Where long has 64 bits,
  // 3000000000 causes no overflow and is caught by the comparison with INT_MAX instead.
  errno = 0;
  const long v = std::strtol(t->text.c_str(), nullptr, 10);
  if (!is_whole_number(t->text) || errno == ERANGE || v < INT_MIN || v > INT_MAX)
    return fail(t->line, item, t->text, "is not a whole number");
  if (v < lowest) {
    char why[60];
    std::snprintf(why, sizeof why, "is below %d", lowest);
    return fail(t->line, item, t->text, why);
  }
  // out is written only after all tests, so a failed read leaves the caller's value alone.
  out = static_cast<int>(v);
  return true;
}

bool item_reader::real(double &out, const char *item, double lowest, double highest) {
  const token *t = next(item);
  if (t == nullptr) return false;
  char *end = nullptr;
  const double v = std::strtod(t->text.c_str(), &end);
  // The whole item has to be used up, so "12x" is refused; the finite test also refuses "nan" and
  // an overflow such as "1e999". Both limits below are allowed values.
  if (end == t->text.c_str() || *end != '\0' || !std::isfinite(v))
    return fail(t->line, item, t->text, "is not a number");
  if (v < lowest || v > highest) {
    char why[80];
    std::snprintf(why, sizeof why, "lies outside %g to %g", lowest, highest);
    return fail(t->line, item, t->text, why);
  }
  out = v;
  return true;
}

bool item_reader::state(std::uint32_t &out, const char *item) {
  const token *t = next(item);
  if (t == nullptr) return false;
  errno = 0;
  const unsigned long long v = std::strtoull(t->text.c_str(), nullptr, 10);
  // The minus sign is tested separately because strtoull accepts "-1" and wraps it to a large
  // unsigned value.
  if (!is_whole_number(t->text) || t->text[0] == '-' || errno == ERANGE || v > UINT32_MAX)
    return fail(t->line, item, t->text, "is not a whole number from 0 to 4294967295");
  out = static_cast<std::uint32_t>(v);
  return true;
}

// --------------------------------------------------------------- start-up ----

int start_global_search(global_search &g, const search_texts &texts) {
  if (g.argc < 3) {
    std::printf("\n");
    std::printf("No command line arguments.\n");
    std::printf("At the command prompt, please enter appropriate additional information.\n");
    std::printf("Review the TOLVA user's manual as needed.\n");
    return 1;
  }
  for (const char *line : texts.banner) std::printf("%s", line);
  if (!g.input.load(texts.input_file, "input file")) return 1;
  g.record.reset(std::fopen(texts.record_file, "w"));
  if (!g.record) {
    raise_explained("Error: unable to open the record file %s.\n", texts.record_file);
    return 1;
  }
  pest_control &c = g.control;
  if (read_control_file(c, g.argc, g.argv) != 0) return 1;
  if (open_template_files(c, g.templates) != 0) return 1;
  if (read_template_files(c, g.templates) != 0) return 1;
  if (open_instruction_files(c, g.instructions) != 0) return 1;
  // A stop file left over from an earlier run is removed before the first model run of this one.
  std::remove(stop_file_name);
  if (c.pest_mode == "prediction") {
    std::printf("\n");
    std::printf("Currently, the %s does not support prediction capabilities.\n", texts.refusal);
    std::printf("Please change the PESTMODE parameter in the input control\n");
    std::printf("file to 'estimation' and recommence execution of %s.\n", texts.refusal);
    std::printf("\n");
    return 1;
  }
  if (check_param_values(c) != 0) return 1;
  set_tied_ratios(c);
  if (open_case_files(g.argc, g.argv, g.case_files) != 0) return 1;
  // Keeps the initial lambda as read, apart from the field in the control record.
  g.lambda_from_file = c.lambda_initial;
  return 0;
}

// ------------------------------------------------------- seeds and sets ----

bool open_seed_file(global_search &g, const char *item) {
  std::printf("This program will either generate or read seeds associated with\n");
  std::printf("random sampling - the ability to read thus precludes having\n");
  std::printf("to recompute previously computed pre-inversion runs.\n\n");
  if (!g.input.text(g.seed_mode, item)) return false;
  if (g.seed_mode == "Y") {
    g.seed_output.reset(std::fopen(seed_file_name, "w"));
    if (!g.seed_output) {
      raise_explained("Error: unable to open the seed file %s.\n", seed_file_name);
      return false;
    }
  } else if (g.seed_mode == "N") {
    if (!g.seed_input.load(seed_file_name, "seed file")) return false;
    g.seeds_left = !g.seed_input.at_end();
  }
  return true;
}

std::int32_t chain_seed(std::uint32_t *state) {
  *state = *state * chain_multiplier + chain_increment;  // modulo 2^32
  // Half the state, negated, always fits 32 bits: the range is -2147483647 to 0. From state 0 the
  // chain moves to 1013904223 and gives -506952111, the half being cut off. A value of 0 or less
  // makes uniform_random restart, so each set gets its own sequence.
  return static_cast<std::int32_t>(static_cast<double>(*state) * -0.5);
}

// The chain advances even when the seed file supplies the seed. With three seeds in the file, the
// fourth set therefore takes the fourth seed of the chain, not the first.
bool next_seed(global_search &g, std::int32_t *seed) {
  *seed = chain_seed(&g.seed_state);
  if (g.seed_output) std::fprintf(g.seed_output.get(), "%d\n", *seed);
  if (g.seeds_left) {
    int read = 0;
    if (!g.seed_input.integer(read, "seed", INT_MIN)) return false;
    *seed = read;
    g.seeds_left = !g.seed_input.at_end();  // later sets use the chain's seeds
  }
  return true;
}

int random_start_params(pest_control &control, std::int32_t *seed) {
  for (int i = 1; i <= control.num_params; i++) {
    pest_param &p = control.params[i];
    // A parameter that is not adjustable uses up no random number, so changing which ones are
    // adjustable changes the draws of those after it.
    if (!p.is_adjustable()) continue;
    const double u = uniform_random(seed);
    if (p.is_log()) {
      // Uniform in linear space between the untransformed bounds.
      const double low = std::pow(10.0, p.lower_bound);
      const double high = std::pow(10.0, p.upper_bound);
      // Bounds and value of a log parameter are held as base-10 logarithms. With bounds 0 and 2
      // and u = 0.5 the draw is 50.5, stored as about 1.703, and not 10, the middle on the log
      // scale.
      p.value = std::log10(low + u * (high - low));
    } else {
      p.value = p.lower_bound + u * (p.upper_bound - p.lower_bound);
    }
  }
  return 0;
}

bool draw_random_set(global_search &g) {
  std::int32_t seed = 0;
  if (!next_seed(g, &seed)) return false;
  random_start_params(g.control, &seed);
  // Tied values are set after the draw, because before it they would still belong to the previous
  // set.
  if (g.control.num_tied > 0) set_tied_values(g.control);
  return true;
}

// Each column is one parameter set. Row 0 of objectives holds the total and rows 1 upwards the
// observation groups.
sample_tables::sample_tables(const pest_control &c, int count)
    : values(1, c.num_params, 1, count), objectives(0, c.num_obs_groups, 1, count) {}

// A failed run and a total that is not finite give the same failed_objective, so callers need only
// one test.
double search_total(const pest_control &c, int status) {
  if (status != 0) return failed_objective;
  double total = 0.0;
  for (int k = 1; k <= c.num_obs_groups; k++) total += c.obs_groups[k].phi_contribution;
  return std::isfinite(total) ? total : failed_objective;
}

void evaluate_set(global_search &g, sample_tables &sets, int column) {
  pest_control &c = g.control;
  // The values are stored before slm_optimise runs, since it is given the same control record to
  // work on.
  for (int p = 1; p <= c.num_params; p++) sets.values[p][column] = c.params[p].value;
  toolbox_case_files &f = g.case_files;
  g.last_status = slm_optimise(g.argc, g.argv, c, f.names, f.rec.get(), f.sen.get(), f.mtt.get(),
                               f.par.get(), g.templates, g.instructions);
  const double total = search_total(c, g.last_status);
  sets.objectives[0][column] = total;
  // The groups' contributions are taken only when the total is finite; otherwise the total itself
  // fills every group row of the column.
  for (int k = 1; k <= c.num_obs_groups; k++)
    sets.objectives[k][column] = std::isfinite(total) ? c.obs_groups[k].phi_contribution : total;
}

// Set i goes to column first + i - 1, so first = 11 and count = 3 fill columns 11 to 13. A failed
// model run is recorded in its column and sampling goes on; only a seed that cannot be read ends
// it early.
bool sample_sets(global_search &g, sample_tables &sets, int first, int count,
                 const char *value_format,
                 const std::function<void(int i, int column)> &before_line) {
  pest_control &c = g.control;
  const int saved_iterations = c.max_iterations;
  // With zero iterations slm_optimise evaluates the drawn set without improving it.
  c.max_iterations = 0;
  bool ok = true;
  for (int i = 1; i <= count && ok; i++) {
    ok = draw_random_set(g);
    if (!ok) break;
    const int column = first + i - 1;
    evaluate_set(g, sets, column);
    // The callback runs after the evaluation and before the record line, so it can write text
    // ahead of that line or use the results; it may be empty.
    if (before_line) before_line(i, column);
    write_set_line(g, sets, column, value_format);
  }
  // Reached after a failed draw as well, because the loop is left by break and not by return, so
  // later local searches get their iteration limit back.
  c.max_iterations = saved_iterations;
  return ok;
}

// Puts a stored set back into the control record, for instance as the start of a local search.
void use_set(pest_control &c, const sample_tables &sets, int column) {
  for (int p = 1; p <= c.num_params; p++) c.params[p].value = sets.values[p][column];
}

bool trail_columns(const pest_control &c, long searches, const char *input_file, int *columns) {
  // Each search needs one column per iteration plus one more, and a negative limit counts as 0.
  // With 30 iterations and 10 searches the result is 31 * 10 = 310.
  const long each = (c.max_iterations > 0 ? c.max_iterations : 0) + 1L;
  // Dividing the limit tests the product without forming it, so the test itself cannot overflow.
  // On failure *columns is not written.
  if (searches > INT_MAX / each) {
    raise_explained("Error: the file %s asks for more local searches than can be held.\n",
                    input_file);
    return false;
  }
  *columns = static_cast<int>(each * searches);
  return true;
}

// Only the first call hands on the full argument count; later calls give at most 3. With argc = 5
// the results are 5, 3, 3 and so on, so arguments beyond the third reach the first local search
// alone.
int local_search_argc(global_search &g) {
  if (!g.restart_handed) {
    g.restart_handed = true;
    return g.argc;
  }
  return g.argc > 3 ? 3 : g.argc;
}

// ----------------------------------------------------------- report lines ----

void write_set_header(global_search &g) {
  const pest_control &c = g.control;
  std::FILE *f = g.record.get();
  for (int p = 1; p <= c.num_params; p++)
    if (c.params[p].is_adjustable()) std::fprintf(f, "%s\t", c.params[p].name.c_str());
  std::fprintf(f, "Total\t");
  for (int k = 1; k <= c.num_obs_groups; k++) std::fprintf(f, "%s\t", c.obs_groups[k].name.c_str());
  std::fprintf(f, "\n");
}

void write_set_line(global_search &g, const sample_tables &sets, int column,
                    const char *value_format) {
  const pest_control &c = g.control;
  std::FILE *f = g.record.get();
  std::vector<double> held(c.num_params + 1, 0.0);
  for (int p = 1; p <= c.num_params; p++) held[p] = sets.values[p][column];
  write_values(f, c, held.data(), value_format);
  // Starting at row 0 puts the total ahead of the groups, as in the header.
  for (int k = 0; k <= c.num_obs_groups; k++) std::fprintf(f, "%lf\t", sets.objectives[k][column]);
  std::fprintf(f, "\n");
}

// Starting values come from the stored column, but optimised values and group contributions are
// read from the control record. It must therefore be called after the local search and before
// another set is loaded there.
void write_search_block(global_search &g, const sample_tables &sets, int column, double final_total,
                        bool plain) {
  const pest_control &c = g.control;
  std::FILE *f = g.record.get();
  const char *value_line = plain ? "\t%s\t%lf\t%lf\n" : "\t%s\t%.10E\t%.10E\n";
  const char *objective_line = plain ? "\t%s\t%lf\t%lf\n" : "\t%s\t%lE\t%lE\n";
  std::fprintf(f, "     Parameter values:-\n\n");
  std::fprintf(f, "         Parameter           Starting parameter  Optimised parameter\n");
  std::fprintf(f, "         name                value               value\n");
  for (int i = 1; i <= c.num_params; i++) {
    const pest_param &p = c.params[i];
    if (!p.is_adjustable()) continue;
    std::fprintf(f, value_line, p.name.c_str(), p.linear(sets.values[i][column]),
                 p.linear(p.value));
  }
  std::fprintf(f, "\n\n     Objective function(s):-\n\n");
  std::fprintf(f, "         Observation         Starting objective  Optimised objective\n");
  std::fprintf(f, "         group name          function value      function value\n");
  std::fprintf(f, objective_line, "total", sets.objectives[0][column], final_total);
  for (int k = 1; k <= c.num_obs_groups; k++) {
    // When the final total is not finite, the groups repeat it in place of their contributions.
    const double last = std::isfinite(final_total) ? c.obs_groups[k].phi_contribution : final_total;
    std::fprintf(f, objective_line, c.obs_groups[k].name.c_str(), sets.objectives[k][column], last);
  }
  std::fprintf(f, "\n\n");
}

// ------------------------------------------------- bookkeeping and close ----

void note_local_search(global_search &g, int n, double total, double negligible) {
  // The counter is updated before the best total; in the reverse order a new best would be
  // compared with itself. With a best of 200 and negligible = 0.01 the limit is 198: a total of
  // 197 resets the counter, while 199 raises it and still becomes the new best below.
  if (n > 1) {
    if (total < (1.0 - negligible) * g.best_total)
      g.without_improvement = 0;
    else
      g.without_improvement++;
  }
  // The first search is taken without a comparison as long as no best is held.
  if (n == 1 && g.best_total == no_best_yet) {
    g.best_total = total;
    g.best_search = 1;
  } else if (n > 1 && total < g.best_total) {
    g.best_total = total;
    g.best_search = n;
  }
}

// Closes the template and instruction files first, then the outputs, and returns the status last
// stored in g, which evaluate_set overwrites at each evaluation.
int close_global_search(global_search &g) {
  close_template_files(g.control, g.templates);
  close_instruction_files(g.control, g.instructions);
  g.seed_output.reset();
  g.record.reset();
  toolbox_case_files &f = g.case_files;
  f.rec.reset();
  f.sen.reset();
  f.mtt.reset();
  f.par.reset();
  std::fflush(stdout);
  return g.last_status;
}

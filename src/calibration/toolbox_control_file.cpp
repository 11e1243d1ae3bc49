// The PEST control file of the toolbox: read_control_file splits it into its
// sections, reads every item with its type and field checked, transforms the
// "log" parameters and writes the replacement list "tolva.in".
// Exports: read_control_file.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "calibration/toolbox.h"

namespace {

// One blank-separated item. The line number travels with it so that a failed check can name the
// place in the file, even though items are read regardless of how they are spread over lines.
struct control_token {
  std::string text;
  int line;  // line of the control file
};

// One section: its heading and the items of the lines up to the next heading.
struct control_section {
  // The heading line as written, "*" included; heading_words gives the form for comparison.
  std::string heading;
  int heading_line = 0;
  // Kept beside the tokens because prior information is parsed line by line, while the other
  // sections are read as one run of tokens. Entry i of line_numbers belongs to entry i of lines.
  std::vector<std::string> lines;  // item lines as written
  std::vector<int> line_numbers;
  std::vector<control_token> tokens;
};

// Reads items of one section in order, each checked for presence, type and
// field; the first failure prints its message and sticks.
class section_reader {
 public:
  // Stores a reference and two pointers, no copies, so the section and both texts must outlive the
  // reader.
  section_reader(const control_section &section, const char *section_name, const char *file)
      : section_(section), name_(section_name), file_(file) {}

  bool failed() const { return failed_; }

  // On a missing or overlong item `out` keeps its old content. The message shows at most the first
  // 40 characters of an overlong one.
  void text(std::string &out, const char *item, int limit = pest_text_max) {
    const control_token *t = next(item);
    if (t == nullptr) return;
    if (static_cast<int>(t->text.size()) > limit) {
      fail_at(t->line, "the %s \"%.40s...\" is longer than %d characters", item, t->text.c_str(),
              limit);
      return;
    }
    out = t->text;
  }

  void integer(int &out, const char *item) {
    const control_token *t = next(item);
    if (t == nullptr) return;
    // Parsed into a local first, so that `out` keeps its default when the token is refused.
    int v = 0;
    if (!int_token(t->text.c_str(), &v)) {
      fail_at(t->line, "the %s \"%s\" is not a whole number", item, t->text.c_str());
      return;
    }
    out = v;
  }

  void real(double &out, const char *item) {
    const control_token *t = next(item);
    if (t == nullptr) return;
    double v = 0.0;
    if (!real_token(t->text.c_str(), &v)) {
      fail_at(t->line, "the %s \"%s\" is not a number", item, t->text.c_str());
      return;
    }
    out = v;
  }

  // True when the section holds at least `needed` items; otherwise a message,
  // before any record is sized by a count that the file does not bear out.
  bool holds(long needed) {
    // One return serves two cases: after an earlier failure it gives false without a new message,
    // and with enough items it gives true. It is a lower limit only; surplus items are left to
    // at_end.
    if (failed_ || static_cast<long>(section_.tokens.size()) >= needed) return !failed_;
    // A section that is too short is reported at its last item line, or at its heading when it has
    // no items.
    const int line =
        section_.line_numbers.empty() ? section_.heading_line : section_.line_numbers.back();
    fail_at(line, "the section \"%s\" holds %zu items, fewer than its counts need (%ld)", name_,
            section_.tokens.size(), needed);
    return false;
  }

  // True when the section holds no further item; otherwise a message.
  bool at_end() {
    // False here covers earlier failures too, so a caller can read all its items unchecked and
    // return at_end() as the verdict for the whole section.
    if (failed_) return false;
    if (pos_ < section_.tokens.size()) {
      fail_at(section_.tokens[pos_].line, "the section \"%s\" holds more items than its counts",
              name_);
      return false;
    }
    return true;
  }

  // The first failure wins: later calls return before printing, so one fault in the file gives one
  // message. In the format attribute the positions are 3 and 4 because the hidden `this` argument
  // counts as the first.
  void fail_at(int line, const char *format, ...) __attribute__((format(printf, 3, 4))) {
    if (failed_) return;
    failed_ = true;
    char detail[512];
    va_list args;
    va_start(args, format);
    // vsnprintf cuts a detail that does not fit the buffer, so long names from the file cannot
    // overrun it.
    std::vsnprintf(detail, sizeof detail, format, args);
    va_end(args);
    raise_explained("Error: in the control file %s, line %d: %s.\n", file_, line, detail);
  }

 private:
  // Every typed read goes through here. After a failure it hands out null without moving on, which
  // turns the remaining reads of a section into no-ops.
  const control_token *next(const char *item) {
    if (failed_) return nullptr;
    if (pos_ >= section_.tokens.size()) {
      const int line =
          section_.line_numbers.empty() ? section_.heading_line : section_.line_numbers.back();
      fail_at(line, "the section \"%s\" ends before its %s", name_, item);
      return nullptr;
    }
    return &section_.tokens[pos_++];
  }

  // A reference, so the token pointers that next() returns stay valid while the section is
  // unchanged.
  const control_section &section_;
  const char *name_;
  const char *file_;
  // Index of the next unread token; it equals the token count when the section is used up.
  std::size_t pos_ = 0;
  bool failed_ = false;
};

// A "*" counts as a heading mark only as the first character after blanks and tabs. The "*" inside
// a prior information term therefore does not open a section.
bool is_heading(const std::string &line) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
  return i < line.size() && line[i] == '*';
}

// The heading's words in lower case, the "*" dropped.
std::string heading_words(const std::string &heading) {
  std::string out;
  // Without a "*" find gives npos, and adding 1 wraps to 0, so the whole line is used.
  std::size_t i = heading.find('*') + 1;
  while (i < heading.size() && (heading[i] == ' ' || heading[i] == '\t')) i++;
  // tolower needs a value in the unsigned char range; a negative char from a non-ASCII heading
  // would be undefined behaviour.
  for (; i < heading.size(); i++) out += static_cast<char>(std::tolower((unsigned char)heading[i]));
  return out;
}

// Appends to `out` and does not clear it, so that successive lines of a section build up one token
// list.
void split_tokens(const std::string &line, int number, std::vector<control_token> &out) {
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) i++;
    const std::size_t start = i;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) i++;
    // Trailing blanks leave start at the end of the line; this test keeps them from adding an
    // empty token.
    if (i > start) out.push_back({line.substr(start, i - start), number});
  }
}

// The file as its first two lines and its sections; false when it cannot be read.
bool read_sections(const std::string &path, pest_control &control,
                   std::vector<control_section> &sections) {
  // Binary mode passes line ends through unchanged, and the "\r" of a file with Windows line ends
  // is removed below.
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    number++;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (number == 1) {
      control.header_line = line;
      continue;
    }
    if (number == 2 || is_heading(line)) {
      if (number == 2) control.control_heading = line;
      sections.push_back(control_section{line, number, {}, {}, {}});
      continue;
    }
    control_section &s = sections.back();
    // Blank lines are dropped here, so they do not count as prior information items, whose number
    // is taken from s.lines.
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    s.lines.push_back(line);
    s.line_numbers.push_back(number);
    split_tokens(line, number, s.tokens);
  }
  // A file of fewer than two lines still gets one section, because read_all_sections takes the
  // first without a test. It is empty, so the reader then reports the first missing item.
  if (sections.empty()) sections.push_back(control_section{"", number, {}, {}, {}});
  return true;
}

// Reads purely by position: the calls must stay in the order of the items in the file, since an
// item added or left out shifts all that follow. The counts read here size the tables of the later
// sections.
bool read_control_data(const control_section &s, const char *file, pest_control &c) {
  section_reader r(s, "control data", file);
  r.text(c.restart_text, "restart switch");
  r.text(c.pest_mode, "mode");
  r.integer(c.num_params, "number of parameters");
  r.integer(c.num_obs, "number of observations");
  r.integer(c.num_param_groups, "number of parameter groups");
  r.integer(c.num_prior, "number of prior information items");
  r.integer(c.num_obs_groups, "number of observation groups");
  r.integer(c.num_templates, "number of template files");
  r.integer(c.num_instructions, "number of instruction files");
  r.text(c.precision, "precision");
  r.text(c.decimal_point, "decimal point");
  r.integer(c.command_count, "number of model commands");
  r.integer(c.jacobian_file_switch, "Jacobian file switch");
  r.integer(c.message_file_switch, "message file switch");
  r.real(c.lambda_initial, "initial lambda");
  r.real(c.lambda_factor, "lambda factor");
  r.real(c.phi_ratio_sufficient, "sufficient phi ratio");
  r.real(c.phi_reduction_lambda, "phi reduction between lambdas");
  r.integer(c.num_lambdas, "number of lambdas");
  r.real(c.rel_param_max, "maximum relative parameter change");
  r.real(c.fac_param_max, "maximum factor parameter change");
  r.real(c.fac_orig, "fraction of the original value");
  r.integer(c.ignored_int, "bound switch");
  r.real(c.phi_switch, "derivative switch phi reduction");
  r.text(c.ignored_text, "switch text");
  r.integer(c.max_iterations, "maximum iterations");
  r.real(c.phi_reduction_stop, "phi reduction to stop");
  r.integer(c.num_phi_stop, "number of phis to stop");
  r.integer(c.num_no_reduction, "iterations without reduction");
  r.real(c.rel_param_stop, "relative parameter change to stop");
  r.integer(c.num_rel_param_stop, "iterations with small change");
  r.integer(c.covariance_switch, "covariance switch");
  r.integer(c.correlation_switch, "correlation switch");
  r.integer(c.eigen_switch, "eigenvector switch");
  r.integer(c.slm_switch, "method switch");
  r.integer(c.full_update_flag, "full update switch");
  r.real(c.full_update_threshold, "full update threshold");
  r.integer(c.cyclic_columns, "cyclic columns");
  r.real(c.end_point_distance, "end point distance");
  r.text(c.project_file, "project file");
  // The counts are tested only after a complete read, since a failed read would leave some of them
  // at their defaults.
  if (!r.at_end()) return false;
  const struct {
    int value;
    const char *what;
  } counts[] = {{c.num_params, "number of parameters"},
                {c.num_obs, "number of observations"},
                {c.num_param_groups, "number of parameter groups"},
                {c.num_prior, "number of prior information items"},
                {c.num_obs_groups, "number of observation groups"},
                {c.num_templates, "number of template files"},
                {c.num_instructions, "number of instruction files"}};
  // A negative count would turn into a huge size in the later assign calls: -2 + 1 is -1, which
  // converts to the largest unsigned values. Zero is accepted.
  for (const auto &count : counts)
    if (count.value < 0) r.fail_at(s.heading_line, "the %s is below 0", count.what);
  if (c.num_lambdas < 1) r.fail_at(s.heading_line, "the number of lambdas is below 1");
  return !r.failed();
}

bool read_svd(const control_section &s, const char *file, pest_control &c) {
  section_reader r(s, "singular value decomposition", file);
  r.integer(c.svd_mode, "decomposition mode");
  r.integer(c.max_singular, "maximum singular values");
  r.real(c.eigen_threshold, "eigenvalue threshold");
  r.integer(c.eigen_write, "eigenvector switch");
  return r.at_end();
}

bool read_param_groups(const control_section &s, const char *file, pest_control &c) {
  section_reader r(s, "parameter groups", file);
  // Seven items per group, so 3 groups need 21. The check comes before the assign, so an absurd
  // count in the file is refused rather than allocated; 7L makes the product a long.
  if (!r.holds(7L * c.num_param_groups)) return false;
  // One extra element, since records are numbered from 1 and element 0 stays at its defaults.
  c.param_groups.assign(c.num_param_groups + 1, pest_param_group{});
  for (int i = 1; i <= c.num_param_groups && !r.failed(); i++) {
    pest_param_group &g = c.param_groups[i];
    r.text(g.name, "parameter group name");
    r.text(g.increment_type, "increment type");
    r.real(g.increment, "increment");
    r.real(g.increment_lower_bound, "increment lower bound");
    r.text(g.derivative_points, "forward/central switch");
    r.real(g.increment_multiplier, "increment multiplier");
    r.text(g.derivative_method, "derivative method");
  }
  return r.at_end();
}

// The comparison is exact, so "Hk" and "hk" are different groups.
bool group_exists(const pest_control &c, const std::string &name) {
  for (int i = 1; i <= c.num_param_groups; i++)
    if (c.param_groups[i].name == name) return true;
  return false;
}

bool read_params(const control_section &s, const char *file, pest_control &c) {
  section_reader r(s, "parameter data", file);
  // Ten items per parameter; the tied lines come on top and are not counted yet, because their
  // number is known only after the loop. With 5 parameters, 2 of them tied, this asks for 50 items
  // and the section must end up holding 54.
  if (!r.holds(10L * c.num_params)) return false;
  c.params.assign(c.num_params + 1, pest_param{});
  int tied = 0;
  for (int i = 1; i <= c.num_params && !r.failed(); i++) {
    pest_param &p = c.params[i];
    // The tighter limit applies because the name becomes a bracketed key in the replacement list.
    r.text(p.name, "parameter name", replace_name_max);
    r.text(p.transform, "parameter transform");
    r.text(p.change_limit, "change limit type");
    r.real(p.value, "parameter value");
    r.real(p.lower_bound, "lower bound");
    r.real(p.upper_bound, "upper bound");
    r.text(p.group, "parameter group");
    r.real(p.scale, "scale");
    r.real(p.offset, "offset");
    r.integer(p.derivative_command, "derivative command");
    // Counts the name pairs that must follow the parameter records.
    if (p.transform == "tied") tied++;
  }
  // One line per tied parameter: its name, then its parent's. The line goes to
  // the parameter it names, so the lines may come in any order.
  for (int k = 1; k <= tied && !r.failed(); k++) {
    std::string own, parent;
    r.text(own, "tied parameter name");
    r.text(parent, "parent parameter name");
    if (r.failed()) break;
    const int i = find_param(c, own);
    // A filled tied_name means that the parameter already had its line. As there are as many lines
    // as tied parameters, refusing repeats means that no tied parameter is left without a parent
    // name.
    if (i == 0 || c.params[i].transform != "tied" || !c.params[i].tied_name.empty()) {
      r.fail_at(s.line_numbers.empty() ? s.heading_line : s.line_numbers.back(),
                "\"%s\" in the tied lines is not a tied parameter named once", own.c_str());
      break;
    }
    c.params[i].tied_name = own;
    // Stored as text only; whether a parameter of that name exists is not tested at this point.
    c.params[i].parent_name = parent;
  }
  if (!r.at_end()) return false;
  // Needs the parameter groups to be read already, which the section order ensures. Fixed and tied
  // parameters are passed over, so their group may be any text.
  for (int i = 1; i <= c.num_params; i++) {
    const pest_param &p = c.params[i];
    if (p.is_adjustable() && !group_exists(c, p.group)) {
      r.fail_at(s.heading_line, "the group \"%s\" of parameter %s is not a parameter group",
                p.group.c_str(), p.name.c_str());
      return false;
    }
  }
  return true;
}

bool read_obs_groups(const control_section &s, const char *file, pest_control &c) {
  section_reader r(s, "observation groups", file);
  // One name per group, so the count itself is the number of items needed.
  if (!r.holds(c.num_obs_groups)) return false;
  c.obs_groups.assign(c.num_obs_groups + 1, pest_obs_group{});
  for (int i = 1; i <= c.num_obs_groups && !r.failed(); i++)
    r.text(c.obs_groups[i].name, "observation group name");
  return r.at_end();
}

bool read_obs(const control_section &s, const char *file, pest_control &c) {
  section_reader r(s, "observation data", file);
  // Four items per observation: name, measured value, weight and group. The group name is stored
  // without a look-up in obs_groups.
  if (!r.holds(4L * c.num_obs)) return false;
  c.obs.assign(c.num_obs + 1, pest_obs{});
  for (int i = 1; i <= c.num_obs && !r.failed(); i++) {
    pest_obs &o = c.obs[i];
    r.text(o.name, "observation name");
    r.real(o.measured, "observed value");
    r.real(o.weight, "weight");
    r.text(o.group, "observation group");
  }
  return r.at_end();
}

// Two names, the pre-model and the post-model batch file; either may be left out.
bool read_command_line(const control_section &s, const char *file, pest_control &c) {
  section_reader r(s, "model command line", file);
  // The number of tokens decides which names are read. A single name is taken as the pre-model
  // file, so a post-model file has to stand second; a third name is refused by at_end.
  if (!s.tokens.empty()) r.text(c.pre_batch_file, "pre-model batch file");
  if (s.tokens.size() > 1) r.text(c.post_batch_file, "post-model batch file");
  return r.at_end();
}

bool read_model_io(const control_section &s, const char *file, pest_control &c) {
  section_reader r(s, "model input/output", file);
  // Each file pair takes two items: 2 template pairs and 1 instruction pair need 6.
  if (!r.holds(2L * c.num_templates + 2L * c.num_instructions)) return false;
  c.templates.assign(c.num_templates + 1, template_file_rec{});
  c.instructions.assign(c.num_instructions + 1, instruction_file_rec{});
  // No test of failed() is needed in these loops: the reader ignores calls after a failure, and
  // the count was already held against the section.
  for (int i = 1; i <= c.num_templates; i++) {
    r.text(c.templates[i].template_file, "template file");
    r.text(c.templates[i].model_input_file, "model input file");
  }
  for (int i = 1; i <= c.num_instructions; i++) {
    r.text(c.instructions[i].instruction_file, "instruction file");
    r.text(c.instructions[i].model_output_file, "model output file");
  }
  return r.at_end();
}

// A term name: the text inside "log(...)" for a log-transformed name.
std::string term_name(const std::string &token) {
  // "log(k1)" gives "k1". The outermost brackets are used, first "(" and last ")", and a name
  // without both brackets or without "log" is returned unchanged.
  const std::size_t open = token.find('(');
  const std::size_t close = token.rfind(')');
  if (token.find("log") == std::string::npos || open == std::string::npos ||
      close == std::string::npos || close < open)
    return token;
  return token.substr(open + 1, close - open - 1);
}

// One prior item: label, terms "coefficient * name" joined by "+" or "-",
// then "=", the value, the weight and the group.
bool parse_prior_item(const std::string &line, int number, pest_prior &item,
                      section_reader &reader) {
  // The line is split again on its own, so that an item cannot run on into the next line. Blanks
  // must separate all parts: "2.0*k1" is one token and is refused as malformed.
  std::vector<control_token> t;
  split_tokens(line, number, t);
  std::size_t k = 0;
  item.label = t[k++].text;
  if (static_cast<int>(item.label.size()) > pest_text_max) {
    reader.fail_at(number, "the prior information label \"%.40s...\" is longer than %d characters",
                   item.label.c_str(), pest_text_max);
    return false;
  }
  // Filler for the unused element 0, which puts the first term at index 1 in both vectors.
  item.coefficients.assign(1, 0.0);
  item.term_names.assign(1, std::string());
  double sign = 1.0;
  for (;;) {
    double coefficient = 0.0;
    // The bounds test has to come first, as it protects the accesses to t[k] up to t[k + 2].
    if (k + 2 >= t.size() || !real_token(t[k].text.c_str(), &coefficient) || t[k + 1].text != "*") {
      std::printf("Error reading prior information\n");
      reader.fail_at(number, "the prior information item \"%s\" is malformed", item.label.c_str());
      return false;
    }
    const std::string name = term_name(t[k + 2].text);
    if (static_cast<int>(name.size()) > pest_text_max) {
      reader.fail_at(number, "a parameter name of prior item %s is longer than %d characters",
                     item.label.c_str(), pest_text_max);
      return false;
    }
    // The joining sign is folded into the coefficient: "- 2.0 * k2" is stored as -2.0 with the
    // name k2.
    item.coefficients.push_back(sign * coefficient);
    item.term_names.push_back(name);
    k += 3;
    // A sign announces another term, so the loop goes round and a sign without a complete term
    // after it is refused there. Any other token ends the terms.
    if (k < t.size() && (t[k].text == "+" || t[k].text == "-")) {
      sign = t[k].text == "-" ? -1.0 : 1.0;
      k++;
      continue;
    }
    break;
  }
  // Less one for the filler element.
  item.num_terms = static_cast<int>(item.term_names.size()) - 1;
  // Exactly four tokens must remain. "p1 1.0 * k1 - 2.0 * k2 = 0.5 1.0 g" has 12 tokens and leaves
  // the loop with k = 8, so 8 + 4 fits and t[8] is "=". The size test comes first and keeps t[k]
  // within the vector.
  if (k + 4 != t.size() || t[k].text != "=") {
    reader.fail_at(number,
                   "the prior information item \"%s\" needs \"=\", a value, a weight "
                   "and a group after its terms",
                   item.label.c_str());
    return false;
  }
  const std::string &value = t[k + 1].text;
  const std::string &weight = t[k + 2].text;
  item.group = t[k + 3].text;
  if (!real_token(value.c_str(), &item.prior_value) || !real_token(weight.c_str(), &item.weight) ||
      static_cast<int>(item.group.size()) > pest_text_max) {
    reader.fail_at(number,
                   "the prior information item \"%s\" has a faulty value, weight or "
                   "group",
                   item.label.c_str());
    return false;
  }
  return true;
}

bool read_prior(const control_section *s, const char *file, pest_control &c) {
  // Items are counted by lines, not tokens, so each must stand on one line. A null section counts
  // as 0 items, which fits only a num_prior of 0.
  const int items = s == nullptr ? 0 : static_cast<int>(s->lines.size());
  // Gives the reader something to refer to when there is no section; declared before the reader
  // because it must outlive it.
  control_section empty;
  section_reader r(s == nullptr ? empty : *s, "prior information", file);
  if (items != c.num_prior) {
    r.fail_at(s == nullptr ? 0 : s->heading_line,
              "the section \"prior information\" holds %d items, not %d", items, c.num_prior);
    return false;
  }
  c.prior.assign(c.num_prior + 1, pest_prior{});
  // A null `s` cannot be reached here: it passed the test above only with num_prior 0, and then
  // the loop does not run.
  for (int i = 1; i <= c.num_prior; i++)
    if (!parse_prior_item(s->lines[i - 1], s->line_numbers[i - 1], c.prior[i], r)) return false;
  return true;
}

bool read_regularisation(const control_section &s, const char *file, pest_control &c) {
  section_reader r(s, "regularisation", file);
  r.real(c.phim_limit, "target objective");
  r.real(c.phim_accept, "acceptable objective");
  r.real(c.frac_phim, "objective fraction");
  r.real(c.wf_init, "initial weight factor");
  r.real(c.wf_min, "minimum weight factor");
  r.real(c.wf_max, "maximum weight factor");
  r.real(c.wf_fac, "weight factor factor");
  r.real(c.wf_tol, "weight factor tolerance");
  // The current factor starts at the initial one.
  c.weight_factor = c.wf_init;
  return r.at_end();
}

// The sections after the control data, in their order.
bool read_all_sections(std::vector<control_section> &sections, const char *file, pest_control &c) {
  // Index of the next unread section. Each step takes sections[next++], so what a section means
  // depends on its place in the file.
  std::size_t next = 0;
  if (!read_control_data(sections[next++], file, c)) return false;
  // The section is optional and is recognised by its heading: "* Singular value decomposition"
  // becomes "singular value decomposition", which starts with "singular". The test stops at a
  // heading that does not match, so next moves on only when the section is really there.
  if (next < sections.size() && heading_words(sections[next].heading).rfind("singular", 0) == 0 &&
      !read_svd(sections[next++], file, c))
    return false;
  using section_fn = bool (*)(const control_section &, const char *, pest_control &);
  // The readers run strictly in this order, and the headings in the file are not compared with
  // these names, which serve only the message below. read_params relies on the groups read before
  // it.
  const struct {
    const char *name;
    section_fn read;
  } order[] = {{"parameter groups", read_param_groups},   {"parameter data", read_params},
               {"observation groups", read_obs_groups},   {"observation data", read_obs},
               {"model command line", read_command_line}, {"model input/output", read_model_io}};
  for (const auto &step : order) {
    if (next >= sections.size()) {
      raise_explained("Error: the control file %s ends before its section \"%s\".\n", file,
                      step.name);
      return false;
    }
    if (!step.read(sections[next++], file, c)) return false;
  }
  // Stays null when the next heading contains "regul" or the file ends. read_prior still has to
  // run then, to refuse a control file whose count promises prior items.
  const control_section *prior = nullptr;
  if (next < sections.size() &&
      heading_words(sections[next].heading).find("regul") == std::string::npos)
    prior = &sections[next++];
  if (!read_prior(prior, file, c)) return false;
  // Whatever section follows the prior information is read as regularisation, without a look at
  // its heading.
  if (next < sections.size() && !read_regularisation(sections[next++], file, c)) return false;
  // A section left over at this point has no reader, so the file is refused rather than partly
  // ignored.
  if (next < sections.size()) {
    raise_explained("Error: in the control file %s, line %d: the section \"%s\" is not known.\n",
                    file, sections[next].heading_line, sections[next].heading.c_str());
    return false;
  }
  return true;
}

// "log" parameters are held as base-10 logarithms, value and bounds.
bool transform_log_params(pest_control &c) {
  for (int i = 1; i <= c.num_params; i++) {
    pest_param &p = c.params[i];
    if (p.is_log()) {
      // Written as !(x > 0) so that zero and a NaN are refused as well as negative values, none of
      // which has a usable logarithm.
      if (!(p.value > 0.0) || !(p.lower_bound > 0.0) || !(p.upper_bound > 0.0)) {
        std::printf("\nThe log transformed parameter %s has an input value less than zero!",
                    p.name.c_str());
        std::printf("\nProgram terminating.\n");
        return false;
      }
      // A value of 100 with bounds 1 and 1000 is held as 2 with bounds 0 and 3. Value and bounds
      // must change together, since they are compared with each other from here on.
      p.value = std::log10(p.value);
      p.lower_bound = std::log10(p.lower_bound);
      p.upper_bound = std::log10(p.upper_bound);
    }
    // An exact comparison is enough: equal numbers in the file stay equal through log10. It
    // follows the transformation, so both sides are in held form.
    p.at_upper = p.value == p.upper_bound ? 1 : 0;
    p.at_lower = p.value == p.lower_bound ? 1 : 0;
  }
  return true;
}

// The replacement list of the toolbox's model runs: one bracketed key per
// parameter in control-file order.
bool write_replace_list(const pest_control &c) {
  std::FILE *f = std::fopen(replace_list_name, "w");
  if (f == nullptr) {
    raise_explained("Error: unable to create the replacement list %s.\n", replace_list_name);
    return false;
  }
  // The list starts with the number of keys. The line for a parameter k1 is then [k1] "%16.7le";
  // the format is passed as an argument so that it is written out and not interpreted.
  std::fprintf(f, "%d\n", c.num_params);
  // An exponent form keeps a small value's digits, whatever its size.
  for (int i = 1; i <= c.num_params; i++)
    std::fprintf(f, "[%s] \"%s\"\n", c.params[i].name.c_str(), "%16.7le");
  // Buffered output may reach the disk only at the close, so a full disk can first show up in this
  // result.
  const bool ok = std::fclose(f) == 0;
  if (!ok) raise_explained("Error: unable to write the replacement list %s.\n", replace_list_name);
  return ok;
}

// The control file's name: the case as given, or with ".pst" when its file
// name holds no ".".
std::string control_file_path(const char *case_arg) {
  std::string path = case_arg;
  // The search starts after the folders, so a dot in a folder name does not count:
  // "runs.old/case1" becomes "runs.old/case1.pst", while "case1.pst" stays as it is.
  if (path.find('.', case_name_start(path)) == std::string::npos) path += ".pst";
  return path;
}

}  // namespace

int read_control_file(pest_control &control, int argc, char **argv) {
  if (argc < 3 || argv[2] == nullptr) return 1;
  const std::string path = control_file_path(argv[2]);
  std::vector<control_section> sections;
  if (!read_sections(path, control, sections)) {
    // Pushes out what was already printed, so that the message on stderr appears after it.
    std::fflush(stdout);
    std::fprintf(stderr, "Cannot open %s \n", path.c_str());
    return 1;
  }
  if (!read_all_sections(sections, path.c_str(), control)) return 1;
  // Must run once only, after all sections are read: a second pass would take logarithms of
  // logarithms.
  if (!transform_log_params(control)) return 1;
  // Written last, so a control file that is refused leaves an existing replacement list untouched.
  return write_replace_list(control) ? 0 : 1;
}

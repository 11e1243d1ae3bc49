// Analyzers fired by run events: setup_analyzers reads the definition file
// into the run's analyzer list, run_analyzers sends an event to every
// analyzer, free_analyzers deletes them with their files. Each analyzer
// selects a stream array (stanalyzer_1dst: a constituent row of the flat
// channel arrays; stanalyzer_2dst: a [node][link] table of the network) and
// reports its logical test when its triggers fire.
#include "calibration/analyzer.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "model/model_state.h"

namespace {

constexpr double seconds_per_day = 86400.0;
constexpr double due_eps = 1e-8;  // days: a timer is due this close to its time

struct letter_bit {
  char letter;
  int bit;
};

// Case matters here: 'E' is an event start and 'e' an event end, 'S' is set-up done and 's' a
// normal end.
constexpr letter_bit trigger_letters[] = {{'t', 1}, {'E', 2},  {'e', 4},
                                          {'S', 8}, {'s', 16}, {'c', 32}};
// The same letters mean other things than in the trigger table, so the two tokens of a definition
// are never interchangeable: 't' is a timer there and a node list here.
constexpr letter_bit output_letters[] = {{'t', out_list}, {'v', out_links},   {'s', out_console},
                                         {'f', out_file}, {'c', out_results}, {'d', out_values}};

// Letters combine by OR, so their order and repeats do not matter, and a letter missing from the
// table adds nothing. With the trigger table, "tEe" gives 1 | 2 | 4 = 7.
int letter_bits(const char *token, const letter_bit *table, std::size_t n) {
  int bits = 0;
  for (const char *c = token; *c != '\0'; ++c)
    for (std::size_t k = 0; k < n; ++k)
      if (*c == table[k].letter) bits |= table[k].bit;
  return bits;
}

// "t" and "v" exclude each other; the later one in the token wins.
int output_bits_of(const char *token) {
  // Both exclusive bits are cleared first, then the loop replays the token to settle them. For
  // "tvs" the table gives 7, the mask leaves 4, 't' makes it 5 and 'v' turns it into 6.
  int bits =
      letter_bits(token, output_letters, std::size(output_letters)) & ~(out_list | out_links);
  for (const char *c = token; *c != '\0'; ++c) {
    if (*c == 't') bits = (bits | out_list) & ~out_links;
    if (*c == 'v') bits = (bits | out_links) & ~out_list;
  }
  return bits;
}

bool begins_with(const std::string &text, const char *word) {
  return text.compare(0, std::strlen(word), word) == 0;
}

std::string lower_case(const char *text) {
  std::string s = text;
  for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool quiet_run(const model_state &s) {
  return s.quiet || s.super_quiet || s.optimiser_mode == 1;
}

}  // namespace

// The kind is matched as a prefix. Because next_token takes it off the line, read_definition can
// start directly at the quantity.
int analyzer_kind_code(char *line) {
  char token[token_size];
  next_token(line, token);
  struct kind_word {
    const char *word;
    int code;
  };
  static constexpr kind_word kinds[] = {{"2DG", 0},    {"1DS", 1},    {"2DS", 2},
                                        {"VQT_OV", 3}, {"VQT_ST", 4}, {"VQT_SL", 5}};
  for (const kind_word &k : kinds)
    if (std::strncmp(token, k.word, std::strlen(k.word)) == 0) return k.code;
  return -1;
}

// The two-character operators must be tested before the switch, which looks at the first character
// alone and would read "<=" as "<". Codes 5 to 8 equal the modifier_ constants, and evaluate runs
// no test for them.
int analyzer_op_code(const char *token) {
  if (std::strncmp(token, "<=", 2) == 0) return 3;
  if (std::strncmp(token, ">=", 2) == 0) return 4;
  if (std::strncmp(token, "==", 2) == 0) return 2;
  switch (token[0]) {
    case '<':
      return 0;
    case '>':
      return 1;
    case '+':
      return 5;
    case '-':
      return 6;
    case '*':
      return 7;
    case '\\':
      return 8;
    default:
      return 9;
  }
}

// The derived classes' test1d and test2d point to this same object and must not be deleted as
// well.
analyzer::~analyzer() {
  close_output();
  delete test;
}

// The timer bit and the other bits are handled apart: a timer event must also be due, while any
// other matching event evaluates at once.
void analyzer::check_event(int event_code) {
  const int fired = event_code & triggers;
  if ((fired & 1) && model_time != nullptr && *model_time >= next_time - due_eps) {
    last_time = *model_time;
    // The next due time counts from the actual model time, not from the missed due time, so a late
    // step shifts the schedule. With an interval of 0.25 days, a timer due at 10.0 but reached at
    // 10.1 is next due at 10.35.
    next_time = *model_time + interval;
    evaluate(event_code);
  }
  if (fired & ~1) evaluate(event_code);
}

void analyzer::evaluate(int event_code) {
  if (test == nullptr) return;
  // These codes are numbered differently from the kinds of logical_OP::run_test: 1 is ">" here but
  // "<=" there. The test's answer is not used, so the report is called whether or not a node
  // passed.
  switch (op_code) {
    case 0:
      test->test_lt(threshold);
      break;
    case 1:
      test->test_gt(threshold);
      break;
    case 2:
      test->test_eq(threshold);
      break;
    case 3:
      test->test_le(threshold);
      break;
    case 4:
      test->test_ge(threshold);
      break;
    default:
      return;
  }
  test->report(output_bits, event_code, &output);
}

// Tokens are read in a fixed order: quantity, trigger letters, operator, threshold, output
// letters, then the interval in seconds if the timer is set, then the file name if file output is
// set. "depth tE > 0.5 ts 3600" gives triggers 3, operator code 1, output bits 5 and an interval
// of 3600 / 86400, about 0.0417 days. After false the caller deletes the analyzer.
bool analyzer::read_definition(model_state &state, char *line) {
  char token[token_size];
  next_token(line, token);
  if (!create_test(state, token)) return false;
  next_token(line, token);
  triggers = letter_bits(token, trigger_letters, std::size(trigger_letters));
  next_token(line, token);
  op_code = analyzer_op_code(token);
  if (next_real(line, &threshold, token) < 0) {
    warn_printf("Warning: the analyzer threshold %s is not a number; the analyzer is left out.\n",
                token);
    return false;
  }
  next_token(line, token);
  output_bits = output_bits_of(token);
  if (triggers & 1) {
    int seconds = 0;
    if (next_whole(line, &seconds, token) < 0) {
      warn_printf(
          "Warning: the analyzer interval %s is not a whole number of seconds; the analyzer is "
          "left out.\n",
          token);
      return false;
    }
    // This points at the run's live clock, so the state must outlive the analyzer's use. Without
    // the timer trigger it stays null, which check_event tests for.
    model_time = &state.sim_time;
    interval = seconds / seconds_per_day;
    last_time = state.sim_time - interval;
    // Starting at the current time makes the first timer event due immediately instead of one
    // interval later.
    next_time = state.sim_time;
  }
  if (output_bits & out_file) {
    next_token(line, token);
    copy_text(output_name, token);
    open_output();
  }
  return true;
}

void analyzer::open_output() {
  if (!output.open(output_name, "w"))
    std::printf("Error: unable to open the analyzer output file %s\n", output_name);
}

void analyzer::close_output() {
  output.close();
}

// The test must exist before select_array, which may set its modifier. Storing it in the base
// pointer at once lets the destructor free it when the selection fails.
bool stanalyzer_2dst::create_test(model_state &state, const char *quantity) {
  test2d = new st2d_logical_OP;
  test = test2d;
  if (!select_array(quantity, state)) return false;
  const channel_network &net = state.chan;
  test2d->bind_array(selected, net.links, net.nx, net.node_stride, &state.sim_time, quantity);
  return true;
}

bool stanalyzer_2dst::select_array(const char *quantity, model_state &state) {
  const std::string q = lower_case(quantity);
  channel_network &net = state.chan;
  selected = nullptr;
  if (begins_with(q, "depth") && net.bel != nullptr) {
    selected = net.yp;
    // Depth is not stored as a table, so the test works on yp minus bel, node by node.
    test2d->set_modifier(modifier_subtract, net.bel);
  } else if (begins_with(q, "area")) {
    selected = net.area;
  } else if (begins_with(q, "flow")) {
    selected = net.qp;
  }
  // A stride of 1 leaves no usable node, since the tests count stride - 1 rows.
  if (selected != nullptr && net.nx != nullptr && net.links > 0 && net.node_stride > 1) return true;
  std::printf("Error: unable to find 2DS array [%s]\n", quantity);
  return false;
}

bool stanalyzer_1dst::create_test(model_state &state, const char *quantity) {
  test1d = new st1d_logical_OP;
  test = test1d;
  if (!select_array(quantity, state)) return false;
  const channel_network &net = state.chan;
  test1d->bind_array(selected, net.links, net.nx, net.node_stride, &state.sim_time, quantity);
  return true;
}

// The quantity is a name and a constituent number joined by an underscore: "conc_2" splits into
// "conc" and 2, which needs at least two constituents. The split is made on a copy, so the
// messages and the test's label source keep the full token.
bool stanalyzer_1dst::select_array(const char *quantity, model_state &state) {
  selected = nullptr;
  if (state.num_constituents <= 0) {
    std::printf("Error: Setting up 1DS analyzer when no constituents are being modeled.\n");
    return false;
  }
  char text[token_size], name[token_size];
  copy_text(text, quantity);
  for (char *c = text; *c != '\0'; ++c)
    if (*c == '_') *c = ' ';
  next_token(text, name);
  int index = 0;
  if (next_whole(text, &index) < 0) index = 0;  // out of range below
  if (index < 1 || index > state.num_constituents) {
    std::printf(
        "Error: 1DS Analyzer for %s with index %d is out of range. Range for index is %d to %d.\n",
        name, index, 1, state.num_constituents);
    return false;
  }
  const std::string n = lower_case(name);
  const chan_con_arrays &c = state.chan_con;
  // Later matches win.
  const struct {
    const char *word;
    double **table;
  } rows[] = {{"conc", state.chan_node_conc},       {"mass", state.chan_node_mass},
              {"pointconc", state.chan_point_conc}, {"qlatconc", c.conc_qlat},
              {"qlatmass", c.chan_qlat_mass},       {"gwmass", c.chan_gw_mass},
              {"vqtsource", c.chan_vqt_source}};
  double **table = nullptr;
  bool named = false;
  for (const auto &r : rows)
    if (begins_with(n, r.word)) {
      table = r.table;
      named = true;
    }
  const channel_network &net = state.chan;
  // The table has one row per constituent, and the chosen row is itself a flat link and node
  // array, as st1d_logical_OP expects.
  if (named && table != nullptr && net.nx != nullptr && net.links > 0 && net.node_stride > 1)
    selected = table[index];
  if (selected != nullptr) return true;
  std::printf("Error: unable to find 1DS array [%s]\n", quantity);
  return false;
}

void setup_analyzers(model_state &state, const char *analyzer_file) {
  guarded_file file;
  if (!file.open(analyzer_file, "r")) return;
  std::vector<char> buffer(line_buffer_size);
  char *line = buffer.data();
  // The tail is the address of the last null link, so new analyzers join any existing list and
  // keep the order of the file, without a special case for an empty list.
  analyzer **tail = &state.analyzer_list;
  while (*tail != nullptr) tail = &(*tail)->next;
  int built = 0;
  while (read_line(line, file, line_buffer_size) > 0) {
    if (line[0] == '#') continue;
    const int kind = analyzer_kind_code(line);
    analyzer *a = nullptr;
    if (kind == 1) a = new stanalyzer_1dst;
    if (kind == 2) a = new stanalyzer_2dst;
    // Just kinds 1 and 2 have a class here; lines of another kind are passed over without a
    // message.
    if (a == nullptr) continue;
    // An analyzer whose array could not be selected would test nothing.
    if (!a->read_definition(state, line)) {
      delete a;
      continue;
    }
    *tail = a;
    tail = &a->next;
    ++built;
  }
  if (!quiet_run(state)) std::printf("Set up %d analyzers...\n", built);
}

void run_analyzers(model_state &state, int event_code) {
  for (analyzer *a = state.analyzer_list; a != nullptr; a = a->next) a->check_event(event_code);
}

void free_analyzers(analyzer **list) {
  while (*list != nullptr) {
    // The successor is read before the delete destroys the node holding it. The caller's head ends
    // as null, so a second call does nothing.
    analyzer *next = (*list)->next;
    delete *list;
    *list = next;
  }
}

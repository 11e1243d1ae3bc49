// Sub-basin parameter files: read_sacramento_input ("TOLVA_SACRAMENTO") and
// read_conceptual_gw_input ("TOLVA_CONCEPTUAL_GW"), with their card
// numbering sacramento_card_id and conceptual_gw_card_id. Each file is one
// card per line, keyword first; the parameters are checked, repaired where
// the model allows it, and the spreading areas of the grid computed.
#include "soil/soil.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "model/model_state.h"
#include "soil/subbasin_models.h"

namespace {

// Reads two kinds of sub-basin parameter file through one shared card loop. Each reader clears its
// parameter struct, checks the header line, lets read_value_cards store the values through a table
// of pointers indexed by card number, then repairs out-of-range values and turns contents given as
// fractions into amounts. The repair must follow the complete read, because contents are scaled by
// capacities that may stand on any line. Grid work comes last, and an error ends the reader at
// once, leaving the values stored so far in the state.
constexpr int sac_value_cards = 17;  // value cards of a complete Sacramento file
constexpr int sac_num_basins = 17;
constexpr int sac_basin = 18;
// Has to be the highest card number: it sizes the counters in read_value_cards and indexes the
// last, null entry of the slot table.
constexpr int sac_other = 20;
constexpr int cgw_value_cards = 7;  // value cards of a complete conceptual groundwater file
constexpr int cgw_other = 8;

// Words are stored in lower case, and cut_card compares them without regard to case.
struct card_word {
  const char *word;
  int id;
};

constexpr card_word sac_cards[] = {{"tolva_sacramento", 0},
                                   {"uztwm", 1},
                                   {"uzfwm", 2},
                                   {"uzk", 3},
                                   {"zperc", 4},
                                   {"rexp", 5},
                                   {"lztwm", 6},
                                   {"lzfsm", 7},
                                   {"lzfpm", 8},
                                   {"lzsk", 9},
                                   {"lzpk", 10},
                                   {"pfree", 11},
                                   {"uztwc", 12},
                                   {"uzfwc", 13},
                                   {"lztwc", 14},
                                   {"lzfsc", 15},
                                   {"lzfpc", 16},
                                   {"num_basins", 17},
                                   {"basin", 18},
                                   {"saved", 19}};

constexpr card_word cgw_cards[] = {
    {"tolva_conceptual_gw", 0}, {"slow_max", 1},     {"fast_max", 2},     {"slow_rate", 3},
    {"fast_rate", 4},           {"slow_content", 5}, {"fast_content", 6}, {"underflow_percent", 7}};

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

// Removes the first word of the line and gives its card number.
int cut_card(char *line, const card_word *cards, std::size_t n, int other) {
  char *p = line;
  while (*p != '\0' && is_blank(*p)) ++p;
  char *start = p;
  while (*p != '\0' && !is_blank(*p)) ++p;
  const std::size_t length = static_cast<std::size_t>(p - start);
  // A blank line gives a word of length 0, which matches no entry and so counts as another card.
  // Comparing the lengths first keeps a longer word from matching on its beginning alone.
  int id = other;
  for (std::size_t i = 0; i < n; ++i)
    if (length == std::strlen(cards[i].word) && strncasecmp(start, cards[i].word, length) == 0)
      id = cards[i].id;
  // The ranges overlap, hence memmove, and the + 1 carries the terminator along. "UZK 0.3" returns
  // 3 and leaves " 0.3" in the line for next_real.
  std::memmove(line, p, std::strlen(p) + 1);
  return id;
}

// Compares only as many characters as the header has, so a token that continues after it still
// matches. Unlike the card words, the header is case-sensitive.
bool header_matches(char *line, const char *header) {
  char token[token_size];
  return next_token(line, token) && std::strncmp(token, header, std::strlen(header)) == 0;
}

// Sends the same text to stderr and to the run's warnings, so each replaced value is reported in
// both places.
void repaired(const char *name) {
  char text[128];
  std::snprintf(text, sizeof text, "WARNING:%s changed!\n", name);
  std::fputs(text, stderr);
  note_run_warning(text);
}

// A content read as a fraction of its capacity is held inside (0, 1).
void repair_fraction(double &value, const char *name) {
  // Exactly 0 and exactly 1 pass unchanged; 1.2 becomes 0.99 and -0.1 becomes 0.01.
  if (value > 1.0) {
    value = 0.99;
    repaired(name);
  } else if (value < 0.0) {
    value = 0.01;
    repaired(name);
  }
}

// A drainage fraction per interval is held inside [0, 1].
void repair_rate(double &value, const char *name) {
  // A rate outside the range is replaced by a fixed inner value, not by the nearest bound: 1.3
  // becomes 0.5 and -0.2 becomes 0.05.
  if (value > 1.0) {
    value = 0.5;
    repaired(name);
  } else if (value < 0.0) {
    value = 0.05;
    repaired(name);
  }
}

// The replacement need not equal the floor: with floor 0 and replacement 10, -3 becomes 10 while 0
// is kept.
void floor_repair(double &value, double floor, double replacement, const char *name) {
  if (value < floor) {
    value = replacement;
    repaired(name);
  }
}

// A parameter file of value cards, as its reader and messages see it.
struct card_file {
  const card_word *cards;
  std::size_t card_count;
  int other;                     // card number of any other word
  int value_cards;               // value cards of a complete file
  const char *kind;              // file kind in the no-value message
  const char *premature;         // explanation of an early end, with the count read
  const char *const *duplicate;  // explanation of a card given twice
  int duplicate_lines;
};

const char *const sac_duplicate[] = {"Duplicate cards read in Sacramento parameter file.\n",
                                     "There should be only 21 different cards in the file\n",
                                     "with no duplicates.\n",
                                     "Program terminated in read_sacramento\n"};
const card_file sac_file = {sac_cards,
                            std::size(sac_cards),
                            sac_other,
                            sac_value_cards,
                            "Sacramento",
                            "Premature end-of-file in the Sacramento parameter input file.\n"
                            "The file should contain 21 parameters.  Only %d parameters read.\n"
                            "Program terminated in read_sacramento_input.\n",
                            sac_duplicate,
                            4};

const char *const cgw_duplicate[] = {"Duplicate cards read in Conceptual_GW parameter file.\n",
                                     "There should be only 8 different cards in the file\n",
                                     "with no duplicates.\n",
                                     "Program terminated in read_conceptual_gw\n"};
const card_file cgw_file = {cgw_cards,
                            std::size(cgw_cards),
                            cgw_other,
                            cgw_value_cards,
                            "Conceptual GW",
                            "Premature end-of-file in the Conceptual GW parameter input file.\n"
                            "The file should contain 9 parameters.  Only %d parameters read.\n"
                            "Program terminated in read_conceptual_gw.\n",
                            cgw_duplicate,
                            4};

// Reads lines until the file's value cards are counted: slot[id] takes the
// value of card id (no value card where null), `other_card` sees the other
// cards with the rest of their line. A card counted twice is refused once
// the count is reached. False after a reported error.
template <typename F>
bool read_value_cards(guarded_file &file, char *line, const card_file &f, double *const *slot,
                      F other_card) {
  // One counter per card number, 0 to f.other, so that each number cut_card can return is a valid
  // index.
  std::vector<int> counts(static_cast<std::size_t>(f.other) + 1, 0);
  int values = 0;
  // Reading ends as soon as the count is reached; lines after the last value card are not looked
  // at, including a num_basins or basin card placed there.
  while (values < f.value_cards) {
    if (!read_line(line, file, line_buffer_size)) {
      raise_explained(f.premature, values);
      return false;
    }
    const int id = cut_card(line, f.cards, f.card_count, f.other);
    // These cards do not add to the count, so comments, blank lines and unknown words may stand
    // anywhere between the value cards.
    if (slot[id] == nullptr) {
      other_card(id, line);
      continue;
    }
    char bad[token_size];
    // 1 means a value was stored, a negative result that the text in bad is not a number, and
    // anything else that the line holds no value.
    const int got = next_real(line, slot[id], bad);
    if (got != 1) {
      if (got < 0)
        raise_explained(
            "Error: the value %s of card %d of the %s parameter file %s is not a "
            "number.\n",
            bad, id, f.kind, file.name);
      else
        raise_explained("Error: card %d of the %s parameter file %s has no value.\n", id, f.kind,
                        file.name);
      return false;
    }
    ++counts[static_cast<std::size_t>(id)];
    ++values;
  }
  // A repeated card also adds to the total, so a file with one card twice and another absent still
  // reaches the count. Once no counter exceeds 1, the count itself proves that every value card
  // was given.
  for (int c : counts)
    if (c > 1) {
      fail_on_error_stream(f.duplicate, f.duplicate_lines);
      return false;
    }
  return true;
}

bool read_sacramento_cards(guarded_file &file, model_state &s, char *line) {
  sacramento_params &p = s.sacramento_params;
  // The position in this table is the card number in sac_cards, so the two must change together.
  // Cards 1 to 16 and 19 have a slot, which makes the 17 of sac_value_cards; 0, 17, 18 and 20 are
  // null and go to the lambda.
  double *const slot[] = {nullptr,  &p.uztwm, &p.uzfwm, &p.uzk,  &p.zperc, &p.rexp,  &p.lztwm,
                          &p.lzfsm, &p.lzfpm, &p.lzsk,  &p.lzpk, &p.pfree, &p.uztwc, &p.uzfwc,
                          &p.lztwc, &p.lzfsc, &p.lzfpc, nullptr, nullptr,  &p.saved, nullptr};
  return read_value_cards(file, line, sac_file, slot, [&](int id, char *rest) {
    int basin = 0;  // read and not used
    // A num_basins value that cannot be read sets the number to 0 instead of ending the run.
    if (id == sac_num_basins && next_whole(rest, &s.num_basins) < 0) s.num_basins = 0;
    if (id == sac_basin && next_whole(rest, &basin) < 0) basin = 0;
  });
}

void repair_sacramento(sacramento_params &p) {
  struct content {
    double &value;
    double capacity;
    const char *name;
  };
  // value is a reference, so the repair and scaling below write straight into p, while capacity is
  // a copy.
  content contents[] = {{p.uztwc, p.uztwm, "uztwc"},
                        {p.uzfwc, p.uzfwm, "uzfwc"},
                        {p.lztwc, p.lztwm, "lztwc"},
                        {p.lzfsc, p.lzfsm, "lzfsc"},
                        {p.lzfpc, p.lzfpm, "lzfpc"}};
  for (content &c : contents) {
    repair_fraction(c.value, c.name);
    // From here on the content is an amount, not a fraction: uztwc 0.5 with uztwm 40 becomes 20.
    // Running the repair again would therefore treat amounts as fractions.
    c.value *= c.capacity;
  }
  repair_rate(p.uzk, "uzk");
  repair_rate(p.lzsk, "lzsk");
  repair_rate(p.lzpk, "lzpk");
  // Must follow the scaling, since saved is compared with the amount in lzfpc and cannot exceed
  // it.
  if (p.lzfpc < p.saved) {
    p.saved = p.lzfpc;
    repaired("saved");
  }
  // Uses the repaired rates: lzpk 0.01 with lzfpm 100 and lzsk 0.05 with lzfsm 40 give 1 + 2 = 3.
  p.pbase = p.lzpk * p.lzfpm + p.lzsk * p.lzfsm;
}

bool read_cgw_cards(guarded_file &file, conceptual_gw_params &p, char *line) {
  // Indexed by the card numbers of cgw_cards: 1 to 7 have a slot, and the null entries at 0 and 8
  // are skipped by the empty lambda.
  double *const slot[] = {nullptr,         &p.slow_max,          &p.fast_max,
                          &p.slow_rate,    &p.fast_rate,         &p.slow_content,
                          &p.fast_content, &p.underflow_percent, nullptr};
  return read_value_cards(file, line, cgw_file, slot, [](int, char *) {});
}

void repair_cgw(conceptual_gw_params &p) {
  floor_repair(p.slow_max, 0.0, 10.0, "slow_max");
  floor_repair(p.fast_max, 0.0, 10.0, "fast_max");
  floor_repair(p.slow_rate, 0.0, 0.01, "slow_rate");
  floor_repair(p.fast_rate, 0.0, 0.01, "fast_rate");
  floor_repair(p.slow_content, 0.0, 0.01, "slow_content");
  floor_repair(p.fast_content, 0.0, 0.01, "fast_content");
  // The value is handled as a fraction in spite of its name: 5 is above 1 and becomes 0.01.
  if (p.underflow_percent > 1.0) {
    p.underflow_percent = 0.01;
    repaired("underflow_percent");
  }
  // The outflow with both reservoirs full, so it takes the capacities and rates after their
  // repair.
  p.cgw_max_outflow = p.fast_max * p.fast_rate + p.slow_max * p.slow_rate;
  // The contents arrive as fractions of their capacity: 0.3 with slow_max 20 becomes 6.
  p.slow_content *= p.slow_max;
  p.fast_content *= p.fast_max;
}

// Tests the input maps and the output grid for null before the grid routines are called, and names
// the missing product in the error.
bool grid_ready(const model_state &s, const double *out, const char *what) {
  if (s.mask != nullptr && s.ground_elev != nullptr && out != nullptr) return true;
  raise_explained("Error: the %s needs the watershed mask and the elevation map.\n", what);
  return false;
}

}  // namespace

// Prints the n lines first and then reports error_explained, the code for an error whose text has
// already been given. It returns to the caller, which must stop by itself.
void fail_on_error_stream(const char *const *lines, int n) {
  for (int i = 0; i < n; ++i) std::fputs(lines[i], stderr);
  global_error.code = error_explained;
  report_error(global_error);
}

// Changes its argument: the card word is cut off and the rest of the line stays for the caller to
// read.
int sacramento_card_id(char *line) {
  return cut_card(line, sac_cards, std::size(sac_cards), sac_other);
}

int conceptual_gw_card_id(char *line) {
  return cut_card(line, cgw_cards, std::size(cgw_cards), cgw_other);
}

void read_sacramento_input(guarded_file &file, model_state &s) {
  // Resets the whole struct, so nothing from an earlier read survives, even if this one fails.
  s.sacramento_params = sacramento_params{};
  std::vector<char> buffer(line_buffer_size);
  char *line = buffer.data();
  if (!read_line(line, file, line_buffer_size) || !header_matches(line, "TOLVA_SACRAMENTO")) {
    static const char *const lines[] = {
        "The specified Sacramento model input parameter file does not\n",
        "have the proper header: TOLVA_SACRAMENTO \n", "Program terminated in read_sacramento\n"};
    fail_on_error_stream(lines, 3);
    return;
  }
  if (!read_sacramento_cards(file, s, line)) return;
  repair_sacramento(s.sacramento_params);
  // The index is computed only when the run asks for it. If the grid is missing or topodex fails,
  // the reader returns before the balance is cleared and the stores are mirrored.
  if (s.run_params.topo_index) {
    if (!grid_ready(s, s.topo_dex, "topographic index")) return;
    if (!topodex(s.ground_elev, s.mask, s.topo_dex, s.grid_rows, s.grid_cols, s.cell_size)) return;
  }
  s.sacramento_params.sac_balance = 0.0;
  // Comes last because the contents must already be amounts when they are mirrored.
  mirror_sacramento_stores(s, true);
}

void read_conceptual_gw_input(guarded_file &file, model_state &s) {
  conceptual_gw_params &p = s.conceptual_gw_params;
  p = conceptual_gw_params{};
  std::vector<char> buffer(line_buffer_size);
  char *line = buffer.data();
  if (!read_line(line, file, line_buffer_size) || !header_matches(line, "TOLVA_CONCEPTUAL_GW")) {
    static const char *const lines[] = {"have the proper header: TOLVA_CONCEPTUAL_GW \n",
                                        "Program terminated in read_conceptual_gw\n"};
    fail_on_error_stream(lines, 2);
    return;
  }
  if (!read_cgw_cards(file, p, line)) return;
  repair_cgw(p);
  // The upslope area is needed in every run of this model, so there is no option to test; the
  // parameters are already repaired and stored if the grid check fails.
  if (!grid_ready(s, s.upslope_area, "upslope area")) return;
  produce_upslope_area(s.ground_elev, s.mask, s.upslope_area, s.grid_rows, s.grid_cols,
                       s.cell_size);
}

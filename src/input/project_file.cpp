// Project-file reader: read_project_file (header test, reset and defaults of
// the card records, one card per line in file order), the value conventions
// of every card (take_text, take_int, take_double, rest_is_empty),
// run_params::clear, and find_project_path, which only looks for the project
// folder.
#include "input/input.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "input/project_cards.h"
#include "transport/transport.h"

// Reads a project file in one pass: the first line must be one of two header words, then the
// parameter records are cleared and given their defaults, and the lines after it are cut into a
// card word and its values and handed to the card's handler. Handlers draw values from that same
// line through the take_ functions, which set the context's stop flag on a bad value, and the loop
// ends there. Cards act in file order, so a later card overwrites what an earlier one stored in
// the same field. A second entry point searches the file only for its project folder.
static_assert(token_size == file_name_size, "a token fills a text field exactly");

namespace {

// A comma separates values just as a blank does; a carriage return is not in the set and counts as
// part of a token.
bool is_separator(char c) {
  return c == ' ' || c == '\t' || c == ',' || c == '\n';
}

// Characters of the token that next_token would cut from `text`.
std::size_t next_token_length(const char *text) {
  std::size_t i = 0;
  while (text[i] != '\0' && is_separator(text[i])) ++i;
  // A quoted token may hold separators: for "my dir" in quotes, the quotes are left out of the
  // length, which is 6. Without a closing quote the token runs to the end of the line.
  if (text[i] == '"') {
    std::size_t j = i + 1;
    while (text[j] != '\0' && text[j] != '"') ++j;
    return j - i - 1;
  }
  std::size_t j = i;
  while (text[j] != '\0' && !is_separator(text[j])) ++j;
  return j - i;
}

// The whole line must equal the word, in this case and with no trailing blank.
bool is_header(const char *line) {
  return std::strcmp(line, "TOLVAPROJECT") == 0 || std::strcmp(line, "PLUV2DPROJECT") == 0;
}

// The first line keeps a carriage return, so a file with DOS line ends fails
// the header test and its message says why.
bool read_header(guarded_file &file, char *line) {
  if (std::fgets(line, line_buffer_size, file.file) == nullptr) return false;
  const std::size_t n = std::strlen(line);
  // fgets keeps the newline, which would make the exact comparison in is_header fail.
  if (n > 0 && line[n - 1] == '\n') line[n - 1] = '\0';
  if (replace_on && replace_pairs_in_line(line, line_buffer_size) < 0) return false;
  return is_header(line);
}

void set_card_defaults(run_params &p) {
  p.m_river = 1.0;
  p.m_lake = 10.0;
  p.event_min_q = 0.1;
  // 2 is the number that overtype_card stores for the word "ade".
  p.overtype = 2;
  p.soil_moist_depth = 0.4;
  p.richards_weight = 1.0;
  p.richards_dtheta_max = 0.0025;
  p.richards_k_option = 2;
  p.richards_iter_max = 1;
  p.richards_upper_option = 1;
  p.aquifer_delta_z = -999.9;
  p.max_courant_number = 0.04;
  p.x_freq = -1;
  p.xwin_width = 1000;
  p.xwin_height = 660;
  p.gw_lsor_con = 0.00001;
  p.single_unsat_sat = 0.75;
  p.gw_timestep = 1.0;
  p.zvn_event_num = -1;
  p.kinetics_timestep_factor = 1.0;
  p.soil_erosion = 1;
  // 2 is also what the two calibration cards store when they refuse a word.
  p.calib_comp_data = 2;
  p.calib_obj_func = 2;
  p.chan_ph = 7.2;
}

// Folder part of a path, separator included; empty without a separator.
std::string folder_of(const char *path) {
  // Both kinds of separator are searched and the later one wins, so "a/b\c.prj" gives "a/b\".
  const char *slash = std::strrchr(path, '/');
  const char *backslash = std::strrchr(path, '\\');
  const char *last = slash > backslash ? slash : backslash;
  return last != nullptr ? std::string(path, last + 1) : std::string();
}

}  // namespace

// ------------------------------------------------------ value conventions ----

bool take_text(card_context &c, char (&field)[file_name_size]) {
  // Tested before anything is cut, so a refusal leaves both the line and the field untouched. The
  // >= keeps one character for the terminating zero.
  if (next_token_length(c.line) >= file_name_size) {
    raise_explained("Error: the value of the project card %s is longer than %d characters.\n",
                    c.word, file_name_size - 1);
    c.stop = true;
    return false;
  }
  // A line with no value left still counts as success; a handler that needs a value tests the
  // field for being empty.
  next_token(c.line, field);
  return true;
}

namespace {

// A value that is not a number would run on as 0 (or as its first digits),
// so it ends the reading with the card and the file named.
void value_not_a_number(card_context &c, const char *token, const char *kind) {
  raise_explained("Error: the value %s of the project card %s is not %s (project file %s).\n",
                  token, c.word, kind, c.path);
  c.stop = true;
}

}  // namespace

// Only a negative result marks a bad token. The calling handler still finishes after a refusal:
// int_card stores the returned value and sets its flags before the reading loop sees the stop
// flag.
int take_int(card_context &c) {
  int value = 0;
  char token[token_size];
  if (next_whole(c.line, &value, token) < 0) value_not_a_number(c, token, "a whole number");
  return value;
}

double take_double(card_context &c) {
  double value = 0.0;
  char token[token_size];
  if (next_real(c.line, &value, token) < 0) value_not_a_number(c, token, "a number");
  return value;
}

// Looks without cutting, so a handler can ask first and still take the value afterwards.
bool rest_is_empty(const card_context &c) {
  const char *p = c.line;
  while (*p != '\0' && is_separator(*p)) ++p;
  return *p == '\0';
}

// ------------------------------------------------------------ the records ----

void run_params::clear() {
  static const run_params_values empty{};
  // Assigns only the run_params_values part. The two nutrient pointers are owned by this object,
  // so they are freed on their own and set to null, which makes a repeated clear harmless.
  static_cast<run_params_values &>(*this) = empty;
  delete nutrient_model;
  nutrient_model = nullptr;
  delete[] nutrient_km_koc;
  nutrient_km_koc = nullptr;
}

// ---------------------------------------------------------------- reading ----

void read_project_file(const char *path, run_params &params, grid_time_params &grid_time,
                       precip_params &precip, int optimiser_mode) {
  // Ends as 1 only when the file cannot be opened; a folder or a bad header is reported through
  // the error calls instead.
  grid_time.project_open_failed = 0;
  guarded_file project;
  if (!project.open(path, "r")) {
    std::fprintf(stderr, "Error opening project file named: %s\n", path);
    grid_time.project_open_failed = 1;
    return;
  }
  struct stat info {};
  // On Linux, opening a folder for reading succeeds, so without this test it would be reported as
  // a bad header.
  if (fstat(fileno(project.file), &info) == 0 && S_ISDIR(info.st_mode)) {
    project.close();
    raise_explained("Error: the project file %s is a folder, not a file.\n", path);
    return;
  }
  std::vector<char> buffer(line_buffer_size);
  char *line = buffer.data();
  if (!read_header(project, line)) {
    std::fputs("File Does not Appear to be a Valid TOLVA/PLUV2D Project file\n", stderr);
    std::fputs("Perhaps you Should Issue a 'dos2unix' Command if you are on a Unix machine?\n",
               stderr);
    std::fputs("TOLVA Terminating....\n", stderr);
    project.close();
    raise_error(error_explained);
    report_error(global_error);
    return;
  }
  // The records are reset only once the header has passed, so a rejected file does not wipe them.
  // The defaults must follow the clearing, which would erase them.
  params.clear();
  grid_time.clear();
  precip.clear();
  set_card_defaults(params);

  card_context c{params, grid_time, precip};
  c.path = path;
  while (!c.stop && read_line(line, project, line_buffer_size) > 0) {
    c.line = line;
    // The card word is cut out of the buffer that c.line points to, so the handler finds its own
    // values at the front of the line.
    project_card_handler(project_card_id(line, optimiser_mode, c.word))(c);
  }
  project.close();
}

void find_project_path(const char *path) {
  guarded_file file;
  if (!file.open(path, "r")) {
    std::fprintf(stderr, "Error opening project file named: %s\n", path);
    return;
  }
  std::vector<char> buffer(line_buffer_size);
  char *line = buffer.data();
  char word[token_size];
  for (bool first = true; read_line(line, file, line_buffer_size) > 0; first = false) {
    // The header is optional here: a first line that is something else is examined as a card.
    if (first && is_header(line)) continue;
    if (project_card_id(line, 0, word) != project_card::project_path) continue;
    char folder[token_size];
    next_token(line, folder);
    if (folder[0] != '\0' && !set_project_directory(folder))
      warn_printf(
          "Warning: the project folder %s is too long; the project folder is left as it was.\n",
          folder);
    // The first project_path card ends the search, even when its value is empty or too long.
    return;
  }
  // Reached only when no project_path card was found; a path without a separator then leaves the
  // project folder as it was.
  const std::string folder = folder_of(path);
  if (!folder.empty() && !set_project_directory(folder.c_str()))
    warn_printf(
        "Warning: the project folder %s is too long; the project folder is left as it was.\n",
        folder.c_str());
}

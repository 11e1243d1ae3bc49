// The generic mapping-table reader read_mapping_table, the series index table
// (read_time_series_index, ts_index_was_read), the presence check
// (check_mapping_tables, check_mapping_table), richards_index_map_name and
// index_map_id_at.
#include "input/input.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "input/map_reading.h"

namespace {

// An entry of this index with no series marks ts_index_list as read for the
// run; it goes with the list when the run's series are freed.
constexpr int ts_index_read_marker = INT_MIN;
constexpr int label_width = 35;  // dots pad a check label to this width

struct table_check {
  const char *label;
  int code;
};

// The position of a row is also its index in table_present, so moving a row changes which flag it
// sets; code 23 stands before code 22.
constexpr table_check check_list[num_table_checks] = {
    {"Roughness", 1},
    {"Rough_exp", 33},
    {"Interception", 2},
    {"Retention", 3},
    {"G&A Infiltration", 4},
    {"G&A Soil Moisture", 5},
    {"Multi layer G&A Infiltration", 201},
    {"Richards Havercamp", 6},
    {"Richards Brooks", 7},
    {"Evapotranspiration", 8},
    {"Sediments", 9},
    {"Sediment Erosion Properties", 10},
    {"Contaminants", 11},
    {"Wetlands", 12},
    {"Overland Boundary", 14},
    {"Groundwater Wells", 16},
    {"Groundwater", 17},
    {"Groundwater Boundary", 18},
    {"Area Reduction", 19},
    {"VQT Nitrogen", 20},
    {"VQT Phosphorus", 21},
    {"VQT Other", 23},
    {"VQT Carbon", 22},
    {"VQT Dispersion", 24},
    {"VQT Soil Carbon", 25},
    {"VQT Soil Nitrogen", 26},
    {"VQT Soil Phosphorus", 27},
    {"VQT Groundwater Nitrogen", 28},
    {"VQT Groundwater Phosphorus", 29},
    {"VQT Groundwater Other", 30},
    {"VQT Soil Km", 31},
    {"VQT Soil Koc", 32},
};

// First series whose name begins with `name`; none for an empty name.
time_series *series_by_prefix(const char *name) {
  const std::size_t length = std::strlen(name);
  // An empty name would match every series, since zero characters are compared. Otherwise rain
  // finds rain_north, and the first such series in the list wins.
  if (length == 0) return nullptr;
  for (time_series *s = time_series_list; s != nullptr; s = s->next)
    if (std::strncmp(s->name, name, length) == 0) return s;
  return nullptr;
}

// The count of a NUM_SED or NUM_CONTAM line: -1 for another line.
int count_after_word(char *line, const char *word) {
  char token[token_size];
  if (!next_token(line, token) || std::strncmp(token, word, std::strlen(word)) != 0) return -1;
  int n = 0;
  // A count that is not a whole number becomes 0, so the table shows as absent; -1 is kept for a
  // line with another word.
  if (next_whole(line, &n) < 0) n = 0;
  return n;
}

// Edits that turn one text into the other (insertions, deletions, changes).
std::size_t edit_distance(const std::string &a, const std::string &b) {
  // One row stands in for the full distance table: when pass i begins, row[j] is the distance from
  // the first i - 1 characters of a to the first j of b.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); j++) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); i++) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); j++) {
      // The old row[j] is the diagonal of the next column and must be saved before it is
      // overwritten. RETENSION against RETENTION ends at 1, for one changed letter.
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1] ? 1 : 0)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The table name of the program nearest to `word`.
std::string closest_table_name(const std::string &word) {
  std::string best;
  std::size_t best_distance = 0;
  for (int code = 1; code <= table_type::rating_curves; code++) {
    // The codes in this gap include the count words and INDEX_MAP, which are no tables and must
    // not be suggested.
    if (code > table_type::rough_exp && code < table_type::multi_layer_soil) continue;
    char name[kind_text_size];
    table_type_name(code, name);
    if (name[0] == '\0') continue;
    const std::size_t d = edit_distance(word, name);
    // Strictly less, so among equally near names the one with the lowest code is kept.
    if (best.empty() || d < best_distance) {
      best = name;
      best_distance = d;
    }
  }
  return best;
}

// A table whose name the program does not know is never read, and the run
// would go on with zeros (or stop on a later test that does not say why): a
// line followed by a count line whose first word is no table name stops the
// run naming it. False after the message.
bool table_names_known(const char *table_path) {
  guarded_file file;
  if (!file.open(table_path, "r")) return true;
  std::vector<char> buffer(line_buffer_size);
  char *line = buffer.data();
  std::string previous;
  for (int number = 1; read_line(line, file, line_buffer_size); number++) {
    const int code = mapping_line_code(line);
    const bool count_line = code == table_type::num_ids || code == table_type::num_sed ||
                            code == table_type::num_contam;
    if (count_line && number > 2 && mapping_line_code(previous.c_str()) == 0) {
      const std::size_t end = previous.find_first_of(" \t");
      const std::string word = previous.substr(0, end);
      // Only a word that starts with a letter is judged; a line that begins with a digit, a quote
      // or a blank is let through.
      if (!word.empty() && std::isalpha(static_cast<unsigned char>(word[0]))) {
        raise_explained(
            "Error: line %d of the mapping table file %s begins the table %s, which is no table "
            "of the program;\n  expected a table name such as %s (the closest).\n",
            number - 1, table_path, word.c_str(), closest_table_name(word).c_str());
        return false;
      }
    }
    previous = line;
  }
  return true;
}

void print_check_line(const char *label, int flag) {
  std::printf("  %s", label);
  // Roughness has 9 characters and gets 26 dots; a label of 35 or more gets none.
  for (int i = static_cast<int>(std::strlen(label)); i < label_width; i++) std::putchar('.');
  std::printf(flag == 1 ? "Y\n" : "N\n");
}

}  // namespace

bool ts_index_was_read() {
  // Both tests matter: ordinary entries may also have a null series, but the reader refuses a row
  // with the marker's index.
  for (const ts_index_entry *e = ts_index_list; e != nullptr; e = e->next)
    if (e->index == ts_index_read_marker && e->series == nullptr) return true;
  return false;
}

int read_time_series_index(const char *table_path) {
  // Marked before the file is opened, so a failed attempt also counts as read and later table
  // readers do not repeat it or its messages.
  ts_index_add(ts_index_read_marker, nullptr);
  guarded_file file;
  if (!file.open(table_path, "r")) {
    report_table_error(64, nullptr, table_path);
    return 0;
  }
  char unused[file_name_size];
  const int n =
      find_table_index_map(file, table_type::time_series_index, unused) ? read_num_ids(file) : 0;
  // A file without this table is no error: the list then holds only the marker from this call.
  if (n <= 0) return 1;
  skip_table_header(file);
  std::vector<char> buffer(line_buffer_size);
  char *line = buffer.data();
  for (int i = 1; i <= n; i++) {
    char head[7] = {};
    int index = 0;
    if (read_line(line, file, line_buffer_size)) std::memcpy(head, line, strnlen(line, 6));
    // At the end of the file head stays empty, so a table with too few rows is reported here too.
    if (head[0] == '\0' || next_whole(head, &index) != 1 || index == ts_index_read_marker) {
      raise_explained(
          "Error: row %d of the TIME_SERIES_INDEX table in the mapping table file %s has no "
          "index in characters 1 to 6.\n",
          i, table_path);
      return 0;
    }
    char *rest = line + strnlen(line, 6);
    char name[token_size];
    next_token(rest, name);
    std::printf("Adding table to list: %s... ", name);
    // A name without a series is printed as a failure but does not stop the reading; its index is
    // still added, with a null series.
    time_series *series = series_by_prefix(name);
    std::printf(series != nullptr ? "Success!\n" : "Failure, table not found.\n");
    ts_index_add(index, series);
  }
  return 1;
}

int read_mapping_table(int console_off, const char *table_path, int code,
                       const table_destinations &dest, const index_map_context &ctx,
                       int precip_count, double *precip_dest) {
  // The first table read in a run also loads the series index, so callers need no separate step
  // for it.
  if (!ts_index_was_read()) read_time_series_index(table_path);
  char table_name[kind_text_size];
  table_type_name(code, table_name);
  // The code is tested before it is used as an index, so codes such as 201 get 0 columns and are
  // refused below instead of reading past the array.
  const int k = code >= 1 && code <= table_type_count ? value_columns_per_type[code] : 0;
  if (k < 1 || k > max_table_columns) {
    raise_explained("Error: the mapping table %s (code %d) has no reader for plain tables.\n",
                    table_name, code);
    return 0;
  }
  guarded_file file;
  if (!file.open(table_path, "r")) {
    report_table_error(64, nullptr, table_path);
    return 0;
  }
  char index_file[file_name_size];
  // The look-up leaves the file after the card line, so the count must be the very next read. A
  // missing table and an unusable count both end as n <= 0.
  const int n = find_table_index_map(file, code, index_file) ? read_num_ids(file) : 0;
  if (precip_count > 0 && precip_dest != nullptr)
    read_precip_conc(file, precip_count, precip_dest);
  else
    skip_table_header(file);
  if (n <= 0) {
    report_table_error(66, table_name, nullptr);
    return 0;
  }

  table_rows rows;
  id_grid_block ids;
  if (!rows.allocate(n, k) || !ids.allocate(ctx.model_rows, ctx.model_cols, "Index File Data"))
    return 0;
  if (!rows.read(file, table_name)) return 0;
  // ctx is const, so a copy carries the caller's console_off to the map reader.
  index_map_context map_ctx = ctx;
  map_ctx.console_off = console_off;
  // The rows must be read first, because the map reader takes their largest ID as its limit.
  const int got = read_index_map_file(index_file, map_ctx, ids.grid, rows.largest);
  // The map reader reports its other errors itself; only a file that does not open is left for the
  // caller to report.
  if (got < 0) report_table_error(65, nullptr, index_file);
  if (got <= 0) return 0;

  // An error above leaves every destination as it was: no partial spreading.
  std::vector<double> lookup(static_cast<std::size_t>(rows.largest) + 1, 0.0);
  for (int i = 1; i <= k; i++) {
    // dest counts from 0 and the table columns from 1. A null destination skips its column, so a
    // caller can take just the values it wants.
    double *values = dest[static_cast<std::size_t>(i - 1)];
    if (values == nullptr) continue;
    build_id_value_lookup(rows.values, n, i, rows.ids, rows.largest, lookup.data());
    ids_to_cell_values(values, lookup.data(), rows.largest, ids.grid, ctx.mask, ctx.model_rows,
                       ctx.model_cols);
  }
  return 1;
}

void check_mapping_table(int &flag, int code, const char *table_path, const char *label,
                         int console_off) {
  flag = 0;
  guarded_file file;
  if (file.open(table_path, "r")) {
    char index_file[file_name_size];
    // For the tables of the next branch the position matters more than the flag: a SEDIMENTS card
    // without a map name gives 0, yet the file now stands at its count line.
    flag = find_table_index_map(file, code, index_file);
    if (code == table_type::sediments || code == table_type::contaminant_transport) {
      std::vector<char> buffer(line_buffer_size);
      char *line = buffer.data();
      const char *word = code == table_type::sediments ? "NUM_SED" : "NUM_CONTAM";
      const int count = read_line(line, file, line_buffer_size) ? count_after_word(line, word) : -1;
      // A count that reads decides the flag: NUM_SED 3 gives 1 and NUM_SED 0 gives 0. Any other
      // line leaves the result of the look-up.
      if (count >= 0) flag = count > 0 ? 1 : 0;
    } else if (flag == 1) {
      guarded_file map;
      // A table whose index map does not open counts as absent, since its IDs could not be spread
      // over the grid.
      if (!map.open(index_file, "r")) flag = 0;
    }
  }
  if (console_off != 1) print_check_line(label, flag);
}

void check_mapping_tables(const char *table_path, int *table_present, int console_off) {
  {
    guarded_file file;
    // Tested once up front, so a missing file gives one error instead of a list of N lines;
    // table_present is then left as it was.
    if (!file.open(table_path, "r")) {
      report_table_error(64, nullptr, table_path);
      return;
    }
  }
  if (!table_names_known(table_path)) return;
  if (console_off != 1) std::printf("\nChecking 2D grid mapping tables...\n");
  for (int i = 0; i < num_table_checks; i++)
    check_mapping_table(table_present[i], check_list[i].code, table_path, check_list[i].label,
                        console_off);
}

void richards_index_map_name(const char *table_path, int option, char *out) {
  // out stays empty for any option but 1 and 2, and when the file or the table is not found.
  out[0] = '\0';
  const int code = option == 1   ? table_type::richards_brooks
                   : option == 2 ? table_type::richards_havercamp
                                 : 0;
  if (code == 0) return;
  guarded_file file;
  if (file.open(table_path, "r")) find_table_index_map(file, code, out);
}

int index_map_id_at(const char *table_path, int code, int row, int col, char *index_file) {
  // index_file holds the map name as soon as the look-up finds one, even if a later step returns
  // -1.
  index_file[0] = '\0';
  guarded_file file;
  if (!file.open(table_path, "r") || !find_table_index_map(file, code, index_file)) return -1;
  guarded_file map;
  if (!map.open(index_file, "r")) return -1;
  double north, south, east, west;
  int rows = 0, cols = 0;
  if (!map_header_values(map.file, north, south, east, west, rows, cols)) return -1;
  if (row < 1 || row > rows || col < 1 || col > cols) return -1;
  // Values are stored row by row, so with 5 columns the cell at row 2, column 4 is value 9. The
  // cast makes the product a long.
  const long position = static_cast<long>(row - 1) * cols + col;
  int value = -1;
  // Values have no fixed width, so the ones before the cell must be read too; a bad word among
  // them gives -1.
  for (long k = 1; k <= position; k++)
    if (read_map_int(map.file, value) != map_word::integer) return -1;
  return value;
}

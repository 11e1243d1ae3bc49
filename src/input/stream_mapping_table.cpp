// The stream mapping-table file and its STREAM_MAP files: the card vocabulary
// (st_map_card_code, st_map_kind_label), find_stream_index_map,
// read_st_num_ids, read_stream_mapping_table, scatter_stream_table_values,
// read_stream_map_file and the check_stream_mapping_table_file presence check.
#include "input/input.h"

#include <cassert>
#include <cstring>
#include <vector>

#include "input/map_reading.h"

namespace {

// Looks up values for channel links by ID and spreads them over each link's nodes. A table file
// names an index map for each table; that map gives one ID per link, and the ID picks the row
// whose values go to the link. find_stream_index_map leaves the file just after the wanted card,
// so read_st_num_ids and then the row reading continue from there. ID grids are indexed
// [node][link], while value arrays are flat at link * (max_nodes + 1) + node, both counted from 1.
constexpr char stream_file_header[] = "TOLVA_STREAM_INDEX_MAP_TABLES";
constexpr char stream_map_header[] = "STREAM_MAP";
constexpr int label_width = 35;

struct stream_card {
  int code;
  const char *word;
  // Only this many leading characters must agree, so a card matches by prefix: ST_INDEX_MAP with 9
  // is recognised from "ST_INDEX_" alone.
  std::size_t compared;  // characters compared
};

constexpr stream_card stream_cards[] = {
    {2, "VQT_N", 5},    {3, "VQT_P", 5},         {5, "VQT_OTH", 6},    {4, "VQT_C", 5},
    {37, "NUM_IDS", 7}, {38, "ST_INDEX_MAP", 9}, {6, "DISPERSION", 5},
};

struct stream_label {
  int code;
  const char *label;
};

constexpr stream_label stream_labels[] = {
    {1, "ROUGHNESS (Stream)"},     {2, "VQT_N (Stream)"},      {3, "VQT_P (Stream)"},
    {5, "VQT_OTH (Stream)"},       {4, "VQT_C (Stream)"},      {37, "NUM_IDS (Stream)"},
    {38, "ST_INDEX_MAP (Stream)"}, {6, "DISPERSION (Stream)"},
};

struct stream_check {
  const char *label;
  int code;
  int flag;
};

// The flag is the slot in the caller's presence array and is not always code - 1: carbon (code 4)
// goes to slot 4 and other (code 5) to slot 3. The array needs at least 6 slots.
constexpr stream_check stream_checks[] = {
    {"Roughness", 1, 0},  {"VQT Nitrogen", 2, 1}, {"VQT Phosphorus", 3, 2},
    {"VQT Carbon", 4, 4}, {"VQT Other", 5, 3},    {"Dispersion", 6, 5},
};

// ROUGHNESS is recognised only here; st_map_card_code returns 0 for it.
int stream_line_code(const char *line) {
  if (std::strncmp(line, "ROUGHNESS", 9) == 0) return stream_table::roughness;
  return st_map_card_code(line);
}

// Nodes of link i that the per-link arrays hold.
int link_nodes(const int *nodes_per_link, int i, int max_nodes) {
  // Clamped so that loops over nodes stay inside arrays sized by max_nodes: with max_nodes 10, a
  // link of 12 nodes gives 10 and a negative count gives 0.
  const int n = nodes_per_link[i];
  return n < 0 ? 0 : n > max_nodes ? max_nodes : n;
}

// Every link's id must be 0 (keep) or a row id of the table.
bool check_link_ids(int **ids, int links, int max_nodes, const int *nodes_per_link, int largest,
                    const char *map_file) {
  for (int i = 1; i <= links; i++) {
    for (int j = 1; j <= link_nodes(nodes_per_link, i, max_nodes); j++) {
      const int id = ids[j][i];
      if (id >= 0 && id <= largest) continue;
      raise_explained("Stream map ID %d of link %d is outside the table (IDs 1 to %d), file: %s\n",
                      id, i, largest, map_file);
      return false;
    }
  }
  return true;
}

}  // namespace

// Indexed by table code, so slot 0 is a filler; code 2, for example, has 4 value columns.
const int st_value_columns_per_kind[num_stream_tables + 1] = {0, 1, 4, 3, 2, 3, 1};

int st_map_card_code(const char *line) {
  for (const stream_card &card : stream_cards)
    if (std::strncmp(line, card.word, card.compared) == 0) return card.code;
  return 0;
}

void st_map_kind_label(int code, char *text) {
  const char *label = "";
  for (const stream_label &l : stream_labels)
    if (l.code == code) label = l.label;
  copy_text(text, kind_text_size, label);
}

int find_stream_index_map(guarded_file &file, int code, char *map_file) {
  // Cleared first, so an early return leaves an empty name instead of an old one.
  map_file[0] = '\0';
  if (!file.is_open()) return 0;
  std::vector<char> buffer(line_buffer_size);
  char *line = buffer.data();
  // The header is expected on the next line read, so the file must be at its start when this is
  // called.
  if (!read_line(line, file, line_buffer_size) ||
      std::strncmp(line, stream_file_header, std::strlen(stream_file_header)) != 0)
    return 0;
  std::vector<index_map_entry> entries;
  if (!read_declarations(file, line, entries, stream_line_code, stream_table::st_index_map))
    return 0;
  if (!scan_to_card(file, line, code, stream_line_code)) return 0;
  const index_map_entry *entry = match_card_map(line, entries);
  return entry != nullptr && copy_entry_file(*entry, map_file) ? 1 : 0;
}

int read_st_num_ids(guarded_file &file) {
  std::vector<char> buffer(line_buffer_size);
  char *line = buffer.data();
  if (!read_line(line, file, line_buffer_size)) return 0;
  // NUM_IDS has to be the very next line after the table's card. A different card or an unreadable
  // number gives 0, which the caller treats as an error.
  if (stream_line_code(line) != stream_table::num_ids) return 0;
  char word[token_size];
  int n = 0;
  return next_token(line, word) == 1 && next_whole(line, &n) == 1 ? n : 0;
}

void scatter_stream_table_values(double *dest, const double *lookup, int **ids, int links,
                                 const int *nodes_per_link, int width) {
  for (int i = 1; i <= links; i++)
    for (int j = 1; j <= link_nodes(nodes_per_link, i, width - 1); j++) {
      const int id = ids[j][i];
      // ID 0 leaves the value already in dest. With width 11, node 2 of link 3 is slot 3 * 11 + 2
      // = 35.
      if (id != 0) dest[i * width + j] = lookup[id];
    }
}

// Form 0 stores whole IDs in grid, form 2 stores real values in dest; the one value read per link
// is repeated at all its nodes. Returns 0, or -1 when the file does not open, -2 for a wrong
// header, -3 when the count is unreadable or differs from links, -4 for another form or a bad
// value. After a bad value, the links before it are already written.
int read_stream_map_file(const char *name, int links, int max_nodes, const int *nodes_per_link,
                         int **grid, double *dest, int form) {
  guarded_file file;
  if (!file.open(name, "r")) return -1;
  std::vector<char> buffer(line_buffer_size);
  char *line = buffer.data();
  if (!read_line(line, file, line_buffer_size) ||
      std::strncmp(line, stream_map_header, std::strlen(stream_map_header)) != 0)
    return -2;
  char word[8];
  int count = 0;
  // At most 6 characters plus the terminator fit in word; its text is not compared, only the count
  // after it matters.
  if (std::fscanf(file.file, "%6s", word) != 1 || scan_numbers(file.file, &count) != 1 ||
      count != links)
    return -3;
  if (form != 0 && form != 2) return -4;
  assert((form == 0 ? grid != nullptr : dest != nullptr) && "the destination of the form");
  const int width = max_nodes + 1;
  for (int i = 1; i <= links; i++) {
    int id = 0;
    double value = 0.0;
    const map_word got =
        form == 0 ? read_map_int(file.file, id) : read_map_double(file.file, value);
    if (got != map_word::integer) return -4;
    for (int j = 1; j <= link_nodes(nodes_per_link, i, max_nodes); j++) {
      if (form == 0)
        grid[j][i] = id;
      else
        dest[i * width + j] = value;
    }
  }
  return 0;
}

int read_stream_mapping_table(const char *path, int code, const stream_destinations &dest,
                              int links, int max_nodes, const int *nodes_per_link) {
  char label[kind_text_size];
  st_map_kind_label(code, label);
  // Must come before st_value_columns_per_kind is indexed with the code.
  if (code < 1 || code > num_stream_tables) {
    raise_explained("Error: stream table code %d has no reader.\n", code);
    return 0;
  }
  guarded_file file;
  if (!file.open(path, "r")) {
    report_table_error(64, nullptr, path);
    return 0;
  }
  char map_file[file_name_size];
  const int n = find_stream_index_map(file, code, map_file) ? read_st_num_ids(file) : 0;
  if (n <= 0) {
    report_table_error(66, label, nullptr);
    return 0;
  }
  const int k = st_value_columns_per_kind[code];
  table_rows rows;
  if (!rows.allocate(n, k)) return 0;
  skip_table_header(file);
  if (!rows.read(file, label)) return 0;

  id_grid_block ids;
  // One extra slot each way because nodes and links count from 1.
  if (!ids.allocate(max_nodes + 1, links + 1, "filedata")) return 0;
  const int got =
      read_stream_map_file(map_file, links, max_nodes, nodes_per_link, ids.grid, nullptr, 0);
  if (got < 0) {
    // Turns the reader's results -1 to -4 into error numbers 115 to 118.
    report_table_error(114 - got, nullptr, map_file);
    return 0;
  }
  // Has to precede the scatter, which uses these IDs as unchecked indices into lookup.
  if (!check_link_ids(ids.grid, links, max_nodes, nodes_per_link, rows.largest, map_file)) return 0;

  // Indexed directly by ID, hence largest + 1 slots: IDs 3 and 7 need 8.
  std::vector<double> lookup(static_cast<std::size_t>(rows.largest) + 1, 0.0);
  for (int i = 1; i <= k; i++) {
    double *values = dest[static_cast<std::size_t>(i - 1)];
    // A null destination skips that column; column i of the table belongs to dest[i - 1].
    if (values == nullptr) continue;
    build_id_value_lookup(rows.values, n, i, rows.ids, rows.largest, lookup.data());
    scatter_stream_table_values(values, lookup.data(), ids.grid, links, nodes_per_link,
                                max_nodes + 1);
  }
  return 1;
}

void check_stream_table_kind(int &flag, guarded_file &file, int code, const char *label,
                             int console_off) {
  char map_file[file_name_size];
  flag = 0;
  if (file.is_open()) {
    // The same open file serves every check, and the search needs the header line first.
    std::rewind(file.file);
    flag = find_stream_index_map(file, code, map_file);
  }
  if (flag == 1) {
    guarded_file map;
    // A table counts as present only if its index map can also be opened; the map's contents are
    // not examined here.
    if (!map.open(map_file, "r")) flag = 0;
  }
  if (console_off == 1) return;
  std::printf("  %s", label);
  // Dots pad the label to 35 characters, so "Roughness" (9) gets 26 and the Y/N answers line up.
  for (int i = static_cast<int>(std::strlen(label)); i < label_width; i++) std::putchar('.');
  std::printf(flag == 1 ? "Y\n" : "N\n");
}

void check_stream_mapping_table_file(const char *path, int *st_table_present, int console_off) {
  guarded_file file;
  if (!file.open(path, "r")) {
    report_table_error(64, nullptr, path);
    // Returning here leaves st_table_present as the caller set it.
    return;
  }
  if (console_off != 1) std::printf("\nChecking stream mapping table file...\n");
  for (const stream_check &check : stream_checks)
    check_stream_table_kind(st_table_present[check.flag], file, check.code, check.label,
                            console_off);
}

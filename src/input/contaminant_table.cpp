// The CONTAMINANT_TRANSPORT table of the mapping-table file, one block and one
// index map per contaminant: read_contaminant_table.
#include "input/input.h"

#include <cstring>
#include <vector>

#include "input/map_reading.h"

namespace {

constexpr char table_file_header[] = "TOLVA_INDEX_MAP_TABLES";
constexpr int label_width = 35;

struct contaminant_block {
  std::vector<char> buffer = std::vector<char>(line_buffer_size);
  std::vector<char> quoted = std::vector<char>(line_buffer_size);
  char *line() { return buffer.data(); }
};

// Reads the next line when it is the card `code`; otherwise leaves the file
// where it was, so the line is read again by the next step.
bool read_card_value(guarded_file &file, int code, double &value, char *line) {
  const long where = std::ftell(file.file);
  if (read_line(line, file, line_buffer_size) && mapping_line_code(line) == code) {
    char word[token_size];
    value = 0.0;
    return next_token(line, word) == 1 && next_real(line, &value) == 1;
  }
  std::fseek(file.file, where, SEEK_SET);
  return false;
}

// The count of a NUM_CONTAM line; -1 when the line is none.
int read_contaminant_count(guarded_file &file, char *line) {
  if (!read_line(line, file, line_buffer_size)) return -1;
  if (mapping_line_code(line) != table_type::num_contam) return -1;
  char word[token_size];
  int m = 0;
  return next_token(line, word) == 1 && next_whole(line, &m) == 1 ? m : -1;
}

// Cuts the next quoted text of `line` into `out` (size contam_text_size + 1),
// with or without its quotes; false when it does not fit.
bool next_quoted(char *line, contaminant_block &work, char *out, bool keep_quotes) {
  char *text = work.quoted.data();
  extract_quoted_text(line, text, line_buffer_size);
  if (!keep_quotes) strip_quotes(text);
  return copy_text(out, contam_text_size + 1, text);
}

void print_checking(const char *description) {
  std::printf("  Checking %s", description);
  for (int i = static_cast<int>(std::strlen(description)); i < label_width; i++) std::putchar('.');
}

// Reads one contaminant's rows and index map and spreads its eight columns
// into row `row` of the given arrays. False after a reported error.
bool read_contaminant_values(guarded_file &file, const char *index_file, int n, int row,
                             const contaminant_arrays &arrays, const index_map_context &ctx) {
  skip_table_header(file);
  table_rows rows;
  id_grid_block ids;
  if (!rows.allocate(n, contaminant_columns) ||
      !ids.allocate(ctx.model_rows, ctx.model_cols, "Index File Data"))
    return false;
  if (!rows.read(file, "CONTAMINANT_TRANSPORT")) return false;
  const int got = read_index_map_file(index_file, ctx, ids.grid, rows.largest);
  if (got < 0) {
    std::printf("unable to open index map file.\n");
    report_table_error(65, nullptr, index_file);
  }
  if (got <= 0) return false;
  std::vector<double> lookup(static_cast<std::size_t>(rows.largest) + 1, 0.0);
  for (int i = 1; i <= contaminant_columns; i++) {
    guarded_array2d<double> *array = arrays[static_cast<std::size_t>(i - 1)];
    if (array == nullptr) continue;
    build_id_value_lookup(rows.values, n, i, rows.ids, rows.largest, lookup.data());
    ids_to_cell_values(array->row(row), lookup.data(), rows.largest, ids.grid, ctx.mask,
                       ctx.model_rows, ctx.model_cols);
  }
  std::printf("found and read index map\n");
  return true;
}

// Consumes the rows of a contaminant whose map is unknown, so the next
// contaminant is read from its own lines.
bool skip_contaminant_rows(guarded_file &file, int n) {
  skip_table_header(file);
  table_rows rows;
  return rows.allocate(n, contaminant_columns) && rows.read(file, "CONTAMINANT_TRANSPORT");
}

}  // namespace

int read_contaminant_table(const char *path, const contaminant_arrays &arrays,
                           guarded_array<double> &precip_conc, guarded_array<double> &partition,
                           const index_map_context &ctx, int num_cells, int &count,
                           char ***descriptions, char ***output_names) {
  count = 0;
  guarded_file file;
  if (!file.open(path, "r")) {
    report_table_error(64, nullptr, path);
    return 0;
  }
  contaminant_block work;
  char *line = work.line();
  std::vector<index_map_entry> entries;
  const bool header = read_line(line, file, line_buffer_size) &&
                      std::strncmp(line, table_file_header, std::strlen(table_file_header)) == 0;
  const bool found =
      header && read_declarations(file, line, entries, mapping_line_code, table_type::index_map) &&
      scan_to_card(file, line, table_type::contaminant_transport, mapping_line_code);
  if (header) std::printf("\nReading contaminant table...  ");
  const int m = found ? read_contaminant_count(file, line) : -1;
  if (m < 0 || m > table_id_limit) {
    if (header) std::printf(found ? "no NUM_CONTAM line\n" : "no CONTAMINANT_TRANSPORT table\n");
    report_table_error(69, nullptr, nullptr);
    return 0;
  }
  std::printf("%d contaminants found\n", m);
  if (m == 0) return 0;
  // Every contaminant has a line of three quoted texts (9 bytes at the least):
  // a count beyond what the rest of the file holds is a typo, refused before
  // it sizes a map per contaminant.
  const long room = bytes_left(file.file) / 9 + 1;
  if (m > room) {
    std::printf("NUM_CONTAM %d: the rest of the file holds no more than %ld contaminants\n", m,
                room);
    report_table_error(69, nullptr, nullptr);
    return 0;
  }

  alloc_char_matrix_named(m, contam_text_size, descriptions, "contamdescriptions");
  alloc_char_matrix_named(m, contam_text_size, output_names, "contamoutputfilenames");
  const int conc_base = precip_conc.count;
  const int part_base = partition.count;
  // Contaminant i goes to row row_base + i of every array given.
  int row_base = -1;
  bool same_rows = true;
  for (guarded_array2d<double> *array : arrays) {
    if (array == nullptr) continue;
    if (row_base < 0) row_base = array->row_count;
    same_rows = same_rows && array->row_count == row_base;
  }
  if (row_base < 0) row_base = 0;
  bool grown = same_rows && *descriptions != nullptr && *output_names != nullptr &&
               precip_conc.grow(m) == conc_base + m && partition.grow(m) == part_base + m;
  for (guarded_array2d<double> *array : arrays)
    if (grown && array != nullptr) grown = array->grow_zero(m, num_cells);
  if (!grown) {
    raise_explained("Error: not enough memory for %d contaminants.\n", m);
    return 0;
  }
  count = m;

  bool failed = false;
  for (int i = 1; i <= m; i++) {
    char map_name[contam_text_size + 1];
    if (!read_line(line, file, line_buffer_size)) {
      std::printf("The contaminant table ends before contaminant #%d\n", i);
      failed = true;
      break;
    }
    if (!next_quoted(line, work, (*descriptions)[i], false) ||
        !next_quoted(line, work, map_name, true) ||
        !next_quoted(line, work, (*output_names)[i], false)) {
      std::printf("A text of contaminant #%d is longer than %d characters\n", i, contam_text_size);
      failed = true;
    }
    double value = 0.0;
    if (read_card_value(file, table_type::precip_conc, value, line)) {
      precip_conc[conc_base + i] = value;
    } else {
      std::printf("Error in reading the precip concentration of constituent #%d\n", i);
      failed = true;
    }
    if (read_card_value(file, table_type::partition, value, line)) partition[part_base + i] = value;
    print_checking((*descriptions)[i]);

    const index_map_entry *entry = nullptr;
    for (auto it = entries.rbegin(); it != entries.rend() && entry == nullptr; ++it)
      if (it->map_name == map_name) entry = &*it;
    const int n = read_num_ids(file);
    if (n <= 0) {
      std::printf("no NUM_IDS line\n");
      failed = true;
      continue;
    }
    if (entry == nullptr) {
      std::printf("unable to match index map\n");
      failed = true;
      if (!skip_contaminant_rows(file, n)) return 0;
      continue;
    }
    char index_file[file_name_size];
    if (!copy_entry_file(*entry, index_file)) {
      std::printf("index map file name too long\n");
      failed = true;
      continue;
    }
    if (!read_contaminant_values(file, index_file, n, row_base + i, arrays, ctx)) return 0;
  }
  if (!failed) return 1;
  report_table_error(69, nullptr, nullptr);
  return 0;
}

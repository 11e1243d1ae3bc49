// The mapping-table file at line level: the table_type vocabulary, the
// INDEX_MAP declarations and look-ups (find_table_index_map, seek_*), the
// count lines (read_num_*), skip_table_header, the row readers, read_precip_conc,
// build_id_value_lookup, ids_to_cell_values and the text and record helpers.
#include "input/input.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "input/map_reading.h"
#include "overland/overland.h"

namespace {

constexpr char table_file_header[] = "TOLVA_INDEX_MAP_TABLES";
constexpr int first_value_column = 86;  // zero-based: values begin at character 87

struct card_word {
  int code;
  const char *word;
};

// Tested in this order, each over its own length; GROUNDWATER_BOUNDARY before
// GROUNDWATER, which begins it.
constexpr card_word card_words[] = {
    {18, "GROUNDWATER_BOUNDARY"},
    {2, "INTERCEPTION"},
    {3, "RETENTION"},
    {4, "GREEN_AMPT_INFILTRATION"},
    {5, "GREEN_AMPT_INITIAL_SOIL_MOISTURE"},
    {6, "RICHARDS_EQN_INFILTRAIION_HAVERCAMP"},
    {7, "RICHARDS_EQN_INFILTRATION_BROOKS"},
    {8, "EVAPOTRANSPIRATION"},
    {9, "SEDIMENTS"},
    {10, "SOIL_EROSION_PROPS"},
    {11, "CONTAMINANT_TRANSPORT"},
    {12, "WETLAND_PROPERTIES"},
    {13, "MATERIAL_INDEX"},
    {14, "OVERLAND_BOUNDARY"},
    {15, "TIME_SERIES_INDEX"},
    {16, "WELL_TABLE"},
    {17, "GROUNDWATER"},
    {19, "AREA_REDUCTION"},
    {20, "VQT_N"},
    {21, "VQT_P"},
    {22, "VQT_C"},
    {23, "VQT_OTH"},
    {24, "DISPERSION"},
    {25, "VQT_SOIL_C"},
    {26, "VQT_SOIL_N"},
    {27, "VQT_SOIL_P"},
    {28, "VQT_GW_N"},
    {29, "VQT_GW_P"},
    {30, "VQT_GW_OTH"},
    {31, "VQT_SOIL_KM"},
    {32, "VQT_SOIL_KOC"},
    {33, "ROUGH_EXP"},
    {137, "NUM_IDS"},
    {138, "INDEX_MAP"},
    {139, "NUM_CONTAM"},
    {140, "NUM_SED"},
    {201, "MULTI_LAYER_SOIL"},
    {202, "RATINGCURVES"},
    {50000, "PRECIP_CONC"},
    {60000, "PARTITION"},
};

// A prefix test, not a whole-word test: NUM_IDS matches the line NUM_IDS 12 and would also match
// NUM_IDSX.
bool begins_with(const char *line, const char *word) {
  return std::strncmp(line, word, std::strlen(word)) == 0;
}

// Header test and scan to the card line, shared by the plain seeks.
int seek_card(guarded_file &file, int code) {
  // On 1 the file stands just after the card line, where the read_num_* functions expect the count
  // line.
  if (!file.is_open()) return 0;
  std::vector<char> buffer(line_buffer_size);
  char *line = buffer.data();
  if (!read_line(line, file, line_buffer_size) || !begins_with(line, table_file_header)) return 0;
  if (!read_line(line, file, line_buffer_size)) return 0;
  return scan_to_card(file, line, code, mapping_line_code) ? 1 : 0;
}

bool is_word_break(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

// Start of the line's second word (words split by blank, tab, newline), or null.
char *second_word(char *line) {
  char *p = skip_field(line);
  return p > line && is_word_break(p[-1]) && !is_word_break(*p) ? p : nullptr;
}

// The count of a count line of the given code, else 0.
int read_count_line(guarded_file &file, int code) {
  std::vector<char> buffer(line_buffer_size);
  char *line = buffer.data();
  // The line is consumed even when it has another code, and 0 also covers the end of the file. A
  // negative count passes through, so callers must test for it themselves.
  if (!read_line(line, file, line_buffer_size)) return 0;
  if (mapping_line_code(line) != code) return 0;
  char *p = line;
  while (*p != '\0' && !std::isspace(static_cast<unsigned char>(*p))) p++;
  int n = 0;
  char token[token_size];
  if (next_whole(p, &n, token) >= 0) return n;
  raise_explained("Error: the count %s in the mapping table file %s is not a whole number: %s\n",
                  token, file.name, line);
  return 0;
}

}  // namespace

// Indexed by table code: code 12 gives 7 and code 16 gives 3, the widths that the wetland and well
// readers allocate. A 0, as for code 9, makes read_mapping_table refuse the table.
const int value_columns_per_type[table_type_count + 1] = {0, 1, 2, 1, 7, 1, 9, 11, 4, 0, 5, 8,
                                                          7, 0, 2, 1, 3, 2, 1, 1,  4, 3, 2, 3,
                                                          1, 2, 5, 6, 4, 4, 2, 6,  6, 1, 0};

// The first match in table order wins, so a word that begins another must stand after it. A
// ROUGHNESS line gives 0 here; mapping_line_code adds it.
int table_type_code(const char *line) {
  for (const card_word &w : card_words)
    if (begins_with(line, w.word)) return w.code;
  return 0;
}

int mapping_line_code(const char *line) {
  if (std::strncmp(line, "ROUGHNESS", 9) == 0) return table_type::roughness;
  return table_type_code(line);
}

// The reverse of mapping_line_code. An unknown code leaves the text empty, which
// closest_table_name uses to pass over codes without a name.
void table_type_name(int code, char *text) {
  const char *word = code == table_type::roughness ? "ROUGHNESS" : "";
  for (const card_word &w : card_words)
    if (w.code == code) word = w.word;
  copy_text(text, kind_text_size, word);
}

bool read_declarations(guarded_file &file, char *line, std::vector<index_map_entry> &entries,
                       line_code_fn code_of, int declaration_code) {
  if (!read_line(line, file, line_buffer_size)) return false;
  // The line that ends the loop stays in the buffer, so scan_to_card can test it without another
  // read.
  while (code_of(line) == declaration_code) {
    // next_token moves second past the file name, so the text left over is stored as the map name.
    // INDEX_MAP soil.idx "soil" stores the file soil.idx and the name "soil", quotes included.
    char *second = second_word(line);
    char token[token_size];
    // A declaration without a file name names nothing.
    if (second != nullptr && next_token(second, token)) entries.push_back({second, token});
    if (!read_line(line, file, line_buffer_size)) return false;
  }
  return true;
}

bool scan_to_card(guarded_file &file, char *line, int wanted, line_code_fn code_of) {
  // The current line is tested first, since the card may be the very line that ended the
  // declarations. The scan only goes forward and does not find a card already passed.
  while (code_of(line) != wanted)
    if (!read_line(line, file, line_buffer_size)) return false;
  return true;
}

const index_map_entry *match_card_map(char *card_line,
                                      const std::vector<index_map_entry> &entries) {
  // The rest of the card line must equal the stored name exactly, quotes and blanks included. The
  // pointer returned refers into entries and holds only while that vector is unchanged.
  const char *name = second_word(card_line);
  if (name == nullptr) return nullptr;
  for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    if (it->map_name == name) return &*it;
  return nullptr;
}

bool copy_entry_file(const index_map_entry &entry, char *out) {
  // A name that is too long leaves out empty rather than cut short, so no caller opens a shortened
  // path.
  if (copy_text(out, file_name_size, entry.file_name.c_str())) return true;
  out[0] = '\0';
  return false;
}

int find_table_index_map(guarded_file &file, int code, char *index_file) {
  index_file[0] = '\0';
  if (!file.is_open()) return 0;
  std::vector<char> buffer(line_buffer_size);
  char *line = buffer.data();
  if (!read_line(line, file, line_buffer_size) || !begins_with(line, table_file_header)) return 0;
  // Declarations are gathered before the scan because the card gives only a map name and the file
  // is not rewound. Once the card is found the file stands after it, even when no map matches and
  // 0 is returned; check_mapping_table relies on this for SEDIMENTS.
  std::vector<index_map_entry> entries;
  if (!read_declarations(file, line, entries, mapping_line_code, table_type::index_map)) return 0;
  if (!scan_to_card(file, line, code, mapping_line_code)) return 0;
  // These two tables need no index map: the answer is 1 with index_file left empty.
  if (code == table_type::time_series_index || code == table_type::contaminant_transport) return 1;
  const index_map_entry *entry = match_card_map(line, entries);
  return entry != nullptr && copy_entry_file(*entry, index_file) ? 1 : 0;
}

int seek_sediment_table(guarded_file &file) {
  return seek_card(file, table_type::sediments);
}

int seek_rating_curve_table(guarded_file &file) {
  return seek_card(file, table_type::rating_curves);
}

int read_num_ids(guarded_file &file) {
  return read_count_line(file, table_type::num_ids);
}

int read_num_sed(guarded_file &file) {
  return read_count_line(file, table_type::num_sed);
}

int read_num_contam(guarded_file &file) {
  return read_count_line(file, table_type::num_contam);
}

void skip_table_header(guarded_file &file) {
  std::vector<char> buffer(line_buffer_size);
  char *line = buffer.data();
  // Lines that start with a known word, such as a further count line, are dropped, and so is the
  // first other line, the column header. The next read then gives row 1; a file that ends here is
  // reported by the row reader.
  while (read_line(line, file, line_buffer_size))
    if (mapping_line_code(line) == 0) return;
}

// Returns -1 at the end of the file, 0 for a line that does not fit and 1 for a full row. values
// is filled from index 1, and those before a bad value are already written when 0 is returned.
int read_table_row(guarded_file &file, int &id, int k, double *values) {
  std::vector<char> buffer(line_buffer_size);
  char *line = buffer.data();
  if (!read_line(line, file, line_buffer_size)) return -1;
  // The ID is the first word of characters 1 to 6; a value is a whole word.
  char head[7] = {};
  std::memcpy(head, line, strnlen(line, 6));
  if (next_whole(head, &id) != 1) return 0;
  const std::size_t length = std::strlen(line);
  // A short line puts p on its terminator: 60 characters give line + 60, while 95 give line + 86.
  // Characters 7 to 86 are not looked at, so they may hold any text.
  char *p = line + (length > first_value_column ? first_value_column : length);
  for (int i = 1; i <= k; i++) {
    while (*p != '\0' && is_word_break(*p)) p++;
    char *end = p;
    while (*end != '\0' && !is_word_break(*end)) end++;
    // The word is cut off in place for real_token, and the character is put back because the rest
    // of the line is still to be read.
    const char kept = *end;
    *end = '\0';
    const bool number = real_token(p, &values[i]);
    *end = kept;
    if (!number) return 0;
    // On to the start of the next word; none leaves p at the end of the line.
    while (*end != '\0' && is_word_break(*end)) end++;
    p = end;
  }
  return 1;
}

bool read_table_rows(guarded_file &file, const char *table, int n, int k, int *ids,
                     double **table_values, int &largest) {
  largest = 0;
  // IDs may come in any order and may repeat; build_id_value_lookup lets the last row of a
  // repeated ID win.
  for (int i = 1; i <= n; i++) {
    int id = 0;
    const int got = read_table_row(file, id, k, table_values[i]);
    if (got < 0) {
      raise_explained(
          "Error: the mapping table file %s ends after %d of the %d rows of table %s.\n", file.name,
          i - 1, n, table);
      return false;
    }
    if (got == 0) {
      raise_explained(
          "Error: row %d of table %s in the mapping table file %s does not read: it needs an ID "
          "in characters 1 to 6 and %d values from character 87 on.\n",
          i, table, file.name, k);
      return false;
    }
    // IDs serve as array indexes, and callers size their lookups as largest + 1, so an ID must be
    // positive and bounded.
    if (id < 1 || id > table_id_limit) {
      raise_explained(
          "Error: row %d of table %s in the mapping table file %s has ID %d; IDs run from 1 to "
          "%d.\n",
          i, table, file.name, id, table_id_limit);
      return false;
    }
    ids[i] = id;
    if (id > largest) largest = id;
  }
  return true;
}

void read_precip_conc(guarded_file &file, int n, double *values) {
  std::vector<char> buffer(line_buffer_size);
  char *line = buffer.data();
  if (!read_line(line, file, line_buffer_size)) return;
  if (mapping_line_code(line) != table_type::precip_conc) return;  // that was the column header
  char token[token_size];
  next_token(line, token);
  for (int i = 1; i <= n; i++) {
    char bad[token_size];
    if (next_real(line, &values[i], bad) < 0)
      raise_explained(
          "Error: precipitation concentration %d (%s) in the mapping table file %s is not a "
          "number.\n",
          i, bad, file.name);
  }
  read_line(line, file, line_buffer_size);
}

void build_id_value_lookup(double **table, int n, int column, const int *ids, int largest,
                           double *lookup) {
  // lookup needs largest + 1 elements and is cleared first because callers reuse it column after
  // column. IDs 3 and 1 with values 0.5 and 0.2 give 0.2, 0 and 0.5 at indexes 1 to 3.
  for (int id = 1; id <= largest; id++) lookup[id] = 0.0;
  for (int i = 1; i <= n; i++)
    if (ids[i] >= 1 && ids[i] <= largest) lookup[ids[i]] = table[i][column];
}

void ids_to_cell_values(double *values, const double *lookup, int largest_id, int **id_grid,
                        int **mask, int rows, int cols) {
  int k = 0;
  for (int r = 1; r <= rows; r++) {
    for (int c = 1; c <= cols; c++) {
      if (mask[r][c] == 0) continue;
      // k numbers the active cells row by row and must advance before the ID test, or an ID out of
      // range would shift all later cells. With mask rows 1 0 and 1 1, the last cell is k = 3. A
      // cell whose ID is out of range keeps its old value.
      k++;
      const int id = id_grid[r][c];
      if (id >= 1 && id <= largest_id) values[k] = lookup[id];
    }
  }
}

bool struct_alloc(int n, guarded_array<wetland_record> &out) {
  // The old records go first, so they are lost even when the new allocation fails.
  out.destroy();
  out = guarded_array<wetland_record>();
  if (n < 0 || out.grow(n) != n) {
    std::printf("Problem allocating memory for array of structures in struct_alloc.\n");
    return false;
  }
  return true;
}

bool extract_quoted_text(char *line, char *text, int size) {
  text[0] = '\0';
  char *open = std::strchr(line, '"');
  if (open == nullptr) return true;
  char *close = std::strchr(open + 1, '"');
  // Without a closing quote the piece runs to the end of the line. Otherwise A "b c" D gives "b c"
  // with its quotes and leaves A and D with two blanks between them.
  char *rest = close != nullptr ? close + 1 : open + std::strlen(open);
  const std::string quoted(open, static_cast<std::size_t>(rest - open));
  const bool fits = copy_text(text, static_cast<std::size_t>(size), quoted.c_str());
  // The ranges overlap, hence memmove, and the + 1 carries the terminator along. The line is
  // shortened even when the text did not fit.
  std::memmove(line, rest, std::strlen(rest) + 1);
  return fits;
}

void strip_quotes(char *text) {
  // Works in place: out does not run ahead of p, so no unread character is overwritten.
  char *out = text;
  for (const char *p = text; *p != '\0'; p++)
    if (*p != '"') *out++ = *p;
  *out = '\0';
}

// Three small card files of the spatial inputs: the overland lake file
// (read_lake_file, is_lake_card), the low-spot file (read_lowspot_file,
// is_spot_card) and the layered-soil file (read_soil_layer_file).
#include "input/input.h"

#include <strings.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "overland/overland.h"
#include "soil/soil.h"

namespace {

constexpr char lake_header[] = "tolva_overland_lake_file";
constexpr char lowspot_header[] = "lowspot";
constexpr int layer_values = 9;  // values of a layer line; layer 3 gives no thickness

bool is_word_break(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

// Removes the first word of `line` and tells whether it was `word` in any case.
bool cut_card_word(char *line, const char *word) {
  char *p = line;
  while (*p != '\0' && is_word_break(*p)) p++;
  char *start = p;
  while (*p != '\0' && !is_word_break(*p)) p++;
  const std::size_t length = static_cast<std::size_t>(p - start);
  const bool match = length == std::strlen(word) && strncasecmp(start, word, length) == 0;
  std::memmove(line, p, std::strlen(p) + 1);
  return match;
}

// The first token of the header line, lower-cased, is a non-empty beginning
// of `header`.
bool header_matches(char *line, const char *header) {
  char token[token_size];
  if (!next_token(line, token)) return false;
  for (char *p = token; *p != '\0'; p++) *p = static_cast<char>(std::tolower((unsigned char)*p));
  return std::strncmp(token, header, std::strlen(token)) == 0;
}

// Explains a failure on the standard error stream and reports code 4000.
void fail_on_stderr(const std::string &text) {
  std::fputs(text.c_str(), stderr);
  raise_error(error_explained);
  report_error(global_error);
}

std::string formatted(const char *format, int a, int b = 0) {
  char text[256];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

bool check_lake_count(int count, int expected_count) {
  if (count == 0) {
    fail_on_stderr(
        "Premature end-of-file in the overland lake input data file.\n"
        "No LAKE cards encountered before end of file.\n"
        "Program terminated.\n");
    return false;
  }
  if (count != expected_count) {
    fail_on_stderr("Incorrect number of LAKE cards in the overland lake input data file.\n" +
                   formatted("Expected %d LAKE cards, read %d\n", expected_count, count) +
                   "Program terminated.\n");
    return false;
  }
  return true;
}

// Reads one LAKE card into its record; false after a reported error.
bool read_lake_card(char *line, const char *name, int expected_count, olake_record *lakes,
                    std::vector<char> &given, int count) {
  int lake = 0;
  double elevation = 0.0;
  double volume = 0.0;
  if (next_whole(line, &lake) != 1 || next_real(line, &elevation) != 1 ||
      next_real(line, &volume) != 1) {
    fail_on_stderr(formatted("LAKE card %d of the overland lake input data file ", count) + name +
                   " needs a lake number, an elevation and a volume.\nProgram terminated.\n");
    return false;
  }
  if (lake < 1 || lake > expected_count) {
    fail_on_stderr(
        formatted("Lake number %d of a LAKE card is outside 1 to %d", lake, expected_count) +
        " (the lakes of the lake map), file " + name + "\nProgram terminated.\n");
    return false;
  }
  if (given[static_cast<std::size_t>(lake)]) {
    fail_on_stderr(
        formatted("Lake %d has two LAKE cards in the overland lake input data file ", lake) + name +
        "\nProgram terminated.\n");
    return false;
  }
  given[static_cast<std::size_t>(lake)] = 1;
  lakes[lake].wse = elevation;
  lakes[lake].init_wse = elevation;
  lakes[lake].volume = volume;
  std::printf("%d   Elev: %.2lf   Volume: %.2lf\n", count, elevation, volume);
  return true;
}

bool read_spot_card(char *line, const char *path, int k, low_spot_record &spot, int model_rows,
                    int model_cols) {
  if (next_whole(line, &spot.row) != 1 || next_whole(line, &spot.col) != 1 ||
      next_whole(line, &spot.direction) != 1 || next_real(line, &spot.fraction) != 1 ||
      next_real(line, &spot.elevation) != 1) {
    fail_on_stderr(formatted("SPOT card %d of the lowspot input file ", k) + path +
                   " needs a row, a column, a direction, a fraction and an elevation.\n"
                   "Program terminated.\n");
    return false;
  }
  const bool on_grid = model_rows <= 0 || (spot.row >= 1 && spot.row <= model_rows &&
                                           spot.col >= 1 && spot.col <= model_cols);
  if (!on_grid) {
    fail_on_stderr(formatted("SPOT card %d of the lowspot input file ", k) + path +
                   formatted(" lies outside the grid (row %d, ", spot.row) +
                   formatted("column %d).\nProgram terminated.\n", spot.col));
    return false;
  }
  spot.flow = 0.0;
  return true;
}

// Reads one line of the layered-soil file; false after a reported error.
bool read_soil_line(guarded_file &file, char *line, const char *what, int soil) {
  if (read_line(line, file, line_buffer_size)) return true;
  raise_explained("Error: the layered soil file %s ends before the %s of soil %d.\n", file.name,
                  what, soil);
  return false;
}

bool read_layer(char *line, soil_layer_record &rec, int layer) {
  double v[layer_values + 1] = {};
  const int count = layer < 3 ? layer_values : layer_values - 1;
  for (int i = 1; i <= count; i++)
    if (next_real(line, &v[i]) != 1) return false;
  rec.sat_cond[layer] = v[1];
  rec.pore_index[layer] = v[2];
  rec.cap_head[layer] = v[3];
  rec.porosity[layer] = v[4];
  rec.field_capacity[layer] = v[5];
  rec.wilting_point[layer] = v[6];
  rec.residual_moisture[layer] = v[7];
  rec.init_moisture[layer] = v[8];
  if (layer < 3) rec.thickness[layer] = v[9];
  return true;
}

}  // namespace

bool is_lake_card(char *line) {
  return cut_card_word(line, "lake");
}

bool is_spot_card(char *line) {
  return cut_card_word(line, "spot");
}

void read_lake_file(guarded_file &file, int kind, int expected_count, olake_record *lakes) {
  static_cast<void>(kind);  // only overland lake files are read
  std::vector<char> buffer(line_buffer_size);
  char *line = buffer.data();
  if (!read_line(line, file, line_buffer_size) || !header_matches(line, lake_header)) {
    fail_on_stderr(
        "The overland lake input data file doesn't start with\n"
        " TOLVA_OVERLAND_LAKE_FILE card.\n"
        "The file format is invalid.  Program terminated.\n");
    return;
  }
  std::vector<char> given(static_cast<std::size_t>(expected_count > 0 ? expected_count : 0) + 1, 0);
  int count = 0;
  while (read_line(line, file, line_buffer_size)) {
    if (!is_lake_card(line)) continue;
    if (!read_lake_card(line, file.name, expected_count, lakes, given, ++count)) return;
  }
  check_lake_count(count, expected_count);
}

void read_lowspot_file(guarded_file &file, const char *path, int &count_out,
                       guarded_array<low_spot_record> &spots_out, int model_rows, int model_cols) {
  count_out = 0;
  std::vector<char> buffer(line_buffer_size);
  char *line = buffer.data();
  if (!read_line(line, file, line_buffer_size) || !header_matches(line, lowspot_header)) {
    fail_on_stderr(std::string("The lowspot input file: ") + path +
                   " does not start with the LOWSPOT card.\n"
                   "The file format is invalid.  Program terminated.\n");
    return;
  }
  int count = 0;
  while (read_line(line, file, line_buffer_size))
    if (is_spot_card(line)) count++;
  if (count == 0) {
    fail_on_stderr(
        "Premature end-of-file in the lowspot input file.\n"
        "No SPOT cards encountered before end of file.\n"
        "Program terminated.\n");
    return;
  }
  spots_out = guarded_array<low_spot_record>();
  if (spots_out.grow(count) != count) {
    fail_on_stderr("Not enough memory for the low spots.\nProgram terminated.\n");
    return;
  }
  std::rewind(file.file);
  int k = 0;
  while (k < count && read_line(line, file, line_buffer_size)) {
    if (!is_spot_card(line)) continue;
    k++;
    if (!read_spot_card(line, path, k, spots_out[k], model_rows, model_cols)) return;
  }
  count_out = count;
}

void read_soil_layer_file(guarded_file &file, soil_layer_record *table) {
  std::vector<char> buffer(line_buffer_size);
  char *line = buffer.data();
  int n = 0;
  int unused = 0;
  if (!read_line(line, file, line_buffer_size) || next_whole(line, &n) != 1 || n < 0 ||
      !read_line(line, file, line_buffer_size) || next_whole(line, &unused) != 1) {
    raise_explained(
        "Error: the layered soil file %s must begin with the number of soils and a second "
        "integer, one per line.\n",
        file.name);
    return;
  }
  for (int s = 1; s <= n; s++) {
    int id = 0;
    if (!read_soil_line(file, line, "id line", s)) return;
    if (next_whole(line, &id) != 1 || id < 0 || id >= soil_id_limit) {
      raise_explained("Error: soil %d of the layered soil file %s needs an id from 0 to %d.\n", s,
                      file.name, soil_id_limit - 1);
      return;
    }
    soil_layer_record &rec = table[id];
    for (int layer = 1; layer <= 3; layer++) {
      if (!read_soil_line(file, line, "layer lines", s)) return;
      if (!read_layer(line, rec, layer)) {
        raise_explained(
            "Error: layer %d of soil id %d in the layered soil file %s holds fewer than %d "
            "values.\n",
            layer, id, file.name, layer < 3 ? layer_values : layer_values - 1);
        return;
      }
    }
  }
}

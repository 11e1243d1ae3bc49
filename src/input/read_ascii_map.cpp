// ASCII raster maps: read_ascii_map reads one map in its real, mask or index
// mode. read_map_header, map_header_values, read_map_int and read_map_double
// read the header and the words of the integer forms for the other map
// readers of this folder.
#include "input/input.h"

#include <cassert>
#include <cctype>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "input/map_reading.h"

namespace {

// Reads ASCII raster maps: six header lines, then the cell values, with the size checked against
// the model grid before a value is stored. Real maps are read line by line, mask and index maps
// word by word whatever the line breaks. In the real and index modes `grid` is the mask, which
// must have been filled beforehand, and the values of its nonzero cells are packed row by row into
// an array that starts at index 1; in the mask mode `grid` is the destination. A refused value
// ends the reading at once, and what was stored before it stays.
constexpr int max_counted_id = 9999;  // ids counted per category in the index mode

// Filled by the row loops for the closing warnings of read_ascii_map. The first field looks at
// positions outside the mask too, the second at active cells only.
struct map_scan {
  bool nonzero = false;  // some value of the map is not 0 (or not a number)
  int zero_cells = 0;    // active cells holding 0 (real modes)
};

bool size_matches(const char *path, int rows, int cols, int model_rows, int model_cols) {
  if (rows == model_rows && cols == model_cols) return true;
  // At least one size differs here, so the last wording is left for a mismatch in the columns
  // alone.
  const char *first = rows != model_rows && cols != model_cols
                          ? "Incorrect number of rows and columns in map: %s\n"
                      : rows != model_rows ? "Incorrect number of rows in map: %s\n"
                                           : "Incorrect number of columns in map: %s\n";
  echo_printf(first, path);
  raise_explained(
      "  The header of %s gives %d rows and %d columns; the model grid has %d rows and %d "
      "columns (the \"rows\" and \"cols\" cards).\n",
      path, rows, cols, model_rows, model_cols);
  return false;
}

void explain_end_of_file(const char *path) {
  raise_explained("Unexpected end of file in file: %s\n", path);
}

void explain_not_integer(const char *path, int r, int c) {
  raise_explained("Error: a map value is not an integer, map: %s [row %d:col %d]\n", path, r, c);
}

// Real modes: one line per row; the active cells' values in cell order.
bool read_real_rows(guarded_file &file, const char *path, int rows, int cols, int **grid,
                    double *dest, map_scan &scan) {
  std::vector<char> buffer(line_buffer_size);
  char *line = buffer.data();
  char token[token_size];
  // Index 0 of dest is never written, so the array needs one element more than there are active
  // cells. With a mask row 1 0 1 and the values 5 6 7, dest[1] becomes 5 and dest[2] becomes 7.
  int k = 1;
  for (int r = 1; r <= rows; r++) {
    // A row must stand on one line: values beyond the last column are dropped when the next line
    // overwrites the buffer, and a short row is not continued from the next line.
    if (!read_line(line, file, line_buffer_size)) {
      explain_end_of_file(path);
      return false;
    }
    for (int c = 1; c <= cols; c++) {
      if (!next_token(line, token)) {
        raise_explained("Error: row %d of map %s holds fewer than %d values.\n", r, path, cols);
        return false;
      }
      double value = 0.0;
      const bool number = real_token(token, &value);
      if (!number || value != 0.0) scan.nonzero = true;
      // Tested before the number check, so a cell outside the mask may hold any word. Its token
      // has been cut by now, which keeps the columns in step.
      if (grid[r][c] == 0) continue;
      if (!number) {
        raise_explained("Error: a map value is not a number, map: %s [row %d:col %d]\n", path, r,
                        c);
        return false;
      }
      dest[k++] = value;
      if (value == 0.0) scan.zero_cells++;
    }
  }
  return true;
}

// Mask mode: every position of the grid.
bool read_mask_values(guarded_file &file, const char *path, int rows, int cols, int **grid,
                      map_scan &scan) {
  for (int r = 1; r <= rows; r++) {
    for (int c = 1; c <= cols; c++) {
      int value = 0;
      // Reads word by word, so a row may be spread over several lines or share one with its
      // neighbour.
      const map_word got = read_map_int(file.file, value);
      if (got == map_word::end_of_file) {
        explain_end_of_file(path);
        return false;
      }
      if (got == map_word::not_integer) {
        explain_not_integer(path, r, c);
        return false;
      }
      // Any integer is accepted, not only 0 and 1; the other modes treat each nonzero value as an
      // active cell.
      grid[r][c] = value;
      if (value != 0) scan.nonzero = true;
    }
  }
  return true;
}

// Index mode: the ids of the active cells in cell order, counted per id.
// Positions outside the watershed may hold anything.
bool read_index_values(guarded_file &file, const char *path, int rows, int cols, int **grid,
                       int *ids, std::vector<int> &counts, map_scan &scan) {
  int k = 1;
  for (int r = 1; r <= rows; r++) {
    for (int c = 1; c <= cols; c++) {
      int value = 0;
      const map_word got = read_map_int(file.file, value);
      if (got == map_word::end_of_file) {
        explain_end_of_file(path);
        return false;
      }
      const bool active = grid[r][c] != 0;
      if (got == map_word::not_integer) {
        if (active) {
          explain_not_integer(path, r, c);
          return false;
        }
        // A word that is no integer counts as nonzero content, so such a map does not draw the
        // warning about holding only zeros.
        scan.nonzero = true;
        continue;
      }
      if (value != 0) scan.nonzero = true;
      if (!active) continue;
      ids[k++] = value;
      // The id is stored whatever its value, but only 1 to 9999 are counted: 0 or 12000 reaches
      // ids without appearing in the printed categories. The range test also keeps the index
      // inside counts.
      if (value >= 1 && value <= max_counted_id) counts[value]++;
    }
  }
  return true;
}

}  // namespace

// Turns the three-way result of the scan into a map_word and writes `value` only on success, so
// the caller's variable survives an end of file or a refused word.
map_word read_map_int(std::FILE *f, int &value) {
  int v = 0;
  const int got = scan_whole(f, &v);
  if (got == 0) return map_word::end_of_file;
  if (got < 0) return map_word::not_integer;
  value = v;
  return map_word::integer;
}

// Shares the enum of the integer form: here map_word::integer means that a real number was read,
// and map_word::not_integer that the word was no number.
map_word read_map_double(std::FILE *f, double &value) {
  double v = 0.0;
  const int got = scan_real(f, &v);
  if (got == 0) return map_word::end_of_file;
  if (got < 0) return map_word::not_integer;
  value = v;
  return map_word::integer;
}

namespace {

// One header line: a keyword of at most `width` characters (read, not
// compared), then a strict number word; the white space after it is skipped.
template <typename T>
bool header_value(std::FILE *f, int width, T &value) {
  if (f == nullptr) return false;
  char word[8];
  // The width is the length of the keyword with its colon, so "north:4500" without a blank still
  // splits into "north:" and 4500. A longer keyword fails: from "northing:" six characters are
  // taken and "ng:" is left where the number should be.
  const char *format = width == 6 ? "%6s" : "%5s";
  if (std::fscanf(f, format, word) != 1) return false;
  T v{};
  if constexpr (std::is_same_v<T, int>) {
    if (scan_whole(f, &v) != 1) return false;
  } else {
    if (scan_real(f, &v) != 1) return false;
  }
  value = v;
  skip_space(f);  // the values begin at the next word
  return true;
}

// The first word of the file, for the message of a header that does not read.
std::string first_word(std::FILE *f) {
  // The failed header has already moved the file position, so go back to the start first.
  if (f == nullptr || std::fseek(f, 0, SEEK_SET) != 0) return "";
  char word[32] = {};
  if (std::fscanf(f, "%31s", word) != 1) return "";
  return word;
}

bool is_esri_word(const std::string &word) {
  std::string lower;
  // Lower-cased first, so "NCOLS" and "ncols" are both recognised.
  for (const char c : word) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char *w : {"ncols", "nrows", "xllcorner", "yllcorner", "xllcenter", "yllcenter",
                        "cellsize", "nodata_value"})
    if (lower == w) return true;
  return false;
}

}  // namespace

bool map_header_values(std::FILE *f, double &north, double &south, double &east, double &west,
                       int &rows, int &cols) {
  // The order of the calls is the order of the lines in the file. The first line that fails ends
  // the chain, and values read before it have already been passed out.
  return header_value(f, 6, north) && header_value(f, 6, south) && header_value(f, 5, east) &&
         header_value(f, 5, west) && header_value(f, 5, rows) && header_value(f, 5, cols);
}

bool read_map_header(guarded_file &file, const char *path, double &north, double &south,
                     double &east, double &west, int &rows, int &cols) {
  std::FILE *f = file.file;
  if (map_header_values(f, north, south, east, west, rows, cols)) return true;
  // The first word only selects the explanation: an ESRI grid gets its own message, since its
  // header has other keywords.
  const std::string word = first_word(f);
  echo_printf("Error: unable to read the six header lines of map: %s\n", path);
  if (is_esri_word(word))
    raise_explained(
        "  The map begins with \"%s\", the header of an ESRI ASCII grid; an input map begins "
        "with the six lines\n  \"north: N\", \"south: S\", \"east: E\", \"west: W\", \"rows: R\" "
        "and \"cols: C\" (edges in map units), then R rows of C values.\n",
        word.c_str());
  else
    raise_explained(
        "  Expected the six lines \"north: N\", \"south: S\", \"east: E\", \"west: W\", "
        "\"rows: R\" and \"cols: C\" (edges in map units),\n  then R rows of C values.\n");
  return false;
}

// A check ahead of the real reading: it takes the header, compares the sizes and estimates whether
// the file is long enough for its values, then goes back to the start so that the map can be read
// from its header. Without an open file there is nothing to check and the answer is true.
bool map_size_fits(guarded_file &file, const char *path, int model_rows, int model_cols) {
  std::FILE *f = file.file;
  if (f == nullptr) return true;
  double north, south, east, west;
  int rows = 0, cols = 0;
  const bool ok = read_map_header(file, path, north, south, east, west, rows, cols) &&
                  size_matches(path, rows, cols, model_rows, model_cols);
  // The header reading has skipped the white space after its last number, so this is the position
  // of the first value.
  const long values_start = std::ftell(f);
  long end = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) end = std::ftell(f);
  // Done before either return, so the file stands at its start whatever the answer.
  std::rewind(f);
  if (!ok) return false;
  // Each value takes a character and a separator (the last may end the file).
  const long long values = static_cast<long long>(rows) * cols;
  // Six values need at least 11 characters: (11 + 1) / 2 = 6 passes, while 10 characters give 5
  // and are refused. This is only a lower bound, so a file of long numbers can pass here and still
  // end early in the reading. The test is skipped when a file position could not be obtained.
  if (values_start >= 0 && end >= values_start && values > (end - values_start + 1) / 2) {
    explain_end_of_file(path);
    return false;
  }
  return true;
}

bool read_ascii_map(guarded_file &file, const char *path, int mode, double &north, double &south,
                    double &east, double &west, int &rows, int &cols, int **grid, double *values_a,
                    double *values_b, int *ids, int model_rows, int model_cols, int quiet) {
  if (!read_map_header(file, path, north, south, east, west, rows, cols)) return false;
  // From here on the sizes of the header equal those of the model, so a grid and arrays laid out
  // for the model are large enough for the loops below.
  if (!size_matches(path, rows, cols, model_rows, model_cols)) return false;

  map_scan scan;
  std::vector<int> counts;
  bool ok = true;
  switch (mode) {
    case map_real:
      assert(grid != nullptr && values_a != nullptr && "real mode needs the mask and values_a");
      ok = read_real_rows(file, path, rows, cols, grid, values_a, scan);
      break;
    case map_real_b:
      assert(grid != nullptr && values_b != nullptr && "real mode needs the mask and values_b");
      ok = read_real_rows(file, path, rows, cols, grid, values_b, scan);
      break;
    case map_mask:
      assert(grid != nullptr && "mask mode needs the destination grid");
      ok = read_mask_values(file, path, rows, cols, grid, scan);
      break;
    case map_index:
      assert(grid != nullptr && ids != nullptr && "index mode needs the mask and ids");
      // One element more than the highest counted id, so that an id can serve directly as the
      // index.
      counts.assign(max_counted_id + 1, 0);
      ok = read_index_values(file, path, rows, cols, grid, ids, counts, scan);
      break;
    default:
      break;
  }
  if (!ok) return false;

  if (mode == map_index && quiet != 1) {
    for (int id = 1; id <= max_counted_id; id++)
      if (counts[id] > 0)
        std::printf("In map %s category %d has %d values\n", path, id, counts[id]);
  }
  // Printed even when quiet is 1, unlike the category counts and the warning about single zero
  // cells.
  if (!scan.nonzero) warn_printf("Warning: Map contains only zero values. Map: %s\n", path);
  if (scan.zero_cells > 0 && quiet != 1)
    warn_printf("Warning: Map contains %d cells with zero values. Map: %s\n", scan.zero_cells,
                path);
  return true;
}

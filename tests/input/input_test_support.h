// Helpers of the input tests: a fixture that runs each test in a fresh
// folder with a clean error record and empties the program-wide lists
// afterwards, a small watershed grid built in code, and the text of raster
// maps and fixed-column table rows.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/core.h"
#include "input/input.h"
#include "soil/soil.h"
#include "test_support.h"

namespace input_test {

class input_fixture : public tolva_test::temp_dir_test {
 protected:
  void SetUp() override {
    temp_dir_test::SetUp();
    global_error = error_record{};
    error_log = nullptr;
  }
  void TearDown() override {
    ts_free_all();
    es_free_all();
    well_table_free();
    placed_wells_free();
    global_error = error_record{};
    temp_dir_test::TearDown();
  }
  // Copies the files of a fixture folder under tests/input/data here.
  static void copy_data(const std::string &folder) {
    for (const auto &entry :
         std::filesystem::directory_iterator(std::filesystem::path(TOLVA_TEST_DATA) / folder))
      std::filesystem::copy_file(entry.path(), entry.path().filename(),
                                 std::filesystem::copy_options::overwrite_existing);
  }
};

// A watershed grid from rows of '0' (outside) and '1' (active); active cells
// are numbered row by row as the mask reader does.
struct test_grid {
  int rows = 0;
  int cols = 0;
  int num_cells = 0;
  int **mask = nullptr;
  double north = 0.0, south = 0.0, east = 0.0, west = 0.0;
  int map_rows = 0, map_cols = 0;
  guarded_file log;

  explicit test_grid(const std::vector<std::string> &pattern) {
    rows = static_cast<int>(pattern.size());
    cols = static_cast<int>(pattern[0].size());
    alloc_int_matrix_named(&mask, rows + 1, cols + 1, "mask");
    for (int r = 1; r <= rows; r++)
      for (int c = 1; c <= cols; c++)
        if (pattern[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)] == '1')
          mask[r][c] = ++num_cells;
  }
  ~test_grid() { free_matrix(&mask); }
  test_grid(const test_grid &) = delete;
  test_grid &operator=(const test_grid &) = delete;

  index_map_context ctx(int console_off = 0) {
    index_map_context c;
    c.north = &north;
    c.south = &south;
    c.east = &east;
    c.west = &west;
    c.rows = &map_rows;
    c.cols = &map_cols;
    c.mask = mask;
    c.model_rows = rows;
    c.model_cols = cols;
    c.log = &log;
    c.console_off = console_off;
    return c;
  }
};

// Header lines of a raster map, then the given value text.
inline std::string map_text(int rows, int cols, const std::string &values) {
  return "north: 300\nsouth: 0\neast: 400\nwest: 0\nrows: " + std::to_string(rows) +
         "\ncols: " + std::to_string(cols) + "\n" + values;
}

// A table row: the id in characters 1 to 6, the description in 7 to 86 and
// the values from character 87.
inline std::string table_row(int id, const std::string &description, const std::string &values) {
  char text[512];
  std::snprintf(text, sizeof text, "%-6d%-80s%s\n", id, description.c_str(), values.c_str());
  return text;
}

inline const std::string column_header = "ID    DESCRIPTION" + std::string(69, ' ') + "VALUES\n";

// Console text without the notes the file opening prints for a missing file.
inline std::string without_open_notes(std::string text) {
  const std::string note = "Error getting new filename from ";
  for (std::size_t at; (at = text.find(note)) != std::string::npos;)
    text.erase(at, text.find('\n', at) + 1 - at);
  return text;
}

// Per-cell doubles 1..n, all set to `value`.
inline std::vector<double> cells(int n, double value = -1.0) {
  return std::vector<double>(static_cast<std::size_t>(n) + 1, value);
}

}  // namespace input_test

// Fixture of the spatial-input tests: a model state on the heap over a small
// grid built in code, with its mask and elevation maps written to the test
// folder and opened into the state's file members as the run-file opening
// does; helpers to open further maps and to set up a mapping-table file.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "input/spatial_readers.h"
#include "input_test_support.h"
#include "model/model_state.h"

namespace spatial_test {

class spatial_fixture : public input_test::input_fixture {
 protected:
  std::unique_ptr<model_state> s = std::make_unique<model_state>();
  std::vector<std::string> pattern;

  void TearDown() override {
    s.reset();
    input_fixture::TearDown();
  }

  // Grid of `rows` like "11011" ('1' active), cells of `cell` metres, the
  // north-west corner at (0, rows x cell); the outlet at the last active cell.
  void make_grid(const std::vector<std::string> &rows, double cell = 10.0) {
    pattern = rows;
    const int nr = static_cast<int>(rows.size());
    const int nc = static_cast<int>(rows[0].size());
    s->grid_rows = s->mask_rows = nr;
    s->grid_cols = s->mask_cols = nc;
    s->cell_size = cell;
    std::string values;
    std::string elev;
    for (int r = 0; r < nr; r++) {
      for (int c = 0; c < nc; c++) {
        values +=
            std::string(1, rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]) + " ";
        elev += std::to_string(100 + nr - r) + " ";
        if (rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] == '1') {
          s->outlet_row = r + 1;
          s->outlet_col = c + 1;
        }
      }
      values += "\n";
      elev += "\n";
    }
    open_map(s->mask_file, s->run_params.watershed_mask, "mask.asc", values);
    open_map(s->elevation_file, s->run_params.elevation, "elev.asc", elev);
  }

  // Header of this grid followed by `values`.
  std::string map_of(const std::string &values, double cell = -1.0) const {
    const double g = cell > 0.0 ? cell : s->cell_size;
    return "north: " + std::to_string(s->grid_rows * g) +
           "\nsouth: 0\neast: " + std::to_string(s->grid_cols * g) +
           "\nwest: 0\nrows: " + std::to_string(s->grid_rows) +
           "\ncols: " + std::to_string(s->grid_cols) + "\n" + values;
  }

  // A map of one value at every grid position.
  std::string uniform_values(const std::string &value) const {
    std::string v;
    for (int r = 0; r < s->grid_rows; r++) {
      for (int c = 0; c < s->grid_cols; c++) v += value + " ";
      v += "\n";
    }
    return v;
  }

  // Writes a map (header of this grid) and opens it into `file`; the card
  // text `card` (a run_params name field) gets the file name.
  void open_map(guarded_file &file, char *card, const char *name, const std::string &values) {
    tolva_test::write_file(name, map_of(values));
    copy_text(card, file_name_size, name);
    file.close();
    ASSERT_TRUE(file.open(name, "r"));
  }

  // Writes a plain file and opens it into `file`.
  void open_text(guarded_file &file, const char *name, const std::string &text) {
    tolva_test::write_file(name, text);
    file.close();
    ASSERT_TRUE(file.open(name, "r"));
  }

  // A mapping-table file with one index map "cells.idx" giving every active
  // cell id 1 and the given tables, each "CARD" line then its rows.
  void make_mapping_table(const std::string &tables) {
    tolva_test::write_file("cells.idx", map_of(uniform_values("1")));
    tolva_test::write_file("tables.cmt",
                           "TOLVA_INDEX_MAP_TABLES\nINDEX_MAP cells.idx Cells\n\n" + tables);
    copy_text(s->run_params.mapping_table, "tables.cmt");
    s->run_params.mapping_table_given = 1;
    check_mapping_tables("tables.cmt", s->table_present, 1);
  }

  // A table block over the index map "Cells" with one row of id 1.
  static std::string table(const std::string &card, const std::string &values) {
    return card + " Cells\nNUM_IDS 1\n" + input_test::column_header +
           input_test::table_row(1, "all cells", values) + "\n";
  }

  // Runs the whole sequence with the console captured; gives the console text.
  std::string run() {
    testing::internal::CaptureStdout();
    read_spatial_inputs(*s);
    return testing::internal::GetCapturedStdout();
  }
};

}  // namespace spatial_test

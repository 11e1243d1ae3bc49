// Helpers shared by the raster-map, mapping-table and stream-map readers of
// the input folder: the raster header, integer words of the integer map forms,
// and the INDEX_MAP declarations of a table file.
#pragma once

#include <string>
#include <vector>

#include "core/core.h"

// Reads the six header lines ("%6s %lf", "%6s %lf", "%5s %lf", "%5s %lf",
// "%5s %d", "%5s %d"); the outputs are written as far as they read. False with
// the header message explained and reported when a line does not read.
// The six header values from the current position, with nothing reported;
// false when they do not read.
bool map_header_values(std::FILE *f, double &north, double &south, double &east, double &west,
                       int &rows, int &cols);
bool read_map_header(guarded_file &file, const char *path, double &north, double &south,
                     double &east, double &west, int &rows, int &cols);

// Reads the header of the map open in `file` and checks its size against the
// model grid, and that the file is long enough to hold rows x cols values,
// before anything of that size is allocated; the file is rewound. False
// after an explained error.
bool map_size_fits(guarded_file &file, const char *path, int model_rows, int model_cols);

enum class map_word { integer, end_of_file, not_integer };
// Reads the next white-space separated word and converts it to an int; a word
// that is not wholly an int in the int range is not_integer (and consumed).
map_word read_map_int(std::FILE *f, int &value);
// The same for a real: the word must be wholly a number.
map_word read_map_double(std::FILE *f, double &value);

// One INDEX_MAP (or ST_INDEX_MAP) declaration of a table file.
struct index_map_entry {
  std::string map_name;   // rest of the line after the file name, as written
  std::string file_name;  // the index-map (or STREAM_MAP) file
};

using line_code_fn = int (*)(const char *line);

// From line 2 on: collects the contiguous declarations (lines whose code is
// `declaration_code`) into `entries`. True with the first line after them in
// `line`; false at the end of the file.
bool read_declarations(guarded_file &file, char *line, std::vector<index_map_entry> &entries,
                       line_code_fn code_of, int declaration_code);
// From the line in `line`: reads on to the first line whose code is `wanted`.
// True with that card line in `line`; false at the end of the file.
bool scan_to_card(guarded_file &file, char *line, int wanted, line_code_fn code_of);
// The declaration whose map name equals the card line from its second word on
// (newest declaration first); null when the card line has no second word or
// no name matches.
const index_map_entry *match_card_map(char *card_line, const std::vector<index_map_entry> &entries);
// The file name of `entry` into `out` (file_name_size); false when it does not fit.
bool copy_entry_file(const index_map_entry &entry, char *out);

// Rows of one table: ids[1..n] and values[1..n][1..k], freed with the object.
struct table_rows {
  int n = 0;
  int k = 0;
  int largest = 0;  // largest row id
  int *ids = nullptr;
  double **values = nullptr;

  table_rows() = default;
  table_rows(const table_rows &) = delete;
  table_rows &operator=(const table_rows &) = delete;
  ~table_rows();
  // Allocates n ids ("Table IDs") and an n x k table of zeros ("Table Data").
  bool allocate(int rows, int columns);
  // Reads the n rows with read_table_rows; false after a reported error.
  bool read(guarded_file &file, const char *table);
};

// An int grid [0..rows][0..cols] of zeros, freed with the object.
struct id_grid_block {
  int **grid = nullptr;

  id_grid_block() = default;
  id_grid_block(const id_grid_block &) = delete;
  id_grid_block &operator=(const id_grid_block &) = delete;
  ~id_grid_block() { free_matrix(&grid); }
  bool allocate(int rows, int cols, const char *name);
};

// Sets `code` with the kind text and name and reports it at once.
void report_table_error(int code, const char *what, const char *name, int ival1 = 0, int ival2 = 0);
// Opens and reads an index map into `grid` (model size, zeroed): 1 read, 0
// after a reported error, -1 when the file does not open (nothing reported).
int read_index_map_file(const char *index_file, const index_map_context &ctx, int **grid,
                        int largest_id, bool zero_allowed = false);

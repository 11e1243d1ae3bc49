// The row-and-column cell list reader of the overland pump and point-source
// files. Exports: read_cell_list_file.
#include "overland/cell_list_file.h"

#include <cstring>

#include "model/model_state.h"

namespace {

// Leading spaces and tabs are skipped first, so an indented # line counts as a comment too.
bool blank_or_comment(const char *line) {
  const char *c = line;
  while (*c == ' ' || *c == '\t') ++c;
  return *c == '\0' || *c == '#';
}

void syntax_error(const cell_list_format &f, const char *path, int line_no) {
  raise_explained("Error in the overland %s file %s, line %d: expected %s.\n", f.kind, path,
                  line_no, f.entry_usage);
}

// The cell of an entry line, 0 after a reported error.
int entry_cell(model_state &s, char *line, const cell_list_format &f, const char *path,
               int line_no) {
  char card[token_size];
  int row = 0;
  int col = 0;
  // Each call takes its token off the front of the line in place, so the order of the tests is the
  // order of the fields, and what follows the column is left for the caller.
  if (!next_token(line, card) || std::strcmp(card, f.entry_card) != 0 ||
      next_whole(line, &row) != 1 || next_whole(line, &col) != 1) {
    syntax_error(f, path, line_no);
    return 0;
  }
  // Rows and columns count from 1. The range tests must come before the lookup: with 10 rows, row
  // 11 is refused without reading mask[11]. A mask value below 1 is refused too, which keeps 0
  // free as the error result.
  if (s.mask == nullptr || row < 1 || row > s.mask_rows || col < 1 || col > s.mask_cols ||
      s.mask[row][col] < 1) {
    raise_explained(
        "Error in the overland %s file %s, line %d: row %d, column %d is not a cell of the "
        "watershed.\n",
        f.kind, path, line_no, row, col);
    return 0;
  }
  return s.mask[row][col];
}

}  // namespace

// When false is returned, `opened` tells a file that could not be opened, for which no message is
// raised here, from one with bad content. Entries are handed over as they are read, so those
// before a bad line have already reached `entry`.
bool read_cell_list_file(
    model_state &s, const char *path, const cell_list_format &format, bool &opened,
    const std::function<cell_entry(char *rest, int cell, int line_no)> &entry) {
  guarded_file file;
  opened = file.open(path, "r");
  if (!opened) return false;
  char line[line_buffer_size];
  int line_no = 0;
  bool header = false;
  while (read_line(line, file, line_buffer_size)) {
    ++line_no;
    // An error already set before the call also ends the reading here, at the first line.
    if (global_error.error_flag || global_error.code != 0) return false;
    if (blank_or_comment(line)) continue;
    if (!header) {
      char card[token_size];
      // Leaving the loop with `header` still false shares the message below with a file that has
      // no lines but blanks and comments.
      if (!next_token(line, card) || std::strcmp(card, format.header_card) != 0) break;
      header = true;
      continue;
    }
    const int cell = entry_cell(s, line, format, path, line_no);
    if (cell == 0) return false;
    const cell_entry result = entry(line, cell, line_no);
    // Only bad syntax is reported here; for any other failure `entry` has to raise its own
    // message.
    if (result == cell_entry::bad_syntax) syntax_error(format, path, line_no);
    if (result != cell_entry::ok) return false;
  }
  if (!header) {
    raise_explained("Error: the overland %s file %s does not start with %s.\n", format.kind, path,
                    format.header_card);
    return false;
  }
  return true;
}

// Reader shared by the overland files that list cells by row and column: a
// header card, then one line per entry, "<card> <row> <column> ...".
#pragma once

#include <functional>

struct model_state;

struct cell_list_format {
  const char *kind;         // named in the messages: "pump", "point source"
  const char *header_card;  // first card of the file
  const char *entry_card;   // first word of every entry line
  const char *entry_usage;  // the entry line's form, for the syntax message
};

// What an entry callback made of the rest of its line.
enum class cell_entry { ok, bad_syntax, failed };

// Reads the file; entry gets the rest of each entry line, the cell number and
// the line number. Blank lines and lines starting with '#' are skipped. False
// after a reported error; opened tells a file that could not be opened (left
// to the caller to report) from the other failures.
bool read_cell_list_file(model_state &s, const char *path, const cell_list_format &format,
                         bool &opened,
                         const std::function<cell_entry(char *rest, int cell, int line_no)> &entry);

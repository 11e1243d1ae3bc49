// Wells of the WELL_TABLE table placed in cells: the program-wide lists
// well_table and placed_wells, well_table_free, well_place and
// wells_from_index_map.
#include "soil/soil.h"

#include <new>

// Copies table entries, looked up by well id, into a second list keyed by cell number, which
// outlives the table and feeds the pumping.
well_entry *well_table = nullptr;
well_entry *placed_wells = nullptr;

namespace {

// Takes the head by reference and leaves it null, so freeing the same list again does nothing.
void free_list(well_entry *&head) {
  while (head != nullptr) {
    well_entry *next = head->next;
    delete head;
    head = next;
  }
}

}  // namespace

void well_table_free() {
  free_list(well_table);
}

void placed_wells_free() {
  free_list(placed_wells);
}

void well_place(int id, int cell, int row, int col) {
  for (const well_entry *e = well_table; e != nullptr; e = e->next) {
    if (e->id != id) continue;
    // Copied because several map cells may carry the same well id.
    well_entry *placed = new (std::nothrow) well_entry(*e);
    if (placed == nullptr) {
      raise_explained("Error: not enough memory to place the well of cell [%d,%d].\n", row, col);
      return;
    }
    // From here id holds the cell number, which wells_apply_pumping uses to index well_flux.
    placed->id = cell;
    placed->row = row;
    placed->col = col;
    placed->next = placed_wells;
    placed_wells = placed;
    return;
  }
  raise_explained(
      "Error: A well was found in the index map (cell [%d,%d]) that \n  was not found in the "
      "well table.\n",
      row, col);
}

void wells_from_index_map(int **ids, int **mask, int rows, int cols) {
  for (int r = 1; r <= rows; r++)
    for (int c = 1; c <= cols; c++)
      if (ids[r][c] != 0) well_place(ids[r][c], mask[r][c], r, c);
  // After this, well_place finds no entry and reports any id as missing.
  well_table_free();
}

// Mapping-table set list of the model state: free_map_table_sets. No step of
// the system creates a set, so the list is always empty when it is freed.
#include "input/input.h"

void free_map_table_sets(map_table_set **head) {
  *head = nullptr;
}

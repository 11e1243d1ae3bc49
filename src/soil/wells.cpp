// Wells placed in cells: wells_free empties the program-wide list at every
// run end.
#include "soil/soil.h"

void wells_free() {
  placed_wells_free();
}

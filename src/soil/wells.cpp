// Wells placed in cells: wells_free empties the program-wide list at every
// run end. No well is placed yet, so the list is always empty.
#include "soil/soil.h"

void wells_free() {}

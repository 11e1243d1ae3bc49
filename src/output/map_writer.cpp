// Writer of one gridded quantity: map_writer::~map_writer ends an open map
// dataset and closes its file.
#include "output/output.h"

#include <cstdio>

map_writer::~map_writer() {
  if (file.is_open() && kind == 1) std::fputs("ENDDS\n", file.file);
  file.close();
}

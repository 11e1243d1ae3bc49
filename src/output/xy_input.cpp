// XY boundary input of an inset model: the xy_input object with its named
// point arrays, and the readers of its boundary files (read_bdy_file,
// read_stream_bdy_file, read_stream_ts_bdy_file). The readers so far open the
// file and report one that does not open; a file that opens gives no points.
#include "output/output.h"

#include <cstdio>

xy_input::xy_input() {
  ovpts.set_name("xy_input::ovpts");
  gwpts.set_name("xy_input::gwpts");
  stpts.set_name("xy_input::stpts");
  gwInterpPts.set_name("xy_input::gwInterpPts");
  ovpts.zero_based = 1;
  gwpts.zero_based = 1;
  stpts.zero_based = 1;
}

void xy_input::read_bdy_file(const char *file_name, const char *role, const char *,
                             guarded_array<xy_point> &, int &count, bool) {
  guarded_file file;
  if (!file.open(file_name, "r")) {
    std::printf("Error: unable to open %s xy boundary input file.\n", role);
    return;
  }
  count = 0;
}

void xy_input::read_stream_bdy_file(const char *file_name) {
  guarded_file file;
  if (!file.open(file_name, "r")) {
    std::printf("Error: unable to open stream xy boundary input file.\n");
    return;
  }
  num_stpts = 0;
}

void xy_input::read_stream_ts_bdy_file(const char *file_name) {
  guarded_file file;
  if (!file.open(file_name, "r"))
    std::printf("Error: unable to open stream xy boundary input file.\n");
}

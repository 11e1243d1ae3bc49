// The coupling record of the segment-based model Q5, shared by the files of
// the output folder that set it up, fill it and write it.
#pragma once

#include "core/core.h"

struct q5_data {
  int max_segment = -1;         // largest segment number of the map; -1 until it is read
  int count = 0;                // steps accumulated since the last flux row
  int *seg_map = nullptr;       // segment of each cell 1..num_cells, 0 none
  int *active_array = nullptr;  // segments 1..max_segment: 1 when some cell carries it
  double *sums = nullptr;       // per segment 0..max_segment: flow summed since the last row
  guarded_file flux_file;       // segment-flux output
  int num_pairs = 0;            // link/node-to-segment pairs
  int *link = nullptr;          // link of pair 1..num_pairs
  int *node = nullptr;          // node of pair 1..num_pairs
  int *segment = nullptr;       // segment of pair 1..num_pairs
  int first_row = 1;            // the next flux row is the first of the run
  double first_day = 0.0;       // day value of the first flux row
};

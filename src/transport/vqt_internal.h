// Folder-private helpers of the nutrient module: sizing of named guarded
// arrays and the cross-section test of the stream assignment.
#pragma once

#include "transport/transport.h"

// Makes `a` a fresh array of n zeros named `name`; false without memory.
bool vqt_fresh_array(guarded_array<double> &a, int n, const char *name);
bool vqt_fresh_array(guarded_array<int> &a, int n, const char *name);

// Link types with a cross-section: trapezoid, break-point, two-stage trapezoid.
inline bool vqt_routed_link(int type) {
  return (type & (4 | 8 | 16)) != 0;
}

// The parts of the XY output shared by its files in the output folder: the
// output points (point file, inset mask, neighbours and weights) and the
// inset boundary with the stream crossings.
#pragma once

#include "output/output.h"

// Points from the point file or from the edge cells of the inset mask.
void read_xy_output_file(xy_output &out);
void read_inset_mask_points(xy_output &out);
// A non-zero cell of the inset mask on the mask's border or next to a 0 cell.
bool mask_cell_is_edge(const xy_output &out, int row, int col);
// The cells of this model around each point and their weights 1 / d^2.
void xy_out_list_weights(xy_output &out);
// The weighted mean of `values` (by cell number) at the point.
double xy_out_point_value(const xy_out_point &p, const double *values);
// The sides of the inset mask's edge cells that face outside the mask.
void build_inset_boundary(xy_output &out);
// Prints `text` on the error stream and on the console.
void xy_out_warn(const char *text);

// Row parsing shared by the time-series and elevation-series readers: strict
// number fields, blank-line test, line numbers for messages and growth of a
// pair of row arrays.
#pragma once

#include <cstdio>

namespace series_rows {

// True when the text holds only white space.
bool blank(const char *text);
// Reads one whole number field at *p (leading white space skipped) and moves
// *p past it; false when the field is missing or not an integer.
bool int_field(const char **p, int *value);
// As int_field for a finite real number.
bool double_field(const char **p, double *value);
// One-based number of the line that starts at byte `position` of `file`, or 0
// when the position is unknown; the stream position is kept.
int line_number(std::FILE *file, long position);
// Makes room for one more row in two parallel arrays of `count` rows;
// false when the storage cannot be obtained.
bool grow(double **a, double **b, int count, int *capacity);

}  // namespace series_rows

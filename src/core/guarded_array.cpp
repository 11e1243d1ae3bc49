// Non-template parts of the guarded arrays: the messages of the 1-D and 2-D
// arrays (guarded_array_detail::report_*), the 3-D array of double planes
// (guarded_array3d) and its matrices (new_filled_matrix, free_filled_matrix).
#include "core/core.h"

#include <cstdio>

namespace guarded_array_detail {

void report_bad_pointers(const char *name) {
  std::printf("\n\nError!! Bad pointers found in array %s.\n\n", name);
}

void report_bad_range(const char *name) {
  std::printf("Error: bad range addressed in array %s\n", name);
}

void report_no_memory(const char *name) {
  std::printf("Error allocating memory for variable %s\n", name);
}

void report_bad_2d() {
  std::printf("\n\nError!! Bad pointers found in 2D array.\n\n");
}

}  // namespace guarded_array_detail

namespace {

void report_bad_3d() {
  std::printf("\n\nError!!!  Bad pointers found in 3D array.\n\n");
}

}  // namespace

// A negative size gives null without a message, while zero rows still gives a one-entry table, so
// null means failure. With rows 2 and cols 3 it makes 3 row pointers and two rows of 4 doubles;
// slot 0 of each row stays 0.0.
double **new_filled_matrix(int rows, int cols, double value) {
  if (rows < 0 || cols < 0) return nullptr;
  double **matrix = new (std::nothrow) double *[static_cast<std::size_t>(rows) + 1]();
  if (matrix == nullptr) return nullptr;
  for (int i = 1; i <= rows; ++i) {
    matrix[i] = new (std::nothrow) double[static_cast<std::size_t>(cols) + 1]();
    if (matrix[i] == nullptr) {
      // Row i is the one that failed, so only rows 1..i - 1 exist to be freed along with the
      // table.
      free_filled_matrix(&matrix, i - 1);
      return nullptr;
    }
    for (int j = 1; j <= cols; ++j) matrix[i][j] = value;
  }
  return matrix;
}

// `rows` must be the count the matrix was built with: a larger one reads past the table, a smaller
// one leaks rows.
void free_filled_matrix(double ***matrix, int rows) {
  if (*matrix == nullptr) return;
  for (int i = 1; i <= rows; ++i) delete[](*matrix)[i];
  delete[] * matrix;
  *matrix = nullptr;
}

guarded_array3d &guarded_array3d::operator=(guarded_array3d &&other) noexcept {
  if (this != &other) {
    destroy();
    take(other);
  }
  return *this;
}

guarded_array3d::~guarded_array3d() {
  // A refused destroy() has already reported the damage, so the storage is left alone rather than
  // checked and reported again.
  if (!refused_ && (planes != nullptr || owned != nullptr || guard_planes != nullptr ||
                    guard_plane_rows != nullptr))
    destroy();
}

bool guarded_array3d::take_size(int rows, int cols) {
  // A negative argument keeps the current size. With planes of 3 x 4 present, (-1, 4) resolves to
  // 3 x 4 and passes, while (3, 5) is refused.
  const int new_rows = rows >= 0 ? rows : row_count;
  const int new_cols = cols >= 0 ? cols : col_count;
  if (plane_count > 0 && (new_rows != row_count || new_cols != col_count)) {
    std::printf("Error: planes of %d x %d do not fit a 3D array of %d x %d\n", new_rows, new_cols,
                row_count, col_count);
    return false;
  }
  row_count = new_rows;
  col_count = new_cols;
  return true;
}

// Appends n planes: planes_in[1..n] (not owned), or new owned planes filled
// with `value` when planes_in is null. All or nothing.
bool guarded_array3d::install(int n, double ***planes_in, double value) {
  if (n <= 0) return true;
  const std::size_t total = static_cast<std::size_t>(plane_count) + n;
  double ***table = new (std::nothrow) double **[total + 1]();
  unsigned char *flags = new (std::nothrow) unsigned char[total + 1]();
  bool ok = table != nullptr && flags != nullptr;
  for (int p = 1; ok && p <= plane_count; ++p) {
    table[p] = planes[p];
    flags[p] = owned[p];
  }
  for (int k = 1; ok && k <= n; ++k) {
    const int p = plane_count + k;
    // A null entry in planes_in clears `ok` too, so the whole call is refused.
    table[p] = planes_in ? planes_in[k] : new_filled_matrix(row_count, col_count, value);
    flags[p] = planes_in ? 0 : 1;
    ok = table[p] != nullptr;
  }
  if (!ok) {
    // Only planes made by this call are freed; handed-in ones stay with their owner. Entries never
    // reached are null from the zeroed table, and free_filled_matrix skips those.
    if (table != nullptr && planes_in == nullptr)
      for (int k = 1; k <= n; ++k) free_filled_matrix(&table[plane_count + k], row_count);
    delete[] table;
    delete[] flags;
    guarded_array_detail::report_no_memory("3D array");
    return false;
  }
  // Only the old tables go; the planes live on through the pointers copied into `table`, so their
  // addresses survive growth.
  delete[] planes;
  delete[] owned;
  planes = table;
  owned = flags;
  plane_count = static_cast<int>(total);
  refresh_guard();
  return true;
}

bool guarded_array3d::grow_fill(int n, double value, int rows, int cols) {
  // Must come before take_size, which may change the row_count that the check compares with its
  // guard copy.
  if (!check_guard(false)) return false;
  if (!take_size(rows, cols)) return false;
  // Written as a subtraction so that nothing overflows; it also keeps plane_count + 1 within int
  // for refresh_guard.
  if (n > INT_MAX - 1 - plane_count) return false;
  return install(n, nullptr, value);
}

// Each plane handed in needs row entries 0..row_count, because refresh_guard reads them all. If
// the owner later replaces a row pointer, the next growth is refused.
bool guarded_array3d::append_planes(int n, double ***planes_in, int rows, int cols) {
  if (!check_guard(false)) return false;
  if (!take_size(rows, cols)) return false;
  // install takes a null planes_in as a request to make its own planes, so null has to be stopped
  // here.
  if (n > 0 && planes_in == nullptr) return false;
  if (n > INT_MAX - 1 - plane_count) return false;
  return install(n, planes_in, 0.0);
}

void guarded_array3d::free_guards() {
  // Uses the recorded size because install has already raised plane_count: growing from 2 planes
  // to 5, the old table still has 3 entries.
  for (int p = 1; p < guard_rows_held_; ++p) delete[] guard_plane_rows[p];
  delete[] guard_plane_rows;
  delete[] guard_planes;
  guard_plane_rows = nullptr;
  guard_planes = nullptr;
  guard_rows_held_ = 0;
}

void guarded_array3d::refresh_guard() {
  guard_plane_table = planes;
  free_guards();
  if (plane_count > 0 && planes != nullptr) {
    const std::size_t entries = static_cast<std::size_t>(plane_count) + 1;
    guard_planes = new (std::nothrow) double **[entries]();
    guard_plane_rows = new (std::nothrow) double **[entries]();
    bool ok = guard_planes != nullptr && guard_plane_rows != nullptr;
    // Set before the row copies are made, so free_guards can release a partly built set.
    if (ok) guard_rows_held_ = plane_count + 1;
    for (int p = 0; ok && p <= plane_count; ++p) guard_planes[p] = planes[p];
    for (int p = 1; ok && p <= plane_count; ++p) {
      if (planes[p] == nullptr) continue;
      guard_plane_rows[p] = new (std::nothrow) double *[static_cast<std::size_t>(row_count) + 1];
      ok = guard_plane_rows[p] != nullptr;
      // Copies row pointers, not elements, so ordinary writes to the values never upset the guard.
      for (int r = 0; ok && r <= row_count; ++r) guard_plane_rows[p][r] = planes[p][r];
    }
    // Without a full copy the next check fails, so nothing is freed blindly.
    if (!ok) guarded_array_detail::report_no_memory("3D array");
  }
  guard_plane_count = plane_count;
  guard_row_count = row_count;
}

bool guarded_array3d::check_guard(bool owned_only) const {
  bool intact = guard_plane_count == plane_count && guard_row_count == row_count &&
                guard_plane_table == planes;
  if (intact && plane_count > 0) {
    intact = planes != nullptr && guard_planes != nullptr && guard_plane_rows != nullptr &&
             guard_rows_held_ == plane_count + 1;
    for (int p = 0; intact && p <= plane_count; ++p) intact = guard_planes[p] == planes[p];
    for (int p = 1; intact && p <= plane_count; ++p) {
      // Rows of handed-in planes are not read when destroying, since their owner may already have
      // freed them.
      if (owned_only && !(owned && owned[p])) continue;
      const double *const *copy = guard_plane_rows[p];
      intact = copy != nullptr || planes[p] == nullptr;
      for (int r = 0; intact && copy && r <= row_count; ++r) intact = copy[r] == planes[p][r];
    }
  }
  if (!intact) report_bad_3d();
  return intact;
}

bool guarded_array3d::destroy() {
  if (!check_guard(true)) {
    refused_ = true;
    return false;
  }
  for (int p = 1; p <= plane_count && planes && owned; ++p)
    if (owned[p]) free_filled_matrix(&planes[p], row_count);
  delete[] planes;
  delete[] owned;
  free_guards();
  planes = nullptr;
  owned = nullptr;
  guard_plane_table = nullptr;
  plane_count = guard_plane_count = 0;
  row_count = guard_row_count = col_count = 0;
  refused_ = false;
  return true;
}

// Overwrites the members without freeing them, so the target must be empty or just destroyed.
// Plane addresses do not change, so the moved guard copies still match.
void guarded_array3d::take(guarded_array3d &other) {
  guard_plane_count = std::exchange(other.guard_plane_count, 0);
  guard_row_count = std::exchange(other.guard_row_count, 0);
  guard_plane_table = std::exchange(other.guard_plane_table, nullptr);
  guard_planes = std::exchange(other.guard_planes, nullptr);
  guard_plane_rows = std::exchange(other.guard_plane_rows, nullptr);
  plane_count = std::exchange(other.plane_count, 0);
  row_count = std::exchange(other.row_count, 0);
  col_count = std::exchange(other.col_count, 0);
  planes = std::exchange(other.planes, nullptr);
  owned = std::exchange(other.owned, nullptr);
  guard_rows_held_ = std::exchange(other.guard_rows_held_, 0);
  refused_ = std::exchange(other.refused_, false);
}

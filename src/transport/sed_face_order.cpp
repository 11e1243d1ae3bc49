// Order of the overland sediment face pass on several threads:
// build_face_order cuts the grid rows into bands and orders each band's
// cells in skewed tiles, and records, for each cell of a band's first row,
// which cell of the band above's last row must be done before it;
// wait_for_face_progress and publish_face_progress pass a band's progress to
// the band below it.
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "transport/sediment.h"

namespace {

constexpr int spins_before_yield = 256;
constexpr int band_rows = 16;   // grid rows of a band
constexpr int tile_width = 64;  // columns of a tile, along the skew

// The cells a cell's faces move sediment between: itself and its right and
// lower neighbours.
int touched(const model_state &s, int k, int (&x)[3]) {
  int m = 0;
  x[m++] = k;
  if (s.rightcon[k] > 0) x[m++] = s.rightcon[k];
  if (s.belowcon[k] > 0) x[m++] = s.belowcon[k];
  return m;
}

// The cells' bands (rows band_rows at a time, the rows in cell order) and
// each band's cells in the order its thread takes them: by tiles of
// col + 2 x (row - the band's first row), in cell order within a tile. A
// cell's faces touch the cells its right and upper-right neighbours' faces
// touched before it, and those lie in its tile or an earlier one. Empty
// when the cells have no rows and columns or come out of row order.
struct bands {
  std::vector<int> band_of, start, last_row, order, position;
};

bands cut_bands(const model_state &s) {
  const int n = s.num_cells;
  bands b;
  if (s.cell_row.count < n || s.cell_col.count < n) return b;
  b.band_of.assign(n + 1, 0);
  b.position.assign(n + 1, 0);
  int rows = 1;
  b.start.push_back(1);
  for (int k = 2; k <= n; ++k) {
    if (s.cell_row[k] < s.cell_row[k - 1]) return bands{};
    if (s.cell_row[k] != s.cell_row[k - 1] && ++rows > band_rows) {
      b.start.push_back(k);
      rows = 1;
    }
    b.band_of[k] = static_cast<int>(b.start.size()) - 1;
  }
  b.start.push_back(n + 1);
  const int count = static_cast<int>(b.start.size()) - 1;
  b.order.reserve(n);
  for (int l = 0; l < count; ++l) {
    const int first = b.start[l], end = b.start[l + 1];
    const int row0 = s.cell_row[first];
    int last = end - 1;
    while (last > first && s.cell_row[last - 1] == s.cell_row[end - 1]) --last;
    b.last_row.push_back(last);
    const std::size_t from = b.order.size();
    for (int k = first; k < end; ++k) b.order.push_back(k);
    auto tile = [&s, row0](int k) {
      return (s.cell_col[k] + 2 * (s.cell_row[k] - row0)) / tile_width;
    };
    std::stable_sort(b.order.begin() + static_cast<std::ptrdiff_t>(from), b.order.end(),
                     [&tile](int p, int q) { return tile(p) < tile(q); });
    for (std::size_t i = from; i < b.order.size(); ++i)
      b.position[b.order[i]] = static_cast<int>(i) + 1;
  }
  return b;
}

}  // namespace

bool build_face_order(const model_state &s, ov_sed_record &r) {
  const int n = s.num_cells;
  r.face_bands = 0;
  if (n < 2 || s.rightcon == nullptr || s.belowcon == nullptr) return true;
  const bands b = cut_bands(s);
  const int count = static_cast<int>(b.start.size()) - 1;
  if (count < 2) return true;
  // Every cell must come after the earlier cells that touched one of its
  // cells: in its band's order, or, for the band above, in that band's last
  // row, which its thread takes in cell order and whose progress it waits for.
  std::vector<int> last(n + 1, 0), wait(n + 1, 0);
  for (int k = 1; k <= n; ++k) {
    int x[3];
    const int m = touched(s, k, x);
    for (int i = 0; i < m; ++i) {
      if (x[i] > n) return true;
      const int j = last[x[i]];
      last[x[i]] = k;
      if (j == 0) continue;
      if (b.band_of[j] == b.band_of[k]) {
        if (b.position[j] > b.position[k]) return true;
      } else if (b.band_of[j] == b.band_of[k] - 1 && j >= b.last_row[b.band_of[j]]) {
        wait[k] = std::max(wait[k], j);
      } else {
        return true;
      }
    }
  }
  alloc_ivector_named(&r.face_band_start, count, "face_band_start");
  alloc_ivector_named(&r.face_band_last_row, count, "face_band_last_row");
  alloc_ivector_named(&r.face_order, n, "face_order");
  alloc_ivector_named(&r.face_wait, n, "face_wait");
  alloc_ivector_named(&r.face_progress, count * face_progress_pad, "face_progress");
  if (r.face_band_start == nullptr || r.face_band_last_row == nullptr || r.face_order == nullptr ||
      r.face_wait == nullptr || r.face_progress == nullptr)
    return false;
  for (int l = 0; l <= count; ++l) r.face_band_start[l] = b.start[l];
  for (int l = 0; l < count; ++l) r.face_band_last_row[l] = b.last_row[l];
  for (int i = 0; i < n; ++i) r.face_order[i + 1] = b.order[i];
  for (int k = 1; k <= n; ++k) r.face_wait[k] = wait[k];
  r.face_bands = count;
  return true;
}

int wait_for_face_progress(int *progress, int cell) {
  const std::atomic_ref<int> done(*progress);
  for (int spin = 0;; ++spin) {
    const int v = done.load(std::memory_order_acquire);
    if (v >= cell) return v;
    if (spin >= spins_before_yield) std::this_thread::yield();
  }
}

void publish_face_progress(int *progress, int cell) {
  std::atomic_ref<int>(*progress).store(cell, std::memory_order_release);
}

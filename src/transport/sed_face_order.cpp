// Order of the overland sediment face pass on several threads:
// build_face_order cuts the cells into their grid rows and records, for each
// cell, which cell of the row above must be done before it;
// wait_for_face_progress and publish_face_progress pass a row's progress to
// the row below it.
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "transport/sediment.h"

namespace {

constexpr int spins_before_yield = 256;

// The cells a cell's faces move sediment between: itself and its right and
// lower neighbours.
int touched(const model_state &s, int k, int (&x)[3]) {
  int m = 0;
  x[m++] = k;
  if (s.rightcon[k] > 0) x[m++] = s.rightcon[k];
  if (s.belowcon[k] > 0) x[m++] = s.belowcon[k];
  return m;
}

}  // namespace

bool build_face_order(const model_state &s, ov_sed_record &r) {
  const int n = s.num_cells;
  r.face_lines = 0;
  if (s.cell_row.count < n || n < 2 || s.rightcon == nullptr || s.belowcon == nullptr) return true;
  // Lines: runs of cells of one grid row, the rows in cell order.
  std::vector<int> line_of(n + 1, 0), starts;
  starts.push_back(1);
  for (int k = 2; k <= n; ++k) {
    if (s.cell_row[k] < s.cell_row[k - 1]) return true;
    if (s.cell_row[k] != s.cell_row[k - 1]) starts.push_back(k);
    line_of[k] = static_cast<int>(starts.size()) - 1;
  }
  const int lines = static_cast<int>(starts.size());
  if (lines < 2) return true;
  // Every cell waits for the last earlier cell of another line that touched
  // one of its cells; that cell must lie in the line just above.
  std::vector<int> last(n + 1, 0), wait(n + 1, 0);
  for (int k = 1; k <= n; ++k) {
    int x[3];
    const int m = touched(s, k, x);
    for (int i = 0; i < m; ++i) {
      if (x[i] > n) return true;
      const int j = last[x[i]];
      last[x[i]] = k;
      if (j == 0 || line_of[j] == line_of[k]) continue;
      if (line_of[j] != line_of[k] - 1) return true;
      wait[k] = std::max(wait[k], j);
    }
  }
  alloc_ivector_named(&r.face_line_start, lines, "face_line_start");
  alloc_ivector_named(&r.face_wait, n, "face_wait");
  alloc_ivector_named(&r.face_progress, lines * face_progress_pad, "face_progress");
  if (r.face_line_start == nullptr || r.face_wait == nullptr || r.face_progress == nullptr)
    return false;
  for (int l = 0; l < lines; ++l) r.face_line_start[l] = starts[l];
  r.face_line_start[lines] = n + 1;
  for (int k = 1; k <= n; ++k) r.face_wait[k] = wait[k];
  r.face_lines = lines;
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

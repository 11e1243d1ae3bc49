// Grid partition of a run shared by several processes: load_partitioner
// splits a row of weighted units into consecutive runs of nearly even load,
// one run per process; setup_domain_partition counts the active cells of
// every grid row and column, splits the rows and then the columns, and marks
// the rows, columns and cells of the calling process in the partition block.
#include "input/input.h"

#include <climits>
#include <cmath>

#include "model/model_state.h"

partition_block global_partition;

// ------------------------------------------------------ load_partitioner ----

load_partitioner::load_partitioner(int processes) : process_count(processes) {
  scores.set_name("scores");
  unit_loads.set_name("unit_loads");
}

void load_partitioner::setup(int total, const int *loads, int units) {
  unit_count = units > 0 ? units : 0;
  unit_loads.grow(unit_count);
  for (int u = 1; u <= unit_count && u <= unit_loads.count; u++) unit_loads[u] = loads[u];
  total_load = total;
  compute_spread();
  candidate_count = 4 * spread + 1;
  splits.grow_zero(candidate_count, process_count > 0 ? process_count : 1);
  scores.grow(candidate_count);
}

void load_partitioner::compute_spread() {
  mean_load = unit_count > 0 ? total_load / unit_count : 0;
  double sum = 0.0;
  for (int u = 1; u <= unit_count; u++) {
    const double d = static_cast<double>(unit_loads[u]) - mean_load;
    sum += d * d;
  }
  spread = static_cast<int>(std::trunc(std::sqrt(sum))) + 1;
}

void load_partitioner::greedy_split(int candidate, int target) {
  int *row = splits.row(candidate);
  if (row == nullptr || process_count < 1) return;
  const int n = unit_count;
  const int p = process_count;
  int next = 1;  // first unit not handed out
  for (int i = 1; i <= p - 1; i++) {
    // Process i keeps at least one unit for each process after it.
    const int last_allowed = n - (p - i);
    int taken = 0;
    long long sum = 0;
    while (next <= last_allowed && (taken == 0 || sum < target)) {
      sum += unit_loads[next];
      next++;
      taken++;
    }
    row[i] = taken;
  }
  row[p] = n - (next - 1);
}

// Load of process i under candidate j, with the runs laid end to end.
static long long process_load(const load_partitioner &lp, const int *row, int i) {
  int first = 1;
  for (int k = 1; k < i; k++) first += row[k];
  long long sum = 0;
  for (int u = first; u < first + row[i] && u <= lp.unit_count; u++) sum += lp.unit_loads[u];
  return sum;
}

long long load_partitioner::max_load(int candidate) const {
  const int *row = splits.row(candidate);
  long long best = -1;
  for (int i = 1; row != nullptr && i <= process_count; i++) {
    const long long load = process_load(*this, row, i);
    if (load > best) best = load;
  }
  return best;
}

long long load_partitioner::min_load(int candidate) const {
  const int *row = splits.row(candidate);
  long long best = LLONG_MAX;
  for (int i = 1; row != nullptr && i <= process_count; i++) {
    const long long load = process_load(*this, row, i);
    if (load < best) best = load;
  }
  return best;
}

void load_partitioner::score_candidates() {
  for (int j = 1; j <= candidate_count; j++) {
    const long long score = max_load(j) - min_load(j);
    scores[j] = score > INT_MAX ? INT_MAX : static_cast<int>(score);
  }
}

void load_partitioner::swap_candidate(int i) {
  int *first = splits.row(1);
  int *other = splits.row(i);
  if (first == nullptr || other == nullptr) return;
  const int score = scores[1];
  scores[1] = scores[i];
  scores[i] = score;
  for (int k = 1; k <= process_count; k++) {
    const int units = first[k];
    first[k] = other[k];
    other[k] = units;
  }
}

void load_partitioner::select_best() {
  int best = 1;
  for (int j = 2; j <= candidate_count; j++)
    if (scores[j] < scores[best]) best = j;
  if (best != 1) swap_candidate(best);
}

void load_partitioner::evaluate() {
  const int base = process_count > 0 ? total_load / process_count : 0;
  int j = 0;
  for (int k = -2 * spread; k <= 2 * spread; k++) greedy_split(++j, k + base);
  score_candidates();
  select_best();
}

int load_partitioner::best_split(int *out) {
  evaluate();
  const int *row = splits.row(1);
  for (int i = 1; row != nullptr && i <= process_count; i++) out[i] = row[i];
  return candidate_count > 0 ? scores[1] : 0;
}

// ------------------------------------------------------- partition block ----

namespace {

void remake(int *&v, int n) {
  free_vector(&v);
  alloc_ivector_named(&v, n, "");
}

// Splits `units` weighted units among the processes into counts[1..P]. The
// split is deterministic, so every process computes the same one itself
// rather than waiting for it from the first process.
void split_units(partition_block &b, const int *loads, int units, int *counts, int processes) {
  load_partitioner lp(processes);
  lp.setup(b.partition_cells, loads, units);
  lp.best_split(counts);
}

}  // namespace

void count_active_per_row(partition_block &b) {
  for (int r = 1; r <= b.partition_rows; r++) {
    b.row_cell_counts[r] = 0;
    for (int c = 1; c <= b.partition_cols; c++)
      if (b.partition_grid[r][c] != 0) b.row_cell_counts[r]++;
  }
}

void count_active_per_column(partition_block &b) {
  for (int c = 1; c <= b.partition_cols; c++) {
    b.column_cell_counts[c] = 0;
    for (int r = 1; r <= b.partition_rows; r++)
      if (b.partition_grid[r][c] != 0) b.column_cell_counts[c]++;
  }
}

void set_short_row_masks(partition_block &b, int rows_flag, const int *counts, int group_index,
                         int processes) {
  const int lines = rows_flag ? b.partition_rows : b.partition_cols;
  const int across = rows_flag ? b.partition_cols : b.partition_rows;
  int *&mask = rows_flag ? b.short_row_mask : b.short_column_mask;
  int *cells = rows_flag ? b.cell_in_row_block : b.cell_in_column_block;
  // Made anew: a later run of the process may have another grid.
  free_vector(&mask);
  alloc_ivector_named(&mask, lines, "short_row_mask");
  if (mask == nullptr || cells == nullptr) return;
  auto cell_at = [&](int line, int k) {
    return rows_flag ? b.partition_grid[line][k] : b.partition_grid[k][line];
  };
  for (int line = 1; line <= lines; line++) {
    mask[line] = 0;
    for (int k = 1; k <= across; k++)
      if (const int n = cell_at(line, k); n > 0 && n <= b.partition_cells) cells[n] = 0;
  }
  int first = 1;
  for (int i = 1; i <= processes; i++) {
    if (i == group_index + 1)
      // Exactly the process's own block, so that no line belongs to two blocks.
      for (int line = first; line < first + counts[i] && line <= lines; line++) {
        mask[line] = 1;
        for (int k = 1; k <= across; k++)
          if (const int n = cell_at(line, k); n > 0 && n <= b.partition_cells) cells[n] = 1;
      }
    first += counts[i];
  }
}

void partition_rows_and_columns(partition_block &b, int group_index, int processes) {
  int *counts = nullptr;
  alloc_ivector_named(&counts, processes, "");
  if (counts == nullptr) return;
  split_units(b, b.row_cell_counts, b.partition_rows, counts, processes);
  set_short_row_masks(b, 1, counts, group_index, processes);
  split_units(b, b.column_cell_counts, b.partition_cols, counts, processes);
  set_short_row_masks(b, 0, counts, group_index, processes);
  free_vector(&counts);
}

void setup_domain_partition(partition_block &b, int group_index, int processes) {
  if (b.partition_grid == nullptr || processes < 1 || b.partition_rows < 1 || b.partition_cols < 1)
    return;
  remake(b.column_cell_counts, b.partition_cols);
  remake(b.row_cell_counts, b.partition_rows);
  remake(b.cell_in_row_block, b.partition_cells > 0 ? b.partition_cells : 1);
  remake(b.cell_in_column_block, b.partition_cells > 0 ? b.partition_cells : 1);
  if (b.column_cell_counts == nullptr || b.row_cell_counts == nullptr ||
      b.cell_in_row_block == nullptr || b.cell_in_column_block == nullptr)
    return;
  count_active_per_row(b);
  count_active_per_column(b);
  partition_rows_and_columns(b, group_index, processes);
}

void free_partition_block(partition_block &b) {
  for (int **v : {&b.cell_in_column_block, &b.cell_in_row_block, &b.short_row_mask,
                  &b.short_column_mask, &b.row_cell_counts, &b.column_cell_counts})
    free_vector(v);
  b = partition_block{};
}

void setup_domain_partition(model_state &s) {
  partition_block &b = global_partition;
  b.partition_grid = s.mask;
  b.partition_rows = s.mask_rows;
  b.partition_cols = s.mask_cols;
  b.partition_cells = s.num_cells;
  setup_domain_partition(b, global_run_control.group_index,
                         global_run_control.partition_process_count);
  // The mask goes with the run; the block keeps only its own results.
  b.partition_grid = nullptr;
}

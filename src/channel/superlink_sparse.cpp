// Sparse LU of the superjunction system: build_superlink_sparse orders the
// unknown heads by minimum degree and lays out the fill pattern once per
// run; solve_superlink_sparse factors and solves one sub-step's system. The
// matrix couples only superjunctions joined by a superlink, so a sewer tree
// factors without fill.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <set>
#include <utility>
#include <vector>

#include "channel/superlink_solver.h"

namespace {

using adjacency = std::vector<std::vector<int>>;

// Joins a and b in both lists, each at most once: parallel superlinks give one edge, and a
// superlink that returns to its own superjunction gives none. The list sizes serve as degrees, so
// a repeated entry would distort the elimination order.
void add_edge(adjacency &adj, int a, int b) {
  if (a == b) return;
  if (std::find(adj[a].begin(), adj[a].end(), b) == adj[a].end()) adj[a].push_back(b);
  if (std::find(adj[b].begin(), adj[b].end(), a) == adj[b].end()) adj[b].push_back(a);
}

// Minimum-degree elimination: the order of the unknowns and, per eliminated
// unknown, its neighbours still to be eliminated.
void min_degree_order(adjacency adj, std::vector<int> &order, adjacency &later) {
  // adj is a private copy because elimination rewrites it. The queue holds (degree, unknown)
  // pairs, so equal degrees go to the lower number and the order is reproducible. In a star with
  // centre 0 and leaves 1, 2, 3, the order is 1, 2, 0, 3: the centre has dropped to degree 1 by
  // then and wins the tie.
  const int n = static_cast<int>(adj.size());
  std::vector<bool> done(n, false);
  std::set<std::pair<int, int>> queue;
  for (int v = 0; v < n; v++) queue.insert({static_cast<int>(adj[v].size()), v});
  later.assign(n, {});
  while (!queue.empty()) {
    const int v = queue.begin()->second;
    queue.erase(queue.begin());
    done[v] = true;
    order.push_back(v);
    std::vector<int> &nb = later[v];
    for (int u : adj[v])
      if (!done[u]) nb.push_back(u);
    // The neighbours become a clique; their degrees change.
    for (int u : nb) queue.erase({static_cast<int>(adj[u].size()), u});
    // The old queue keys had to go before this loop, since a key can only be found by the degree
    // it was inserted with. New edges run only between members of nb, so no other key becomes
    // stale.
    for (std::size_t i = 0; i < nb.size(); i++)
      for (std::size_t j = i + 1; j < nb.size(); j++) add_edge(adj, nb[i], nb[j]);
    for (int u : nb) {
      adj[u].erase(std::remove(adj[u].begin(), adj[u].end(), v), adj[u].end());
      queue.insert({static_cast<int>(adj[u].size()), u});
    }
  }
}

template <typename T>
bool alloc_array(T *&p, std::size_t n) {
  // The trailing () zeroes the array, and a count of 0 still gets one element, so a network
  // without superlinks or unknowns is no special case. Arrays obtained before a failure stay in
  // the struct for its destructor.
  p = new (std::nothrow) T[n > 0 ? n : 1]();
  if (p == nullptr) std::printf("Error allocating memory for variable %s\n", "superlink_sparse");
  return p != nullptr;
}

// Entry of column c in row r (binary search over the row's sorted columns).
int find_entry(const superlink_sparse &sp, int r, int c) {
  // The result indexes col and value directly and is not an offset within the row; -1 means the
  // pattern has no such entry.
  const int *first = sp.col + sp.row_first[r];
  const int *last = sp.col + sp.row_first[r + 1];
  const int *at = std::lower_bound(first, last, c);
  return at != last && *at == c ? static_cast<int>(at - sp.col) : -1;
}

bool lay_out_pattern(superlink_sparse &sp, const std::vector<int> &pos_of, const adjacency &later,
                     const std::vector<int> &order) {
  const int n = sp.n;
  std::vector<std::vector<int>> rows(n);  // columns of each row, in positions
  for (int k = 0; k < n; k++) {
    const int v = order[k];
    rows[k].push_back(k);
    // later[v] already includes fill edges, so the rows cover the factors as well as the matrix.
    // Each pair is met once, from its earlier eliminated end, and is entered in both rows, which
    // keeps the pattern symmetric and free of duplicates.
    for (int u : later[v]) {
      rows[k].push_back(pos_of[u]);
      rows[pos_of[u]].push_back(k);
    }
  }
  std::size_t entries = 0;
  for (auto &r : rows) {
    std::sort(r.begin(), r.end());
    entries += r.size();
  }
  if (!alloc_array(sp.row_first, n + 1) || !alloc_array(sp.col, entries) ||
      !alloc_array(sp.diag, n) || !alloc_array(sp.upper_first, n) ||
      !alloc_array(sp.value, entries) || !alloc_array(sp.rhs, n) ||
      !alloc_array(sp.lower_first, n + 1) || !alloc_array(sp.update_first, n + 1))
    return false;
  int e = 0;
  for (int i = 0; i < n; i++) {
    sp.row_first[i] = e;
    for (int c : rows[i]) {
      if (c == i) sp.diag[i] = e;
      sp.col[e++] = c;
    }
    // Columns are sorted, so everything after the diagonal up to row_first[i + 1] belongs to the
    // upper triangle; the last row has none.
    sp.upper_first[i] = sp.diag[i] + 1;
  }
  sp.row_first[n] = e;
  // Lower entries (i, k) of each pivot column and the updates l_ik u_kj.
  std::vector<int> lower_entry, lower_row, targets;
  std::vector<long> update_first(n + 1);
  for (int k = 0; k < n; k++) {
    sp.lower_first[k] = static_cast<int>(lower_entry.size());
    update_first[k] = static_cast<long>(targets.size());
    // By symmetry, the columns beyond k in row k are also the rows below the pivot in column k.
    for (int i : rows[k]) {
      if (i <= k) continue;
      lower_entry.push_back(find_entry(sp, i, k));
      lower_row.push_back(i);
      // Both i and the column belong to the clique left by pivot k, so the target entry exists. A
      // pivot with two later neighbours yields 2 lower entries and 4 targets, stored row by row as
      // the factorisation reads them.
      for (int p = sp.upper_first[k]; p < sp.row_first[k + 1]; p++)
        targets.push_back(find_entry(sp, i, sp.col[p]));
    }
  }
  sp.lower_first[n] = static_cast<int>(lower_entry.size());
  update_first[n] = static_cast<long>(targets.size());
  if (!alloc_array(sp.lower_entry, lower_entry.size()) ||
      !alloc_array(sp.lower_row, lower_row.size()) ||
      !alloc_array(sp.update_target, targets.size()))
    return false;
  std::copy(lower_entry.begin(), lower_entry.end(), sp.lower_entry);
  std::copy(lower_row.begin(), lower_row.end(), sp.lower_row);
  std::copy(targets.begin(), targets.end(), sp.update_target);
  std::copy(update_first.begin(), update_first.end(), sp.update_first);
  return true;
}

}  // namespace

superlink_sparse::~superlink_sparse() {
  // Arrays that were never allocated are still null, which delete[] accepts, so a partly built
  // struct can be destroyed too.
  for (int *p : {unknown_of, junction_of, row_first, col, diag, upper_first, lower_first,
                 lower_entry, lower_row, update_target, link_us_ds, link_ds_us})
    delete[] p;
  delete[] update_first;
  delete[] value;
  delete[] rhs;
}

// Expects a fresh sp, because its pointers are overwritten without being freed.
bool build_superlink_sparse(const superlink_network &net, superlink_sparse &sp) {
  if (!alloc_array(sp.unknown_of, net.n_sjunc + 1) ||
      !alloc_array(sp.link_us_ds, net.n_slink + 1) || !alloc_array(sp.link_ds_us, net.n_slink + 1))
    return false;
  std::vector<int> junction;  // superjunction of unknown v (numbered as found)
  sp.unknown_of[0] = -1;
  for (int s = 1; s <= net.n_sjunc; s++) {
    sp.unknown_of[s] = net.bound[s] ? -1 : static_cast<int>(junction.size());
    if (!net.bound[s]) junction.push_back(s);
  }
  sp.n = static_cast<int>(junction.size());
  adjacency adj(sp.n);
  for (int l = 1; l <= net.n_slink; l++) {
    const int a = sp.unknown_of[net.us_sjunc[l]], b = sp.unknown_of[net.ds_sjunc[l]];
    if (a >= 0 && b >= 0) add_edge(adj, a, b);
  }
  std::vector<int> order;
  adjacency later;
  min_degree_order(adj, order, later);
  std::vector<int> pos_of(sp.n);
  for (int k = 0; k < sp.n; k++) pos_of[order[k]] = k;
  if (!alloc_array(sp.junction_of, sp.n)) return false;
  for (int k = 0; k < sp.n; k++) sp.junction_of[k] = junction[order[k]];
  // Until here unknown_of held the numbers as found, which the adjacency was built on. From now on
  // it holds elimination positions, which find_entry needs below.
  for (int s = 1; s <= net.n_sjunc; s++)
    if (sp.unknown_of[s] >= 0) sp.unknown_of[s] = pos_of[sp.unknown_of[s]];
  if (!lay_out_pattern(sp, pos_of, later, order)) return false;
  sp.link_us_ds[0] = sp.link_ds_us[0] = -1;
  for (int l = 1; l <= net.n_slink; l++) {
    const int a = sp.unknown_of[net.us_sjunc[l]], b = sp.unknown_of[net.ds_sjunc[l]];
    // Parallel superlinks share one entry, and a superlink with the same unknown at both ends gets
    // the diagonal.
    sp.link_us_ds[l] = a >= 0 && b >= 0 ? find_entry(sp, a, b) : -1;
    sp.link_ds_us[l] = a >= 0 && b >= 0 ? find_entry(sp, b, a) : -1;
  }
  return true;
}

// Overwrites value with the factors and rhs with the solution, so both must be assembled anew
// before each call; junction_of leads from a position back to its superjunction. With no unknowns
// it does nothing and returns 0.
int solve_superlink_sparse(superlink_sparse &sp) {
  double *const v = sp.value;
  for (int k = 0; k < sp.n; k++) {
    const double pivot = v[sp.diag[k]];
    // The isfinite test also catches NaN, which compares unequal to zero. On this return rhs is
    // still untouched, but value is partly factored.
    if (pivot == 0.0 || !std::isfinite(pivot)) {
      report_singular_superlink_matrix();
      return -1;
    }
    const int upper_begin = sp.upper_first[k], upper_end = sp.row_first[k + 1];
    const int width = upper_end - upper_begin;
    const int *target = sp.update_target + sp.update_first[k];
    for (int p = sp.lower_first[k]; p < sp.lower_first[k + 1]; p++) {
      // The multiplier replaces the entry it eliminates, since the forward substitution needs it.
      // For rows (4, -2) and (-2, 3), l is -0.5 and the second pivot becomes 3 - 1 = 2.
      const double l = v[sp.lower_entry[p]] /= pivot;
      for (int q = 0; q < width; q++) v[target[q]] -= l * v[upper_begin + q];
      target += width;
    }
  }
  double *const x = sp.rhs;
  // x[k] is final when its turn comes, as all earlier pivots have been subtracted; L has a unit
  // diagonal, so nothing is divided. With right-hand side (8, 2) the example gives (8, 6).
  for (int k = 0; k < sp.n; k++)
    for (int p = sp.lower_first[k]; p < sp.lower_first[k + 1]; p++)
      x[sp.lower_row[p]] -= v[sp.lower_entry[p]] * x[k];
  // Runs from the last unknown up, so each x used on the right is already solved: 6 / 2 = 3, then
  // (8 + 2 * 3) / 4 = 3.5.
  for (int i = sp.n - 1; i >= 0; i--) {
    double sum = x[i];
    for (int p = sp.upper_first[i]; p < sp.row_first[i + 1]; p++) sum -= v[p] * x[sp.col[p]];
    x[i] = sum / v[sp.diag[i]];
  }
  return 0;
}

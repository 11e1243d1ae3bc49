// Random numbers and sorts of the shuffled complex evolution: the Park-Miller
// generator with a Bays-Durham shuffle (sce_uniform_random), the polar
// Gaussian generator (sce_gauss_random, sce_reset_gauss), random points in
// the bounds (sce_random_point) and the heap sorts (sce_index_sort,
// sce_sort_ints, sce_sort_points).
#include "calibration/sce.h"

#include <cmath>

namespace {

constexpr long pm_a = 16807;            // Park-Miller multiplier
constexpr long pm_m = 2147483647;       // modulus 2^31 - 1
constexpr long pm_q = 127773;           // m / a, Schrage's quotient
constexpr long pm_r = 2836;             // m % a, Schrage's remainder
constexpr int shuffle_size = 32;        // Bays-Durham table
constexpr long shuffle_div = 67108864;  // 1 + (m - 1) / 32
constexpr double largest_uniform = 0.99999988;
constexpr int warm_up_draws = 8;  // draws before the table is filled

// The generators' state lives for the process, outside the record.
struct uniform_state {
  long table[shuffle_size] = {};
  long last = 0;
};
uniform_state uniform;

struct gauss_state {
  int cached = 0;
  double value = 0.0;
};
gauss_state gauss;

// s <- a s mod m without overflow.
long park_miller(long s) {
  const long k = s / pm_q;
  s = pm_a * (s - k * pm_q) - pm_r * k;
  if (s < 0) s += pm_m;
  return s;
}

bool outside(const sce_record &rec, const double *x, int last) {
  for (int i = 1; i <= last; ++i)
    if (x[i] < rec.lower[i] || x[i] > rec.upper[i]) return true;
  return false;
}

// Sift-down of a max-heap over keys key(1..n), one-based.
template <typename Less>
void sift_down(int *a, int start, int n, Less less) {
  int root = start;
  const int v = a[root];
  while (2 * root <= n) {
    int child = 2 * root;
    if (child < n && less(a[child], a[child + 1])) ++child;
    if (!less(v, a[child])) break;
    a[root] = a[child];
    root = child;
  }
  a[root] = v;
}

template <typename Less>
void heap_sort(int *a, int n, Less less) {
  if (n < 2) return;
  for (int i = n / 2; i >= 1; --i) sift_down(a, i, n, less);
  for (int end = n; end > 1; --end) {
    const int top = a[1];
    a[1] = a[end];
    a[end] = top;
    sift_down(a, 1, end - 1, less);
  }
}

}  // namespace

double sce_uniform_random(sce_record &rec) {
  long &s = rec.seed_word;
  if (s <= 0 || uniform.last == 0) {
    s = -s < 1 ? 1 : -s;
    if (s >= pm_m) s %= pm_m;
    if (s == 0) s = 1;
    // 40 draws; the last 32 fill the table from entry 31 down to entry 0.
    for (int j = shuffle_size + warm_up_draws - 1; j >= 0; --j) {
      s = park_miller(s);
      if (j < shuffle_size) uniform.table[j] = s;
    }
    uniform.last = uniform.table[0];
  }
  s = park_miller(s);
  const int j = static_cast<int>(uniform.last / shuffle_div);
  const long y = uniform.table[j];
  uniform.table[j] = s;
  uniform.last = y;
  const double u = static_cast<double>(y) / static_cast<double>(pm_m);
  return u > largest_uniform ? largest_uniform : u;
}

double sce_gauss_random(sce_record &rec) {
  if (gauss.cached) {
    gauss.cached = 0;
    return gauss.value;
  }
  double d1, d2, r;
  do {
    d1 = 2.0 * sce_uniform_random(rec) - 1.0;
    d2 = 2.0 * sce_uniform_random(rec) - 1.0;
    r = d1 * d1 + d2 * d2;
  } while (r >= 1.0 || r == 0.0);
  const double f = std::sqrt(-2.0 * std::log(r) / r);
  gauss.value = f * d1;
  gauss.cached = 1;
  return f * d2;
}

void sce_reset_gauss() {
  gauss = gauss_state{};
}

void sce_random_point(sce_record &rec, int kind, double *x, const double *spread,
                      const double *focal) {
  const int n = rec.num_params;
  do {
    for (int i = 1; i <= n; ++i) {
      do {
        const double r = kind == 2 ? sce_gauss_random(rec) : sce_uniform_random(rec);
        x[i] = focal[i] + r * spread[i] * (rec.upper[i] - rec.lower[i]);
      } while (outside(rec, x, i));
    }
  } while (outside(rec, x, n));
}

void sce_index_sort(int n, const double *values, int *idx) {
  for (int i = 1; i <= n; ++i) idx[i] = i;
  heap_sort(idx, n, [values](int a, int b) { return values[a] < values[b]; });
}

void sce_sort_ints(int n, int *values) {
  heap_sort(values, n, [](int a, int b) { return a < b; });
}

void sce_sort_points(sce_record &, int npt, int n, double **x, double *xf, sce_tables &t) {
  sce_index_sort(npt, xf, t.iwk);
  for (int p = 1; p <= npt; ++p) {
    t.wf[p] = xf[t.iwk[p]];
    for (int i = 1; i <= n; ++i) t.wk[p][i] = x[t.iwk[p]][i];
  }
  for (int p = 1; p <= npt; ++p) {
    xf[p] = t.wf[p];
    for (int i = 1; i <= n; ++i) x[p][i] = t.wk[p][i];
  }
}

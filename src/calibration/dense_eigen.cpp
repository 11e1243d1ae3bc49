// Jacobi eigen-decomposition of a symmetric matrix and its sort, the index
// sort, log-gamma and the shuffled Park-Miller uniform generator.
// Exports: jacobi, eigen_sort, indexx, gamma_ln, uniform_random, park_miller_step.
#include <cmath>
#include <utility>

#include "calibration/dense_numerics.h"

namespace {

// Jacobi sweeps converge quickly, so this limit is met only in abnormal cases. A NaN off the
// diagonal is one: the sum of magnitudes then never equals zero.
constexpr int max_sweeps = 50;
constexpr int insertion_limit = 7;  // partitions of up to 7 elements are sorted by insertion
// Each pending partition takes two slots, its lower and upper end, so 50 slots hold 25 partitions.
constexpr int stack_size = 50;

// Replaces the pair (x, y) by its rotation through the angle of s and tau.
inline void rotate(double &x, double &y, double s, double tau) {
  // Both results need the old pair, so it is copied before x and y, which are references, are
  // overwritten.
  const double g = x;
  const double h = y;
  // With tau = s / (1 + c) this equals c * x - s * y, written as a small correction to the old
  // value to limit rounding error.
  x = g - s * (h + g * tau);
  y = h + s * (g - h * tau);
}

// One Jacobi rotation that zeroes A[p][q].
void rotate_pair(double **a, int n, double *d, double *z, double **v, int p, int q, double g) {
  double h = d[q] - d[p];
  double t;
  // When 100 |A[p][q]| vanishes beside |h|, theta would be huge and its square could overflow. The
  // limit 1 / (2 theta) = A[p][q] / h is used instead.
  if (std::fabs(h) + g == std::fabs(h)) {
    t = a[p][q] / h;
  } else {
    const double theta = 0.5 * h / a[p][q];
    // This is the smaller root of t * t + 2 * theta * t = 1, so |t| <= 1 and the angle stays
    // within 45 degrees. With both diagonals 2 and A[p][q] = 1, theta is 0 and t is 1, and the
    // diagonals become 1 and 3.
    t = 1.0 / (std::fabs(theta) + std::sqrt(1.0 + theta * theta));
    if (theta < 0.0) t = -t;
  }
  const double c = 1.0 / std::sqrt(1.0 + t * t);
  const double s = t * c;
  const double tau = s / (1.0 + c);
  h = t * a[p][q];
  // z gathers the changes of this sweep for jacobi, while d is also kept current for the rotations
  // that follow.
  z[p] -= h;
  z[q] += h;
  d[p] -= h;
  d[q] += h;
  a[p][q] = 0.0;
  // The three loops cover the rows before p, between p and q, and after q, so that only elements
  // above the diagonal are touched.
  for (int j = 1; j < p; ++j) rotate(a[j][p], a[j][q], s, tau);
  for (int j = p + 1; j < q; ++j) rotate(a[p][j], a[j][q], s, tau);
  for (int j = q + 1; j <= n; ++j) rotate(a[p][j], a[q][j], s, tau);
  for (int j = 1; j <= n; ++j) rotate(v[j][p], v[j][q], s, tau);
}

// Park-Miller constants and Schrage's factorisation of the modulus.
constexpr std::int32_t pm_a = 16807;
constexpr std::int32_t pm_m = 2147483647;
constexpr std::int32_t pm_q = 127773;
constexpr std::int32_t pm_r = 2836;
constexpr int table_size = 32;
constexpr std::int32_t table_div = 1 + (pm_m - 1) / table_size;  // 67108864
constexpr double largest_draw = 0.99999988;

// Generator state of the process: the shuffle table and the last output.
std::int32_t shuffle_table[table_size];
std::int32_t last_output = 0;

}  // namespace

// Sweeps over all pairs p < q until the upper triangle is exactly zero, building V up from the
// identity by the same rotations. The lower triangle and the diagonal of A are not changed. For n
// = 1 the first sum is zero and it returns at once.
void jacobi(double **a, int n, double *d, double **v, int *rotations) {
  dvector b(n);
  dvector z(n);
  for (int p = 1; p <= n; ++p) {
    for (int q = 1; q <= n; ++q) v[p][q] = 0.0;
    v[p][p] = 1.0;
    b[p] = d[p] = a[p][p];
    z[p] = 0.0;
  }
  *rotations = 0;
  for (int sweep = 1; sweep <= max_sweeps; ++sweep) {
    double sm = 0.0;
    for (int p = 1; p < n; ++p)
      for (int q = p + 1; q <= n; ++q) sm += std::fabs(a[p][q]);
    if (sm == 0.0) return;
    // The first three sweeps skip small elements and spend rotations on the large ones; from the
    // fourth on, every non-zero element qualifies.
    const double threshold = sweep < 4 ? 0.2 * sm / (static_cast<double>(n) * n) : 0.0;
    for (int p = 1; p < n; ++p) {
      for (int q = p + 1; q <= n; ++q) {
        const double g = 100.0 * std::fabs(a[p][q]);
        // After four sweeps, an element too small to alter either diagonal value even when
        // multiplied by 100 is set to zero without a rotation.
        if (sweep > 4 && std::fabs(d[p]) + g == std::fabs(d[p]) &&
            std::fabs(d[q]) + g == std::fabs(d[q])) {
          a[p][q] = 0.0;
        } else if (std::fabs(a[p][q]) > threshold) {
          rotate_pair(a, n, d, z, v, p, q, g);
          ++*rotations;
        }
      }
    }
    // d is rebuilt from the sweep's start values plus the summed changes, which keeps rounding
    // errors of the single updates from piling up.
    for (int p = 1; p <= n; ++p) {
      b[p] += z[p];
      d[p] = b[p];
      z[p] = 0.0;
    }
  }
  nr_runtime_error("Too many iterations in routine jacobi");
}

// Selection sort: each pass finds the largest remaining eigenvalue and swaps it, with its column
// of V, into place i, so that value and vector stay paired.
void eigen_sort(double *d, double **v, int n) {
  for (int i = 1; i < n; ++i) {
    int k = i;
    double p = d[i];
    for (int j = i + 1; j <= n; ++j) {
      if (d[j] >= p) {  // equal values: the later one moves first
        k = j;
        p = d[j];
      }
    }
    if (k != i) {
      d[k] = d[i];
      d[i] = p;
      for (int j = 1; j <= n; ++j) std::swap(v[j][i], v[j][k]);
    }
  }
}

// Quicksort on the indices with an explicit stack; arr itself is never moved. With n = 0 the first
// partition is empty and the function returns at once.
void indexx(int n, const double *arr, int *indx) {
  ivector stack(1, stack_size);
  int top = 0;
  int l = 1;
  int ir = n;
  for (int j = 1; j <= n; ++j) indx[j] = j;
  for (;;) {
    if (ir - l < insertion_limit) {
      for (int j = l + 1; j <= ir; ++j) {
        const int moved = indx[j];
        const double a = arr[moved];
        int i = j - 1;
        for (; i >= l; --i) {
          if (arr[indx[i]] <= a) break;
          indx[i + 1] = indx[i];
        }
        indx[i + 1] = moved;
      }
      if (top == 0) return;
      ir = stack[top--];
      l = stack[top--];
      continue;
    }
    // The middle index goes to l + 1, and the three exchanges order the elements at l, l + 1 and
    // ir. The median is then the pivot, and the outer two stop the scans below, which have no
    // bounds test of their own.
    const int k = (l + ir) >> 1;
    std::swap(indx[k], indx[l + 1]);
    if (arr[indx[l]] > arr[indx[ir]]) std::swap(indx[l], indx[ir]);
    if (arr[indx[l + 1]] > arr[indx[ir]]) std::swap(indx[l + 1], indx[ir]);
    if (arr[indx[l]] > arr[indx[l + 1]]) std::swap(indx[l], indx[l + 1]);
    int i = l + 1;
    int j = ir;
    const int pivot = indx[l + 1];
    const double a = arr[pivot];
    for (;;) {
      do ++i;
      while (arr[indx[i]] < a);
      do --j;
      while (arr[indx[j]] > a);
      if (j < i) break;
      std::swap(indx[i], indx[j]);
    }
    indx[l + 1] = indx[j];
    indx[j] = pivot;
    top += 2;
    if (top > stack_size) nr_runtime_error("NSTACK too small in indexx.");
    // The larger part is stacked and the smaller one sorted next, which keeps the stack shallow.
    if (ir - i + 1 >= j - l) {
      stack[top] = ir;
      stack[top - 1] = i;
      ir = j - 1;
    } else {
      stack[top] = j - 1;
      stack[top - 1] = l;
      l = i;
    }
  }
}

double gamma_ln(double x) {
  static constexpr double coefficients[6] = {76.18009172947146,     -86.50532032941677,
                                             24.01409824083091,     -1.231739572450155,
                                             0.1208650973866179e-2, -0.5395239384953e-5};
  const double tmp = x + 5.5;
  double series = 1.000000000190015;
  double y = x;
  for (const double c : coefficients) series += c / ++y;
  // The series approximates gamma(x + 1); dividing by x inside the logarithm brings it back to
  // gamma(x).
  return (x + 0.5) * std::log(tmp) - tmp + std::log(2.5066282746310007 * series / x);
}

std::int32_t park_miller_step(std::int32_t seed) {
  // Schrage's method keeps the product within 32 bits. As 16807 * 127773 + 2836 = 2147483647, both
  // terms stay below the modulus, and one addition mends a negative difference.
  const std::int32_t k = seed / pm_q;
  std::int32_t next = pm_a * (seed - k * pm_q) - pm_r * k;
  if (next < 0) next += pm_m;
  return next;
}

double uniform_random(std::int32_t *seed) {
  if (*seed <= 0 || last_output == 0) {
    // The negation of the seed, kept inside 1..m-1 (m itself and 0 are fixed
    // points of the step).
    const std::int64_t negated = -static_cast<std::int64_t>(*seed) % pm_m;
    *seed = negated < 1 ? 1 : static_cast<std::int32_t>(negated);
    // The first eight steps only warm up the generator; the last 32 fill the table from its top
    // entry down.
    for (int j = table_size + 7; j >= 0; --j) {
      *seed = park_miller_step(*seed);
      if (j < table_size) shuffle_table[j] = *seed;
    }
    last_output = shuffle_table[0];
  }
  *seed = park_miller_step(*seed);
  // The previous output picks the table entry, which becomes the new output and is refilled by the
  // fresh step. The divisor keeps j within 0..31.
  const int j = last_output / table_div;
  last_output = shuffle_table[j];
  shuffle_table[j] = *seed;
  const double draw = last_output * (1.0 / pm_m);
  return draw > largest_draw ? largest_draw : draw;
}

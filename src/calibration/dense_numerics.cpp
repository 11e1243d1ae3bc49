// One-based vectors and matrices of the toolbox, their products, and the
// Cholesky and LU factorisations with their solves, the inverse and the 3 x 3
// solve.
// Exports: nr_runtime_error, dvector, ivector, matrix, dmmult, mat_vec_mult,
// mat_transpose, mat_scale, mat_add, choldc, chol_solve, lu_decomp,
// lu_backsub, mat_inverse, solve3x3.
#include "calibration/dense_numerics.h"

#include <cassert>
#include <cmath>
#include <cstdio>
#include <new>
#include <utility>

#include "calibration/calibration.h"

namespace {

constexpr double tiny_pivot = 1.0e-20;  // replaces an exact zero pivot

// The trailing parentheses zero the block, so new vectors start at zero and new pointers are null.
// A failed allocation does not return to the caller.
template <typename T>
T *alloc_block(long count, const char *failure) {
  T *p = new (std::nothrow) T[count]();
  if (p == nullptr) nr_runtime_error(failure);
  return p;
}

}  // namespace

// Standard output is flushed first, so that the program's own report lines are not lost or shown
// after the message.
void nr_runtime_error(const char *message) {
  std::fflush(stdout);
  std::fprintf(stderr, "Numerical Recipes run-time error...\n");
  std::fprintf(stderr, "%s\n", message);
  std::fprintf(stderr, "...now exiting to system...\n");
  toolbox_terminate(1);
}

// ------------------------------------------------------------- vectors ----

dvector::dvector(int n) : n_(n) {
  assert(n >= 0 && "vector size");
  data_ = alloc_block<double>(static_cast<long>(n) + 1, "allocation failure in dvector()");
}

// The source is left null with size 0, so its destructor has nothing to free and the block keeps
// one owner.
dvector::dvector(dvector &&other) noexcept
    : data_(std::exchange(other.data_, nullptr)), n_(std::exchange(other.n_, 0)) {}

dvector &dvector::operator=(dvector &&other) noexcept {
  if (this != &other) {
    delete[] data_;
    data_ = std::exchange(other.data_, nullptr);
    n_ = std::exchange(other.n_, 0);
  }
  return *this;
}

dvector::~dvector() {
  delete[] data_;
}

// hi = lo - 1 gives an empty vector. The handle is shifted so that v[lo] is always the second int
// of the block: for (1, 3) four ints are allocated and v[1] is block_[1]; for (0, 2) it is v[0]
// that is block_[1].
ivector::ivector(int lo, int hi) {
  assert((lo == 0 || lo == 1) && hi >= lo - 1 && "vector bounds");
  block_ = alloc_block<int>(static_cast<long>(hi) - lo + 2, "allocation failure in ivector()");
  handle_ = block_ + 1 - lo;
}

ivector::ivector(ivector &&other) noexcept
    : block_(std::exchange(other.block_, nullptr)),
      handle_(std::exchange(other.handle_, nullptr)) {}

ivector &ivector::operator=(ivector &&other) noexcept {
  if (this != &other) {
    // The block is freed through block_, because handle_ may point one int past its start.
    delete[] block_;
    block_ = std::exchange(other.block_, nullptr);
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

ivector::~ivector() {
  delete[] block_;
}

// ------------------------------------------------------------- matrices ----

matrix::matrix(int rl, int rh, int cl, int ch) : rh_(rh), ch_(ch) {
  assert((rl == 0 || rl == 1) && (cl == 0 || cl == 1) && rh >= rl - 1 && ch >= cl - 1 &&
         "matrix bounds");
  const long nrow = static_cast<long>(rh) - rl + 1;
  const long ncol = static_cast<long>(ch) - cl + 1;
  table_ = alloc_block<double *>(nrow + 1, "allocation failure 1 in matrix()");
  block_ = new (std::nothrow) double[nrow * ncol + 1]();
  if (block_ == nullptr) {
    delete[] table_;
    table_ = nullptr;
    nr_runtime_error("allocation failure 2 in matrix()");
  }
  rows_ = table_ + 1 - rl;
  for (long i = 0; i < nrow; ++i) rows_[rl + i] = block_ + 1 - cl + i * ncol;
}

matrix::matrix(matrix &&other) noexcept
    : table_(std::exchange(other.table_, nullptr)),
      rows_(std::exchange(other.rows_, nullptr)),
      block_(std::exchange(other.block_, nullptr)),
      rh_(std::exchange(other.rh_, 0)),
      ch_(std::exchange(other.ch_, 0)) {}

matrix &matrix::operator=(matrix &&other) noexcept {
  if (this != &other) {
    delete[] block_;
    delete[] table_;
    table_ = std::exchange(other.table_, nullptr);
    rows_ = std::exchange(other.rows_, nullptr);
    block_ = std::exchange(other.block_, nullptr);
    rh_ = std::exchange(other.rh_, 0);
    ch_ = std::exchange(other.ch_, 0);
  }
  return *this;
}

matrix::~matrix() {
  delete[] block_;
  delete[] table_;
}

// ------------------------------------------------------------- products ----

void dmmult(double **a, int a_rows, int a_cols, double **b, int b_rows, int b_cols, double **r) {
  if (a_cols != b_rows) {
    std::fflush(stdout);
    std::fprintf(stderr, "a_cols <> b_rows (%d,%d): dmmult\n", a_cols, b_rows);
    toolbox_terminate(1);
  }
  for (int i = 1; i <= a_rows; ++i) {
    for (int j = 1; j <= b_cols; ++j) {
      double sum = 0.0;
      for (int k = 1; k <= a_cols; ++k) sum += a[i][k] * b[k][j];
      r[i][j] = sum;
    }
  }
}

// y must not be x, since each row reads the whole of x.
void mat_vec_mult(double **a, int rows, int cols, const double *x, double *y) {
  for (int i = 1; i <= rows; ++i) {
    double sum = 0.0;
    for (int j = 1; j <= cols; ++j) sum += a[i][j] * x[j];
    y[i] = sum;
  }
}

// T must be another matrix than A, as an exchange in place would read elements already
// overwritten.
void mat_transpose(double **a, int rows, int cols, double **t) {
  for (int i = 1; i <= rows; ++i)
    for (int j = 1; j <= cols; ++j) t[j][i] = a[i][j];
}

// Each element depends only on its own position, so B may be A itself.
void mat_scale(double **a, int rows, int cols, double s, double **b) {
  for (int i = 1; i <= rows; ++i)
    for (int j = 1; j <= cols; ++j) b[i][j] = s * a[i][j];
}

void mat_add(double **a, int rows, int cols, double **b, double **r) {
  for (int i = 1; i <= rows; ++i)
    for (int j = 1; j <= cols; ++j) r[i][j] = a[i][j] + b[i][j];
}

// ------------------------------------------------------------- Cholesky ----

void choldc(double **a, int n, double *p) {
  for (int i = 1; i <= n; ++i) {
    for (int j = i; j <= n; ++j) {
      double sum = a[i][j];
      for (int k = i - 1; k >= 1; --k) sum -= a[i][k] * a[j][k];
      if (i == j) {
        // A sum of zero or less means that A is not positive definite, which ends the program.
        if (sum <= 0.0) nr_runtime_error("choldc failed");
        p[i] = std::sqrt(sum);
      } else {
        a[j][i] = sum / p[i];
      }
    }
  }
}

// Forward substitution with L leaves its result in x, and back substitution with the transpose of
// L then works on x in place. a and p must come from choldc.
void chol_solve(double **a, const double *p, int n, const double *b, double *x) {
  for (int i = 1; i <= n; ++i) {
    double sum = b[i];
    for (int k = i - 1; k >= 1; --k) sum -= a[i][k] * x[k];
    x[i] = sum / p[i];
  }
  for (int i = n; i >= 1; --i) {
    double sum = x[i];
    for (int k = i + 1; k <= n; ++k) sum -= a[k][i] * x[k];
    x[i] = sum / p[i];
  }
}

// ------------------------------------------------------------------- LU ----

void lu_decomp(double **a, int n, int *indx, double *d, int *singular) {
  dvector scale(n);  // 1 / largest magnitude of each row
  *d = 1.0;
  for (int i = 1; i <= n; ++i) {
    double big = 0.0;
    for (int j = 1; j <= n; ++j) big = std::fmax(big, std::fabs(a[i][j]));
    if (big == 0.0) {
      *singular = 1;
      return;
    }
    scale[i] = 1.0 / big;
  }
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i < j; ++i) {
      double sum = a[i][j];
      for (int k = 1; k < i; ++k) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
    }
    double big = 0.0;
    int imax = j;
    for (int i = j; i <= n; ++i) {
      double sum = a[i][j];
      for (int k = 1; k < j; ++k) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
      // Candidates are weighed by the row's original largest magnitude, so multiplying a whole row
      // by a constant does not make it win the pivot.
      const double candidate = scale[i] * std::fabs(sum);
      if (candidate >= big) {  // equal candidates: the lower row wins
        big = candidate;
        imax = i;
      }
    }
    if (j != imax) {
      for (int k = 1; k <= n; ++k) std::swap(a[imax][k], a[j][k]);
      *d = -*d;
      // Row j is finished, so only the scale of the row moved down to imax has to be kept.
      scale[imax] = scale[j];
    }
    indx[j] = imax;
    // An exact zero pivot does not set *singular; the tiny value lets the divisions go on, and the
    // solves then give very large numbers.
    if (a[j][j] == 0.0) a[j][j] = tiny_pivot;
    if (j != n) {
      const double inv = 1.0 / a[j][j];
      for (int i = j + 1; i <= n; ++i) a[i][j] *= inv;
    }
  }
}

// b is permuted while the forward pass runs, in the order of the exchanges recorded in indx.
// Leading zeros are skipped through ii, which saves work for the unit vectors of mat_inverse. The
// factors are only read, so one decomposition serves many right sides.
void lu_backsub(double **a, const int *indx, int n, double *b) {
  int ii = 0;  // first row with a non-zero right side, 0 until met
  for (int i = 1; i <= n; ++i) {
    const int ip = indx[i];
    double sum = b[ip];
    b[ip] = b[i];
    if (ii != 0) {
      for (int j = ii; j < i; ++j) sum -= a[i][j] * b[j];
    } else if (sum != 0.0) {
      ii = i;
    }
    b[i] = sum;
  }
  for (int i = n; i >= 1; --i) {
    double sum = b[i];
    for (int j = i + 1; j <= n; ++j) sum -= a[i][j] * b[j];
    b[i] = sum / a[i][i];
  }
}

// A is factorised once, then each unit vector is solved to give one column of Y. *singular must be
// 0 on entry, otherwise the function returns before any solve.
void mat_inverse(double **a, int n, double **y, int *singular) {
  ivector indx(1, n);
  dvector col(n);
  double d = 0.0;
  lu_decomp(a, n, indx, &d, singular);
  if (*singular != 0) return;
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) col[i] = 0.0;
    col[j] = 1.0;
    lu_backsub(a, indx, n, col);
    for (int i = 1; i <= n; ++i) y[i][j] = col[i];
  }
}

// A is overwritten by its factors. The right side is copied to col first, so B stays as it was.
void solve3x3(double **a, double **b, double **x) {
  constexpr int n = 3;
  ivector indx(1, n);
  dvector col(n);
  double d = 0.0;
  int singular = 0;
  lu_decomp(a, n, indx, &d, &singular);
  if (singular != 0) return;
  for (int i = 1; i <= n; ++i) col[i] = b[i][1];
  lu_backsub(a, indx, n, col);
  for (int i = 1; i <= n; ++i) x[i][1] = col[i];
}

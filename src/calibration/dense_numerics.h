// Dense numerics of the calibration toolbox and its global searches: one-based
// vectors and matrices with one spare element in front, matrix products,
// Cholesky and LU factorisations and solves, the inverse, the 3 x 3 solve,
// Jacobi eigen-decomposition and its sort, index sorting, log-gamma and the
// shuffled Park-Miller uniform generator. A routine that fails ends the
// program through nr_runtime_error (the toolbox termination hook).
#pragma once

#include <cstdint>

// Writes the framed run-time message to the standard error stream and ends
// the program with status 1.
[[noreturn]] void nr_runtime_error(const char *message);

// Double vector v[1..n] (element 0 exists and holds no value); owns its block.
class dvector {
 public:
  dvector() = default;
  explicit dvector(int n);
  dvector(const dvector &) = delete;
  dvector &operator=(const dvector &) = delete;
  dvector(dvector &&other) noexcept;
  dvector &operator=(dvector &&other) noexcept;
  ~dvector();

  operator double *() const { return data_; }
  int size() const { return n_; }  // highest index

 private:
  double *data_ = nullptr;
  int n_ = 0;
};

// Int vector v[lo..hi] with one spare element in front (lo is 0 or 1).
class ivector {
 public:
  ivector() = default;
  ivector(int lo, int hi);
  ivector(const ivector &) = delete;
  ivector &operator=(const ivector &) = delete;
  ivector(ivector &&other) noexcept;
  ivector &operator=(ivector &&other) noexcept;
  ~ivector();

  operator int *() const { return handle_; }

 private:
  int *block_ = nullptr;
  int *handle_ = nullptr;
};

// Double matrix m[rl..rh][cl..ch] (rl and cl are 0 or 1): a row table with one
// spare in front and one contiguous data block, rows one after another.
class matrix {
 public:
  matrix() = default;
  matrix(int rl, int rh, int cl, int ch);
  matrix(const matrix &) = delete;
  matrix &operator=(const matrix &) = delete;
  matrix(matrix &&other) noexcept;
  matrix &operator=(matrix &&other) noexcept;
  ~matrix();

  operator double **() const { return rows_; }
  int row_high() const { return rh_; }
  int col_high() const { return ch_; }

 private:
  double **table_ = nullptr;
  double **rows_ = nullptr;
  double *block_ = nullptr;
  int rh_ = 0;
  int ch_ = 0;
};

// R (ar x bc) = A B; ends the program when the columns of A differ from the
// rows of B.
void dmmult(double **a, int a_rows, int a_cols, double **b, int b_rows, int b_cols, double **r);
void mat_vec_mult(double **a, int rows, int cols, const double *x, double *y);
void mat_transpose(double **a, int rows, int cols, double **t);
void mat_scale(double **a, int rows, int cols, double s, double **b);
void mat_add(double **a, int rows, int cols, double **b, double **r);

// Cholesky factor of a symmetric positive definite A: strict lower triangle
// in A, diagonal in p; only the upper triangle and diagonal are read.
void choldc(double **a, int n, double *p);
// x solves (L L^T) x = b; b and x may be the same vector.
void chol_solve(double **a, const double *p, int n, const double *b, double *x);

// Crout LU of a row permutation of A in place (implicit partial pivoting).
// A row of zeros sets *singular to 1 and returns with A unchanged.
void lu_decomp(double **a, int n, int *indx, double *d, int *singular);
// b becomes the solution of A x = b from the factors of lu_decomp.
void lu_backsub(double **a, const int *indx, int n, double *b);
// Y = inverse of A (A overwritten by its factors); Y unchanged when singular.
void mat_inverse(double **a, int n, double **y, int *singular);
// Column 1 of X solves A X = B for column 1 of B; X unchanged when singular.
void solve3x3(double **a, double **b, double **x);

// Eigenvalues of a symmetric A in d, normalised eigenvectors in the columns
// of V, rotations made in *rotations; the upper triangle of A is destroyed.
void jacobi(double **a, int n, double *d, double **v, int *rotations);
// d in descending order, the columns of V with it.
void eigen_sort(double *d, double **v, int n);
// indx such that arr[indx[1]] <= ... <= arr[indx[n]].
void indexx(int n, const double *arr, int *indx);
// Natural logarithm of the gamma function, x > 0 (Lanczos).
double gamma_ln(double x);
// Uniform deviate in (0, 0.99999988]; a seed of 0 or less restarts the sequence.
double uniform_random(std::int32_t *seed);
// One step of the Park-Miller seed: 16807 seed mod (2^31 - 1).
std::int32_t park_miller_step(std::int32_t seed);

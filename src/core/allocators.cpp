// One-based allocators: vectors of n + 1 slots, and matrices and cubes made of
// one contiguous data block with row (and plane) tables over it; the line
// matrices and vectors start every row on a cache line. Exports the alloc_*
// operations, fill_matrix, fill_cube, free_matrix, free_cube and free_vector;
// failures print their message and leave a null pointer.
#include "core/core.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr const char *size_zero_message = "Error: Attempting to allocate array of size 0\n";
constexpr const char *named_message = "Error allocating memory for variable %s\n";
constexpr std::size_t cache_line = 64;                    // bytes
constexpr std::size_t large_page = std::size_t(2) << 20;  // bytes

// A data block of `bytes`, zeroed when `zeroed`, starting on a cache line
// when `lined`; freed by std::free. For a block of a large page or more the
// system is asked to back it with large pages, so that the sweeps over the
// grids and node tables take fewer page-table walks. Such blocks come fresh
// from the system each time and untouched, so the advice holds when they are
// first written: memory an earlier run freed is already mapped in small
// pages, and the fixed threshold keeps the C library from raising it after
// the first large block is freed. The advice is only a hint: where it is
// refused the pages stay small and nothing else changes.
void *data_block(std::size_t bytes, bool zeroed, bool lined) {
  const bool large = bytes >= large_page;
#if defined(__GLIBC__) && defined(M_MMAP_THRESHOLD)
  if (large) {
    static const int fresh_large_blocks = mallopt(M_MMAP_THRESHOLD, static_cast<int>(large_page));
    (void)fresh_large_blocks;
  }
#endif
  void *block = nullptr;
  if (lined)
    block = std::aligned_alloc(cache_line, (bytes + cache_line - 1) / cache_line * cache_line);
  else
    block = zeroed ? std::calloc(bytes, 1) : std::malloc(bytes);
  if (block == nullptr) return nullptr;
#if defined(MADV_HUGEPAGE)
  if (large) {
    const long page = sysconf(_SC_PAGESIZE);
    const auto first = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t start = page > 0 ? first / page * page : first;
    madvise(reinterpret_cast<void *>(start), first + bytes - start, MADV_HUGEPAGE);
  }
#endif
  if (lined && zeroed) std::memset(block, 0, bytes);
  return block;
}

void print_size_zero() {
  std::fputs(size_zero_message, stdout);
}
void print_named(const char *name) {
  std::printf(named_message, name ? name : "");
}

// Element count a * b * c of slots, or 0 when it would overflow.
std::size_t slot_count(std::size_t a, std::size_t b, std::size_t c, std::size_t element) {
  std::size_t ab, abc, bytes;
  if (__builtin_mul_overflow(a, b, &ab) || __builtin_mul_overflow(ab, c, &abc) ||
      __builtin_mul_overflow(abc, element, &bytes))
    return 0;
  return abc;
}

template <typename T>
T **matrix_of(int n, int m) {
  if (n <= 0 || m <= 0) {
    print_size_zero();
    return nullptr;
  }
  const std::size_t rows = static_cast<std::size_t>(n) + 1;
  const std::size_t cols = static_cast<std::size_t>(m) + 1;
  const std::size_t count = slot_count(rows, cols, 1, sizeof(T));
  if (count == 0) return nullptr;
  T **table = static_cast<T **>(std::malloc(rows * sizeof(T *)));
  if (table == nullptr) return nullptr;
  T *block = static_cast<T *>(data_block(count * sizeof(T), false, false));
  if (block == nullptr) {
    std::free(table);
    return nullptr;
  }
  for (std::size_t i = 0; i < rows; i++) table[i] = block + i * cols;
  return table;
}

// Rows 0..n of columns 0..m, each row starting on a cache line: the block is
// line-aligned and the row stride is a whole number of lines, so threads that
// write blocks of columns ending on a line never write one line together.
// The padding is zeroed with the rest; free_matrix frees it (the block
// starts at row 0).
template <typename T>
T **line_matrix_of(int n, int m) {
  if (n <= 0 || m <= 0) {
    print_size_zero();
    return nullptr;
  }
  constexpr std::size_t per_line = cache_line / sizeof(T);
  const std::size_t rows = static_cast<std::size_t>(n) + 1;
  const std::size_t cols = (static_cast<std::size_t>(m) + per_line) / per_line * per_line;
  const std::size_t count = slot_count(rows, cols, 1, sizeof(T));
  if (count == 0) return nullptr;
  T **table = static_cast<T **>(std::malloc(rows * sizeof(T *)));
  if (table == nullptr) return nullptr;
  T *block = static_cast<T *>(data_block(count * sizeof(T), true, true));
  if (block == nullptr) {
    std::free(table);
    return nullptr;
  }
  for (std::size_t i = 0; i < rows; i++) table[i] = block + i * cols;
  return table;
}

template <typename T>
T ***cube_of(int a, int b, int c) {
  if (a <= 0 || b <= 0 || c <= 0) {
    print_size_zero();
    return nullptr;
  }
  const std::size_t planes = static_cast<std::size_t>(a) + 1;
  const std::size_t rows = static_cast<std::size_t>(b) + 1;
  const std::size_t cols = static_cast<std::size_t>(c) + 1;
  const std::size_t row_count = slot_count(planes, rows, 1, sizeof(T *));
  const std::size_t count = slot_count(planes, rows, cols, sizeof(T));
  if (row_count == 0 || count == 0) return nullptr;
  T ***plane_table = static_cast<T ***>(std::malloc(planes * sizeof(T **)));
  if (plane_table == nullptr) return nullptr;
  T **row_block = static_cast<T **>(std::malloc(row_count * sizeof(T *)));
  if (row_block == nullptr) {
    std::free(plane_table);
    return nullptr;
  }
  T *block = static_cast<T *>(data_block(count * sizeof(T), false, false));
  if (block == nullptr) {
    std::free(row_block);
    std::free(plane_table);
    return nullptr;
  }
  for (std::size_t i = 0; i < planes; i++) {
    plane_table[i] = row_block + i * rows;
    for (std::size_t j = 0; j < rows; j++) plane_table[i][j] = block + (i * rows + j) * cols;
  }
  return plane_table;
}

// Clears rows 0..n, columns 0..m of a matrix, row by row so that it holds for
// any row stride.
template <typename T>
void clear_matrix(T **matrix, int n, int m) {
  for (int i = 0; i <= n; i++)
    std::memset(matrix[i], 0, (static_cast<std::size_t>(m) + 1) * sizeof(T));
}

template <typename T>
void vector_named(T **out, int n, const char *name) {
  *out = nullptr;
  if (n == 0) return;
  if (n < 0) {
    print_size_zero();
    return;
  }
  *out = static_cast<T *>(data_block((static_cast<std::size_t>(n) + 1) * sizeof(T), true, false));
  if (*out == nullptr) print_named(name);
}

template <typename T>
void release_matrix(T ***matrix) {
  if (*matrix == nullptr) return;
  std::free((*matrix)[0]);
  std::free(*matrix);
  *matrix = nullptr;
}

template <typename T>
void release_cube(T ****cube) {
  if (*cube == nullptr) return;
  std::free((*cube)[0][0]);
  std::free((*cube)[0]);
  std::free(*cube);
  *cube = nullptr;
}

// The stream matrices report a zero dimension under their own name before
// allocating; `extra_rows` is the row count beyond n that the caller needs.
void stream_matrix(double ***out, int n, int m, int extra_rows, const char *name) {
  *out = nullptr;
  const bool zero_dimension = n <= 0 || m <= 0;
  if (zero_dimension) {
    print_size_zero();
    print_named(name);
  }
  const int rows = n + extra_rows;
  if (n < 0 || m <= 0 || rows <= 0) return;
  *out = alloc_matrix(rows, m);
  if (*out == nullptr) {
    if (!zero_dimension) print_named(name);
    return;
  }
  clear_matrix(*out, rows, m);
}

}  // namespace

double **alloc_matrix(int n, int m) {
  return matrix_of<double>(n, m);
}
int **alloc_int_matrix(int n, int m) {
  return matrix_of<int>(n, m);
}
char **alloc_char_matrix(int n, int m) {
  return matrix_of<char>(n, m);
}
double ***alloc_cube(int a, int b, int c) {
  return cube_of<double>(a, b, c);
}

// The lake search table has rows 0..three (three is 3 for every caller).
int ***alloc_int_cube4(int n, int three, int m) {
  if (n <= 0 || m <= 0) {
    print_size_zero();
    return nullptr;
  }
  return cube_of<int>(n, three, m);
}

void alloc_vector_named(double **out, int n, const char *name) {
  vector_named(out, n, name);
}
void alloc_ivector_named(int **out, int n, const char *name) {
  vector_named(out, n, name);
}

void alloc_line_matrix_named(int n, int m, double ***out, const char *name) {
  *out = line_matrix_of<double>(n, m);
  if (*out == nullptr) print_named(name);
}

// Slots 0..n on whole cache lines from a line boundary, zeroed.
void alloc_line_vector_named(double **out, int n, const char *name) {
  *out = nullptr;
  if (n == 0) return;
  if (n < 0) {
    print_size_zero();
    return;
  }
  const std::size_t bytes =
      (static_cast<std::size_t>(n) * sizeof(double) + sizeof(double) + cache_line - 1) /
      cache_line * cache_line;
  *out = static_cast<double *>(data_block(bytes, true, true));
  if (*out == nullptr) print_named(name);
}

void alloc_matrix_named(int n, int m, double ***out, const char *name) {
  *out = alloc_matrix(n, m);
  if (*out == nullptr)
    print_named(name);
  else
    fill_matrix(*out, n, m, 0.0);
}

void alloc_int_matrix_named(int ***out, int n, int m, const char *name) {
  *out = alloc_int_matrix(n, m);
  if (*out == nullptr)
    print_named(name);
  else
    clear_matrix(*out, n, m);
}

void alloc_char_matrix_named(int n, int m, char ***out, const char *name) {
  *out = alloc_char_matrix(n, m);
  if (*out == nullptr)
    print_named(name);
  else
    clear_matrix(*out, n, m);
}

void alloc_cube_named(int a, int b, int c, double ****out, const char *name) {
  *out = alloc_cube(a, b, c);
  if (*out == nullptr)
    print_named(name);
  else
    fill_cube(*out, a, b, c, 0.0);
}

void alloc_lake_search(int n, int three, int m, int ****out) {
  *out = alloc_int_cube4(n, three, m);
  if (*out == nullptr) {
    print_named("lake_search");
    return;
  }
  std::memset((*out)[0][0], 0,
              (static_cast<std::size_t>(n) + 1) * (static_cast<std::size_t>(three) + 1) *
                  (static_cast<std::size_t>(m) + 1) * sizeof(int));
}

// One row more than asked: rows 0..n + 1.
void alloc_stream_pointsource(double ***out, int n, int m) {
  stream_matrix(out, n, m, 1, "stream_pointsource");
}

void alloc_stream_pumps(double ***out, int n, int m) {
  stream_matrix(out, n, m, 0, "stream_pumps");
}

void fill_matrix(double **matrix, int n, int m, double value) {
  if (matrix == nullptr) return;
  for (int i = 0; i <= n; i++)
    for (int j = 0; j <= m; j++) matrix[i][j] = value;
}

void fill_cube(double ***cube, int a, int b, int c, double value) {
  if (cube == nullptr) return;
  for (int i = 0; i <= a; i++)
    for (int j = 0; j <= b; j++)
      for (int k = 0; k <= c; k++) cube[i][j][k] = value;
}

void free_matrix(double ***matrix) {
  release_matrix(matrix);
}
void free_matrix(int ***matrix) {
  release_matrix(matrix);
}
void free_matrix(char ***matrix) {
  release_matrix(matrix);
}
void free_cube(double ****cube) {
  release_cube(cube);
}
void free_cube(int ****cube) {
  release_cube(cube);
}

void free_vector(double **vector) {
  std::free(*vector);
  *vector = nullptr;
}

void free_vector(int **vector) {
  std::free(*vector);
  *vector = nullptr;
}

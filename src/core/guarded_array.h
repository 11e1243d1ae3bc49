// Guarded arrays: one-based growable 1-D arrays, arrays of rows and arrays of
// planes that keep guard copies of their bookkeeping and record out-of-range
// use. Part of the core services; included by core.h.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "core/core.h"  // guarded_file, for the file arrays

// -------------------------------------------------------- guarded arrays ----
//
// One-based growable arrays that keep guard copies of their own bookkeeping and
// refuse to grow or free when a stray write has changed it. Slot 0 exists and
// holds no element. Default construction gives the empty array; destroy()
// releases it (the destructor releases whatever is still held, reporting at
// most once). Movable, not copyable.

namespace guarded_array_detail {
void report_bad_pointers(const char *name);  // 1-D guard mismatch
void report_bad_range(const char *name);     // recorded out-of-range access
void report_no_memory(const char *name);     // storage could not be obtained
void report_bad_2d();                        // 2-D guard mismatch
}  // namespace guarded_array_detail

constexpr int array_name_size = 50;

// 1-D array of any element type: numbers, pointers, records with their own
// constructors (built empty, moved on growth, destroyed last first; a record
// must be default-constructible and move-assignable, and is complete where the
// array is declared) and guarded_file elements (handed over with move_to).
template <typename T>
class guarded_array {
 public:
  T *guard_data = nullptr;                // copy of `data`, written only by growth
  int guard_count = 0;                    // copy of `count`, written only by growth
  T *data = nullptr;                      // slots 0..count; null before the first growth
  int count = 0;                          // highest index in use
  mutable unsigned char range_error = 0;  // an access fell outside the slots
  char array_name[array_name_size] = {};  // name for messages
  unsigned char zero_based = 0;           // element k lives in slot k + 1

  guarded_array() = default;
  guarded_array(const guarded_array &) = delete;
  guarded_array &operator=(const guarded_array &) = delete;
  guarded_array(guarded_array &&other) noexcept { take(other); }
  guarded_array &operator=(guarded_array &&other) noexcept {
    if (this != &other) {
      destroy();
      take(other);
    }
    return *this;
  }
  ~guarded_array() { destroy(); }

  void set_name(const char *text) { copy_text(array_name, text); }

  // Checked access: outside the slots sets `range_error` and gives a scratch
  // element of this array, so no access leaves the storage.
  T &operator[](int i) { return element(i); }
  const T &operator[](int i) const { return element(i); }
  T &at(int i) { return element(i); }
  const T &at(int i) const { return element(i); }

  // Adds max(n, 0) slots, keeping slots 0..count; new slots are built empty
  // (numbers and pointers zero). Gives the new count (the old one when refused).
  int grow(int n) {
    grow_slots(n);
    return count;
  }
  // Grows by n and sets the new slots to `value`.
  int grow_fill(int n, const T &value) {
    const int old = count;
    if (grow_slots(n))
      for (int i = old + 1; i <= count; ++i) data[i] = value;
    return count;
  }
  // Pointer lists that always grow by a fixed step; the count asked is ignored.
  int grow_ptr_by10(int = 0) requires std::is_pointer_v<T> { return grow(10); }
  int grow_ptr_by13(int = 0) requires std::is_pointer_v<T> { return grow(13); }

  // Reports a recorded range error (once), destroys the elements last first and
  // frees the storage; `count` and the guard copies stay. Storage whose pointer
  // differs from its guard copy is reported and not freed.
  void destroy() {
    if (range_error && !(reported_ & reported_range)) {
      reported_ |= reported_range;
      guarded_array_detail::report_bad_range(array_name);
    }
    if (data == nullptr) return;
    if (data != guard_data) {
      if (!(reported_ & reported_pointers)) {
        reported_ |= reported_pointers;
        guarded_array_detail::report_bad_pointers(array_name);
      }
      return;
    }
    delete[] data;
    data = nullptr;
    held_ = 0;
  }
  void destroy_files() requires std::is_same_v<T, guarded_file> { destroy(); }

  // Elements 1..min(count, other.count) take the other's; slot 0 and the rest
  // stay, no guard check, no range flag.
  void copy_from(const guarded_array &other) requires std::is_copy_assignable_v<T> {
    const int n = shared_count(other);
    for (int i = 1; i <= n; ++i) data[i] = other.data[i];
  }
  // The same for file elements: the streams are handed over, so `other` ends
  // with those elements closed and no stream has two owners.
  void copy_files(guarded_array &other) requires std::is_same_v<T, guarded_file> {
    const int n = shared_count(other);
    for (int i = 1; i <= n; ++i) other.data[i].move_to(data[i]);
  }

 private:
  static constexpr unsigned char reported_range = 1;
  static constexpr unsigned char reported_pointers = 2;
  int held_ = 0;                // slots actually allocated behind `data`
  unsigned char reported_ = 0;  // messages already printed by destroy
  mutable T scratch_{};         // target of out-of-range accesses

  T &element(int i) const {
    const long long slot = static_cast<long long>(i) + (zero_based ? 1 : 0);
    if (slot < 0 || slot > count || slot >= held_) return out_of_range();
    return data[slot];
  }
  T &out_of_range() const {
    range_error = 1;
    if constexpr (std::is_trivially_copyable_v<T>) scratch_ = T{};
    return scratch_;
  }
  int shared_count(const guarded_array &other) const {
    int n = count < other.count ? count : other.count;
    if (n > held_ - 1) n = held_ - 1;
    if (n > other.held_ - 1) n = other.held_ - 1;
    return n;
  }
  static void relocate(T &from, T &to) {
    if constexpr (std::is_move_assignable_v<T>) {
      to = std::move(from);
    } else {
      static_assert(
          requires { from.move_to(to); },
          "growth needs move assignment (declare it = default beside a destructor)");
      from.move_to(to);
    }
  }
  bool grow_slots(int n) {
    if (guard_count != count || guard_data != data) {
      guarded_array_detail::report_bad_pointers(array_name);
      return false;
    }
    if (n < 0) n = 0;
    if (count < 0 || n > INT_MAX - 1 - count) {
      guarded_array_detail::report_no_memory(array_name);
      return false;
    }
    const int total = count + n;
    T *fresh = new (std::nothrow) T[static_cast<std::size_t>(total) + 1]();
    if (fresh == nullptr) {
      guarded_array_detail::report_no_memory(array_name);
      return false;
    }
    if (data != nullptr) {
      const int keep = count < held_ - 1 ? count : held_ - 1;
      for (int i = 0; i <= keep; ++i) relocate(data[i], fresh[i]);
      delete[] data;
    }
    data = fresh;
    held_ = total + 1;
    count = total;
    guard_data = data;
    guard_count = count;
    return true;
  }
  void take(guarded_array &other) {
    guard_data = std::exchange(other.guard_data, nullptr);
    guard_count = std::exchange(other.guard_count, 0);
    data = std::exchange(other.data, nullptr);
    count = std::exchange(other.count, 0);
    range_error = std::exchange(other.range_error, 0);
    copy_text(array_name, other.array_name);
    other.array_name[0] = '\0';
    zero_based = std::exchange(other.zero_based, 0);
    held_ = std::exchange(other.held_, 0);
    reported_ = std::exchange(other.reported_, 0);
  }
};

// Rows of elements: row table `rows` (entries 1..row_count), each row width + 1
// slots. Rows the array allocated are owned and freed by it; rows handed in by
// the owner are not. Rows of class elements (map and link/node writers) are
// built by their constructors and destroyed last first.
template <typename T>
class guarded_array2d {
 public:
  T **access_rows = nullptr;       // row table as used for access; equals `rows`
  T **guard_rows = nullptr;        // copy of entries 0..row_count of `rows`
  int guard_row_count = 0;         // copy of `row_count`
  int width = 0;                   // elements per row, 1..width
  int row_count = 0;               // rows 1..row_count
  T **rows = nullptr;              // row table, entry 0 null
  unsigned char *owned = nullptr;  // per row: 1 allocated here, 0 handed in
  int adopt_owned = 0;  // rows given to append_rows become owned (allocate them with new T[])

  guarded_array2d() = default;
  guarded_array2d(const guarded_array2d &) = delete;
  guarded_array2d &operator=(const guarded_array2d &) = delete;
  guarded_array2d(guarded_array2d &&other) noexcept { take(other); }
  guarded_array2d &operator=(guarded_array2d &&other) noexcept {
    if (this != &other) {
      destroy();
      take(other);
    }
    return *this;
  }
  ~guarded_array2d() {
    if (!refused_ && (rows != nullptr || guard_rows != nullptr || owned != nullptr)) destroy();
  }

  // Row i for 1 <= i <= row_count, otherwise null.
  T *row(int i) const { return (i >= 1 && i <= row_count && rows) ? rows[i] : nullptr; }

  // In every growth a row width of -1 keeps the array's width; another width is
  // taken only while the array has none (then 1 when none is given).
  bool grow_rows(int n, int row_width = -1) {
    if (!check_guard()) return false;
    take_width(row_width, 1);
    return extend(n > 0 ? n : 0, nullptr, 1);
  }
  // Appends max(n, 1) owned rows with elements 1..width set to `value`.
  bool grow_fill(int n, const T &value, int row_width = -1) {
    if (!check_guard()) return false;
    take_width(row_width, 1);
    const int old = row_count;
    if (!extend(n > 1 ? n : 1, nullptr, 1)) return false;
    fill_rows(old + 1, value);
    return true;
  }
  bool grow_zero(int n, int row_width = -1) { return grow_fill(n, T{}, row_width); }
  // Appends the owner's rows rows_in[1..n]; nothing is appended for n <= 0.
  bool append_rows(int n, T **rows_in, int row_width = -1) {
    if (!adopt_owned && !check_guard()) return false;
    take_width(row_width, 1);
    if (n > 0 && rows_in == nullptr) return false;
    return extend(n > 0 ? n : 0, rows_in, adopt_owned ? 1 : 0);
  }
  // Grows to at least new_rows x new_width, keeping values; new elements get
  // `value`. Never shrinks.
  bool resize_keep(int new_rows, int new_width, const T &value) {
    if (!check_guard()) return false;
    if (row_count == 0 && width <= 0) return grow_rows(new_rows, new_width);
    if (new_width > width && !widen(new_width, value)) return false;
    if (new_rows > row_count) {
      const int old = row_count;
      if (!extend(new_rows - row_count, nullptr, 1)) return false;
      fill_rows(old + 1, value);
    }
    refresh_guard();
    return true;
  }
  // Rows of class elements; an array without a width gets 2 (writers 0..2).
  bool grow_objects(int n, int = 0) {
    if (!check_guard()) return false;
    take_width(-1, 2);
    return extend(n > 0 ? n : 0, nullptr, 1);
  }
  bool destroy_objects() { return destroy(); }

  void refresh_guard() {
    T **copy = copy_table();
    if (copy == nullptr) {
      guarded_array_detail::report_no_memory("2D array");
      return;
    }
    delete[] guard_rows;
    guard_rows = copy;
    guard_row_count = row_count;
    access_rows = rows;
  }
  bool check_guard() const {
    bool intact = guard_row_count == row_count && access_rows == rows;
    if (intact && guard_row_count > 0) {
      intact = guard_rows != nullptr && rows != nullptr;
      for (int i = 0; intact && i <= guard_row_count; ++i) intact = guard_rows[i] == rows[i];
    }
    if (!intact) guarded_array_detail::report_bad_2d();
    return intact;
  }
  // Frees the owned rows (elements destroyed last first) and the tables, after
  // the guard check; a failed check frees nothing.
  bool destroy() {
    if (!check_guard()) {
      refused_ = true;
      return false;
    }
    for (int i = 1; i <= row_count && rows && owned; ++i)
      if (owned[i]) delete[] rows[i];
    delete[] rows;
    delete[] owned;
    delete[] guard_rows;
    rows = access_rows = guard_rows = nullptr;
    owned = nullptr;
    row_count = guard_row_count = width = 0;
    adopt_owned = 0;
    refused_ = false;
    return true;
  }

 private:
  bool refused_ = false;  // destroy found a broken guard; leave the storage alone

  void take_width(int row_width, int fallback) {
    if (width <= 0) width = row_width > 0 ? row_width : fallback;
  }
  T **copy_table() const {
    T **copy = new (std::nothrow) T *[static_cast<std::size_t>(row_count) + 1]();
    if (copy != nullptr && rows != nullptr)
      for (int i = 0; i <= row_count; ++i) copy[i] = rows[i];
    return copy;
  }
  void fill_rows(int first, const T &value) {
    for (int i = first; i <= row_count; ++i)
      for (int j = 1; j <= width; ++j) rows[i][j] = value;
  }
  // Appends `add` rows: rows_in[1..add] marked `mark`, or new owned rows when
  // rows_in is null; then rebuilds the tables and the guard copy. All or nothing.
  bool extend(int add, T **rows_in, unsigned char mark) {
    if (add > INT_MAX - 1 - row_count) {
      guarded_array_detail::report_no_memory("2D array");
      return false;
    }
    const std::size_t total = static_cast<std::size_t>(row_count) + add;
    T **table = new (std::nothrow) T *[total + 1]();
    unsigned char *flags = new (std::nothrow) unsigned char[total + 1]();
    T **copy = new (std::nothrow) T *[total + 1]();
    bool ok = table && flags && copy;
    for (int i = 1; ok && i <= row_count; ++i) {
      table[i] = rows[i];
      flags[i] = owned[i];
    }
    for (int k = 1; ok && k <= add; ++k) {
      const int i = row_count + k;
      flags[i] = rows_in ? mark : 1;
      table[i] = rows_in ? rows_in[k] : new (std::nothrow) T[static_cast<std::size_t>(width) + 1]();
      ok = table[i] != nullptr;
    }
    if (!ok) {
      if (table != nullptr && rows_in == nullptr)
        for (int k = 1; k <= add; ++k) delete[] table[row_count + k];
      delete[] table;
      delete[] flags;
      delete[] copy;
      guarded_array_detail::report_no_memory("2D array");
      return false;
    }
    delete[] rows;
    delete[] owned;
    delete[] guard_rows;
    rows = access_rows = table;
    owned = flags;
    row_count = static_cast<int>(total);
    for (int i = 0; i <= row_count; ++i) copy[i] = rows[i];
    guard_rows = copy;
    guard_row_count = row_count;
    return true;
  }
  // Replaces every row by an owned one of new_width + 1 slots, old values kept.
  bool widen(int new_width, const T &value) {
    const std::size_t slots = static_cast<std::size_t>(new_width) + 1;
    T **fresh = new (std::nothrow) T *[static_cast<std::size_t>(row_count) + 1]();
    bool ok = fresh != nullptr;
    for (int i = 1; ok && i <= row_count; ++i)
      ok = (fresh[i] = new (std::nothrow) T[slots]()) != nullptr;
    if (!ok) {
      for (int i = 1; fresh && i <= row_count; ++i) delete[] fresh[i];
      delete[] fresh;
      guarded_array_detail::report_no_memory("2D array");
      return false;
    }
    for (int i = 1; i <= row_count; ++i) {
      for (int j = 1; j <= new_width; ++j) fresh[i][j] = value;
      for (int j = 0; j <= width; ++j) fresh[i][j] = rows[i][j];
      if (owned[i]) delete[] rows[i];
      rows[i] = fresh[i];
      owned[i] = 1;
    }
    delete[] fresh;
    width = new_width;
    return true;
  }
  void take(guarded_array2d &other) {
    access_rows = std::exchange(other.access_rows, nullptr);
    guard_rows = std::exchange(other.guard_rows, nullptr);
    guard_row_count = std::exchange(other.guard_row_count, 0);
    width = std::exchange(other.width, 0);
    row_count = std::exchange(other.row_count, 0);
    rows = std::exchange(other.rows, nullptr);
    owned = std::exchange(other.owned, nullptr);
    adopt_owned = std::exchange(other.adopt_owned, 0);
    refused_ = std::exchange(other.refused_, false);
  }
};

// Planes of double matrices [1..row_count][1..col_count]; planes the array made
// are owned and freed by it, planes handed in are not.
class guarded_array3d {
 public:
  int guard_plane_count = 0;              // copy of `plane_count`
  int guard_row_count = 0;                // copy of `row_count`
  double ***guard_plane_table = nullptr;  // copy of the `planes` pointer
  double ***guard_planes = nullptr;       // copy of plane-table entries 0..plane_count
  double ***guard_plane_rows = nullptr;   // per plane, copy of its row entries 0..row_count
  int plane_count = 0;                    // planes 1..plane_count
  int row_count = 0;                      // rows per plane
  int col_count = 0;                      // columns per row
  double ***planes = nullptr;             // plane table, entry 0 null
  unsigned char *owned = nullptr;         // per plane: 1 made here, 0 handed in

  guarded_array3d() = default;
  guarded_array3d(const guarded_array3d &) = delete;
  guarded_array3d &operator=(const guarded_array3d &) = delete;
  guarded_array3d(guarded_array3d &&other) noexcept { take(other); }
  guarded_array3d &operator=(guarded_array3d &&other) noexcept;
  ~guarded_array3d();

  // A rows or cols of 0 or more sets the plane size while the array has no
  // planes; once it has, a different size is refused with a message.
  bool grow_fill(int n, double value, int rows = -1, int cols = -1);
  bool append_planes(int n, double ***planes_in, int rows = -1, int cols = -1);
  void refresh_guard();
  bool check_guard(bool owned_only) const;
  // Frees the owned planes, the plane table and the flags, after the guard
  // check of the owned planes; a failed check frees nothing.
  bool destroy();

 private:
  int guard_rows_held_ = 0;  // entries allocated in guard_plane_rows
  bool refused_ = false;     // destroy found a broken guard

  bool take_size(int rows, int cols);
  bool install(int n, double ***planes_in, double value);
  void free_guards();
  void take(guarded_array3d &other);
};

// Row table of rows + 1 entries (entry 0 null), rows 1..rows of cols + 1
// doubles with elements 1..cols set to `value`; null when it cannot be made.
double **new_filled_matrix(int rows, int cols, double value);
// Frees a matrix of new_filled_matrix and sets the pointer to null.
void free_filled_matrix(double ***matrix, int rows);

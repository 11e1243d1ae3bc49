// Named time series: the program-wide list time_series_list and the series
// index table ts_index_list, their readers (read_time_series_file,
// ts_read_next, ts_read_columns), lookups (ts_find, ts_value,
// ts_value_by_index) and list upkeep (ts_new, ts_index_add, ts_free_all,
// ts_index_free_all, ts_keyword, ts_shift_relative).
#include "core/core.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/series_rows.h"

// Holds time series in one global linked list and answers value lookups by linear interpolation
// between rows. Readers append an empty series with ts_new, fill its parallel time and value
// arrays row by row, and unlink and free it again if its text is bad, so a failed read leaves no
// partial series behind. Times never decrease within a series, and the interval search relies on
// that. The index table only points into the list, so its entries must not outlive the series.
// Relative series hold offsets until ts_shift_relative adds the start time.
time_series *time_series_list = nullptr;
ts_index_entry *ts_index_list = nullptr;

namespace {

constexpr int max_column_name = 100;        // characters of a block name kept
constexpr int column_chars = 20;            // line room per value column of a block
// Also keeps the buffer size within int: 20 * 1000000 + 50 = 20000050.
constexpr int max_block_columns = 1000000;  // guard for the block line buffer

// The row arrays grow through realloc and need free, while the series itself comes from new. This
// does not unlink, so the caller must take the series off the list or be dropping the whole list.
void free_series(time_series *series) {
  std::free(series->times);
  std::free(series->values);
  delete series;
}

// Removes `series` from the list and frees it.
void discard_series(time_series *series) {
  // Walking the links instead of the nodes lets the head be removed like any other entry.
  for (time_series **link = &time_series_list; *link; link = &(*link)->next) {
    if (*link == series) {
      *link = series->next;
      break;
    }
  }
  free_series(series);
}

// Strips blanks (not tabs) at both ends, in place; gives the new start.
char *trim_blanks(char *text) {
  while (*text == ' ') text++;
  std::size_t len = std::strlen(text);
  while (len > 0 && text[len - 1] == ' ') text[--len] = '\0';
  return text;
}

bool begins_with(const char *line, const char *word) {
  return std::strncmp(line, word, std::strlen(word)) == 0;
}

// Reads one line and leaves its start in `position`: 1 when read, 0 at the end
// of the file, -1 when the line reader reported an error.
int next_line(char *line, guarded_file &file, int size, long *position) {
  *position = std::ftell(file.file);
  // The flag is compared before and after the read, so an error raised earlier is not blamed on
  // this line.
  const int flag_before = global_error.error_flag;
  if (!read_line(line, file, size)) return 0;
  if (!flag_before && global_error.error_flag) return -1;
  chomp_line(line);
  return 1;
}

// Row "year month day hour minute value"; false when the line is not that.
bool parse_row(const char *line, bool relative, double *time, double *value) {
  int part[5];
  for (int &p : part)
    if (!series_rows::int_field(&line, &p)) return false;
  // Anything but white space after the value refuses the row: "2020 1 1 0 0 3.5 x" fails.
  if (!series_rows::double_field(&line, value) || !series_rows::blank(line)) return false;
  *time = julian_date(part[0], part[1], part[2], part[3], part[4], 0.0);
  // The rows become offsets from relative_time_zero, to which ts_shift_relative later adds the
  // start.
  if (relative) *time -= relative_time_zero;
  return true;
}

// Reads the rows of `series` up to END_TS or the end of the file.
bool read_rows(guarded_file &file, time_series *series, char *line) {
  // Starts at 0 to match the null arrays of a new series; grow then gives 64 rows and doubles from
  // there.
  int capacity = 0;
  long position = 0;
  int got;
  while ((got = next_line(line, file, line_buffer_size, &position)) > 0) {
    if (begins_with(line, "END_TS")) break;
    if (series_rows::blank(line)) continue;
    double t = 0.0, v = 0.0;
    if (!parse_row(line, series->relative == 1, &t, &v)) {
      raise_explained(
          "Error: time series [%s] has a row that is not five integers and a number in file %s, "
          "line %d\n",
          series->name, file.name, series_rows::line_number(file.file, position));
      return false;
    }
    // A repeated time is a step change; only a time that goes back is refused.
    if (series->count > 0 && t < series->times[series->count - 1]) {
      raise_explained("Error: times of time series [%s] go back in file %s, line %d\n",
                      series->name, file.name, series_rows::line_number(file.file, position));
      return false;
    }
    if (!series_rows::grow(&series->times, &series->values, series->count, &capacity)) {
      raise_explained("Error allocating memory for variable %s\n", series->name);
      return false;
    }
    series->times[series->count] = t;
    series->values[series->count] = v;
    // Raised only after both arrays hold the row, so count covers filled rows only.
    series->count++;
  }
  // The end of the file closes a series as well as END_TS does; only a read error (-1) fails.
  return got >= 0;
}

// Row "year month day hour minute v1 .. vn" of a multi-column block.
bool parse_block_row(const char *line, int n, double *time, double *values) {
  int part[5];
  for (int &p : part)
    if (!series_rows::int_field(&line, &p)) return false;
  for (int j = 0; j < n; j++)
    if (!series_rows::double_field(&line, &values[j])) return false;
  if (!series_rows::blank(line)) return false;
  *time = julian_date(part[0], part[1], part[2], part[3], part[4], 0.0);
  return true;
}

// Reads the rows of a block into `first` and the n - 1 series after it; the
// END_TS line is left unread.
bool read_block_rows(guarded_file &file, time_series *first, int n, char *line, int size,
                     double *row) {
  int capacity = 0;
  long position = 0;
  int count = 0;
  int got;
  while ((got = next_line(line, file, size, &position)) > 0) {
    if (begins_with(line, "END_TS")) {
      // Goes back to the start of the END_TS line, noted before it was read, so the caller meets
      // that line itself. read_rows, in contrast, consumes it.
      std::fseek(file.file, position, SEEK_SET);
      break;
    }
    if (series_rows::blank(line)) continue;
    double t = 0.0;
    if (!parse_block_row(line, n, &t, row)) {
      raise_explained(
          "Error: time series block [%s] has a row that is not five integers and %d numbers in "
          "file %s, line %d\n",
          first->name, n, file.name, series_rows::line_number(file.file, position));
      return false;
    }
    // All columns share the same times, so checking the first series covers the block.
    if (count > 0 && t < first->times[count - 1]) {
      raise_explained("Error: times of time series block [%s] go back in file %s, line %d\n",
                      first->name, file.name, series_rows::line_number(file.file, position));
      return false;
    }
    const int old_capacity = capacity;
    time_series *s = first;
    for (int j = 0; j < n; j++, s = s->next) {
      // Each series has its own arrays but all have the same capacity, so every one must start
      // from the old value. At row 64 the first series grows from 64 to 128; without the reset the
      // second would seem to have room already and be written past its end.
      capacity = old_capacity;
      if (!series_rows::grow(&s->times, &s->values, count, &capacity)) {
        raise_explained("Error allocating memory for variable %s\n", s->name);
        return false;
      }
      s->times[count] = t;
      s->values[count] = row[j];
      s->count = count + 1;
    }
    count++;
  }
  return got >= 0;
}

// Skips the rows of a block up to its END_TS line, which stays unread.
void skip_block(guarded_file &file, char *line, int size) {
  long position = 0;
  while (next_line(line, file, size, &position) > 0) {
    if (begins_with(line, "END_TS")) {
      std::fseek(file.file, position, SEEK_SET);
      return;
    }
  }
}

// Name and type lines of a series; false after a reported error.
bool read_header(guarded_file &file, time_series *series, char *line) {
  long position = 0;
  const int got = next_line(line, file, line_buffer_size, &position);
  // A file that ends right after the opening keyword is no error: the series stays in the list
  // without rows.
  if (got <= 0) return got == 0;
  if (!copy_text(series->name, trim_blanks(line))) {
    raise_explained("Error: time series name longer than %d characters in file %s, line %d\n",
                    static_cast<int>(sizeof series->name) - 1, file.name,
                    series_rows::line_number(file.file, position));
    return false;
  }
  const int type = next_line(line, file, line_buffer_size, &position);
  // Only RELATIVE makes a series relative; any other text on this line, ABSOLUTE included, means
  // absolute. The line is used up either way and is never read as a row.
  if (type > 0) series->relative = ts_keyword(line) == 1 ? 1 : 0;
  return type >= 0;
}

// First interval i in [from, last] with times[i] <= t <= times[i + 1], or -1.
int find_interval(const time_series *series, double t, int from, int last) {
  // Reads times[i + 1], so last may be at most count - 2.
  for (int i = from; i <= last; i++)
    if (series->times[i] <= t && t <= series->times[i + 1]) return i;
  return -1;
}

}  // namespace

// Appends at the tail, so series made one after another stay neighbours; the block reader depends
// on this to step through its columns by next. The list owns the result. Null when memory runs
// out.
time_series *ts_new() {
  time_series *series = new (std::nothrow) time_series{};
  if (series == nullptr) return nullptr;
  time_series **link = &time_series_list;
  while (*link) link = &(*link)->next;
  *link = series;
  return series;
}

// New entries go in front, so when an index is added twice the later one is found first. On
// failure it returns null and the table is unchanged. The entry does not own its series.
ts_index_entry *ts_index_add(int index, time_series *series) {
  ts_index_entry *entry = new (std::nothrow) ts_index_entry{index, series, ts_index_list};
  if (entry != nullptr) ts_index_list = entry;
  return entry;
}

void ts_free_all() {
  // Index entries point into the series, so they go with them.
  ts_index_free_all();
  while (time_series_list) {
    time_series *next = time_series_list->next;
    free_series(time_series_list);
    time_series_list = next;
  }
}

void ts_index_free_all() {
  while (ts_index_list) {
    ts_index_entry *next = ts_index_list->next;
    delete ts_index_list;
    ts_index_list = next;
  }
}

// Compares only the start of the line: text after the keyword is ignored, but a leading blank
// gives 4 (no keyword).
int ts_keyword(const char *line) {
  if (std::strncmp(line, "TOLVA_TS", 8) == 0) return 0;
  if (std::strncmp(line, "RELATIVE", 8) == 0) return 1;
  if (std::strncmp(line, "ABSOLUTE", 8) == 0) return 2;
  if (std::strncmp(line, "END_TS", 6) == 0) return 3;
  return 4;
}

// Gives the number of series read, 0 also when the file cannot be opened, and -1 after a bad
// series. Series completed before the bad one stay in the list.
int read_time_series_file(const char *path) {
  guarded_file file;
  if (!file.open(path, "r")) {
    std::printf("Error: Time series file not found [%s]\n", path);
    return 0;
  }
  int count = 0;
  int result;
  while ((result = ts_read_next(file)) == 1) count++;
  file.close();
  if (result < 0) return -1;
  std::printf("%d time series read from file %s\n", count, path);
  return count;
}

// Skips lines until one starts with TOLVA_TS, then reads that series. Gives 1 for a series, 0 at
// the end of the file and -1 after an error, which is what the loop in read_time_series_file runs
// on.
int ts_read_next(guarded_file &file) {
  char line[line_buffer_size];
  long position = 0;
  do {
    const int got = next_line(line, file, line_buffer_size, &position);
    if (got <= 0) return got;
  } while (ts_keyword(line) != 0);

  time_series *series = ts_new();
  if (series == nullptr) {
    raise_explained("Error allocating memory for variable %s\n", "time_series");
    return -1;
  }
  if (!read_header(file, series, line) || !read_rows(file, series, line)) {
    discard_series(series);
    return -1;
  }
  std::printf("Read time series %s\n", series->name);
  return 1;
}

time_series *ts_find(const char *name) {
  if (name == nullptr) return nullptr;
  for (time_series *s = time_series_list; s; s = s->next)
    if (std::strcmp(s->name, name) == 0) return s;
  // Only when no name matches exactly does a leading part count, and then the first in list order
  // wins. With "rain_a" and "rain" listed, "rain" finds the second and "rain_" the first.
  const std::size_t len = std::strlen(name);
  for (time_series *s = time_series_list; s; s = s->next)
    if (std::strncmp(s->name, name, len) == 0) return s;
  return nullptr;
}

double ts_value(double t, time_series *series) {
  if (series == nullptr) {
    raise_explained(
        "Error: attempting to extract a value from a time series that does not exist.\n");
    return 0.0;
  }
  if (series->count <= 0 || series->times == nullptr || series->values == nullptr) {
    raise_explained(
        "Error: attempting to extract a value from a time series [%s] with no entries.\n",
        series->name);
    return 0.0;
  }
  const int n = series->count;
  // One row has no interval to interpolate in, so it is a constant. Outside the covered times the
  // nearest end value holds.
  if (n == 1) return series->values[0];
  if (t <= series->times[0]) return series->values[0];
  if (t >= series->times[n - 1]) return series->values[n - 1];

  const int last = n - 2;
  // The cursor is the interval of the last lookup, so times that move forward are found in a few
  // steps. It is only a hint: out of range it falls back to 0, and a time before it is found by
  // the second, full search.
  const int from = series->cursor >= 0 && series->cursor <= last ? series->cursor : 0;
  int i = find_interval(series, t, from, last);
  if (i < 0) i = find_interval(series, t, 0, last);
  // With ordered times every t between the ends lies in some interval; a NaN passes both end
  // checks and arrives here.
  if (i < 0) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "Error: something is really messed up with your time series [%s].\n",
                  series->name);
    print_error_text(error_log, text);
    return 0.0;
  }
  series->cursor = i;
  const double width = series->times[i + 1] - series->times[i];
  // For times 0 and 10, values 2 and 4 and t = 2.5, f is 0.25 and the result 0.75 * 2 + 0.25 * 4 =
  // 2.5. A repeated time makes an interval of width 0, where f = 0 avoids the division.
  const double f = width > 0.0 ? (t - series->times[i]) / width : 0.0;
  return (1.0 - f) * series->values[i] + f * series->values[i + 1];
}

double ts_value_by_index(int index, double t) {
  for (ts_index_entry *e = ts_index_list; e; e = e->next)
    if (e->index == index) return ts_value(t, e->series);
  raise_explained(
      "Error: attempting to extract a value from an unknown time series in the time series "
      "table.    Check the mapping table file (.cmt). The specified time series index is %d, but "
      "the \nindex is not found in the time series index table.\n",
      index);
  return 0.0;
}

// Gives the first of n new neighbouring series, or null both after an error and when n is 0 or
// less. A name over 100 characters is cut in the caller's own text.
time_series *ts_read_columns(guarded_file &file, int n, char *name) {
  if (name != nullptr && std::strlen(name) > max_column_name) name[max_column_name] = '\0';
  if (n > max_block_columns) {
    raise_explained("Error: time series block [%s] has more than %d columns in file %s\n",
                    name ? name : "", max_block_columns, file.name);
    return nullptr;
  }
  // Ten columns ask for 20 * 10 + 50 = 250 characters; line_buffer_size is the lower bound.
  const int wanted = column_chars * (n > 0 ? n : 0) + 50;
  const int size = wanted > line_buffer_size ? wanted : line_buffer_size;
  char *line = new (std::nothrow) char[size];
  double *row = new (std::nothrow) double[n > 0 ? n : 1];
  if (line == nullptr || row == nullptr) {
    delete[] line;
    delete[] row;
    raise_explained("Error allocating memory for variable %s\n", "time series block");
    return nullptr;
  }
  time_series *first = nullptr;
  bool ok = true;
  if (n <= 0) {
    // With no columns to store, the file still ends up at the END_TS line, as after a block that
    // was read.
    skip_block(file, line, size);
  } else {
    for (int j = 0; j < n && ok; j++) {
      time_series *s = ts_new();
      if (s == nullptr) {
        raise_explained("Error allocating memory for variable %s\n", "time_series");
        ok = false;
        break;
      }
      // Column 3 of block "flow" is named "flow_0003"; numbering starts at 0.
      std::snprintf(s->name, sizeof s->name, "%s_%04d", name ? name : "", j);
      if (first == nullptr) first = s;
    }
    if (ok) ok = read_block_rows(file, first, n, line, size, row);
    if (!ok) {
      // The block's series are the last of the list; none stays half read.
      while (first != nullptr) {
        // Taken before discard_series frees the node that holds it.
        time_series *next = first->next;
        discard_series(first);
        first = next;
      }
    }
  }
  delete[] line;
  delete[] row;
  return first;
}

// The relative mark stays set, so every call adds its start again: call it once per set of loaded
// series.
void ts_shift_relative(double start) {
  for (time_series *s = time_series_list; s; s = s->next) {
    if (s->relative != 1) continue;
    for (int i = 0; i < s->count; i++) s->times[i] += start;
  }
}

// Elevation series: the program-wide list elev_series_list of named (x, y)
// tables, read by read_elev_series_file and es_read_next, found by es_find and
// read by es_value (linear) and es_step_value (step); es_new and es_free_all
// keep the list, which is emptied at every run end.
#include "core/core.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/series_rows.h"

elev_series *elev_series_list = nullptr;

namespace {

void free_series(elev_series *series) {
  std::free(series->x);
  std::free(series->y);
  delete series;
}

void discard_series(elev_series *series) {
  for (elev_series **link = &elev_series_list; *link; link = &(*link)->next) {
    if (*link == series) {
      *link = series->next;
      break;
    }
  }
  free_series(series);
}

// Reads one line and leaves its start in `position`: 1 when read, 0 at the end
// of the file, -1 when the line reader reported an error.
int next_line(char *line, guarded_file &file, long *position) {
  *position = std::ftell(file.file);
  const int flag_before = global_error.error_flag;
  if (!read_line(line, file, line_buffer_size)) return 0;
  if (!flag_before && global_error.error_flag) return -1;
  chomp_line(line);
  return 1;
}

// Row "x y"; false when the line is not two numbers.
bool parse_row(const char *line, double *x, double *y) {
  return series_rows::double_field(&line, x) && series_rows::double_field(&line, y) &&
         series_rows::blank(line);
}

bool read_rows(guarded_file &file, elev_series *series, char *line) {
  int capacity = 0;
  long position = 0;
  int got;
  while ((got = next_line(line, file, &position)) > 0) {
    if (std::strncmp(line, "END_ES", 6) == 0) break;
    if (series_rows::blank(line)) continue;
    double x = 0.0, y = 0.0;
    if (!parse_row(line, &x, &y)) {
      raise_explained(
          "Error: elevation series [%s] has a row that is not two numbers in file %s, line %d\n",
          series->name, file.name, series_rows::line_number(file.file, position));
      return false;
    }
    // A repeated abscissa is a step; only one that goes back is refused.
    if (series->count > 0 && x < series->x[series->count - 1]) {
      raise_explained("Error: abscissae of elevation series [%s] go back in file %s, line %d\n",
                      series->name, file.name, series_rows::line_number(file.file, position));
      return false;
    }
    if (!series_rows::grow(&series->x, &series->y, series->count, &capacity)) {
      raise_explained("Error allocating memory for variable %s\n", series->name);
      return false;
    }
    series->x[series->count] = x;
    series->y[series->count] = y;
    series->count++;
  }
  return got >= 0;
}

// Name line: its first token; false after a reported error.
bool read_name(guarded_file &file, elev_series *series, char *line) {
  long position = 0;
  const int got = next_line(line, file, &position);
  if (got <= 0) return got == 0;
  char token[token_size];
  next_token(line, token);
  if (!copy_text(series->name, token)) {
    raise_explained("Error: elevation series name longer than %d characters in file %s, line %d\n",
                    static_cast<int>(sizeof series->name) - 1, file.name,
                    series_rows::line_number(file.file, position));
    return false;
  }
  return true;
}

// Checks shared by both lookups; true with the answer in `value` when the
// series is missing, empty, of one row, or `x` lies outside its abscissae.
bool settled_value(double x, const elev_series *series, double *value) {
  *value = 0.0;
  if (series == nullptr) {
    raise_explained(
        "Error: attempting to extract a value from an elevation series that does not exist.\n");
    return true;
  }
  if (series->count <= 0 || series->x == nullptr || series->y == nullptr) {
    raise_explained(
        "Error: attempting to extract a value from an elevation series [%s] with no entries.\n",
        series->name);
    return true;
  }
  const int n = series->count;
  if (n == 1 || x <= series->x[0]) {
    *value = series->y[0];
    return true;
  }
  if (x >= series->x[n - 1]) {
    *value = series->y[n - 1];
    return true;
  }
  return false;
}

// First interval i with x[i] <= x <= x[i + 1]; -1 (after the message) when none.
int find_interval(double x, const elev_series *series) {
  for (int i = 0; i < series->count - 1; i++)
    if (series->x[i] <= x && x <= series->x[i + 1]) return i;
  char text[256];
  std::snprintf(text, sizeof text,
                "Error: something is really messed up with your elevation series [%s].\n",
                series->name);
  print_error_text(error_log, text);
  return -1;
}

}  // namespace

elev_series *es_new() {
  elev_series *series = new (std::nothrow) elev_series{};
  if (series == nullptr) return nullptr;
  elev_series **link = &elev_series_list;
  while (*link) link = &(*link)->next;
  *link = series;
  return series;
}

void es_free_all() {
  while (elev_series_list) {
    elev_series *next = elev_series_list->next;
    free_series(elev_series_list);
    elev_series_list = next;
  }
}

int read_elev_series_file(const char *path) {
  guarded_file file;
  if (!file.open(path, "r")) {
    std::printf("Error: Elevation series file not found [%s]\n", path);
    return 0;
  }
  int count = 0;
  int result;
  while ((result = es_read_next(file)) == 1) count++;
  file.close();
  if (result < 0) return -1;
  std::printf("%d elevation series read from file %s\n", count, path);
  return count;
}

int es_read_next(guarded_file &file) {
  char line[line_buffer_size];
  long position = 0;
  do {
    const int got = next_line(line, file, &position);
    if (got <= 0) return got;
  } while (std::strncmp(line, "TOLVA_ES", 8) != 0);

  elev_series *series = es_new();
  if (series == nullptr) {
    raise_explained("Error allocating memory for variable %s\n", "elev_series");
    return -1;
  }
  if (!read_name(file, series, line) || !read_rows(file, series, line)) {
    discard_series(series);
    return -1;
  }
  return 1;
}

elev_series *es_find(const char *name) {
  if (name == nullptr) return nullptr;
  for (elev_series *s = elev_series_list; s; s = s->next)
    if (std::strcmp(s->name, name) == 0) return s;
  const std::size_t len = std::strlen(name);
  for (elev_series *s = elev_series_list; s; s = s->next)
    if (std::strncmp(s->name, name, len) == 0) return s;
  return nullptr;
}

double es_value(double x, elev_series *series) {
  double value;
  if (settled_value(x, series, &value)) return value;
  const int i = find_interval(x, series);
  if (i < 0) return 0.0;
  const double width = series->x[i + 1] - series->x[i];
  const double f = width > 0.0 ? (x - series->x[i]) / width : 0.0;
  return (1.0 - f) * series->y[i] + f * series->y[i + 1];
}

double es_step_value(double x, elev_series *series) {
  double value;
  if (settled_value(x, series, &value)) return value;
  const int i = find_interval(x, series);
  return i < 0 ? 0.0 : series->y[i];
}

// XY boundary input of an inset model: the xy_input object with its named
// point arrays, and the readers of its boundary files (read_bdy_file for the
// overland, groundwater and interpolation point files, read_stream_bdy_file
// and read_stream_ts_bdy_file for the stream points). A file that does not
// open, has the wrong header or ends short stops the run.
#include "output/output.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int max_points = 10000000;  // points of one boundary file
constexpr int line_room_per_point = 20;
constexpr int line_room_extra = 45;

bool take_int(char *line, int &value) {
  return next_whole(line, &value) == 1;
}

bool take_double(char *line, double &value) {
  return next_real(line, &value) == 1;
}

bool skip_words(char *line, int n) {
  char token[token_size];
  for (int i = 0; i < n; ++i)
    if (!next_token(line, token)) return false;
  return true;
}

bool first_word_is(const char *line, const char *word) {
  const char *p = line;
  while (*p == ' ' || *p == '\t') ++p;
  const std::size_t n = std::strlen(word);
  return strncasecmp(p, word, n) == 0 && (p[n] == '\0' || p[n] == ' ' || p[n] == '\t');
}

// An open boundary file and its line buffer, sized for n points once known.
struct bdy_reader {
  guarded_file file;
  std::vector<char> buffer = std::vector<char>(line_buffer_size);
  const char *path = "";
  const char *role = "";

  char *line() { return buffer.data(); }
  void size_for(int n) {
    const long room = static_cast<long>(line_room_per_point) * n + line_room_extra;
    if (room > static_cast<long>(buffer.size())) buffer.resize(static_cast<std::size_t>(room));
  }
  bool next() { return read_line(buffer.data(), file, static_cast<int>(buffer.size())) == 1; }
  bool fail(const char *what, int line_number) {
    raise_explained("Error: the %s xy boundary input file %s %s (line %d).\n", role, path, what,
                    line_number);
    return false;
  }
};

// The point count of line 2; false after a reported error, count 0 (with
// the warning) when the file has no points.
bool read_count(bdy_reader &r, int &n, const char *warning) {
  n = 0;
  if (!r.next() || !take_int(r.line(), n)) return r.fail("does not give its number of points", 2);
  if (n > max_points) return r.fail("gives more points than one file may hold", 2);
  // Each point takes a word of at least two characters on the next lines.
  if (n > bytes_left(r.file.file) / 2 + 1) return r.fail("gives more points than it holds", 2);
  if (n <= 0) {
    warn_printf(warning, r.role);
    n = 0;
  }
  return true;
}

// The point count and room for the points; false after a reported error
// and for a file without points.
template <typename P>
bool begin_points(bdy_reader &r, guarded_array<P> &points, int &n, const char *warning) {
  if (!read_count(r, n, warning) || n == 0) return false;
  r.size_for(n);
  if (points.count < n) points.grow(n - points.count);
  if (points.count >= n) return true;
  raise_explained("Error allocating memory for variable %s\n", points.array_name);
  return false;
}

// The ID line: two words, then n cell numbers.
bool read_ids(bdy_reader &r, guarded_array<xy_point> &points, int n) {
  if (!r.next() || !skip_words(r.line(), 2)) return r.fail("has no ID line", 3);
  for (int i = 0; i < n; ++i)
    if (!take_int(r.line(), points[i].cell)) return r.fail("gives fewer IDs than points", 3);
  return true;
}

// The X and Y lines: one word, then n values each.
template <typename P>
bool read_coordinates(bdy_reader &r, guarded_array<P> &points, int n) {
  for (int axis = 0; axis < 2; ++axis) {
    const int number = 3 + axis;
    if (!r.next() || !skip_words(r.line(), 1))
      return r.fail(axis == 0 ? "has no X line" : "has no Y line", number);
    for (int i = 0; i < n; ++i) {
      double &v = axis == 0 ? points[i].x : points[i].y;
      if (!take_double(r.line(), v))
        return r.fail(
            axis == 0 ? "gives fewer x values than points" : "gives fewer y values than points",
            number);
    }
  }
  return true;
}

// The series block: one series per point, in point order. With `limit`
// every value is a depth or head in metres no larger than it.
template <typename P>
bool read_series(bdy_reader &r, guarded_array<P> &points, int n, const char *header, double limit) {
  char name[token_size];
  copy_text(name, header);
  time_series *series = ts_read_columns(r.file, n, name);
  if (global_error.error_flag != 0) return false;
  for (int i = 0; i < n; ++i, series = series != nullptr ? series->next : nullptr) {
    if (series == nullptr || series->count < 1) return r.fail("holds no rows of values", 4);
    for (int k = 0; limit > 0.0 && k < series->count; ++k) {
      const double v = series->values[k];
      if (std::fabs(v) <= limit) continue;
      raise_explained(
          "Error: the %s xy boundary input file %s gives %g m for point %d, beyond the %g m a "
          "depth or head can be.\n",
          r.role, r.path, v, i + 1, limit);
      return false;
    }
    points[i].series = series;
  }
  return true;
}

}  // namespace

xy_input::xy_input() {
  ovpts.set_name("xy_input::ovpts");
  gwpts.set_name("xy_input::gwpts");
  stpts.set_name("xy_input::stpts");
  gwInterpPts.set_name("xy_input::gwInterpPts");
  gw_coord_pts.set_name("xy_input::gw_coord_pts");
  ovpts.zero_based = 1;
  gwpts.zero_based = 1;
  stpts.zero_based = 1;
  gw_coord_pts.zero_based = 1;
}

void xy_input::read_bdy_file(const char *file_name, const char *role, const char *header,
                             guarded_array<xy_point> &points, int &count, bool id_form) {
  count = 0;
  bdy_reader r;
  r.path = file_name;
  r.role = role;
  if (!r.file.open(file_name, "r")) {
    raise_explained("Error: unable to open %s xy boundary input file.\n", role);
    return;
  }
  if (!r.next() || std::strncmp(r.line(), header, std::strlen(header)) != 0) {
    raise_explained(
        "Error: file used for %s xy boundary input file is not of appropriate type. File header "
        "does not match %s.\n",
        role, header);
    return;
  }
  int n = 0;
  if (!begin_points(r, points, n, "Warning: No points in %s xy boundary input file.\n")) return;
  const bool read = id_form ? read_ids(r, points, n) : read_coordinates(r, points, n);
  if (!read || !read_series(r, points, n, header, max_elevation)) return;
  count = n;
}

void xy_input::read_stream_bdy_file(const char *file_name) {
  bdy_reader r;
  r.path = file_name;
  r.role = "stream";
  if (!r.file.open(file_name, "r")) {
    raise_explained("Error: unable to open stream xy boundary input file.\n");
    return;
  }
  if (!r.next() || !first_word_is(r.line(), "XY_STREAM_HYDROGRAPHS")) {
    raise_explained(
        "Error: file used for stream xy boundary input file is not of appropriate type. File "
        "header does not match XY_STREAM_HYDROGRAPHS.\n");
    return;
  }
  int n = 0;
  if (!begin_points(r, stpts, n, "Warning: No points in the %s xy boundary input file.\n")) return;
  if (!read_coordinates(r, stpts, n) || !read_series(r, stpts, n, "XY_STREAM_HYDROGRAPHS", 0.0))
    return;
  num_stpts = n;
}

void xy_input::read_stream_ts_bdy_file(const char *file_name) {
  bdy_reader r;
  r.path = file_name;
  r.role = "stream time series";
  if (!r.file.open(file_name, "r")) {
    raise_explained("Error: unable to open stream xy boundary input file.\n");
    return;
  }
  if (!r.next() || !first_word_is(r.line(), "TOLVA_XY_ST_BDY_TS")) {
    raise_explained(
        "Error: incorrectly formatted header for stream xy time series boundary input file.\n");
    return;
  }
  int blocks = 0;
  while (r.next())
    if (first_word_is(r.line(), "TOLVA_TS")) ++blocks;
  const int first = stpts.count;
  if (blocks == 0) return;
  stpts.grow(blocks);
  if (stpts.count < first + blocks) {
    raise_explained("Error allocating memory for variable %s\n", stpts.array_name);
    return;
  }
  std::rewind(r.file.file);
  int point = first, number = 0;
  while (r.next()) {
    ++number;
    char *line = r.line();
    if (first_word_is(line, "TOLVA_XY_ST_BDY_TS") || first_word_is(line, "TOLVA_TS")) continue;
    const bool linknode = first_word_is(line, "LINKNODE");
    const bool timeseries = !linknode && first_word_is(line, "TIMESERIES");
    const bool xy = !linknode && !timeseries && first_word_is(line, "XY");
    const bool end = first_word_is(line, "END_TS");
    if (!linknode && !timeseries && !xy && !end) continue;
    if (point >= first + blocks) {
      r.fail("has a point line outside its TOLVA_TS blocks", number);
      return;
    }
    if (end) {
      ++point;
      continue;
    }
    xy_stream_point &p = stpts[point];
    skip_words(line, 1);
    if (xy && !(take_double(line, p.x) && take_double(line, p.y))) {
      r.fail("has an XY line without x and y", number);
      return;
    }
    if (linknode) {
      if (!(take_int(line, p.link) && take_int(line, p.node))) {
        r.fail("has a LINKNODE line without link and node", number);
        return;
      }
      p.linknode_given = 1;
    }
    if (!timeseries) continue;
    char name[token_size] = {};
    next_token(line, name);
    p.series = ts_find(name);
    if (p.series == nullptr) {
      raise_explained(
          "Error!!! unable to find time series [%s] for the xy boundary stream time series "
          "file.\n"
          "         Perhaps the related TIME_SERIES_FILE card in the project file is below the "
          "XYBDYINPUT_STTIMESERIES card?\n",
          name);
      return;
    }
  }
}

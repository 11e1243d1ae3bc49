// Logical tests of the analyzers: st1d_logical_OP over flat link/node arrays
// and st2d_logical_OP over [node][link] arrays with an optional modifier;
// the five comparisons with a threshold and the report of their outcome.
#include <cstdarg>
#include <cstdio>

#include "calibration/analyzer.h"

namespace {

constexpr double divide_by_zero_value = 9999.99;  // a quotient whose divisor is exactly 0

// Indexed by the same kind number that compare() switches on, so both must keep the same order: 0
// is "<", 4 is "==". run_test uses kind as a plain index, so it must lie in 0 to 4.
const char *const test_labels[5] = {"< %4.6lf", "<= %4.6lf", "> %4.6lf", ">= %4.6lf", "== %4.6lf"};

// Equality is exact, without a tolerance, and a NaN on either side fails all five tests.
bool compare(int kind, double v, double t) {
  switch (kind) {
    case 0:
      return v < t;
    case 1:
      return v <= t;
    case 2:
      return v > t;
    case 3:
      return v >= t;
    default:
      return v == t;
  }
}

// Writes to the file and the console as the output bits ask.
struct report_sink {
  std::FILE *file;
  bool console;
  // A va_list can be walked once, so the file gets a copy and the console the original. The format
  // attribute counts the implicit this as argument 1, hence positions 2 and 3.
  void print(const char *format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    if (file != nullptr) {
      va_list copy;
      va_copy(copy, args);
      std::vfprintf(file, format, copy);
      va_end(copy);
    }
    if (console) std::vprintf(format, args);
    va_end(args);
  }
};

// The phrase of the report's header for the event that fired it.
void event_phrase(int event_code, const char *when, char *out, std::size_t size) {
  // The code is matched as a whole value, not bit by bit, so a combination such as 2 + 4 falls to
  // the default and gives the bare time.
  switch (event_code) {
    case 2:
      std::snprintf(out, size, "the beginning of an event at %s", when);
      break;
    case 4:
      std::snprintf(out, size, "the end of an event at %s", when);
      break;
    case 8:
      std::snprintf(out, size, "the beginning of the simulation at %s", when);
      break;
    case 16:
      std::snprintf(out, size, "the end of simulation at %s", when);
      break;
    case 32:
      std::snprintf(out, size, "the program crash point at %s", when);
      break;
    default:
      std::snprintf(out, size, "%s", when);
  }
}

}  // namespace

// Without a node table the count is 0 and the loops over a link's nodes do nothing. A count above
// the number of rows is cut to it, which keeps the indexes inside the arrays.
int logical_OP::node_count(int i, int rows) const {
  const int n = nodes != nullptr ? nodes[i] : 0;
  return n < rows ? n : rows;
}

// Links and nodes count from 1. Each node's outcome is stored through result_of for write_report
// to read later; the return value tells whether at least one node passed.
bool logical_OP::run_test(int kind, double threshold) {
  if (!bound()) return false;
  bool any = false;
  const int rows = node_rows();
  for (int i = 1; i <= links; ++i)
    for (int j = 1; j <= node_count(i, rows); ++j) {
      const bool pass = compare(kind, value_of(i, j), threshold);
      result_of(i, j) = pass ? 1 : 0;
      any = any || pass;
    }
  // The label and the time are kept with the results, so a later report describes this test and
  // its moment rather than the moment of printing.
  std::snprintf(label, sizeof label, test_labels[kind], threshold);
  if (model_time != nullptr) stamp = *model_time;
  return any;
}

void logical_OP::write_report(int bits, int event_code, guarded_file *file) {
  if (!bound()) return;
  report_sink out{(bits & out_file) && file != nullptr && file->is_open() ? file->file : nullptr,
                  (bits & out_console) != 0};
  if (out.file == nullptr && !out.console) return;
  // A report of plain values carries the current model time; one of test results keeps the stamp
  // that run_test set.
  if (!(bits & out_results) && model_time != nullptr) stamp = *model_time;
  int year, month, day, hour, minute;
  double seconds;
  calendar_date(stamp, &year, &month, &day, &hour, &minute, &seconds);
  char when[80], phrase[160];
  std::snprintf(when, sizeof when, "%02d-%02d-%4d, %d:%d:%2.0lf", month, day, year, hour, minute,
                seconds);
  event_phrase(event_code, when, phrase, sizeof phrase);
  if (bits & out_results)
    out.print(
        "\n\nResults for logic test of the 2D stream array %s at %s.  Nodes with values %s:\n",
        array_name.c_str(), phrase, label);
  else
    out.print("\n\nValues in the 2D stream array %s at %s: \n", array_name.c_str(), phrase);
  int passed = 0, total = 0;
  const int rows = node_rows();
  for (int i = 1; i <= links; ++i) {
    if (bits & out_links) out.print("%4d:", i);
    for (int j = 1; j <= node_count(i, rows); ++j) {
      const bool pass = result_of(i, j) != 0;
      const double v = shown_value(i, j);
      // Counted before the list form skips failing nodes, so the closing summary covers every node
      // visited and not just those printed.
      passed += pass;
      ++total;
      if (bits & out_list) {
        if (!pass) continue;
        out.print("Link %3d, Node %3d", i, j);
        if (bits & out_values)
          out.print(":  %14.6lf\n", v);
        else
          out.print("\n");
      } else if (bits & (out_results | out_values)) {
        out.print(pass ? "[T, %6.4lf]" : "[F, %6.4lf]", v);
      } else {
        out.print(pass ? "T" : "F");
      }
    }
    if (bits & out_links) out.print("\n");
  }
  if (bits & out_results)
    out.print("====> %d out of %d nodes passed the logic test.\n", passed, total);
}

void st1d_logical_OP::bind_array(const double *array, int num_links, const int *nodes_per_link,
                                 int row_stride, const double *time, const char *name) {
  // The pointers are kept, not the data: the arrays must outlive this object, and each later test
  // sees their contents at that time.
  values = array;
  links = num_links;
  nodes = nodes_per_link;
  stride = row_stride;
  model_time = time;
  array_name = name != nullptr ? name : "";
  const std::size_t grow = static_cast<std::size_t>(num_links + 1) * row_stride;
  result.resize(result.size() + grow, 0);
}

void st2d_logical_OP::bind_array(double *const *array, int num_links, const int *nodes_per_link,
                                 int dim, const double *time, const char *name) {
  values = array;
  links = num_links;
  nodes = nodes_per_link;
  node_dim = dim;
  model_time = time;
  array_name = name != nullptr ? name : "";
  // One extra column per node row leaves room for links counted from 1. With dim 3 and 4 links
  // there are 15 entries, and node 2, link 4 falls on the last, 2 * 5 + 4 = 14.
  const std::size_t size = static_cast<std::size_t>(dim) * (num_links + 1);
  result.assign(size, 0);
  work.assign(size, 0.0);
}

void st2d_logical_OP::set_modifier(int code, double *const *second_array) {
  modifier = code;
  second = second_array;
}

double st2d_logical_OP::modified_value(int link, int node) {
  const double v = values[node][link];
  double m = v;
  // Without a second array, or with a code not listed here, the value passes through unchanged.
  if (second != nullptr) {
    const double w = second[node][link];
    switch (modifier) {
      case modifier_add:
        m = v + w;
        break;
      case modifier_subtract:
        m = v - w;
        break;
      case modifier_multiply:
        m = v * w;
        break;
      case modifier_divide:
        m = w == 0.0 ? divide_by_zero_value : v / w;
        break;
      default:
        break;
    }
  }
  // Same layout as the result array sized in bind_array: rows by node, links + 1 entries each.
  work[node * (links + 1) + link] = m;
  return m;
}

// Analyzers and their logical tests (folder-private): the comparison family
// logical_OP over stream link/node arrays, and the analyzer family that
// selects an array, fires at run events and reports.
#pragma once

#include <string>
#include <vector>

#include "calibration/calibration.h"

// Modifiers of a two-dimensional test: the value combined with a second array.
constexpr int modifier_add = 5;
constexpr int modifier_subtract = 6;
constexpr int modifier_multiply = 7;
constexpr int modifier_divide = 8;
constexpr int modifier_none = 9;

// Output bits of a report.
constexpr int out_list = 1;      // list the passing nodes
constexpr int out_links = 2;     // one line per link
constexpr int out_console = 4;   // to the console
constexpr int out_file = 8;      // to the analyzer's file
constexpr int out_results = 16;  // results mode with the pass count
constexpr int out_values = 32;   // with the values

// One comparison of every node of a stream array with a threshold; the tests
// give whether any node passed.
class logical_OP {
 public:
  virtual ~logical_OP() = default;
  virtual bool test_lt(double threshold) { return run_test(0, threshold); }
  virtual bool test_le(double threshold) { return run_test(1, threshold); }
  virtual bool test_gt(double threshold) { return run_test(2, threshold); }
  virtual bool test_ge(double threshold) { return run_test(3, threshold); }
  virtual bool test_eq(double threshold) { return run_test(4, threshold); }
  virtual void report(int output_bits, int event_code, guarded_file *file) {
    write_report(output_bits, event_code, file);
  }

  const double *model_time = nullptr;  // Julian date of the run
  double stamp = 0.0;                  // model time of the last test
  char label[64] = {};                 // comparison and threshold of the last test
  std::string array_name;              // the analyzer's quantity token
  int links = 0;
  const int *nodes = nullptr;  // nodes per link 1..links

 protected:
  // Node count of link i within the bound table rows.
  int node_count(int i, int rows) const;
  // Runs one comparison over every node; `kind` 0 <, 1 <=, 2 >, 3 >=, 4 ==.
  bool run_test(int kind, double threshold);
  virtual bool bound() const = 0;
  virtual int node_rows() const = 0;  // nodes a link may hold in the bound rows
  virtual double value_of(int link, int node) = 0;
  virtual unsigned char &result_of(int link, int node) = 0;
  // The value a report prints for a node.
  virtual double shown_value(int link, int node) const = 0;
  void write_report(int output_bits, int event_code, guarded_file *file);
};

// Test of a flat array: value of link i and node j at i x stride + j.
class st1d_logical_OP : public logical_OP {
 public:
  void bind_array(const double *values, int num_links, const int *nodes_per_link, int row_stride,
                  const double *time, const char *name);

  int stride = 0;
  const double *values = nullptr;
  std::vector<unsigned char> result;

 protected:
  bool bound() const override { return values != nullptr; }
  int node_rows() const override { return stride - 1; }
  double value_of(int link, int node) override { return values[link * stride + node]; }
  unsigned char &result_of(int link, int node) override { return result[link * stride + node]; }
  double shown_value(int link, int node) const override { return values[link * stride + node]; }
};

// Test of a [node][link] array, optionally combined with a second array.
class st2d_logical_OP : public logical_OP {
 public:
  void bind_array(double *const *values, int num_links, const int *nodes_per_link, int node_dim,
                  const double *time, const char *name);
  void set_modifier(int code, double *const *second_array);
  // The value after the modifier, kept in the work array for the report.
  double modified_value(int link, int node);

  double *const *values = nullptr;
  double *const *second = nullptr;
  int modifier = modifier_none;
  int node_dim = 0;
  std::vector<unsigned char> result;  // [node][link] at node x (links + 1) + link
  std::vector<double> work;           // modified values, same layout

 protected:
  bool bound() const override { return values != nullptr; }
  int node_rows() const override { return node_dim - 1; }
  double value_of(int link, int node) override { return modified_value(link, node); }
  unsigned char &result_of(int link, int node) override {
    return result[node * (links + 1) + link];
  }
  double shown_value(int link, int node) const override { return work[node * (links + 1) + link]; }
};

// An analyzer watches one stream array and reports its test at run events.
struct analyzer {
  virtual ~analyzer();
  virtual void check_event(int event_code);
  virtual void evaluate(int event_code);
  // Reads the definition after the kind; false when the array selection failed.
  virtual bool read_definition(model_state &state, char *line);
  virtual bool create_test(model_state &state, const char *quantity) = 0;
  virtual void open_output();
  virtual void close_output();
  virtual bool select_array(const char *quantity, model_state &state) = 0;

  int triggers = 0;     // 1 timer, 2 event start, 4 event end, 8 set-up done, 16 normal end,
                        // 32 end on an error
  int output_bits = 0;  // out_* bits
  unsigned char flag = 0;
  analyzer *next = nullptr;  // next analyzer of the run's list
  int op_code = 9;           // analyzer_op_code of the comparison
  double threshold = 0.0;
  guarded_file output;
  char output_name[file_name_size] = {};
  const double *model_time = nullptr;  // sim_time of the run
  double last_time = 0.0;              // model time of the last timed evaluation
  double next_time = 0.0;              // next due time, Julian date
  double interval = 0.0;               // days
  logical_OP *test = nullptr;          // owned
};

struct stanalyzer_1dst : analyzer {
  bool create_test(model_state &state, const char *quantity) override;
  bool select_array(const char *quantity, model_state &state) override;

  st1d_logical_OP *test1d = nullptr;  // the test, while being bound
  const double *selected = nullptr;
};

struct stanalyzer_2dst : analyzer {
  bool create_test(model_state &state, const char *quantity) override;
  bool select_array(const char *quantity, model_state &state) override;

  st2d_logical_OP *test2d = nullptr;  // created before the selection, which may set its modifier
  double *const *selected = nullptr;
};

// Kind of the line's first token, which is removed: "2DG" 0, "1DS" 1, "2DS" 2,
// "VQT_OV" 3, "VQT_ST" 4, "VQT_SL" 5, else -1.
int analyzer_kind_code(char *line);
// "<=" 3, ">=" 4, "==" 2, "<" 0, ">" 1, "+" 5, "-" 6, "*" 7, "\" 8, else 9.
int analyzer_op_code(const char *token);

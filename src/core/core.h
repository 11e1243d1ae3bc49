// Core services of the run frame, shared by every subsystem: the error record
// and its numbered messages, the guarded file and the file-name rules, text
// lines and tokens, Julian dates and the console print, the one-based
// allocators, replacement parameters, named time series and elevation series,
// and the guarded arrays.
#pragma once

#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

// ---------------------------------------------------------------- errors ----

struct error_record {
  int code;         // pending code: 0 none, 1..136 numbered, 4000 already explained
  int error_flag;   // set once a fatal error has been reported
  int ival1;        // first number some messages print
  int ival2;        // second number some messages print
  char what[60];    // kind text (role of the file or thing that failed)
  char name[1024];  // name text (file, table or series that failed)
};

extern error_record global_error;  // the one error record of the process
extern std::FILE **error_log;      // stream slot of the run's summary file, or null

constexpr int error_explained = 4000;  // code whose explanation is already printed
constexpr int last_message_code = 136;

// Prints and clears the pending code of `record` (always global_error).
void report_error(error_record &record);
// Writes `text` unchanged to stdout and, when set and open, to *log.
void print_error_text(std::FILE **log, const char *text);
// Stores the message values and sets the code. The texts are copied bounded (a
// longer text is cut to its field); a null text leaves its field as it was.
void raise_error(int code, const char *what = nullptr, const char *name = nullptr, int ival1 = 0,
                 int ival2 = 0);
// Prints a formatted explanation to the console and the summary file, sets
// code 4000 and reports it at once.
void raise_explained(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Prints a formatted text to the console and, once it is open, to the
// summary file (no error code).
void echo_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The message text of a code, with {what}, {name}, {ival1} and {ival2} where
// the record's fields are printed (empty for codes without a message).
const char *error_message_template(int code);
// A warning is printed and leaves the error flag as it was.
bool is_warning_code(int code);

// Warnings of the current run, kept for the summary's list of warnings: each
// text once, with the times it was given. run_model empties the list at the
// start of every run.
struct run_warning {
  std::string key;   // what makes two warnings one entry: the text, or a kind
  std::string text;  // the first given, as printed, without the blank lines around it
  int count;         // times it was given in the run
  bool varied;       // the texts counted under the key were not all the same
};
// Keeps `text` (a warning already printed) for the summary.
void note_run_warning(const char *text);
// As note_run_warning, counting every warning of the same `kind` (a cell,
// node or step given in the text) as one entry, shown by its first text.
void note_run_warning_as(const char *kind, const char *text);
const std::vector<run_warning> &run_warnings();
// Warnings given beyond the ones the list keeps.
int run_warnings_dropped();
void clear_run_warnings();
// Prints a formatted warning to the console and keeps it for the summary.
void warn_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
// As warn_printf, and to the summary file too once it is open.
void warn_echo(const char *format, ...) __attribute__((format(printf, 1, 2)));
// As warn_printf and warn_echo, kept under `kind` (see note_run_warning_as).
void warn_printf_as(const char *kind, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
void warn_echo_as(const char *kind, const char *format, ...) __attribute__((format(printf, 2, 3)));

// ---------------------------------------------------------- guarded file ----

constexpr int file_name_size = 1024;

// The one file object of the program. Owns its stream; not copyable.
class guarded_file {
 public:
  std::FILE *file = nullptr;         // the open stream; null while closed
  std::FILE *shadow_file = nullptr;  // copy of `file`; a difference means corruption
  char name[file_name_size] = {};    // resolved name actually opened
  char mode[5] = {};                 // open mode

  guarded_file() = default;
  guarded_file(const guarded_file &) = delete;
  guarded_file &operator=(const guarded_file &) = delete;
  ~guarded_file();

  bool open(const char *path, const char *mode);
  void close();
  bool is_open() const { return file != nullptr; }
  // Hands the stream to `other` (closing what it held); this object ends closed.
  void move_to(guarded_file &other);
};

// ------------------------------------------ file names and output folder ----

extern int numbered_output;               // prefix output names with the run number
extern int output_run_number;             // run number of the prefix
extern char output_dir[file_name_size];   // output folder, ends in '/' once set
extern int output_dir_set;                // output folder has been given
extern char project_dir[file_name_size];  // project folder, ends in '/' once set

// Folder settings: backslashes become '/', a drive letter is dropped and '/' is
// appended. False (setting unchanged) when the folder does not fit; an empty
// text leaves the project folder as it was and clears the output folder.
bool set_output_directory(const char *folder);
bool set_project_directory(const char *text);
// Resolved name (`out`, file_name_size) under which `name` opens with `mode`.
// False with `out` empty when the name does not fit after prefixing and joining;
// false with the last candidate in `out` when no candidate opens.
bool make_output_filename(const char *name, const char *mode, char *out);
// First candidate path that opens with `mode`; same results as above.
bool resolve_file_path(const char *project_folder, const char *output_folder, const char *name,
                       const char *mode, bool writing, char *out);
// Output folder relative to the project folder, created when missing.
void make_output_subdirectory(const char *output_folder, char *out);
// Clears the folder and numbering settings (process start state).
void reset_file_name_settings();

// ------------------------------------------------------- lines and tokens ----

constexpr int line_buffer_size = 25000;  // standard line buffer, terminator included
constexpr int token_size = 1024;         // token buffer, terminator included

int read_line(char *buffer, guarded_file &file, int size);
int read_chan_line(char *buffer, guarded_file &file);
int next_token(char *text, char *token);
int next_double(char *text, double *value);
int next_int(char *text, int *value);
int drop_prefix(char *text, int n);
char *skip_field(char *text);
bool card_matches(const char *a, const char *b);
// Drops a trailing newline and carriage return in place.
void chomp_line(char *text);
// Reads one line of any length without substitution into `out`, the line end
// and a carriage return cut; false at the end of the file.
bool read_whole_line(std::FILE *f, std::string &out);

// Strict numbers. A token is a number only when all of it is one decimal
// number (no hexadecimal, "nan" or "inf"), finite and within
// +-max_input_magnitude, which no quantity of any input reaches; an int is
// such a number that is whole and within the int range ("480.0" counts).
constexpr double max_input_magnitude = 1e30;
// Elevations (ground, channel beds, water surfaces, structure crests) lie
// within this distance of sea level, m: nothing on Earth is farther.
constexpr double max_elevation = 100000.0;
bool real_token(const char *token, double *value);
bool int_token(const char *token, int *value);
// The strict forms of next_double and next_int: 1 with the value, 0 when no
// token is left, -1 when the next token is no such number; the token is cut
// from `text` in both other cases and, when `bad` is given (token_size), the
// token that is not a number is copied into it.
int next_real(char *text, double *value, char *bad = nullptr);
int next_whole(char *text, int *value, char *bad = nullptr);
// The next white-space separated word of a stream as a strict number: 1 with
// the value, 0 at the end of the file, -1 when the word (consumed, copied to
// `bad` of token_size when given) is no such number.
int scan_real(std::FILE *f, double *value, char *bad = nullptr);
int scan_whole(std::FILE *f, int *value, char *bad = nullptr);
// Lines from the stream position to the end of the file (a last line without
// its line end counts); the position is kept. A count read from a file that
// asks for more entries than this, one a line, cannot be right.
long lines_left(std::FILE *f);
// Bytes from the stream position to the end of the file; the position is
// kept. A grid of n values takes at least 2n - 1 of them (a character and a
// separator each), so a header whose grid the file cannot hold is refused
// before the grid is allocated.
long bytes_left(std::FILE *f);
// Skips the white space at the stream position (as a format's "\n" does).
void skip_space(std::FILE *f);
inline int scan_number(std::FILE *f, int *value) {
  return scan_whole(f, value);
}
inline int scan_number(std::FILE *f, double *value) {
  return scan_real(f, value);
}
// The strict form of fscanf with "%d" and "%lf" fields: reads the words of the
// stream into the ints and doubles given, in order; gives how many were read
// before the end of the file or the first word that is no such number.
template <typename... T>
int scan_numbers(std::FILE *f, T *...out) {
  int read = 0;
  bool going = true;
  auto one = [&](auto *p) {
    going = going && scan_number(f, p) == 1;
    if (going) read++;
  };
  (one(out), ...);
  return read;
}

// ------------------------------------------------- dates and console print ----

double julian_date(int year, int month, int day, int hour, int minute, double seconds);
void calendar_date(double jd, int *year, int *month, int *day, int *hour, int *minute,
                   double *seconds);

extern bool super_quiet_flag;  // "super_quiet" card: console reports silenced
int msg_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));

// ---------------------------------------------------- one-based allocators ----

double **alloc_matrix(int n, int m);
int **alloc_int_matrix(int n, int m);
char **alloc_char_matrix(int n, int m);
double ***alloc_cube(int a, int b, int c);
int ***alloc_int_cube4(int n, int three, int m);

void alloc_vector_named(double **out, int n, const char *name);
void alloc_ivector_named(int **out, int n, const char *name);
void alloc_matrix_named(int n, int m, double ***out, const char *name);
// Zeroed matrix and vector whose rows (and slot 0) start on a 64-byte cache
// line, the rows padded to whole lines: for tables that threads write in
// blocks of columns. Freed by free_matrix and free_vector.
void alloc_line_matrix_named(int n, int m, double ***out, const char *name);
void alloc_line_vector_named(double **out, int n, const char *name);
void alloc_int_matrix_named(int ***out, int n, int m, const char *name);
void alloc_char_matrix_named(int n, int m, char ***out, const char *name);
void alloc_cube_named(int a, int b, int c, double ****out, const char *name);
void alloc_lake_search(int n, int three, int m, int ****out);
void alloc_stream_pointsource(double ***out, int n, int m);
void alloc_stream_pumps(double ***out, int n, int m);

void fill_matrix(double **matrix, int n, int m, double value);
void fill_cube(double ***cube, int a, int b, int c, double value);
void free_matrix(double ***matrix);
void free_matrix(int ***matrix);
void free_matrix(char ***matrix);
void free_cube(double ****cube);
void free_cube(int ****cube);
void free_vector(double **vector);
void free_vector(int **vector);

// -------------------------------------------------- replacement parameters ----

struct replace_entry {
  char key[28];          // the key with its brackets, e.g. [SOIL_K]
  int key_length;        // characters of the key, brackets included
  char format[12];       // print format of the value
  int value_type;        // 0 int, 1 double, 2 text, -1 not yet known
  double double_value;   // value when the type is 1
  int int_value;         // value when the type is 0
  char text_value[250];  // value when the type is 2
  unsigned char used;    // replaced since the values were read
  replace_entry *next;   // next entry, file order
};

extern replace_entry *replace_list;  // head of the list
extern int replace_on;               // once set, stays set for the process
extern int replace_count;            // replacements since the values were read
extern int replace_line_index;       // zero-based line of the value file

int read_replace_params(const char *path);
int parse_replace_line(const char *line);
int read_replace_values(const char *path);
int match_replace_pair(char *line, int position, int *length, int size);
// Substitutes every key of `line` (buffer of `size`), keys inside inserted
// values too; -1 when it would not fit, -2 when a value cannot be expanded
// (a key that would expand into itself, reported through the error record).
int replace_pairs_in_line(char *line, int size);
void print_replace_values(guarded_file &file, int quiet);
void print_replace_usage(guarded_file &file, int quiet);
void free_replace_list();

// ------------------------------------------------------ named time series ----

struct time_series {
  double *times;      // Julian dates (offsets in days while relative and unshifted)
  double *values;     // values at those times
  int relative;       // 1 when the file said RELATIVE
  time_series *next;  // next series of time_series_list
  char name[150];     // trimmed name
  int count;          // rows
  int cursor;         // interval last used by ts_value
};

struct ts_index_entry {
  int index;
  time_series *series;
  ts_index_entry *next;
};

extern time_series *time_series_list;
extern ts_index_entry *ts_index_list;

constexpr double relative_time_zero = 1721028.5;  // julian_date of 0-0-0 00:00

time_series *ts_new();
// Pushes a new entry at the head of ts_index_list (freed by ts_index_free_all).
ts_index_entry *ts_index_add(int index, time_series *series);
// Frees every series and, since its entries point into them, ts_index_list.
void ts_free_all();
void ts_index_free_all();
int ts_keyword(const char *line);
// Reads every series of a file; -1 after a reported error in the file.
int read_time_series_file(const char *path);
int ts_read_next(guarded_file &file);
time_series *ts_find(const char *name);
double ts_value(double t, time_series *series);
double ts_value_by_index(int index, double t);
time_series *ts_read_columns(guarded_file &file, int n, char *name);
// Adds `start` to every time of every relative series.
void ts_shift_relative(double start);

// ------------------------------------------------------- elevation series ----

struct elev_series {
  double *x;          // abscissae, increasing
  double *y;          // values at those abscissae
  elev_series *next;  // next series of elev_series_list
  char name[150];
  int count;
};

extern elev_series *elev_series_list;

elev_series *es_new();
void es_free_all();
int read_elev_series_file(const char *path);
int es_read_next(guarded_file &file);
elev_series *es_find(const char *name);
double es_value(double x, elev_series *series);
double es_step_value(double x, elev_series *series);

// -------------------------------------------------------------- numerics ----

// x^(-1/3) for a normal x > 0 without a division: a guess from the high
// word of its bits (within 3.5 percent) and two steps of the third-order
// series of (1 - r)^(-1/3), r = 1 - x y^3, to about 3e-16 relative. The
// Manning laws take a cube root in every face and node of every step; pow or
// a division there would stall the loops. For 0 and subnormal x it is
// finite (about 1e103), so x * x * inverse_cube_root(x) is 0 there, as pow
// gives.
inline double inverse_cube_root(double x) {
  // The high word over three in doubles, exactly, so that a loop keeps each
  // value in its 64-bit lane (a 32-bit division packs the lanes and unpacks
  // them): the word as a double by way of 2^52's mantissa, then word / 3 -
  // 1/3 rounded to the nearest integer by way of 1.5 * 2^52's, which is the
  // integer quotient as the roundings stay below 1e-6.
  const std::uint64_t high = std::bit_cast<std::uint64_t>(x) >> 32;
  const double h = std::bit_cast<double>(0x4330000000000000ULL | high) - 0x1p52;
  const std::uint64_t third =
      std::bit_cast<std::uint64_t>((h * (1.0 / 3.0) - (1.0 / 3.0)) + 0x1.8p52) -
      0x4338000000000000ULL;
  double y = std::bit_cast<double>((0x553ef0ffULL - third) << 32);
  for (int k = 0; k < 2; ++k) {
    const double r = 1.0 - x * y * (y * y);
    y += (y * r) * ((1.0 / 3.0) + r * ((2.0 / 9.0) + r * (14.0 / 81.0)));
  }
  return y;
}

// Smallest x the guess above serves; below it (and for x <= 0) pow is used.
constexpr double cube_root_floor = 1e-300;

// x^(2/3) and x^(5/3), as pow gives them for x < cube_root_floor.
inline double pow_two_thirds(double x) {
  if (!(x >= cube_root_floor)) return std::pow(x, 2.0 / 3.0);
  return x * inverse_cube_root(x);
}
inline double pow_five_thirds(double x) {
  if (!(x >= cube_root_floor)) return std::pow(x, 5.0 / 3.0);
  return x * x * inverse_cube_root(x);
}

// ln x within one unit in the last place, in plain operations that a loop
// can take for several cells at once (the library's log is a call, one value
// at a time), with the same bits in every instruction set. x = 2^k m with m
// in [sqrt(1/2), sqrt(2)), and ln m = f - f^2 / 2 + s (f^2 / 2 + R(s^2)),
// f = m - 1, s = f / (2 + f), R the classic minimax polynomial of
// ln((1 + s) / (1 - s)) - 2 s. A subnormal x is first scaled by 2^54.
// 0 gives -inf, a negative x or NaN gives NaN, inf gives inf.
inline double natural_log(double x) {
  constexpr double least_normal = 0x1p-1022;
  const bool tiny = x < least_normal;
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(tiny ? x * 0x1p54 : x);
  // 1 where m would be sqrt(2) or more in [1, 2): then m is halved.
  const std::uint64_t up = ((((bits >> 32) & 0xfffffU) + 0x95f64U) >> 20) & 1U;
  const double f =
      std::bit_cast<double>((bits & 0xfffffffffffffULL) | ((0x3ffULL ^ up) << 52)) - 1.0;
  // The exponent as a double by way of 2^52's mantissa, exactly.
  const std::uint64_t biased = ((bits >> 52) & 0x7ffU) + up;
  const double k = (std::bit_cast<double>(0x4330000000000000ULL | biased) - 0x1p52) -
                   (tiny ? 1023.0 + 54.0 : 1023.0);
  const double s = f / (2.0 + f);
  const double z = s * s;
  const double w = z * z;
  // R(z) = c1 z + c2 z^2 + ... + c7 z^7, split into its odd and even powers.
  constexpr double c1 = 6.666666666666735130e-01, c2 = 3.999999999940941908e-01;
  constexpr double c3 = 2.857142874366239149e-01, c4 = 2.222219843214978396e-01;
  constexpr double c5 = 1.818357216161805012e-01, c6 = 1.531383769920937332e-01;
  constexpr double c7 = 1.479819860511658591e-01;
  const double even = w * (c2 + w * (c4 + w * c6));
  const double odd = z * (c1 + w * (c3 + w * (c5 + w * c7)));
  const double half_f2 = 0.5 * f * f;
  constexpr double ln2_high = 6.93147180369123816490e-01;  // ln 2 to 32 bits, k ln2_high exact
  constexpr double ln2_low = 1.90821492927058770002e-10;
  double y = k * ln2_high - ((half_f2 - (s * (half_f2 + (odd + even)) + k * ln2_low)) - f);
  y = x > 0.0 ? y : (x == 0.0 ? -HUGE_VAL : std::numeric_limits<double>::quiet_NaN());
  y = x == HUGE_VAL ? x : y;
  return x != x ? x : y;
}

// a where take, else b, chosen by the bits: a loop reads both in every lane.
// A plain choice lets the compiler read only the one it keeps, which is a
// read under a mask, or no lanes at all where the processor has no such
// read; it also turns a choice between a new and a kept value into a store
// under a mask.
[[gnu::always_inline]] inline double choose_bits(bool take, double a, double b) {
  const std::uint64_t pick = -static_cast<std::uint64_t>(take);
  return std::bit_cast<double>((std::bit_cast<std::uint64_t>(a) & pick) |
                               (std::bit_cast<std::uint64_t>(b) & ~pick));
}

// Sets an entry to 0 where it does not hold 0 already: the lines of an array
// that stays 0 are then only read, never written back.
inline void clear_entry(double *a, int i) {
  if (std::bit_cast<std::uint64_t>(a[i]) != 0) a[i] = 0.0;
}

// p itself, where the compiler can no longer see that it is p. A loop whose
// every lane stores, a lane with nothing to change its own old value read
// through p, stores through this one: the compiler would otherwise turn the
// stores back into stores under a mask, which some processors take slowly.
template <class value_type>
[[gnu::always_inline]] inline value_type *plain_stores(value_type *p) {
  asm("" : "+r"(p));
  return p;
}

// Instruction sets of the loops that have forms for wider instructions than
// the build's: one body compiled under [[gnu::target]] clones, the same
// operations in the same order in each (the build turns contraction off),
// so every form gives the same values.
enum class instruction_set { base, avx2, avx512 };
// The widest form those loops take: the processor has it, the build does
// not use it everywhere already, and the tests have not turned it off.
instruction_set wide_instructions();
// Tests: the loops with wider forms take their base form even where the
// processor has wider instructions, so the forms can be compared.
inline bool base_instructions_only = false;
// Tests: where the processor has AVX-512, those loops take their AVX2 form.
inline bool avx2_instructions_only = false;
// The wider forms of a loop that a file builds: a form that the build
// already takes everywhere is not cloned, and stands as a null form.
#if defined(__x86_64__) && !defined(__AVX2__)
#define TOLVA_AVX2_FORM(form) form
#else
#define TOLVA_AVX2_FORM(form) nullptr
#endif
#if defined(__x86_64__) && !defined(__AVX512F__)
#define TOLVA_AVX512_FORM(form) form
#else
#define TOLVA_AVX512_FORM(form) nullptr
#endif
// The widest of a loop's forms that wide_instructions() allows; a null form
// gives way to the next narrower one, down to the base form.
template <class form_type>
form_type widest_form(form_type base, std::type_identity_t<form_type> avx2,
                      std::type_identity_t<form_type> avx512) {
  switch (wide_instructions()) {
    case instruction_set::avx512:
      if (avx512 != nullptr) return avx512;
      [[fallthrough]];
    case instruction_set::avx2:
      if (avx2 != nullptr) return avx2;
      [[fallthrough]];
    default:
      return base;
  }
}

// ------------------------------------------------------------- run frame ----

constexpr double tolva_version = 5.7;       // version number
constexpr char tolva_version_letter = 'a';  // letter after the version number

// Process and thread context of the program; one instance, built before main.
struct run_control {
  int process_index;            // index of this process; process 0 prints
  int thread_count;             // threads of the parallel loops
  int group_index;              // index within a group of sampling processes
  int partition_process_count;  // processes that share the grid
  int sampling_process_count;   // processes that share the calibration samples
  int results_merge_off;        // per-process calibration results are not merged
  int step_limit;               // time steps a run may take before it ends; 0 no limit
  double time_limit;            // model seconds after which a run ends; 0 no limit
};

extern run_control global_run_control;
// Process start state: thread count = processors, capped by the
// environment's allowance, one process of index 0.
void run_control_init();
// The thread allowance of OMP_NUM_THREADS (its first number), or 0 when the
// variable is unset or holds no positive whole number.
int environment_thread_allowance();

extern int pause_flag;          // "pause" card seen in this process
extern unsigned char web_mode;  // running as a web form program
extern int last_run_failed;     // the last run_model ended on an error
extern int days_per_month[13];  // days of months 1..12; the clock sets February for its year

// Waits for one character only when standard input is a terminal.
void wait_for_key();

// Threads of the parallel loops. Waiting threads of the OpenMP runtime spin
// for milliseconds by default; on a machine that other work keeps busy the
// spinning threads take the cores from the ones that still work, and a run
// gets many times slower than on one thread, while threads that sleep at
// once pay a wake-up at every loop. Unless the environment names a wait
// policy (OMP_WAIT_POLICY, GOMP_SPINCOUNT or KMP_BLOCKTIME), the program
// starts itself again with the setting wait_setting_for gives for the other
// processes running at its start, and KMP_BLOCKTIME=0 (the LLVM runtime's
// threads sleep at once); the runtime reads them only when it is loaded.
// Returns only when no new start was made.
void adopt_wait_policy(char **argv);
// Processes the system runs now, this one included, from the procs_running
// line of a file in the form of /proc/stat; -1 when it cannot be read.
int running_processes(const char *stat_path);
// The environment variable and value of the wait policy for a machine on
// which `others` other processes run (-1: not known): on an idle machine
// (at most one other) GOMP_SPINCOUNT=10000, so the GNU runtime's waiting
// threads poll about a third of a millisecond before they sleep; otherwise
// OMP_WAIT_POLICY=PASSIVE, so they sleep at once.
struct wait_setting {
  const char *name;
  const char *value;
};
wait_setting wait_setting_for(int others);
// Threads for a loop of `items` units of which each thread should get at
// least `min_per_thread`: from 1 up to the thread count of the run.
int loop_threads(long items, long min_per_thread);
// Least work per thread that every loop_threads call uses instead of its
// own when above 0; tests set it to run small grids on several threads.
extern long loop_grain_override;

// Runs range(first, last, part) over cells 1..n in blocks [first, last] of a
// fixed size (at most 1024 blocks) that go to the threads as they come free;
// `part` is the totals of the block, a value-built T that range adds to. The
// blocks' totals are combined in block order with T::add(later), so the
// totals do not depend on the thread count or on which thread took which
// block. Each thread gets at least min_per_thread cells.
template <class totals, class range_fn>
totals over_cell_ranges(int n, long min_per_thread, const range_fn &range) {
  constexpr int max_blocks = 1024;
  constexpr int min_block = 1024;
  const int size = n / max_blocks + 1 > min_block ? n / max_blocks + 1 : min_block;
  const int blocks = n < 1 ? 0 : (n + size - 1) / size;
  totals parts[max_blocks];
  // clang-format off
#pragma omp parallel for schedule(dynamic, 1) default(none) shared(range, parts) \
    firstprivate(n, size, blocks) num_threads(loop_threads(n, min_per_thread))
  // clang-format on
  for (int b = 0; b < blocks; ++b) {
    totals part{};
    range(b * size + 1, n < (b + 1) * size ? n : (b + 1) * size, part);
    parts[b] = part;
  }
  totals all{};
  for (int b = 0; b < blocks; ++b) all.add(parts[b]);
  return all;
}

// over_cell_ranges with cell(i, part) for every cell of each block in turn.
template <class totals, class cell_fn>
totals over_cell_blocks(int n, long min_per_thread, const cell_fn &cell) {
  return over_cell_ranges<totals>(n, min_per_thread, [&cell](int first, int last, totals &part) {
    for (int i = first; i <= last; ++i) cell(i, part);
  });
}

// Simulated peaks and volumes of every event at every hydrograph location,
// for a calibrating caller.
struct calib_results {
  int num_values;            // values per location: events of the run
  int num_locations;         // the outlet plus the hydrograph locations
  double *peak_series;       // peak of event e at location j: (e - 1) * num_locations + 1 + j
  double *volume_series;     // event volume, same indexing
  double *location_peaks;    // current event's peak per location 1.., -999.99 until filled
  double *location_volumes;  // current event's volume per location 1.., -999.99 until filled
};

// ------------------------------------------------------- bounded copies ----

// Copies at most size - 1 characters and terminates; false when `src` was cut.
bool copy_text(char *dst, std::size_t size, const char *src);
template <std::size_t N>
bool copy_text(char (&dst)[N], const char *src) {
  return copy_text(dst, N, src);
}

#include "core/guarded_array.h"  // IWYU pragma: export

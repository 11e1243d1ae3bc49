// The one error record of the process and its reporter: global_error,
// error_log, report_error, print_error_text, raise_error, raise_explained, echo_printf and
// is_warning_code, and the run's warning list (note_run_warning,
// note_run_warning_as, run_warnings, warn_printf, warn_echo and their _as forms). Messages go to
// the console and, once the run's summary file is open, to that file as well.
#include "core/core.h"

#include <cstring>
#include <string>
#include <vector>

error_record global_error;
std::FILE **error_log = nullptr;

namespace {

struct field_mark {
  const char *mark;
  std::size_t length;
};
constexpr field_mark field_marks[] = {{"{what}", 6}, {"{name}", 6}, {"{ival1}", 7}, {"{ival2}", 7}};

// Appends one record field; the texts are read only within their arrays, since
// they hold whatever a raiser left there.
void append_field(std::string &out, const error_record &record, int field) {
  switch (field) {
    case 0:
      out.append(record.what, strnlen(record.what, sizeof(record.what)));
      break;
    case 1:
      out.append(record.name, strnlen(record.name, sizeof(record.name)));
      break;
    case 2:
      out += std::to_string(record.ival1);
      break;
    default:
      out += std::to_string(record.ival2);
      break;
  }
}

// The message of the record's code with its fields put in; the texts are
// inserted as they are, never read as a format.
std::string expand_message(const error_record &record) {
  std::string out;
  for (const char *p = error_message_template(record.code); *p != '\0';) {
    int field = -1;
    if (*p == '{') {
      for (int k = 0; k < 4 && field < 0; ++k)
        if (std::strncmp(p, field_marks[k].mark, field_marks[k].length) == 0) field = k;
    }
    if (field < 0) {
      out += *p++;
      continue;
    }
    append_field(out, record, field);
    p += field_marks[field].length;
  }
  return out;
}

}  // namespace

bool is_warning_code(int code) {
  switch (code) {
    case 14:
    case 16:
    case 17:
    case 39:
    case 41:
    case 55:
    case 95:
    case 96:
      return true;
    default:
      return false;
  }
}

void print_error_text(std::FILE **log, const char *text) {
  std::fputs(text, stdout);
  if (log != nullptr && *log != nullptr) std::fputs(text, *log);
}

void report_error(error_record &record) {
  if (record.code > 0) {
    print_error_text(error_log, "\n");
    // A warning leaves the flag as it was, so it cannot hide an earlier fatal report.
    if (!is_warning_code(record.code)) record.error_flag = 1;
    const std::string message = expand_message(record);
    if (!message.empty()) print_error_text(error_log, message.c_str());
    if (is_warning_code(record.code)) note_run_warning(message.c_str());
  }
  record.code = 0;
}

void raise_error(int code, const char *what, const char *name, int ival1, int ival2) {
  // An overlong text is cut to its field; the message then shows the cut text.
  if (what != nullptr) copy_text(global_error.what, what);
  if (name != nullptr) copy_text(global_error.name, name);
  global_error.ival1 = ival1;
  global_error.ival2 = ival2;
  global_error.code = code;
}

namespace {

std::string vformat(const char *format, std::va_list args) {
  std::va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  std::string text;
  if (length > 0) {
    text.resize(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    text.resize(static_cast<std::size_t>(length));
  }
  va_end(again);
  return text;
}

}  // namespace

void echo_printf(const char *format, ...) {
  std::va_list args;
  va_start(args, format);
  const std::string text = vformat(format, args);
  va_end(args);
  print_error_text(error_log, text.c_str());
}

void raise_explained(const char *format, ...) {
  std::va_list args;
  va_start(args, format);
  const std::string text = vformat(format, args);
  va_end(args);
  print_error_text(error_log, text.c_str());
  global_error.code = error_explained;
  report_error(global_error);
}

// ------------------------------------------------------- run warnings ----

namespace {

constexpr std::size_t most_kept_warnings = 200;  // distinct texts a run's list keeps

std::vector<run_warning> kept_warnings;
int dropped_warnings = 0;

// The text without the blank lines a message begins or ends with.
std::string trimmed(const char *text) {
  std::string t(text);
  const std::size_t first = t.find_first_not_of("\n \t");
  if (first == std::string::npos) return std::string();
  const std::size_t last = t.find_last_not_of("\n \t");
  return t.substr(first, last - first + 1);
}

}  // namespace

void note_run_warning_as(const char *kind, const char *text) {
  const std::string t = trimmed(text);
  if (t.empty()) return;
  const std::string key = kind != nullptr ? std::string(kind) : t;
  for (run_warning &w : kept_warnings)
    if (w.key == key) {
      ++w.count;
      if (w.text != t) w.varied = true;
      return;
    }
  if (kept_warnings.size() >= most_kept_warnings) {
    ++dropped_warnings;
    return;
  }
  kept_warnings.push_back({key, t, 1, false});
}

void note_run_warning(const char *text) {
  note_run_warning_as(nullptr, text);
}

const std::vector<run_warning> &run_warnings() {
  return kept_warnings;
}

int run_warnings_dropped() {
  return dropped_warnings;
}

void clear_run_warnings() {
  kept_warnings.clear();
  dropped_warnings = 0;
}

void warn_printf(const char *format, ...) {
  std::va_list args;
  va_start(args, format);
  const std::string text = vformat(format, args);
  va_end(args);
  std::fputs(text.c_str(), stdout);
  note_run_warning(text.c_str());
}

void warn_echo(const char *format, ...) {
  std::va_list args;
  va_start(args, format);
  const std::string text = vformat(format, args);
  va_end(args);
  print_error_text(error_log, text.c_str());
  note_run_warning(text.c_str());
}

void warn_printf_as(const char *kind, const char *format, ...) {
  std::va_list args;
  va_start(args, format);
  const std::string text = vformat(format, args);
  va_end(args);
  std::fputs(text.c_str(), stdout);
  note_run_warning_as(kind, text.c_str());
}

void warn_echo_as(const char *kind, const char *format, ...) {
  std::va_list args;
  va_start(args, format);
  const std::string text = vformat(format, args);
  va_end(args);
  print_error_text(error_log, text.c_str());
  note_run_warning_as(kind, text.c_str());
}

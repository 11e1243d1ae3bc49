// The instruction interpreter of the toolbox: apply_instruction_file reads a
// model output file by the instructions of one instruction file (line
// advances, markers, tabs, whitespace, free and fixed observations) into the
// observations' computed slot of a run type; read_model_outputs applies every
// instruction file and checks that each observation got its value.
// Exports: apply_instruction_file, read_model_outputs.
#include <cassert>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "calibration/toolbox.h"

namespace {

bool read_whole_file(std::FILE *f, std::string &out) {
  out.clear();
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
  return std::ferror(f) == 0;
}

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

bool is_number_char(char c) {
  return std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.' ||
         c == 'E' || c == 'e';
}

// The interpreter of one instruction file over one model output file.
class instruction_run {
 public:
  instruction_run(pest_control &control, const instruction_file_rec &rec, int run_type,
                  const std::string &instructions, const std::string &output)
      : control_(control), rec_(rec), run_type_(run_type), ins_(instructions), out_(output) {}

  // Interprets the instructions after the header line (`start`, line 2).
  bool run(std::size_t start, char marker) {
    ip_ = start;
    ins_line_ = 2;
    while (ip_ < ins_.size()) {
      const char c = ins_[ip_++];
      bool ok = true;
      if (c == '\n') {
        rest_of_line();
        ins_line_++;
      } else if (c == marker) {
        ok = search(marker);
      } else if (c == 'l' || c == 'L') {
        ok = line_advance();
      } else if (c == 't' || c == 'T') {
        ok = tab();
      } else if (c == 'w' || c == 'W') {
        ok = whitespace();
      } else if (c == '!') {
        ok = free_observation();
      } else if (c == '[') {
        ok = fixed_observation();
      } else if (c == '(') {
        std::printf(
            "Semi-fixed observations are currently not supported with the calibration "
            "toolbox.\n");
        std::printf("Modify the instruction file(s) accordingly and rerun the toolbox.\n");
        // The reading fails, as for any instruction it cannot follow: a reader
        // never ends the program itself.
        ok = false;
      }
      if (!ok) return false;
    }
    return true;
  }

 private:
  bool fail(const char *format, ...) __attribute__((format(printf, 2, 3))) {
    char detail[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(detail, sizeof detail, format, args);
    va_end(args);
    raise_explained("Error: instruction file %s, line %d, over the model output file %s: %s.\n",
                    rec_.instruction_file.c_str(), ins_line_, rec_.model_output_file.c_str(),
                    detail);
    return false;
  }

  // Instruction text up to `stop` on the current instruction line.
  bool text_to(char stop, std::string &out, const char *what) {
    const std::size_t end = ins_.find_first_of(std::string(1, stop) + "\n", ip_);
    if (end == std::string::npos || ins_[end] != stop) return fail("%s is not closed", what);
    out = ins_.substr(ip_, end - ip_);
    ip_ = end + 1;
    return true;
  }

  // A count after an instruction letter, up to a blank or the line end.
  bool count(int &n, const char *what) {
    const std::size_t start = ip_;
    while (ip_ < ins_.size() && !is_blank(ins_[ip_]) && ins_[ip_] != '\n' && ins_[ip_] != '\r')
      ip_++;
    const std::string digits = ins_.substr(start, ip_ - start);
    if (ip_ < ins_.size() && is_blank(ins_[ip_])) ip_++;
    char *end = nullptr;
    const long v = std::strtol(digits.c_str(), &end, 10);
    if (digits.empty() || *end != '\0' || v < 1 || v > 1000000000L)
      return fail("the %s count \"%s\" is not a whole number above 0", what, digits.c_str());
    n = static_cast<int>(v);
    return true;
  }

  void rest_of_line() {
    const std::size_t eol = out_.find('\n', op_);
    op_ = eol == std::string::npos ? out_.size() : eol + 1;
  }

  // The first line, from the rest of the current one on, that holds the text;
  // the reader stops just after it. The text holds no line end, so the first
  // occurrence in the output is the one in that line.
  bool search(char marker) {
    std::string text;
    if (!text_to(marker, text, "a marker")) return false;
    const std::size_t hit = op_ < out_.size() ? out_.find(text, op_) : std::string::npos;
    if (hit == std::string::npos) return fail("the marker text \"%s\" is not found", text.c_str());
    op_ = hit + text.size();
    return true;
  }

  // Reads n lines and steps back to the start of the last one read.
  bool line_advance() {
    int n = 0;
    if (!count(n, "line advance")) return false;
    std::size_t start = op_;
    for (int k = 0; k < n; k++) {
      if (op_ >= out_.size()) return fail("the output ends before the line advance l%d", n);
      start = op_;
      rest_of_line();
    }
    op_ = start;
    return true;
  }

  bool tab() {
    int n = 0;
    if (!count(n, "tab")) return false;
    if (op_ + n > out_.size()) return fail("the output ends before the tab t%d", n);
    op_ += n;
    return true;
  }

  // Past the next blank and the blanks after it.
  bool whitespace() {
    while (op_ < out_.size() && !is_blank(out_[op_])) op_++;
    if (op_ >= out_.size()) return fail("the output ends before the whitespace instruction");
    while (op_ < out_.size() && is_blank(out_[op_])) op_++;
    return true;
  }

  bool store(const std::string &name, double value) {
    pest_obs *target = nullptr;
    std::string lower = name, upper = name;
    for (char &ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (char &ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    for (int i = 1; i <= control_.num_obs && target == nullptr; i++) {
      const std::string &n = control_.obs[i].name;
      if (n == name || n == lower || n == upper) target = &control_.obs[i];
    }
    if (target == nullptr)
      return fail("the observation \"%s\" is not an observation of the control file", name.c_str());
    double pest_obs::*slot = run_type_ == 0   ? &pest_obs::computed_base
                             : run_type_ == 1 ? &pest_obs::computed_trial
                                              : &pest_obs::computed_second;
    target->*slot = value;
    target->times_read++;
    return true;
  }

  bool free_observation() {
    std::string name;
    if (!text_to('!', name, "an observation name")) return false;
    while (op_ < out_.size() && is_blank(out_[op_])) op_++;
    const std::size_t start = op_;
    while (op_ < out_.size() && is_number_char(out_[op_])) op_++;
    const std::string run = out_.substr(start, op_ - start);
    char *end = nullptr;
    const double value = std::strtod(run.c_str(), &end);
    if (run.empty() || *end != '\0' || !std::isfinite(value))
      return fail("no number for the observation \"%s\"", name.c_str());
    return store(name, value);
  }

  // [name]first:last: the first column counts from the reader's position and
  // the number is read in free format from there; the last column is not used.
  bool fixed_observation() {
    std::string name, first;
    if (!text_to(']', name, "an observation name")) return false;
    if (!text_to(':', first, "a column range")) return false;
    const std::size_t last_start = ip_;
    while (ip_ < ins_.size() && std::isdigit(static_cast<unsigned char>(ins_[ip_]))) ip_++;
    const bool has_last = ip_ > last_start;
    bool line_ended = ip_ >= ins_.size();
    if (ip_ < ins_.size()) {
      line_ended = ins_[ip_] == '\n';
      ip_++;  // the character after the last column
    }
    char *end = nullptr;
    const long column = std::strtol(first.c_str(), &end, 10);
    if (first.empty() || *end != '\0' || column < 1 || !has_last)
      return fail("the column range of observation \"%s\" is not two whole numbers", name.c_str());
    for (long k = 1; k < column; k++) {
      if (op_ >= out_.size() || out_[op_] == '\n')
        return fail("no number for the observation \"%s\"", name.c_str());
      op_++;
    }
    while (op_ < out_.size() && is_blank(out_[op_])) op_++;
    const std::size_t eol = out_.find('\n', op_);
    const std::string rest = out_.substr(op_, eol == std::string::npos ? eol : eol - op_);
    const double value = std::strtod(rest.c_str(), &end);
    if (end == rest.c_str() || !std::isfinite(value))
      return fail("no number for the observation \"%s\"", name.c_str());
    op_ += static_cast<std::size_t>(end - rest.c_str());
    while (op_ < out_.size() && (is_blank(out_[op_]) || out_[op_] == '\r')) op_++;
    // When this ended the instruction line, the next one starts on the next
    // output line, whatever the rest of this one holds.
    if (line_ended || (op_ < out_.size() && out_[op_] == '\n')) rest_of_line();
    if (!store(name, value)) return false;
    // Counted only now, so every message of this observation names its own line.
    if (line_ended) ins_line_++;
    return true;
  }

  pest_control &control_;
  const instruction_file_rec &rec_;
  int run_type_;
  const std::string &ins_;
  const std::string &out_;
  std::size_t ip_ = 0;  // position in the instructions
  int ins_line_ = 1;
  std::size_t op_ = 0;  // position in the model output
};

}  // namespace

int apply_instruction_file(pest_control &control, int number, int run_type,
                           toolbox_slots &instructions) {
  assert(run_type >= 0 && run_type <= 2 && "run type");
  const instruction_file_rec &rec = control.instructions[number];
  std::FILE *ins = instructions.file[number].get();
  std::string ins_text;
  std::rewind(ins);
  if (!read_whole_file(ins, ins_text)) {
    raise_explained("Error: the instruction file %s cannot be read.\n",
                    rec.instruction_file.c_str());
    return 1;
  }
  const std::size_t header_end = ins_text.find('\n');
  const std::string header = ins_text.substr(0, header_end);
  if (header.size() < 5 || (header[0] != 'p' && header[0] != 'j') || header[1] != 'i' ||
      header[2] != 'f') {
    raise_explained(
        "Error: %s is not a valid PEST instruction file (its first line is not "
        "\"pif\" and a marker).\n",
        rec.instruction_file.c_str());
    return 1;
  }
  std::FILE *out = std::fopen(rec.model_output_file.c_str(), "rb");
  if (out == nullptr) {
    raise_explained(
        "Error: the model output file %s read by the instruction file %s cannot be "
        "opened.\n",
        rec.model_output_file.c_str(), rec.instruction_file.c_str());
    return 1;
  }
  std::string out_text;
  const bool read_ok = read_whole_file(out, out_text);
  std::fclose(out);
  if (!read_ok) {
    raise_explained("Error: the model output file %s cannot be read.\n",
                    rec.model_output_file.c_str());
    return 1;
  }
  instruction_run interpreter(control, rec, run_type, ins_text, out_text);
  const std::size_t start = header_end == std::string::npos ? ins_text.size() : header_end + 1;
  return interpreter.run(start, header[4]) ? 0 : 1;
}

int read_model_outputs(pest_control &control, int run_type, toolbox_slots &instructions) {
  double pest_obs::*slot = run_type == 0   ? &pest_obs::computed_base
                           : run_type == 1 ? &pest_obs::computed_trial
                                           : &pest_obs::computed_second;
  // A value not read in this run is never taken from an earlier one.
  for (int i = 1; i <= control.num_obs; i++) {
    control.obs[i].times_read = 0;
    control.obs[i].*slot = std::numeric_limits<double>::quiet_NaN();
  }
  for (int k = 1; k <= control.num_instructions; k++)
    if (apply_instruction_file(control, k, run_type, instructions) != 0) return 1;
  for (int i = 1; i <= control.num_obs; i++) {
    if (control.obs[i].times_read == 0) {
      raise_explained("Error: the observation %s is read by no instruction file.\n",
                      control.obs[i].name.c_str());
      return 1;
    }
  }
  return 0;
}

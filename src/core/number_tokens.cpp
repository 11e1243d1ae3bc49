// Strict number tokens: real_token and int_token decide whether a whole token
// is a usable number; next_real and next_whole cut them from a line, and
// scan_real and scan_whole read them as words of a stream; skip_space,
// lines_left and bytes_left.
#include "core/core.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

bool is_separator(char c) {
  return c == ' ' || c == '\t' || c == ',' || c == '\n';
}

bool digits(const char *&p) {
  const char *start = p;
  while (std::isdigit(static_cast<unsigned char>(*p))) p++;
  return p != start;
}

// [sign] digits [. [digits]] | [sign] . digits, then [e|E [sign] digits], and
// nothing after: the decimal forms only.
bool decimal_form(const char *p) {
  if (*p == '+' || *p == '-') p++;
  bool mantissa = digits(p);
  if (*p == '.') {
    p++;
    mantissa = digits(p) || mantissa;
  }
  if (!mantissa) return false;
  if (*p == 'e' || *p == 'E') {
    p++;
    if (*p == '+' || *p == '-') p++;
    if (!digits(p)) return false;
  }
  return *p == '\0';
}

// Cuts the token at the front of `text` into `token`; the index past it and
// its separators, or -1 when only separators remain. A token too long for
// the buffer is no number, so cutting it keeps the answer.
int cut_number_token(char *text, char *token) {
  int i = 0;
  while (text[i] != '\0' && is_separator(text[i])) i++;
  if (text[i] == '\0') return -1;
  int j = i;
  while (text[j] != '\0' && !is_separator(text[j])) j++;
  const int n = j - i < token_size - 1 ? j - i : token_size - 1;
  std::memcpy(token, text + i, n);
  token[n] = '\0';
  while (text[j] != '\0' && is_separator(text[j])) j++;
  return j;
}

template <typename T, bool (*Parse)(const char *, T *)>
int next_number(char *text, T *value, char *bad) {
  *value = 0;
  char token[token_size];
  const int end = cut_number_token(text, token);
  if (end < 0) return 0;
  drop_prefix(text, end);
  if (Parse(token, value)) return 1;
  *value = 0;
  if (bad != nullptr) copy_text(bad, token_size, token);
  return -1;
}

template <typename T, bool (*Parse)(const char *, T *)>
int scan_number(std::FILE *f, T *value, char *bad) {
  char word[token_size];
  if (f == nullptr || std::fscanf(f, "%1023s", word) != 1) return 0;
  if (std::strlen(word) == token_size - 1) {
    // The rest of an overlong word belongs to it.
    int c = std::getc(f);
    while (c != EOF && !std::isspace(c)) c = std::getc(f);
    if (c != EOF) std::ungetc(c, f);
  }
  if (Parse(word, value)) return 1;
  if (bad != nullptr) copy_text(bad, token_size, word);
  return -1;
}

}  // namespace

bool real_token(const char *token, double *value) {
  if (token == nullptr || !decimal_form(token)) return false;
  const double v = std::strtod(token, nullptr);
  if (!std::isfinite(v) || std::fabs(v) > max_input_magnitude) return false;
  *value = v;
  return true;
}

bool int_token(const char *token, int *value) {
  double v = 0.0;
  if (!real_token(token, &v) || v != std::floor(v) || v < INT_MIN || v > INT_MAX) return false;
  *value = static_cast<int>(v);
  return true;
}

int next_real(char *text, double *value, char *bad) {
  return next_number<double, real_token>(text, value, bad);
}

int next_whole(char *text, int *value, char *bad) {
  return next_number<int, int_token>(text, value, bad);
}

int scan_real(std::FILE *f, double *value, char *bad) {
  return scan_number<double, real_token>(f, value, bad);
}

int scan_whole(std::FILE *f, int *value, char *bad) {
  return scan_number<int, int_token>(f, value, bad);
}

void skip_space(std::FILE *f) {
  int c = std::getc(f);
  while (c != EOF && std::isspace(c)) c = std::getc(f);
  if (c != EOF) std::ungetc(c, f);
}

long lines_left(std::FILE *f) {
  if (f == nullptr) return 0;
  const long keep = std::ftell(f);
  long lines = 0;
  int last = '\n';
  for (int c = std::getc(f); c != EOF; c = std::getc(f)) {
    if (c == '\n') lines++;
    last = c;
  }
  if (last != '\n') lines++;
  std::clearerr(f);
  if (keep >= 0) std::fseek(f, keep, SEEK_SET);
  return lines;
}

long bytes_left(std::FILE *f) {
  if (f == nullptr) return 0;
  const long here = std::ftell(f);
  if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) return 0;
  const long end = std::ftell(f);
  std::fseek(f, here, SEEK_SET);
  return end > here ? end - here : 0;
}

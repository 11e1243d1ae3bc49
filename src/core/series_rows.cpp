// Row parsing shared by the series readers: series_rows::blank, int_field,
// double_field, line_number and grow (see series_rows.h).
#include "core/series_rows.h"

#include "core/core.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace series_rows {

namespace {

constexpr int first_capacity = 64;

bool field_ends(const char *end) {
  return *end == '\0' || std::isspace(static_cast<unsigned char>(*end));
}

}  // namespace

bool blank(const char *text) {
  for (; *text; text++)
    if (!std::isspace(static_cast<unsigned char>(*text))) return false;
  return true;
}

namespace {

// The field at *p (after white space) into `field`; its end, or null when
// there is none or it is too long to be a number.
const char *cut_field(const char *p, char (&field)[token_size]) {
  while (*p != '\0' && std::isspace(static_cast<unsigned char>(*p))) p++;
  const char *end = p;
  while (!field_ends(end)) end++;
  const std::size_t n = static_cast<std::size_t>(end - p);
  if (n == 0 || n >= sizeof field) return nullptr;
  std::memcpy(field, p, n);
  field[n] = '\0';
  return end;
}

}  // namespace

bool int_field(const char **p, int *value) {
  char field[token_size];
  const char *end = cut_field(*p, field);
  if (end == nullptr || !int_token(field, value)) return false;
  *p = end;
  return true;
}

bool double_field(const char **p, double *value) {
  char field[token_size];
  const char *end = cut_field(*p, field);
  if (end == nullptr || !real_token(field, value)) return false;
  *p = end;
  return true;
}

int line_number(std::FILE *file, long position) {
  if (file == nullptr || position < 0) return 0;
  const long keep = std::ftell(file);
  if (keep < 0 || std::fseek(file, 0, SEEK_SET) != 0) return 0;
  int line = 1;
  for (long i = 0; i < position; i++) {
    const int c = std::fgetc(file);
    if (c == EOF) break;
    if (c == '\n') line++;
  }
  std::fseek(file, keep, SEEK_SET);
  return line;
}

bool grow(double **a, double **b, int count, int *capacity) {
  if (count < *capacity) return true;
  if (*capacity > INT_MAX / 2) return false;
  const int wanted = *capacity > 0 ? *capacity * 2 : first_capacity;
  const std::size_t bytes = static_cast<std::size_t>(wanted) * sizeof(double);
  double *na = static_cast<double *>(std::realloc(*a, bytes));
  if (na == nullptr) return false;
  *a = na;
  double *nb = static_cast<double *>(std::realloc(*b, bytes));
  if (nb == nullptr) return false;
  *b = nb;
  *capacity = wanted;
  return true;
}

}  // namespace series_rows

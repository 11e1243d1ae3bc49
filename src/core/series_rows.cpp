// Row parsing shared by the series readers: series_rows::blank, int_field,
// double_field, line_number and grow (see series_rows.h).
#include "core/series_rows.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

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

bool int_field(const char **p, int *value) {
  char *end = nullptr;
  errno = 0;
  const long v = std::strtol(*p, &end, 10);
  if (end == *p || !field_ends(end) || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  *value = static_cast<int>(v);
  *p = end;
  return true;
}

bool double_field(const char **p, double *value) {
  char *end = nullptr;
  const double v = std::strtod(*p, &end);
  if (end == *p || !field_ends(end) || !std::isfinite(v)) return false;
  *value = v;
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

// Readers of the text the balance-section writers produce: what a writer
// puts into a file, and the number after a label's dotted leader.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace balance_text {

// What a section writer puts into a file.
template <typename F>
std::string written(F write) {
  std::FILE *f = std::tmpfile();
  write(f);
  std::rewind(f);
  std::string text;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  std::fclose(f);
  return text;
}

// The number after the dots and blanks that follow `label` on its first
// line at or after `from`; nan when there is none.
inline double value_of(const std::string &text, const std::string &label, std::size_t from = 0) {
  const std::size_t at = text.find(label, from);
  if (at == std::string::npos) return std::nan("");
  const std::size_t start = text.find_first_not_of(" .", at + label.size());
  return std::strtod(text.c_str() + start, nullptr);
}

}  // namespace balance_text

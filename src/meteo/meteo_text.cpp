// Console and summary-file copies of the precipitation messages.
// Exports: echo_text, file_text.
#include "meteo/meteo_text.h"

#include <cstdarg>
#include <string>

#include "core/core.h"

namespace {

std::string vformat(const char *format, std::va_list args) {
  // Measuring the text uses up args, so the second vsnprintf needs a list of its own, copied
  // before the first call.
  std::va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  std::string text;
  if (length > 0) {
    // The extra character gives vsnprintf room for its terminator, and the next resize drops it: a
    // text of 3 characters is sized to 4 and back to 3.
    text.resize(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    text.resize(static_cast<std::size_t>(length));
  }
  va_end(again);
  return text;
}

}  // namespace

void echo_text(const char *format, ...) {
  std::va_list args;
  va_start(args, format);
  const std::string text = vformat(format, args);
  va_end(args);
  print_error_text(error_log, text.c_str());
}

void file_text(std::FILE *file, const char *format, ...) {
  if (file == nullptr) return;
  std::va_list args;
  va_start(args, format);
  std::vfprintf(file, format, args);
  va_end(args);
}

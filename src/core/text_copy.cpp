// Bounded text copies: every text taken from input goes through copy_text, so a
// value longer than its field is detected instead of overflowing it.
#include "core/core.h"

#include <cstring>

bool copy_text(char *dst, std::size_t size, const char *src) {
  if (size == 0) return false;
  if (src == nullptr) {
    dst[0] = '\0';
    return true;
  }
  const std::size_t len = std::strlen(src);
  const std::size_t n = len < size - 1 ? len : size - 1;
  std::memmove(dst, src, n);
  dst[n] = '\0';
  return n == len;
}

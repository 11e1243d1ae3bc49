// Text lines and tokens: the line readers that substitute replacement keys
// while reading, the token cutters that remove what they read from the front
// of a line, and small text helpers.
// Exports: read_line, read_chan_line, next_token, next_double, next_int,
// drop_prefix, skip_field, card_matches, chomp_line.
#include "core/core.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int line_start_shown = 60;  // characters of a line quoted in messages

bool is_separator(char c) {
  return c == ' ' || c == '\t' || c == ',' || c == '\n';
}

bool is_word_break(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

int skip_separators(const char *text, int i) {
  while (text[i] != '\0' && is_separator(text[i])) i++;
  return i;
}

// Called when a read filled the whole buffer: a line end right behind it
// belongs to this line, so a line of exactly size - 1 characters is whole.
void take_line_end(std::FILE *f, char *buffer, int len) {
  if (buffer[len - 1] == '\r') {
    const int c = std::getc(f);
    if (c == '\n' || c == EOF)
      buffer[len - 1] = '\0';
    else
      std::ungetc(c, f);
    return;
  }
  const int c = std::getc(f);
  if (c == '\r') {
    const int after = std::getc(f);
    if (after != '\n' && after != EOF) {
      // A lone carriage return belongs to the next read (glibc keeps
      // more than one pushed-back character).
      std::ungetc(after, f);
      std::ungetc('\r', f);
    }
  } else if (c != '\n' && c != EOF) {
    std::ungetc(c, f);
  }
}

// Cuts the number token at the front of `text` (after separators) into
// `token`; gives the index just past it, or -1 when only separators remain.
int number_token(const char *text, char *token) {
  const int i = skip_separators(text, 0);
  if (text[i] == '\0') return -1;
  int j = i;
  while (text[j] != '\0' && !is_separator(text[j])) j++;
  const int n = j - i < token_size - 1 ? j - i : token_size - 1;
  std::memcpy(token, text + i, n);
  token[n] = '\0';
  return j;
}

// True when the formatted scan would find no input at all in `token`.
bool scan_finds_nothing(const char *token) {
  while (*token != '\0' && std::isspace(static_cast<unsigned char>(*token))) token++;
  return *token == '\0';
}

}  // namespace

int read_line(char *buffer, guarded_file &file, int size) {
  if (size < 2 || !file.is_open()) return 0;
  std::FILE *f = file.file;
  if (std::feof(f)) return 0;
  if (std::fgets(buffer, size, f) == nullptr) {
    buffer[0] = '\0';
    return 0;
  }
  const int len = static_cast<int>(std::strlen(buffer));
  if (len > 0 && buffer[len - 1] == '\n') {
    chomp_line(buffer);
  } else if (len == size - 1) {
    take_line_end(f, buffer, len);
  } else if (len > 0 && buffer[len - 1] == '\r') {
    buffer[len - 1] = '\0';  // last line of the file, without a newline
  }
  // A value that cannot be expanded has been reported already (-2).
  if (replace_on && replace_pairs_in_line(buffer, size) == -1) {
    raise_explained(
        "Error: line too long after replacing values (more than %d characters) in file %s, "
        "line starting:\n%.*s\n",
        size - 1, file.name, line_start_shown, buffer);
  }
  return 1;
}

int read_chan_line(char *buffer, guarded_file &file) {
  return read_line(buffer, file, line_buffer_size);
}

int next_token(char *text, char *token) {
  token[0] = '\0';
  const int i = skip_separators(text, 0);
  if (text[i] == '\0') return 0;
  int start = i;
  int stop;  // one past the token's last character
  int end;   // where the scan for following separators begins
  if (text[i] == '"') {
    text[i] = ' ';
    start = i + 1;
    stop = start;
    while (text[stop] != '\0' && text[stop] != '"') stop++;
    end = stop;
    if (text[stop] == '"') {
      text[stop] = ' ';
      end = stop + 1;
    }
  } else {
    stop = start;
    while (text[stop] != '\0' && !is_separator(text[stop])) stop++;
    end = stop;
  }
  if (stop == start) return 0;
  int n = stop - start;
  if (n > token_size - 1) {
    // The reading goes on with the cut text; a reader that cannot use it says so.
    warn_echo("Warning: a text item longer than %d characters was cut:\n%.*s\n", token_size - 1,
              line_start_shown, text + start);
    n = token_size - 1;
  }
  std::memcpy(token, text + start, n);
  token[n] = '\0';
  drop_prefix(text, skip_separators(text, end));
  return 1;
}

int next_double(char *text, double *value) {
  *value = 0.0;
  char token[token_size];
  const int end = number_token(text, token);
  if (end < 0 || scan_finds_nothing(token)) return 0;
  *value = std::strtod(token, nullptr);  // the conversion of "%lf"; 0 when none
  drop_prefix(text, skip_separators(text, end));
  return 1;
}

int next_int(char *text, int *value) {
  *value = 0;
  char token[token_size];
  const int end = number_token(text, token);
  if (end < 0 || scan_finds_nothing(token)) return 0;
  // The conversion of "%d", with numbers beyond the int range held at its ends.
  const long v = std::strtol(token, nullptr, 10);
  *value = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
  drop_prefix(text, skip_separators(text, end));
  return 1;
}

int drop_prefix(char *text, int n) {
  if (text[0] == '\0') return -1;
  const int len = static_cast<int>(std::strlen(text));
  if (n <= 0 || n > len) {
    text[0] = '\0';
    return 0;
  }
  std::memmove(text, text + n, len - n + 1);
  return 0;
}

char *skip_field(char *text) {
  const int len = static_cast<int>(std::strlen(text));
  int words = 0;
  for (int i = 0; i < len; i++) {
    if (!is_word_break(text[i]) && (i == 0 || is_word_break(text[i - 1]))) {
      if (++words == 2) return text + i;
    }
  }
  return len > 0 ? text + len - 1 : text;
}

bool card_matches(const char *a, const char *b) {
  // Local work texts, so the comparison is safe from any thread.
  char copy_a[token_size], copy_b[token_size];
  char word_a[token_size], word_b[token_size];
  copy_text(copy_a, a);
  copy_text(copy_b, b);
  next_token(copy_a, word_a);
  next_token(copy_b, word_b);
  for (char *p = word_a; *p != '\0'; p++) *p = static_cast<char>(std::tolower((unsigned char)*p));
  for (char *p = word_b; *p != '\0'; p++) *p = static_cast<char>(std::tolower((unsigned char)*p));
  return std::strcmp(word_a, word_b) == 0;
}

void chomp_line(char *text) {
  std::size_t len = std::strlen(text);
  if (len > 0 && text[len - 1] == '\n') text[--len] = '\0';
  if (len > 0 && text[len - 1] == '\r') text[--len] = '\0';
}

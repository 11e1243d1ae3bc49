// Replacement parameters: bracketed keys in input files replaced by values
// printed with their formats while lines are read.
// Exports: replace_list, replace_on, replace_count, replace_line_index,
// read_replace_params, parse_replace_line, read_replace_values, match_replace_pair,
// replace_pairs_in_line, print_replace_values, print_replace_usage, free_replace_list,
// read_whole_line.
#include "core/core.h"

#include <cctype>
#include <cstring>
#include <new>
#include <string>
#include <vector>

replace_entry *replace_list = nullptr;
int replace_on = 0;
int replace_count = 0;
int replace_line_index = 0;

namespace {

constexpr int key_size = sizeof(replace_entry::key);          // 27 characters and terminator
constexpr int format_size = sizeof(replace_entry::format);    // 11 characters and terminator
constexpr int text_size = sizeof(replace_entry::text_value);  // 249 characters and terminator
constexpr std::size_t list_line_max = 254;                    // characters of a list-file line
constexpr int max_number_digits = 3;                          // of a format's width or precision
constexpr int value_text_size = 2048;  // fits every value the accepted formats can print

void print_improper_line(const char *line) {
  std::printf("Error: Improperly formatted line in the replacement parameter file\nline:%s\n",
              line);
}

const char *skip_digits(const char *p, bool *too_many) {
  int n = 0;
  while (std::isdigit(static_cast<unsigned char>(*p))) {
    p++;
    n++;
  }
  if (n > max_number_digits) *too_many = true;
  return p;
}

// Value type of a print format that holds exactly one conversion: flags,
// width and precision, then d or i (int), f, e or g with an optional l
// (double), or s (text). Anything else gives -1, so the value is always
// printed with an argument of the type the format expects.
int format_value_type(const char *format) {
  const char *percent = std::strchr(format, '%');
  if (percent == nullptr) return -1;
  const char *p = percent + 1;
  while (*p != '\0' && std::strchr("-+ #0", *p) != nullptr) p++;
  bool too_many = false;
  p = skip_digits(p, &too_many);
  if (*p == '.') p = skip_digits(p + 1, &too_many);
  const bool long_flag = *p == 'l';
  if (long_flag) p++;
  int type = -1;
  switch (*p) {
    case 'd':
    case 'i':
      type = long_flag ? -1 : 0;
      break;
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
      type = 1;
      break;
    case 's':
      type = long_flag ? -1 : 2;
      break;
    default:
      return -1;
  }
  if (too_many || std::strchr(p + 1, '%') != nullptr) return -1;
  return type;
}

// Prints the entry's value with its format; gives the length, or -1.
int format_value(const replace_entry &entry, char *out) {
  int n = -1;
  switch (entry.value_type) {
    case 0:
      n = std::snprintf(out, value_text_size, entry.format, entry.int_value);
      break;
    case 1:
      n = std::snprintf(out, value_text_size, entry.format, entry.double_value);
      break;
    case 2:
      n = std::snprintf(out, value_text_size, entry.format, entry.text_value);
      break;
    default:
      break;
  }
  if (n < 0 || n >= value_text_size) {
    out[0] = '\0';
    return -1;
  }
  return n;
}

constexpr int max_nesting = 10;  // keys inside inserted values, levels deep

// The first entry whose key stands at `text` (of `len` characters); entries
// that only keep the place of a refused list line have no key.
replace_entry *entry_at(const char *text, int len) {
  for (replace_entry *e = replace_list; e != nullptr; e = e->next)
    if (e->key_length > 0 && e->key_length <= len && std::strncmp(text, e->key, e->key_length) == 0)
      return e;
  return nullptr;
}

// The value of `entry` with every key inside it substituted in turn, `chain`
// holding the keys being expanded. Gives 0, -1 when the text would not fit in
// `room` characters, -2 for a key that would expand into itself or keys
// nested too deep (both reported here).
int expand_value(replace_entry *entry, std::vector<const replace_entry *> &chain, std::size_t room,
                 std::string &out) {
  char value[value_text_size];
  const int vlen = format_value(*entry, value);
  if (vlen < 0) return -1;
  replace_count++;
  entry->used = 1;
  out.clear();
  chain.push_back(entry);
  for (int i = 0; i < vlen; i++) {
    replace_entry *inner = value[i] == '[' ? entry_at(value + i, vlen - i) : nullptr;
    if (inner == nullptr) {
      if (value[i] == '[') std::printf("Error: unable to match replace pair: %s\n", value);
      out.push_back(value[i]);
    } else {
      for (const replace_entry *held : chain) {
        if (held == inner) {
          raise_explained("Error: the replacement key %s would expand into itself\n", inner->key);
          return -2;
        }
      }
      if (static_cast<int>(chain.size()) >= max_nesting) {
        raise_explained(
            "Error: the replacement value of %s holds keys nested more than %d levels deep\n",
            chain.front()->key, max_nesting);
        return -2;
      }
      std::string inserted;
      const int r = expand_value(inner, chain, room, inserted);
      if (r < 0) return r;
      out += inserted;
      i += inner->key_length - 1;
    }
    if (out.size() > room) return -1;
  }
  chain.pop_back();
  return 0;
}

// Replaces the key standing at `position` in place. Gives 1 with the new
// length and the inserted text's length, 0 when no key stands there, -1
// when the rewritten line would not fit in `size` (line unchanged), -2 when
// the value cannot be expanded (reported).
int substitute_at(char *line, int position, int size, int *new_length, int *value_length) {
  const int len = static_cast<int>(std::strlen(line));
  if (position < 0 || position >= len || line[position] != '[') return 0;
  replace_entry *entry = entry_at(line + position, len - position);
  if (entry == nullptr) return 0;
  std::vector<const replace_entry *> chain;
  std::string value;
  const std::size_t room = static_cast<std::size_t>(size - 1 - (len - entry->key_length));
  const int r = expand_value(entry, chain, room, value);
  if (r < 0) return r;
  const int vlen = static_cast<int>(value.size());
  const int total = len - entry->key_length + vlen;
  if (total > size - 1) return -1;
  const int tail = position + entry->key_length;
  std::memmove(line + position + vlen, line + tail, len - tail + 1);
  std::memcpy(line + position, value.data(), vlen);
  *new_length = total;
  *value_length = vlen;
  return 1;
}

// Skips white space up to the next line's text; gives the line ends passed.
int skip_blank_lines(std::FILE *f) {
  int ends = 0;
  int c = std::getc(f);
  while (c != EOF && std::isspace(c)) {
    if (c == '\n') ends++;
    c = std::getc(f);
  }
  if (c != EOF) std::ungetc(c, f);
  return ends;
}

bool append_entry(const char *key, int key_length, const char *format, int type) {
  auto *entry = new (std::nothrow) replace_entry();
  if (entry == nullptr) {
    std::printf("Error allocating memory for variable %s\n", "replace_list");
    return false;
  }
  copy_text(entry->key, key);
  entry->key_length = key_length;
  copy_text(entry->format, format);
  entry->value_type = type;
  entry->next = nullptr;
  replace_entry **tail = &replace_list;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = entry;
  return true;
}

}  // namespace

bool read_whole_line(std::FILE *f, std::string &out) {
  out.clear();
  int c = std::getc(f);
  if (c == EOF) return false;
  while (c != EOF && c != '\n') {
    out.push_back(static_cast<char>(c));
    c = std::getc(f);
  }
  if (!out.empty() && out.back() == '\r') out.pop_back();
  return true;
}

int parse_replace_line(const char *line) {
  const char *open = std::strrchr(line, '[');
  const char *close = std::strrchr(line, ']');
  if (line[0] == '\0' || open == nullptr || close == nullptr || close < open + 2) {
    print_improper_line(line);
    return -1;
  }
  const int key_length = static_cast<int>(close - open) + 1;
  if (key_length > key_size - 1) {
    print_improper_line(line);
    std::printf("---> The key must be at most %d characters long, brackets included\n",
                key_size - 1);
    return -1;
  }
  char key[key_size];
  std::memcpy(key, open, key_length);
  key[key_length] = '\0';

  char rest[token_size];
  char format[token_size];
  copy_text(rest, close + 1);
  next_token(rest, format);
  const int type = std::strlen(format) <= static_cast<std::size_t>(format_size - 1)
                       ? format_value_type(format)
                       : -1;
  if (type < 0) {
    print_improper_line(line);
    std::printf("---> The format must be a C-style format in quotes, such as \"%%4.2lf\"\n");
    return -1;
  }
  return append_entry(key, key_length, format, type) ? 0 : -1;
}

int read_replace_params(const char *path) {
  free_replace_list();
  guarded_file file;
  if (!file.open(path, "r")) {
    std::printf("Error: unable to open the replace parameter file.\n");
    return -1;
  }
  int count = 0;
  if (scan_numbers(file.file, &count) != 1) {
    std::printf("Error: unable to read the number of parameters in the parameter list file\n");
    return -1;
  }
  int line_number = 1 + skip_blank_lines(file.file);  // of the next line read
  std::string line;
  for (int i = 0; i < count; i++) {
    if (std::feof(file.file) || !read_whole_line(file.file, line)) {
      std::printf(
          "Error: unexpected end of parameter list file after %d parameters. Expecting %d\n", i,
          count);
      free_replace_list();
      return -1;
    }
    bool parsed = false;
    if (line.size() > list_line_max)
      std::printf("Error: the line is longer than %zu characters\n", list_line_max);
    else
      parsed = parse_replace_line(line.c_str()) == 0;
    if (!parsed) {
      // The line keeps its place, so every later value still goes to its own key.
      std::printf("---> line %d of the replacement parameter file %s: its key is not used\n",
                  line_number, file.name);
      if (!append_entry("", 0, "", -1)) {
        free_replace_list();
        return -1;
      }
    }
    line_number++;
  }
  return 0;
}

int read_replace_values(const char *path) {
  guarded_file file;
  if (!file.open(path, "r")) {
    std::printf("Error: unable to open the value file %s", path);
    return -1;
  }
  if (replace_line_index < 0) {
    std::printf("Error: replacement value line %d asked of the value file %s; lines count from 1\n",
                replace_line_index + 1, path);
    return -1;
  }
  // A file with fewer lines than asked for leaves its last line in use.
  std::string values, next;
  bool any = false;
  for (long k = 0; k <= replace_line_index && read_whole_line(file.file, next); k++) {
    values.swap(next);
    any = true;
  }
  if (!any) {
    std::printf("Error: the value file %s holds no line of values\n", path);
    return -1;
  }
  // The line may be of any length: the toolbox writes every parameter on it.
  std::vector<char> line(values.begin(), values.end());
  line.push_back('\0');
  char *text = line.data();
  char token[token_size];
  for (replace_entry *e = replace_list; e != nullptr; e = e->next) {
    // A value that is not wholly a number would be put into every input line
    // as 0 or as its first digits.
    const int got = e->value_type == 0   ? next_whole(text, &e->int_value, token)
                    : e->value_type == 1 ? next_real(text, &e->double_value, token)
                                         : 0;
    if (got < 0) {
      std::printf("Error: the value %s of %s in the value file %s is not %s\n", token, e->key, path,
                  e->value_type == 0 ? "a whole number" : "a number");
      return -1;
    }
    if (e->value_type < 0) next_token(text, token);  // the column of a refused list line
    if (e->value_type > 1) {
      next_token(text, token);
      if (!copy_text(e->text_value, token)) {
        std::printf("Error: the value of %s in the value file %s is longer than %d characters\n",
                    e->key, path, text_size - 1);
        return -1;
      }
    }
    e->used = 0;
  }
  replace_count = 0;
  replace_on = 1;
  return 0;
}

int match_replace_pair(char *line, int position, int *length, int size) {
  int value_length = 0;
  return substitute_at(line, position, size, length, &value_length);
}

int replace_pairs_in_line(char *line, int size) {
  if (std::strchr(line, '[') == nullptr) return 0;
  // Work on a copy, so a line that would not fit is left as it was.
  std::vector<char> work(size);
  int len = static_cast<int>(std::strlen(line));
  std::memcpy(work.data(), line, len + 1);
  int replaced = 0;
  for (int pos = 0; pos < len;) {
    if (work[pos] != '[') {
      pos++;
      continue;
    }
    int value_length = 0;
    const int r = substitute_at(work.data(), pos, size, &len, &value_length);
    if (r < 0) return r;
    if (r == 0) {
      std::printf("Error: unable to match replace pair: %s\n", work.data());
      pos++;
      continue;
    }
    replaced++;
    pos += value_length;  // the inserted value is expanded already
  }
  std::memcpy(line, work.data(), len + 1);
  return replaced;
}

void print_replace_values(guarded_file &file, int quiet) {
  std::FILE *out = file.is_open() ? file.file : nullptr;
  const bool console = quiet != 1;
  if (out != nullptr) std::fprintf(out, "\nUsing replacement values:\n");
  if (console) msg_printf("\nUsing replacement values:\n");
  char value[value_text_size];
  for (const replace_entry *e = replace_list; e != nullptr; e = e->next) {
    if (e->key_length == 0) continue;
    format_value(*e, value);
    if (out != nullptr) std::fprintf(out, "  %-14s = %s\n", e->key, value);
    if (console) msg_printf(" %-14s = %s\n", e->key, value);
  }
  if (out != nullptr) std::fprintf(out, "\n");
  if (console) msg_printf("\n");
}

void print_replace_usage(guarded_file &file, int quiet) {
  std::FILE *out = file.is_open() ? file.file : nullptr;
  const bool console = quiet != 1;
  if (out != nullptr) {
    std::fprintf(out, "\nTotal times a value was replaced: %d\n\n", replace_count);
    std::fprintf(out, "\nWas replacement value used?:\n");
  }
  if (console) {
    msg_printf("\nTotal times a value was replaced: %d\n\n", replace_count);
    msg_printf("\nWas replacement value used?:\n");
  }
  for (const replace_entry *e = replace_list; e != nullptr; e = e->next) {
    if (e->key_length == 0) continue;
    const char *answer = e->used ? "Yes" : "No";
    if (out != nullptr) std::fprintf(out, "  %-14s = %s\n", e->key, answer);
    if (console) msg_printf(" %-14s = %s\n", e->key, answer);
  }
  if (out != nullptr) std::fprintf(out, "\n");
  if (console) msg_printf("\n");
  replace_count = 0;
}

void free_replace_list() {
  while (replace_list != nullptr) {
    replace_entry *next = replace_list->next;
    delete replace_list;
    replace_list = next;
  }
}

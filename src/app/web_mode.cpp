// Web form mode: is_web_program tells it from the program file name;
// web_page_start prints the page header and echoes the form data read from
// standard input (at most 1,024 bytes, HTML-escaped); web_page_end closes it.
#include "app/app.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr long max_form_length = 1024;  // bytes of form data accepted

// CONTENT_LENGTH as a whole number from 1 to max_form_length, else 0.
long form_length() {
  const char *text = std::getenv("CONTENT_LENGTH");
  if (text == nullptr || *text == '\0') return 0;
  long value = 0;
  for (const char *c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return 0;
    value = value * 10 + (*c - '0');
    if (value > max_form_length) return 0;
  }
  return value;
}

// Writes the form data so that no part of it is read as markup.
void print_escaped(const char *text) {
  for (const char *c = text; *c != '\0'; ++c) {
    switch (*c) {
      case '<':
        std::fputs("&lt;", stdout);
        break;
      case '>':
        std::fputs("&gt;", stdout);
        break;
      case '&':
        std::fputs("&amp;", stdout);
        break;
      default:
        std::putchar(*c);
    }
  }
}

}  // namespace

bool is_web_program(const char *program) {
  return program != nullptr && std::strstr(program, "web") != nullptr;
}

void web_page_start() {
  std::printf("%s%c%c\n", "Content-Type:text/text;charset=iso-8859-1", 13, 10);
  std::printf(
      "<title>TOLVA Test Case</title><body><P> Web version of TOLVA (%2.1lf%c) with SCE "
      "starting...</P><P>",
      tolva_version, tolva_version_letter);
  const long length = form_length();
  if (length == 0) {
    std::printf("<P>Error in invocation - wrong FORM probably.");
    return;
  }
  char data[max_form_length + 1] = {};
  if (std::fgets(data, static_cast<int>(length) + 1, stdin) != nullptr) {
    data[std::strcspn(data, "\r\n")] = '\0';
    print_escaped(data);
  }
}

void web_page_end() {
  std::printf("</P></body>\n");
}

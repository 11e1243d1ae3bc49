// The one file object of the program: guarded_file::open, close, move_to and
// the destructor. A second copy of the stream pointer is compared before every
// open and close, so an overwritten object is reported instead of silently used.
#include "core/core.h"

#include <cstdio>
#include <cstring>

namespace {

void check_shadow(const guarded_file &f) {
  if (f.shadow_file != f.file)
    std::printf("\n\n\nError with the file %s. The file pointer is corrupt.\n\n\n\n", f.name);
}

// Closes whatever `file` holds and returns the object to its closed state.
void release(guarded_file &f) {
  if (f.file != nullptr) std::fclose(f.file);
  f.file = nullptr;
  f.shadow_file = nullptr;
  f.name[0] = '\0';
  f.mode[0] = '\0';
}

}  // namespace

guarded_file::~guarded_file() {
  if (file == nullptr) return;
  check_shadow(*this);
  release(*this);
}

bool guarded_file::open(const char *path, const char *open_mode) {
  check_shadow(*this);
  if (path == nullptr || path[0] == '\0') return false;
  if (open_mode == nullptr) return false;
  const char first = open_mode[0];
  if (first != 'a' && first != 'r' && first != 'w') return false;
  if (std::strlen(open_mode) >= sizeof mode) return false;
  if (file != nullptr) {
    std::printf(
        "\n\nError!!!!!!! opening a file when the previous file was not closed.\nOriginal file: "
        "%s\nNew file: %s\n\n\n",
        name, path);
  }
  release(*this);

  char resolved[file_name_size];
  if (!make_output_filename(path, open_mode, resolved) && resolved[0] == '\0') {
    std::printf("Error.... name too long!!!\n\n\n");
    return false;
  }
  std::FILE *stream = std::fopen(resolved, open_mode);
  if (stream == nullptr) return false;
  file = stream;
  shadow_file = stream;
  copy_text(name, resolved);
  copy_text(mode, open_mode);
  return true;
}

void guarded_file::close() {
  check_shadow(*this);
  release(*this);
}

void guarded_file::move_to(guarded_file &other) {
  if (&other == this) return;
  other.close();
  check_shadow(*this);
  other.file = file;
  other.shadow_file = file;
  copy_text(other.name, name);
  copy_text(other.mode, mode);
  file = nullptr;
  shadow_file = nullptr;
  name[0] = '\0';
  mode[0] = '\0';
}

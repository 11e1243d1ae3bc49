// File-name rules applied to every open: the run-number prefix of numbered
// runs, the output folder and the project folder. Exports numbered_output,
// output_run_number, output_dir, output_dir_set, project_dir,
// set_output_directory, set_project_directory, make_output_filename,
// resolve_file_path, make_output_subdirectory and reset_file_name_settings.
#include "core/core.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

int numbered_output = 0;
int output_run_number = 0;
char output_dir[file_name_size] = {};
int output_dir_set = 0;
char project_dir[file_name_size] = {};

namespace {

// Names come from project files written on either platform: both separators
// split folders, and a drive letter has no meaning here.
std::string normalise(const char *text) {
  std::string s = text != nullptr ? text : "";
  for (char &c : s)
    if (c == '\\') c = '/';
  if (s.size() >= 2 && std::isalpha(static_cast<unsigned char>(s[0])) && s[1] == ':') s.erase(0, 2);
  return s;
}

std::string as_folder(std::string s) {
  if (!s.empty() && s.back() != '/') s += '/';
  return s;
}

bool fits(const std::string &s) {
  return s.size() < static_cast<std::size_t>(file_name_size);
}

// An absolute name stands on its own; a relative one goes below the folder.
std::string join(const std::string &folder, const std::string &name) {
  if (folder.empty() || (!name.empty() && name[0] == '/')) return name;
  return as_folder(folder) + name;
}

// The output folder relative to the project folder; the whole output folder
// when it does not lie inside it.
std::string below_project(const std::string &project, const std::string &output) {
  if (project.empty() || output.compare(0, project.size(), project) != 0) return output;
  return output.substr(project.size());
}

bool ensure_folder(const std::string &folder) {
  if (folder.empty()) return true;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return std::filesystem::is_directory(folder, ec);
}

bool can_open(const std::string &path, const char *mode) {
  std::FILE *f = std::fopen(path.c_str(), mode);
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

// The prefix goes on the file's own name, so the folders of the name still
// lead to where the file belongs.
std::string numbered_name(const std::string &name) {
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "%04d_", output_run_number);
  const std::size_t slash = name.rfind('/');
  const std::size_t at = slash == std::string::npos ? 0 : slash + 1;
  return name.substr(0, at) + prefix + name.substr(at);
}

bool store_folder(char (&dst)[file_name_size], const char *text) {
  const std::string s = as_folder(normalise(text));
  if (!fits(s)) return false;
  copy_text(dst, s.c_str());
  return true;
}

}  // namespace

bool set_output_directory(const char *folder) {
  if (!store_folder(output_dir, folder)) return false;
  output_dir_set = 1;
  return true;
}

bool set_project_directory(const char *text) {
  if (text == nullptr || text[0] == '\0') return true;
  return store_folder(project_dir, text);
}

void make_output_subdirectory(const char *output_folder, char *out) {
  const std::string folder = normalise(output_folder);
  const std::string project = project_dir;
  std::string sub = below_project(project, folder);
  const bool inside = !project.empty() && sub.size() != folder.size();
  // Created below the project folder instead of entering it: the working
  // directory stays as it was, so later runs resolve names the same way.
  if (!sub.empty() && !ensure_folder(join(project, sub))) sub.clear();
  if (!copy_text(out, file_name_size, sub.c_str())) out[0] = '\0';
  if (inside) set_output_directory(out);
}

bool resolve_file_path(const char *project_folder, const char *output_folder, const char *name,
                       const char *mode, bool writing, char *out) {
  out[0] = '\0';
  const std::string project = as_folder(normalise(project_folder));
  const std::string file = normalise(name);
  const bool has_output = output_folder != nullptr && output_folder[0] != '\0';
  std::vector<std::string> candidates;
  if (writing) {
    std::string sub;
    if (has_output) {
      char buffer[file_name_size];
      make_output_subdirectory(output_folder, buffer);
      sub = buffer;
    }
    candidates = {join(join(project, sub), file), file, join(project, file)};
  } else {
    candidates.push_back(file);
    if (has_output) {
      const std::string sub = below_project(project, as_folder(normalise(output_folder)));
      candidates.push_back(join(join(project, sub), file));
    }
    candidates.push_back(join(project, file));
  }
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const std::string &path = candidates[i];
    // A name that does not fit is refused rather than cut or sent elsewhere.
    if (!fits(path)) {
      out[0] = '\0';
      return false;
    }
    bool tried = false;
    for (std::size_t j = 0; j < i; ++j) tried = tried || candidates[j] == path;
    if (tried) continue;
    copy_text(out, file_name_size, path.c_str());
    if (can_open(path, mode)) return true;
  }
  return false;
}

bool make_output_filename(const char *name, const char *mode, char *out) {
  out[0] = '\0';
  if (name == nullptr || name[0] == '\0') return false;
  if (mode == nullptr) mode = "";
  const bool writing = mode[0] == 'w' || mode[0] == 'a';
  std::string file = normalise(name);
  if (numbered_output && writing) file = numbered_name(file);
  if (!fits(file)) return false;
  const bool ok = resolve_file_path(project_dir, output_dir, file.c_str(), mode, writing, out);
  if (!ok && out[0] != '\0') std::printf("Error getting new filename from %s\n", file.c_str());
  return ok;
}

void reset_file_name_settings() {
  numbered_output = 0;
  output_run_number = 0;
  output_dir[0] = '\0';
  output_dir_set = 0;
  project_dir[0] = '\0';
}

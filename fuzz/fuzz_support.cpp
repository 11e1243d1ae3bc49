// Working folder, input files, parts and process-state reset shared by the
// fuzz harnesses.
#include "fuzz_support.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <omp.h>
#include <unistd.h>

#include "core/core.h"

namespace fuzz {

namespace {
// Empty until init_harness has run, which is also how a second call knows to do nothing.
std::filesystem::path work_dir;
}

void init_harness() {
  if (!work_dir.empty()) return;
  work_dir = std::filesystem::temp_directory_path() / ("tolva_fuzz_" + std::to_string(::getpid()));
  // Process numbers are reused, so a folder of the same name may remain from an earlier process.
  std::filesystem::remove_all(work_dir);
  std::filesystem::create_directories(work_dir);
  std::filesystem::current_path(work_dir);
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::perror("stdout");
  reset_process_state();
}

void clear_work_dir() {
  std::error_code ec;
  for (const auto &entry : std::filesystem::directory_iterator(work_dir, ec))
    std::filesystem::remove_all(entry.path(), ec);
  // Returns to the working folder in case a run changed the current one, since readers open their
  // files by bare name.
  std::filesystem::current_path(work_dir, ec);
}

void begin_input() {
  clear_work_dir();
  reset_process_state();
}

// Binary mode keeps the input's bytes unchanged. The stream closes on return, so a reader can open
// the file at once.
std::string write_file(const std::string &name, const std::string &text) {
  const std::filesystem::path path = work_dir / name;
  std::ofstream out(path, std::ios::binary);
  out << text;
  return path.string();
}

// Gives at least one part, even for empty input, so callers may use parts[0] unchecked. With
// max_parts 2, "a\n=====\nb" has its mark at 1: the first part is "a\n", and the second starts at
// 1 + 7 = 8 and is "b". A mark at the very start of the input needs its leading line end to count.
std::vector<std::string> split_parts(const uint8_t *data, size_t size, size_t max_parts) {
  const std::string input(reinterpret_cast<const char *>(data), size);
  const std::string mark(part_mark);
  std::vector<std::string> parts;
  size_t start = 0;
  while (parts.size() + 1 < max_parts) {
    const size_t at = input.find(mark, start);
    if (at == std::string::npos) break;
    parts.push_back(input.substr(start, at - start + 1));  // keeps its last line end
    start = at + mark.size();
  }
  parts.push_back(input.substr(start));
  return parts;
}

std::string source_file(const std::string &relative_path) {
  std::ifstream in(std::filesystem::path(TOLVA_SOURCE_DIR) / relative_path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void reset_process_state() {
  global_error = error_record{};
  error_log = nullptr;
  ts_free_all();
  es_free_all();
  free_replace_list();
  replace_on = 0;
  replace_count = 0;
  replace_line_index = 0;
  reset_file_name_settings();
  super_quiet_flag = false;
  last_run_failed = 0;
  // The step and time limits of the run control are not cleared here; a harness that sets them
  // must put them back to zero itself.
  global_run_control.thread_count = 1;
  omp_set_num_threads(1);
}

}  // namespace fuzz

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::init_harness();
  return 0;
}

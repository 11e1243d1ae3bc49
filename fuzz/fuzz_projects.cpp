// Whole-project harness of the subsystems examples/watershed leaves off: a
// 9 x 9 aquifer with a pumped well, XY boundary heads and well outputs
// (projects/groundwater); the long-term example with the elevation-band
// snow file (examples/longterm under projects/snow); the main example with a
// rain tracer bound to eroded sediment (projects/tracer); and the main
// example started from the overland, soil-moisture and channel hot starts it
// writes, with soil-moisture output locations (projects/hotstart). The first
// input byte chooses the project, the second one of its files, the rest is
// that file's new content; the project runs through run_model in the
// process for a few time steps.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/core.h"
#include "driver/driver.h"
#include "fuzz_support.h"

namespace {

constexpr int steps_per_input = 3;
// A mutated time step can make those steps long: the model time is bounded
// too (the seeds' steps are 10 to 120 s).
constexpr double time_per_input = 360.0;  // s

struct project {
  const char *base;     // example folder under examples/, or "" for none
  const char *overlay;  // folder under fuzz/projects/ whose files replace or add
  const char *project_file;
  std::map<std::string, std::string> files;  // name -> text, read on first use
};

project projects[] = {
    {"", "groundwater", "p.prj", {}},
    {"longterm", "snow", "longterm.prj", {}},
    {"watershed", "tracer", "watershed.prj", {}},
    {"watershed", "hotstart", "watershed.prj", {}},
};
constexpr size_t project_count = sizeof(projects) / sizeof(projects[0]);

bool is_input(const std::filesystem::path &p) {
  static const char *const skipped[] = {".md", ".py", ".sh"};
  const std::string ext = p.extension().string();
  return std::none_of(std::begin(skipped), std::end(skipped),
                      [&](const char *e) { return ext == e; });
}

void add_folder(std::map<std::string, std::string> &files, const std::string &relative) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (const auto &e : fs::directory_iterator(fs::path(TOLVA_SOURCE_DIR) / relative, ec)) {
    if (!e.is_regular_file() || !is_input(e.path())) continue;
    const std::string name = e.path().filename().string();
    files[name] = fuzz::source_file(relative + "/" + name);
  }
}

const std::map<std::string, std::string> &files_of(project &p) {
  if (p.files.empty()) {
    if (*p.base != '\0') add_folder(p.files, std::string("examples/") + p.base);
    add_folder(p.files, std::string("fuzz/projects/") + p.overlay);
  }
  return p.files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  project &p = projects[data[0] % project_count];
  const auto &files = files_of(p);
  if (files.empty()) return 0;
  const size_t chosen = data[1] % files.size();
  fuzz::begin_input();
  std::filesystem::create_directories("out/tracer");  // folders the projects write into
  size_t i = 0;
  for (const auto &[name, text] : files)
    fuzz::write_file(name, i++ == chosen
                               ? std::string(reinterpret_cast<const char *>(data) + 2, size - 2)
                               : text);
  global_run_control.step_limit = steps_per_input;
  global_run_control.time_limit = time_per_input;
  run_model(p.project_file, nullptr, nullptr);
  global_run_control.step_limit = 0;
  global_run_control.time_limit = 0.0;
  fuzz::reset_process_state();
  return 0;
}

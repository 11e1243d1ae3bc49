// Shared part of the fuzz harnesses: a private working folder per harness
// process, input bytes written to files in it, inputs split into the parts
// of a multi-file case, files of the source tree, and the reset of the
// process-wide state that readers fill, so every input starts alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

// Line that separates the files of one input ("part 1\n=====\npart 2").
constexpr const char *part_mark = "\n=====\n";

// Creates the working folder of this process and makes it the current
// folder; console output of the readers goes to /dev/null. Once per
// process: the support library's LLVMFuzzerInitialize calls it for every
// harness.
void init_harness();
// Empties the working folder (what a reader or a run left in it).
void clear_work_dir();
// The start of every input: an empty working folder and the process-wide
// state reset.
void begin_input();
// Writes `text` to `name` in the working folder; gives the path.
std::string write_file(const std::string &name, const std::string &text);
// The input cut at part_mark into at most `max_parts` parts; the last part
// keeps any further marks.
std::vector<std::string> split_parts(const uint8_t *data, size_t size, size_t max_parts);
// A file of the source tree, as text (empty when it cannot be read).
std::string source_file(const std::string &relative_path);
// Clears the error record, the series and replacement lists, the folder and
// numbering settings and the quiet flag; one thread for the parallel loops.
void reset_process_state();

}  // namespace fuzz

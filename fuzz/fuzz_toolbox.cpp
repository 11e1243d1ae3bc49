// Toolbox harness: the input is a PEST-format control file and, after part
// marks, the template, the instruction file and the model output it reads
// (the names "model.tpl", "model.ins" and "model.out" that the seed control
// file gives); the control file is read and checked, the templates read and
// the outputs read through the instructions. No reader may end the program:
// the toolbox's termination hook is left unset, so one that did would abort.
#include <cstdint>
#include <string>

#include "calibration/toolbox.h"
#include "core/core.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::begin_input();
  const auto parts = fuzz::split_parts(data, size, 4);
  const char *const names[] = {"case.pst", "model.tpl", "model.ins", "model.out"};
  for (size_t i = 0; i < parts.size(); i++) fuzz::write_file(names[i], parts[i]);
  char program[] = "tolva", mode[] = "-slm", case_name[] = "case";
  char *argv[] = {program, mode, case_name, nullptr};
  pest_control control;
  if (read_control_file(control, 3, argv) == 0 && count_param_kinds(control) == 0) {
    set_tied_ratios(control);
    toolbox_slots templates;
    if (open_template_files(control, templates) == 0) {
      read_template_files(control, templates);
      close_template_files(control, templates);
    }
    toolbox_slots instructions;
    if (open_instruction_files(control, instructions) == 0) {
      read_model_outputs(control, 0, instructions);
      close_instruction_files(control, instructions);
    }
  }
  fuzz::reset_process_state();
  return 0;
}

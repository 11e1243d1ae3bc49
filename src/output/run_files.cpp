// Opening of the run files: open_run_files opens every input and output file
// named by the project cards into the model state. So far it opens the
// summary file (when one is named) and points error_log at it.
#include "output/output.h"

#include "core/model_state.h"

void open_run_files(model_state &state) {
  if (state.run_params.summary[0] == '\0') return;
  error_log = &state.summary_file.file;
  if (!state.summary_file.open(state.run_params.summary, "w")) {
    raise_error(4, "summary", state.run_params.summary);
    global_error.error_flag = 1;
  }
}

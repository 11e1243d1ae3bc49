// End-of-run step: write_final_summary appends the run section of the
// summary file, writes the run-end files and ends the run's map datasets
// with their end records.
#include "output/output.h"

void write_final_summary(model_state &state) {
  write_run_summary(state);
  write_run_end_files(state);
  write_dataset_end_records(state);
}

// End-of-run summary and final files: write_final_summary.
// The summary itself is not written yet; the step ends the run's map
// datasets with their end records.
#include "output/output.h"

void write_final_summary(model_state &state) {
  write_dataset_end_records(state);
}

// Coupling with the segment-based model Q5: q5_accumulate_segment_fluxes,
// q5_write_segment_fluxes and q5_data_free. No step creates the record yet,
// so the pointer is always null and the steps have nothing to sum or write.
#include "output/output.h"

void q5_accumulate_segment_fluxes(q5_data *, const double *, const double *, int, const int *,
                                  const int *, int, double *const *, double) {}

void q5_write_segment_fluxes(q5_data *, double) {}

void q5_data_free(q5_data **record) {
  *record = nullptr;
}

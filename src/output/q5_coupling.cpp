// Coupling with the segment-based model Q5: q5_data_free. No step creates
// the record yet, so the pointer is always null here.
#include "output/output.h"

void q5_data_free(q5_data **record) {
  *record = nullptr;
}

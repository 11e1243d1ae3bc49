// Coupling with the segment-based model Q5: q5_accumulate_segment_fluxes
// (every step: the flow across each segment's edge faces and at its listed
// channel nodes), q5_write_segment_fluxes (a row of segment means at a
// hydrograph output time) and q5_data_free.
#include "output/output.h"

#include <cmath>
#include <cstdio>

#include "output/q5_record.h"

namespace {

// A face counts for a segment when exactly one of its two cells lies in a
// segment: a face between two segments or two cells outside all segments
// adds nothing.
// The face flows are discharges already (m3/s).
void add_face(q5_data &q, int cell, int neighbour, double flow) {
  if (neighbour <= 0) return;
  const int a = q.seg_map[cell], b = q.seg_map[neighbour];
  if ((a != 0) == (b != 0)) return;
  q.sums[a != 0 ? a : b] += std::fabs(flow);
}

}  // namespace

void q5_accumulate_segment_fluxes(q5_data *record, const double *qx, const double *qy,
                                  int num_cells, const int *right, const int *below,
                                  int explicit_routing, double *const *qp) {
  if (record == nullptr || record->max_segment < 1 || record->seg_map == nullptr) return;
  q5_data &q = *record;
  q.count += 1;
  if (qx != nullptr && qy != nullptr && right != nullptr && below != nullptr)
    for (int i = 1; i <= num_cells; ++i) {
      add_face(q, i, right[i], qx[i]);
      add_face(q, i, below[i], qy[i]);
    }
  if (!explicit_routing || qp == nullptr) return;
  for (int k = 1; k <= q.num_pairs; ++k)
    q.sums[q.segment[k]] += std::fabs(qp[q.node[k]][q.link[k]]);
}

void q5_write_segment_fluxes(q5_data *record, double day) {
  if (record == nullptr || !record->flux_file.is_open() || record->count <= 0) return;
  q5_data &q = *record;
  if (q.first_row) {
    q.first_day = day;
    q.first_row = 0;
  }
  std::FILE *f = q.flux_file.file;
  std::fprintf(f, "%-8.3lf  ", day - q.first_day + 1.0);
  for (int seg = 1; seg <= q.max_segment; ++seg) {
    if (q.active_array[seg]) std::fprintf(f, "%-8.2lf  ", q.sums[seg] / q.count);
    q.sums[seg] = 0.0;
  }
  std::fprintf(f, "\n");
  q.count = 0;
}

void q5_data_free(q5_data **record) {
  if (record == nullptr || *record == nullptr) return;
  q5_data *q = *record;
  free_vector(&q->seg_map);
  free_vector(&q->active_array);
  free_vector(&q->sums);
  free_vector(&q->link);
  free_vector(&q->node);
  free_vector(&q->segment);
  q->flux_file.close();
  delete q;
  *record = nullptr;
}

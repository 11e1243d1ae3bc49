// Segment-flux coupling set-up of the segment-based model Q5:
// q5_setup_segment_fluxes makes the coupling record from the segment map and
// the link/node-to-segment file and opens the flux output with its header.
#include "output/output.h"

#include <cstdio>
#include <new>

#include "model/model_state.h"
#include "output/q5_record.h"

namespace {

constexpr int code_no_segments = 95;  // warning
constexpr int code_no_coupling = 96;  // warning
constexpr int code_bad_pair = 97;
constexpr int code_flux_file = 98;

void warn(int code) {
  raise_error(code);
  report_error(global_error);
}

// The segment map into seg_map; false after a reported error. `none` is set
// when the map gives no segment.
bool read_segment_map(model_state &s, q5_data &q, bool &none) {
  const run_params &p = s.run_params;
  none = true;
  alloc_ivector_named(&q.seg_map, s.num_cells, "q5_data->seg_map");
  guarded_file map;
  if (s.num_cells <= 0 || q.seg_map == nullptr || !map.open(p.q5_segment_map, "r")) {
    if (s.num_cells <= 0) warn(code_no_segments);
    return true;
  }
  double north = 0.0, south = 0.0, east = 0.0, west = 0.0;
  int rows = 0, cols = 0;
  if (!read_ascii_map(map, map.name, map_index, north, south, east, west, rows, cols, s.mask,
                      nullptr, nullptr, q.seg_map, s.grid_rows, s.grid_cols,
                      s.quiet || s.optimiser_mode == 1))
    return false;
  int largest = 0;
  for (int i = 1; i <= s.num_cells; ++i) {
    if (q.seg_map[i] < 0) {
      raise_explained(
          "Error: cell %d of the Q5 segment map %s has segment %d; segments are 1 or "
          "more, 0 for none.\n",
          i, map.name, q.seg_map[i]);
      return false;
    }
    // Segments are numbered from 1 and the map's cells hold every one of
    // them: a larger number is a typo that would size the sums by it.
    if (q.seg_map[i] > s.num_cells) {
      raise_explained(
          "Error: cell %d of the Q5 segment map %s has segment %d; the %d cells of the "
          "watershed hold no more than %d segments, numbered from 1.\n",
          i, map.name, q.seg_map[i], s.num_cells, s.num_cells);
      return false;
    }
    if (q.seg_map[i] > largest) largest = q.seg_map[i];
  }
  if (largest < 1) {
    warn(code_no_segments);
    return true;
  }
  q.max_segment = largest;
  alloc_vector_named(&q.sums, largest, "q5_data->sums");
  alloc_ivector_named(&q.active_array, largest, "q5_data->active_array");
  if (q.sums == nullptr || q.active_array == nullptr) {
    raise_explained("Error: no memory for the %d Q5 segments.\n", largest);
    return false;
  }
  for (int i = 1; i <= s.num_cells; ++i) q.active_array[q.seg_map[i]] = 1;
  none = false;
  return true;
}

bool pair_in_network(const model_state &s, int link, int node) {
  const channel_network &net = s.chan;
  return link >= 1 && link <= net.links && net.nx != nullptr && node >= 1 && node <= net.nx[link];
}

// The link/node-to-segment pairs; false after a reported error. `none` is
// set when the file gives no pair.
bool read_pairs(model_state &s, q5_data &q, bool &none) {
  const run_params &p = s.run_params;
  none = true;
  guarded_file file;
  if (!file.open(p.q5_nodes_to_segs, "r")) return true;
  int n = 0;
  if (scan_numbers(file.file, &n) != 1 || n < 0) {
    raise_explained(
        "Error: the Q5 link/node to segment file %s does not begin with its number "
        "of pairs.\n",
        file.name);
    return false;
  }
  if (n == 0) return true;
  // Three numbers a pair: a count beyond what the file can hold is a typo.
  if (n > bytes_left(file.file) / 6 + 1) {
    raise_explained("Error: the Q5 link/node to segment file %s ends in pair 1 of %d.\n", file.name,
                    n);
    return false;
  }
  alloc_ivector_named(&q.link, n, "q5_data->link");
  alloc_ivector_named(&q.node, n, "q5_data->node");
  alloc_ivector_named(&q.segment, n, "q5_data->segment");
  if (q.link == nullptr || q.node == nullptr || q.segment == nullptr) {
    raise_explained("Error: no memory for the %d Q5 link/node pairs.\n", n);
    return false;
  }
  bool bad_segment = false;
  for (int k = 1; k <= n; ++k) {
    if (scan_numbers(file.file, &q.link[k], &q.node[k], &q.segment[k]) != 3) {
      raise_explained("Error: the Q5 link/node to segment file %s ends in pair %d of %d.\n",
                      file.name, k, n);
      return false;
    }
    if (s.chan_routing_on && !pair_in_network(s, q.link[k], q.node[k])) {
      raise_explained(
          "Error: pair %d of the Q5 link/node to segment file %s names link %d node "
          "%d, which is not in the channel network.\n",
          k, file.name, q.link[k], q.node[k]);
      return false;
    }
    const int seg = q.segment[k];
    if (seg < 1 || seg > q.max_segment || q.active_array[seg] != 1) bad_segment = true;
  }
  q.num_pairs = n;
  none = false;
  if (!bad_segment) return true;
  raise_error(code_bad_pair);
  return false;
}

void write_flux_header(q5_data &q) {
  std::FILE *f = q.flux_file.file;
  std::fprintf(f, "   jday   ");
  for (int seg = 1; seg <= q.max_segment; ++seg)
    if (q.active_array[seg]) std::fprintf(f, "%-8d  ", seg);
  std::fprintf(f, "\n");
}

}  // namespace

void q5_setup_segment_fluxes(model_state &s) {
  q5_data_free(&s.q5_data);
  q5_data *q = new (std::nothrow) q5_data;
  if (q == nullptr) {
    raise_explained("Error allocating memory for variable %s\n", "q5_data");
    return;
  }
  s.q5_data = q;
  q->first_row = 1;
  bool no_segments = true, no_pairs = true;
  if (!read_segment_map(s, *q, no_segments) || !read_pairs(s, *q, no_pairs)) return;
  if (no_segments && no_pairs) {
    warn(code_no_coupling);
    return;
  }
  const char *name = s.run_params.q5_segment_fluxes;
  if (!q->flux_file.open(name, "w")) {
    raise_error(code_flux_file, nullptr, name);
    return;
  }
  write_flux_header(*q);
}

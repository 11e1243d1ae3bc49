// Writer of one link/node quantity over a run: linknode_writer::setup_1d,
// setup_2d, open, write_step and the destructor. The output array is made
// once when the writer is bound, so a step only copies and prints.
#include "output/output.h"

#include <cstdio>
#include <string>

namespace {

// Copies one model quantity into an array owned by the writer and prints it as a link/node step. A
// setup call must come first, because open puts the kind and link count into the header and
// write_step needs the tables and array. The source and the tables are kept as pointers and read
// again at each step, so they must outlive their use here. source_form records the binding: 1 for
// a flat source, 2 for a matrix and -1 for none.
constexpr int structure_bit = 0x40;
constexpr int section_bits = 0x4 | 0x8 | 0x10;

// Header values of writer files; they do not follow the run's clock.
constexpr int writer_time_step = 15;
constexpr int writer_step_count = 15;

}  // namespace

linknode_writer::~linknode_writer() {
  free_matrix(&out);
  file.close();
}

void linknode_writer::setup_1d(int writer_kind, const double *source, const int *limit_table,
                               const int *entry_table, const int *link_types, const int *lakes,
                               const double *lake_table, int lake_count, int links,
                               int node_stride) {
  // The shared setup is run with a null matrix; source_form 2 afterwards means that the array was
  // made, and only then is the flat source taken on.
  setup_2d(writer_kind, nullptr, limit_table, entry_table, link_types, lakes, lake_table,
           lake_count, links, node_stride);
  if (source_form != 2) return;
  source_form = 1;
  flat_source = source;
}

void linknode_writer::setup_2d(int writer_kind, double *const *source, const int *limit_table,
                               const int *entry_table, const int *link_types, const int *lakes,
                               const double *lake_table, int lake_count, int links,
                               int node_stride) {
  kind = writer_kind;
  limit = limit_table;
  entries = entry_table;
  ltype = link_types;
  lake_numbers = lakes;
  lake_values = lake_table;
  num_lakes = lake_count;
  num_links = links;
  stride = node_stride;
  // An earlier array is released first, so a writer can be bound again with other dimensions.
  free_matrix(&out);
  // The form stays -1 until the allocation succeeds, so an early return leaves the writer unbound.
  source_form = -1;
  if (links < 1 || node_stride < 1) return;
  alloc_matrix_named(node_stride, links, &out, "linknode_writer::out");
  if (out == nullptr) {
    raise_error(error_explained);
    return;
  }
  source_form = 2;
  grid_source = source;
}

void linknode_writer::open(const char *part1, const char *part2, const char *part3,
                           double value_scale) {
  const std::string file_name = std::string(part1) + part2 + part3;
  scale = value_scale;
  if (!file.open(file_name.c_str(), "w")) {
    std::printf("Error: unable to open file %s\n", file_name.c_str());
    return;
  }
  write_linknode_header(file.file, kind, num_links, writer_time_step, writer_step_count, 0, 0, 0, 0,
                        0);
}

void linknode_writer::write_step() {
  const bool bound =
      (source_form == 1 && flat_source != nullptr) || (source_form == 2 && grid_source != nullptr);
  for (int i = 1; bound && i <= num_links; ++i) {
    if (ltype[i] & structure_bit) {
      // Structures print only row 1, so the source is not consulted for them and their value is 0.
      out[1][i] = 0.0;
      continue;
    }
    if (!(ltype[i] & section_bits)) continue;
    // The output array has rows 1..stride: entries beyond it are not read.
    const int n = entries[i] < stride ? entries[i] : stride;
    for (int j = 1; j <= n; ++j) {
      // The flat source keeps stride values per link, with both indices from 1: with stride 10,
      // node 3 of link 2 is element 23.
      out[j][i] =
          source_form == 1 ? flat_source[j + i * stride] / scale : grid_source[j][i] * scale;
      if (j >= limit[i]) out[j][i] = 0.0;
    }
  }
  if (file.is_open() && out != nullptr)
    write_linknode_timestep(file.file, num_links, limit, entries, ltype, step_counter, out, nullptr,
                            linknode_plain, lake_numbers, lake_values);
  else
    std::printf("Error writing to link/node file...\n");
  // The counter moves on even when nothing was written, so step numbers follow the calls and not
  // the successful writes.
  ++step_counter;
}

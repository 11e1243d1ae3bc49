// The lines of the groundwater relaxation, shared by its two files: what a
// call relaxes (lsor_view), the ring of line equations each thread keeps
// (line_store), the largest changes of a group's passes (group_record), and
// the forming, relaxing and layout of the lines (gw_lsor.cpp) that the group
// driver (gw_lsor_groups.cpp) calls.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "soil/groundwater_solver.h"

namespace gw_detail {

constexpr int max_group = 8;  // passes a group takes at most
constexpr int max_half_passes = 2 * max_group;
// Lines a thread holds at once: 2H - 1 in a tile's wavefront.
constexpr int ring_lines = 2 * max_half_passes;
// Lines of heads a thread keeps to undo what it relaxed ahead of the decision
// on the next group: at most 3H - 6 with H half-passes.
constexpr int undo_lines = 3 * max_half_passes;
constexpr int scratch_lines = 4 + undo_lines;  // per thread: two right-hand sides, two face rows
constexpr int no_line = 1 << 30;
constexpr unsigned char has_prev = 1;  // the previous slot of the line is the cell's neighbour
constexpr unsigned char has_next = 2;  // the next slot of the line is the cell's neighbour

struct line_store;

// What the relaxation of one call reads and writes; slots are in line order.
struct lsor_view {
  const int *first;  // first slot of each line
  const int *cell;   // cell of each slot
  const lsor_link *link;
  const lsor_link *step;  // per line: slots to the neighbours, lo -1 where they differ
  const unsigned char *sides;
  int lines;
  int stride;  // cells of the longest line
  bool rows;
  bool in_place;  // slots are the cells in their own order
  // The equations of the sub-step, by cell.
  const int *code;
  double *tx;  // transmissivity, formed from the heads by the first group of the call
  const double *poro, *sink, *start, *dx, *dy;
  // The first group forms the transmissivities from the heads and these, line
  // by line.
  const double *bottom, *ksat;
  // Heads the iterate began from, null where they are the sub-step's start
  // heads (`start`), which the first iterate of a sub-step then reads for them.
  double *iter_head;
  double *iterate_heads;  // where the later iterates keep them
  bool transmissivities;
  // Where a thread forms the next iterate's first lines ahead of the decision
  // on it, their transmissivities and start heads, by cell.
  double *tx_ahead, *iter_head_ahead;
  double along, across;  // cell length along the lines and across them, m, when uniform
  double per_d;          // 1 / sub-step, 1/s
  void (*form)(const lsor_view &, line_store &, int);     // lines taken in ascending order
  void (*form_up)(const lsor_view &, line_store &, int);  // lines taken in descending order
  // The relaxation.
  double *head;
  double relax;
  int first_colour;  // parity of the lines the first half-pass takes
  int half_passes;   // half-passes of the group, two per pass
  lsor_factors *rings;
  lsor_back *rings_back;
  double *scratch;
  double *pace;  // per thread: seconds a unit of tile work took in the groups before
};

// A thread's ring of line equations and its scratch lines.
struct line_store {
  lsor_factors *ring;
  lsor_back *ring_back;
  int stride;
  double *y1, *y2;  // eliminated right-hand sides of two lines
  // Faces with the line formed next, by slot of that line: lo_faces holds
  // line faces_for's faces with the line before it (lines taken in ascending
  // order), or line faces_up_for's with the line after it (descending).
  double *lo_faces, *hi_faces;
  int faces_for = 0;
  int faces_up_for = 0;
  double *undo;                  // heads of the lines relaxed ahead, in the order taken
  int held[ring_lines];          // line whose equations each place of the ring holds
  long formed = 0, relaxed = 0;  // lines formed and relaxed
  line_store(const lsor_view &v, int thread) {
    const std::size_t line = static_cast<std::size_t>(v.stride);
    ring = v.rings + static_cast<std::size_t>(thread) * ring_lines * line;
    ring_back = v.rings_back + static_cast<std::size_t>(thread) * ring_lines * line;
    stride = v.stride;
    double *const w = v.scratch + static_cast<std::size_t>(thread) * scratch_lines * line;
    y1 = w;
    y2 = w + line;
    lo_faces = w + 2 * line;
    hi_faces = w + 3 * line;
    undo = w + 4 * line;
    std::fill(held, held + ring_lines, no_line);
  }
  lsor_factors *row(int k) const {
    return ring + static_cast<std::size_t>(k % ring_lines) * stride;
  }
  lsor_back *back(int k) const {
    return ring_back + static_cast<std::size_t>(k % ring_lines) * stride;
  }
};

// Largest change and the first line that gave a head that is not a number,
// per pass of a group.
struct group_record {
  double largest[max_group];
  int bad_line[max_group];
  double moved;  // largest change of a head over the group's passes and those before it in the call
  void clear() {
    moved = 0.0;
    for (int q = 0; q < max_group; ++q) {
      largest[q] = 1e-20;
      bad_line[q] = no_line;
    }
  }
  void note(int q, int line, double change) {
    if (std::isnan(change))
      bad_line[q] = std::min(bad_line[q], line);
    else if (change > largest[q])
      largest[q] = change;
  }
  void add(const group_record &o) {
    moved = std::max(moved, o.moved);
    for (int q = 0; q < max_group; ++q) {
      largest[q] = std::max(largest[q], o.largest[q]);
      bad_line[q] = std::min(bad_line[q], o.bad_line[q]);
    }
  }
};

inline bool takes(const lsor_view &v, int k, int h) {
  return (k & 1) == (v.first_colour ^ (h & 1));
}

// Lines that may be relaxed side by side, with the half-pass of each; taken
// two at a time.
struct line_batch {
  int line[max_half_passes];
  int half[max_half_passes];
  int count = 0;
  void push(int k, int h) {
    line[count] = k;
    half[count] = h;
    ++count;
  }
  // Relaxes the lines in hand into rec; H: half-passes of the group.
  void relax(const lsor_view &v, line_store &w, group_record &rec, int H);
};

// Forms line k unless the ring still holds its equations from an earlier
// group of the iterate (they do not change within an iterate).
void form_once(const lsor_view &v, line_store &w, int k, bool up);
// Transmissivity of the cells of line k from their heads, which are kept as
// the start of the iterate; the heads must not have moved in the iterate yet.
void line_transmissivity(const lsor_view &v, int k);
// Largest change of the heads of line k since the iterate began.
double line_moved(const lsor_view &v, int k);
// Heads between the cells and the slots, where the slots are not the cells
// in their own order.
void heads_to_slots(model_state &s, bool back);
// Passes of the next group: as many as the fall of the last group's largest
// changes says are still needed, at least one.
int next_group(const group_record &rec, int passes, double tolerance);
// Puts the cells in the order of the lines (grid rows when `rows`, else
// columns); false when the mask does not hold each cell once, a neighbour
// along the line is not the next cell of the line, or memory runs out.
bool lsor_layout(model_state &s, bool rows);
// The rings and scratch lines of `threads` threads, and after them the
// transmissivities and start heads of `cells` cells that the tiles form ahead
// of the decision on an iterate; false when memory runs out.
bool make_rings(groundwater_state &g, int threads, int cells);
// The forming of a line for the layout of the run, the lines taken in
// descending order when `up`.
using form_fn = void (*)(const lsor_view &, line_store &, int);
form_fn form_for(const groundwater_state &g, bool up);

}  // namespace gw_detail

// Stream links crossing the inset boundary: build_inset_boundary collects
// the outward sides of the inset mask's edge cells, and
// xy_output::find_stream_crossings follows every link's polyline of the
// channel input file ("LINK ", "NODE ", "X_Y " lines), keeps one crossing per
// link (the one with the highest node) and opens the stream hydrograph
// output with its header.
#include "output/xy_output_parts.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr double same_position = 1e-5;  // m: closer in both directions is the same place

bool outside_mask(const xy_output &out, int row, int col) {
  if (row < 1 || row > out.mask_rows || col < 1 || col > out.mask_cols) return true;
  return out.mask[row][col] == 0;
}

void edge_segment_add(xy_output &out, double x0, double y0, double x1, double y1) {
  xy_edge_segment g;
  g.x0 = x0;
  g.y0 = y0;
  g.x1 = x1;
  g.y1 = y1;
  const double dx = x1 - x0, dy = y1 - y0;
  if (!(std::fabs(dx) < same_position && std::fabs(dy) < same_position)) {
    g.length = std::hypot(dx, dy);
    g.ux = dx / g.length;
    g.uy = dy / g.length;
  }
  out.boundary.push_back(g);
}

// The sides of cell (row, col) that face outside the mask: north, east,
// south, west, each clockwise.
void edge_segments_for_cell(xy_output &out, int row, int col) {
  const double cs = out.mask_cell_size;
  const double x0 = out.mask_west + (col - 1) * cs, x1 = x0 + cs;
  const double y0 = out.mask_north - (row - 1) * cs, y1 = y0 - cs;
  if (outside_mask(out, row - 1, col)) edge_segment_add(out, x0, y0, x1, y0);
  if (outside_mask(out, row, col + 1)) edge_segment_add(out, x1, y0, x1, y1);
  if (outside_mask(out, row + 1, col)) edge_segment_add(out, x1, y1, x0, y1);
  if (outside_mask(out, row, col - 1)) edge_segment_add(out, x0, y1, x0, y0);
}

// Segment PQ crosses boundary side g where the parameter along g lies in
// [0, 1] and the one along PQ in (0, 1]; a vertex on the boundary belongs to
// the segment that ends there. Parallel segments never cross.
bool segments_intersect(const xy_edge_segment &g, double px, double py, double qx, double qy) {
  const double gx_lo = std::fmin(g.x0, g.x1), gx_hi = std::fmax(g.x0, g.x1);
  const double gy_lo = std::fmin(g.y0, g.y1), gy_hi = std::fmax(g.y0, g.y1);
  if ((px < gx_lo && qx < gx_lo) || (px > gx_hi && qx > gx_hi)) return false;
  if ((py < gy_lo && qy < gy_lo) || (py > gy_hi && qy > gy_hi)) return false;
  const double ex = g.x1 - g.x0, ey = g.y1 - g.y0;  // along the side
  const double rx = qx - px, ry = qy - py;          // along PQ
  const double denom = ex * ry - ey * rx;
  if (denom == 0.0) return false;
  const double wx = px - g.x0, wy = py - g.y0;
  const double s = (wx * ry - wy * rx) / denom;  // along the side
  const double t = (wx * ey - wy * ex) / denom;  // along PQ
  return s >= 0.0 && s <= 1.0 && t > 0.0 && t <= 1.0;
}

// One crossing per link: a higher node replaces the one listed.
void crossing_list_add(xy_output &out, double x, double y, int link, int node) {
  for (xy_crossing &c : out.crossings) {
    if (c.link != link) continue;
    if (node > c.node) c = xy_crossing{x, y, link, node};
    return;
  }
  out.crossings.push_back(xy_crossing{x, y, link, node});
}

bool starts_with(const char *line, const char *word) {
  return std::strncmp(line, word, std::strlen(word)) == 0;
}

// Follows the polylines of the channel input file.
void read_crossings(xy_output &out, guarded_file &cif) {
  std::vector<char> buffer(line_buffer_size);
  char *line = buffer.data();
  int link = 0, node = 0;
  bool started = false;
  double px = 0.0, py = 0.0;
  char word[token_size];
  while (read_line(line, cif, line_buffer_size)) {
    if (starts_with(line, "LINK ")) {
      next_token(line, word);
      if (next_whole(line, &link) != 1) link = 0;
      started = false;
      continue;
    }
    if (starts_with(line, "NODE ")) {
      next_token(line, word);
      if (next_whole(line, &node) != 1) node = 0;
      continue;
    }
    if (!starts_with(line, "X_Y ")) continue;
    double qx = 0.0, qy = 0.0;
    next_token(line, word);
    if (next_real(line, &qx) != 1 || next_real(line, &qy) != 1) continue;
    if (started)
      for (const xy_edge_segment &g : out.boundary)
        if (segments_intersect(g, px, py, qx, qy)) {
          crossing_list_add(out, 0.5 * (px + qx), 0.5 * (py + qy), link, node - 1);
          break;
        }
    px = qx;
    py = qy;
    started = true;
  }
}

void crossing_list_write_header(const xy_output &out) {
  std::FILE *f = out.stream_file.file;
  std::fprintf(f, "XY_STREAM_HYDROGRAPHS\n");
  std::fprintf(f, "%d\n", static_cast<int>(out.crossings.size()));
  std::fprintf(f, "X                 \t");
  for (const xy_crossing &c : out.crossings) std::fprintf(f, "   %12.3lf", c.x);
  std::fprintf(f, "\n");
  std::fprintf(f, "Y                 \t");
  for (const xy_crossing &c : out.crossings) std::fprintf(f, "   %12.3lf", c.y);
  std::fprintf(f, "\n");
  std::fflush(f);
}

}  // namespace

void build_inset_boundary(xy_output &out) {
  out.boundary.clear();
  if (out.mask == nullptr) return;
  for (int r = 1; r <= out.mask_rows; ++r)
    for (int c = 1; c <= out.mask_cols; ++c)
      if (out.mask[r][c] != 0 && mask_cell_is_edge(out, r, c)) edge_segments_for_cell(out, r, c);
}

void xy_output::find_stream_crossings(const char *chan_input_name, double *const *flow_table,
                                      int links, const int *nodes_per_link) {
  if (flow_table == nullptr || chan_input_name == nullptr || chan_input_name[0] == '\0') return;
  flow = flow_table;
  stream_on = 1;
  build_inset_boundary(*this);
  guarded_file cif;
  if (!cif.open(chan_input_name, "r")) {
    std::printf(
        "Error: unable to open the .cif file for reading for the stream boundary XY hydrograph "
        "ouput file\n");
    stream_on = 0;
    return;
  }
  read_crossings(*this, cif);
  // Only nodes of the network have a flow to write.
  std::vector<xy_crossing> kept;
  for (const xy_crossing &c : crossings) {
    const bool known = nodes_per_link != nullptr && c.link >= 1 && c.link <= links && c.node >= 1 &&
                       c.node <= nodes_per_link[c.link];
    if (known)
      kept.push_back(c);
    else
      warn_printf(
          "Warning: the stream crossing of link %d node %d is not a node of the channel "
          "network; it is left out of the XY stream output.\n",
          c.link, c.node);
  }
  crossings.swap(kept);
  std::printf("TOLVA identified %d stream link/nodes as crossing the inset mask boundary.\n",
              static_cast<int>(crossings.size()));
  for (const xy_crossing &c : crossings) std::printf("%d,%d\t", c.link, c.node);
  std::printf("\n");
  if (!stream_file.open(stream_flow_file, "w")) {
    std::printf("Error: unable to open the stream boundary XY hydrograph ouput file\n");
    stream_on = 0;
    return;
  }
  crossing_list_write_header(*this);
}

// Break-point depth tables: interp_bp_xsec numbers the tables of one
// break-point link and builds them from its surveyed sections (resampled
// node by node on erodible links, interpolated between the two sections
// otherwise); xsec_depth_table rebuilds the table of one erodible node.
// alloc_bp_tables, alloc_bp_table and free_bp_tables keep the tables, each
// sized by its own row count.
#include "channel/channel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

namespace {

// Also the length of the array in values_at_level. find_segments checks it before opening a
// segment, so the 50th one is reported instead of being written past the end.
constexpr int max_wet_segments = 49;   // wet segments tracked at one level
constexpr int max_depth_rows = 30000;  // NUM_INTERP range 1..this
constexpr double min_depth_step = 0.0001;
constexpr double max_depth_step = 1.0;

// Area A, wetted perimeter P and top width T of a section below level e.
struct level_values {
  double a = 0.0, p = 0.0, t = 0.0;
};

// Wet segment: begin point index and x and bed elevation, end likewise.
struct wet_segment {
  // Water starts on the edge from point s to s + 1 and ends on the edge from e - 1 to e, so the
  // bed points strictly inside are s + 1 to e - 1. A section wet from its first point has s = 1
  // and xb = x[1].
  int s = 0, e = 0;
  double xb = 0.0, yb = 0.0, xe = 0.0, ye = 0.0;
};

bool report_flat_edge(int link) {
  char text[160];
  std::snprintf(text, sizeof text,
                "Error in your channel (%d). Each Z values must be different from it's neighbor\n",
                link);
  print_error_text(error_log, text);
  if (pause_flag) {
    std::fputs("Program terminated.  Hit any key to continue.\n", stderr);
    wait_for_key();
  }
  raise_explained("%s", "");
  return false;
}

}  // namespace

bool report_jagged_section(int link, bool from_update) {
  raise_explained(
      "%sThere is a serious problem with a channel cross-section in\n"
      "link %d.  The cross-section interpolation routine has found\n"
      "that this cross-section is very jagged, with over 50 'islands'\n"
      "for certain depths.  Calculating cross-section properties in\n"
      "this case is very dubious.  Check your cross section, smooth\n"
      "it if necessary and try again.\n",
      from_update ? "" : "\n\n", link);
  return false;
}

namespace {

// The x where the edge from point i - 1 to i crosses level e. For an edge from (10, 5) to (20, 3)
// and e = 4 this gives 10 + 10 * (-1) / (-2) = 15. Callers must rule out a level edge first, which
// would divide by zero.
double edge_x(const double *x, const double *y, int i, double e) {
  return x[i - 1] + (x[i] - x[i - 1]) * (e - y[i - 1]) / (y[i] - y[i - 1]);
}

// Finds the wet segments of points 1..p at level e.
bool find_segments(const double *x, const double *y, int p, double e, wet_segment *seg, int &count,
                   int link, bool from_update) {
  count = 0;
  bool open = false;
  int opener = 0;
  for (int i = 1; i <= p; i++) {
    if (!open) {
      // A point exactly at the level can open a segment here or close one below, but each point
      // does only one of the two. With beds 4, 0, 4 and e = 4, point 1 opens and point 3 closes,
      // so the top row of a table still gets the full width.
      const bool opens = i == 1 ? y[1] <= e : y[i] <= e;
      if (!opens) continue;
      if (count == max_wet_segments) return report_jagged_section(link, from_update);
      wet_segment &w = seg[count];
      if (i == 1) {
        w = wet_segment{1, 0, x[1], y[1], 0.0, 0.0};
      } else {
        // While no segment is open, the previous point lies at or above e. An equal pair here is
        // therefore a level edge exactly at e, which has no single crossing point.
        if (y[i] == y[i - 1]) return report_flat_edge(link);
        w = wet_segment{i - 1, 0, edge_x(x, y, i, e), e, 0.0, 0.0};
      }
      open = true;
      opener = i;
    } else if (i != opener && y[i] >= e) {
      wet_segment &w = seg[count++];
      w.e = i;
      // A flat edge at the level ends the surface where the bank reaches it.
      w.xe = y[i] == y[i - 1] ? x[i - 1] : edge_x(x, y, i, e);
      w.ye = e;
      open = false;
    }
  }
  if (open) {
    wet_segment &w = seg[count++];
    w.e = p;
    w.xe = x[p];
    w.ye = y[p];
  }
  return true;
}

double piece_length(double dx, double dy) {
  return std::sqrt(dy * dy + dx * dx);
}

// Sums the segments of find_segments: a triangle at each end, trapezoids between the inner points.
// For points (0, 5), (10, 0), (20, 5) and e = 2.5 the water runs from x = 5 to 15, so T is 10, A
// is 2 * (5 * 2.5 / 2) = 12.5 and P is about 11.18.
bool values_at_level(const double *x, const double *y, int p, double e, level_values &v, int link,
                     bool from_update) {
  wet_segment seg[max_wet_segments];
  int count = 0;
  if (!find_segments(x, y, p, e, seg, count, link, from_update)) return false;
  v = level_values{};
  for (int g = 0; g < count; g++) {
    const wet_segment &w = seg[g];
    v.t += w.xe - w.xb;
    if (w.e == w.s + 1) {
      // Within one edge: the bed runs straight from begin to end.
      v.a += (w.xe - w.xb) * ((e - w.yb) + (e - w.ye)) / 2.0;
      v.p += piece_length(w.xe - w.xb, w.ye - w.yb);
      continue;
    }
    const int s = w.s, n = w.e;
    v.p += piece_length(x[s + 1] - w.xb, e - y[s + 1]);
    v.a += (x[s + 1] - w.xb) * (e - y[s + 1]) / 2.0;
    for (int i = s + 1; i <= n - 2; i++) {
      v.p += piece_length(x[i + 1] - x[i], y[i + 1] - y[i]);
      v.a += (x[i + 1] - x[i]) * ((e - y[i]) + (e - y[i + 1])) / 2.0;
    }
    v.p += piece_length(w.xe - x[n - 1], e - y[n - 1]);
    v.a += (w.xe - x[n - 1]) * (e - y[n - 1]) / 2.0;
  }
  return true;
}

// Rows 1..rows of table t from the section points 1..p, step dh.
bool build_rows(channel_network &net, int t, const double *x, const double *y, int p, double inv_n,
                int rows, double dh, int link, int mesh_on, bool from_update) {
  // Levels are depths above the lowest point, wherever it lies among the points. As dh is the
  // section height divided by rows, the last row reaches the highest point.
  double ymin = y[1];
  for (int i = 2; i <= p; i++) ymin = std::min(ymin, y[i]);
  for (int j = 1; j <= rows; j++) {
    level_values v;
    if (!values_at_level(x, y, p, ymin + j * dh, v, link, from_update)) return false;
    net.xarea[t][j] = v.a;
    net.xp[t][j] = v.p;
    net.xtw[t][j] = v.t;
    // Manning conveyance without the slope term, A * (A / P)^(2/3) / n. With A = 12.5, P = 11.18
    // and inv_n = 25 it comes to about 337. A row with no wetted perimeter gets 0 in place of 0 /
    // 0.
    net.xk[t][j] = v.p > 0.0 ? inv_n * v.a * std::pow(v.a / v.p, 2.0 / 3.0) : 0.0;
  }
  // xi1 and xdkda exist only when alloc_bp_tables ran with mesh_on set; without it their pointers
  // are null and must not be touched.
  if (!mesh_on) return true;
  // Row 1 treats the width as growing evenly from zero. Higher rows sum each lower strip, width
  // times dh, multiplied by its depth below row j. With dh = 0.5 and widths 2, 3, 4, row 3 is 2 *
  // 0.5 * 1.0 + 3 * 0.5 * 0.5 = 1.75.
  net.xi1[t][1] = dh * dh * net.xtw[t][1] / 2.0;
  for (int j = 2; j <= rows; j++) {
    double sum = 0.0;
    for (int i = 1; i <= j - 1; i++) sum += net.xtw[t][i] * dh * (j - i) * dh;
    net.xi1[t][j] = sum;
  }
  auto slope = [&](int j) {
    return (net.xk[t][j] - net.xk[t][j - 1]) / (net.xarea[t][j] - net.xarea[t][j - 1]);
  };
  // A single row has no neighbour above, so its slope runs from row 0, which alloc_bp_table filled
  // with zeros. With more rows the two end rows take a one-sided slope and the inner ones the mean
  // of the slopes on either side.
  if (rows == 1) {
    net.xdkda[t][1] = slope(1);
    return true;
  }
  net.xdkda[t][1] = slope(2);
  net.xdkda[t][rows] = slope(rows);
  for (int j = 2; j < rows; j++) net.xdkda[t][j] = (slope(j) + slope(j + 1)) / 2.0;
  return true;
}

bool rows_in_range(int rows, int section, int link) {
  if (rows >= 1 && rows <= max_depth_rows) return true;
  raise_explained(
      "\n\nError: The number of interpolation points [%d] for table %d in link %d is invalid. "
      "(Range is 1-30000.) \n",
      rows, section, link);
  return false;
}

// Depth step of `rows` rows over the section's height, range-checked.
bool depth_step(const double *y, int p, int rows, int section, int link, double &dh) {
  if (!rows_in_range(rows, section, link)) return false;
  double ymin = y[1], ymax = y[1];
  for (int i = 2; i <= p; i++) {
    ymin = std::min(ymin, y[i]);
    ymax = std::max(ymax, y[i]);
  }
  dh = (ymax - ymin) / rows;
  if (dh < min_depth_step || dh > max_depth_step) {
    raise_explained(
        "\n\nError: The interpolation distance [%6.5lf] produced by the number of interpolation "
        "points [%d]\nfor table %d in link %d is invalid. (Range is 0.0001 to 1.0)\n",
        dh, rows, section, link);
    return false;
  }
  return true;
}

// Resamples points 1..p onto `count` points equally spaced in x.
void resample(const double *x, const double *y, int p, int count, double *out_x, double *out_y) {
  double xmin = x[1], xmax = x[1];
  for (int i = 2; i <= p; i++) {
    xmin = std::min(xmin, x[i]);
    xmax = std::max(xmax, x[i]);
  }
  int first = 1;
  while (first < p && x[first] < xmin) first++;
  for (int s = 1; s <= count; s++) {
    const double xs = xmin + (s - 1) * (xmax - xmin) / (count - 1);
    out_x[s] = xs;
    if (s == 1) {
      out_y[s] = y[first];
    } else if (s == count) {
      out_y[s] = y[p];
    } else {
      int i = 2;
      while (i < p && x[i] < xs) i++;
      const double span = x[i] - x[i - 1];
      out_y[s] = span != 0.0 ? y[i - 1] + (y[i] - y[i - 1]) * (xs - x[i - 1]) / span : y[i];
    }
  }
}

// Value of one table column at depth s, read from table t.
double table_value(double **rows, const channel_network &net, int t, double s) {
  const double h = net.ht_spc[t];
  const int w = net.numhts[t];
  if (s > w * h) return rows[t][w - 1] + (rows[t][w] - rows[t][w - 1]) * (s - (w - 1) * h) / h;
  if (s >= h) {
    const int m = std::min(static_cast<int>(s / h), w - 1);
    return rows[t][m] + (rows[t][m + 1] - rows[t][m]) * (s - m * h) / h;
  }
  return s / h * rows[t][1];
}

// Table of node n between the section nodes l and k of a non-erodible link.
void interpolate_table(channel_network &net, int link, int n, int l, int k, int mesh_on) {
  const int tl = net.table_num[l][link], tk = net.table_num[k][link], tn = net.table_num[n][link];
  const double dh = net.ht_spc[tl] + (n - l) * (net.ht_spc[tk] - net.ht_spc[tl]) / (k - l);
  net.ht_spc[tn] = dh;
  // The two mesh columns stand last so that taking only the first four leaves them out when
  // mesh_on is off.
  double **columns[] = {net.xarea, net.xp, net.xtw, net.xk, net.xdkda, net.xi1};
  const int used = mesh_on ? 6 : 4;
  double s = 0.0;
  for (int r = 1; r <= net.numhts[tn]; r++) {
    s += dh;
    for (int c = 0; c < used; c++) {
      const double vl = table_value(columns[c], net, tl, s);
      const double vk = table_value(columns[c], net, tk, s);
      columns[c][tn][r] = vk + (vl - vk) * (n - k) / static_cast<double>(l - k);
    }
  }
}

bool work_arrays(channel_network &net) {
  if (net.bp_work_x != nullptr) return true;
  alloc_vector_named(&net.bp_work_x, net.max_npairs + 1, "bp_work_x");
  alloc_vector_named(&net.bp_work_y, net.max_npairs + 1, "bp_work_y");
  if (net.bp_work_x != nullptr && net.bp_work_y != nullptr) return true;
  raise_explained("Program terminated in read_chan_input.\n");
  return false;
}

// Numbers the tables of the link's nodes; gives the pair count and row count.
void assign_tables(channel_network &net, const bp_link_sections &sec, int &c, bool erodible) {
  const int l = sec.link, nx1 = net.nx1[l];
  int pairs = sec.npairs[1], rows = sec.num_interp[1];
  if (erodible) {
    for (int k = 1; k <= nx1; k++) net.table_num[k][l] = c + k;
    for (int k = 1; k <= nx1; k++) {
      net.numpairs[c + k] = pairs;
      net.numhts[c + k] = rows;
    }
    c += nx1;
    return;
  }
  if (sec.num_sections == 2) {
    const int p1 = sec.npairs[1], p2 = sec.npairs[2];
    if (p1 != p2) {
      warn_printf_as(
          "break-point pairs unequal",
          "\n\nWARNING!!!! When using two break-point cross-sections the number of pairs \n"
          "            must be equal, which they are not for link %d.\n\n"
          "  ---> Disregarding the last %d pairs of the %s cross-section. <---\n\n",
          l, std::abs(p2 - p1), p2 > p1 ? "second" : "first");
      pairs = std::min(p1, p2);
    }
    if (sec.num_interp[1] != sec.num_interp[2]) {
      std::printf(
          "\nUsing the greater of the two number of interpolation points \nfor both "
          "cross-section in link %d.\n",
          l);
      rows = std::max(sec.num_interp[1], sec.num_interp[2]);
    }
  }
  const int first = sec.first, last = sec.num_sections == 2 ? sec.last : sec.first;
  for (int k = 1; k <= nx1; k++) {
    if (sec.num_sections == 1 || k <= first)
      net.table_num[k][l] = c + 1;
    else if (k <= last)
      net.table_num[k][l] = c + 1 + (k - first);
    else
      net.table_num[k][l] = net.table_num[last][l];
  }
  const int made = sec.num_sections == 1 ? 1 : last - first + 1;
  for (int t = c + 1; t <= c + made; t++) {
    net.numpairs[t] = pairs;
    net.numhts[t] = rows;
  }
  c += made;
}

// Node sections of an erodible link from its one or two resampled sections.
void spread_erodible_sections(channel_network &net, const bp_link_sections &sec) {
  const int l = sec.link, b = net.bplink[l];
  const int p = net.numpairs[net.table_num[1][l]];
  const int first = sec.node[1], last = sec.num_sections == 2 ? sec.node[2] : first;
  double **xs = net.xbp_lnn[b], **ys = net.ybp_lnn[b];
  for (int k = 1; k <= net.nx1[l]; k++) {
    if (k == first || k == last) continue;
    const int from = sec.num_sections == 1 || k < first ? first : last;
    for (int i = 1; i <= p; i++) {
      if (sec.num_sections == 2 && k > first && k < last) {
        const double f = static_cast<double>(k - first) / (last - first);
        xs[k][i] = xs[first][i] + (xs[last][i] - xs[first][i]) * f;
        ys[k][i] = ys[first][i] + (ys[last][i] - ys[first][i]) * f;
      } else {
        xs[k][i] = xs[from][i];
        ys[k][i] = ys[from][i];
      }
    }
  }
}

}  // namespace

void interp_bp_xsec(channel_network &net, const bp_link_sections &sec, int &table_count,
                    int mesh_on) {
  const int l = sec.link;
  const bool erodible = net.ltype[l] & link_erodible;
  if (!work_arrays(net)) return;
  const int first_table = table_count + 1;
  assign_tables(net, sec, table_count, erodible);
  if (table_count > net.num_bp_tables ||
      (erodible && (net.bplink[l] < 1 || net.bplink[l] > net.num_erodible_bp))) {
    std::fputs("Error in section: Request for table beyond max. table number.\n", stderr);
    raise_explained("%s", "");
    return;
  }
  // Every table of the link has the same rows: checked before any is made,
  // with the message of the first table that would be built.
  const int rows = net.numhts[first_table];
  if (!rows_in_range(rows, erodible ? first_table : 1, l)) return;
  for (int t = first_table; t <= table_count; t++)
    if (!alloc_bp_table(net, t, rows)) return;
  const double inv_n = 1.0 / sec.mannings_n;
  double *x = net.bp_work_x, *y = net.bp_work_y;
  for (int s = 1; s <= sec.num_sections; s++) {
    const int node = sec.node[s];
    const int t = net.table_num[node][l];
    // An erodible section is read with all its own pairs, as resample brings it to the common
    // count. Other links use the count stored by assign_tables, the smaller of the two.
    const int p = erodible ? sec.npairs[s] : net.numpairs[t];
    for (int i = 1; i <= p; i++) {
      x[i] = sec.xbp[i][s];
      y[i] = sec.ybp[i][s];
    }
    if (erodible) {
      resample(x, y, p, net.numpairs[t], net.xbp_lnn[net.bplink[l]][node],
               net.ybp_lnn[net.bplink[l]][node]);
      continue;
    }
    double dh = 0.0;
    if (!depth_step(y, p, net.numhts[t], s, l, dh)) return;
    net.ht_spc[t] = dh;
    if (!build_rows(net, t, x, y, p, inv_n, net.numhts[t], dh, l, mesh_on, false)) return;
  }
  if (erodible) {
    // Tables of an erodible link come last: every node needs its points before xsec_depth_table
    // can read them.
    spread_erodible_sections(net, sec);
    for (int k = 1; k <= net.nx1[l]; k++) {
      xsec_depth_table(net, mesh_on, l, k);
      if (global_error.error_flag) return;
    }
    return;
  }
  if (sec.num_sections == 2)
    for (int k = sec.node[1] + 1; k < sec.node[2]; k++)
      interpolate_table(net, l, k, sec.node[1], sec.node[2], mesh_on);
}

// Works on the node's current points in xbp_lnn and ybp_lnn. The row count stays as allocated and
// only the step follows the height: 100 rows over a height growing from 3 to 4 go from 0.03 to
// 0.04. The roughness comes from net.inv_n, which must be set before this is called, also through
// interp_bp_xsec.
void xsec_depth_table(channel_network &net, int mesh_on, int link, int node) {
  const int t = net.table_num[node][link];
  const int b = net.bplink[link];
  if (t < 1 || t > net.num_bp_tables || b < 1 || b > net.num_erodible_bp) {
    std::fputs("Error in section: Request for table beyond max. table number.\n", stderr);
    raise_explained("%s", "");
    return;
  }
  const double *x = net.xbp_lnn[b][node];
  const double *y = net.ybp_lnn[b][node];
  const int p = net.numpairs[t];
  double dh = 0.0;
  if (!depth_step(y, p, net.numhts[t], t, link, dh)) return;
  net.ht_spc[t] = dh;
  build_rows(net, t, x, y, p, net.inv_n[link], net.numhts[t], dh, link, mesh_on, true);
}

// All row pointers share one array, cut into blocks of tables + 1 entries. With 3 tables and
// mesh_on off that is 16 pointers, and xk starts at entry 8. The mesh columns stand last in
// targets and stay null when only four are made, which alloc_bp_table reads as its sign to make
// four.
bool alloc_bp_tables(channel_network &net, int tables, int mesh_on) {
  free_bp_tables(net);
  const std::size_t n = static_cast<std::size_t>(tables) + 1;
  const int columns = mesh_on ? 6 : 4;
  try {
    net.bp_columns.assign(columns * n, nullptr);
    net.bp_rows.resize(n);
  } catch (const std::bad_alloc &) {
    free_bp_tables(net);
    raise_explained("Error allocating memory for variable %s\n", "xarea");
    return false;
  }
  double ***const targets[] = {&net.xarea, &net.xtw, &net.xk, &net.xp, &net.xi1, &net.xdkda};
  for (int c = 0; c < columns; c++) *targets[c] = net.bp_columns.data() + c * n;
  return true;
}

// One block holds all columns of table t. The extra row 0 is left at zero, and both the slopes in
// build_rows and table_value for a table of one row rely on that.
bool alloc_bp_table(channel_network &net, int t, int rows) {
  if (net.xarea == nullptr || t < 1 || static_cast<std::size_t>(t) >= net.bp_rows.size()) {
    raise_explained("Error: break-point table %d lies outside the tables made.\n", t);
    return false;
  }
  const int columns = net.xi1 != nullptr ? 6 : 4;
  const std::size_t length = static_cast<std::size_t>(rows) + 1;
  std::vector<double> &store = net.bp_rows[t];
  try {
    store.assign(columns * length, 0.0);
  } catch (const std::bad_alloc &) {
    raise_explained("Error allocating memory for variable %s\n", "xarea");
    return false;
  }
  double **const targets[] = {net.xarea, net.xtw, net.xk, net.xp, net.xi1, net.xdkda};
  for (int c = 0; c < columns; c++) targets[c][t] = store.data() + c * length;
  return true;
}

// Swapping with empty vectors gives the memory back, which clear() would not promise. The column
// pointers point into bp_columns, so they are reset together with it.
void free_bp_tables(channel_network &net) {
  std::vector<double *>().swap(net.bp_columns);
  std::vector<std::vector<double>>().swap(net.bp_rows);
  net.xarea = net.xtw = net.xk = net.xp = net.xi1 = net.xdkda = nullptr;
}

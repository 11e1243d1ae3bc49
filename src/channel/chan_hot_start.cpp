// Channel hot start and output location lists: read_channel_hotstart gives
// the routed nodes their starting water surface; read_hydrograph_links,
// read_gw_flux_links, read_cell_locations (with find_cell_number),
// read_sediment_links, read_superjunction_list and read_superlink_node_list
// read the lists of places where time series are written.
#include "channel/channel.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <utility>
#include <vector>

namespace {

constexpr double wet_depth = 1e-16;  // a hot-start depth above this wakes the routing, m

using int_array = std::pair<int **, const char *>;

// The count that opens a list: one whole number, nothing else in its token.
bool read_count(char *line, int &n) {
  char token[token_size];
  if (!next_token(line, token)) return false;
  return int_token(token, &n) && n >= 0;
}

// Reads the count and `fields` numbers per entry into the arrays; `check`
// tells whether an entry may stand. False after a reported error.
template <typename Check>
bool read_list(guarded_file &file, int &count, std::initializer_list<int_array> arrays,
               Check check) {
  std::vector<char> buffer(line_buffer_size);
  char *line = buffer.data();
  int n = 0;
  if (!read_chan_line(line, file) || !read_count(line, n)) {
    raise_explained("Error: the location list %s does not begin with its number of entries.\n",
                    file.name);
    return false;
  }
  // One entry a line: a count beyond the lines left ends in the file's end,
  // and is never taken as the size of the arrays.
  if (n > lines_left(file.file)) {
    raise_explained("End of file reached in file %s, exiting\n", file.name);
    return false;
  }
  // Old arrays are freed first, so a list can be read again. A null array counts as a failure only
  // when there are entries to hold.
  for (const int_array &a : arrays) {
    free_vector(a.first);
    alloc_ivector_named(a.first, n, a.second);
    if (n > 0 && *a.first == nullptr) {
      raise_explained("Program terminated.\n");
      return false;
    }
  }
  // Set only after the arrays have been allocated for n entries, which are indexed from 1 to n.
  count = n;
  const int fields = static_cast<int>(arrays.size());
  for (int i = 1; i <= n; i++) {
    if (!read_chan_line(line, file)) {
      raise_explained("End of file reached in file %s, exiting\n", file.name);
      return false;
    }
    // Two places are enough for the lists in use; a list with three arrays would need a longer
    // buffer here. Places without a field stay 0.
    int values[2] = {};
    bool ok = true;
    // Reading stops at the first number that is missing or malformed. Text after the last expected
    // number is not looked at.
    for (int f = 0; f < fields; f++) ok = ok && next_whole(line, &values[f]) == 1;
    if (!ok || !check(values)) {
      raise_explained("Error: entry %d of the location list %s is not a valid location.\n", i,
                      file.name);
      return false;
    }
    int f = 0;
    // The order of the arrays in the call sets the order of the numbers on the line: with hlink
    // before hnode, an entry "3 12" is link 3, node 12. Values are stored only after the check has
    // accepted the whole entry.
    for (const int_array &a : arrays) (*a.first)[i] = values[f++];
  }
  return true;
}

// True when (link, node) is a computational node of the network.
auto node_check(const channel_network &net) {
  // The returned check keeps a reference to net, so it must not outlive it. The link is tested
  // before it indexes og_nx1, the node count that stays fixed when a lake shortens nx.
  return [&net](const int *v) {
    return v[0] >= 1 && v[0] <= net.links && v[1] >= 1 && v[1] <= net.og_nx1[v[0]];
  };
}

}  // namespace

void read_channel_hotstart(channel_network &net, guarded_file &file) {
  if (!file.is_open()) return;
  std::vector<char> buffer(line_buffer_size);
  char *line = buffer.data();
  int line_number = 0;
  for (int l = 1; l <= net.links; l++) {
    if (!is_routed_link(net.ltype[l])) continue;
    for (int k = 1; k <= net.nx[l]; k++) {
      // Nodes beyond the end of the file start dry.
      if (!read_chan_line(line, file)) return;
      line_number++;
      int node = 0, link = 0;
      double stage = 0.0;
      if (next_whole(line, &node) != 1 || next_whole(line, &link) != 1 ||
          next_real(line, &stage) != 1) {
        raise_explained(
            "Error in the channel hot-start file %s: line %d holds fewer than three values.\n",
            file.name, line_number);
        return;
      }
      // The numbers on the line serve only as a check: the place to fill comes from the loops, so
      // a shifted or reordered file is caught here before a value is stored.
      if (node != k || link != l) {
        raise_explained(
            "Error in the channel hot-start file %s: line %d is for node %d of link %d where node "
            "%d of link %d was expected.\n",
            file.name, line_number, node, link, k, l);
        return;
      }
      net.yp[k][l] = stage;
      double area = 0.0;
      // The area is optional: 0 means that it is absent and the node keeps its present area, 1
      // that it was read, and a negative result that the text is not a number.
      const int got_area = next_real(line, &area);
      if (got_area < 0) {
        raise_explained(
            "Error in the channel hot-start file %s: the flow area on line %d is not a number.\n",
            file.name, line_number);
        return;
      }
      if (got_area == 1) net.area[k][l] = area;
      // A stage below the bed is lifted to it: stage 12.0 over bed 12.4 gives a depth of -0.4, so
      // the stage becomes 12.4 and the depth 0.
      net.chan_depth[k][l] = net.yp[k][l] - net.bel[k][l];
      if (net.chan_depth[k][l] < 0.0) {
        net.yp[k][l] = net.bel[k][l];
        net.chan_depth[k][l] = 0.0;
      }
      // One wet node is enough to set the flag; nothing here clears it.
      if (net.chan_depth[k][l] > wet_depth) net.chan_routing_active = 1;
    }
  }
}

void read_hydrograph_links(channel_network &net, guarded_file &file) {
  if (!file.is_open()) return;
  // The file is closed only after the whole list has been read; after an error it is left as it
  // is.
  if (read_list(file, net.num_hyd_locations, {{&net.hlink, "hlink"}, {&net.hnode, "hnode"}},
                node_check(net)))
    file.close();
}

void read_gw_flux_links(channel_network &net, guarded_file &file) {
  if (!file.is_open()) return;
  if (read_list(file, net.num_gwflux_locations,
                {{&net.gwflink, "gwflink"}, {&net.gwfnode, "gwfnode"}}, node_check(net)))
    file.close();
}

// Active cells are numbered from 1, row by row, skipping those with mask 0. With rows "0 1 1" and
// "1 1 0", the cell at row 2, column 1 is number 3. If the wanted cell is itself masked out,
// result[i] is left untouched.
void find_cell_number(int **mask, int rows, int cols, const int *row_list, const int *col_list,
                      int *result, int i) {
  int number = 0;
  for (int r = 1; r <= rows; r++)
    for (int c = 1; c <= cols; c++) {
      if (mask[r][c] == 0) continue;
      number++;
      if (r != row_list[i] || c != col_list[i]) continue;
      result[i] = number;
      std::printf("%d  %d   %d \n", r, c, number);
      return;
    }
}

void read_cell_locations(channel_network &net, guarded_file &file, int **mask, int rows, int cols) {
  if (!file.is_open()) return;
  // Tests the grid's rectangle only, which is what find_cell_number needs to compare positions;
  // whether the cell is active is not asked here.
  auto inside = [rows, cols](const int *v) {
    return v[0] >= 1 && v[0] <= rows && v[1] >= 1 && v[1] <= cols;
  };
  if (mask == nullptr) {
    raise_explained("Error: cell locations need the watershed mask.\n");
    return;
  }
  if (!read_list(file, net.num_cell_locations,
                 {{&net.celrowloc, "celrowloc"}, {&net.celcolloc, "celcolloc"}}, inside))
    return;
  free_vector(&net.gnumlocater);
  alloc_ivector_named(&net.gnumlocater, net.num_cell_locations, "gnumlocater");
  // The null test in the condition skips the numbering when the allocation failed, while the row
  // and column lists are kept.
  for (int i = 1; i <= net.num_cell_locations && net.gnumlocater != nullptr; i++)
    find_cell_number(mask, rows, cols, net.celrowloc, net.celcolloc, net.gnumlocater, i);
  file.close();
}

void read_sediment_links(channel_network &net, guarded_file &file, guarded_file &out) {
  if (!file.is_open()) return;
  if (!read_list(file, net.num_sed_locations, {{&net.slink, "slink"}, {&net.snode, "snode"}},
                 node_check(net)))
    return;
  file.close();
  // The output is optional. When open, it gets the count first and then one link and node pair a
  // line, the same layout as the list just read.
  if (!out.is_open()) return;
  std::fprintf(out.file, "%d\n", net.num_sed_locations);
  for (int i = 1; i <= net.num_sed_locations; i++)
    std::fprintf(out.file, "%4d %4d\n", net.slink[i], net.snode[i]);
}

void read_superjunction_list(channel_network &net, guarded_file &file) {
  if (!file.is_open()) return;
  // This list has one number a line, so the check may look at v[0] alone; v[1] is always 0 here.
  read_list(file, net.num_sjunc_locations, {{&net.sjunc, "sjunc"}},
            [](const int *v) { return v[0] >= 1; });
}

void read_superlink_node_list(channel_network &net, guarded_file &file) {
  if (!file.is_open()) return;
  read_list(file, net.num_slnode_locations, {{&net.sl_link, "sl_link"}, {&net.sl_node, "sl_node"}},
            [](const int *v) { return v[0] >= 1 && v[1] >= 1; });
}

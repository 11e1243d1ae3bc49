// Lakes on links (read_chan_lakes): the lake cards of the channel input
// file with their rating curves and search lists, the initial level, volume,
// area and cells of every lake, and the saved connectivity that the routing
// restores when a lake releases a link.
#include "channel/chan_reader.h"

#include <algorithm>
#include <cstdio>

#include "overland/overland.h"

namespace {

constexpr double lake_cell_margin = 1e-7;  // a cell is under the lake this far below it, m
constexpr int lake_loss_boundary = 7;      // groundwater boundary type of a lake-loss cell

bool alloc_lakes(chan_reader &r) {
  channel_network &net = r.net;
  const int n = net.num_lakes + 1;
  bool ok = true;
  // The first entry spells out std::pair to fix the type for the bare braces after it. One list
  // can hold only one pointer type, so the integer arrays need a list of their own. Failures are
  // gathered in ok and reported once at the end.
  for (auto [p, name] : {std::pair{&net.minwse, "minwse"},
                         {&net.initwse, "initwse"},
                         {&net.maxwse, "maxwse"},
                         {&net.lake_volume, "lake_volume"},
                         {&net.prevlake_volume, "prevlake_volume"},
                         {&net.lake_volume_last_chan, "lake_volume_last_chan"},
                         {&net.lake_area, "lake_area"},
                         {&net.lake_elev, "lake_elev"},
                         {&net.cumulative_lake_evap, "cumulative_lake_evap"},
                         {&net.lake_in_dv, "lake_in_dv"},
                         {&net.lake_out_dv, "lake_out_dv"}}) {
    alloc_vector_named(p, n, name);
    ok = ok && *p != nullptr;
  }
  for (auto [p, name] : {std::pair{&net.yes_static_lake, "yes_static_lake"},
                         {&net.yes_defined_curve_lake, "yes_defined_curve_lake"},
                         {&net.numrate, "numrate"},
                         {&net.numpts, "numpts"},
                         {&net.lake_cells, "lake_cells"}}) {
    alloc_ivector_named(p, n, name);
    ok = ok && *p != nullptr;
  }
  // The middle index is 1 for the row and 2 for the column of a search cell. The lower limit of 1
  // keeps the size valid when no lake has a list.
  alloc_lake_search(n, 3, std::max(r.max_numpts, 1) + 1, &net.lake_search);
  alloc_ivector_named(&net.lake_mask, r.in.num_cells, "lake_mask");
  alloc_ivector_named(&net.new_flooded_grid, r.in.num_cells, "new_flooded_grid");
  alloc_ivector_named(&net.lake2link, net.links, "lake2link");
  alloc_matrix_named(net.maxnodes + 1, net.links + 1, &net.pct_flooded, "pct_flooded");
  ok = ok && net.lake_search && net.lake_mask && net.new_flooded_grid && net.lake2link &&
       net.pct_flooded;
  // One row more than the longest curve, because row 0 is filled as well.
  const int rate_rows = std::max(r.max_numrate, 1) + 1;
  for (auto [p, name] : {std::pair{&net.lake_rate_elev, "lake_rate_elev"},
                         {&net.lake_rate_volume, "lake_rate_volume"},
                         {&net.lake_rate_area, "lake_rate_area"}}) {
    alloc_matrix_named(n, rate_rows, p, name);
    ok = ok && *p != nullptr;
  }
  // These two arrays exist only when mlake_on is set, so it must be tested before either is read,
  // as initial_lake_state does.
  if (net.mlake_on) {
    alloc_vector_named(&net.Mlake, n, "Mlake");
    alloc_ivector_named(&net.calc_loss, n, "calc_loss");
    ok = ok && net.Mlake && net.calc_loss;
  }
  if (!ok) return chan_fail("Program terminated in read_chan_input.\n");
  return true;
}

// The current link must be the one the latest LAKE card claimed. Once a LINK card has moved on to
// another link, lake cards are refused until a new LAKE card appears.
bool need_lake(chan_reader &r, int lake, const char *card) {
  if (lake >= 1 && r.link >= 1 && r.net.lake2link[r.link] == lake) return true;
  return chan_fail("Error: %s card on line %d of %s is not inside the block of a LAKE link.\n",
                   card, r.line_number, r.file.name);
}

bool read_rating_curve(chan_reader &r, int lake, char *t) {
  channel_network &net = r.net;
  int n = 0;
  if (!take_int(r, t, "NUMRATE", n)) return false;
  // The upper limit is the size the curve arrays were allocated for, so a larger count must stop
  // here before rows are stored.
  if (n < 1 || n > r.max_numrate)
    return chan_fail("Error: NUMRATE %d of lake %d is invalid.\n", n, lake);
  for (int row = 1; row <= n; row++) {
    double e = 0.0, v = 0.0, a = 0.0;
    // The pointer is taken before the line is read and relies on reader_next refilling the same
    // text. The order within the condition matters: first the new line, then elevation, volume and
    // area from it.
    char *line = r.text();
    const bool ok = reader_next(r) && next_real(line, &e) == 1 && next_real(line, &v) == 1 &&
                    next_real(line, &a) == 1;
    if (!ok)
      return chan_fail(
          "Error: row %d of the rating curve of lake %d (line %d of %s) needs an "
          "elevation, a volume and an area.\n",
          row, lake, r.line_number, r.file.name);
    net.lake_rate_elev[lake][row] = e;
    net.lake_rate_volume[lake][row] = v;
    net.lake_rate_area[lake][row] = a;
  }
  // Row 0 takes part in the lookups: a copy of row 1 keeps a zero row from
  // turning an empty lake into a level of 0 m.
  net.lake_rate_elev[lake][0] = net.lake_rate_elev[lake][1];
  net.lake_rate_volume[lake][0] = net.lake_rate_volume[lake][1];
  net.lake_rate_area[lake][0] = net.lake_rate_area[lake][1];
  net.numrate[lake] = n;
  // Set only after the whole curve has been read. From then on the lake's volume and area come
  // from the curve and not from its cells.
  net.yes_defined_curve_lake[lake] = 1;
  return true;
}

// Search cells: pairs of grid row and column, ten to a line, from the next line.
bool read_search_list(chan_reader &r, int lake, char *t) {
  channel_network &net = r.net;
  const chan_read_inputs &in = r.in;
  int n = 0;
  if (!take_int(r, t, "NUMPTS", n)) return false;
  if (n < 0 || n > r.max_numpts)
    return chan_fail("Error: NUMPTS %d of lake %d is invalid.\n", n, lake);
  char *line = r.text();
  // Drops what is left of the NUMPTS line, so the loop below finds no number there and starts with
  // the next line.
  line[0] = '\0';
  for (int p = 1; p <= n; p++) {
    int row = 0, col = 0;
    int got = 0;
    // A result of 0 means the line is used up, so another is read; blank lines are passed over in
    // the same way. Text that is not a whole number leaves the loop and fails the test below.
    while ((got = next_whole(line, &row)) == 0)
      if (!reader_next(r))
        return chan_fail("Error: the search list of lake %d ends after %d of its %d cells.\n", lake,
                         p - 1, n);
    // The column must stand on the same line as its row: a pair split over two lines is refused.
    const bool paired = got == 1 && next_whole(line, &col) == 1;
    // The range tests come before the mask is indexed, and the null test before both, so their
    // order must be kept.
    const bool inside = paired && in.mask != nullptr && row >= 1 && row <= in.rows && col >= 1 &&
                        col <= in.cols && in.mask[row][col] >= 1;
    if (!inside)
      return chan_fail(
          "Error: search cell %d of lake %d (row %d, column %d, line %d of %s) is not a cell of "
          "the watershed.\n",
          p, lake, row, col, r.line_number, r.file.name);
    net.lake_search[lake][1][p] = row;
    net.lake_search[lake][2][p] = col;
  }
  net.numpts[lake] = n;
  return true;
}

bool lake_card(chan_reader &r, int code, char *t, int &lake) {
  channel_network &net = r.net;
  switch (code) {
    case card_link:
      return take_link_card(r);
    case card_lake:
      if (!need_link(r, "LAKE")) return false;
      // Lakes are numbered by the order of their LAKE cards, from 1. The check comes before the
      // number is used, since the lake arrays end at num_lakes.
      if (++lake > net.num_lakes)
        return chan_fail("Error: more LAKE cards than lakes counted (line %d of %s).\n",
                         r.line_number, r.file.name);
      net.lake2link[r.link] = lake;
      return true;
    case card_minwse:
    case card_initwse:
    case card_maxwse: {
      if (!need_lake(r, lake, "MINWSE/INITWSE/MAXWSE")) return false;
      double *field = code == card_minwse    ? net.minwse
                      : code == card_initwse ? net.initwse
                                             : net.maxwse;
      return take_elevation(r, t,
                            code == card_minwse    ? "MINWSE"
                            : code == card_initwse ? "INITWSE"
                                                   : "MAXWSE",
                            field[lake]);
    }
    case card_static:
      if (!need_lake(r, lake, "STATIC")) return false;
      net.yes_static_lake[lake] = 1;
      return true;
    case card_numrate:
      return need_lake(r, lake, "NUMRATE") && read_rating_curve(r, lake, t);
    case card_numpts:
      return need_lake(r, lake, "NUMPTS") && read_search_list(r, lake, t);
    case card_mlake:
      if (!need_lake(r, lake, "MLAKE") || !take_real(r, t, "MLAKE", net.Mlake[lake])) return false;
      net.calc_loss[lake] = 1;
      return true;
    default:
      // Cards that do not concern lakes are passed over in this pass.
      return true;
  }
}

// To be called once for a cell, since each call adds to the lake's count: a cell listed twice
// would count twice. The mask keeps the number of the last lake that took the cell.
void take_cell(chan_reader &r, int lake, int cell, bool loss) {
  r.net.lake_mask[cell] = lake;
  r.net.lake_cells[lake]++;
  if (loss && r.in.gwbound != nullptr) r.in.gwbound[cell] = lake_loss_boundary;
}

void initial_lake_state(chan_reader &r, int j) {
  channel_network &net = r.net;
  const chan_read_inputs &in = r.in;
  std::printf("Minimum Water Surface Elevation Lake #%d: %.2lf\n", j, net.minwse[j]);
  std::printf("Initial Water Surface Elevation Lake #%d: %.2lf\n", j, net.initwse[j]);
  std::printf("Maximum Water Surface Elevation Lake #%d: %.2lf\n", j, net.maxwse[j]);
  std::printf("number of coords for lake #%d's search order: %d\n", j, net.numpts[j]);
  const bool loss = net.mlake_on && net.calc_loss[j] == 1;
  if (loss)
    std::printf("Simulating Lake Losses for Lake #%d, Bed Thickness: %.1lf m\n", j, net.Mlake[j]);
  net.lake_volume[j] = 0.0;
  net.lake_cells[j] = 0;
  net.lake_in_dv[j] = 0.0;
  net.lake_out_dv[j] = 0.0;
  // Cells get the loss boundary only when the lake has losses and groundwater is simulated; the
  // lake's loss setting alone is not enough.
  const bool loss_cells = loss && in.gw_simulation;
  const double w = net.initwse[j];
  const double cell_area = in.cell_size * in.cell_size;
  const bool curve = net.yes_defined_curve_lake[j];
  if (curve) {
    net.lake_elev[j] = w;
    // The volume is looked up from the level, and then the area from that volume, not from the
    // level again. The two lookups must keep this order.
    net.lake_volume[j] =
        lake_rating_value(j, w, net.numrate[j], net.lake_rate_elev, net.lake_rate_volume);
    net.lake_area[j] = lake_rating_value(j, net.lake_volume[j], net.numrate[j],
                                         net.lake_rate_volume, net.lake_rate_area);
    net.prevlake_volume[j] = net.lake_volume[j];
  }
  for (int p = 1; p <= net.numpts[j]; p++) {
    const int c = in.mask[net.lake_search[j][1][p]][net.lake_search[j][2][p]];
    const double g = in.ground_elev[c];
    // A cell whose ground is exactly at the lake level stays dry; the small margin also keeps
    // rounding from flooding it.
    const bool under = w > g + lake_cell_margin;
    // With a curve the cells are only marked and counted, and the volume from the curve is left as
    // it is. A static lake takes every cell of its list, flooded or not.
    if (curve) {
      if (net.yes_static_lake[j] || under) take_cell(r, j, c, loss_cells);
    } else if (under) {
      take_cell(r, j, c, loss_cells);
      // Without a curve the volume is built from the cells. At level 10.0 with cells of 30 m and
      // ground at 9.5, 9.2 and 10.2, two cells flood: the volume is 900 * (0.5 + 0.8) = 1170 m3,
      // and the area below becomes 2 * 900 = 1800 m2.
      net.lake_volume[j] += (w - g) * cell_area;
    }
  }
  // Leaves here so that the area from the curve is not replaced by the one counted from cells.
  if (curve) return;
  net.lake_elev[j] = w;
  net.prevlake_volume[j] = net.lake_volume[j];
  net.lake_volume_last_chan[j] = net.lake_volume[j];
  net.lake_area[j] = net.lake_cells[j] * cell_area;
}

// Must run while the links still have their full length and first connections, since it copies
// them as they are now. og_nx1 is not allocated here and must exist already.
bool save_connectivity(chan_reader &r) {
  channel_network &net = r.net;
  const int width = std::max(r.max_ndep, 1);
  alloc_ivector_named(&net.og_ndep, net.links, "og_ndep");
  alloc_ivector_named(&net.og_dslink, net.links, "og_dslink");
  alloc_ivector_named(&net.og_lytpe, net.links, "og_lytpe");
  alloc_int_matrix_named(&net.og_uslinks, net.links, width, "og_uslinks");
  if (!net.og_ndep || !net.og_dslink || !net.og_lytpe || !net.og_uslinks)
    return chan_fail("Program terminated in read_chan_input.\n");
  net.og_links = net.links;
  for (int l = 1; l <= net.links; l++) {
    // Stays at the full node count while nx shrinks and grows with the lake; capture and release
    // use it as the link's true end.
    net.og_nx1[l] = net.nx[l];
    net.og_ndep[l] = net.ndep[l];
    for (int k = 1; k <= net.ndep[l]; k++) net.og_uslinks[l][k] = net.uslinks[l][k];
    net.og_dslink[l] = net.dslink[l];
    net.og_lytpe[l] = net.ltype[l];
  }
  return true;
}

}  // namespace

bool read_chan_lakes(chan_reader &r) {
  channel_network &net = r.net;
  // Both arrays are needed for the lakes' cells: the mask turns a row and column into a cell
  // number, and the ground elevation decides whether that cell is flooded.
  if (r.in.num_cells < 1 || r.in.mask == nullptr || r.in.ground_elev == nullptr)
    return chan_fail("Error: lakes on links need the watershed grid and its ground elevations.\n");
  if (!alloc_lakes(r)) return false;
  // The lake cards are read in a pass of their own from the top of the file, after the arrays they
  // write into exist. The link is reset to 0, so a lake card ahead of the first LINK card is
  // refused.
  reader_rewind(r);
  r.link = 0;
  int lake = 0;
  while (reader_next(r)) {
    char *t = r.text();
    if (!lake_card(r, chan_card_id(t), t, lake)) return false;
  }
  // Waits until the whole file has been read, because a lake's level, curve, search list and loss
  // card may come in any order within its block.
  for (int j = 1; j <= net.num_lakes; j++) initial_lake_state(r, j);
  return save_connectivity(r);
}

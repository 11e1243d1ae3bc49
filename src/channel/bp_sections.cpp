// The break-point pass of the channel input reader (chan_bp_section_pass):
// allocates the depth tables, reads the X1 points of every break-point
// section and hands each complete link to interp_bp_xsec.
#include "channel/chan_reader.h"

#include <cstdio>
#include <vector>

namespace {

constexpr int min_section_points = 2;

// Row pointers of the tables; each table gets its rows once its link's
// sections are read and its row count checked.
bool alloc_tables(chan_reader &r) {
  channel_network &net = r.net;
  // Tables are numbered from 1, so entry 0 is spare. num_bp_tables must already hold the scaled
  // value set by chan_bp_section_pass.
  const int cols = net.num_bp_tables + 1;
  if (!alloc_bp_tables(net, net.num_bp_tables, r.in.mesh_on)) return false;
  alloc_ivector_named(&net.numpairs, cols, "numpairs");
  alloc_ivector_named(&net.numhts, cols, "numhts");
  alloc_vector_named(&net.ht_spc, cols, "ht_spc");
  if (!(net.numpairs && net.numhts && net.ht_spc))
    return chan_fail("Program terminated in read_chan_input.\n");
  return true;
}

// Sections of the link in hand.
struct section_reading {
  bp_link_sections sections;
  int points_in = 0;  // X1 points of the open section
  bool open = false;  // a section waits for X1 points
};

// Clears the counts of the previous link but attaches the same two matrices again. Old points stay
// in them, which does not matter because a section is read back only up to its npairs, and take_x1
// has overwritten those rows by then.
void start_link(section_reading &s, double **xbp, double **ybp) {
  s = section_reading{};
  s.sections.xbp = xbp;
  s.sections.ybp = ybp;
}

bool take_npairs(chan_reader &r, section_reading &s, char *t) {
  if (!need_node(r, "NPAIRS")) return false;
  bp_link_sections &sec = s.sections;
  if (s.open)
    return chan_fail(
        "Error: cross-section %d of link %d has %d of its %d X1 points before the next NPAIRS "
        "card.\n",
        sec.num_sections, r.link, s.points_in, sec.npairs[sec.num_sections]);
  if (sec.num_sections >= 2)
    return chan_fail("Error: break-point link %d has more than 2 cross-sections.\n", r.link);
  int p = 0;
  if (!take_int(r, t, "NPAIRS", p)) return false;
  if (p < min_section_points)
    return chan_fail("Error: NPAIRS %d of link %d (node %d) must be at least %d.\n", p, r.link,
                     r.node, min_section_points);
  // Section nodes must rise strictly, because assign_tables counts last - first + 1 tables for a
  // link that is not erodible. Sections at nodes 3 and 7 give 5 tables; taken the other way round
  // they would give -3 and move the table count backwards.
  if (sec.num_sections == 1 && r.node <= sec.node[1])
    return chan_fail(
        "Error: the second cross-section of link %d (node %d) must lie downstream of the first "
        "(node %d).\n",
        r.link, r.node, sec.node[1]);
  const int n = ++sec.num_sections;
  sec.npairs[n] = p;
  sec.node[n] = r.node;
  s.points_in = 0;
  s.open = true;
  return true;
}

// Builds the tables of the link once its last section is complete.
bool finish_link(chan_reader &r, section_reading &s, int &table_count, std::vector<int> &done) {
  bp_link_sections &sec = s.sections;
  const int l = r.link;
  sec.link = l;
  sec.first = sec.node[1];
  sec.last = sec.num_sections == 2 ? sec.node[2] : sec.node[1];
  sec.mannings_n = r.mannings_n[l];
  interp_bp_xsec(r.net, sec, table_count, r.in.mesh_on);
  // interp_bp_xsec returns nothing, so a failure shows only in the global error flag. done is set
  // after this check and therefore marks links whose tables were built.
  if (global_error.error_flag) return false;
  done[l] = 1;
  if (r.in.console) msg_printf(".");
  return true;
}

// Stores one point and closes the section on its last one. With NPAIRS 3, the first two cards
// return early, the third closes the section, and a fourth is refused because no section is open.
bool take_x1(chan_reader &r, section_reading &s, char *t, int &table_count,
             std::vector<int> &done) {
  if (!need_link(r, "X1")) return false;
  bp_link_sections &sec = s.sections;
  const int n = sec.num_sections;
  if (n == 0)
    return chan_fail("Error: X1 card of link %d on line %d of %s comes before its NPAIRS card.\n",
                     r.link, r.line_number, r.file.name);
  if (!s.open)
    return chan_fail(
        "\n\nError: There are more X1 cards than the NPAIRS card specifies \nfor table %d in link "
        "%d.\n",
        n, r.link);
  const int i = ++s.points_in;
  if (!take_real(r, t, "X1", sec.xbp[i][n]) || !take_real(r, t, "X1", sec.ybp[i][n])) return false;
  if (i < sec.npairs[n]) return true;
  s.open = false;
  // The counting pass has already counted the link's sections, so a link with one section is built
  // at once and a link with two waits for the second. A NUM_INTERP card has to come before this
  // last X1 card, since the tables are sized and filled right here.
  if (n == r.num_xsec_per_bp_link[r.link] && (r.net.ltype[r.link] & link_breakpoint))
    return finish_link(r, s, table_count, done);
  return true;
}

}  // namespace

bool chan_bp_section_pass(chan_reader &r) {
  channel_network &net = r.net;
  if (r.bp_links == 0) return true;
  // The count is scaled in place before alloc_tables sizes anything by it. Running the pass twice
  // on the same network would scale it twice.
  net.num_bp_tables *= net.node_stride;
  if (net.max_num_interp < 1)
    return chan_fail(
        "Error: the number of interpolation points has not been specifiedfor any table. Each "
        "break-point cross-section table should have a NUM_INTERP ### card below the NPAIRS "
        "card\n");
  if (!alloc_tables(r)) return false;
  if (r.in.console) msg_printf("Reading and interpolating break-point cross-sections ");
  double **xbp = nullptr, **ybp = nullptr;
  alloc_matrix_named(net.max_npairs, 2, &xbp, "xbp");
  alloc_matrix_named(net.max_npairs, 2, &ybp, "ybp");
  bool ok = xbp != nullptr && ybp != nullptr;
  if (!ok) chan_fail("Program terminated in read_chan_input.\n");
  std::vector<int> done(net.links + 1, 0);
  section_reading s;
  start_link(s, xbp, ybp);
  int table_count = 0;
  reader_rewind(r);
  r.link = 0;
  r.node = 0;
  while (ok && reader_next(r)) {
    char *t = r.text();
    switch (chan_card_id(t)) {
      case card_link:
        ok = take_link_card(r);
        // A new link card drops whatever was gathered so far. If the link before it was still
        // short of points, its done entry stays 0 and the loop at the end of the pass reports it.
        start_link(s, xbp, ybp);
        break;
      case card_node:
        ok = take_node_card(r);
        break;
      case card_npairs:
        ok = take_npairs(r, s, t);
        break;
      case card_num_interp:
        if (s.sections.num_sections == 0)
          ok = chan_fail("Error: NUM_INTERP card of link %d comes before its NPAIRS card.\n",
                         r.link);
        else
          ok = take_int(r, t, "NUM_INTERP", s.sections.num_interp[s.sections.num_sections]);
        break;
      case card_x1:
        ok = take_x1(r, s, t, table_count, done);
        break;
      default:
        break;
    }
  }
  free_matrix(&xbp);
  free_matrix(&ybp);
  if (!ok) return false;
  if (r.in.console) msg_printf("\n");
  for (int l = 1; l <= net.links; l++)
    if ((net.ltype[l] & link_breakpoint) && !done[l])
      return chan_fail("Error: the cross-sections of break-point link %d are not complete.\n", l);
  return true;
}

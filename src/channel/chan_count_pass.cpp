// The counting pass of the channel input reader (chan_count_pass): link types,
// attributes, node counts, roughness and the sizes that the later passes
// allocate by, the checks at its end and the console summary of the network.
#include "channel/chan_reader.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// interp_bp_xsec divides 1 by the roughness, so a zero must be refused before it is stored.
constexpr double min_mannings_n = 1e-8;

// Counts that size arrays are bounded by what they count: NPAIRS and
// NUMRATE by the lines that hold their rows, NUMPTS by the cells of the
// watershed. NUM_INTERP, a table's depth rows, is checked with its table.
bool counts_fit_the_file(const chan_reader &r) {
  const int lines = r.line_number;
  const int cells = r.in.num_cells;
  const struct {
    const char *card;
    int value;
    int limit;
    const char *what;
  } counts[] = {
      {"NPAIRS", r.net.max_npairs, lines, "lines of the file"},
      {"NUMRATE", r.max_numrate, lines, "lines of the file"},
      {"NUMPTS", r.max_numpts, cells, "cells of the watershed"},
  };
  for (const auto &c : counts)
    if (c.value > c.limit)
      return chan_fail(
          "Error: %s %d of the channel input file %s is more than the %d %s.\nProgram terminated "
          "in read_chan_input.\n",
          c.card, c.value, r.file.name, c.limit, c.what);
  return true;
}

// A link-type card sets the whole type of the current link.
void set_link_type(chan_reader &r, int code) {
  channel_network &net = r.net;
  const int l = r.link;
  // Indexed by the distance of the card code from card_trapezoid, so the link-type codes must stay
  // consecutive and in the same order as this list. The entries are sums of link bits, which the
  // tests below pick apart.
  static constexpr int values[] = {4, 5, 6, 7, 8, 10, 9, 11};
  const int value = values[code - card_trapezoid];
  // The value replaces the type instead of adding to it, so attributes set by earlier cards of the
  // link are dropped. Cards such as ERODE or OVERBANK need to follow the link-type card.
  net.ltype[l] = value;
  net.ldex[l] = l;
  net.bplink[l] = 0;
  r.has_type[l] = 1;
  if (value & link_trapezoid) {
    r.trap_links++;
    if (value & link_subsurface) r.trap_subsurface++;
    if (value & link_erodible) r.trap_erodible++;
    return;
  }
  r.bp_links++;
  if (value & link_subsurface) r.bp_subsurface++;
  if (value & link_erodible) {
    r.bp_erodible++;
    // Erodible break-point links are numbered 1, 2, 3 in the order they are met, and 0 means none.
    // The number selects the link's layer in xbp_lnn and ybp_lnn, which finish_count_pass sizes by
    // the final count.
    net.bplink[l] = ++net.num_erodible_bp;
  }
}

// Returns early when the bit is already there, so a repeated card, or ERODE after a type that
// includes it, is not counted twice and takes no second bplink number. The counters depend on the
// section type already being set.
void add_attribute(chan_reader &r, int bit) {
  channel_network &net = r.net;
  const int l = r.link;
  if (net.ltype[l] & bit) return;
  net.ltype[l] |= bit;
  const bool trap = net.ltype[l] & link_trapezoid;
  const bool bp = net.ltype[l] & link_breakpoint;
  if (bit == link_erodible) {
    if (trap) r.trap_erodible++;
    if (bp) {
      r.bp_erodible++;
      net.bplink[l] = ++net.num_erodible_bp;
    }
  } else {
    if (trap) r.trap_subsurface++;
    if (bp) r.bp_subsurface++;
  }
}

// The word is lowered and then compared only over the length of each listed type, so a longer word
// that begins with a listed type also matches. The cast to unsigned char is needed because tolower
// is undefined for negative values other than EOF.
bool structure_word_matches(char *rest) {
  char word[token_size];
  if (!next_token(rest, word)) return false;
  for (char *p = word; *p != '\0'; p++) *p = static_cast<char>(std::tolower((unsigned char)*p));
  for (const char *type : structure_type_words)
    if (std::strncmp(word, type, std::strlen(type)) == 0) return true;
  return false;
}

// One card of the counting pass; false after a reported error.
bool count_card(chan_reader &r, int code, char *t) {
  channel_network &net = r.net;
  int iv = 0;
  double dv = 0.0;
  switch (code) {
    case card_connect:
      // Three numbers are read into the same variable because only the third, the number of
      // upstream links, matters to this pass; the first two are just stepped over.
      if (!take_int(r, t, "CONNECT", iv) || !take_int(r, t, "CONNECT", iv) ||
          !take_int(r, t, "CONNECT", iv))
        return false;
      if (iv < 0)
        return chan_fail("Error: CONNECT card with %d upstream links (line %d of %s).\n", iv,
                         r.line_number, r.file.name);
      r.max_ndep = std::max(r.max_ndep, iv);
      return true;
    case card_link:
      return take_link_card(r);
    case card_dx:
      if (!need_link(r, "DX")) return false;
      return take_real(r, t, "DX", net.dx[r.link]);
    case card_nodes:
      if (!need_link(r, "NODES") || !take_int(r, t, "NODES", iv)) return false;
      // nx1 later serves as a loop bound over arrays sized by maxnodes, so it is checked before it
      // is stored.
      if (iv < 1 || iv > net.maxnodes)
        return chan_fail("Error: NODES %d of link %d is outside 1..%d (MAXNODES).\n", iv, r.link,
                         net.maxnodes);
      net.nx1[r.link] = iv;
      r.has_nodes[r.link] = 1;
      return true;
    case card_trapezoid:
    case card_subsurface_trapezoid:
    case card_trap_erode:
    case card_trap_subsurface_erode:
    case card_breakpoint:
    case card_break_erode:
    case card_subsurface_breakpoint:
    case card_break_subsurface_erode:
      if (!need_link(r, "link-type")) return false;
      set_link_type(r, code);
      return true;
    case card_erode:
    case card_subsurface:
      if (!need_link(r, code == card_erode ? "ERODE" : "SUBSURFACE")) return false;
      add_attribute(r, code == card_erode ? link_erodible : link_subsurface);
      return true;
    case card_lake:
      if (!need_link(r, "LAKE")) return false;
      net.ltype[r.link] = link_lake;
      // For a lake, ldex is the running number of the lake, while the other link types store their
      // own link number. The third link of a file, if it is the first lake, gets 1 here and not 3.
      net.ldex[r.link] = ++net.num_lakes;
      net.bplink[r.link] = 0;
      net.lakes_on = 1;
      r.lake_links++;
      r.has_type[r.link] = 1;
      return true;
    case card_mlake:
      net.mlake_on = 1;
      return true;
    case card_structure:
      if (!need_link(r, "STRUCTURE")) return false;
      // A structure link always has two nodes, set here without a NODES card, so the range check
      // made for NODES has to be repeated as this test.
      if (net.maxnodes < 2)
        return chan_fail("Error: structure link %d needs MAXNODES of at least 2.\n", r.link);
      net.ltype[r.link] = link_structure;
      net.ldex[r.link] = r.link;
      net.nx1[r.link] = 2;
      net.bplink[r.link] = 0;
      r.has_nodes[r.link] = 1;
      r.has_type[r.link] = 1;
      r.structure_links++;
      return true;
    case card_structtype:
      if (!need_link(r, "STRUCTTYPE")) return false;
      // Words that match no listed type are passed over without an error. The total must equal the
      // sum of the NUMSTRUCTS cards, which finish_count_pass compares.
      if (structure_word_matches(t)) r.structure_elements++;
      return true;
    case card_mannings_n:
      if (!need_link(r, "MANNINGS_N") || !take_real(r, t, "MANNINGS_N", dv)) return false;
      if (dv < min_mannings_n)
        return chan_fail(
            "Error encountered when reading the channel input file, link %d:\n"
            "    Manning's Roughness is 0.000\n",
            r.link);
      r.mannings_n[r.link] = dv;
      r.has_mannings_n[r.link] = 1;
      return true;
    case card_k_river:
      if (!need_link(r, "K_RIVER") || !take_real(r, t, "K_RIVER", r.k_river[r.link])) return false;
      r.k_river_cards++;
      return true;
    case card_m_river:
      return need_link(r, "M_RIVER") && take_real(r, t, "M_RIVER", r.m_river[r.link]);
    case card_numrate:
      if (!take_int(r, t, "NUMRATE", iv)) return false;
      r.max_numrate = std::max(r.max_numrate, iv);
      return true;
    case card_npairs:
      if (!need_link(r, "NPAIRS") || !take_int(r, t, "NPAIRS", iv)) return false;
      net.max_npairs = std::max(net.max_npairs, iv);
      // Sections are counted only once the link is known to be a break-point link, so its type
      // card has to come first. take_x1 in the section pass compares against this count to tell
      // when a link is complete.
      if (net.ltype[r.link] & link_breakpoint) r.num_xsec_per_bp_link[r.link]++;
      return true;
    case card_numstructs:
      if (!take_int(r, t, "NUMSTRUCTS", iv)) return false;
      r.numstructs_sum += iv;
      return true;
    case card_numpts:
      if (!take_int(r, t, "NUMPTS", iv)) return false;
      r.max_numpts = std::max(r.max_numpts, iv);
      return true;
    case card_pointsource:
      r.pointsources++;
      return true;
    case card_num_interp:
      if (!take_int(r, t, "NUM_INTERP", iv)) return false;
      // Only the largest value is kept. If it stays below 1, chan_bp_section_pass stops before it
      // allocates any table.
      net.max_num_interp = std::max(net.max_num_interp, iv);
      return true;
    case card_pumpto:
      r.pumps++;
      return true;
    case card_overbank:
    case card_backwater:
      if (!need_link(r, code == card_overbank ? "OVERBANK" : "BACKWATER")) return false;
      // Adds a bit to the type set so far, and a link-type card that follows would overwrite it.
      net.ltype[r.link] |= code == card_overbank ? link_overbank : link_backwater;
      if (code == card_overbank) net.overbank_link_present = 1;
      return true;
    // Cards without a case here are passed over and raise no error in this pass.
    default:
      return true;
  }
}

void print_summary(const chan_reader &r) {
  if (!r.in.console) return;
  msg_printf("\n\nChannel input data:\n");
  msg_printf("  max. number of u.s. dependencies:      %d\n", r.max_ndep);
  msg_printf("  number of trapezoidal links:           %d\n", r.trap_links);
  msg_printf("    num w/ subsurface attribute:           %d\n", r.trap_subsurface);
  msg_printf("    num w/ erodible attribute:             %d\n", r.trap_erodible);
  msg_printf("  number of breakpoint links:            %d\n", r.bp_links);
  msg_printf("    num w/ subsurface attribute:           %d\n", r.bp_subsurface);
  msg_printf("    num w/ erodible attribute:             %d\n", r.bp_erodible);
  msg_printf("    max number of xsec in any bp link:     %d\n", r.max_xsec_per_link);
  msg_printf("    max number of xsec pairs:              %d\n", r.net.max_npairs);
  msg_printf("  number of lake links:                  %d\n", r.lake_links);
  msg_printf("  number of hydraulic structure links:   %d\n", r.structure_links);
  msg_printf("    total no. of hydr. structure elements: %d\n", r.structure_elements);
  msg_printf("  number of groundwater links:           %d\n", r.k_river_cards);
  // Compares the links marked subsurface with the K_RIVER cards read. The result is a console
  // message; the pass itself goes on.
  if (r.trap_subsurface + r.bp_subsurface != r.k_river_cards)
    msg_printf(
        " ===> Error: the number of specified subsurface links does not match the number of "
        "subsurface \nparameters. Check your subsurface links to ensure that they specify the bed "
        "concuctivity and thickness\n");
}

// Every link needs a type, a node count and, with a section, a roughness and
// one or two break-point sections.
bool check_links(chan_reader &r) {
  const channel_network &net = r.net;
  for (int l = 1; l <= net.links; l++) {
    if (!r.has_type[l])
      return chan_fail(
          "Error: link %d of the channel input file has no link-type card (TRAPEZOID, "
          "BREAKPOINT, LAKE, STRUCTURE, ...).\n",
          l);
    if (!r.has_nodes[l])
      return chan_fail("Error: link %d of the channel input file has no NODES card.\n", l);
    const bool section = net.ltype[l] & link_section_bits;
    if (section && !r.has_mannings_n[l])
      return chan_fail("Error: link %d of the channel input file has no MANNINGS_N card.\n", l);
    if (section && net.nx1[l] < 2)
      return chan_fail("Error: link %d has NODES %d; a channel link needs at least 2.\n", l,
                       net.nx1[l]);
    if (!(net.ltype[l] & link_breakpoint)) continue;
    const int sections = r.num_xsec_per_bp_link[l];
    if (sections < 1)
      return chan_fail("Error: Cross section parameters not found for link %d.\n", l);
    if (sections > 2)
      return chan_fail("Error: break-point link %d has %d cross-sections; at most 2 are allowed.\n",
                       l, sections);
  }
  return true;
}

template <typename T>
bool alloc_records(T *&out, int n, const char *name) {
  // The empty parentheses set every record to its zero or default state, and the added entry lets
  // records be numbered from 1. The nothrow form returns null on failure, which is then reported
  // like other allocation errors.
  out = new (std::nothrow) T[static_cast<std::size_t>(n) + 1]();
  if (out != nullptr) return true;
  std::printf("Error allocating memory for variable %s\n", name);
  return chan_fail("Program terminated in read_chan_input.\n");
}

// The order matters: the counts are bounded first, then the structure records are made, the
// section maxima are worked out for the summary, and the links are checked before the erodible
// arrays are sized.
bool finish_count_pass(chan_reader &r) {
  channel_network &net = r.net;
  if (!counts_fit_the_file(r)) return false;
  if (r.numstructs_sum != r.structure_elements)
    return chan_fail(
        "\nThe sum of NUMSTRUCTS arguments is %lld, while the total number\n"
        "of hydraulic structure element cards (e.g. WEIR, ROUND_CULVERT,\n"
        "etc.) is %d.  This inconstency is intolerable.  Check your channel\n"
        "input file.  Program terminated.\n",
        r.numstructs_sum, r.structure_elements);
  net.num_structure_elements = r.structure_elements;
  if (r.structure_links > 0 && !alloc_records(net.structure_link, net.links, "structure_link"))
    return false;
  if (r.structure_elements > 0 &&
      !alloc_records(net.structure_element, r.structure_elements, "structure_element"))
    return false;
  for (int l = 1; l <= net.links; l++) {
    if (!(net.ltype[l] & link_breakpoint)) continue;
    // Set to 1 for a link with two sections, whose tables between them are interpolated, and 0 for
    // a link with one.
    r.interp_list[l] = r.num_xsec_per_bp_link[l] > 1;
    r.max_xsec_per_link = std::max(r.max_xsec_per_link, r.num_xsec_per_bp_link[l]);
  }
  print_summary(r);
  // Tested after the summary, so with the console on the counts are printed before the run stops.
  // A value equal to max_upstream_links still passes.
  if (r.max_ndep > max_upstream_links)
    return chan_fail(
        "Whoa there pardner!  You mean to tell me that you have more than 20\n"
        "channels flowing into one point?  How can that be?  I reckon that you\n"
        "or that new-fangled interface your a usin' have made a serious mistake.\n"
        "OR maybe you are trying to use this here model to simulate the runoff\n"
        "into the Great Lakes!.  In either case, I ain't gonna let you do it.\n"
        "Program terminated because the maximum number of upstream dependencies\n"
        "in the read_chan_input subroutine was equal to %d, which is, frankly, a\n"
        "reediculous number.  Fifteen yard penalty from the spot of the foul.\n",
        r.max_ndep);
  if (!check_links(r)) return false;
  if (net.num_erodible_bp > 0) {
    const int b = net.num_erodible_bp;
    // One layer per erodible break-point link, with a row per node and a column per point. Every
    // link gets room for the largest node and pair counts, so one large NPAIRS enlarges all
    // layers. The four results are tested together below.
    alloc_cube_named(b, net.maxnodes, net.max_npairs, &net.xbp_lnn, "xbp_lnn");
    alloc_cube_named(b, net.maxnodes, net.max_npairs, &net.ybp_lnn, "ybp_lnn");
    alloc_matrix_named(b, net.maxnodes, &net.max_yp, "max_yp");
    alloc_matrix_named(b, net.maxnodes, &net.ch_sand_vol0, "ch_sand_vol0");
    if (!net.xbp_lnn || !net.ybp_lnn || !net.max_yp || !net.ch_sand_vol0)
      return chan_fail("Program terminated in read_chan_input.\n");
  }
  return true;
}

}  // namespace

// Stops at the first card that fails, and the closing checks run only when the whole file has been
// read. Clearing link and node first keeps values from earlier use of the reader out of this pass.
bool chan_count_pass(chan_reader &r) {
  r.link = 0;
  r.node = 0;
  while (reader_next(r)) {
    char *t = r.text();
    if (!count_card(r, chan_card_id(t), t)) return false;
  }
  return finish_count_pass(r);
}

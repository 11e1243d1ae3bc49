// The channel input file reader: read_chan_input with its header, table-count
// and connectivity passes, the link values, node counts and bed elevations;
// the line and position helpers that the other passes share. The counting,
// filling, break-point, grid-stream and lake passes have files of their own.
#include "channel/channel.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <new>
#include <string>

#include "channel/chan_reader.h"

namespace {

// The loop in read_header ends after this many accepted cards. is_header_card knows exactly five
// codes and a repeated card is an error, so reaching five proves that each of them was given once,
// in whatever order.
constexpr int header_cards = 5;
// Indexed by the card code, so the order must follow the values of the card constants. The empty
// entries hold the places of codes that are not header cards.
const char *const header_words[] = {"", "ALPHA", "BETA", "THETA", "", "LINKS", "MAXNODES"};

bool is_header_card(int code) {
  return code == card_alpha || code == card_beta || code == card_theta || code == card_links ||
         code == card_maxnodes;
}

// An empty file and a wrong first word end in the same message, because a failed read leaves ok
// false and skips the word test.
bool read_first_line(chan_reader &r) {
  bool ok = reader_next(r);
  if (ok) {
    char copy[token_size];
    char word[token_size];
    copy_text(copy, r.text());
    ok = next_token(copy, word) == 1;
    for (char *p = word; *p != '\0'; p++) *p = static_cast<char>(std::tolower((unsigned char)*p));
    // Only the first ten characters of the lowered word are compared, so upper case passes and so
    // does a longer word: TOLVA_CHANNEL is accepted, tolva_cha is not.
    ok = ok && std::strncmp(word, "tolva_chan", 10) == 0;
  }
  if (ok) return true;
  return chan_fail(
      "Error: the channel input file %s does not begin with the word tolva_chan.\n"
      "Program terminated in read_chan_input.\n",
      r.file.name);
}

// Takes the five parameter cards and derives from LINKS and MAXNODES the strides that the flat
// node arrays use. Lines with other cards are passed over without being counted, so the search
// runs on until the fifth card or the end of the file.
bool read_header(chan_reader &r) {
  if (!read_first_line(r)) return false;
  // Indexed by card code like header_words, which requires card_maxnodes to be the largest of the
  // header codes.
  int seen[card_maxnodes + 1] = {};
  for (int count = 0; count < header_cards;) {
    if (!reader_next(r))
      return chan_fail(
          "Premature end-of-file in the channel input file.\n"
          "The channel input file does not contain all the required parameter cards.\n"
          "Repair your channel input file and try again.  These cards must appear at\n"
          "The beginning of the file before and COORD or LINK cards.\n"
          "Program terminated in read_chan_input.\n");
    char *t = r.text();
    const int code = chan_card_id(t);
    if (!is_header_card(code)) continue;
    if (seen[code])
      return chan_fail(
          "Error: the card %s is given twice in the header of the channel input file %s (line "
          "%d).\nProgram terminated in read_chan_input.\n",
          header_words[code], r.file.name, r.line_number);
    seen[code] = 1;
    count++;
    // ALPHA, BETA and THETA must be present and readable as numbers, but their values are dropped
    // here; only LINKS and MAXNODES are stored.
    double unused;
    const bool ok = code == card_links      ? take_int(r, t, "LINKS", r.net.links)
                    : code == card_maxnodes ? take_int(r, t, "MAXNODES", r.net.maxnodes)
                                            : take_real(r, t, header_words[code], unused);
    if (!ok) return false;
  }
  // From here on reader_rewind returns to the line below the fifth card instead of the top of the
  // file. It must be set before the first rewind, which check_network_size makes.
  r.header_end_line = r.line_number;
  channel_network &net = r.net;
  if (net.links < 1 || net.maxnodes < 1)
    return chan_fail(
        "Error: LINKS (%d) and MAXNODES (%d) of the channel input file must be at least 1.\n"
        "Program terminated in read_chan_input.\n",
        net.links, net.maxnodes);
  // Links and nodes are numbered from 1, so each stride has one slot more for the unused index 0.
  // With 3 links and 10 nodes the strides are 4 and 11 and the size is 44; node 10 of link 3 lies
  // at 10 + 3 * 11 = 43, the last slot.
  net.link_stride = net.links + 1;
  net.node_stride = net.maxnodes + 1;
  if (static_cast<long>(net.link_stride + 1) * (net.node_stride + 1) > INT_MAX / 16)
    return chan_fail(
        "Error: the channel network of %d links and %d nodes per link is too large.\n"
        "Program terminated in read_chan_input.\n",
        net.links, net.maxnodes);
  net.network_size = net.link_stride * net.node_stride;
  return true;
}

// Node slots that may stand unused before MAXNODES counts as a typo.
constexpr long long spare_node_slots = 100000;

// LINKS and MAXNODES size every array of the network, so they are checked
// against what the file holds before anything is allocated: LINKS against
// its CONNECT lines, MAXNODES against its largest NODES value (a MAXNODES
// that would leave most of a large network's node slots unused is a typo).
// The file is left after the fifth header card again.
bool check_network_size(chan_reader &r) {
  channel_network &net = r.net;
  int connects = 0, largest = 0;
  while (reader_next(r)) {
    char *t = r.text();
    const int code = chan_card_id(t);
    int n = 0;
    if (code == card_connect) connects++;
    // A structure link counts as two nodes here even if no NODES card gives it a number.
    if (code == card_structure) largest = std::max(largest, 2);
    if (code == card_nodes && next_whole(t, &n) == 1) largest = std::max(largest, n);
  }
  reader_rewind(r);
  if (net.links != connects)
    return chan_fail(
        "Your channel input file contains %d links, and %d CONNECT cards\n"
        "These two numbers must be equal.  Therefore, you have a major \n"
        "problem with your channel input file.  TOLVA cannot proceed.\n"
        "Fifteen yard penalty from the line of scrimmage.\n"
        "program terminated.\n",
        net.links, connects);
  // The slots that the largest link really needs. With 1000 links and a largest NODES of 20 this
  // is 1001 * 21 = 21021, four times which is 84084. MAXNODES 99 gives 100100 slots, above both
  // limits, and is refused; MAXNODES 98 gives 99099, below spare_node_slots, and passes.
  const long long needed = static_cast<long long>(net.link_stride) * (largest + 1);
  if (net.maxnodes > largest && net.network_size > spare_node_slots &&
      net.network_size > 4 * needed)
    return chan_fail(
        "Error: MAXNODES %d of the channel input file %s is far above the largest NODES of its "
        "links (%d).\nProgram terminated in read_chan_input.\n",
        net.maxnodes, r.file.name, largest);
  return true;
}

// Allocates what can be sized from the header alone and what the counting needs. The larger node
// arrays wait for alloc_node_arrays, which also depends on counts gathered in the reader.
bool alloc_link_arrays(chan_reader &r) {
  channel_network &net = r.net;
  const int n = net.links;
  for (auto [p, name] : {std::pair{&net.ltype, "ltype"},
                         {&net.ldex, "ldex"},
                         {&net.ndep, "ndep"},
                         {&net.dslink, "dslink"},
                         {&net.nx, "nx"},
                         {&net.nx1, "nx1"},
                         {&net.og_nx1, "og_nx1"},
                         {&net.bplink, "bplink"}}) {
    alloc_ivector_named(p, n, name);
    if (*p == nullptr) return chan_fail("Program terminated in read_chan_input.\n");
  }
  alloc_vector_named(&net.inv_n, n, "inv_n");
  alloc_vector_named(&net.dx, n, "dx");
  // The node is the first index and the link the second, here and in the other node matrices;
  // uslinks is the exception, with the link first.
  alloc_int_matrix_named(&net.table_num, net.maxnodes + 1, net.links + 1, "table_num");
  // These two mark matrices belong to the reader, whose destructor frees them, while the arrays of
  // net stay for the routing.
  alloc_int_matrix_named(&r.got_xsec, net.maxnodes + 1, net.links + 1, "got_xsec");
  alloc_int_matrix_named(&r.got_elev, net.maxnodes + 1, net.links + 1, "got_elev");
  if (!net.inv_n || !net.dx || !net.table_num || !r.got_xsec || !r.got_elev)
    return chan_fail("Program terminated in read_chan_input.\n");
  // One element more than there are links, so that link numbers index directly. The zeros matter:
  // count_tables reads a last of 0 as no second cross-section found.
  for (auto *v : {&r.mannings_n, &r.k_river, &r.m_river}) v->assign(n + 1, 0.0);
  for (auto *v : {&r.has_mannings_n, &r.has_nodes, &r.has_type, &r.num_xsec_per_bp_link,
                  &r.interp_list, &r.first, &r.last})
    v->assign(n + 1, 0);
  return true;
}

// Number of depth tables of every break-point link.
bool count_tables(chan_reader &r) {
  channel_network &net = r.net;
  bool any_multi = false;
  // Without any link in interp_list each break-point link has a single table, and the file need
  // not be read again.
  for (int l = 1; l <= net.links; l++) any_multi = any_multi || r.interp_list[l];
  if (any_multi) {
    reader_rewind(r);
    // The position is cleared so that a card standing before the first LINK of this pass is
    // refused by need_link, not credited to the link where the previous pass stopped.
    r.link = 0;
    r.node = 0;
    while (reader_next(r)) {
      char *t = r.text();
      const int code = chan_card_id(t);
      if (code == card_link && !take_link_card(r)) return false;
      if (code == card_node && !take_node_card(r)) return false;
      if (code == card_npairs) {
        if (!need_node(r, "NPAIRS")) return false;
        // A mark, not a counter: two NPAIRS cards on the same node still count as one
        // cross-section, which then leads to the error about two different nodes below.
        net.table_num[r.node][r.link] = 1;
      }
    }
  }
  int tables = 0;
  for (int l = 1; l <= net.links; l++) {
    if (!(net.ltype[l] & link_breakpoint)) continue;
    if (!any_multi || r.num_xsec_per_bp_link[l] == 1) {
      tables++;
      continue;
    }
    int marked = 0;
    // Finds the first marked node and the one that completes the link's number of cross-sections;
    // the tables span the nodes between them.
    for (int k = 1; k <= net.nx1[l]; k++) {
      if (!net.table_num[k][l]) continue;
      if (marked++ == 0) r.first[l] = k;
      if (marked == r.num_xsec_per_bp_link[l]) {
        r.last[l] = k;
        break;
      }
    }
    if (r.last[l] == 0)
      return chan_fail(
          "Error: the two cross-sections of break-point link %d must be given on two different "
          "nodes.\n",
          l);
    // Sections on nodes 2 and 5 give 5 - 2 + 1 = 4 tables, one for each node from the first to the
    // last. An erodible link gets one for every node it has, also those outside that span.
    tables += (net.ltype[l] & link_erodible) ? net.nx1[l] : r.last[l] - r.first[l] + 1;
  }
  net.num_bp_tables = tables;
  return true;
}

bool alloc_node_arrays(chan_reader &r) {
  channel_network &net = r.net;
  const int rows = net.maxnodes + 1, cols = net.links + 1;
  // At least one column is requested, so a network in which no link has an upstream link still
  // gets a real matrix and the null test keeps meaning a failed allocation.
  alloc_int_matrix_named(&net.uslinks, net.links, std::max(r.max_ndep, 1), "uslinks");
  bool ok = net.uslinks != nullptr;
  // Rows on cache lines, like the tables the routing writes (channel_setup).
  for (auto [p, name] : {std::pair{&net.yp, "yp"},
                         {&net.qp, "qp"},
                         {&net.qp_vol, "qp_vol"},
                         {&net.qp_vol_sed, "qp_vol_sed"},
                         {&net.bottom, "bottom"},
                         {&net.bankfull_dep, "bankfull_dep"},
                         {&net.bel, "bel"},
                         {&net.lnx, "lnx"},
                         {&net.lny, "lny"},
                         {&net.sslope, "sslope"},
                         {&net.sslope2, "sslope2"},
                         {&net.max_eros, "max_eros"}}) {
    alloc_line_matrix_named(rows, cols, p, name);
    ok = ok && *p != nullptr;
  }
  // Krb and Mrb are optional; set_link_values tests Krb before filling either, so the two must be
  // allocated together.
  if (r.k_river_cards > 0 || r.in.stream_exchange_on) {
    alloc_line_matrix_named(rows, cols, &net.Krb, "Krb");
    alloc_line_matrix_named(rows, cols, &net.Mrb, "Mrb");
    ok = ok && net.Krb && net.Mrb;
  }
  if (!ok) return chan_fail("Program terminated in read_chan_input.\n");
  // Left empty when the file has no point sources, which check_point_source_nodes and the
  // routing's bookkeeping take as the sign that there are none.
  if (r.pointsources > 0) net.stream_pointsource.assign(net.network_size, nullptr);
  if (r.pumps > 0) net.stream_pumps.assign(net.network_size, nullptr);
  return true;
}

// Reads link, downstream link, number of upstream links and then their list. CONNECT 3 0 2 1 2
// says that link 3 drains into no other link and that links 1 and 2 drain into it. Since a second
// card for a link is refused, taking as many cards as there are links gives each link exactly one.
bool connectivity_pass(chan_reader &r) {
  channel_network &net = r.net;
  reader_rewind(r);
  std::vector<int> seen(net.links + 1, 0);
  for (int taken = 0; taken < net.links;) {
    if (!reader_next(r))
      return chan_fail(
          "Premature end-of-file in the channel input file.\n"
          "While searching for %d CONNECT cards\n"
          "Program terminated in read_chan_input.\n",
          net.links);
    char *t = r.text();
    // The header's lines are skipped by every pass, CONNECT lines among them
    // too: the filling pass that follows must not read the header again.
    if (r.line_number <= r.header_end_line || chan_card_id(t) != card_connect) continue;
    int l = 0, d = 0, n = 0;
    if (!take_int(r, t, "CONNECT", l) || !take_int(r, t, "CONNECT", d) ||
        !take_int(r, t, "CONNECT", n))
      return false;
    if (l < 1 || l > net.links || d < 0 || d > net.links || d == l)
      return chan_fail(
          "Error: CONNECT card on line %d of %s gives link %d and downstream link %d; links run "
          "1..%d and a link cannot drain into itself.\n",
          r.line_number, r.file.name, l, d, net.links);
    if (seen[l]++)
      return chan_fail("Error: link %d has two CONNECT cards (line %d of %s).\n", l, r.line_number,
                       r.file.name);
    net.dslink[l] = d;
    net.ndep[l] = n;
    for (int k = 1; k <= n; k++) {
      int u = 0;
      if (!take_int(r, t, "CONNECT", u)) return false;
      if (u < 1 || u > net.links || u == l)
        return chan_fail(
            "Error: CONNECT card of link %d gives upstream link %d; links run 1..%d and a link "
            "cannot drain into itself.\n",
            l, u, net.links);
      net.uslinks[l][k] = u;
    }
    taken++;
  }
  return true;
}

// The CONNECT lines must tell one network: a link's downstream link lists it
// among its upstream links, each upstream link drains into the link that
// lists it, and none is listed twice; routing a contradiction would lose
// or double the water of a link.
bool check_connect_agreement(chan_reader &r) {
  // Needs all CONNECT cards stored, as each test compares two links. The first test finds a link
  // that its downstream link lists not at all or twice; the second finds a listed link that drains
  // elsewhere or, with dslink 0, nowhere.
  const channel_network &net = r.net;
  for (int l = 1; l <= net.links; l++) {
    const int d = net.dslink[l];
    if (d > 0) {
      int listed = 0;
      for (int k = 1; k <= net.ndep[d]; k++) listed += net.uslinks[d][k] == l;
      if (listed != 1)
        return chan_fail(
            "Error: the CONNECT cards of links %d and %d disagree: link %d drains into link %d, "
            "which lists it %d times among its upstream links (once is right).\n",
            l, d, l, d, listed);
    }
    for (int k = 1; k <= net.ndep[l]; k++) {
      const int u = net.uslinks[l][k];
      if (net.dslink[u] != l)
        return chan_fail(
            "Error: the CONNECT cards of links %d and %d disagree: link %d lists link %d among "
            "its upstream links, but link %d drains into link %d.\n",
            l, u, l, u, u, net.dslink[u]);
    }
  }
  return true;
}

// Bed parameters, roughness and the one trapezoid section of each link.
bool set_link_values(chan_reader &r) {
  channel_network &net = r.net;
  for (int l = 1; l <= net.links; l++) {
    // Only trapezoid and break-point links flagged as subsurface use the values read for the link
    // itself; all others take the run's general k_river and m_river.
    const bool subsurface =
        (net.ltype[l] & (link_trapezoid | link_breakpoint)) && (net.ltype[l] & link_subsurface);
    if (net.Krb != nullptr)
      for (int k = 1; k <= net.nx1[l]; k++) {
        net.Krb[k][l] = subsurface ? r.k_river[l] : r.in.k_river;
        net.Mrb[k][l] = subsurface ? r.m_river[l] : r.in.m_river;
      }
    // The reciprocal is stored, so a roughness of 0.025 becomes 40. A link without a value gets 0,
    // which also avoids dividing by the zero that mannings_n starts with.
    net.inv_n[l] = r.has_mannings_n[l] ? 1.0 / r.mannings_n[l] : 0.0;
    if (!(net.ltype[l] & link_trapezoid)) continue;
    int node = 0;
    // There is no break, so if several nodes carry a section the one with the highest number is
    // used for the whole link.
    for (int k = 1; k <= net.nx1[l]; k++)
      if (r.got_xsec[k][l]) node = k;
    if (node == 0) return chan_fail("Error: Cross section parameters not found for link %d.\n", l);
    const double b = net.bottom[node][l], z = net.sslope[node][l];
    // One of the two may be zero: a width of 0 with a positive slope is a triangle, a slope of 0
    // with a positive width a rectangle. Both zero would leave a channel without any area.
    if (b < 0.0 || z < 0.0 || (b <= 0.0 && z <= 0.0))
      return chan_fail(
          "Error: the cross section of link %d (node %d) has bottom width %f and side slope %f; "
          "both must be at least 0 and one above 0.\n",
          l, node, b, z);
    for (int k = 1; k <= net.nx1[l]; k++) {
      net.bottom[k][l] = b;
      net.sslope[k][l] = z;
      net.bankfull_dep[k][l] = net.bankfull_dep[node][l];
      if (net.ltype[l] & link_erodible) net.max_eros[k][l] = net.max_eros[node][l];
    }
  }
  return true;
}

// Must pass before set_nodes_and_bed, which averages neighbouring elevations and could not tell a
// missing one from a real one.
bool check_elevations(chan_reader &r) {
  const channel_network &net = r.net;
  for (int l = 1; l <= net.links; l++) {
    if (!(net.ltype[l] & link_section_bits)) continue;
    for (int k = 1; k <= net.nx1[l]; k++)
      if (!r.got_elev[k][l])
        return chan_fail("Error: node %d of link %d has no ELEV card in the channel input file.\n",
                         k, l);
  }
  return true;
}

// Computational nodes lie between two ELEV points of a channel link.
void set_nodes_and_bed(channel_network &net) {
  // A section link has one node fewer than it has points. Points at 10, 8 and 6 m give two nodes
  // with beds at 9 and 7 m, and the third entry stays 6. The averaging is done in place, so it may
  // run only once, and in ascending order, because node k needs the still unchanged value of k +
  // 1.
  for (int l = 1; l <= net.links; l++) {
    const bool section = net.ltype[l] & link_section_bits;
    net.nx[l] = section ? net.nx1[l] - 1 : net.nx1[l];
    // Keeps the node count as it is before any lake takes nodes from the link; the bookkeeping
    // treats nodes above nx and up to this count as taken by a lake.
    net.og_nx1[l] = net.nx[l];
    for (int k = 1; k <= net.nx[l]; k++) {
      if (section) net.bel[k][l] = (net.bel[k][l] + net.bel[k + 1][l]) / 2.0;
      // The water surface starts at the bed, so every node begins dry and without discharge.
      net.yp[k][l] = net.bel[k][l];
      net.qp[k][l] = 0.0;
    }
  }
}

// A point-source series enters the routing at a computational node, or the
// lake of a lake link; on any other node its water would never arrive.
bool check_point_source_nodes(const channel_network &net) {
  // Relies on nx, so it has to follow set_nodes_and_bed.
  if (net.stream_pointsource.empty()) return true;
  for (int l = 1; l <= net.links; l++) {
    if (net.ltype[l] & link_lake) continue;
    for (int k = 1; k <= net.nx1[l]; k++) {
      if (net.stream_pointsource[k + l * net.node_stride] == nullptr) continue;
      if (net.ltype[l] & link_structure)
        return chan_fail(
            "Error: the POINTSOURCE on node %d of link %d lies on a structure link, where no "
            "water enters the channel.\n",
            k, l);
      // On a link with 5 points nx is 4, so a series on node 5 is refused although NODE 5 was a
      // valid card when it was read.
      if (k > net.nx[l])
        return chan_fail(
            "Error: the POINTSOURCE on node %d of link %d lies on no computational node: the "
            "link's water enters at its nodes 1 to %d (its last point ends the link).\n",
            k, l, net.nx[l]);
    }
  }
  return true;
}

}  // namespace

// Runs on every return from read_chan_input, failed ones included, so the passes need not free the
// mark matrices themselves.
chan_reader::~chan_reader() {
  free_matrix(&got_xsec);
  free_matrix(&got_elev);
}

// Resets the file position and the line number only. The current link and node keep their values,
// so a pass that depends on them must clear them itself, as count_tables does.
void reader_rewind(chan_reader &r) {
  if (r.file.is_open()) std::rewind(r.file.file);
  r.line_number = 0;
  // Every pass starts below the header, as the counting pass does: a card
  // among the header's lines was never counted for the arrays it fills.
  while (r.line_number < r.header_end_line && reader_next(r)) {
  }
}

// All reading of the file has to go through here: the line number serves the error messages and
// also decides where the header ends.
bool reader_next(chan_reader &r) {
  if (!read_chan_line(r.text(), r.file)) return false;
  r.line_number++;
  return true;
}

// Always returns false, so that a check can report and leave in one statement. The message is
// formatted twice, first to measure it and then to write it, so no fixed buffer can cut it short.
bool chan_fail(const char *format, ...) {
  std::va_list args;
  va_start(args, format);
  std::va_list again;
  // The measuring call uses up args, so the second call needs its own copy, taken beforehand.
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  // vsnprintf returns the length without the closing zero, hence the extra character. A formatting
  // error or an empty message leaves an empty string.
  std::string text(length > 0 ? static_cast<std::size_t>(length) + 1 : 1, '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size(), format, again);
  va_end(again);
  // Passed as an argument, not as the format, since the finished text may hold percent signs from
  // a file name or a token.
  raise_explained("%s", text.c_str());
  return false;
}

namespace {

bool value_not_a_number(chan_reader &r, const char *card, const char *token, const char *kind) {
  return chan_fail("Error: the value %s of the %s card on line %d of %s is not %s.\n", token, card,
                   r.line_number, r.file.name, kind);
}

}  // namespace

// Only a negative result of next_whole is an error; 0 returns true just as 1 does. Callers
// therefore start their variable at a known value and test the range afterwards, as take_link_card
// does with 0 against 1..LINKS.
bool take_int(chan_reader &r, char *t, const char *card, int &value) {
  char token[token_size];
  if (next_whole(t, &value, token) >= 0) return true;
  return value_not_a_number(r, card, token, "a whole number");
}

bool take_real(chan_reader &r, char *t, const char *card, double &value) {
  char token[token_size];
  if (next_real(t, &value, token) >= 0) return true;
  return value_not_a_number(r, card, token, "a number");
}

bool take_elevation(chan_reader &r, char *t, const char *card, double &value) {
  if (!take_real(r, t, card, value)) return false;
  // Written as a test for what is accepted, so that a value that is not a number, for which every
  // comparison is false, falls through to the error.
  if (std::fabs(value) <= max_elevation) return true;
  return chan_fail(
      "Error: the elevation %g m of the %s card on line %d of %s is more than %g m "
      "from sea level.\n",
      value, card, r.line_number, r.file.name, max_elevation);
}

bool take_link_card(chan_reader &r) {
  int l = 0;
  if (!take_int(r, r.text(), "LINK", l)) return false;
  if (l < 1 || l > r.net.links)
    return chan_fail("Error: LINK %d on line %d of %s is outside 1..%d (LINKS).\n", l,
                     r.line_number, r.file.name, r.net.links);
  r.link = l;
  return true;
}

bool take_node_card(chan_reader &r) {
  if (!need_link(r, "NODE")) return false;
  int k = 0;
  if (!take_int(r, r.text(), "NODE", k)) return false;
  const int nodes = r.net.nx1[r.link];
  if (k < 1 || k > nodes)
    return chan_fail("Error: NODE %d of link %d on line %d of %s is outside 1..%d (NODES).\n", k,
                     r.link, r.line_number, r.file.name, nodes);
  r.node = k;
  return true;
}

bool need_link(chan_reader &r, const char *card) {
  if (r.link >= 1 && r.link <= r.net.links) return true;
  return chan_fail("Error: %s card before any LINK card on line %d of %s.\n", card, r.line_number,
                   r.file.name);
}

bool need_node(chan_reader &r, const char *card) {
  // This comes first because it keeps r.link within the range of nx1, which the next line indexes
  // with it.
  if (!need_link(r, card)) return false;
  if (r.node >= 1 && r.node <= r.net.nx1[r.link]) return true;
  return chan_fail(
      "Error: %s card of link %d on line %d of %s has no node of the link (node %d, NODES "
      "%d).\n",
      card, r.link, r.line_number, r.file.name, r.node, r.net.nx1[r.link]);
}

// Returns mlake_on, also after a failed pass, so the result does not tell success from failure;
// errors are reported through raise_explained alone. A file that is not open returns 0 before net
// is touched.
int read_chan_input(channel_network &net, const chan_read_inputs &in) {
  if (in.chan_file == nullptr || !in.chan_file->is_open()) {
    raise_explained(
        "Error: the channel input file is not open.\nProgram terminated in read_chan_input.\n");
    return 0;
  }
  chan_reader r(net, in, *in.chan_file);
  net.grid_stream_on = in.grid_stream_on;
  // The chain stops at the first failure, and its order is binding: the sizes are checked before
  // they are used to allocate, the counting comes before the node arrays, uslinks must exist
  // before the CONNECT lists are stored, and the filling comes before the checks and link values
  // that read what it stored.
  if (!read_header(r) || !check_network_size(r) || !alloc_link_arrays(r) || !chan_count_pass(r) ||
      !count_tables(r) || !alloc_node_arrays(r) || !connectivity_pass(r) ||
      !check_connect_agreement(r) || !chan_fill_pass(r) || !check_elevations(r) ||
      !set_link_values(r) || !chan_bp_section_pass(r))
    return net.mlake_on;
  set_nodes_and_bed(net);
  if (!check_point_source_nodes(net)) return net.mlake_on;
  if (in.grid_stream_on && !read_grid_stream_file(net, in)) return net.mlake_on;
  if (net.lakes_on) read_chan_lakes(r);
  return net.mlake_on;
}

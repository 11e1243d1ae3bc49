// The filling pass of the channel input reader (chan_fill_pass): node
// elevations, coordinates and trapezoid sections, the structure elements with
// their series, the point sources and the pumps (read_chan_pump).
#include "channel/chan_reader.h"

#include <cctype>
#include <cstring>
#include <new>

namespace {

constexpr int no_element_yet = 10000;  // first_element before the link's first element

// Returns the 1-based place of the word in structure_type_words, or 0 when no entry fits. Only the
// length of the table entry is compared, so extra letters after a known word are accepted, and the
// first fitting entry wins.
int structure_type_code(const char *word_in) {
  char word[token_size];
  copy_text(word, word_in);
  // The cast matters because tolower is defined only for unsigned char values and EOF; a plain
  // char above 127 may be negative.
  for (char *p = word; *p != '\0'; p++) *p = static_cast<char>(std::tolower((unsigned char)*p));
  for (int i = 0; i < num_structure_types; i++) {
    const char *type = structure_type_words[i];
    if (std::strncmp(word, type, std::strlen(type)) == 0) return i + 1;
  }
  return 0;
}

// A true result also proves that net.structure_link is not null, so a caller may index it with
// r.link straight away.
bool need_structure_link(chan_reader &r, const char *card) {
  if (!need_link(r, card)) return false;
  if ((r.net.ltype[r.link] & link_structure) && r.net.structure_link != nullptr) return true;
  return chan_fail(
      "Error: %s card on line %d of %s belongs to link %d, which is no STRUCTURE link.\n", card,
      r.line_number, r.file.name, r.link);
}

// Series of a rating curve, scheduled release or rule curve: codes 85..90
// are left for the driver to report.
bool take_element_series(structure_element &e, char *rest) {
  char name[token_size];
  const bool named = next_token(rest, name) == 1 && name[0] != '\0';
  int missing = 0, not_found = 0;
  // The two codes of a pair tell a missing name from an unknown one: type 6 raises 85 without a
  // name and 86 for a name that is not found, type 8 raises 89 or 90. Other types sent here look
  // among the time series and raise 87 or 88.
  if (e.type == 6 || e.type == 8) {
    missing = e.type == 6 ? 85 : 89;
    not_found = e.type == 6 ? 86 : 90;
    if (named) e.elev_series = es_find(name);
    if (named && e.elev_series != nullptr) return true;
  } else {
    missing = 87;
    not_found = 88;
    if (named) e.time_series = ts_find(name);
    if (named && e.time_series != nullptr) return true;
  }
  raise_error(named ? not_found : missing);
  global_error.error_flag = 1;
  return false;
}

bool take_structtype(chan_reader &r, char *rest, int &element) {
  if (!need_structure_link(r, "STRUCTTYPE")) return false;
  char word[token_size];
  next_token(rest, word);
  const int type = structure_type_code(word);
  if (type == 0) return true;  // not counted either; the NUMSTRUCTS check caught it
  // The test comes before the increment: with 3 elements counted, the fourth card arrives with
  // element at 3 and fails, so the indexes used run from 1 to 3.
  if (element >= r.net.num_structure_elements)
    return chan_fail("Error: more STRUCTTYPE cards than counted (line %d of %s).\n", r.line_number,
                     r.file.name);
  element++;
  structure_link &s = r.net.structure_link[r.link];
  // Widens the link's range to take in this element. The start values set by chan_fill_pass (first
  // 10000, last 0) make the first card set both ends: a link whose elements are 4 and 5 ends with
  // the range 4 to 5, and a link without elements keeps first above last.
  if (element < s.first_element) s.first_element = element;
  if (element > s.last_element) s.last_element = element;
  structure_element &e = r.net.structure_element[element];
  e.type = type;
  // Types from 6 up name their series on the STRUCTTYPE card itself; the lower types get their
  // numbers from the cards that follow.
  if (type >= 6) return take_element_series(e, rest);
  return true;
}

// Field of the current element set by an element card; null for other cards.
double *element_field(structure_element &e, int code) {
  // Several cards share a member: width also takes the diameter, the A value and the steep slope.
  // What a member means therefore depends on the element's type, and a later card for the same
  // member overwrites the earlier one.
  switch (code) {
    case card_upinvert:
    case card_crest_low_elev:
      return &e.upinvert;
    case card_downinvert:
      return &e.downinvert;
    case card_inlet_disch_coeff:
    case card_discharge_coeff_forward:
      return &e.coeff_forward;
    case card_rev_flow_disch_coeff:
    case card_discharge_coeff_reverse:
      return &e.coeff_reverse;
    case card_slope:
      return &e.slope;
    case card_length:
    case card_crest_length:
      return &e.length;
    case card_width:
    case card_diameter:
    case card_a_value:
    case card_steep_slope:
      return &e.width;
    case card_height:
    case card_b_value:
    case card_shallow_slope:
      return &e.height;
    case card_rough_coeff:
      return &e.rough_coeff;
    case card_crest_low_loc:
      return &e.crest_low_loc;
    default:
      return nullptr;
  }
}

// Index of the node in the flat node arrays.
int flat_index(const channel_network &net, int node, int link) {
  // With a stride of 100, node 3 of link 2 lands at 203. Slots stay distinct only while node
  // numbers are below the stride.
  return node + link * net.node_stride;
}

bool take_pointsource(chan_reader &r, char *rest) {
  if (!need_link(r, "POINTSOURCE")) return false;
  // On a lake link the series belongs to node 1 whatever node was current. It is set before
  // need_node, so the check sees node 1, and the change stays in the reader after this card.
  if (r.net.ltype[r.link] & link_lake) r.node = 1;
  if (!need_node(r, "POINTSOURCE")) return false;
  char name[token_size];
  time_series *series = nullptr;
  // Without a name on the card the node's slot is set to null and the card still succeeds.
  if (next_token(rest, name) && name[0] != '\0') series = ts_find(name);
  r.net.stream_pointsource[flat_index(r.net, r.node, r.link)] = series;
  return true;
}

// Break-point cards are read by their own pass; here they are only placed.
bool check_breakpoint_card(chan_reader &r, const char *card) {
  if (!need_node(r, card)) return false;
  if (r.net.ltype[r.link] & link_breakpoint) return true;
  return chan_fail(
      "Error: %s card on line %d of %s belongs to link %d, which is no break-point link.\n", card,
      r.line_number, r.file.name, r.link);
}

bool set_node_value(chan_reader &r, const char *card, double **field, char *rest) {
  // The order of the two calls matters: need_node must pass before r.node and r.link are used as
  // indexes into the field.
  return need_node(r, card) && take_real(r, rest, card, field[r.node][r.link]);
}

bool set_node_elevation(chan_reader &r, double **field, char *rest) {
  return need_node(r, "ELEV") && take_elevation(r, rest, "ELEV", field[r.node][r.link]);
}

bool fill_card(chan_reader &r, int code, char *t, int &element) {
  channel_network &net = r.net;
  switch (code) {
    case card_link:
      return take_link_card(r);
    case card_node:
      return take_node_card(r);
    case card_elev:
      if (!set_node_elevation(r, net.bel, t)) return false;
      // Marked only once the elevation has been read, so the flag stands for a value that is
      // really there.
      r.got_elev[r.node][r.link] = 1;
      return true;
    case card_x_y:
      // Both numbers are read through the same pointer: a read takes its word off the front of the
      // text, so the second call finds y.
      return set_node_value(r, "X_Y", net.lnx, t) &&
             take_real(r, t, "X_Y", net.lny[r.node][r.link]);
    case card_xsec:
      if (!need_node(r, "XSEC")) return false;
      r.got_xsec[r.node][r.link] = 1;
      return true;
    case card_bottom_width:
      return set_node_value(r, "BOTTOM_WIDTH", net.bottom, t);
    case card_bankfull_depth:
      return set_node_value(r, "BANKFULL_DEPTH", net.bankfull_dep, t);
    case card_side_slope:
      return set_node_value(r, "SIDE_SLOPE", net.sslope, t);
    case card_max_erosion:
      return set_node_value(r, "MAX_EROSION", net.max_eros, t);
    case card_numstructs:
      return need_structure_link(r, "NUMSTRUCTS") &&
             take_int(r, t, "NUMSTRUCTS", net.structure_link[r.link].numstructs);
    case card_structtype:
      return take_structtype(r, t, element);
    case card_pointsource:
      return take_pointsource(r, t);
    case card_pumpto: {
      if (!need_node(r, "PUMPTO")) return false;
      chan_pump *pump = read_chan_pump(t, r.link, net.ltype[r.link], net.pump_list);
      net.stream_pumps[flat_index(net, r.node, r.link)] = pump;
      return true;
    }
    case card_npairs:
      return check_breakpoint_card(r, "NPAIRS");
    case card_num_interp:
      return check_breakpoint_card(r, "NUM_INTERP");
    case card_x1:
      return check_breakpoint_card(r, "X1");
    default:
      break;
  }
  // Cards not handled above are tried as members of the element opened by the latest STRUCTTYPE
  // card. Index 0 means that no element has been opened.
  double *field = nullptr;
  if (element > 0) field = element_field(net.structure_element[element], code);
  if (field != nullptr) {
    const bool elevation =
        code == card_upinvert || code == card_downinvert || code == card_crest_low_elev;
    return elevation ? take_elevation(r, t, "structure", *field)
                     : take_real(r, t, "structure", *field);
  }
  // Asks the same question of a throwaway element, to tell a structure card that came too early
  // from a card this pass does not use. With an element open the answer is null here too, so the
  // error can arise only while element is 0. Other cards are passed over.
  structure_element probe;
  if (element_field(probe, code) != nullptr)
    return chan_fail("Error: structure card on line %d of %s comes before any STRUCTTYPE card.\n",
                     r.line_number, r.file.name);
  return true;
}

}  // namespace

chan_pump *read_chan_pump(char *rest, int link, int ltype, chan_pump *&list) {
  chan_pump *pump = new (std::nothrow) chan_pump;
  if (pump == nullptr) {
    raise_explained("Error allocating memory for variable %s\n", "chan_pump");
    return nullptr;
  }
  // Linked in before the rest of the card is read, so the record stays reachable from the list
  // even when the flow word is rejected and null is returned. The list runs from the newest pump
  // to the oldest.
  pump->next = list;
  list = pump;
  next_int(rest, &pump->first_value);
  next_int(rest, &pump->second_value);
  // The number on the card is read first and then replaced, because it must be taken off the text
  // for the flow word to come next. The type is compared as a whole, not as a bit.
  if (ltype == link_trapezoid) pump->second_value = 1;
  char word[token_size];
  char name[token_size];
  next_token(rest, word);
  const bool named = next_token(rest, name) == 1 && name[0] != '\0';
  // Only the first letters are compared, and in upper case: ELEVATION passes as ELEV, elev does
  // not.
  if (std::strncmp(word, "ELEV", 4) == 0) {
    pump->flow_kind = 0;
    if (named) pump->elev_series = es_find(name);
    return pump;
  }
  if (std::strncmp(word, "TS", 2) == 0) {
    pump->flow_kind = 1;
    if (named) pump->time_series = ts_find(name);
    return pump;
  }
  raise_explained(
      "\n\nError in the channel input file: Flow type for pump is incorrectly\n"
      "defined for link %d. Must be ELEV or TS.\n",
      link);
  return nullptr;
}

// Reads from the reader's present position to the end and does not rewind it. The first card that
// fails stops the pass.
bool chan_fill_pass(chan_reader &r) {
  channel_network &net = r.net;
  if (net.structure_link != nullptr)
    for (int l = 1; l <= net.links; l++) {
      net.structure_link[l].first_element = no_element_yet;
      net.structure_link[l].last_element = 0;
    }
  r.link = 0;
  r.node = 0;
  // Runs on through the whole network and is not reset at a new link: two elements on link 1 and
  // one on link 5 get the numbers 1, 2 and 3.
  int element = 0;
  while (reader_next(r)) {
    char *t = r.text();
    if (!fill_card(r, chan_card_id(t), t, element)) return false;
  }
  return true;
}

// Folder-private part of the channel input reader: the card codes, the
// working values of one reading and the passes that the reader files share.
#pragma once

#include <string>
#include <vector>

#include "channel/channel.h"

// Card codes of the channel input and grid-stream files (chan_card_id).
enum chan_card : int {
  card_alpha = 1,
  card_beta = 2,
  card_theta = 3,
  card_dx = 4,
  card_links = 5,
  card_maxnodes = 6,
  card_connect = 7,
  card_link = 8,
  card_nodes = 9,
  card_trapezoid = 10,
  card_subsurface_trapezoid = 11,
  card_trap_erode = 12,
  card_trap_subsurface_erode = 13,
  card_breakpoint = 14,
  card_break_erode = 15,
  card_subsurface_breakpoint = 16,
  card_break_subsurface_erode = 17,
  card_erode = 18,
  card_subsurface = 19,
  card_lake = 20,
  card_mlake = 21,
  card_structure = 22,
  card_structtype = 23,
  card_mannings_n = 24,
  card_max_erosion = 25,
  card_k_river = 26,
  card_m_river = 27,
  card_static = 31,
  card_numrate = 32,
  card_node = 33,
  card_elev = 34,
  card_xsec = 35,
  card_bottom_width = 36,
  card_bankfull_depth = 37,
  card_side_slope = 38,
  card_x1 = 39,
  card_x_y = 40,
  card_npairs = 41,
  card_streamcells = 42,
  card_cellij = 43,
  card_numnodes = 44,
  card_linknode = 45,
  card_numstructs = 46,
  card_upinvert = 47,
  card_downinvert = 48,
  card_inlet_disch_coeff = 50,
  card_rev_flow_disch_coeff = 52,
  card_slope = 53,
  card_length = 54,
  card_width = 55,
  card_height = 56,
  card_diameter = 58,
  card_rough_coeff = 59,
  card_a_value = 60,
  card_b_value = 61,
  card_minwse = 62,
  card_initwse = 63,
  card_maxwse = 64,
  card_numpts = 65,
  card_crest_length = 66,
  card_crest_low_elev = 67,
  card_crest_low_loc = 68,
  card_discharge_coeff_forward = 69,
  card_discharge_coeff_reverse = 70,
  card_steep_slope = 71,
  card_shallow_slope = 72,
  card_pointsource = 73,
  card_num_interp = 74,
  card_pumpto = 75,
  card_overbank = 76,
  card_backwater = 77,
  card_other = 78,
};

// Working values of one reading of the channel input file; freed with it.
struct chan_reader {
  channel_network &net;
  const chan_read_inputs &in;
  guarded_file &file;
  std::vector<char> line = std::vector<char>(line_buffer_size);
  int line_number = 0;      // line of the file last read
  int header_end_line = 0;  // line of the fifth header card
  int link = 0;             // current link
  int node = 0;             // current node

  // Counting-pass totals.
  int max_ndep = 0;  // largest CONNECT count
  int trap_links = 0, trap_subsurface = 0, trap_erodible = 0;
  int bp_links = 0, bp_subsurface = 0, bp_erodible = 0;
  int lake_links = 0, structure_links = 0, structure_elements = 0;
  long long numstructs_sum = 0;  // a typo's huge count cannot overflow the sum
  int k_river_cards = 0, pointsources = 0, pumps = 0;
  int max_numrate = 0, max_numpts = 0, max_xsec_per_link = 0;

  // Per-link working values 0..links.
  std::vector<double> mannings_n, k_river, m_river;
  std::vector<int> has_mannings_n, has_nodes, has_type, num_xsec_per_bp_link, interp_list;
  std::vector<int> first, last;
  int **got_xsec = nullptr;  // [node][link]: node carries an XSEC block
  int **got_elev = nullptr;  // [node][link]: node has an ELEV card

  chan_reader(channel_network &n, const chan_read_inputs &i, guarded_file &f)
      : net(n), in(i), file(f) {}
  ~chan_reader();
  chan_reader(const chan_reader &) = delete;
  chan_reader &operator=(const chan_reader &) = delete;

  char *text() { return line.data(); }
};

// Line access: rewind to the line below the header (the start while the
// header is read), read the next line (false at the end).
void reader_rewind(chan_reader &r);
bool reader_next(chan_reader &r);

// Prints a formatted explanation, sets code 4000, reports it; gives false.
bool chan_fail(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The next value of a card's line `t` as a strict whole number or real: a
// missing value is 0, as for a card written without it; a token that is not
// wholly such a number (finite, in range) is explained naming the card, the
// line and the file, and gives false.
bool take_int(chan_reader &r, char *t, const char *card, int &value);
bool take_real(chan_reader &r, char *t, const char *card, double &value);
// As take_real for an elevation, which must also lie within max_elevation of
// sea level.
bool take_elevation(chan_reader &r, char *t, const char *card, double &value);

// Takes a LINK or NODE value from the rest of the line into the current link
// or node, checking its range; false after a reported error.
bool take_link_card(chan_reader &r);
bool take_node_card(chan_reader &r);
// True when a current link (and node) is set; else reports that `card` has none.
bool need_link(chan_reader &r, const char *card);
bool need_node(chan_reader &r, const char *card);

// The counting pass, and the passes after the connectivity, in their order.
bool chan_count_pass(chan_reader &r);
bool chan_fill_pass(chan_reader &r);
bool chan_bp_section_pass(chan_reader &r);
bool read_grid_stream_file(channel_network &net, const chan_read_inputs &in);
bool read_chan_lakes(chan_reader &r);

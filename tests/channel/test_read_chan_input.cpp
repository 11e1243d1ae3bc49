/*
 * Feeds channel input text to the reader and checks either the network it fills or the message it
 * stops with. The helpers compose whole files from header lines, CONNECT cards and link blocks, or
 * change one piece of a readable file, so that a case goes wrong in a known place. Results land in
 * the fixture's net and in global_error, which outlive a single read; the table-driven tests
 * therefore reset both and close chan_file before each case. Series that a card refers to are
 * created before the text is read. The last test calls the card-word parser directly, without a
 * file.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channel/channel.h"
#include "channel_fixture.h"

namespace {

using chan_test::channel_test;
using chan_test::one_trapezoid_link;

// A trapezoid link block with `nodes` ELEV points falling 1 m per point.
std::string trap_link(int link, int nodes, double top, const std::string &extra = "") {
  // The extra cards follow TRAPEZOID and stand before the first NODE card, so they apply to the
  // link as a whole and not to one of its nodes.
  std::string text = "LINK " + std::to_string(link) + "\nDX 50\nNODES " + std::to_string(nodes) +
                     "\nMANNINGS_N 0.04\nTRAPEZOID\n" + extra;
  // Point k lies at top - k: trap_link(1, 3, 110) gives elevations 109, 108 and 107. Only node 1
  // carries a cross section, so these links depend on the reader using that one section for the
  // whole link.
  for (int k = 1; k <= nodes; k++) {
    text += "NODE " + std::to_string(k) + "\nELEV " + std::to_string(top - k) + "\n";
    if (k == 1) text += "XSEC\nBOTTOM_WIDTH 2\nSIDE_SLOPE 1\nBANKFULL_DEPTH 1\n";
  }
  return text;
}

// The caller must append exactly `links` CONNECT cards, since the reader compares the two counts,
// and `maxnodes` must not be below the NODES value of any link that follows. The lower-case first
// word also exercises the case-blind check of the file's opening word.
std::string header(int links, int maxnodes) {
  return "tolva_chan file\nALPHA 1\nBETA 1\nTHETA 1\nLINKS " + std::to_string(links) +
         "\nMAXNODES " + std::to_string(maxnodes) + "\n";
}

// Only the first match changes, so the pattern has to be unique up to that point: a bare "NODES 4"
// would hit the "MAXNODES 4" line of the header, which is why callers write "\nNODES 4". A pattern
// that isn't found is recorded as a test failure and the text comes back unchanged, so a case
// can't pass unnoticed on an unaltered file.
std::string replaced(std::string text, const std::string &from, const std::string &to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST_F(channel_test, trapezoid_link_reads_node_means_and_one_section) {
  const std::string out = read_quietly(one_trapezoid_link());
  ASSERT_FALSE(failed()) << out;
  EXPECT_EQ(net.links, 1);
  EXPECT_EQ(net.maxnodes, 4);
  // One more than MAXNODES, because nodes count from 1. Flat per-node tables are indexed as node +
  // link * node_stride.
  EXPECT_EQ(net.node_stride, 5);
  EXPECT_EQ(net.ltype[1], link_trapezoid);
  // Four points bound three reaches, so a trapezoid link has one computational node fewer than its
  // NODES card says.
  EXPECT_EQ(net.nx1[1], 4);
  EXPECT_EQ(net.nx[1], 3);
  EXPECT_EQ(net.og_nx1[1], 3);
  EXPECT_DOUBLE_EQ(net.dx[1], 100.0);
  EXPECT_DOUBLE_EQ(net.inv_n[1], 1.0 / 0.035);
  // Each computational node takes the mean of the two points around it, for example (99 + 98) / 2
  // = 98.5 at node 2. The water surface yp starts at that same bed level and the discharge at
  // zero, which is a dry channel.
  const double means[] = {99.5, 98.5, 97.0};
  for (int k = 1; k <= 3; k++) {
    EXPECT_DOUBLE_EQ(net.bel[k][1], means[k - 1]) << k;
    EXPECT_DOUBLE_EQ(net.yp[k][1], means[k - 1]) << k;
    EXPECT_EQ(net.qp[k][1], 0.0);
  }
  // Runs to 4 and not to 3: the section is stored for the end point of the link as well.
  for (int k = 1; k <= 4; k++) {
    EXPECT_EQ(net.bottom[k][1], 3.0) << k;
    EXPECT_EQ(net.sslope[k][1], 1.5) << k;
    EXPECT_EQ(net.bankfull_dep[k][1], 2.0) << k;
  }
  // The summary is compared as a whole, so a changed label, a shifted column or an additional line
  // fails here.
  EXPECT_EQ(out,
            "\n\nChannel input data:\n"
            "  max. number of u.s. dependencies:      0\n"
            "  number of trapezoidal links:           1\n"
            "    num w/ subsurface attribute:           0\n"
            "    num w/ erodible attribute:             0\n"
            "  number of breakpoint links:            0\n"
            "    num w/ subsurface attribute:           0\n"
            "    num w/ erodible attribute:             0\n"
            "    max number of xsec in any bp link:     0\n"
            "    max number of xsec pairs:              0\n"
            "  number of lake links:                  0\n"
            "  number of hydraulic structure links:   0\n"
            "    total no. of hydr. structure elements: 0\n"
            "  number of groundwater links:           0\n");
}

TEST_F(channel_test, summary_warns_when_subsurface_links_lack_bed_cards) {
  // Both attribute cards are added to the type of the same link, which is still counted once as a
  // trapezoid.
  const std::string out = read_quietly(one_trapezoid_link("SUBSURFACE\nERODE\n"));
  ASSERT_FALSE(failed()) << out;
  EXPECT_EQ(net.ltype[1], 7);
  EXPECT_NE(out.find("    num w/ subsurface attribute:           1\n"
                     "    num w/ erodible attribute:             1\n"),
            std::string::npos);
  // This text is only a warning in effect, although it says Error: the check above has already
  // shown that the reading didn't fail.
  EXPECT_NE(out.find(" ===> Error: the number of specified subsurface links does not match"),
            std::string::npos);
}

TEST_F(channel_test, three_links_read_their_connect_topology) {
  in.console = 0;
  // A CONNECT card gives the link, its downstream link (0 for none), the number of upstream links
  // and then their numbers. "3 0 2 1 2" is link 3 with no link below it and two above it, links 1
  // and 2.
  read(header(3, 4) + "CONNECT 1 3 0\nCONNECT 2 3 0\nCONNECT 3 0 2 1 2\n" + trap_link(1, 3, 110) +
       trap_link(2, 4, 112) + trap_link(3, 4, 108));
  ASSERT_FALSE(failed());
  EXPECT_EQ(net.dslink[1], 3);
  EXPECT_EQ(net.dslink[2], 3);
  EXPECT_EQ(net.dslink[3], 0);
  EXPECT_EQ(net.ndep[1], 0);
  EXPECT_EQ(net.ndep[3], 2);
  EXPECT_EQ(net.uslinks[3][1], 1);
  EXPECT_EQ(net.uslinks[3][2], 2);
  EXPECT_EQ(net.nx[1], 2);
  EXPECT_EQ(net.nx[2], 3);
  // Link 3 is built with top 108, so its points 2 and 3 lie at 106 and 105 and node 2 gets 105.5.
  // The index order is node first, then link.
  EXPECT_DOUBLE_EQ(net.bel[2][3], (106.0 + 105.0) / 2.0);
  EXPECT_EQ(net.og_ndep, nullptr) << "no lakes, no saved connectivity";
}

TEST_F(channel_test, structures_pumps_and_point_sources_fill_their_records) {
  in.console = 0;
  // The cards below give only the start of two names, dam_rating for dam_rating_curve and rel for
  // release, and the lookup must still find these series.
  elev_series *rating = es_new();
  copy_text(rating->name, "dam_rating_curve");
  time_series *release = ts_new();
  copy_text(release->name, "release");
  const std::string structure =
      "LINK 2\nSTRUCTURE\nNUMSTRUCTS 2\n"
      "STRUCTTYPE WEIR\nCREST_LENGTH 12\nCREST_LOW_ELEV 105.5\nDISCHARGE_COEFF_FORWARD 0.6\n"
      "DISCHARGE_COEFF_REVERSE 0.5\n"
      "STRUCTTYPE Rating_Curve dam_rating\n";
  // The NODE cards behind a finished link block go back to an earlier node of that link, so a
  // source or pump belongs to the node last named and not to the last point read. In link 3 the
  // pump of node 2 is read before the one of node 1.
  read(header(3, 4) + "CONNECT 1 2 0\nCONNECT 2 3 1 1\nCONNECT 3 0 1 2\n" +
       trap_link(1, 3, 110, "OVERBANK\n") + "NODE 2\nPOINTSOURCE rel\n" + structure +
       trap_link(3, 3, 105) + "NODE 2\nPUMPTO 7 8 TS release\nNODE 1\nPUMPTO 1 2 ELEV none\n");
  ASSERT_FALSE(failed());
  EXPECT_EQ(net.ltype[1], link_trapezoid | link_overbank);
  EXPECT_EQ(net.overbank_link_present, 1);
  EXPECT_EQ(net.ltype[2], link_structure);
  // On a structure link both counts equal the number of structures; nothing is taken off as it is
  // for a trapezoid.
  EXPECT_EQ(net.nx1[2], 2);
  EXPECT_EQ(net.nx[2], 2);
  ASSERT_NE(net.structure_link, nullptr);
  EXPECT_EQ(net.structure_link[2].numstructs, 2);
  // Elements are numbered from 1 in one table shared by the links, and a structure link holds the
  // range from first to last. Link 1 has no structures and shows 10000 in place of an element
  // number.
  EXPECT_EQ(net.structure_link[2].first_element, 1);
  EXPECT_EQ(net.structure_link[2].last_element, 2);
  EXPECT_EQ(net.structure_link[1].first_element, 10000);
  const structure_element &weir = net.structure_element[1];
  EXPECT_EQ(weir.type, 1);
  EXPECT_EQ(weir.length, 12.0);
  EXPECT_EQ(weir.upinvert, 105.5);
  EXPECT_EQ(weir.coeff_forward, 0.6);
  EXPECT_EQ(weir.coeff_reverse, 0.5);
  EXPECT_EQ(net.structure_element[2].type, 6);
  EXPECT_EQ(net.structure_element[2].elev_series, rating);
  // Node 2 of link 1; with MAXNODES 4 the stride is 5 and the index is 2 + 1 * 5 = 7. The pump
  // below sits at 2 + 3 * 5 = 17.
  EXPECT_EQ(net.stream_pointsource[2 + 1 * net.node_stride], release);
  const chan_pump *ts_pump = net.stream_pumps[2 + 3 * net.node_stride];
  ASSERT_NE(ts_pump, nullptr);
  EXPECT_EQ(ts_pump->flow_kind, 1);
  EXPECT_EQ(ts_pump->first_value, 7);
  EXPECT_EQ(ts_pump->second_value, 1) << "stored as 1 on a plain trapezoid link";
  EXPECT_EQ(ts_pump->time_series, release);
  const chan_pump *elev_pump = net.stream_pumps[1 + 3 * net.node_stride];
  ASSERT_NE(elev_pump, nullptr);
  // The series name "none" is accepted without an error and leaves the pump without a series.
  EXPECT_EQ(elev_pump->flow_kind, 0);
  EXPECT_EQ(elev_pump->elev_series, nullptr);
  EXPECT_EQ(net.pump_list, elev_pump) << "newest first";
}

struct bad_file {
  const char *name;
  std::string text;
  const char *message;  // part of the console text
  int code;             // 4000: explained and reported at once
};

TEST_F(channel_test, bad_channel_files_stop_with_their_message) {
  const std::string good = one_trapezoid_link();
  // Declares 21 upstream links and lists as many, so the line is complete and exceeds just the
  // limit of 20.
  std::string upstream = "CONNECT 1 0 21";
  for (int k = 0; k < 21; k++) upstream += " 1";
  // Four X1 cards stand against NPAIRS 3, which is the fault of one case. The NPAIRS and
  // NUM_INTERP cases reuse the text with one number changed and expect their own message instead.
  const std::string bp_link =
      header(1, 3) + "CONNECT 1 0 0\nLINK 1\nDX 10\nNODES 3\nMANNINGS_N 0.03\nBREAKPOINT\n" +
      "NODE 1\nELEV 100\nNPAIRS 3\nNUM_INTERP 5\nX1 10 5\nX1 20 0\nX1 30 5\nX1 40 5\n" +
      "NODE 2\nELEV 99\nNODE 3\nELEV 98\n";
  // The argument is glued straight onto RATING_CURVE: an empty one leaves the card without a name,
  // and one with a line break adds a further card. That is how a second NUMSTRUCTS gets in, and 1
  // + 2147483647 = 2147483648 is one more than a 32-bit int can hold.
  const auto structure = [](const std::string &series) {
    return header(2, 3) + "CONNECT 1 2 0\nCONNECT 2 0 1 1\n" + trap_link(1, 3, 100) +
           "LINK 2\nSTRUCTURE\nNUMSTRUCTS 1\nSTRUCTTYPE RATING_CURVE" + series + "\n";
  };
  // The line numbers in the expected messages count the lines of the text from one_trapezoid_link,
  // so a card added to or removed from that fixture moves them.
  const std::vector<bad_file> cases = {
      {"links_and_connects_differ", replaced(good, "LINKS 1", "LINKS 2"),
       "Your channel input file contains 2 links, and 1 CONNECT cards\n", 4000},
      {"more_than_20_upstream", replaced(good, "CONNECT 1 0 0", upstream),
       "Program terminated because the maximum number of upstream dependencies\n"
       "in the read_chan_input subroutine was equal to 21, which is, frankly, a\n",
       4000},
      {"missing_cross_section", replaced(good, "XSEC\n", ""),
       "Error: Cross section parameters not found for link 1.\n", 4000},
      {"mannings_n_below_limit", replaced(good, "MANNINGS_N 0.035", "MANNINGS_N 1e-9"),
       "Error encountered when reading the channel input file, link 1:\n"
       "    Manning's Roughness is 0.000\n",
       4000},
      {"end_of_file_in_header", "TOLVA_CHAN\nALPHA 1\nLINKS 1\n",
       "Premature end-of-file in the channel input file.\n"
       "The channel input file does not contain all the required parameter cards.\n",
       4000},
      {"more_points_than_npairs", bp_link,
       "\n\nError: There are more X1 cards than the NPAIRS card specifies \nfor table 1 in link "
       "1.\n",
       4000},
      {"first_word_not_tolva_chan", replaced(good, "TOLVA_CHAN", "PLUVIO_CHAN"),
       "does not begin with the word tolva_chan", 4000},
      {"header_card_repeated", replaced(good, "BETA 0.5", "ALPHA 0.5"),
       "Error: the card ALPHA is given twice in the header", 4000},
      {"link_number_out_of_range", replaced(good, "LINK 1\n", "LINK 2\n"),
       "Error: LINK 2 on line 8 of", 4000},
      {"node_number_out_of_range", replaced(good, "NODE 4", "NODE 5"),
       "Error: NODE 5 of link 1 on line 23 of", 4000},
      {"connect_number_out_of_range", replaced(good, "CONNECT 1 0 0", "CONNECT 1 4 0"),
       "gives link 1 and downstream link 4", 4000},
      {"nodes_above_maxnodes", replaced(good, "\nNODES 4", "\nNODES 5"),
       "Error: NODES 5 of link 1 is outside 1..4 (MAXNODES).\n", 4000},
      {"missing_nodes", replaced(good, "\nNODES 4\n", "\n"),
       "link 1 of the channel input file has no NODES card", 4000},
      {"missing_mannings_n", replaced(good, "MANNINGS_N 0.035\n", ""),
       "link 1 of the channel input file has no MANNINGS_N card", 4000},
      {"missing_elev", replaced(good, "ELEV 98\n", ""),
       "Error: node 3 of link 1 has no ELEV card in the channel input file.\n", 4000},
      // A value is a number only when all of its token is one, finite and in range.
      {"dx_with_a_stray_letter", replaced(good, "DX 100", "DX 1y00"),
       "Error: the value 1y00 of the DX card on line 9 of", 4000},
      {"elev_not_a_number", replaced(good, "ELEV 99", "ELEV nan"),
       "Error: the value nan of the ELEV card on line 20 of", 4000},
      {"mannings_n_hexadecimal", replaced(good, "MANNINGS_N 0.035", "MANNINGS_N 0x10"),
       "Error: the value 0x10 of the MANNINGS_N card", 4000},
      {"nodes_not_whole", replaced(good, "\nNODES 4", "\nNODES 4.5"),
       "Error: the value 4.5 of the NODES card on line 10 of", 4000},
      {"bottom_width_out_of_range", replaced(good, "BOTTOM_WIDTH 3", "BOTTOM_WIDTH 1e308"),
       "Error: the value 1e308 of the BOTTOM_WIDTH card", 4000},
      // An elevation no bed on Earth has ran for minutes at the smallest sub-step.
      {"elev_beyond_the_earth", replaced(good, "ELEV 99", "ELEV 2147483648"),
       "Error: the elevation 2.14748e+09 m of the ELEV card on line 20 of chan.txt is more than "
       "100000 m from sea level.\n",
       4000},
      // Counts that size arrays are bounded by what the file holds.
      {"links_typo", replaced(good, "LINKS 1", "LINKS 10000000"),
       "Your channel input file contains 10000000 links, and 1 CONNECT cards\n", 4000},
      {"maxnodes_typo", replaced(good, "MAXNODES 4", "MAXNODES 4000000"),
       "Error: MAXNODES 4000000 of the channel input file chan.txt is far above the largest NODES "
       "of its links (4).\n",
       4000},
      {"npairs_typo", replaced(bp_link, "NPAIRS 3", "NPAIRS 300000000"),
       "Error: NPAIRS 300000000 of the channel input file chan.txt is more than the", 4000},
      // A table's rows are checked before it is made.
      {"num_interp_typo", replaced(bp_link, "NUM_INTERP 5", "NUM_INTERP 500000000"),
       "\n\nError: The number of interpolation points [500000000] for table 1 in link 1 is "
       "invalid. (Range is 1-30000.) \n",
       4000},
      {"numstructs_sum_beyond_int", structure(" x\nNUMSTRUCTS 2147483647"),
       "The sum of NUMSTRUCTS arguments is 2147483648", 4000},
      // The header's lines are no part of any later pass: a CONNECT card
      // among them is not taken, so the filling pass never reads the header
      // (its POINTSOURCE card there had no table to go to).
      {"connect_among_header_cards",
       "TOLVA_CHAN\nALPHA 1\nCONNECT 1 0 0\nLINK 1\nNODES 4\nNODE 1\nPOINTSOURCE s\nBETA 1\n"
       "THETA 1\nLINKS 1\nMAXNODES 4\n" +
           good.substr(good.find("LINK 1\n")),
       "Your channel input file contains 1 links, and 0 CONNECT cards\n", 4000},
      {"rating_curve_without_series", structure(""), "", 85},
      {"rating_curve_series_unknown", structure(" nosuch"), "", 86},
  };
  for (const bad_file &c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, and a read that stopped midway may leave an error, a partly
    // filled network or an open file. Without this reset a case could be judged by what the
    // previous one left.
    global_error = error_record{};
    free_channel_network(net);
    chan_file.close();
    const std::string out = read_quietly(c.text);
    // An empty message is found in any text, so the two rating-curve cases are decided by their
    // code alone.
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    if (c.code == 4000) {
      EXPECT_EQ(global_error.error_flag, 1);
      EXPECT_EQ(global_error.code, 0) << "reported at once";
    } else {
      EXPECT_EQ(global_error.code, c.code) << "left for the driver to report";
    }
  }
}

// A point-source series enters at a computational node (or a lake link's
// lake); one on the last point of a trapezoid link, which only ends the
// link, or on a structure link would never deliver its water.
TEST_F(channel_test, a_point_source_series_where_no_water_enters_stops_the_reading) {
  in.console = 0;
  // The series exists under the name the cards use, so a refusal can only come from the place of
  // the card and not from an unknown name.
  copy_text(ts_new()->name, "inflow");
  const std::string structure =
      "LINK 2\nSTRUCTURE\nNUMSTRUCTS 1\nNODE 1\nPOINTSOURCE inflow\n"
      "STRUCTTYPE WEIR\nCREST_LENGTH 12\nCREST_LOW_ELEV 105.5\nDISCHARGE_COEFF_FORWARD 0.6\n"
      "DISCHARGE_COEFF_REVERSE 0.5\n";
  // The fixture link has four points and so computational nodes 1 to 3. The first case puts the
  // card on node 3, the last one that is allowed; the second appends it to the end of the file,
  // where node 4 is the current node.
  const struct {
    const char *name;
    std::string text;
    const char *message;  // empty: read without an error
  } cases[] = {
      {"last_computational_node",
       replaced(one_trapezoid_link(), "ELEV 98\n", "ELEV 98\nPOINTSOURCE inflow\n"), ""},
      {"last_point", one_trapezoid_link() + "POINTSOURCE inflow\n",
       "Error: the POINTSOURCE on node 4 of link 1 lies on no computational node: the link's "
       "water enters at its nodes 1 to 3 (its last point ends the link).\n"},
      {"structure_link",
       header(3, 4) + "CONNECT 1 2 0\nCONNECT 2 3 1 1\nCONNECT 3 0 1 2\n" + trap_link(1, 3, 110) +
           structure + trap_link(3, 3, 105),
       "Error: the POINTSOURCE on node 1 of link 2 lies on a structure link, where no water "
       "enters the channel.\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    global_error = error_record{};
    free_channel_network(net);
    chan_file.close();
    const std::string out = read_quietly(c.text);
    if (c.message[0] == '\0') {
      EXPECT_FALSE(failed()) << out;
      // Index 3 + 1 * 5, node 3 of link 1: the series must be attached there, not merely
      // tolerated.
      EXPECT_NE(net.stream_pointsource[3 + net.node_stride], nullptr);
      continue;
    }
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_EQ(global_error.error_flag, 1);
  }
}

// A break-point section among the header's lines was read by the section
// pass but never counted: its fifth point overran the tables sized for the
// three of the real section. Every pass starts below the header.
TEST_F(channel_test, sections_among_the_header_lines_are_not_read) {
  // The block among the header's lines has five X1 pairs and the real section only three, so
  // max_npairs tells which of them was counted.
  const std::string among =
      "TOLVA_CHAN\nALPHA 1\nLINK 1\nBREAKPOINT\nNODE 1\nNPAIRS 5\nNUM_INTERP 3\nX1 0 2\n"
      "X1 1 5\nX1 3 1\nX1 4 2\nX1 5 2\nBETA 1\nTHETA 1\nLINKS 1\nMAXNODES 3\n";
  const std::string out = read_quietly(
      among +
      "CONNECT 1 0 0\nLINK 1\nDX 10\nNODES 3\nMANNINGS_N 0.03\nBREAKPOINT\nNODE 1\nELEV 100\n"
      "NPAIRS 3\nNUM_INTERP 5\nX1 10 5\nX1 20 0\nX1 30 5\nNODE 2\nELEV 99\nNODE 3\nELEV 98\n");
  EXPECT_EQ(global_error.error_flag, 0) << out;
  EXPECT_EQ(net.max_npairs, 3);
}

// The CONNECT lines must tell one network; a contradiction names both links
// (routed, it would lose or double the water of a link).
TEST_F(channel_test, connect_lines_must_agree) {
  // The link blocks are the same in every case; the outcome depends on the CONNECT lines alone.
  const std::string links = trap_link(1, 3, 110) + trap_link(2, 3, 110) + trap_link(3, 3, 105);
  struct connect_case {
    const char *name;
    const char *connects;
    const char *message;  // null: one network
  };
  // The last case lists three upstream links as 1, 2, 1: the count agrees with the list, and only
  // the repeated link 1 is wrong.
  const connect_case cases[] = {
      {"agree", "CONNECT 1 3 0\nCONNECT 2 3 0\nCONNECT 3 0 2 1 2\n", nullptr},
      {"upstream_link_not_listed", "CONNECT 1 3 0\nCONNECT 2 3 0\nCONNECT 3 0 1 1\n",
       "Error: the CONNECT cards of links 2 and 3 disagree: link 2 drains into link 3, which "
       "lists it 0 times among its upstream links (once is right).\n"},
      {"listed_link_drains_elsewhere", "CONNECT 1 0 0\nCONNECT 2 3 0\nCONNECT 3 0 2 1 2\n",
       "Error: the CONNECT cards of links 3 and 1 disagree: link 3 lists link 1 among its "
       "upstream links, but link 1 drains into link 0.\n"},
      {"listed_twice", "CONNECT 1 3 0\nCONNECT 2 3 0\nCONNECT 3 0 3 1 2 1\n",
       "link 1 drains into link 3, which lists it 2 times"},
  };
  for (const connect_case &c : cases) {
    SCOPED_TRACE(c.name);
    global_error = error_record{};
    free_channel_network(net);
    chan_file.close();
    const std::string out = read_quietly(header(3, 3) + c.connects + links);
    // Checked in both directions, so a reader that refused each network would fail on the "agree"
    // case.
    EXPECT_EQ(failed(), c.message != nullptr) << out;
    if (c.message != nullptr) {
      EXPECT_NE(out.find(c.message), std::string::npos) << out;
    }
  }
}

TEST_F(channel_test, card_words_ignore_case_and_leave_the_values) {
  // The parser cuts the word out of the buffer it is given, so the tests pass writable arrays and
  // not string literals. Leading blanks go with the word, while the separator before the value
  // stays.
  char line[64] = "  Mannings_N\t0.04";
  EXPECT_EQ(chan_card_id(line), 24);
  EXPECT_STREQ(line, "\t0.04");
  char alias[] = "TRAPEZOID_ERODE_SUBSURFACE";
  EXPECT_EQ(chan_card_id(alias), 13);
  // The whole word has to match: "links2" begins like the LINKS card but is unknown. A blank line
  // gives the same 78, so callers can't tell the two apart by the result.
  char unknown[] = "links2 5";
  EXPECT_EQ(chan_card_id(unknown), 78);
  char empty[] = "   ";
  EXPECT_EQ(chan_card_id(empty), 78);
}

}  // namespace

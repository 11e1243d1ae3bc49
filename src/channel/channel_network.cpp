// The channel network record: the card words of the channel input file
// (chan_card_id), the structure type words and the release of the network
// (free_channel_network).
#include "channel/channel.h"

#include <cctype>
#include <cstring>

#include "channel/chan_reader.h"

// Turns the words of the channel input into codes and tears the network down at the end of its
// life. The reader hands chan_card_id one line at a time; the call takes the first word off that
// line, looks it up in a fixed table and leaves the rest in the same buffer for the caller to
// parse. The structure words here are found by position, so their order is part of their meaning.
// free_channel_network walks the network's owned arrays group by group and then resets the whole
// record, so it must be the last use of the old pointers.
const char *const structure_type_words[num_structure_types] = {
    "weir",         "sag_weir",     "round_culvert",     "oval_culvert",
    "rect_culvert", "rating_curve", "scheduled_release", "rule_curve"};

namespace {

// One spelling and its code. Several spellings may share a code, so a code cannot be turned back
// into a single word.
struct card_word {
  const char *word;
  int code;
};

// Words must be in lower case, because the input word is lowered before the comparison and the
// table is not. The search runs from the top and stops at the first match, so a word entered twice
// would take the code of its first entry.
constexpr card_word card_words[] = {
    {"alpha", card_alpha},
    {"beta", card_beta},
    {"theta", card_theta},
    {"dx", card_dx},
    {"links", card_links},
    {"maxnodes", card_maxnodes},
    {"connect", card_connect},
    {"link", card_link},
    {"nodes", card_nodes},
    {"trapezoid", card_trapezoid},
    {"subsurface_trapezoid", card_subsurface_trapezoid},
    {"trapezoid_subsurface", card_subsurface_trapezoid},
    {"trap_erode", card_trap_erode},
    {"trapezoid_erode", card_trap_erode},
    {"trapezoid_subsurface_erode", card_trap_subsurface_erode},
    {"trapezoid_erode_subsurface", card_trap_subsurface_erode},
    {"subsurface_trap_erode", card_trap_subsurface_erode},
    {"breakpoint", card_breakpoint},
    {"break_erode", card_break_erode},
    {"breakpoint_erode", card_break_erode},
    {"subsurface_breakpoint", card_subsurface_breakpoint},
    {"breakpoint_subsurface", card_subsurface_breakpoint},
    {"breakpoint_subsurface_erode", card_break_subsurface_erode},
    {"breakpoint_erode_subsurface", card_break_subsurface_erode},
    {"erodible", card_erode},
    {"erode", card_erode},
    {"subsurface", card_subsurface},
    {"lake", card_lake},
    {"mlake", card_mlake},
    {"structure", card_structure},
    {"structtype", card_structtype},
    {"mannings_n", card_mannings_n},
    {"max_erosion", card_max_erosion},
    {"gw_bed_conductivity", card_k_river},
    {"k_river", card_k_river},
    {"gw_bed_thickness", card_m_river},
    {"m_river", card_m_river},
    {"dispersion_coeff", 28},
    {"decay_coeff", 29},
    {"num_outlets", 30},
    {"static", card_static},
    {"numrate", card_numrate},
    {"node", card_node},
    {"elev", card_elev},
    {"xsec", card_xsec},
    {"bottom_width", card_bottom_width},
    {"bankfull_depth", card_bankfull_depth},
    {"side_slope", card_side_slope},
    {"x1", card_x1},
    {"x_y", card_x_y},
    {"npairs", card_npairs},
    {"streamcells", card_streamcells},
    {"cellij", card_cellij},
    {"numnodes", card_numnodes},
    {"linknode", card_linknode},
    {"numstructs", card_numstructs},
    {"upinvert", card_upinvert},
    {"downinvert", card_downinvert},
    {"inlet_disch_coeff", card_inlet_disch_coeff},
    {"rev_flow_disch_coeff", card_rev_flow_disch_coeff},
    {"slope", card_slope},
    {"length", card_length},
    {"width", card_width},
    {"height", card_height},
    {"diameter", card_diameter},
    {"rough_coeff", card_rough_coeff},
    {"a_value", card_a_value},
    {"b_value", card_b_value},
    {"minwse", card_minwse},
    {"initwse", card_initwse},
    {"maxwse", card_maxwse},
    {"numpts", card_numpts},
    {"crest_length", card_crest_length},
    {"crest_low_elev", card_crest_low_elev},
    {"crest_low_loc", card_crest_low_loc},
    {"discharge_coeff_forward", card_discharge_coeff_forward},
    {"discharge_coeff_reverse", card_discharge_coeff_reverse},
    {"steep_slope", card_steep_slope},
    {"shallow_slope", card_shallow_slope},
    {"pointsource", card_pointsource},
    {"num_interp", card_num_interp},
    {"pumpto", card_pumpto},
    {"overbank", card_overbank},
    {"backwater", card_backwater},
};

// The longest word in the table, "breakpoint_subsurface_erode", has 27 characters. A new word of
// more than 32 would never match unless this limit is raised with it.
constexpr std::size_t longest_card_word = 32;  // longer words match no card

bool is_word_break(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

template <typename T>
void release(T *&p) {
  free_vector(&p);
}

}  // namespace

// Changes the caller's buffer: the first word is cut off whether or not it is known. For "  LINKS
// 12\n" start is 2, end is 7 and length is 5; the word becomes "links", the result is card_links
// and the line is left as " 12\n". The blank before the rest stays, so a following call skips it
// as a leading break.
int chan_card_id(char *line) {
  std::size_t start = 0;
  while (line[start] != '\0' && is_word_break(line[start])) start++;
  std::size_t end = start;
  while (line[end] != '\0' && !is_word_break(line[end])) end++;
  const std::size_t length = end - start;
  int code = card_other;
  // A blank line has length 0 and an overlong word does not fit the buffer below; both keep
  // card_other and skip the search.
  if (length > 0 && length <= longest_card_word) {
    char word[longest_card_word + 1];
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char can hold for characters outside ASCII.
    for (std::size_t i = 0; i < length; i++)
      word[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(line[start + i])));
    word[length] = '\0';
    for (const card_word &c : card_words)
      if (std::strcmp(c.word, word) == 0) {
        code = c.code;
        break;
      }
  }
  // Source and target overlap in the one buffer, which memmove allows and strcpy does not. The 1
  // added to the length carries the terminating null along; on a blank line that null is all that
  // moves.
  std::memmove(line, line + end, std::strlen(line + end) + 1);
  return code;
}

// The arrays are listed by address in groups of one type, since a braced list in a range loop
// needs a single element type. A new owned array has to be added to the group of its type here, or
// the reset at the end drops the last pointer to it.
void free_channel_network(channel_network &net) {
  // Per-link arrays and connectivity.
  for (int **p : {&net.ltype, &net.ldex, &net.nx1, &net.nx, &net.og_nx1, &net.ndep, &net.dslink,
                  &net.bplink, &net.og_ndep, &net.og_dslink, &net.og_lytpe})
    release(*p);
  release(net.dx);
  release(net.inv_n);
  free_matrix(&net.uslinks);
  free_matrix(&net.og_uslinks);
  // These two are released with delete[] and so have to come from new[], unlike their neighbours,
  // which go through the vector and matrix helpers. A null pointer is harmless here.
  delete[] net.structure_link;
  delete[] net.structure_element;

  // Node matrices.
  for (double ***p :
       {&net.bel,          &net.yp,         &net.qp,           &net.chan_depth, &net.area,
        &net.area_old,     &net.conv,       &net.dconv,        &net.topw,       &net.qlat,
        &net.qp_vol,       &net.qp_vol_sed, &net.yp_max_flood, &net.bottom,     &net.sslope,
        &net.bankfull_dep, &net.sslope2,    &net.max_eros,     &net.Krb,        &net.Mrb,
        &net.lnx,          &net.lny,        &net.qriv,         &net.av_qriv,    &net.pct_flooded,
        &net.gst_Vp})
    free_matrix(p);
  free_matrix(&net.table_num);
  free_matrix(&net.con_vect);
  while (net.pump_list != nullptr) {
    // The link to the next pump is read before the delete, since the node holding it is gone
    // afterwards. Moving the head forward each time leaves the list null at the end.
    chan_pump *next = net.pump_list->next;
    delete net.pump_list;
    net.pump_list = next;
  }

  // Break-point tables.
  free_bp_tables(net);
  for (double ***p : {&net.max_yp, &net.ch_sand_vol0}) free_matrix(p);
  release(net.numpairs);
  release(net.numhts);
  release(net.ht_spc);
  free_cube(&net.xbp_lnn);
  free_cube(&net.ybp_lnn);
  release(net.bp_work_x);
  release(net.bp_work_y);

  // Lakes.
  for (int **p : {&net.lake2link, &net.yes_static_lake, &net.yes_defined_curve_lake, &net.numrate,
                  &net.numpts, &net.lake_cells, &net.calc_loss, &net.lake_mask,
                  &net.new_flooded_grid, &net.og_gwbound_type})
    release(*p);
  for (double **p :
       {&net.minwse, &net.initwse, &net.maxwse, &net.lake_volume, &net.prevlake_volume,
        &net.lake_volume_last_chan, &net.lake_area, &net.lake_elev, &net.cumulative_lake_evap,
        &net.lake_in_dv, &net.lake_out_dv, &net.Mlake, &net.lake_source, &net.lake_cell_exchange})
    release(*p);
  for (double ***p : {&net.lake_rate_elev, &net.lake_rate_volume, &net.lake_rate_area})
    free_matrix(p);
  free_cube(&net.lake_search);

  // Grid-stream map.
  release(net.gst_ncellsingrid);
  for (int ***p : {&net.gst_link, &net.gst_node, &net.gst_gnum}) free_matrix(p);
  for (double ***p : {&net.gst_pct, &net.gst_qlat, &net.gst_qriv, &net.gst_qriv_vol, &net.gst_Vlat,
                      &net.gst_sac_weight, &net.gst_cgw_weight})
    free_matrix(p);

  // Location lists.
  for (int **p :
       {&net.hlink, &net.hnode, &net.gwflink, &net.gwfnode, &net.celrowloc, &net.celcolloc,
        &net.gnumlocater, &net.slink, &net.snode, &net.sjunc, &net.sl_link, &net.sl_node})
    release(*p);

  // Has to stay last: it overwrites the pointers that the releases above still need, and clears
  // counts such as links and num_lakes together with the arrays they describe.
  net = channel_network{};
}

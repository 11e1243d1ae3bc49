// Nutrient parts of the channel set-up: vqt_allocate_channel_parts sizes the
// stream part (and the lake part) for the network; vqt_setup_channel_parts
// sets them up, makes the nutrient rows of the channel and lake constituent
// arrays the species' storage, reads the stream aquatic-environment map and
// assigns the stream species' initial values (assign_stream_constituents,
// assign_stream_constituent).
#include "channel/channel.h"
#include "input/input.h"
#include "model/model_state.h"
#include "transport/vqt_internal.h"

namespace {

// Stream sections and the positions of their presence flags in st_table_present.
struct stream_section {
  // Only the first `columns` entries of items are used and the rest are -1. flag is the section's
  // index in st_table_present, while code is what the table reader is given.
  int code, flag, columns;
  int items[4];  // species 0..8, or 9..11 for DOC, its fraction, dispersion
};
// Row order and flag order differ: the section with items 6 to 8 has flag 3 and the DOC section
// flag 4. Together the rows name each item 0 to 11 once, so no section overwrites another's array.
constexpr stream_section stream_sections[] = {{stream_table::vqt_n, 1, 4, {0, 1, 2, 3}},
                                              {stream_table::vqt_p, 2, 3, {4, 5, -1, -1}},
                                              {stream_table::vqt_c, 4, 2, {9, 10, -1, -1}},
                                              {stream_table::vqt_oth, 3, 3, {6, 7, 8, -1}},
                                              {stream_table::dispersion, 5, 1, {11, -1, -1, -1}}};

// An item past the species that is neither doc nor doc_foc falls through to dispersion, so the
// section table must hold nothing above 11.
double *stream_item(vqt_streams &st, int item) {
  if (item < 0) return nullptr;
  if (item < vqt_species_count) return st.sp[item].conc.data;
  if (item == vqt_sp::doc) return st.dissOrgC.data;
  if (item == vqt_sp::doc_foc) return st.dissOrgC_FOC.data;
  return st.dispersion.data;
}

// The rows first..first + 8 of a [constituent][element] matrix take the
// species' arrays (conc or mass).
void share_rows(double **matrix, int first, vqt_species *sp, bool conc) {
  // Only row pointers change and no values are copied, so a row and its species array are the same
  // memory afterwards. With first = 5, row 10 becomes the storage of DP (offset 5). Resizing a
  // species later would leave its rows pointing at the old storage.
  if (matrix == nullptr) return;
  for (int k = 0; k < vqt_species_count; ++k)
    matrix[first + k] = conc ? sp[k].conc.data : sp[k].mass.data;
}

}  // namespace

// Has to run before vqt_setup_channel_parts, which hands out the data pointers of the arrays sized
// here. s.vqt is dereferenced unchecked, so callers need an existing module.
void vqt_allocate_channel_parts(model_state &s) {
  vqt_model &m = *s.vqt;
  channel_network &net = s.chan;
  if (net.links < 1) return;
  vqt_km_koc record;
  // Without a given record, all twelve Km and Koc values stay at the 0 they start with.
  if (s.run_params.nutrient_km_koc != nullptr)
    for (int k = 0; k < vqt_km_koc_slots; ++k) record.v[k] = s.run_params.nutrient_km_koc[k];
  const double t = s.run_params.water_temp;
  if (!m.streams.allocate(net.links, net.maxnodes, net.area, net.dx, t, net.ltype, net.bel, record))
    return;
  if (net.lakes_on && net.num_lakes > 0)
    m.lakes.allocate(net.num_lakes, net.lake_volume, t, record);
}

// The order is set-up, row sharing, stream map, initial values. Sharing precedes the assignment,
// so values written to a species' conc and mass appear in the constituent matrices too.
void vqt_setup_channel_parts(model_state &s) {
  vqt_model &m = *s.vqt;
  channel_network &net = s.chan;
  if (net.links < 1) return;
  const int first = s.first_nutrient_item;
  const double ph = s.run_params.chan_ph;
  if (!m.streams.setup(net.node_stride, net.nx1, net.ltype, first, s.chan_con.chan_vqt_source, &m,
                       ph))
    return;
  if (net.lakes_on && net.num_lakes > 0 &&
      !m.lakes.setup(s.chan_con.lake_vqt_source, first, &m, ph))
    return;
  // Constituent numbers start at 1, so a first of 0 means there are no nutrient rows to share.
  if (s.chan_con_trans && first >= 1 && net.network_size > 0) {
    const int nc = s.num_constituents;
    // A matrix that already exists is kept, since its other rows belong to other constituents;
    // only the nutrient rows are redirected below.
    if (s.chan_node_conc == nullptr)
      alloc_matrix_named(nc, net.network_size, &s.chan_node_conc, "chan_node_conc");
    if (s.chan_node_mass == nullptr)
      alloc_matrix_named(nc, net.network_size, &s.chan_node_mass, "chan_node_mass");
    if (s.chan_node_conc == nullptr || s.chan_node_mass == nullptr) {
      raise_error(error_explained);
      return;
    }
    share_rows(s.chan_node_conc, first, m.streams.sp, true);
    share_rows(s.chan_node_mass, first, m.streams.sp, false);
    // Tests the lake part's own count rather than the network's, so the species arrays are shared
    // only when that part holds lakes.
    if (m.lakes.num_lakes > 0) {
      share_rows(s.chan_con.lake_conc, first, m.lakes.sp, true);
      share_rows(s.chan_con.lake_mass, first, m.lakes.sp, false);
    }
  }
  read_aquatic_env_stream_map(m.aquatic_env, s);
  if (global_error.code != 0) return;
  assign_stream_constituents(&m, s);
}

// Sets conc according to the mode, then derives mass from it on every link with a cross-section.
// conc and mass are flat arrays indexed as in vqt_streams::at, whereas flow_area is [node][link].
bool assign_stream_constituent(int mode, const char *long_name, int links, int max_nodes,
                               const int *nodes_per_link, const int *ltype, double *conc,
                               double *mass, double value, double **flow_area, const double *dx,
                               bool marked, const char *map_file) {
  const int width = max_nodes + 1;
  switch (mode) {
    case vqt_init_uniform:
      msg_printf("Assigning spatially uniform parameters for the stream constituent %s\n",
                 long_name);
      break;
    case vqt_init_table:
      // The concentrations were already written by the section reader in
      // assign_stream_constituents; marked only confirms that this species' section was read.
      if (!marked) {
        raise_error(120, long_name);
        return false;
      }
      msg_printf("Assigning parameters for the stream constituent %s from the mapping table.\n",
                 long_name);
      break;
    case vqt_init_map: {
      guarded_file probe;
      if (!probe.open(map_file, "r")) {
        msg_printf(
            "Error opening initial condition continuous map file \nfor the stream %s "
            "constituent. \nGiven filename: %s\n",
            long_name, map_file);
        raise_error(80, nullptr, map_file);
        return false;
      }
      // The probe only checks that the file opens, so that a missing map gets its own error code;
      // the reader below is given the name and not this handle.
      probe.close();
      msg_printf("Assigning parameters from a continuous map for the stream constituent %s\n",
                 long_name);
      const int got =
          read_stream_map_file(map_file, links, max_nodes, nodes_per_link, nullptr, conc, 2);
      // Negative results map to consecutive codes: -1 gives 115, -2 gives 116.
      if (got < 0) {
        raise_error(114 - got, nullptr, map_file);
        return false;
      }
      break;
    }
    // With no card given, conc and mass are left exactly as they are, and this counts as success.
    default:
      return true;
  }
  for (int l = 1; l <= links; ++l) {
    // Links without a cross-section are passed over, so a uniform value is not written to them and
    // their mass is not touched.
    if (!vqt_routed_link(ltype[l])) continue;
    for (int n = 1; n <= nodes_per_link[l] && n <= max_nodes; ++n) {
      // With max_nodes = 10 the width is 11, so node 3 of link 2 sits at 25. The max_nodes bound
      // in the loop keeps n inside its link's block.
      const int a = l * width + n;
      if (mode == vqt_init_uniform) conc[a] = value;
      // Mass is the node's water volume times the concentration: 30 m x 2 m2 x 0.5 g/m3 = 30 g.
      mass[a] = dx[l] * flow_area[n][l] * conc[a];
    }
  }
  return true;
}

void assign_stream_constituents(vqt_model *model, model_state &s) {
  if (model == nullptr) return;
  vqt_streams &st = model->streams;
  const channel_network &net = s.chan;
  // Twelve slots, because the sections also mark items 9 to 11; the species loop below reads only
  // the first nine.
  bool marked[vqt_ov_item_count] = {};
  const bool table = s.use_st_mapping_table && s.st_mapping_table_path[0] != '\0';
  for (const stream_section &t : stream_sections) {
    if (!table || s.st_table_present[t.flag] != 1) continue;
    stream_destinations dest{};
    for (int c = 0; c < t.columns; ++c) dest[c] = stream_item(st, t.items[c]);
    // A failed section ends the assignment before any species gets its mass; the error is left as
    // it stands.
    if (read_stream_mapping_table(s.st_mapping_table_path, t.code, dest, net.links, net.maxnodes,
                                  net.nx1) != 1)
      return;
    for (int c = 0; c < t.columns; ++c) marked[t.items[c]] = true;
  }
  // Every species is tried; the last failure's code stays.
  int code = 0;
  for (int k = 0; k < vqt_species_count; ++k) {
    char name[64] = "";
    vqt_species_long_name(name, k, false);
    if (!assign_stream_constituent(model->st_init_mode[k], name, net.links, net.maxnodes, net.nx1,
                                   net.ltype, st.sp[k].conc.data, st.sp[k].mass.data,
                                   model->st_init_value[k], net.area, net.dx, marked[k],
                                   model->st_init_name[k])) {
      // The code is set aside and cleared before the next species is tried, then put back after
      // the loop so that the caller still sees a failure.
      code = global_error.code;
      global_error.code = 0;
    }
  }
  if (code != 0) global_error.code = code;
}

// Opening of the nutrient map datasets and link/node files at run start:
// vqt_model::open_outputs.
#include "channel/channel.h"
#include "model/model_state.h"
#include "transport/transport.h"

namespace {

// Map dataset identifiers and names per species: mass, then concentration.
struct species_dataset {
  int mass_id;
  const char *mass_name;
  int conc_id;
  const char *conc_name;
};
// Row i belongs to species i of the loop in open_outputs, so the rows must keep the order of the
// species indices. The ids step by 3 except from 1040 to 1046, so they are looked up here and not
// computed from i.
constexpr species_dataset datasets[vqt_species_count] = {
    {1025, "OV_no2_mass", 1026, "OV_no2_conc"}, {1028, "OV_no3_mass", 1029, "OV_no3_conc"},
    {1031, "OV_nh4_mass", 1032, "OV_nh4_conc"}, {1034, "OV_on_mass", 1035, "OV_on_conc"},
    {1037, "OV_op_mass", 1038, "OV_op_conc"},   {1040, "OV_dp_mass", 1041, "OV_dp_conc"},
    {1046, "OV_alg_mass", 1047, "OV_alg_conc"}, {1049, "OV_cbod_mass", 1050, "OV_cbod_conc"},
    {1052, "OV_do_mass", 1053, "OV_do_conc"}};
constexpr int total_n_id = 1055;
constexpr int total_p_id = 1056;
constexpr int kind_mass_first = 8;   // link/node kinds of the species masses, 8..16
constexpr int kind_conc_first = 17;  // and of their concentrations, 17..25
constexpr int kind_total_n = 28;
constexpr int kind_total_kn = 29;
constexpr int kind_total_p = 30;
// Passed to open for species masses and channel totals; concentrations pass 1.0 instead.
constexpr double mass_factor = 1000.0;

// Binds the writer to the mask, the values and the map bounds, then opens the dataset. It returns
// nothing, so callers test global_error after each call.
void open_map(map_writer &w, model_state &s, const double *values, const char *stem,
              const char *part, int id, const char *name) {
  w.bind(s.mask, values, s.mask_rows, s.mask_cols, s.map_north, s.map_south, s.map_east, s.map_west,
         s.cell_size);
  w.open_dataset(map_writer_kind(s), stem, part, ".asc", id, name, s);
}

void open_total_link(linknode_writer &w, model_state &s, int kind, double *const *table,
                     const double *lake_values, const char *name) {
  const channel_network &net = s.chan;
  // Without lake values the lake count must be 0 as well, so that the writer is not told of lakes
  // that have no data.
  const int lakes = lake_values != nullptr ? net.num_lakes : 0;
  w.setup_2d(kind, table, net.nx1, net.og_nx1, net.ltype, net.lake2link, lake_values, lakes,
             net.links, net.node_stride);
  // A failed setup leaves its code in global_error; the file is then not opened, and the caller
  // stops on the same code.
  if (global_error.code != 0) return;
  w.open(name, "", "", mass_factor);
}

// Uses row[1] for the mass file and row[2] for the concentration file of species i. The kinds are
// offsets from the two bases: i = 2 gives 10 for mass and 19 for concentration. The lake arrays
// are passed only when the lake part holds lakes.
void open_species_links(vqt_model &m, model_state &s, int i, linknode_writer *row) {
  const channel_network &net = s.chan;
  const bool lakes = m.lakes.num_lakes > 0;
  const int nl = lakes ? net.num_lakes : 0;
  const char *stem = m.linknode_outputs.out_st_name[i];
  row[1].setup_1d(kind_mass_first + i, m.streams.sp[i].mass.data, net.nx1, net.og_nx1, net.ltype,
                  net.lake2link, lakes ? m.lakes.sp[i].mass.data : nullptr, nl, net.links,
                  net.node_stride);
  if (global_error.code != 0) return;
  row[1].open(stem, ".mass", "", mass_factor);
  row[2].setup_1d(kind_conc_first + i, m.streams.sp[i].conc.data, net.nx1, net.og_nx1, net.ltype,
                  net.lake2link, lakes ? m.lakes.sp[i].conc.data : nullptr, nl, net.links,
                  net.node_stride);
  if (global_error.code != 0) return;
  row[2].open(stem, ".conc", "", 1.0);
}

}  // namespace

// Opens the overland totals, then the channel totals, then the species outputs, and stops at the
// first error. The total tables and species arrays must already be allocated, because their
// addresses are handed to the writers here.
void vqt_model::open_outputs(model_state &s) {
  const run_params &p = s.run_params;
  if (p.total_ov_n_given) {
    // total_nitrogen adds the nh3 array, so that array has to be refreshed first. Total phosphorus
    // has no such dependency.
    overland.unionized_ammonia();
    open_map(map_outputs.total_n, s, overland.total_nitrogen(), p.total_ov_n, "", total_n_id,
             "Total_ov_N");
  }
  if (global_error.code != 0) return;
  if (p.total_ov_p_given)
    open_map(map_outputs.total_p, s, overland.total_phosphorus(), p.total_ov_p, "", total_p_id,
             "Total_ov_P");
  if (global_error.code != 0) return;
  // Without links or total tables a requested channel total is skipped silently, not reported as
  // an error.
  const bool streams_ready = streams.links > 0 && streams.tn != nullptr;
  // The count test shows whether vqt_lakes::setup has sized the totals; if not, the channel totals
  // are opened without lake values.
  const bool lakes_ready = lakes.num_lakes > 0 && lakes.tn.count >= lakes.num_lakes;
  // The table pointers are copied when this array is built. Unlike the overland totals, the
  // channel and lake totals are not computed here.
  const struct {
    int given;
    linknode_writer &w;
    int kind;
    double *const *table;
    const double *lake_values;
    const char *name;
  } totals[] = {{p.total_chan_n_given, linknode_outputs.total_n, kind_total_n, streams.tn,
                 lakes_ready ? lakes.tn.data : nullptr, p.total_chan_n},
                {p.total_chan_kn_given, linknode_outputs.total_kn, kind_total_kn, streams.tkn,
                 lakes_ready ? lakes.tkn.data : nullptr, p.total_chan_kn},
                {p.total_chan_p_given, linknode_outputs.total_p, kind_total_p, streams.tp,
                 lakes_ready ? lakes.tp.data : nullptr, p.total_chan_p}};
  for (const auto &t : totals) {
    if (!t.given || !streams_ready) continue;
    open_total_link(t.w, s, t.kind, t.table, t.lake_values, t.name);
    if (global_error.code != 0) return;
  }
  // Both tables get their rows before the loop, whether or not a species is requested, because
  // row(i + 1) is taken from them below.
  if (!map_outputs.rows.grow_objects(vqt_species_count) ||
      !linknode_outputs.rows.grow_objects(vqt_species_count)) {
    raise_error(error_explained);
    return;
  }
  for (int i = 0; i < vqt_species_count; ++i) {
    if (map_outputs.out_ov_given[i]) {
      // Species count from 0 but writer rows from 1, so species 0 uses row 1. Within a row, 1 is
      // mass and 2 is concentration.
      map_writer *row = map_outputs.rows.row(i + 1);
      const species_dataset &d = datasets[i];
      const char *stem = map_outputs.out_ov_name[i];
      open_map(row[1], s, overland.sp[i].mass.data, stem, ".mass", d.mass_id, d.mass_name);
      if (global_error.code != 0) return;
      open_map(row[2], s, overland.sp[i].conc.data, stem, ".conc", d.conc_id, d.conc_name);
      if (global_error.code != 0) return;
    }
    if (linknode_outputs.out_st_given[i] && streams.links > 0) {
      open_species_links(*this, s, i, linknode_outputs.rows.row(i + 1));
      if (global_error.code != 0) return;
    }
  }
}

// Nutrient outputs of the run: open_nutrient_series_files (the total
// channel files and the species hydrograph files, at run start),
// write_nutrient_outlet (the species' outlet values at a hydrograph time),
// write_nutrient_maps (the totals, maps and link/node files at a map time)
// and end_nutrient_datasets (their end records at the run end).
#include <cstdio>
#include <string>

#include "model/model_state.h"
#include "output/output.h"
#include "output/step_output_internal.h"

namespace {

constexpr int open_code = 4;

bool open_or_raise(guarded_file &file, const std::string &name, const char *role) {
  if (file.open(name.c_str(), "w")) return true;
  raise_error(open_code, role, name.c_str());
  global_error.error_flag = 1;
  return false;
}

// The outlet node's values of every species: the last node of the last link.
void fill_outlet_records(model_state &s) {
  vqt_model &m = *s.vqt;
  const channel_network &net = s.chan;
  if (net.links >= 1 && net.nx != nullptr && m.streams.links > 0) {
    const int a = m.streams.at(net.links, net.nx[net.links]);
    for (int k = 0; k < vqt_species_count; ++k) {
      m.outlet[k].conc = m.streams.sp[k].conc[a];
      m.outlet[k].mass = m.streams.sp[k].mass[a];
    }
    return;
  }
  // Without channels the outlet is the overland outlet cell.
  const int j = s.outlet_cell;
  if (j < 1 || j > m.overland.num_cells) return;
  for (int k = 0; k < vqt_species_count; ++k) {
    m.outlet[k].conc = m.overland.sp[k].conc[j];
    m.outlet[k].mass = m.overland.sp[k].mass[j];
  }
}

}  // namespace

void open_nutrient_series_files(model_state &s) {
  vqt_model &m = *s.vqt;
  const run_params &p = s.run_params;
  // The link/node writers of the totals open these names again at the
  // dataset opening: here they are only proven writable.
  const struct {
    int given;
    const char *name;
    const char *role;
  } totals[] = {{p.total_chan_n_given, p.total_chan_n, "output total channel nitrogen"},
                {p.total_chan_kn_given, p.total_chan_kn, "output total channel Kjeldahl nitrogen"},
                {p.total_chan_p_given, p.total_chan_p, "output total channel phosphorus"}};
  for (const auto &t : totals) {
    if (!t.given) continue;
    guarded_file probe;
    if (!open_or_raise(probe, t.name, t.role)) return;
  }
  vqt_hydrograph_files &h = m.hydrograph_files;
  for (int k = 0; k < vqt_species_count; ++k) {
    if (!h.out_hyd_given[k]) continue;
    char long_name[64] = "";
    vqt_species_long_name(long_name, k, false);
    const struct {
      guarded_file &file;
      const char *suffix, *word, *role;
    } files[] = {{h.conc_files[k], ".conc", "concentration", "nutrient concentration"},
                 {h.mass_files[k], ".mass", "mass", "nutrient mass"}};
    for (const auto &f : files) {
      const std::string name = std::string(h.out_hyd_name[k]) + f.suffix;
      if (f.file.open(name.c_str(), "w")) continue;
      std::printf(
          "Error opening nutrient %s output file (hydrograph style )\nfor the %s hydrograph "
          "file. \nGiven filename: %s\n",
          f.word, long_name, name.c_str());
      raise_error(open_code, f.role, name.c_str());
      global_error.error_flag = 1;
      return;
    }
  }
}

void write_nutrient_outlet(model_state &s) {
  vqt_model &m = *s.vqt;
  fill_outlet_records(s);
  const double t = outlet_row_time(s, s.long_term ? long_term_time(s) : 0.0);
  vqt_hydrograph_files &h = m.hydrograph_files;
  for (int k = 0; k < vqt_species_count; ++k) {
    if (!h.out_hyd_given[k]) continue;
    if (std::FILE *f = h.conc_files[k].file)
      std::fprintf(f, "%16.8lf %11.4lf\n", t, m.outlet[k].conc);
    if (std::FILE *f = h.mass_files[k].file)
      std::fprintf(f, "%16.8lf %11.4lf\n", t, m.outlet[k].mass);
  }
}

void write_nutrient_maps(model_state &s) {
  vqt_model &m = *s.vqt;
  const run_params &p = s.run_params;
  const bool streams = m.streams.links > 0 && m.streams.tn != nullptr;
  if (m.lakes.num_lakes > 0 && m.lakes.tn.count >= m.lakes.num_lakes) {
    m.lakes.unionized_ammonia();
    m.lakes.total_nitrogen();
    m.lakes.tkn_total();
    m.lakes.total_phosphorus();
  }
  if (p.total_ov_n_given) {
    m.overland.unionized_ammonia();
    m.overland.total_nitrogen();
  }
  if (p.total_ov_p_given) m.overland.total_phosphorus();
  if (streams && (p.total_chan_n_given || p.total_chan_kn_given)) {
    m.streams.unionized_ammonia();
    if (p.total_chan_n_given) m.streams.total_nitrogen();
    if (p.total_chan_kn_given) m.streams.tkn_total();
  }
  if (streams && p.total_chan_p_given) m.streams.total_phosphorus();
  const double t = s.elapsed_minutes;
  if (p.total_ov_n_given) m.map_outputs.total_n.write_step(t);
  if (p.total_ov_p_given) m.map_outputs.total_p.write_step(t);
  vqt_linknode_outputs &ln = m.linknode_outputs;
  if (streams) {
    if (p.total_chan_n_given) ln.total_n.write_step();
    if (p.total_chan_kn_given) ln.total_kn.write_step();
    if (p.total_chan_p_given) ln.total_p.write_step();
  }
  for (int k = 0; k < vqt_species_count; ++k) {
    if (m.map_outputs.out_ov_given[k] && m.map_outputs.rows.row(k + 1) != nullptr) {
      map_writer *row = m.map_outputs.rows.row(k + 1);
      row[1].write_step(t);
      row[2].write_step(t);
      if (global_error.error_flag) return;
    }
    if (ln.out_st_given[k] && streams && ln.rows.row(k + 1) != nullptr) {
      linknode_writer *row = ln.rows.row(k + 1);
      row[1].write_step();
      row[2].write_step();
    }
  }
}

void end_nutrient_datasets(model_state &s) {
  if (s.vqt == nullptr) return;
  vqt_map_outputs &o = s.vqt->map_outputs;
  o.total_n.write_end();
  o.total_p.write_end();
  for (int k = 1; k <= o.rows.row_count; ++k) {
    map_writer *row = o.rows.row(k);
    for (int j = 1; row != nullptr && j <= 2; ++j) row[j].write_end();
  }
  // The species' link/node files (mass and concentration) end as the map
  // datasets do; the totals' files take no end line.
  vqt_linknode_outputs &l = s.vqt->linknode_outputs;
  for (int k = 1; k <= l.rows.row_count; ++k) {
    linknode_writer *row = l.rows.row(k);
    for (int j = 1; row != nullptr && j <= 2; ++j)
      if (row[j].file.is_open()) std::fputs("ENDDS\n", row[j].file.file);
  }
}

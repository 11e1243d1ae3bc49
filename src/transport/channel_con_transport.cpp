// Channel and lake constituent transport: channel_contam_transport applies
// every node's pending masses (chan_node_constituent_sources, limited by the
// mass present) and every lake's (lake_constituent_sources), routes each
// constituent through the network over the channel interval (chan_wq_route,
// where point withdrawals take their share of each node's mass) and books
// the interval's totals into the channel and lake accounts.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "transport/chan_wq.h"

namespace {

// Per-step totals of one constituent, g.
struct chan_totals {
  // Gains are positive, while outlet, decay, lake_decay, vqt_out and lake_vqt_out hold losses as
  // positive amounts. vqt is the signed net of its in and out parts. point can end negative,
  // because the mass withdrawn during routing is taken off it, and dry can be lowered by negative
  // masses that were floored at 0.
  double outlet = 0.0, point = 0.0, decay = 0.0, lateral = 0.0, aquifer = 0.0;
  double vqt = 0.0, vqt_in = 0.0, vqt_out = 0.0, sed = 0.0, dry = 0.0;
  double lake_precip = 0.0, lake_gw = 0.0, lake_decay = 0.0, lake_vqt_in = 0.0;
  double lake_vqt_out = 0.0, lake_ov = 0.0, lake_exch = 0.0, lake_sed = 0.0;
};

// dt and tol are in seconds. The other fields hold what con_remaining gives for the clock of the
// process that fills each pending array, and scaled uses them to find how much of that array falls
// into this transport.
struct source_windows {
  double dt = 0.0, tol = 0.0;
  double outlet = 0.0, lateral = 0.0, aquifer = 0.0, decay = 0.0, vqt = 0.0;
};

double scaled(const source_windows &w, double remaining, double amount) {
  return scale_to_substep(w.dt, remaining, amount, w.tol);
}

// Net source rate (g/s) of node address a of constituent i.
double chan_node_constituent_sources(model_state &s, int i, int a, bool outlet,
                                     const source_windows &w, chan_totals &tot) {
  chan_con_arrays &p = s.chan_con;
  constituent_state &c = s.con;
  const double mass = s.chan_node_mass[i][a];
  // b is the mass still available as the terms are applied one after another, so their order
  // decides which loss is cut short when the node runs low. With 10 g present, a point flux of -4
  // g leaves 6 g, and an outlet share of 8 g is then cut to 6 g.
  double b = mass, net = 0.0;
  if (s.chan_point_on && p.chan_point_mass_flux != nullptr) {
    double &e = p.chan_point_mass_flux[i][a];
    // A withdrawal larger than the mass present takes only that mass. The rest stays in the flux
    // array, since e is reduced by the applied part alone.
    const double applied = b + e < 0.0 ? -b : e;
    b += applied;
    e -= applied;
    tot.point += applied;
    net += applied;
  }
  if (outlet) {
    // Only the outlet node gets this term. Pending mass falls by what really left the node, so
    // with 8 g due and 6 g available, 2 g stay pending for a later transport.
    double &pending = c.chan_outlet_mass[i];
    const double d = std::min(scaled(w, w.outlet, pending), std::max(b, 0.0));
    b -= d;
    pending -= d;
    tot.outlet += d;
    net -= d;
  }
  // A loss of a gain-or-loss term is cut to what is left.
  auto gain = [&](double &pending, double remaining) {
    // The pending array gives up the whole scaled share even if the node cannot cover it. With -8
    // g due and 5 g left, x is -8, the pending loss is cleared, applied is -5 and b becomes 0; the
    // other 3 g are not carried forward.
    const double x = scaled(w, remaining, pending);
    pending -= x;
    const double applied = std::max(x, -std::max(b, 0.0));
    b += applied;
    return applied;
  };
  if (p.chan_qlat_mass != nullptr) {
    const double h = gain(p.chan_qlat_mass[i][a], w.lateral);
    tot.lateral += h;
    net += h;
  }
  if (s.gw_simulation_on && p.chan_gw_mass != nullptr) {
    const double g = gain(p.chan_gw_mass[i][a], w.aquifer);
    tot.aquifer += g;
    net += g;
  }
  if (con_kind(s, i, con_contaminant) && con_contaminants(s)) {
    // Decay is pending as a positive mass, hence the subtraction from b and net. The due share x
    // leaves the pending array in full, while the node loses and the totals record only d, the
    // part it could supply.
    double &pending = c.chan_mass[i][a];
    const double x = scaled(w, w.decay, pending);
    const double d = std::min(x, std::max(b, 0.0));
    pending -= x;
    b -= d;
    tot.decay += d;
    net -= d;
  }
  if (con_kind(s, i, con_nutrient) && s.vqt != nullptr && p.chan_vqt_source != nullptr) {
    const double v = gain(p.chan_vqt_source[i][a], w.vqt);
    tot.vqt += v;
    (v >= 0.0 ? tot.vqt_in : tot.vqt_out) += std::fabs(v);
    net += v;
  }
  if (s.sed_contam_option && p.chan_node_sed_source_mass != nullptr) {
    // Sediment exchange is taken whole, without scaling to a window, and the array is emptied for
    // the next exchange. A loss is still limited to the mass left after all the terms above.
    double &pending = p.chan_node_sed_source_mass[i][a];
    const double x = pending;
    pending = 0.0;
    const double applied = std::max(x, -std::max(b, 0.0));
    b += applied;
    tot.sed += applied;
    net += applied;
  }
  // The router wants g/s and multiplies by its own sub-step lengths. The check below catches a
  // rate that would take more than the starting mass over the interval, for instance through
  // rounding in the division, and sets it to exactly the emptying rate.
  double rate = net / w.dt;
  if (rate * w.dt + mass < 0.0) rate = -mass / w.dt;
  return rate;
}

// Net source rate (g/s) of lake k of constituent i; every pending term is applied whole.
double lake_constituent_sources(model_state &s, int i, int k, double dt, chan_totals &tot) {
  chan_con_arrays &p = s.chan_con;
  // Reading a pending term also clears it, so each can be taken just once per constituent and
  // transport. A table that was not allocated counts as 0, and a term whose process is switched
  // off below is not read and keeps its content.
  auto take = [&](double **m) {
    if (m == nullptr) return 0.0;
    const double x = m[i][k];
    m[i][k] = 0.0;
    return x;
  };
  const double rain = take(p.lake_precip_mass);
  const double gw = s.chan.mlake_on ? take(p.lake_gw_mass) : 0.0;
  const double decay = con_kind(s, i, con_contaminant) ? take(p.lake_decay_mass) : 0.0;
  const double vqt =
      con_kind(s, i, con_nutrient) && s.vqt != nullptr ? take(p.lake_vqt_source) : 0.0;
  const double ov = take(p.lake_ov_inflow_mass);
  const double exch = take(p.lake_chan_exchange_mass);
  const double sed = s.sed_contam_option ? take(p.lake_sed_contam_source) : 0.0;
  tot.lake_precip += rain;
  tot.lake_gw += gw;
  tot.lake_decay += decay;
  (vqt >= 0.0 ? tot.lake_vqt_in : tot.lake_vqt_out) += std::fabs(vqt);
  tot.lake_ov += ov;
  tot.lake_exch += exch;
  tot.lake_sed += sed;
  const double mass = p.lake_mass[i][k];
  // Decay is stored as a positive mass and is the one term subtracted; the others carry their own
  // sign. With 2 g of rain, 5 g of decay and a lake mass of 1 g, the sum of -3 g would overdraw
  // the lake, so the rate becomes -1 g over dt.
  double rate = (rain - decay + ov + gw + exch + vqt + sed) / dt;
  if (rate * dt + mass < 0.0) rate = -mass / dt;
  return rate;
}

// The interval's water volumes and areas as flat node tables.
void fill_hydraulics(model_state &s, wq_tables &t, int nodes) {
  const channel_network &net = s.chan;
  // Addresses without a node must read 0, and the loop below writes only existing nodes. The
  // network arrays are indexed [node][link], with node limited by maxnodes, while the router reads
  // flat tables by node address.
  for (int a = 0; a < nodes; ++a) t.passed[a] = t.area[a] = t.area_old[a] = 0.0;
  for (int l = 1; l <= net.links; ++l)
    for (int n = 1; n <= net.nx[l] && n <= net.maxnodes; ++n) {
      const int a = node_address(net, l, n);
      t.passed[a] = net.qp_vol[n][l];
      t.area[a] = net.area[n][l];
      t.area_old[a] = net.area_old[n][l];
    }
  for (int k = 1; k <= s.con.lakes; ++k) {
    t.lake_vol_now[k] = net.lake_volume[k];
    // Without a record of the volume at the last transport, both volumes are equal and the router
    // holds the lake volume constant over the interval.
    t.lake_vol_last[k] =
        net.lake_volume_last_chan != nullptr ? net.lake_volume_last_chan[k] : net.lake_volume[k];
  }
}

// Runs at every transport but allocates once. Tables that already exist are kept, so a call after
// a failed one tries only those still null. At least one lake entry is requested, so the null
// check below also works for a network without lakes.
bool make_tables(model_state &s) {
  constituent_state &c = s.con;
  wq_tables &t = c.wq;
  if (t.ready) return true;
  const int n = c.nodes, lakes = std::max(c.lakes, 1);
  for (double **v : {&t.conc_start, &t.mass_start, &t.conc, &t.mass, &t.conc_prev, &t.area_adt,
                     &t.adv, &t.adv_prev, &t.disp, &t.disp_prev, &t.rate, &t.disp_coef, &t.passed,
                     &t.area, &t.area_old, &t.flux_sum, &t.taken})
    if (*v == nullptr) alloc_vector_named(v, n, "channel constituent work table");
  for (double **v : {&t.lake_vol, &t.lake_conc, &t.lake_mass, &t.lake_rate, &t.lake_in, &t.lake_out,
                     &t.lake_vol_now, &t.lake_vol_last})
    if (*v == nullptr) alloc_vector_named(v, lakes, "lake constituent work table");
  for (double *v : {t.conc_start, t.mass_start, t.conc,     t.mass,         t.conc_prev,
                    t.area_adt,   t.adv,        t.adv_prev, t.disp,         t.disp_prev,
                    t.rate,       t.disp_coef,  t.passed,   t.area,         t.area_old,
                    t.flux_sum,   t.taken,      t.lake_vol, t.lake_conc,    t.lake_mass,
                    t.lake_rate,  t.lake_in,    t.lake_out, t.lake_vol_now, t.lake_vol_last})
    if (v == nullptr) {
      raise_explained("Error: no memory for the channel constituent work tables.\n");
      return false;
    }
  // Set only after every table has passed the check, because the early return above relies on it.
  t.ready = 1;
  return true;
}

void book(model_state &s, int i, const chan_totals &t, const wq_tables &w) {
  namespace a = con_acct;
  // Each row books one total under an event account and a run account, and also into a global
  // balance array where one is given. Totals with a null pointer stay out of the global balance.
  const struct {
    double g;
    int event, run;
    guarded_array<double> *global;
  } rows[] = {
      {t.outlet, a::event_chan_out_mass, a::run_chan_out_mass, &s.global_mass_out},
      {t.point, a::event_chan_point_mass, a::run_chan_point_mass, &s.global_point_source},
      {t.decay, a::event_chan_decay_mass, a::run_chan_decay_mass, &s.global_mass_decay},
      {t.lateral, a::event_chan_ov_mass, a::run_chan_ov_mass, nullptr},
      {t.aquifer, a::event_chan_gw_mass, a::run_chan_gw_mass, &s.global_gw_mass},
      {t.vqt_in, a::event_chan_vqt_in_mass, a::run_chan_vqt_in_mass, nullptr},
      {t.vqt_out, a::event_chan_vqt_out_mass, a::run_chan_vqt_out_mass, nullptr},
      {t.sed, a::event_chan_sed_exch_mass, a::run_chan_sed_exch_mass, nullptr},
      {t.dry, a::event_chan_dry_mass, a::run_chan_dry_mass, &s.global_mass_out},
      {t.lake_precip, a::event_lake_precip_mass, a::run_lake_precip_mass, nullptr},
      {t.lake_gw, a::event_lake_gw_mass, a::run_lake_gw_mass, &s.global_gw_mass},
      {t.lake_decay, a::event_lake_decay_mass, a::run_lake_decay_mass, &s.global_mass_decay},
      {t.lake_exch, a::event_lake_chan_exch_mass, a::run_lake_chan_exch_mass, nullptr},
      {t.lake_sed, a::event_lake_sed_contam_source_mass, a::run_lake_sed_contam_source_mass,
       nullptr}};
  for (const auto &r : rows) {
    con_book(s, r.event, i, r.g);
    con_book(s, r.run, i, r.g);
    if (r.global != nullptr) con_book(*r.global, i, r.g);
  }
  con_book(s, a::run_precip_mass, i, t.lake_precip);
  con_book(s, a::run_lake_vqt_in_mass, i, t.lake_vqt_in);
  con_book(s, a::run_lake_vqt_out_mass, i, t.lake_vqt_out);
  // lake_in and lake_out are summed over the sub-steps and reset when chan_wq_route starts, so
  // they belong to the constituent just routed. They have to be booked before the next one is
  // routed.
  double in = 0.0, out = 0.0;
  for (int k = 1; k <= s.con.lakes; ++k) {
    in += w.lake_in[k];
    out += w.lake_out[k];
    s.chan_con.lake_chan_inflow_mass[i][k] += w.lake_in[k];
    s.chan_con.lake_chan_outflow_mass[i][k] += w.lake_out[k];
  }
  con_book(s, a::event_lake_inflow_mass, i, in);
  con_book(s, a::run_lake_inflow_mass, i, in);
  con_book(s, a::event_lake_outflow_mass, i, out);
  con_book(s, a::run_lake_outflow_mass, i, out);
}

// The routed state back into the node and lake arrays.
void store_routed(model_state &s, int i, const wq_tables &t, double dt, chan_totals &tot) {
  const channel_network &net = s.chan;
  chan_con_arrays &p = s.chan_con;
  // The attached totals exist only with sediment transport of contaminants. The dissolved mass is
  // added to what the total array already holds; it does not replace it.
  const bool attached = s.sed_contam_option && p.chan_tot_node_mass != nullptr;
  for (int l = 1; l <= net.links; ++l) {
    if (!is_routed_link(net.ltype[l])) continue;
    for (int n = 1; n <= net.nx[l]; ++n) {
      const int a = node_address(net, l, n);
      double m = t.mass[a], conc = t.conc[a];
      // Written as a negated comparison so that a NaN area also counts as dry. The area is the one
      // at the interval's end.
      if (!(net.area[n][l] > 0.0) && m > 0.0) {
        tot.dry += m;
        m = conc = 0.0;
      } else if (m < 0.0) {
        // Adding the negative mass lowers the dry loss by what flooring at 0 creates, which keeps
        // the balance closed. The router leaves masses between -1e-16 g and 0 in place, so they
        // can still arrive here.
        tot.dry += m;
        m = conc = 0.0;
      }
      s.chan_node_mass[i][a] = m;
      s.chan_node_conc[i][a] = conc;
      // flux_sum is the advective mass of all sub-steps in g, so dividing by dt gives the mean
      // flux over the interval in g/s.
      if (s.dissolved_chan_flux != nullptr) s.dissolved_chan_flux[i][a] = t.flux_sum[a] / dt;
      if (!attached) continue;
      double &total = p.chan_tot_node_mass[i][a];
      // The order of the arguments matters: std::max returns its first argument when the
      // comparison is false, so a NaN total survives and reaches the check below. With 0.0 first
      // it would silently become 0.
      total = std::max(total + m, 0.0);
      if (std::isnan(total)) std::printf("Total node mass, contam %d chaddr %d NAN \n", i, a);
    }
  }
  for (int k = 1; k <= s.con.lakes; ++k) {
    p.lake_mass[i][k] = t.lake_mass[k];
    p.lake_conc[i][k] = t.lake_conc[k];
    if (!s.sed_contam_option || p.lake_tot_mass == nullptr) continue;
    double &total = p.lake_tot_mass[i][k];
    total = std::max(total + t.lake_mass[k], 0.0);
    if (std::isnan(total)) std::printf("Total lake mass, contam %d lake %d NAN \n", i, k);
  }
}

void transport_one(model_state &s, int i, double dt, const source_windows &win) {
  constituent_state &c = s.con;
  const channel_network &net = s.chan;
  chan_con_arrays &p = s.chan_con;
  wq_tables &t = c.wq;
  chan_totals tot;
  const int outlet = node_address(net, net.links, net.nx[net.links]);
  // The work tables are shared by all constituents, so everything specific to one is reloaded
  // here. Without a dispersion table the coefficient is 0 and only advection moves mass. Rates
  // start at 0 because the source loop below visits routed links only.
  for (int a = 0; a < c.nodes; ++a) {
    t.conc[a] = s.chan_node_conc[i][a];
    t.mass[a] = s.chan_node_mass[i][a];
    t.disp_coef[a] = p.chan_disp != nullptr ? p.chan_disp[i][a] : 0.0;
    t.rate[a] = 0.0;
  }
  for (int l = net.links; l >= 1; --l) {
    if (!is_routed_link(net.ltype[l])) continue;
    for (int n = net.nx[l]; n >= 1; --n) {
      const int a = node_address(net, l, n);
      t.rate[a] = chan_node_constituent_sources(s, i, a, a == outlet, win, tot);
    }
  }
  for (int k = 1; k <= c.lakes; ++k) {
    t.lake_conc[k] = p.lake_conc[i][k];
    t.lake_mass[k] = p.lake_mass[i][k];
    t.lake_rate[k] = lake_constituent_sources(s, i, k, dt, tot);
  }
  wq_context x;
  x.net = &net;
  x.t = &t;
  x.passed = t.passed;
  x.area = t.area;
  x.area_old = t.area_old;
  x.lake_vol_now = t.lake_vol_now;
  x.lake_vol_last = t.lake_vol_last;
  x.drawn = s.chan_route.point_drawn;
  x.dt = dt;
  x.nodes = c.nodes;
  x.lakes = c.lakes;
  const wq_result r = chan_wq_route(x);
  // Overwritten for each constituent, so after a transport these describe the last one routed.
  t.last_substeps = r.substeps;
  t.last_min_substep = r.min_substep;
  t.last_max_courant = r.max_courant;
  tot.dry += r.dry_loss;
  // Withdrawals during routing are netted against the point sources applied before it: 30 g added
  // and 12 g drawn are booked as 18 g.
  tot.point -= r.drawn_mass;
  store_routed(s, i, t, dt, tot);
  // The router sets no advective mass on a face without a downstream link, so the outlet's flux
  // comes from the mass taken there as a source term. This must follow store_routed, which writes
  // the same entry.
  if (s.dissolved_chan_flux != nullptr) s.dissolved_chan_flux[i][outlet] = tot.outlet / dt;
  book(s, i, tot, t);
}

}  // namespace

void channel_contam_transport(model_state &s) {
  constituent_state &c = s.con;
  channel_network &net = s.chan;
  if (!s.chan_con_trans || !c.ready || s.chan_node_mass == nullptr || net.links < 1 ||
      net.qp_vol == nullptr)
    return;
  // Returning here leaves the clock, the pending masses and the accumulated water volumes
  // untouched, so they go on building up until the transport is due.
  if (!con_clock_due(c.chan_transport_clock, s.sim_time, s.time_eps)) return;
  const double dt = (s.sim_time - c.chan_transport_clock.last) * con_day_seconds;
  if (dt > 0.0) {
    if (!make_tables(s)) return;
    // The water tables are the same for every constituent and are filled once, before the volumes
    // are cleared at the end.
    fill_hydraulics(s, c.wq, c.nodes);
    source_windows win;
    win.dt = dt;
    win.tol = s.time_eps * con_day_seconds;
    win.outlet = con_remaining(c.chan_outlet_clock, s.sim_time);
    win.lateral = con_remaining(c.ov_chan_exch_clock, s.sim_time);
    win.aquifer = con_remaining(c.chan_lateral_clock, s.sim_time);
    win.decay = con_remaining(c.chan_decay_clock, s.sim_time);
    win.vqt = con_remaining(c.chan_nutrient_clock, s.sim_time);
    for (int i = 1; i <= c.nc; ++i)
      if (!con_kind(s, i, con_nutrient_soil)) transport_one(s, i, dt, win);
  }
  // The clock moves on even when dt is not positive and nothing was routed, but not when the work
  // tables could not be made.
  c.chan_transport_clock.elapsed = dt;
  c.chan_transport_clock.last = s.sim_time;
  c.chan_transport_clock.next = s.chan_next_time;
  // The volumes passed belong to the interval just routed. They are cleared after the last
  // constituent has used them, so the next interval starts from 0; the withdrawals and stream cell
  // volumes below follow the same rule.
  for (int l = 1; l <= net.links; ++l)
    for (int n = 1; n <= net.maxnodes; ++n) net.qp_vol[n][l] = 0.0;
  if (s.chan_route.point_drawn != nullptr)
    for (int l = 1; l <= net.links; ++l)
      for (int n = 1; n <= net.nx[l]; ++n) s.chan_route.point_drawn[node_address(net, l, n)] = 0.0;
  // chan_lateral_constituent_exchange reads these volumes without clearing them, so it has to run
  // before this point.
  if (s.gw_simulation_on && net.gst_qriv_vol != nullptr)
    for (int sc = 1; sc <= net.stream_cells; ++sc)
      for (int k = 1; k <= net.gst_ncellsingrid[sc]; ++k) net.gst_qriv_vol[sc][k] = 0.0;
}

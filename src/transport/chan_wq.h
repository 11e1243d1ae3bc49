// Folder-private interface of the channel constituent routing: what one
// route of one constituent reads (chan_wq_route and its parts) and what it
// reports back. Node tables are flat by node address, lakes 1..lakes.
#pragma once

#include "transport/con_steps.h"

using wq_tables = chan_wq_tables;

struct wq_context {
  const channel_network *net = nullptr;
  wq_tables *t = nullptr;                 // node and lake work tables, filled by the caller
  const double *passed = nullptr;         // water through each node over the interval, m3
  const double *area = nullptr;           // flow area at the interval's end, m2
  const double *area_old = nullptr;       // flow area at its start, m2
  const double *lake_vol_now = nullptr;   // lake volumes now, m3
  const double *lake_vol_last = nullptr;  // lake volumes at the last transport, m3
  const double *drawn = nullptr;          // water point withdrawals took over the interval, m3
  double dt = 0.0;                        // interval, s
  int nodes = 0;                          // node addresses 0..nodes - 1
  int lakes = 0;                          // lakes 1..lakes
};

struct wq_result {
  int substeps = 0;
  double min_substep = 0.0;  // s
  double max_courant = 0.0;  // after the sub-step choice
  double dry_loss = 0.0;     // mass of nodes left without water, less the floors at 0, g
  double drawn_mass = 0.0;   // mass the point withdrawals took with their water, g
};

// Fluxes of every face from concentrations cc over a sub-step of s seconds.
void chan_wq_boundary_fluxes(const wq_context &x, const double *cc, double s);
// Node masses and concentrations from the sub-step's start and the fluxes.
void chan_wq_node_fluxes(const wq_context &x, double s);
// Lake masses and concentrations after a sub-step of s seconds.
void chan_wq_lake_transfer(const wq_context &x, double s);
// Routes one constituent over x.dt; the tables hold its start state and
// source rates, and hold the routed state afterwards.
wq_result chan_wq_route(const wq_context &x);

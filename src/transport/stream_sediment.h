// Folder-private steps of the fine-sediment advection in the channels and
// lakes: the preparation, the face-flux pass, the node update, the node
// concentrations and the lakes' balance and settling.
#pragma once

#include "transport/sediment.h"

// Lake number of a lake (or overtaken) link, 0 when it has none.
int sed_lake_of(const channel_network &net, int link);
// Address of the node whose downstream flux leaves the network, 0 when the
// network ends in a lake.
int outlet_flux_address(const channel_network &net);
// Makes the work arrays on the first call of the run; false after a reported stop.
bool make_stream_work_arrays(model_state &state);
// Adds the lateral fine sediment and sets the start-of-step concentrations.
void stadvect_prepare(model_state &state);
// One pass of face fluxes over the network from conc and vol into flux.
void stadvect_flux_pass(model_state &state, double **conc, double ***vol, double **flux);
// Node balances of the routed links from a flux array.
void stadvect_update(model_state &state, double **flux, double ***vol, double **conc);
// Node concentrations in mg/L, per fine class and their sum.
void stream_concentrations(model_state &state);
// Lake inflow, outflow and overland input of the step.
void stadvect_lake_balance(model_state &state);
// Settling in the lakes onto their cells at the concentration of the last
// step, within what each lake holds; then the new lake concentrations.
void stadvect_lake_settling(model_state &state, double dt);

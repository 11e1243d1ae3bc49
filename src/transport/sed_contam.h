// Folder-private interface of the sediment-bound constituents: the linear
// partition of a water body's total mass between its water and its
// suspended fine sediment, and the attached concentration of eroded soil.
#pragma once

#include "transport/con_steps.h"

// Split of total mass T (g) in water volume V (m3) holding suspended volume
// S[c] (m3) of every class c = 1..n (density[c] g/m3) with coefficient kd:
// per class the attached fraction f[c] (0 for sand) and concentration q[c]
// (g per m3 of sediment), element 0 of both the sum; css[c] the suspended
// concentration (mg/L), css[0] the fine classes' sum. Gives the dissolved
// fraction. A result that is not a number prints "bad number".
double split_attached(double kd, double V, const double *S, double T, int n, const int *sand,
                      const double *density, double *f, double *q, double *css);

// Attached concentration (g per m3 of fine sediment) of the soil that erosion
// takes from cell j for constituent i: the top layer's undissolved mass over
// the fine share of its solids; 0 when the parent soil has no fine classes.
double eroded_attached_conc(const model_state &s, int i, int j);
// The top soil layer's mass of constituent i in cell j and its dissolved fraction.
void top_soil_state(const model_state &s, int i, int j, double &mass, double &fd);

// Splits of every land cell (suspended volumes S[cell][class]), of every
// routed node and of every lake, for constituent i.
void partition_cell_contam(model_state &s, int i, double **S);
void partition_stream_contam(model_state &s, int i);
void partition_lake_contam(model_state &s, int i);

// Event start: the attached mass of the suspended sediment that settles goes
// to the soil with it.
void settle_attached_mass(model_state &s);

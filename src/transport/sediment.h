// Folder-private interface of the sediment routines: the constants and the
// per-cell physics of overland erosion (transport capacity, median grain
// size, rain-splash and flow detachment), the channel bed-load and
// fine-sediment steps' helpers, and the volume slots of vol_sed.
#pragma once

#include <omp.h>

#include "model/model_state.h"
#include "transport/transport.h"

constexpr double sed_eps = 1e-16;               // m, m3, m2/s: magnitudes at or below count as 0
constexpr double sediment_density = 2645.23;    // kg/m3, turns sediment masses into volumes
constexpr double water_unit_weight = 9792.342;  // N/m3
constexpr double water_density_kg = 998.2;      // kg/m3
constexpr double gravity_accel = 9.81;          // m/s2
constexpr int slot_soil = 1;                    // vol_sed: minus the volume eroded from the soil
constexpr int slot_susp = 2;                    // vol_sed: suspended in the cell's water
constexpr int slot_depo = 3;                    // vol_sed: loose layer deposited on the cell
constexpr int slot_outlet = 4;                  // vol_sed: passed out through the outlet cell
constexpr int sed_parallel_min_cells = 2048;    // smaller grids stay on the calling thread

// What the per-cell erosion routines read and write: the run's sediment
// tables and the step's length and cell size.
struct sed_view {
  int num_sed = 0;                     // size classes
  double ***vol_sed = nullptr;         // [cell][class 0..num_sed][slot 0..4], m3
  double ***sed_fract = nullptr;       // [cell][class][slot]: 1 soil, 2 suspended, 3 deposit
  const double *part_diam = nullptr;   // per class, mm
  const double *spec_grav = nullptr;   // per class
  const int *channel_cells = nullptr;  // 1 where a channel node lies in the cell; may be null
  double **eroded = nullptr;           // detached this step [cell][class 0..num_sed], m3
  double dt = 0.0;                     // step, s
  double dx = 0.0;                     // cell size, m
  double dtdx = 0.0;                   // dt * dx / sediment_density
};

// Volume (m3) that flow of unit discharge q (m2/s) and depth (m) on a
// slope can carry across a face of width dx in dt, by formula 1..6 of the
// "soil_erosion" card; 0 for any other number. Formulas 1 and 2 are scaled
// by sed_K. May rewrite the cell's class fractions (formula 1, and the d50
// of formulas 3 to 6).
double sed_transport_capacity(const sed_view &v, int formula, int cell, double slope, double depth,
                              double q, double sed_K);
// Median grain size of the cell's mixture, micrometres: of the suspended
// load, else of the deposited layer, else of the parent soil. Rewrites the
// class fractions of the suspended or deposited state it used.
double median_grain_size(const sed_view &v, int cell);
// Splash coefficients a and b of a rain intensity in mm/h.
void splash_coefficients(double intensity, double &a, double &b);
// Rain-splash detachment over one step: moves sediment into suspension from
// the deposited layer, then from the parent soil (not in channel cells).
void splash_detachment(const sed_view &v, int cell, double intensity, double depth, double splash_K,
                       double a, double b);
// Flow detachment over one step up to what the capacity leaves.
void flow_detachment(const sed_view &v, int cell, double slope, double depth, double coef,
                     double exponent, double crit, double capacity);

// ------------------------------------------------------ face pass order ----

// Cuts the grid rows into bands and orders each band's cells so that every
// cell's faces come after the faces that touched its cells before in cell
// order, and finds for the cells of each band's first row the last cell of
// the band above's last row to wait for; bands may then run side by side
// and give the results of cell order. Leaves face_bands 0 (one thread, cell
// order) when the cells have no rows and columns or a cell's faces reach
// beyond what that order allows. False when memory runs out.
bool build_face_order(const model_state &s, ov_sed_record &r);

// Waits until the band's published progress reaches `cell`; gives what it read.
int wait_for_face_progress(int *progress, int cell);
void publish_face_progress(int *progress, int cell);
constexpr int face_progress_pad = 16;   // ints between two bands' progress counters
constexpr int face_publish_every = 16;  // last-row cells between two publications of a band

// Calls cell_faces(k) for every cell: in cell order on one thread, or band
// by band on several, each cell after the cells of the band above it waits
// for, which touches every cell in the same order as cell order does.
template <class F>
void run_in_face_order(const ov_sed_record &r, int n, bool parallel, F &&cell_faces) {
  if (!parallel || r.face_bands < 2) {
    for (int k = 1; k <= n; ++k) cell_faces(k);
    return;
  }
  const int bands = r.face_bands;
  const int *start = r.face_band_start, *tail = r.face_band_last_row, *order = r.face_order;
  const int *wait = r.face_wait;
  int *progress = r.face_progress;
  for (int l = 0; l < bands; ++l) progress[l * face_progress_pad] = 0;
#pragma omp parallel default(none) shared(cell_faces, start, tail, order, wait, progress) \
    firstprivate(bands, n)
  {
    const int t = omp_get_thread_num(), nt = omp_get_num_threads();
    for (int l = t; l < bands; l += nt) {
      int *above = l > 0 ? progress + (l - 1) * face_progress_pad : nullptr;
      int *mine = progress + l * face_progress_pad;
      int seen = 0, in_last_row = 0;
      for (int i = start[l]; i < start[l + 1]; ++i) {
        const int k = order[i];
        if (wait[k] > seen) seen = wait_for_face_progress(above, wait[k]);
        cell_faces(k);
        if (k >= tail[l] && ++in_last_row % face_publish_every == 0) publish_face_progress(mine, k);
      }
      publish_face_progress(mine, n + 1);
    }
  }
}

// Overland sand that settled on the bank cells of lake `lake`, class cl.
void record_lakebank_sand(chan_sed_arrays &a, int lake, int cl, double m);

// ------------------------------------------------------------- channel ----

// Flow area and perimeter (top width plus wetted perimeter, as the tables
// keep them) of break-point node (node, link) at a depth, from its table.
void section_table_area_perimeter(const channel_network &net, int node, int link, double depth,
                                  double &area, double &perimeter);
// Yang's unit stream power relation: sand transport rate (m3/s, signed as
// q) at a node of hydraulic radius r, water-surface slope s, discharge q and
// flow area a, for sand of diameter d (m), fall velocity w (m/s) and water
// of viscosity nu (m2/s).
double yang_sand_rate(double r, double s, double q, double a, double d, double w, double nu);
// Settling velocity of the sand of diameter d (m) in water of viscosity nu.
double sand_fall_velocity(double d, double nu);
// Bed elevation of an erodible trapezoid node from its sand volume (m3):
// the bed rises as the sand grows above its starting volume and lowers as
// it falls below, continuously, never below org_bel - max_eros.
double trapezoid_bed_elevation(double sand, double org_bel, double bottom, double side,
                               double max_eros, double dx, double porosity);
// Node that water and sediment leave the network through: the last node of
// the last link, or its first when that link is a lake or a structure.
int outlet_node(const channel_network &net);
// True for a link the sediment routes: neither lake nor structure nor overtaken.
inline bool sed_routed_link(int ltype) {
  return is_routed_link(ltype);
}
// A lake link, or a section link a lake has overtaken.
inline bool sed_lake_link(int ltype) {
  return (ltype & link_lake) || ((ltype & link_section_bits) && (ltype & link_overtaken));
}

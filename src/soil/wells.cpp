// Wells placed in cells: wells_apply_pumping turns every placed well's rate
// (constant or from its time series) into a rate per cell area at each
// groundwater call; wells_free empties the program-wide list at every run end.
#include "soil/soil.h"

void wells_apply_pumping(double *well_flux, int num_cells, double t, double cell_size) {
  const double area = cell_size * cell_size;
  for (const well_entry *w = placed_wells; w != nullptr; w = w->next) {
    if (w->id < 1 || w->id > num_cells) continue;
    // An unknown series index is reported by the look-up and pumps nothing.
    const double rate = w->use_series != 0 ? ts_value_by_index(w->series_index, t) : w->rate;
    well_flux[w->id] = rate / area;
  }
}

void wells_free() {
  placed_wells_free();
}

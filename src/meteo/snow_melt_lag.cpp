// The melt-lag table of the snow model: snow_melt_lag schedules a cell's new
// melt over its next hours by the travel time of melt water through the
// pack (decreasing, increasing, uniform or triangular shape) and
// release_cell_melt delivers what is due. Melt scheduled earlier is kept:
// a new melt is added to the slots, so every scheduled melt is delivered.
#include "meteo/meteo.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "meteo/snow_internal.h"

namespace {

constexpr double porosity_limit = 0.05;  // the lag's porosity term vanishes here
constexpr double min_speed = 0.001;      // travel speed taken when the formula gives less

// Lag of the melt water through the pack, hours: depth over the travel
// speed of the melt (a Darcy-type speed rising with the melt rate).
double lag_hours(double melt, double a, double b, double c) {
  const double free_pore = c - porosity_limit;
  // At the limit the speed grows without bound: the melt leaves at once.
  if (free_pore == 0.0) return 0.0;
  double h = std::cbrt(b) * 3.0 / free_pore * std::pow(melt, 2.0 / 3.0);
  if (!(h >= 0.0)) h = min_speed;
  // Water that does not move stays for the whole table.
  if (h == 0.0) return a > 0.0 ? std::numeric_limits<double>::infinity() : 0.0;
  return a / h;
}

}  // namespace

int snow_melt_lag(int cell, int shape, double **table, double melt, int n, double a, double b,
                  double c) {
  if (table == nullptr || n < 1 || !(melt > 0.0)) return 0;
  double *row = table[cell];
  const double lag = lag_hours(melt, a, b, c);
  // Slots 1..slots take the melt; a lag past the table fills all of it.
  const int slots = lag >= 0.0 && lag < n ? std::min(static_cast<int>(lag) + 1, n) : n;
  const double sq = static_cast<double>(slots) * slots;
  double given = 0.0;
  for (int j = 1; j < slots; j++) {
    double share = 0.0;
    switch (shape) {
      case 1:
        share = (slots - j) * 2.0 * melt / sq;
        break;
      case 3:
        share = j * 2.0 * melt / sq;
        break;
      case 4:
        share = melt / slots;
        break;
      default:
        share = (2 * j <= slots ? j : slots - j) * 4.0 * melt / sq;
        break;
    }
    row[j] += share;
    given += share;
  }
  // The last slot takes the rest, so the row gains exactly the melt.
  row[slots] += std::max(melt - given, 0.0);
  return slots;
}

double release_cell_melt(double *row, int n, int &used, double tau, bool hourly, double &pending) {
  double released = 0.0;
  if (hourly) {
    released = row[0];
    const int last = std::min(used, n);
    double left = 0.0;
    for (int j = 1; j <= last; j++) {
      row[j - 1] = row[j];
      left += row[j];
    }
    row[last] = 0.0;
    used = last > 0 ? last - 1 : 0;
    pending = left;
    return released;
  }
  const double share = std::min(std::max(tau, 0.0), 1.0);
  released = share * row[0];
  row[0] -= released;
  pending -= released;
  if (pending < 0.0) pending = 0.0;
  return released;
}

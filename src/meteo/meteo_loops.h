// Loop sizes of the precipitation and snow steps shared inside the folder.
#pragma once

// Cell loops below this size stay on one thread: forking costs more than the
// loop on small grids, and the results are the same either way.
constexpr int meteo_parallel_min_cells = 4096;

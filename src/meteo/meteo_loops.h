// Loop sizes of the precipitation and snow steps shared inside the folder.
#pragma once

// Cell loops below this size stay on one thread: forking costs more than the
// loop on small grids, and the results are the same either way.
constexpr int meteo_parallel_min_cells = 4096;
// Cells each thread of the rainfall loops gets at least: a cell there is a
// few multiplications, so a thread needs many to outweigh waking it.
constexpr long meteo_min_thread_cells = 32768;

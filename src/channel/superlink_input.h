// Folder-private part of the superlink set-up: the record of the lines read,
// the array allocation of the network, the checks of a file read, the
// division into computational pipes and the grid-pipe reader.
#pragma once

#include <vector>

#include "channel/channel.h"

// Which numbered lines the superlink file gave.
struct sl_seen {
  std::vector<int> sjunc, connect, slink;  // by superjunction or superlink
  std::vector<std::vector<int>> node;      // [k][l]
  std::vector<std::vector<int>> pipe;      // [k][l]
  bool alloc(const superlink_network &net);
};

// The arrays of a network of net.n_sjunc superjunctions and net.n_slink
// superlinks of at most net.max_file_pipes pipes, zeroed; false after a
// printed allocation failure.
bool alloc_superlink_file_arrays(superlink_network &net);
// Node and pipe matrices of `rows` rows (solver layout); false after a failure.
bool alloc_superlink_node_arrays(superlink_network &net, int rows);
void free_superlink_node_arrays(superlink_network &net);
// Every superjunction, superlink, node and pipe given and consistent; prints
// the first fault.
bool check_superlink_file(const superlink_network &net, const sl_seen &seen);
// Divides every superlink into computational pipes (superlink_c_opt).
bool divide_superlinks(superlink_network &net);
// Reads the grid-pipe file; 0, or -9 after a printed format error.
int read_grid_pipe_file(guarded_file &file, superlink_network &net, int **mask, int rows, int cols);

// The model world the reader harnesses read into: the grid of
// examples/watershed (its mask, ground elevations and 30 m cells) in a fresh
// model state, files of the example and of the input opened as the state's
// own, and its channel network set up from the example's files.
#pragma once

#include <memory>
#include <string>

#include "core/core.h"
#include "model/model_state.h"

namespace fuzz {

// Ends the state in place: the one state of a harness lives in a storage
// slot that is built again for every input, since a fresh allocation of its
// 8 MB costs more than the reading of most inputs.
struct state_release {
  void operator()(model_state *state) const;
};
using state_ptr = std::unique_ptr<model_state, state_release>;

// A fresh state on the example grid: mask numbered row by row, num_cells,
// the grid and header members, cell_size, ground_elev, the rain and depth
// arrays and the time tolerance. Read from the example on first use; one
// state at a time.
state_ptr example_state();
// A text of examples/watershed (cached).
const std::string &example_file(const std::string &name);
// Writes `text` to `name` in the working folder and opens it into `file`.
bool open_input(guarded_file &file, const std::string &name, const std::string &text);
// Sets up the state's channel network from the two texts, as a run with
// explicit routing does (reader, hot start and location lists included);
// false after an error.
bool setup_example_channels(model_state &state, const std::string &chan_text,
                            const std::string &gst_text);

}  // namespace fuzz

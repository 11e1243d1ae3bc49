// Calibration input harness: the first input byte chooses the file (SCE
// control file, Monte Carlo control file, observed data file, or analyzer
// file read against the example's channel network), the rest is the file.
#include <cstdint>
#include <string>

#include "calibration/calibration.h"
#include "calibration/objective.h"
#include "calibration/sce.h"
#include "core/core.h"
#include "fuzz_support.h"
#include "fuzz_world.h"

namespace {
constexpr int draws = 4;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  fuzz::begin_input();
  fuzz::write_file("in.txt", std::string(reinterpret_cast<const char *>(data) + 1, size - 1));
  switch (data[0] % 4) {
    case 0: {
      sce_record rec;
      sce_setup(rec, "in.txt", "sce_output.out");
      sce_free(rec);
      break;
    }
    case 1: {
      montecarlo sampler(draws, "in.txt", global_run_control);
      break;
    }
    case 2: {
      objective_eval eval;
      eval.read_observations("in.txt");
      break;
    }
    default: {
      auto s = fuzz::example_state();
      if (fuzz::setup_example_channels(*s, fuzz::example_file("streams.chn"),
                                       fuzz::example_file("streams.gst")))
        setup_analyzers(*s, "in.txt");
      run_analyzers(*s, 8);
      break;
    }
  }
  fuzz::reset_process_state();
  return 0;
}

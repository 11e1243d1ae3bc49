// Multistart global search of the toolbox: random starts, each evaluated by
// one model run, then a complete Levenberg-Marquardt optimisation from every
// start in the order drawn, with the starts written to "parameters.prn" and
// their seeds to "RandomNumberSeeds.prn".
// Exports: multistart_main.
#include <cstdio>

#include "calibration/calibration.h"
#include "calibration/global_search.h"

namespace {

constexpr const char *parameters_file_name = "parameters.prn";

const search_texts multistart_texts = {
    {"\nUsing the multistart stochastic global optimization method,\n",
     "as implemented directly in TOLVA, to calibrate the current TOLVA model.\n",
     "Multistart uses the (Secant) Levenberg-Marquardt local search method,\n",
     "as implemented directly in TOLVA, for local search.\n\n"},
    "ms.in",
    "slm_qtp_ms1.rec",
    "slm_qtp_ms1"};

// Runs from the callback of evaluate_starts at the first start, so the seed copy in
// seed_state_at_start has to be taken before sampling begins. The set header closes the block and
// heads the sample results that follow.
void write_control_block(global_search &g, int starts) {
  std::FILE *f = g.record.get();
  std::fprintf(f, "                        CT_MS1 CONTROL INFORMATION\n\n");
  std::fprintf(f, "Input unsigned long random seed                             : %u\n",
               g.seed_state_at_start);
  std::fprintf(f, "Number of pre-inversion runs to carry out                   : %d\n", starts);
  std::fprintf(f, "Name of existing control file : %s\n\n", g.case_files.names.base.c_str());
  std::fprintf(f, "                   RESULTS OF PRE-INVERSION SAMPLE RUNS\n\n");
  write_set_header(g);
}

// Every parameter's untransformed value of start `column`, one start a line.
void write_parameter_line(std::FILE *f, const pest_control &c, const sample_tables &starts,
                          int column) {
  // Parameters count from 1, and linear() turns the stored value back into untransformed units
  // before it is printed.
  for (int p = 1; p <= c.num_params; p++)
    std::fprintf(f, "%.12E\t", c.params[p].linear(starts.values[p][column]));
  std::fprintf(f, "\n");
}

// The random starts and their one-run evaluations; false after a message.
bool evaluate_starts(global_search &g, sample_tables &starts, int count, std::FILE *parameters) {
  return sample_sets(g, starts, 1, count, "%lf\t", [&](int r, int column) {
    write_parameter_line(parameters, g.control, starts, column);
    // The control block goes out once, with the first start.
    if (r == 1) write_control_block(g, count);
  });
}

// Runs one full optimisation per start, in column order 1 to count. The starts table must already
// be filled by evaluate_starts, because use_set takes column r from it.
void optimise_starts(global_search &g, const sample_tables &starts, int count) {
  pest_control &c = g.control;
  toolbox_case_files &f = g.case_files;
  std::fprintf(g.record.get(), "\n\n                   RESULTS OF CT OPTIMIZATION RUNS\n\n\n");
  for (int r = 1; r <= count; r++) {
    // The same control object serves every start, so lambda is put back to the file's value
    // instead of carrying over what the previous optimisation left in it.
    c.lambda_initial = g.lambda_from_file;
    use_set(c, starts, r);  // its own start, also after a failed optimisation
    // A failing status does not end the loop. It is kept in last_status and handed to
    // search_total, which supplies the total written for this start.
    g.last_status = slm_optimise(local_search_argc(g), g.argv, c, f.names, f.rec.get(), f.sen.get(),
                                 f.mtt.get(), f.par.get(), g.templates, g.instructions);
    std::fprintf(g.record.get(), " Results of CT inversion run number %d --->\n\n", r);
    write_search_block(g, starts, r, search_total(c, g.last_status), true);
  }
}

}  // namespace

int multistart_main(int argc, char **argv) {
  global_search g;
  g.argc = argc;
  g.argv = argv;
  int status = start_global_search(g, multistart_texts);
  if (status != 0) return status;
  file_handle parameters(std::fopen(parameters_file_name, "w"));
  g.seed_output.reset(std::fopen(seed_file_name, "w"));
  // Both output files must open before any input is read. If both fail, the message names the
  // parameter file.
  if (!parameters || !g.seed_output) {
    raise_explained("Error: unable to open the file %s.\n",
                    parameters ? seed_file_name : parameters_file_name);
    close_global_search(g);
    return 1;
  }
  int count = 0;
  if (!g.input.state(g.seed_state, "random seed") ||
      !g.input.integer(count, "number of pre-inversion runs", 0)) {
    close_global_search(g);
    return 1;
  }
  // Copied before any start is drawn, so the record shows the seed as it was read.
  g.seed_state_at_start = g.seed_state;
  // Sized by the run count, hence built only after the count has been read.
  sample_tables starts(g.control, count);
  if (evaluate_starts(g, starts, count, parameters.get())) {
    optimise_starts(g, starts, count);
    status = 0;
  } else {
    status = 1;
  }
  parameters.reset();
  const int last = close_global_search(g);
  // A failed evaluation returns 1 whatever the closing gives; the closing status counts only when
  // the starts were evaluated.
  return status != 0 ? status : last;
}

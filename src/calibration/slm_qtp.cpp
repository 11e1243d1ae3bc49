// Levenberg-Marquardt calibration toolbox: slm_qtp_main reads the control
// file, checks the template and instruction files, opens the case files,
// writes the record header and hands the record to the optimisation; the
// checks of the parameter values and the case files that the global searches
// share with it.
// Exports: slm_qtp_main, check_param_values, open_case_files.
#include <cstdio>
#include <cstring>

#include "calibration/toolbox.h"

namespace {

// Names every parameter whose value lies outside its bounds; true when any does.
bool report_values_out_of_bounds(const pest_control &c) {
  bool any = false;
  for (int i = 1; i <= c.num_params; i++) {
    const pest_param &p = c.params[i];
    // The bounds themselves are allowed: with bounds of 1 and 10, a value of 10 passes and 10.5 is
    // named. The loop goes on after a hit so that one run lists all offenders.
    if (p.value < p.lower_bound || p.value > p.upper_bound) {
      std::printf(
          "\nThe intial value for the following parameter is outside of its specified bounds: %s",
          p.name.c_str());
      any = true;
    }
  }
  if (any) std::printf("\nModify the input control file and try again.");
  return any;
}

// On failure the error is raised and an empty handle comes back, which the caller has to test.
file_handle open_case_file(const std::string &name, const char *mode) {
  file_handle f(std::fopen(name.c_str(), mode));
  if (!f) raise_explained("Error: unable to open the case file %s.\n", name.c_str());
  return f;
}

}  // namespace

int check_param_values(pest_control &control) {
  // The kinds must be counted first, since the test below reads num_adjustable.
  count_param_kinds(control);
  if (control.num_adjustable == 0) {
    std::printf("\n");
    std::printf("\n");
    std::printf("The number of adjustable model parameters is zero. \n");
    std::printf("Modify the input control file and try again. \n");
    std::printf("\n");
    std::printf("\n");
    return 1;
  }
  return report_values_out_of_bounds(control) ? 1 : 0;
}

int open_case_files(int argc, char **argv, toolbox_case_files &files) {
  if (FilesNamesForWrite(argv, files.names) != 0) return 1;
  const bool restart = argc > 3 && std::strcmp(argv[3], "/r") == 0;
  // A restart continues the record and sensitivity files, while the other two are opened with "w"
  // and begin empty even then.
  files.rec = open_case_file(files.names.rec, restart ? "a" : "w");
  if (!files.rec) return 1;
  files.sen = open_case_file(files.names.sen, restart ? "a" : "w");
  if (!files.sen) return 1;
  files.mtt = open_case_file(files.names.mtt, "w");
  if (!files.mtt) return 1;
  files.par = open_case_file(files.names.par, "w");
  return files.par ? 0 : 1;
}

namespace {

// Steps 5 to 11 of the entry, after the files have been checked.
int run_case(int argc, char **argv, pest_control &control, toolbox_slots &templates,
             toolbox_slots &instructions) {
  // This check and the value check come before open_case_files, so a refused case does not
  // truncate the files of an earlier run.
  if (control.pest_mode == "prediction") {
    std::printf("\n");
    std::printf(
        "Currently, slm_qtp does not support prediction capabilities similar to that within "
        "the PEST.\n");
    std::printf("Please change the MODE parameter in the control\n");
    std::printf("file to 'estimation' or 'regularization' and recommence execution of slm_qtp.\n");
    std::printf("\n");
    return 1;
  }
  if (check_param_values(control) != 0) return 1;
  // The ratios have to be in place before the optimisation, whose lambda search calls
  // set_tied_values after moving the adjustable parameters.
  set_tied_ratios(control);
  toolbox_case_files files;
  if (open_case_files(argc, argv, files) != 0) return 1;
  write_record_header(argv, control, files.rec.get());
  // Any other mode ends with the record header written and a status of 0.
  if (control.pest_mode != "estimation" && !control.regularisation()) return 0;
  return slm_optimise(argc, argv, control, files.names, files.rec.get(), files.sen.get(),
                      files.mtt.get(), files.par.get(), templates, instructions);
}

}  // namespace

int slm_qtp_main(int argc, char **argv) {
  // argv[1] is later passed on as the mode switch, so the program name alone or with one argument
  // is refused here.
  if (argc < 3) {
    std::printf("\n");
    std::printf("No command line arguments.\n");
    std::printf("At the command prompt, please also enter the name\n");
    std::printf("of the input control file following the program name, slm_qtp.\n");
    return 1;
  }
  std::printf("\nUsing the (Secant) Levenberg-Marquardt local search method,\n");
  std::printf("as implemented directly in TOLVA, to calibrate the current TOLVA model.\n");
  pest_control control;
  toolbox_slots templates;
  toolbox_slots instructions;
  if (read_control_file(control, argc, argv) != 0) return 1;
  if (open_template_files(control, templates) != 0) return 1;
  if (read_template_files(control, templates) != 0) return 1;
  if (open_instruction_files(control, instructions) != 0) return 1;
  // A stop file left over from an earlier run would otherwise be there for the initial model run,
  // which checks for it.
  std::remove(stop_file_name);
  // run_case has many early returns; keeping them in a function of its own lets each of them reach
  // the two close calls below.
  const int status = run_case(argc, argv, control, templates, instructions);
  close_template_files(control, templates);
  close_instruction_files(control, instructions);
  std::fflush(stdout);
  return status;
}

// Program entry helpers shared inside src/app: the run mode parsed from the
// command line, the usage and version texts, and the web form page.
#pragma once

#include "core/core.h"

// Run modes of the command line.
enum run_mode : int {
  mode_none = 0,
  mode_model_run = 1,
  mode_sce = 2,
  mode_batch = 3,
  mode_version = 4,
  mode_help = 5,
  mode_montecarlo = 6,
  mode_sensitivity = 7,
  mode_toolbox = 8,
  mode_multistart = 9,
  mode_trajectory = 10,
  mode_mlsl = 11,
};

struct command_line_mode {
  int mode;                   // one of run_mode
  char text[file_name_size];  // project file or the mode's control file
};

// Fills `mode`; -1 after printing the usage text for a misuse of the
// command line, -2 after an overlong file name, otherwise the run count.
int parse_command_line(int argc, char **argv, command_line_mode &mode);
void print_usage();
void print_version();

// True when the program file name contains "web".
bool is_web_program(const char *program);
// Header, page start and the form data (or the error line).
void web_page_start();
void web_page_end();

// Project-file reader: read_project_file opens the project file, resets the
// three card records and reads the cards into them. Of the cards only
// "summary" is taken so far; every other line is passed over.
#include "input/input.h"

#include <cstdio>

void read_project_file(const char *path, run_params &params, grid_time_params &grid_time,
                       precip_params &precip, int optimiser_mode) {
  (void)optimiser_mode;
  grid_time.project_open_failed = 0;
  guarded_file project;
  if (!project.open(path, "r")) {
    std::fprintf(stderr, "Error opening project file named: %s\n", path);
    grid_time.project_open_failed = 1;
    return;
  }
  params.clear();
  grid_time.clear();
  precip.clear();

  char line[line_buffer_size];
  char word[token_size];
  while (read_line(line, project, line_buffer_size) > 0) {
    if (!next_token(line, word)) continue;
    if (card_matches(word, "summary")) next_token(line, params.summary);
  }
  project.close();
}

// A small complete project for the runs of the tolva program: a 5x5 plane
// tilted towards its south-east corner under uniform rain, with its mask and
// elevation maps, and helpers to drop or add cards.
#pragma once

#include <sstream>
#include <string>

#include "test_support.h"

namespace tolva_test {

// Cards of the plane project, one per line.
inline std::string plane_cards() {
  return "watershed_mask mask.asc\n"
         "elevation elev.asc\n"
         "summary run.sum\n"
         "outlet_hydro run.otl\n"
         "gridsize 10\n"
         "rows 5\n"
         "cols 5\n"
         "outrow 5\n"
         "outcol 5\n"
         "outslope 0.01\n"
         "manning_n 0.05\n"
         "timestep 30\n"
         "tot_time 120\n"
         "hyd_freq 5\n"
         "map_freq 60\n"
         "start_date 2000 3 1\n"
         "start_time 12 0\n"
         "precip_unif\n"
         "rain_intensity 20\n"
         "rain_duration 60\n";
}

// `cards` without the lines of card `word`.
inline std::string without_card(const std::string &cards, const std::string &word) {
  std::istringstream in(cards);
  std::string line, out;
  while (std::getline(in, line))
    if (line != word && line.rfind(word + " ", 0) != 0) {
      out += line;
      out += '\n';
    }
  return out;
}

// The plane project run for 10 minutes only, for tests that run it often.
inline std::string short_plane_cards() {
  return without_card(plane_cards(), "tot_time") + "tot_time 10\n";
}

// True for the summary of a run of p.prj that reached its time loop: the
// start-up block first, the loop's line with its blank line later.
inline bool ran_to_loop(const std::string &summary) {
  const std::string startup =
      "\n\n_________TOLVA start-up information________\n"
      "Run parameters read from KTZ project file: p.prj\n";
  return summary.rfind(startup, 0) == 0 && summary.find("Running.... \n\n") != std::string::npos;
}

// Writes the two maps and p.prj with `cards` below the header.
inline void write_plane_project(const std::string &cards) {
  const std::string header = "north: 50\nsouth: 0\neast: 50\nwest: 0\nrows: 5\ncols: 5\n";
  std::string mask = header, elev = header;
  for (int r = 0; r < 5; ++r) {
    for (int c = 0; c < 5; ++c) {
      mask += c == 0 ? "1" : " 1";
      if (c > 0) elev += ' ';
      elev += std::to_string(10.0 - 0.1 * (r + c));
    }
    mask += "\n";
    elev += "\n";
  }
  write_file("mask.asc", mask);
  write_file("elev.asc", elev);
  std::string project = "TOLVAPROJECT\n";
  project += cards;
  write_file("p.prj", project);
}

}  // namespace tolva_test

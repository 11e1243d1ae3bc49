// The small stream watershed of the channel runs: a 3 x 3 grid of 10 m cells
// whose middle row is a one-link trapezoid stream of three computational
// nodes, one per stream cell; the land falls east at 1 % and towards the
// stream by 0.2 m.
#pragma once

#include <cstdio>
#include <string>

#include "test_support.h"

namespace chan_test {

// Channel input of the stream: four 10 m points falling 0.1 m each.
inline std::string stream_watershed_channel() {
  char text[128];
  std::string chan =
      "TOLVA_CHAN\nALPHA 0.5\nBETA 0.5\nTHETA 0.5\nLINKS 1\nMAXNODES 4\nCONNECT 1 0 0\n"
      "LINK 1\nDX 10\nNODES 4\nMANNINGS_N 0.035\nTRAPEZOID\n";
  for (int p = 1; p <= 4; p++) {
    std::snprintf(text, sizeof text, "NODE %d\nELEV %.6f\n", p, 100.0 - 0.1 * (p - 0.5));
    chan += text;
    if (p == 1) chan += "XSEC\nBOTTOM_WIDTH 1\nBANKFULL_DEPTH 1\nSIDE_SLOPE 1\n";
  }
  return chan;
}

// Grid-stream file: node k of the link in cell (2, k).
inline std::string stream_watershed_grid_stream() {
  return "GRIDSTREAMFILE\nSTREAMCELLS 3\n"
         "CELLIJ 2 1\nNUMNODES 1\nLINKNODE 1 1 1.0\n"
         "CELLIJ 2 2\nNUMNODES 1\nLINKNODE 1 2 1.0\n"
         "CELLIJ 2 3\nNUMNODES 1\nLINKNODE 1 3 1.0\n";
}

inline std::string stream_watershed_grid(const std::string &rows) {
  return "north: 30\nsouth: 0\neast: 30\nwest: 0\nrows: 3\ncols: 3\n" + rows;
}

// Writes the mask, elevation and Green-Ampt soil maps (a soil that takes in
// almost nothing), the channel input "s.chn" and the grid-stream file "s.gst".
inline void write_stream_watershed() {
  std::string elev;
  char text[64];
  for (int i = 1; i <= 3; i++) {
    for (int j = 1; j <= 3; j++) {
      std::snprintf(text, sizeof text, "%s%.3f", j > 1 ? " " : "",
                    101.0 - 0.1 * j + (i == 2 ? 0.0 : 0.2));
      elev += text;
    }
    elev += "\n";
  }
  tolva_test::write_file("mask.asc", stream_watershed_grid("1 1 1\n1 1 1\n1 1 1\n"));
  tolva_test::write_file("elev.asc", stream_watershed_grid(elev));
  for (const auto &[name, value] : {std::pair{"ks.asc", "0.005"}, std::pair{"hc.asc", "1.0"},
                                    std::pair{"phi.asc", "0.4"}, std::pair{"th.asc", "0.3"}}) {
    const std::string row = std::string(value) + " " + value + " " + value + "\n";
    tolva_test::write_file(name, stream_watershed_grid(row + row + row));
  }
  tolva_test::write_file("s.chn", stream_watershed_channel());
  tolva_test::write_file("s.gst", stream_watershed_grid_stream());
}

// The cards of a run on these files, five-second steps, a one-minute
// hydrograph and two hours of 50 mm/h rain.
inline std::string stream_watershed_cards() {
  return "TOLVAPROJECT\nwatershed_mask mask.asc\nelevation elev.asc\n"
         "summary run.sum\noutlet_hydro run.otl\ngridsize 10\nrows 3\ncols 3\n"
         "outrow 2\noutcol 3\noutslope 0.01\nmanning_n 0.05\ntimestep 5\n"
         "hyd_freq 1\nstart_date 2000 3 1\nstart_time 12 0\nprecip_unif\n"
         "rain_intensity 50\nrain_duration 120\nchan_explic\n"
         "channel_input s.chn\nstream_cell s.gst\ngreen_ampt\n"
         "conductivity ks.asc\ncapillary hc.asc\nporosity phi.asc\n"
         "moisture th.asc\nquiet\n";
}

}  // namespace chan_test

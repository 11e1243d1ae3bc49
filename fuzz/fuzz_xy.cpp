// XY boundary and output file harness: the first input byte chooses the
// file (overland depths, groundwater heads, interpolated heads, stream
// hydrographs, stream time-series boundaries, output points, inset mask),
// the rest is the file (and, after a part mark, a time-series file read
// before it, whose series a stream boundary may name).
#include <cstdint>
#include <string>

#include "core/core.h"
#include "fuzz_support.h"
#include "fuzz_world.h"
#include "output/output.h"
#include "output/xy_output_parts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  fuzz::begin_input();
  const auto parts = fuzz::split_parts(data + 1, size - 1, 2);
  if (parts.size() > 1) {
    fuzz::write_file("series.ts", parts[1]);
    read_time_series_file("series.ts");
    global_error = error_record{};
  }
  fuzz::write_file("in.xy", parts[0]);
  auto s = fuzz::example_state();
  xy_input &in = s->run_params.xy_input;
  xy_output &out = s->run_params.xy_output;
  switch (data[0] % 7) {
    case 0:
      in.read_bdy_file("in.xy", "overland", "XY_OV_DEPTH", in.ovpts, in.num_ovpts, true);
      break;
    case 1:
      in.read_bdy_file("in.xy", "groundwater", "XY_GW_HEAD", in.gwpts, in.num_gwpts, true);
      break;
    case 2:
      in.read_bdy_file("in.xy", "groundwater", "XY_GW_HEAD_INTERP", in.gw_coord_pts,
                       in.num_gw_coord_pts, false);
      break;
    case 3:
      in.read_stream_bdy_file("in.xy");
      break;
    case 4:
      in.read_stream_ts_bdy_file("in.xy");
      break;
    case 5:
      copy_text(out.points_file, "in.xy");
      read_xy_output_file(out);
      break;
    default:
      copy_text(out.points_file, "in.xy");
      read_inset_mask_points(out);
      break;
  }
  s.reset();
  fuzz::reset_process_state();
  return 0;
}

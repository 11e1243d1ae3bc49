// Cell connectivity, dike low spots and slopes: build_active_cell_neighbors
// gives every active cell its four neighbours; build_cell_connectivity does
// that for the run and checks each dike low spot against the dike map and the
// elevations; compute_cell_slopes gives the ground slopes towards the right
// and the lower neighbour.
#include "input/input.h"

#include <cstdio>

#include "input/spatial_readers.h"

namespace {

// The error text in check_low_spot spells out the range 0.0 to 1.5, so a new limit has to be
// changed there as well.
constexpr double max_low_spot_fraction = 1.5;  // share of the cell edge a weir may span

// Dike sides of dike_mask and of the low-spot flow directions.
constexpr int side_top = 1;
constexpr int side_right = 2;
constexpr int side_bottom = 4;
constexpr int side_left = 8;

// Of these fields, opposite alone takes part in a check; the others are pieces of the error
// messages. The message lines carry their own line breaks because they are joined with %s%s.
struct side_text {
  const char *word;     // "top", "right", ...
  const char *side;     // line naming the side in the elevation checks
  const char *across;   // first line of the "_along_ the dike" message
  const char *running;  // second line of it
  int opposite;         // dike bit the neighbour needs along the crossed side
};

// The four single bits are the accepted directions. A combination such as 3 (top and right) is a
// valid dike mask but no flow direction, so it gives null. The texts are static, so the returned
// pointer stays valid after the call.
const side_text *side_of(int direction) {
  static const side_text top = {
      "top", "Dike / low spot on top side of cell\n",
      "at this low spot across the top boundary of the cell, while the dike\n",
      "is running in a different direction than along the top of the cell.\n", side_bottom};
  static const side_text right = {
      "right", "Dike / low spot on right side of cell\n",
      "at this low spot across the right boundary of the cell, while the dike\n",
      "is running in a different direction than along the right side of the cell.\n", side_left};
  static const side_text bottom = {
      "bottom", "Dike / low spot on bottom side of cell\n",
      "at this low spot across the bottom boundary of the cell, while the dike\n",
      "is running in a different direction than along the bottom of the cell.\n", side_top};
  static const side_text left = {
      "left", "Dike / low spot on left side of cell\n",
      "at this low spot across the left boundary of the cell, while the dike\n",
      "is running in a different direction than along the left side of the cell.\n", side_right};
  switch (direction) {
    case side_top:
      return &top;
    case side_right:
      return &right;
    case side_bottom:
      return &bottom;
    case side_left:
      return &left;
    default:
      return nullptr;
  }
}

// The result is 0 when there is no active cell on that side. The default branch takes any other
// code as left, so the direction must have passed side_of first.
int neighbour_across(const model_state &s, int n, int direction) {
  switch (direction) {
    case side_top:
      return s.abovecon[n];
    case side_right:
      return s.rightcon[n];
    case side_bottom:
      return s.belowcon[n];
    default:
      return s.leftcon[n];
  }
}

// Checks one low spot; false after the explanation has been reported.
bool check_low_spot(model_state &s, low_spot_record &spot) {
  // The flow is cleared before the checks, so it is zero even for a spot that is then refused.
  spot.flow = 0.0;
  const int row = spot.row;
  const int col = spot.col;
  const int n = s.mask[row][col];
  if (spot.fraction < 0.0 || spot.fraction > max_low_spot_fraction) {
    raise_explained(
        "\nThe fraction of the grid-size specified for the lowspot in the grid at\n"
        "row %d col %d is unreasonable, with a value of %f.  Acceptable\n"
        " values range from 0.0 to 1.5.  Change the value.  Program terminated.\n",
        row, col, spot.fraction);
    return false;
  }
  // This test has to come before neighbour_across, which would treat an unknown direction as left.
  const side_text *side = side_of(spot.direction);
  if (side == nullptr) {
    raise_explained(
        "\nThe low spot flow direction specified in row %d col %d in the file %s\n"
        "is not valid.  The only possible directions are: 1- top boundary, 2- right\n"
        "boundary, 4- bottom boundary, or 8- left boundary.\n"
        "Edit your lowspot file and try again.  Program terminated.\n",
        row, col, s.lowspot_file_path);
    return false;
  }
  const int m = neighbour_across(s, n, spot.direction);
  // The cell of the low spot must be active and must have a dike on at least one side; which side
  // is not asked here.
  if (n == 0 || s.dike_mask[n] == 0) {
    raise_explained(
        "\nYou have specified an overland flow dike in row %d col %d\n"
        "There is no dike adjacent to this grid cell.  Program stopped.\n",
        row, col);
    return false;
  }
  // The cell across must be active and carry a dike too. Its mask is read further down, so m must
  // not be 0 from here on.
  if (m == 0 || s.dike_mask[m] == 0) {
    raise_explained(
        "\nYou have specified a low spot on the %s boundary of the grid\n"
        "cell at row %d col %d.  Either the side you have specified is not on\n"
        "an overland flow dike, or the cell on the other side is out of the\n"
        "watershed.  Check your low spot file.  Program terminated.\n",
        side->word, row, col);
    return false;
  }
  // A low spot level with the ground passes; it is refused once it lies below the ground on this
  // side, or in the next check on the far side.
  if (spot.elevation < s.ground_elev[n]) {
    raise_explained(
        "\nThe elevation of the overland flow dike low spot you specified in the grid\n"
        "cell located at row %d col %d is %f m.  This elevation is lower than the\n"
        "elevation of the grid cell, which is %f m.  This situation is impossible.\n"
        "Please raise the low spot elevation to be greater than the grid cell elevation.\n"
        "%sProgram terminated\n",
        row, col, spot.elevation, s.ground_elev[n], side->side);
    return false;
  }
  if (spot.elevation < s.ground_elev[m]) {
    raise_explained(
        "\nThe elevation of the overland flow dike low spot you specified in the grid\n"
        "cell located at row %d col %d is %f m.  This elevation is lower than the\n"
        "elevation of the grid cell on the other side of the dike, which is %f m.\n"
        "This situation is impossible.  Please raise the low spot elevation to be\n"
        "greater than the grid cell elevation.\n"
        "%sProgram terminated\n",
        row, col, spot.elevation, s.ground_elev[m], side->side);
    return false;
  }
  // The dike must also be recorded on the facing side of the neighbour. For direction 2 (right)
  // the neighbour needs bit 8 (left): a mask of 12 gives 12 & 8 = 8 and passes, while a mask of 4
  // gives 0, a dike along the bottom that the flow does not cross.
  if ((s.dike_mask[m] & side->opposite) == 0) {
    raise_explained(
        "\nThe low spot you have specified in the grid at row %d  col %d does not\n"
        "cross the dike.  Rather, it runs _along_ the dike.  You specified flow\n"
        "%s%sProgram terminated.\n",
        row, col, side->across, side->running);
    return false;
  }
  return true;
}

void check_low_spots(model_state &s) {
  if (s.low_spot_flow_cell == nullptr)
    alloc_ivector_named(&s.low_spot_flow_cell, s.num_cells, "low_spot_flow_cell");
  if (s.low_spot_flow_cell == nullptr) {
    raise_explained("Error: no memory for the low-spot flags of %d cells.\n", s.num_cells);
    return;
  }
  // check_low_spot indexes dike_mask without a null test of its own, so a missing map has to be
  // caught here.
  if (s.dike_mask == nullptr) {
    raise_explained("Error: low spots are given without a dike map.\n");
    return;
  }
  // Low spots are numbered from 1. The first one refused ends the loop, so one run reports one bad
  // spot.
  for (int k = 1; k <= s.num_low_spots; k++)
    if (!check_low_spot(s, s.low_spots[k])) return;
}

}  // namespace

// The mask holds cell numbers, with 0 outside the watershed, and a missing neighbour is 0 too.
// With mask rows 1 2 and 0 3, cell 1 gets right 2 and below 0, cell 2 gets left 1 and below 3, and
// cell 3 gets above 2 and left 0.
void build_active_cell_neighbors(int rows, int cols, int *rightcon, int *belowcon, int *abovecon,
                                 int *leftcon, int **mask) {
  for (int r = 1; r <= rows; r++)
    for (int c = 1; c <= cols; c++) {
      const int n = mask[r][c];
      if (n == 0) continue;
      // The edge test comes before each mask access, so nothing outside rows 1..rows and columns
      // 1..cols is read.
      rightcon[n] = c < cols ? mask[r][c + 1] : 0;
      leftcon[n] = c > 1 ? mask[r][c - 1] : 0;
      belowcon[n] = r < rows ? mask[r + 1][c] : 0;
      abovecon[n] = r > 1 ? mask[r - 1][c] : 0;
    }
}

void build_cell_connectivity(model_state &s) {
  if (spatial_console(s)) std::printf("building cell to cell connectivity information\n");
  if (s.num_cells == 0) return;
  if (s.mask == nullptr || s.rightcon == nullptr || s.belowcon == nullptr ||
      s.abovecon == nullptr || s.leftcon == nullptr) {
    raise_explained("Error: the neighbour arrays of %d cells do not exist.\n", s.num_cells);
    return;
  }
  // The size the mask was made with: every map read since has been checked against it.
  build_active_cell_neighbors(s.mask_rows, s.mask_cols, s.rightcon, s.belowcon, s.abovecon,
                              s.leftcon, s.mask);
  // The low spots come last because neighbour_across reads the arrays just built. The ground
  // elevations must be loaded by now as well, since the checks compare against them.
  if (s.dike_map_on && s.lowspot_file_on) check_low_spots(s);
}

// A slope is positive where the ground falls towards the right or lower neighbour: elevations 12 m
// and 10 m with 50 m cells give 0.04.
void compute_cell_slopes(model_state &s) {
  if (s.num_cells == 0) return;
  double *sx = s.ov_slope_x;
  double *sy = s.ov_slope_y;
  const double *z = s.ground_elev;
  // Written as !(cell_size > 0.0), the test refuses zero, negative and NaN sizes before they reach
  // the divisions.
  if (sx == nullptr || sy == nullptr || z == nullptr || s.rightcon == nullptr ||
      s.belowcon == nullptr || !(s.cell_size > 0.0)) {
    raise_explained("Error: the slopes of %d cells need their elevations and a cell size.\n",
                    s.num_cells);
    return;
  }
  for (int i = 1; i <= s.num_cells; i++) {
    const int r = s.rightcon[i];
    // A cell without a right neighbour takes the slope of the cell numbered just before it, so
    // this loop must run upwards for sx[i - 1] to be ready.
    sx[i] = r != 0 ? (z[i] - z[r]) / s.cell_size : sx[i - 1];
  }
  for (int i = 1; i <= s.num_cells; i++) {
    const int b = s.belowcon[i];
    if (b == 0) continue;
    sy[i] = (z[i] - z[b]) / s.cell_size;
    // The lowest cell of a column takes the slope of the cell above it. The loop skips that cell
    // on its own turn, so the value is not overwritten and the order of cells does not matter. A
    // cell with no neighbour above or below keeps what sy held before.
    if (s.belowcon[b] == 0) sy[b] = sy[i];
  }
}

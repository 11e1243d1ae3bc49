// Soil tables that fill soil_layer_table: the layered-soil block of the
// mapping-table file (read_soil_layer_table) and the Richards soil table in
// its mapping-table and separate-file forms (read_richards_soil_table).
#include "input/input.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "soil/soil.h"

namespace {

constexpr int zero_skips = 87;                  // reads that may give 0 before the conductivity
constexpr int richards_value_column = 87;       // zero-based: mapping-form values from character 88
constexpr double default_node_spacing = 2.0;    // cm, for the forms that give no spacing
constexpr double partial_node_fraction = 0.25;  // a remainder this large adds a node

// Reads the two count lines of the mapping-table form and the column header.
bool read_block_head(guarded_file &file, int &n) {
  // The widths 7 and 16 bound what goes into the 32-character buffer. Both words are read and
  // dropped; the first number comes back as the soil count, and the second has to be there but is
  // not used.
  char word[32];
  int unused = 0;
  // Each count line ends where the next line's first word begins.
  if (std::fscanf(file.file, "%7s", word) != 1 || scan_numbers(file.file, &n) != 1 ||
      std::fscanf(file.file, "%16s", word) != 1 || scan_numbers(file.file, &unused) != 1)
    return false;
  // The second count leaves the stream in the middle of its line, so the white space is passed
  // first and the header skip then starts on the column header.
  skip_space(file.file);
  skip_table_header(file);
  return true;
}

// The first word of `line` as a strict whole number.
bool leading_whole(const char *line, int *value) {
  // Works on a copy because next_whole takes the word out of the text it is given; the caller
  // still needs the line whole to count character positions for the layer values.
  char copy[token_size];
  copy_text(copy, line);
  return next_whole(copy, value) == 1;
}

// Guards indexing by soil id: the record table and the per-soil node counts have soil_id_limit
// entries, numbered from 0. It reports the error itself, so callers just return.
bool soil_id_ok(int id, const char *file_name) {
  if (id >= 0 && id < soil_id_limit) return true;
  raise_explained("Error: soil id %d outside 0 to %d in the soil table of %s.\n", id,
                  soil_id_limit - 1, file_name);
  return false;
}

// Layer values of a Richards line, in file order, into the soil's record.
void store_richards_layer(soil_layer_record &rec, int layer, int table_type, const double *v,
                          bool spacing_given) {
  rec.sat_cond[layer] = v[0];
  rec.porosity[layer] = v[1];
  rec.residual_moisture[layer] = v[2];
  rec.init_moisture[layer] = v[3];
  rec.wilting_point[layer] = v[4];
  rec.field_capacity[layer] = v[5];
  rec.thickness[layer] = v[6];
  // The meaning of v[7] onwards depends on the table type, and the value count chosen in
  // read_richards_soil must match: type 1 uses v[7] to v[8], plus v[9] when the spacing is given,
  // and the other type uses v[7] to v[10].
  if (table_type == 1) {
    rec.pore_index[layer] = v[7];
    // The head is stored negative whichever sign the table uses: 22.5 and -22.5 both become -22.5.
    rec.air_entry_head[layer] = -std::fabs(v[8]);
    rec.node_spacing[layer] = spacing_given ? v[9] : default_node_spacing;
  } else {
    for (int h = 0; h < 4; h++) rec.haverkamp[h][layer] = v[7 + h];
    rec.node_spacing[layer] = default_node_spacing;
  }
}

// Values of one layer: from `text` in the mapping form, else from the stream.
int read_layer_values(guarded_file &file, char *text, int count, double *v) {
  // Reading stops at the first value that fails, so the result is the number of leading values
  // that were read and the caller can name it in its message.
  int got = 0;
  for (int i = 0; i < count; i++) {
    const bool ok =
        text != nullptr ? next_real(text, &v[i]) == 1 : scan_numbers(file.file, &v[i]) == 1;
    if (!ok) break;
    got++;
  }
  return got;
}

// Reads the three layers of one soil; false after a reported error.
bool read_richards_soil(guarded_file &file, const richards_table_args &args,
                        soil_layer_record *table, int *num1, int *num2, int *num3) {
  std::vector<char> buffer(line_buffer_size);
  char *line = buffer.data();
  const bool mapping = args.mapping_form == 1;
  // A type 1 layer has nine values, and a tenth, the node spacing, in the mapping form. The other
  // type has eleven in both forms, which is also the size of v.
  const int count = args.table_type == 1 ? (mapping ? 10 : 9) : 11;
  int id = 0;
  double v[11] = {};
  double run_values[4] = {};
  if (mapping) {
    if (!read_line(line, file, line_buffer_size) || !leading_whole(line, &id)) {
      raise_explained("Error: a soil of the Richards table in %s has no id.\n", file.name);
      return false;
    }
  } else if (scan_numbers(file.file, &id) != 1 ||
             (args.long_run && scan_numbers(file.file, &run_values[0], &run_values[1],
                                            &run_values[2], &run_values[3]) != 4)) {
    raise_explained("Error: a soil of the Richards soil table %s does not read.\n", file.name);
    return false;
  }
  // The id is checked before it selects a record, and the long-run values wait in run_values until
  // then, so a bad id changes nothing in the table.
  if (!soil_id_ok(id, file.name)) return false;
  soil_layer_record &rec = table[id];
  if (!mapping && args.long_run)
    for (int i = 0; i < 4; i++) rec.long_run[i] = run_values[i];
  for (int layer = 1; layer <= 3; layer++) {
    char *text = nullptr;
    if (mapping && layer == 1) {
      const std::size_t length = std::strlen(line);
      // A line too short to reach the value column gives a pointer to its terminating null, so no
      // value is found and the count check below reports the layer.
      text = line + (length > richards_value_column ? richards_value_column : length);
    } else if (mapping) {
      // Blanking the buffer when no line is left keeps the previous layer's text from being read
      // again; the layer then fails with 0 values.
      if (!read_line(line, file, line_buffer_size)) line[0] = '\0';
      text = line;
    }
    for (double &x : v) x = 0.0;
    const int got = read_layer_values(file, text, count, v);
    if (got < count) {
      raise_explained(
          "Error: soil id %d of the Richards table in %s has %d of the %d values of layer %d.\n",
          id, file.name, got, count, layer);
      return false;
    }
    // The values go into the record before they are checked, so after a false return the soil's
    // record may be partly changed.
    store_richards_layer(rec, layer, args.table_type, v, mapping);
    if (rec.thickness[layer] <= 0.0) {
      raise_explained(
          "Error: soil id %d of the Richards table in %s has a thickness of %g cm in layer %d.\n",
          id, file.name, rec.thickness[layer], layer);
      return false;
    }
    // The spacing divides the thickness below, so zero or less has to be refused first.
    if (rec.node_spacing[layer] <= 0.0) {
      raise_explained(
          "Error: soil id %d of the Richards table in %s has a node spacing of %g cm "
          "in layer %d.\n",
          id, file.name, rec.node_spacing[layer], layer);
      return false;
    }
  }
  // The counts are cumulative and each division drops its remainder. Layers of 10, 20 and 30 cm at
  // 2 cm spacing give num1 = 5, num2 = 5 + 10 = 15 and num3 = 15 + 15 + 1 = 31, or 30 with a water
  // table, where cell_nodes adds the nodes below the soil.
  num1[id] = static_cast<int>(rec.thickness[1] / rec.node_spacing[1]);
  num2[id] = num1[id] + static_cast<int>(rec.thickness[2] / rec.node_spacing[2]);
  num3[id] = static_cast<int>(rec.thickness[3] / rec.node_spacing[3]) + num2[id] + 1 -
             (args.water_table ? 1 : 0);
  return true;
}

// Node count of one cell from the soil's node counts and the aquifer below it.
int cell_nodes(const richards_table_args &args, const soil_layer_record &rec, int n3, int c) {
  if (!args.water_table) return n3;
  // Depth left between the soil's three layers and the aquifer bottom. Thicknesses are in cm,
  // hence the division by 100 to match the elevations.
  const double a = args.ground_elev[c] - args.bottom_elev[c] -
                   (rec.thickness[1] + rec.thickness[2] + rec.thickness[3]) / 100.0;
  int total;
  if (a <= 0.0) {
    // Soil layers that reach the aquifer bottom or pass it still get one node below them; an
    // aquifer remainder thinner than one layer gets two.
    total = n3 + 1;
  } else {
    const double layers = a / args.aquifer_dz;
    if (layers < 1.0) {
      total = n3 + 2;
    } else {
      // With n3 = 30, a depth of 1.4 and an aquifer_dz of 0.4, layers is 3.5: 30 + 3 + 1 = 34, and
      // the remainder of one half adds a node for 35. At 3.1 layers the total would stay 34.
      total = n3 + static_cast<int>(layers) + 1;
      if (layers - std::floor(layers) >= partial_node_fraction) total++;
    }
  }
  // numtot keeps the plain total, while the returned count is nine larger; in the example above,
  // 35 and 44.
  if (args.numtot != nullptr) args.numtot[c] = total;
  return total + 9;
}

}  // namespace

// Returns the soil count from the table head, or 0 after a reported error. Each soil takes three
// lines, and the id stands on the first of them alone.
int read_soil_layer_table(guarded_file &file, soil_layer_record *table) {
  int n = 0;
  if (!read_block_head(file, n)) {
    raise_explained("Error: the MULTI_LAYER_SOIL table in %s lacks its two count lines.\n",
                    file.name);
    return 0;
  }
  std::vector<char> buffer(line_buffer_size);
  char *line = buffer.data();
  for (int s = 1; s <= n; s++) {
    int id = 0;
    soil_layer_record *rec = nullptr;
    for (int layer = 1; layer <= 3; layer++) {
      if (!read_line(line, file, line_buffer_size)) {
        raise_explained(
            "Error: the MULTI_LAYER_SOIL table in %s ends before layer %d of soil %d "
            "of %d.\n",
            file.name, layer, s, n);
        return 0;
      }
      double v[9] = {};
      int first = 0;
      int got = 0;
      if (layer == 1) {
        // A missing or malformed id becomes -1, which the range check then refuses and reports.
        if (next_whole(line, &id) < 0) id = -1;
        if (!soil_id_ok(id, file.name)) return 0;
        rec = &table[id];
        // Description words (and zeros) are skipped; the first non-zero number
        // is the conductivity.
        char token[token_size];
        // With "SL 0 0.25" the word and the zero are passed over and 0.25 ends the loop. A
        // non-zero number inside the description would be taken as the conductivity.
        for (int reads = 0; reads < zero_skips && v[0] == 0.0 && next_token(line, token); reads++)
          if (!real_token(token, &v[0])) v[0] = 0.0;
        // If no conductivity turned up, got starts at 0 and can reach 8 at most, so the check
        // against nine values fails.
        got = v[0] != 0.0 ? 1 : 0;
        first = 1;
      }
      // The third layer has no thickness column, so it needs eight values and its thickness in the
      // record is left as it was.
      const int count = layer < 3 ? 9 : 8;
      for (int i = first; i < count; i++) got += next_real(line, &v[i]) == 1 ? 1 : 0;
      if (got < count) {
        raise_explained(
            "Error: soil id %d of the MULTI_LAYER_SOIL table in %s has %d of the %d values of "
            "layer %d.\n",
            id, file.name, got, count, layer);
        return 0;
      }
      if (layer < 3 && v[8] <= 0.0) {
        raise_explained(
            "Error: soil id %d of the MULTI_LAYER_SOIL table in %s has a thickness of %g cm in "
            "layer %d.\n",
            id, file.name, v[8], layer);
        return 0;
      }
      rec->sat_cond[layer] = v[0];
      rec->pore_index[layer] = v[1];
      rec->cap_head[layer] = v[2];
      rec->porosity[layer] = v[3];
      rec->field_capacity[layer] = v[4];
      rec->wilting_point[layer] = v[5];
      rec->residual_moisture[layer] = v[6];
      rec->init_moisture[layer] = v[7];
      if (layer < 3) rec->thickness[layer] = v[8];
    }
  }
  return n;
}

// Reads the soils into the table first, then derives a node count for each cell from them. Returns
// the largest count plus 2, so a success gives at least 2 and 0 stands for a reported error.
int read_richards_soil_table(guarded_file &file, const richards_table_args &args,
                             soil_layer_record *table) {
  int n = 0;
  int unused = 0;
  const bool head_ok =
      args.mapping_form == 1 ? read_block_head(file, n) : scan_numbers(file.file, &n, &unused) == 2;
  if (!head_ok || n < 0) {
    raise_explained("Error: the Richards soil table in %s lacks its two count lines.\n", file.name);
    return 0;
  }
  // cell_nodes divides by aquifer_dz when there is a water table.
  if (args.water_table && args.aquifer_dz <= 0.0) {
    raise_explained("Error: the aquifer layer thickness must be positive with a water table.\n");
    return 0;
  }
  std::vector<int> own1, own2, own3;
  int *num1 = args.num1, *num2 = args.num2, *num3 = args.num3;
  // The caller's count arrays are used if all three are given; otherwise local ones replace all
  // three and vanish on return.
  if (num1 == nullptr || num2 == nullptr || num3 == nullptr) {
    own1.assign(soil_id_limit, 0);
    own2.assign(soil_id_limit, 0);
    own3.assign(soil_id_limit, 0);
    num1 = own1.data();
    num2 = own2.data();
    num3 = own3.data();
  }
  for (int s = 1; s <= n; s++)
    if (!read_richards_soil(file, args, table, num1, num2, num3)) return 0;

  int largest = 0;
  for (int c = 1; c <= args.num_cells; c++) {
    const int soil = args.soiltype[c];
    // The soil ids of the cells come from the caller, not from the table just read, so they need
    // their own range check before indexing.
    if (!soil_id_ok(soil, file.name)) return 0;
    const soil_layer_record &rec = table[soil];
    const int nodes = cell_nodes(args, rec, num3[soil], c);
    if (args.numcells != nullptr) args.numcells[c] = nodes;
    if (nodes > largest) largest = nodes;
    // The mapping form carries no long-run values. Destinations the caller left null are skipped.
    if (args.mapping_form == 0 && args.long_run) {
      if (args.albedo) args.albedo[c] = rec.long_run[0];
      if (args.veg_height) args.veg_height[c] = rec.long_run[1];
      if (args.trans_coef) args.trans_coef[c] = rec.long_run[2];
      if (args.canopy_resist) args.canopy_resist[c] = rec.long_run[3];
    }
  }
  return largest + 2;
}

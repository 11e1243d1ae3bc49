// The elevation-band parameter file of the temperature-index snow model:
// "Number_Bands:" and the band count, ten header words, then one row of ten
// values per band (lower and upper elevation, MF_Min, MF_Max, SCF, FR_USE,
// TIPM, NMF, FUA, PLWHC). Every cell strictly inside a band takes the band's
// value of each parameter no card gives; later bands win. Every value is
// checked (a whole number token, finite, in range) and a bad one is named
// with the file and line. Exports: read_snow_band_file.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "meteo/hmet_internal.h"
#include "meteo/snow_internal.h"
#include "model/model_state.h"

namespace {

constexpr int band_fields = 10;
constexpr int max_bands = 100000;
constexpr const char *header_words[band_fields] = {"Lower_Elevation",
                                                   "Upper_Elevation",
                                                   "MF_Min",
                                                   "MF_Max",
                                                   "SCF",
                                                   "FR_USE",
                                                   "TIPM",
                                                   "NMF",
                                                   "FUA",
                                                   "PLWHC"};

// Range of each column of a band row (low open for SCF, which divides).
struct column_range {
  double low, high;
  bool low_open;
};
constexpr column_range column_ranges[band_fields] = {
    {-1e5, 1e9, false}, {-1e5, 1e9, false}, {0.0, 1e3, false}, {0.0, 1e3, false},
    {0.0, 1e3, true},   {0.0, 1.0, false},  {0.0, 1.0, false}, {0.0, 1e3, false},
    {0.0, 1e3, false},  {0.0, 0.99, false}};

// The whitespace-separated words of the file, across its lines.
class word_reader {
 public:
  explicit word_reader(guarded_file &file) : file_(file), line_(line_buffer_size) {}
  // The next word; false at the end of the file.
  bool next(std::string &word) {
    char token[token_size];
    while (true) {
      if (has_line_ && next_token(line_.data(), token)) {
        word = token;
        return true;
      }
      if (read_line(line_.data(), file_, line_buffer_size) == 0) return false;
      has_line_ = true;
      line_number_++;
    }
  }
  int line() const { return line_number_; }

 private:
  guarded_file &file_;
  std::vector<char> line_;
  bool has_line_ = false;
  int line_number_ = 0;
};

void print_format_help(const char *path) {
  echo_printf("Error reading elevation based NWSRFS snow input parameter file: %s\n\n", path);
  echo_printf("The Elevation based NWSRFS input file should have the following format: \n\n");
  echo_printf("Number_Bands:\tint(number of elevation bands) \n");
  echo_printf(
      "Lower_Elevation\tUpper_Elevation\tMF_Min\tMF_Max\tSCF\tFR_USE\tTIPM\tNMF\tFUA\tPLWHC \n");
  echo_printf("0              \t##Elev_1\t      ##    \t##    \t## \t##\t\t\t##\t\t##\t##\t##  \n");
  echo_printf("##Elev_1       \t##Elev_2\t      ##    \t##    \t## \t##\t\t\t##\t\t##\t##\t##  \n");
  echo_printf("##Elev_2       \t##Elev_3\t      ##    \t##    \t## \t##\t\t\t##\t\t##\t##\t##  \n");
  echo_printf(
      "...            \t100000000\t      ##    \t##    \t## \t##\t\t\t##\t\t##\t##\t##  \n\n");
  raise_error(error_explained);
  report_error(global_error);
}

// "Number_Bands:" N and the ten header words; false after the format help.
bool read_header(word_reader &words, const char *path, int &bands) {
  std::string w;
  bool good = words.next(w) && w == "Number_Bands:";
  if (!good)
    echo_printf("Error reading elevation based NWSRFS snow input parameter file: %s\n", path);
  if (good &&
      !(words.next(w) && parse_int(w.c_str(), &bands) && bands >= 1 && bands <= max_bands)) {
    echo_printf(
        "Error: the elevation band snow file %s, line %d: the band count \"%s\" is not a whole "
        "number from 1 to %d.\n",
        path, words.line(), w.c_str(), max_bands);
    good = false;
  }
  for (int k = 0; good && k < band_fields; k++) {
    if (!words.next(w) || w != header_words[k]) {
      echo_printf("Error reading elevation based NWSRFS snow input parameter file: %s\n", path);
      good = false;
    }
  }
  if (!good) print_format_help(path);
  return good;
}

// One band row; false after its message.
bool read_row(word_reader &words, const char *path, int band, double row[band_fields]) {
  std::string w;
  for (int k = 0; k < band_fields; k++) {
    if (!words.next(w)) {
      raise_explained(
          "Error: the elevation band snow file %s ends in band %d before its %s value.\n", path,
          band, header_words[k]);
      return false;
    }
    const column_range &r = column_ranges[k];
    const bool number = parse_double(w.c_str(), &row[k]);
    if (!number || !(r.low_open ? row[k] > r.low : row[k] >= r.low) || row[k] > r.high) {
      raise_explained(
          "Error: the elevation band snow file %s, line %d: the %s value \"%s\" of band %d is "
          "not a number %s %g and %g.\n",
          path, words.line(), header_words[k], w.c_str(), band, r.low_open ? "above" : "between",
          r.low, r.high);
      return false;
    }
  }
  if (!(row[0] < row[1])) {
    raise_explained(
        "Error: the elevation band snow file %s, line %d: band %d has its lower elevation %g "
        "not below its upper elevation %g.\n",
        path, words.line(), band, row[0], row[1]);
    return false;
  }
  return true;
}

// The band's values go to the cells strictly inside it, for each parameter
// that no card gives.
void apply_band(model_state &s, const double row[band_fields]) {
  snow_cells &c = s.snow;
  struct column {
    double *values;
    int given;
    double value;
  } const columns[] = {
      {c.MF_Min, s.nwsrfs_mf_min_on, row[2]}, {c.MF_Max, s.nwsrfs_mf_max_on, row[3]},
      {s.scf, s.nwsrfs_scf_on, row[4]},       {c.fr_use, s.nwsrfs_fr_use_on, row[5]},
      {c.TIPM, s.nwsrfs_tipm_on, row[6]},     {c.NMF, s.nwsrfs_nmf_on, row[7]},
      {c.fua, s.nwsrfs_fua_on, row[8]},       {c.PLWHC, s.nwsrfs_plwhc_on, row[9]}};
  for (int i = 1; i <= s.num_cells; i++) {
    const double z = s.ground_elev[i];
    if (!(z > row[0] && z < row[1])) continue;
    for (const column &col : columns)
      if (!col.given && col.values != nullptr) col.values[i] = col.value;
  }
}

}  // namespace

bool read_snow_band_file(model_state &s) {
  const char *path = s.nwsrfs_elev_snow_path;
  guarded_file &file = s.snow_band_file;
  if (!file.is_open() && !file.open(path, "r")) {
    raise_explained("Cannot open elevation based NWSRFS snow input parameter file: %s\n", path);
    return false;
  }
  if (s.ground_elev == nullptr) {
    raise_explained("Error: the elevation band snow file %s needs the elevation map.\n", path);
    return false;
  }
  word_reader words(file);
  int bands = 0;
  bool ok = read_header(words, path, bands);
  for (int b = 1; ok && b <= bands; b++) {
    double row[band_fields];
    ok = read_row(words, path, b, row);
    if (ok) apply_band(s, row);
  }
  file.close();
  return ok;
}

// NCDC Surface Airways files: one line per weather element and day, with up
// to 63 reports of 12 columns (hour HHMM and value). The 24 hours of a day
// are its report hours 0..23, or 1..24 in files whose reports run from 0100
// to 2400 (hour 24 is hour 0 of the next day); an hour without a report, or
// a report with the element's missing code, takes the element's last valid
// value. scan_surfaways_lines makes the line counts and checks of the first
// call; next_surfaways_hour delivers the next hour, a day at a time.
#include "meteo/hmet_internal.h"

#include <cstring>

#include "model/model_state.h"

namespace {

constexpr int max_line_length = 790;  // longer lines are refused
constexpr int first_report_column = 31;
constexpr int report_width = 12;
constexpr int max_reports = (max_line_length - first_report_column + 1) / report_width;
constexpr double dr_missing = 99999.0;
constexpr double thousandths_inhg_to_mb = 33.86530748663101 / 1000.0;
constexpr double knots_to_ms = 0.514444;
constexpr double f_to_c = 0.5555555555555556;

struct element_info {
  const char code[3];  // first two letters of the element code
  int field;           // hmet_field
  bool per_hour;       // last valid value of the same report hour
  const char *name;
};

// In the order of the count line.
constexpr element_info elements[] = {
    {"DR", hmet_field::direct_rad, true, "direct radiation (DR)"},
    {"GR", hmet_field::global_rad, true, "global radiation (GR)"},
    {"PR", hmet_field::pressure, false, "pressure (PR)"},
    {"RH", hmet_field::humidity, true, "relative humidity (RH)"},
    {"TM", hmet_field::temperature, true, "temperature (TM)"},
    {"TS", hmet_field::cloud, false, "sky cover (TS)"},
    {"WI", hmet_field::wind, false, "wind (WI)"},
};

const element_info *element_of(int field) {
  for (const element_info &e : elements)
    if (e.field == field) return &e;
  return nullptr;
}

struct line_head {
  char element[3] = {};  // first two letters of the element code
  int index = -1;        // position in `elements`, -1 another element
  int year = 0, month = 0, day = 0, reports = 0;
};

// Columns first..last (1-based) as an int; blanks around it are allowed.
bool int_columns(const char *line, int first, int last, int *value) {
  if (std::strlen(line) < static_cast<std::size_t>(last)) return false;
  char text[16];
  int a = first - 1, b = last - 1;
  while (a <= b && line[a] == ' ') a++;
  while (b >= a && line[b] == ' ') b--;
  if (b < a || b - a + 1 >= static_cast<int>(sizeof text)) return false;
  std::memcpy(text, line + a, b - a + 1);
  text[b - a + 1] = '\0';
  return parse_int(text, value);
}

bool same_date(const line_head &a, int year, int month, int day) {
  return a.year == year && a.month == month && a.day == day;
}

// Element code and date of a line; false after its message.
bool read_head(const char *file, int number, const char *line, line_head &h) {
  h = line_head{};
  if (std::strlen(line) >= 13) {
    h.element[0] = line[11];
    h.element[1] = line[12];
  }
  for (int k = 0; k < static_cast<int>(std::size(elements)); k++)
    if (std::strncmp(h.element, elements[k].code, 2) == 0) h.index = k;
  const bool ok = int_columns(line, 18, 21, &h.year) && int_columns(line, 22, 23, &h.month) &&
                  int_columns(line, 26, 27, &h.day) && int_columns(line, 28, 30, &h.reports) &&
                  h.reports >= 0 && h.reports <= max_reports;
  if (!ok) {
    raise_explained(
        "Error: line %d of the Surface Airways file %s does not hold a date in columns 18-27\n"
        "and a report count of 0 to %d in columns 28-30.\n",
        number, file, max_reports);
    return false;
  }
  return hmet_check_date(file, number, h.year, h.month, h.day, 0);
}

// Report k (0-based) of a line: its hour HHMM and value; false when the
// columns do not hold them.
bool read_report(const char *line, int k, int *hhmm, int *value) {
  const int at = first_report_column + report_width * k;
  return int_columns(line, at, at + 3, hhmm) && int_columns(line, at + 5, at + 9, value) &&
         *hhmm >= 0 && *hhmm <= 2400 && *hhmm % 100 < 60;
}

// The value of a report in the element's file unit; false when it is missing.
bool report_value(int field, int raw, double *v) {
  switch (field) {
    case hmet_field::cloud:
      *v = raw % 100;
      return raw / 100 != 999;
    case hmet_field::wind:
      *v = raw % 1000;
      return raw % 1000 != 999;
    default:
      *v = raw;
      return raw != dr_missing;
  }
}

bool report_in_range(int field, int raw, double v) {
  switch (field) {
    case hmet_field::direct_rad:
    case hmet_field::global_rad:
      return v >= 0.0;
    case hmet_field::pressure:
      return v > 0.0 && v <= 40000.0;
    case hmet_field::humidity:
      return v >= 0.0 && v <= 100.0;
    case hmet_field::temperature:
      return v >= -100.0 && v <= 150.0;
    case hmet_field::cloud:
      return raw >= 0 && v <= 10.0;
    default:
      return raw >= 0;
  }
}

// Decodes the reports of one element line into the day; false after a message.
bool decode_line(const char *file, int number, const char *line, const line_head &h,
                 surfaways_day &d) {
  if (h.index < 0) return true;
  const int f = elements[h.index].field;
  d.has_line[f] = 1;
  d.line_of[f] = number;
  for (int k = 0; k < h.reports; k++) {
    int hhmm = 0, raw = 0;
    if (!read_report(line, k, &hhmm, &raw)) {
      raise_explained(
          "Error: report %d on line %d of the Surface Airways file %s does not hold an hour\n"
          "HHMM (0000 to 2400) and a whole value in its columns.\n",
          k + 1, number, file);
      return false;
    }
    double v = 0.0;
    if (!report_value(f, raw, &v)) continue;
    if (!report_in_range(f, raw, v)) {
      char text[16];
      std::snprintf(text, sizeof text, "%d", raw);
      hmet_value_error(file, number, elements[h.index].name, text);
      return false;
    }
    d.value[f][hhmm / 100] = v;
    d.present[f][hhmm / 100] = 1;
  }
  return true;
}

// The next line of the data: 1 a line with its head, 0 the data ended (end
// of file, a blank line or an element repeated), -1 after an error.
int next_data_line(guarded_file &file, hmet_station_memory &m, std::vector<char> &line,
                   line_head &h) {
  if (m.ended) return 0;
  const int r = read_hmet_line(file, line, m.line_number);
  if (r <= 0) {
    if (r == 0) m.ended = 1;
    return r;
  }
  if (blank_line(line.data())) {
    m.ended = 1;
    return 0;
  }
  if (!read_head(file.name, m.line_number, line.data(), h)) return -1;
  if (m.last_element[0] != '\0' && std::strncmp(h.element, m.last_element, 2) == 0) {
    m.ended = 1;
    return 0;
  }
  copy_text(m.last_element, h.element);
  return 1;
}

// Reads the lines of the next day; 1 a day, 0 none left, -1 after an error.
int load_day(guarded_file &file, hmet_station_memory &m) {
  std::vector<char> line(line_buffer_size);
  line_head h;
  int number = m.pending_line_number;
  if (number > 0) {
    copy_text(line.data(), line.size(), m.pending_line.c_str());
    m.pending_line_number = 0;
    if (!read_head(file.name, number, line.data(), h)) return -1;
  } else {
    const int r = next_data_line(file, m, line, h);
    if (r <= 0) return r;
    number = m.line_number;
  }
  surfaways_day &d = m.day;
  d = surfaways_day{};
  d.records_given = 0;
  d.year = h.year, d.month = h.month, d.day = h.day;
  d.first_line = number;
  if (!decode_line(file.name, number, line.data(), h, d)) return -1;
  int r = 0;
  while ((r = next_data_line(file, m, line, h)) == 1) {
    if (!same_date(h, d.year, d.month, d.day)) {
      m.pending_line = line.data();
      m.pending_line_number = m.line_number;
      break;
    }
    if (!decode_line(file.name, m.line_number, line.data(), h, d)) return -1;
  }
  return r < 0 ? -1 : 1;
}

void counts_error(const char *text) {
  raise_explained("There is an error in the Surface Airways hydrometeorology\n%s", text);
}

}  // namespace

bool scan_surfaways_lines(model_state &s, hmet_station_memory &m) {
  guarded_file &file = s.hmet_input_file;
  std::vector<char> line;
  int counts[std::size(elements)] = {};
  long lines = 0;
  char previous[3] = {};
  int r = 0;
  while ((r = read_hmet_line(file, line, m.line_number)) == 1) {
    const char *l = line.data();
    if (std::strlen(l) > static_cast<std::size_t>(max_line_length)) {
      raise_explained("Line too long in hmet_NCDC input file.  Program exiting\n");
      return false;
    }
    line_head h;
    const bool blank = blank_line(l);
    if (!blank && !read_head(file.name, m.line_number, l, h)) return false;
    if (blank || (previous[0] != '\0' && std::strncmp(h.element, previous, 2) == 0)) {
      if (!s.super_quiet) echo_printf("End of hmet_NCDC file encountered after %ld lines\n", lines);
      break;
    }
    copy_text(previous, h.element);
    lines++;
    if (h.index < 0) continue;
    counts[h.index]++;
    int hhmm = 0, raw = 0;
    for (int k = 0; k < h.reports; k++)
      if (read_report(l, k, &hhmm, &raw) && hhmm == 2400) m.surfaways_hour_offset = 1;
  }
  if (r < 0) return false;
  echo_printf("DRAD GRAD PRES RHUM TMPD TSKC WIND\n");
  echo_printf(" %d  %d  %d  %d  %d  %d  %d\n", counts[0], counts[1], counts[2], counts[3],
              counts[4], counts[5], counts[6]);
  const int tm = counts[4];
  if (counts[3] != tm) {
    counts_error(
        "data file.  There appears to be a different number of \n"
        "days of rel. humidity data than temperature data.  Rel. hum.\n"
        "data is required for each day.  Examine the file and supply\n"
        "the missing data.  Program terminating\n\n");
    return false;
  }
  if (counts[5] != tm) {
    counts_error(
        "data file.  There appear to be a different number of days\n"
        "of cloud cover data than temperature data.  Clouds data is\n"
        "required for each day.  Examine the file and supply the \n"
        "missing data.  Program terminating\n\n");
    return false;
  }
  if (counts[6] != tm) {
    counts_error(
        "data file.  There appear to be different number of days of "
        "wind data than temperature data.  Wind speed data is\n"
        "required for each day.  Examine the file and supply the \n"
        "missing data.  Program terminating\n\n");
    return false;
  }
  return true;
}

int next_surfaways_hour(guarded_file &file, hmet_station_memory &m, hmet_hour &h) {
  if (m.day.records_given >= 24) {
    const int r = load_day(file, m);
    if (r <= 0) return r;
  }
  surfaways_day &d = m.day;
  const int report_hour = d.records_given++ + m.surfaways_hour_offset;
  h = hmet_hour{};
  h.year = d.year, h.month = d.month, h.day = d.day, h.hour = report_hour;
  roll_hour_24(h.year, h.month, h.day, h.hour);
  for (int f = 0; f < hmet_field::count; f++) {
    const element_info *e = element_of(f);
    const bool radiation = f == hmet_field::direct_rad || f == hmet_field::global_rad;
    double v = d.value[f][report_hour];
    if (radiation && !d.has_line[f]) {
      v = 0.0;  // a day without the element's line had no radiation reported
    } else if (!hmet_last_valid(m.field[f], e->per_hour, report_hour,
                                d.present[f][report_hour] == 0, v, h.replaced)) {
      hmet_never_valid_error(file.name, d.has_line[f] ? d.line_of[f] : d.first_line, e->name);
      return -1;
    }
    h.value[f] = v;
  }
  h.value[hmet_field::direct_rad] /= 10.0;
  h.value[hmet_field::global_rad] /= 10.0;
  h.value[hmet_field::pressure] *= thousandths_inhg_to_mb;
  h.value[hmet_field::temperature] = (h.value[hmet_field::temperature] - 32.0) * f_to_c;
  h.value[hmet_field::wind] *= knots_to_ms;
  return 1;
}

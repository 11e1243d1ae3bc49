// Reader of the precipitation event file: one event block (EVENT, NRGAG,
// NRPDS, COORD cards and one dated line per period with gauge values or a
// radar grid file name) into the event members of the model state.
// Exports: read_precip_event.
#include "meteo/meteo.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <vector>

#include "meteo/hmet_internal.h"
#include "model/model_state.h"

namespace {

// find_event and find_counts each count from zero against this limit, so a file without the
// expected card is given up instead of being read to its end.
constexpr int word_search_limit = 10000;                 // words searched for a card
constexpr int max_event_gauges = 10000;                  // gauges of one event
constexpr long max_event_values = 20000000L;             // gauge x period values of one event
constexpr int max_event_lines = max_precip_periods - 2;  // RATES events add one period
constexpr int card_word_size = 6;                        // card words are cut after 5 characters
constexpr int count_word_size = 256;                     // the word after NRGAG
// Tables above this many values must fit in what is left of the file: a
// period line takes at least 10 bytes, a gage coordinate line 4 and each gage
// value 2 more. Smaller tables are left to the reading, which names the line
// where the file ends.
constexpr long checked_event_values = 65536L;
constexpr long min_period_bytes = 10, min_coord_bytes = 4, min_value_bytes = 2;

// As the kind of a word, none means it is not a data card; as the kind of an event, it means no
// period line has fixed it yet.
enum class data_kind { none, radar, gages, rates, accum };

// The next card word, at most 5 characters, lower-cased; false at the end of the file.
bool next_card_word(std::FILE *f, char *word) {
  // The width 5 has to stay one below card_word_size, which leaves room for the terminator. The
  // tail of a longer word stays in the stream and comes back as the next word.
  if (std::fscanf(f, "%5s", word) != 1) return false;
  for (char *p = word; *p != '\0'; p++) *p = static_cast<char>(std::tolower((unsigned char)*p));
  return true;
}

// Only the first four characters count, so "coor" accepts COORD. The card has to be given in lower
// case, as next_card_word lowers the file's words.
bool card_is(const char *word, const char *card) {
  return std::strncmp(word, card, 4) == 0;
}

data_kind kind_of(const char *word) {
  if (card_is(word, "rada")) return data_kind::radar;
  if (card_is(word, "gage")) return data_kind::gages;
  if (card_is(word, "rate")) return data_kind::rates;
  if (card_is(word, "accu")) return data_kind::accum;
  return data_kind::none;
}

// The rest of the current line, cut to the buffer; the line end is consumed.
void rest_of_line(std::FILE *f, char *out, int size) {
  int n = 0;
  int c;
  // Characters beyond the buffer are still read, only not stored, so the stream ends up at the
  // start of the next line however long this one is.
  while ((c = std::getc(f)) != EOF && c != '\n')
    if (n < size - 1) out[n++] = static_cast<char>(c);
  out[n] = '\0';
  if (n > 0 && out[n - 1] == '\r') out[n - 1] = '\0';
}

// Hour 24 passes as the end of a day. The year is not tested, and the day is tested against 31
// whatever the month.
bool valid_date(const date_record &d) {
  return d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= 31 && d.hour >= 0 &&
         d.hour <= 24 && d.minute >= 0 && d.minute <= 59;
}

// Year, month, day, hour and minute compared in that order.
bool earlier(const date_record &a, const date_record &b) {
  const int ka[] = {a.year, a.month, a.day, a.hour, a.minute};
  const int kb[] = {b.year, b.month, b.day, b.hour, b.minute};
  for (int i = 0; i < 5; i++)
    if (ka[i] != kb[i]) return ka[i] < kb[i];
  // Equal dates are not earlier, so read_period lets two successive lines carry the same time.
  return false;
}

// Line (from 1) of a byte position of the file, for messages; the stream's
// position is kept.
long line_at(std::FILE *f, long position) {
  const long kept = std::ftell(f);
  if (kept < 0 || position < 0 || std::fseek(f, 0, SEEK_SET) != 0) return 0;
  long line = 1;
  for (long i = 0; i < position; i++) {
    const int c = std::fgetc(f);
    if (c == EOF) break;
    if (c == '\n') line++;
  }
  std::fseek(f, kept, SEEK_SET);
  return line;
}

void data_error_head(const char *title) {
  echo_printf(
      "\nERROR:\n"
      "There is a data error in the precipitation file.  This error occurred in the\n"
      "EVENT titled:\n %s\n",
      title);
}

// Reads one event block from a single stream, so the methods have to run in the order of the
// cards: find_event, find_counts, size_tables, read_coords, read_period for each period,
// finish_radar_list. Each gives 1 to go on; any other result ends the event and, where it can be 0
// or -1, is handed to the caller of read_precip_event unchanged.
struct event_reader {
  model_state &s;
  std::FILE *f;
  guarded_file &file;
  char **names;                           // radar name table, or null
  char first_name[radar_name_size] = {};  // first radar file of the event
  char last_name[radar_name_size] = {};   // last radar file read
  std::vector<char> line;                 // rest of a radar line
  long record_at = -1;                    // file position of the period line being read

  int find_event();
  int find_counts();
  int size_tables();
  int read_coords();
  int read_period(int p, data_kind &kind);
  int read_gauge_values(int p, data_kind kind);
  int read_radar_name(int p);
  int finish_radar_list();
};

int event_reader::find_event() {
  char word[card_word_size];
  for (int i = 0; i < word_search_limit; i++) {
    // Running out of words here is the normal end of the event file, so nothing is reported.
    if (!next_card_word(f, word)) return 0;
    if (!card_is(word, "even")) continue;
    s.precip_event_cards++;
    rest_of_line(f, s.precip_event_title, precip_title_size);
    return 1;
  }
  raise_explained(
      "There is a problem with your rainfall input file.  TOLVA cannot\n"
      "find the first event card.  Check the format of the rainfall input for event %d\n"
      "file.\n\n",
      s.precip_event_cards);
  return 0;
}

// Takes the two cards in either order and skips other words between them. The search stops once
// both are known, which leaves the stream just behind the second one.
int event_reader::find_counts() {
  bool gauges_seen = false, periods_seen = false;
  char word[card_word_size];
  for (int i = 0; i < word_search_limit && !(gauges_seen && periods_seen); i++) {
    if (!next_card_word(f, word)) return -1;
    if (card_is(word, "nrga")) {
      char count[count_word_size];
      if (std::fscanf(f, "%255s", count) != 1) return -1;
      int n = 0;
      if (int_token(count, &n)) {
        s.num_gauges = n;
        gauges_seen = true;
      } else {
        for (char *p = count; *p != '\0'; p++)
          *p = static_cast<char>(std::tolower((unsigned char)*p));
        if (std::strstr(count, "files") != nullptr) {
          // The count -1 marks a radar file list. It steers size_tables and read_period until
          // finish_radar_list replaces it with one gauge.
          s.num_gauges = -1;
          gauges_seen = true;
        }
      }
    } else if (card_is(word, "nrpd")) {
      periods_seen = scan_numbers(f, &s.num_periods) == 1;
    }
  }
  if (gauges_seen && periods_seen) return 1;
  raise_explained(
      "\nThere is a problem with your rainfall input file.  TOLVA cannot\n"
      "find the NRPDS or NRGAG card for the event entitled:\n"
      "   %s\n\n"
      "Check the format of the rainfall input file.\n",
      s.precip_event_title);
  return 0;
}

// Checks both counts before anything is allocated from them, then makes the tables that the later
// methods fill without testing bounds again.
int event_reader::size_tables() {
  const char *title = s.precip_event_title;
  if (s.num_gauges == 0 || s.num_gauges < -1 || s.num_gauges > max_event_gauges) {
    raise_explained(
        "\nThe event entitled:\n   %s\ngives %d rain gages; TOLVA needs 1 to %d gages or a "
        "radar file list.\n",
        title, s.num_gauges, max_event_gauges);
    return 0;
  }
  // For a radar list the limit also protects the name table: finish_radar_list writes slot
  // num_periods, and the last slot is max_radar_periods.
  const int line_limit = s.num_gauges < 0 ? max_radar_periods : max_event_lines;
  if (s.num_periods < 1 || s.num_periods > line_limit) {
    raise_explained("\nThe event entitled:\n   %s\ngives %d periods; TOLVA needs 1 to %d.\n", title,
                    s.num_periods, line_limit);
    return 0;
  }
  // Gauges and periods count from 1, so both dimensions get one more element: 3 gauges and 10
  // periods make 4 x 11 = 44 values. A radar list gets the row of a single gauge.
  const int rows = (s.num_gauges > 0 ? s.num_gauges : 1) + 1;
  const long values = static_cast<long>(rows) * (s.num_periods + 1);
  if (values > checked_event_values) {
    const long gauges = s.num_gauges > 0 ? s.num_gauges : 0;
    // For 10000 gauges and 10 periods the table has 10001 x 11 = 110011 values, above the
    // threshold, and the file must still hold 100 + 40000 + 200000 = 240100 bytes. A negative
    // result of bytes_left skips the test.
    const long need = s.num_periods * min_period_bytes + gauges * min_coord_bytes +
                      gauges * s.num_periods * min_value_bytes;
    const long left = bytes_left(f);
    if (left >= 0 && need > left) {
      raise_explained(
          "\nThe event entitled:\n   %s\ngives %d rain gages and %d periods, more than the %ld "
          "bytes left in the rainfall input file can hold.\nCheck the NRGAG and NRPDS cards.\n",
          title, s.num_gauges, s.num_periods, left);
      return 0;
    }
  }
  // The size test stands first so that a table beyond the limit is not even requested.
  if (values > max_event_values ||
      !s.gauge_period_rates.resize_keep(rows, s.num_periods + 1, 0.0)) {
    raise_explained("\nThe event entitled:\n   %s\nholds more gage values than TOLVA can store.\n",
                    title);
    return 0;
  }
  // The number of gauges can change from event to event, so the coordinates of the previous one
  // are released and allocated anew. A radar list still needs element 1, which is set to zero
  // later.
  free_vector(&s.gauge_x);
  free_vector(&s.gauge_y);
  const int n = s.num_gauges > 0 ? s.num_gauges : 1;
  alloc_vector_named(&s.gauge_x, n, "gauge_x");
  alloc_vector_named(&s.gauge_y, n, "gauge_y");
  if (s.gauge_x == nullptr || s.gauge_y == nullptr) {
    raise_explained("\nNo memory for the gage coordinates of the event entitled:\n   %s\n", title);
    return 0;
  }
  return 1;
}

int event_reader::read_coords() {
  char word[card_word_size];
  char rest[precip_title_size];
  for (int g = 1; g <= s.num_gauges; g++) {
    if (!next_card_word(f, word)) return -1;
    // Staying 0 for any other card lets a missing COORD card and unreadable coordinates end in the
    // same message.
    int got = 0;
    if (card_is(word, "coor")) got = scan_numbers(f, &s.gauge_x[g], &s.gauge_y[g]);
    if (got != 2 || !std::isfinite(s.gauge_x[g]) || !std::isfinite(s.gauge_y[g])) {
      raise_explained(
          "\nCannot find gage coordinate card in rainfall input file for event entitled:\n"
          "       %s\n\n"
          "Check rainfall input file format.\n",
          s.precip_event_title);
      return 0;
    }
    // Text behind the two coordinates is dropped; otherwise its words would be taken for the next
    // card.
    rest_of_line(f, rest, precip_title_size);
  }
  return 1;
}

// Reads the card word and date of line p, then hands the rest of the line to the gauge or radar
// reader. The first line sets kind for the whole event; a later line may not name a different
// kind, though a word that names none is accepted then.
int event_reader::read_period(int p, data_kind &kind) {
  char word[card_word_size];
  date_record d;
  int *fields[] = {&d.year, &d.month, &d.day, &d.hour, &d.minute};
  // Skipping the space first makes record_at point at the card word itself, not at the end of the
  // line before, so that messages name the right line.
  skip_space(f);
  record_at = std::ftell(f);
  bool whole = next_card_word(f, word);
  // Reading stops at the first field that fails, and the message then shows the date as far as it
  // was filled.
  for (int i = 0; whole && i < 5; i++) whole = scan_numbers(f, fields[i]) == 1;
  if (!whole) {
    echo_printf("\n last year %d last month %d last day %d last hour %d last minute %d \n", d.year,
                d.month, d.day, d.hour, d.minute);
    return -1;
  }
  const data_kind named = kind_of(word);
  if (named != data_kind::none && kind != data_kind::none && named != kind) {
    raise_explained(
        "\nERROR:\n"
        "\nThere is a problem in the precipitation input file.\n"
        "More than one precipitation data card type has been specified.\n"
        "There may only be one of the following card types per event:\n\n"
        "     1) RADAR\n     2) GAGES\n     3) RATES\n\n"
        "Check the precipitation input file.  TOLVA exiting\n");
    return 0;
  }
  if (named == data_kind::none && kind == data_kind::none) {
    raise_explained(
        "\nERROR:\n"
        "\nThere is a problem in the precipitation input file.\n"
        "At least one precipitation data card type must be specified.\n"
        "There may only be one of the following card types per event:\n\n"
        "     1) RADAR\n     2) GAGES\n     3) RATES    4) ACCUM\n\n"
        "Check the precipitation input file.  TOLVA exiting\n");
    return 0;
  }
  // This happens once per event. The value 1 of precip_radar stands for RADAR lines as such;
  // finish_radar_list raises it to 2 for a file list.
  if (kind == data_kind::none) {
    kind = named;
    s.precip_radar = kind == data_kind::radar ? 1 : 0;
    s.precip_gages = kind == data_kind::gages;
    s.precip_rates = kind == data_kind::rates;
    s.precip_accum = kind == data_kind::accum;
    if (s.num_gauges < 0 && kind != data_kind::radar) {
      raise_explained("\nThe radar file list of the event entitled:\n   %s\nneeds RADAR lines.\n",
                      s.precip_event_title);
      return 0;
    }
  }
  // Two-digit years are taken as 19xx, so 98 becomes 1998 and 5 becomes 1905. This has to come
  // before the comparison with the previous line, whose year is stored already converted.
  if (d.year < 100) d.year += 1900;
  // For p = 1 this is slot 0, which holds no line of the event; the order test below therefore
  // starts at p = 2.
  const date_record &prev = s.period_dates[p - 1];
  if (!valid_date(d)) {
    data_error_head(s.precip_event_title);
    raise_explained("On line no. %ld, the date and time %ld/%ld/%ld %ld:%2.2ld is not valid.\n",
                    static_cast<long>(p), static_cast<long>(d.year), static_cast<long>(d.month),
                    static_cast<long>(d.day), static_cast<long>(d.hour),
                    static_cast<long>(d.minute));
    return 0;
  }
  if (p >= 2 && earlier(d, prev)) {
    data_error_head(s.precip_event_title);
    raise_explained(
        "On line no. %ld, the given time of the recorded data is:    %ld/%ld/%ld %ld:%2.2ld\n"
        "Which is earlier than the date/time on the previous line:  %ld/%ld/%ld %ld:%2.2ld\n"
        "This error in your precipitation input file must be corrected before TOLVA\n"
        "can continue.  Program exiting on error.\n\n",
        static_cast<long>(p), static_cast<long>(d.year), static_cast<long>(d.month),
        static_cast<long>(d.day), static_cast<long>(d.hour), static_cast<long>(d.minute),
        static_cast<long>(prev.year), static_cast<long>(prev.month), static_cast<long>(prev.day),
        static_cast<long>(prev.hour), static_cast<long>(prev.minute));
    return 0;
  }
  // The date is stored only after passing both tests, as the next line is compared with it.
  s.period_dates[p] = d;
  return s.num_gauges < 0 ? read_radar_name(p) : read_gauge_values(p, kind);
}

// Reads the values of period p for all gauges in turn. Line ends count as space, so the values may
// run over several lines. An unreadable value gives -1, a falling ACCUM value 0.
int event_reader::read_gauge_values(int p, data_kind kind) {
  for (int g = 1; g <= s.num_gauges; g++) {
    double v = 0.0;
    skip_space(f);
    // The position is noted before the read, which moves the stream, so that line_at can find the
    // line on which this value starts.
    const long at = std::ftell(f);
    char bad[token_size] = {};
    const int got = scan_real(f, &v, bad);
    if (got != 1 || !std::isfinite(v)) {
      echo_printf("\n ERROR: \n\n check out gage input for precip record %d\n look at gage %d \n",
                  p, g);
      const long line = line_at(f, at);
      // Comparing the two lines tells a short record from a bad word. With 3 gauges and only 2
      // values on the line, the read for g = 3 meets the card word of the next line, and the
      // message says that 2 of 3 values are there.
      const long record_line = line_at(f, record_at);
      if (got == 0)
        echo_printf("  The file %s ends before the value of gage %d of the record on line %ld;\n",
                    file.name, g, record_line);
      else if (line != record_line)
        echo_printf(
            "  File %s, line %ld: the record holds %d of its %d gage values (the next "
            "word, \"%s\" on line %ld, is not a number);\n",
            file.name, record_line, g - 1, s.num_gauges, got < 0 ? bad : "nan or inf", line);
      else
        echo_printf(
            "  File %s, line %ld: \"%s\" is not a number where the value of gage %d "
            "stands;\n",
            file.name, line, got < 0 ? bad : "nan or inf", g);
      echo_printf("  expected the date and then one value for each of the %d gages.\n",
                  s.num_gauges);
      return -1;
    }
    double *row = s.gauge_period_rates.row(g);
    // Accumulated depths may stay equal but not fall: 2.0 after 2.0 passes as a dry period, 1.5
    // after 2.0 is an error. Column 0 holds no reading, hence the start at p = 2.
    if (kind == data_kind::accum && p >= 2 && v < row[p - 1]) {
      data_error_head(s.precip_event_title);
      raise_explained(
          "On line no. %ld, the accumulated precip. for gage number %d is: %8.5lf mm\n"
          "Which is less than the accumulated precip. on the previous line: %8.5lf mm\n"
          "This error in your precipitation input file must be corrected before TOLVA\n"
          "can continue.  Accumulated precip is CUMULATIVE.  The values should increase\n"
          "monotonically.  Program exiting on error.\n\n",
          static_cast<long>(p), g, v, row[p - 1]);
      return 0;
    }
    row[p] = v;
  }
  return 1;
}

int event_reader::read_radar_name(int p) {
  // The buffer is made at the first radar line and serves the later ones too.
  if (line.empty()) line.resize(line_buffer_size);
  if (!read_line(line.data(), file, line_buffer_size)) return -1;
  char name[token_size];
  // The date has been consumed already, so the first word left on the line is the file name;
  // whatever follows it is ignored.
  if (!next_token(line.data(), name)) {
    raise_explained("\nNo radar file is named on line %d of the event entitled:\n   %s\n", p,
                    s.precip_event_title);
    return 0;
  }
  if (!copy_text(last_name, name)) {
    raise_explained(
        "\nThe radar file name on line %d of the event entitled:\n   %s\nis longer "
        "than %d characters:\n%s\n",
        p, s.precip_event_title, radar_name_size - 1, name);
    return 0;
  }
  // The name is kept apart because finish_radar_list reads the grid header from the first file,
  // and the name table may be null.
  if (p == 1) copy_text(first_name, last_name);
  // Periods count from 1 but name slots from 0: period 1 goes to slot 0.
  if (names != nullptr) copy_text(names[p - 1], radar_name_size, last_name);
  return 1;
}

// Turns the list into an event with one gauge at the origin. It has to run after the last
// read_period, which recognises the list by its negative gauge count.
int event_reader::finish_radar_list() {
  s.precip_radar = 2;
  s.num_gauges = 1;
  s.gauge_x[1] = s.gauge_y[1] = 0.0;
  // The last name is repeated one slot further: 5 periods fill slots 0 to 4, and slot 5 names the
  // fifth file again.
  if (names != nullptr) copy_text(names[s.num_periods], radar_name_size, last_name);
  if (read_radar_header(s.radar, first_name) < 0) {
    raise_explained("Error: unable to read radar header in file %s\n", first_name);
    return 0;
  }
  return 1;
}

}  // namespace

int read_precip_event(model_state &state, guarded_file &file, char **radar_filenames) {
  // The kind flags are cleared before the first return, so a call that reads no event leaves none
  // set from the event before.
  state.precip_radar = 0;
  state.precip_gages = state.precip_rates = state.precip_accum = 0;
  if (!file.is_open()) return 0;
  // The values follow the member order of event_reader; record_at is left to its default.
  event_reader reader{state, file.file, file, radar_filenames, {}, {}, {}};
  int result = reader.find_event();
  if (result != 1) return result;
  if ((result = reader.find_counts()) != 1) return result;
  if (!reader.size_tables()) return 0;
  if (state.num_gauges > 0) {
    if ((result = reader.read_coords()) != 1) return result;
  } else {
    state.gauge_x[1] = state.gauge_y[1] = 0.0;
  }
  // The kind outlives the single lines but starts afresh with each event, so two events of one
  // file may use different card types.
  data_kind kind = data_kind::none;
  for (int p = 1; p <= state.num_periods; p++)
    if ((result = reader.read_period(p, kind)) != 1) return result;
  if (state.num_gauges < 0 && !reader.finish_radar_list()) return 0;
  return 1;
}

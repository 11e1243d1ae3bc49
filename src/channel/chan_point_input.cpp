// Channel point sources: read_chan_point_input reads the head of the
// point-source file and the first values, read_chan_point_record one timed
// change, read_chan_point_step applies the timed changes when due, and
// setup_chan_point_input opens the file and makes the point arrays. A source
// on a lake link feeds the lake (the routing's lake bookkeeping).
#include "channel/channel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "model/model_state.h"

namespace {

// The budget covers a whole search section, not one card: count goes back to 0 before the numpt
// card, before the first point card and before nrpds, so all the point cards together draw on one
// 10000.
constexpr int word_limit = 10000;  // words searched for a card before giving up
constexpr int two_digit_year = 100;
constexpr int century = 1900;

enum word_result { word_found, word_eof, word_limit_reached };

// Reads words of at most 5 characters until one is `card`.
word_result find_card(std::FILE *f, const char *card, int &count) {
  // Five characters and the terminating null. %5s splits longer words, so "points" arrives as
  // "point" and then "s"; a card therefore also matches at the start of a longer word.
  char word[6];
  while (count < word_limit) {
    if (std::fscanf(f, "%5s", word) != 1) return word_eof;
    count++;
    // Cards match in either case. The cast to unsigned char is needed because tolower is undefined
    // for negative char values.
    for (char *p = word; *p; p++)
      *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    if (std::strcmp(word, card) == 0) return word_found;
  }
  return word_limit_reached;
}

void format_error(const char *what) {
  raise_explained("There is a problem with your channel source input file.  TOLVA cannot\n%s\n\n",
                  what);
}

void skip_line(std::FILE *f) {
  int c;
  while ((c = std::fgetc(f)) != EOF && c != '\n') {
  }
}

// Adds one source's discharge and concentrations to its node; concentrations
// of sources on one node mix by discharge.
bool add_source(std::FILE *f, int num_constituents, double *q, double **conc, int index,
                double discharge) {
  // Holds the discharge already on the node from earlier sources. With 2 at concentration 10 on
  // the node, a source of 1 at 40 gives (10 * 2 + 40 * 1) / 3 = 20.
  const double before = q[index];
  const double total = before + discharge;
  for (int c = 1; c <= num_constituents; c++) {
    double value = 0.0;
    if (scan_numbers(f, &value) != 1) return false;
    // The value is read even when there is no array to put it in, so that the file position stays
    // in step with the sources.
    if (conc == nullptr) continue;
    // A node with no total discharge takes the concentration as given, which avoids dividing by
    // zero.
    conc[c][index] = total != 0.0 ? (conc[c][index] * before + value * discharge) / total : value;
  }
  // Written only after the loop, because every constituent must be weighted with the same earlier
  // discharge.
  q[index] = total;
  return true;
}

// The "input" date line; 1 when read, -1 at the end of the file.
int read_date_line(std::FILE *f, int date[5]) {
  char word[6] = {};
  int v[5] = {};
  const int got =
      std::fscanf(f, "%5s", word) == 1 ? 1 + scan_numbers(f, &v[0], &v[1], &v[2], &v[3], &v[4]) : 0;
  // Six items make a full line: the word and five numbers. Anything less counts as the end of the
  // file, and the values read so far are printed.
  if (got != 6) {
    msg_printf("\n last year %d last month %d last day %d last hour %d last minute %d \n", v[0],
               v[1], v[2], v[3], v[4]);
    return -1;
  }
  for (char *p = word; *p; p++)
    *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  if (std::strcmp(word, "input") == 0) {
    for (int i = 0; i < 5; i++) date[i] = v[i];
    // A year below 100 is taken as 19xx: 98 becomes 1998 and 5 becomes 1905, while 100 and above
    // stay as written.
    if (date[0] < two_digit_year) date[0] += century;
  }
  return 1;
}

bool node_in_network(const channel_network &net, int node, int link) {
  // The link range is tested first because the link then indexes og_nx1.
  return link >= 1 && link <= net.links && node >= 1 && node <= net.og_nx1[link];
}

}  // namespace

// Gives 1 when the date of a first timed change is in `date`, 0 when no change follows, and -1
// when the file ends too early. Reported errors also return 0 or -1, so the caller must look at
// global_error before the result.
int read_chan_point_input(guarded_file &file, const channel_network &net, int num_constituents,
                          int &num_sources, int &num_records, double *q, double **conc, int date[5],
                          std::vector<int> &address) {
  std::FILE *f = file.file;
  if (f == nullptr || q == nullptr) return -1;
  int count = 0;
  const word_result head = find_card(f, "numpt", count);
  if (head == word_eof) return -1;
  if (head == word_limit_reached) {
    format_error("find the first card.  Check the format of your channel source file");
    return 0;
  }
  int n = 0;
  if (scan_numbers(f, &n) != 1 || n < 0) {
    if (std::feof(f)) return -1;
    format_error("read the number of point sources.  Check the format of your channel source file");
    return 0;
  }
  num_sources = n;
  // Entry 0 is a filler, so that source i, counted from 1, has its node at address[i].
  address.assign(1, 0);
  count = 0;
  for (int i = 1; i <= n; i++) {
    const word_result found = find_card(f, "point", count);
    if (found == word_eof) return -1;
    if (found == word_limit_reached) {
      format_error(
          "find the point source location card.  Check the format of your channel source file");
      return 0;
    }
    int node = 0, link = 0;
    double discharge = 0.0;
    if (scan_numbers(f, &node, &link, &discharge) != 3) return -1;
    if (!node_in_network(net, node, link)) {
      raise_explained(
          "Error: channel point source %d is at node %d of link %d, which is not a node of the "
          "channel network.\n",
          i, node, link);
      return 0;
    }
    // A structure holds no water: its inflow would be counted but never
    // delivered.
    if (net.ltype != nullptr && (net.ltype[link] & link_structure)) {
      raise_explained(
          "Error: channel point source %d is on structure link %d, which holds no water; put it "
          "on a node of the link upstream or downstream of the structure.\n",
          i, link);
      return 0;
    }
    // Flat position of the node, link by link: with a node_stride of 50, node 3 of link 2 is 3 + 2
    // * 50 = 103. Sources on the same node get the same index and are mixed there.
    const int index = node + link * net.node_stride;
    address.push_back(index);
    if (!add_source(f, num_constituents, q, conc, index, discharge)) return -1;
    skip_line(f);
  }
  count = 0;
  const word_result tail = find_card(f, "nrpds", count);
  // A file without this card is valid: the first values then hold with no timed changes.
  if (tail == word_eof) {
    num_records = 0;
    return 0;
  }
  if (tail == word_limit_reached) {
    format_error(
        "find the number of timed changes to your point inputs.  Check the format of your "
        "channel source file");
    return -1;
  }
  int m = 0;
  if (scan_numbers(f, &m) != 1) m = 0;
  num_records = m;
  if (m <= 0) return 0;
  return read_date_line(f, date);
}

// Expects records_read to count the record being read already. Gives 1 with the next date, 0 after
// the last record and -1 when values are missing.
int read_chan_point_record(guarded_file &file, int num_constituents, int num_sources,
                           int records_read, int num_records, double *q, double **conc, int date[5],
                           const std::vector<int> &address) {
  std::FILE *f = file.file;
  if (f == nullptr || q == nullptr) return -1;
  const int n = std::min(num_sources, static_cast<int>(address.size()) - 1);
  // Every source's values are replaced at once.
  for (int i = 1; i <= n; i++) q[address[i]] = 0.0;
  // The zeroing above must be complete before this loop, since sources sharing a node add up. It
  // also gives the old concentrations a weight of 0, so they drop out of the mix.
  for (int i = 1; i <= n; i++) {
    double discharge = 0.0;
    if (scan_numbers(f, &discharge) != 1) return -1;
    if (!add_source(f, num_constituents, q, conc, address[i], discharge)) return -1;
  }
  skip_line(f);
  if (records_read >= num_records) return 0;
  return read_date_line(f, date);
}

void read_chan_point_step(model_state &state) {
  if (!state.chan_point_on) return;
  // The test is for closeness, not for a time already passed, so a step has to land within
  // time_eps of the change.
  if (!(state.time_eps > std::fabs(state.next_point_time - state.sim_time))) return;
  state.point_records_read += 1;
  const int r =
      read_chan_point_record(state.chan_point_file, state.num_constituents, state.num_point_sources,
                             state.point_records_read, state.num_point_records, state.chan_point_q,
                             state.chan_point_conc, state.point_date, state.chan_point_address);
  if (r == 1) {
    const int *d = state.point_date;
    state.next_point_time = julian_date(d[0], d[1], d[2], d[3], d[4], 0.0);
  } else if (r == 0) {
    state.next_point_time = 0.0;
  } else {
    raise_explained(
        "Unexpected end of file in chan point input data file.\n"
        "Check the format of the data file.\nProgram terminated.");
  }
}

void setup_chan_point_input(model_state &state, const char *path) {
  if (path == nullptr || path[0] == '\0') return;
  if (!state.chan_point_file.open(path, "r")) {
    msg_printf("Can't open %s to read channel point source input file \n", path);
    msg_printf("There will be no point inputs to the channel file \n");
    return;
  }
  channel_network &net = state.chan;
  state.chan_point_on = 1;
  // Reached only once the file is open; a missing file leaves both switches untouched and the run
  // goes on without point inputs.
  net.chan_routing_active = 1;
  state.point_records_read = 0;
  state.next_point_time = 0.0;
  alloc_vector_named(&state.chan_point_q, net.network_size, "chan_point_q");
  if (state.num_constituents > 0)
    alloc_matrix_named(state.num_constituents, net.network_size, &state.chan_point_conc,
                       "chan_point_conc");
  if (state.chan_con_trans)
    alloc_vector_named(&state.chan_point_step_volume, net.network_size, "chan_point_step_volume");
  if (state.chan_point_q == nullptr) {
    raise_error(error_explained);
    report_error(global_error);
    return;
  }
  const int r =
      read_chan_point_input(state.chan_point_file, net, state.num_constituents,
                            state.num_point_sources, state.num_point_records, state.chan_point_q,
                            state.chan_point_conc, state.point_date, state.chan_point_address);
  // Must come before the tests of r, because a reported error can also give 0, the same value as a
  // file without timed changes.
  if (global_error.error_flag != 0) return;
  if (r == 1) {
    const int *d = state.point_date;
    state.next_point_time = julian_date(d[0], d[1], d[2], d[3], d[4], 0.0);
  } else if (r == -1) {
    raise_explained(
        "Unexpected end of file in chan point data file.\n"
        "Check the format of the data file.\nProgram terminated.");
  }
}

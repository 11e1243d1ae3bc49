// The regions of the explicit routing in which the threads scan, predict
// and correct together, meeting on their own barrier between the sweeps:
// predict_and_correct for one iteration, route_substeps for the sub-steps
// of a channel step, one after the other while they need nothing else.
#include "channel/route_sweeps.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <vector>

#include "channel/route_booking.h"
#include "channel/section_forms.h"

namespace {

template <class value_type>
void lower_to(std::atomic<value_type> &v, value_type x) {
  value_type seen = v.load(std::memory_order_relaxed);
  while (x < seen && !v.compare_exchange_weak(seen, x, std::memory_order_relaxed)) {
  }
}
template <class value_type>
void raise_to(std::atomic<value_type> &v, value_type x) {
  value_type seen = v.load(std::memory_order_relaxed);
  while (x > seen && !v.compare_exchange_weak(seen, x, std::memory_order_relaxed)) {
  }
}

// Sweeps of one region, in the order the threads take them.
enum region_sweep : int {
  sweep_scan,
  sweep_predict_q,
  sweep_predict,
  sweep_correct_q,
  sweep_lateral,
  sweep_correct,
  sweep_book_pairs,
  sweeps
};

}  // namespace

long tile_row_work(const channel_network &net, int lo, int hi, int k) {
  int first = lo, last = hi;
  row_links(net, k, first, last);
  if (first >= last) return 0;
  long work = last - first + row_call_work;
  for (int i = first; i < last; i++) {
    if (k > net.nx[i]) continue;
    if (k == net.nx[i])
      work += last_node_work;
    else if (k == 1)
      work += first_node_work;
  }
  return work;
}

long tile_start_work(const channel_network &net, int lo, int hi, int k) {
  int first = lo, last = hi;
  row_links(net, k, first, last);
  return k > 1 && first < last ? (last - first) / 2 : 0;
}

namespace {

// The rows of a band split into `high` tiles in order, none with more work
// than `most`, no tile starting on row `uncut` (the rows uncut - 1 and
// uncut go together): the first row of each tile into starts (high + 1
// entries, the last one past the rows; tiles the split leaves over are
// empty at the end); false when `most` is too little.
bool split_rows(const std::vector<long> &work, const std::vector<long> &start, int high, int uncut,
                long most, std::vector<int> &starts) {
  const int rows = static_cast<int>(work.size()) - 1;
  starts.assign(1, 1);
  long held = 0;
  for (int k = 1; k <= rows; k++) {
    if (k == uncut) {
      held += work[k];
      continue;
    }
    const long rows_taken = k + 1 == uncut ? work[k] + work[k + 1] : work[k];
    if (held + rows_taken > most && k > starts.back()) {
      if (held > most || static_cast<int>(starts.size()) == high) return false;
      starts.push_back(k);
      held = start[k];
    }
    held += work[k];
  }
  if (held > most) return false;
  starts.resize(static_cast<std::size_t>(high) + 1, rows + 1);
  return true;
}

// The least largest work of `high` tiles that a split in order of the rows
// allows, and that split into starts (split_rows).
void split_band(const std::vector<long> &work, const std::vector<long> &start, int high, int uncut,
                std::vector<int> &starts) {
  long all = 0, widest = 0;
  for (std::size_t k = 1; k < work.size(); k++) {
    all += work[k];
    widest = std::max(widest, work[k] + start[k]);
  }
  long least = 0, most = all + widest;
  while (least < most) {
    const long mid = least + (most - least) / 2;
    if (split_rows(work, start, high, uncut, mid, starts))
      most = mid;
    else
      least = mid + 1;
  }
  split_rows(work, start, high, uncut, most, starts);
}

// The model's work of each row of the band [lo, hi) and of a tile starting
// on it (tile_row_work, tile_start_work), for rows 1 to its last.
void band_costs(const channel_network &net, int lo, int hi, std::vector<long> &work,
                std::vector<long> &start) {
  const std::size_t size = static_cast<std::size_t>(block_rows(net, lo, hi)) + 1;
  work.assign(size, 0);
  start.assign(size, 0);
  for (std::size_t k = 1; k < size; k++) {
    work[k] = tile_row_work(net, lo, hi, static_cast<int>(k));
    start[k] = tile_start_work(net, lo, hi, static_cast<int>(k));
  }
}

// The outlet's last row when the band [lo, hi) holds the outlet (it stays
// with the row above it), else 0.
int uncut_row(const channel_network &net, int lo, int hi) {
  const int links = net.links;
  return links >= lo && links < hi && net.nx[links] >= 2 ? net.nx[links] : 0;
}

}  // namespace

void make_tiles(chan_route_state &w, const channel_network &net, int team, int parts) {
  const int tiles = team * parts;
  const int links = net.links;
  const int rows = block_rows(net, 1, links + 1);
  int bands = tiles;
  for (int b = 1; b <= tiles; b++)
    if (tiles % b == 0 &&
        static_cast<long>(rows) * b >= static_cast<long>(least_tile_rows) * tiles) {
      bands = b;
      break;
    }
  const int high = tiles / bands;
  const std::size_t sweep_edges = 4 * static_cast<std::size_t>(tiles);
  w.tile_edges.assign(sweep_edges * tile_sweeps, 0);
  std::vector<long> &work = w.row_costs;
  std::vector<long> &start = w.start_costs;
  std::vector<int> &starts = w.tile_first_rows;
  for (int b = 0; b < bands; b++) {
    int lo, hi;
    block_links(w, links, b, bands, lo, hi);
    band_costs(net, lo, hi, work, start);
    split_band(work, start, high, uncut_row(net, lo, hi), starts);
    for (int r = 0; r < high; r++) {
      int *const e = &w.tile_edges[4 * static_cast<std::size_t>(b * high + r)];
      e[0] = lo;
      e[1] = hi;
      e[2] = starts[r];
      e[3] = starts[r + 1];
    }
  }
  for (int s = 1; s < tile_sweeps; s++)
    std::copy_n(w.tile_edges.begin(), sweep_edges, w.tile_edges.begin() + s * sweep_edges);
  w.tiled_team = team;
  w.tiled_parts = parts;
  w.tile_seconds.assign(static_cast<std::size_t>(tiles) * tile_sweeps, 0.0);
  w.row_seconds.clear();
  w.tiles_timed_from = w.substep_count;
}

namespace {

// The tiles of one sweep (tile_edges from `edges`) split again by the
// times `took` of its tiles; `seconds` holds each row's time as the splits
// before found it. work and start come with the model's work of the band's
// rows (band_costs) and are left with the times in their place.
void retile_sweep(int tiles, int uncut, int *edges, const double *took, double *seconds,
                  std::vector<long> &work, std::vector<long> &start, std::vector<int> &starts) {
  const int rows = static_cast<int>(work.size()) - 1;
  for (int t = 0; t < tiles; t++) {
    const int *const e = edges + 4 * t;
    long model = t > 0 && e[2] < e[3] ? start[e[2]] : 0;
    for (int k = e[2]; k < e[3]; k++) model += work[k];
    if (model <= 0 || !(took[t] > 0.0)) continue;
    for (int k = e[2]; k < e[3]; k++) {
      const double row = took[t] * static_cast<double>(work[k]) / static_cast<double>(model);
      seconds[k] = seconds[k] > 0.0 ? (seconds[k] + row) * 0.5 : row;
    }
  }
  double all = 0.0;
  bool timed = true;  // every row with work has a time
  for (int k = 1; k <= rows; k++) {
    all += seconds[k];
    timed = timed && (work[k] == 0 || seconds[k] > 0.0);
  }
  if (!timed || !(all > 0.0)) return;
  // The rows in whole units of a billionth of the band's time, the start
  // of a tile at the rate of its row.
  for (int k = 1; k <= rows; k++) {
    if (work[k] == 0) continue;
    const double rate = seconds[k] / static_cast<double>(work[k]);
    start[k] = std::lround(static_cast<double>(start[k]) * rate / all * 1e9);
    work[k] = std::lround(seconds[k] / all * 1e9);
  }
  split_band(work, start, tiles, uncut, starts);
  for (int t = 0; t < tiles; t++) {
    edges[4 * t + 2] = starts[t];
    edges[4 * t + 3] = starts[t + 1];
  }
}

}  // namespace

void retile_by_times(chan_route_state &w, const channel_network &net) {
  const int tiles = w.tiled_team * w.tiled_parts;
  const std::size_t all_tiles = static_cast<std::size_t>(tiles) * tile_sweeps;
  if (w.tiled_team <= 1 || w.tile_seconds.size() != all_tiles) return;
  if (w.substep_count - w.tiles_timed_from < retile_substeps) return;
  const int lo = w.tile_edges[0], hi = w.tile_edges[1];
  for (std::size_t t = 1; t < all_tiles; t++)
    if (w.tile_edges[4 * t] != lo || w.tile_edges[4 * t + 1] != hi) return;
  std::vector<long> &work = w.row_costs;
  std::vector<long> &start = w.start_costs;
  const std::size_t size = static_cast<std::size_t>(block_rows(net, lo, hi)) + 1;
  std::vector<double> &seconds = w.row_seconds;
  if (seconds.size() != size * tile_sweeps) seconds.assign(size * tile_sweeps, 0.0);
  const int uncut = uncut_row(net, lo, hi);
  for (int s = 0; s < tile_sweeps; s++) {
    const std::size_t first = static_cast<std::size_t>(s) * tiles;
    band_costs(net, lo, hi, work, start);
    retile_sweep(tiles, uncut, &w.tile_edges[4 * first], &w.tile_seconds[first], &seconds[s * size],
                 work, start, w.tile_first_rows);
  }
  std::fill(w.tile_seconds.begin(), w.tile_seconds.end(), 0.0);
  w.tiles_timed_from = w.substep_count;
}

int tile_parts(const channel_network &net, int team) {
  if (team <= 1) return 1;
  const long rows = block_rows(net, 1, net.links + 1);
  return static_cast<int>(std::clamp(rows / (static_cast<long>(least_tile_rows) * team), 1L,
                                     static_cast<long>(most_tile_parts)));
}

namespace {

// The sub-step in which each tile of the predictor and of the corrector's
// discharges was last done, each on a line of its own, for a region whose
// sub-steps count from 1: a tile of the sweep after waits only for the
// tiles whose rows it reads.
struct tile_marks {
  struct alignas(64) mark {
    std::atomic<int> substep{0};
  };
  mark scanned[most_route_threads * most_tile_parts] = {};
  mark predicted[most_route_threads * most_tile_parts] = {};
  mark discharged[most_route_threads * most_tile_parts] = {};
  // The last sub-step that thread 0 closed (close_substep), counted as the
  // scans count them.
  mark closed;
};
constexpr int mark_spins = 1 << 12;  // pauses before a wait for a tile sleeps

// What the threads of a region that scans, predicts and corrects meet on.
// Each sweep gives every thread that takes tiles its share of the work
// (about the same each, by the time the sweep took in each tile) in one
// tile or a few (tile_parts). A thread takes the tiles of its own share first, then what
// is left of the others': a thread that the system holds back keeps only
// the tile it has. Every tile gives the same results whichever thread takes
// it. Where the region books the stream-aquifer pairs, thread 0 counts
// them (count_booked_pairs) while the others predict and correct, and meets
// them only before and after: those totals are one chain of additions in
// the pairs' order, which on a thread with tiles of its own would hold its
// whole tile up for every other thread in two of the four meetings.
struct meeting {
  route_barrier *barrier;           // every thread of the region
  route_barrier *tile_barrier;      // the threads that take tiles
  int team = 1;                     // threads that take tiles
  int counter = 0;                  // 1 when thread 0 counts the booked pairs instead
  int threads = 1;                  // threads of the region: team + counter
  int parts = 1;                    // tiles per thread's share
  const int *tiles = nullptr;       // chan_route_state::tile_edges
  double *seconds = nullptr;        // chan_route_state::tile_seconds
  tile_marks *marks = nullptr;      // where the corrector waits for its rows alone
  const char *last_rows = nullptr;  // chan_route_state::last_node_rows
  int rows = 0;                     // node rows of the network
  bool one_band = false;            // the tiles of every sweep lie in one band of all links
  bool no_releases = true;          // no lake release link: the network's discharges at the
                                    // start of a sub-step are all in qp_old
  // Tiles of each share taken, each count on a line of its own: every
  // thread of the region reads them all at the end of each sweep.
  struct alignas(64) share_count {
    std::atomic<int> n{0};
  };
  share_count taken[sweeps][most_route_threads] = {};
  std::atomic<double> largest{0.0};          // Courant number of the scan
  std::atomic<double> fastest{0.0};          // flat-surface rate of the scan, 1/s
  std::atomic<long> first_bad{LONG_MAX};     // first bad node of the scan
  std::atomic<long> predict_fail{LONG_MAX};  // first failing section of the predictor
  std::atomic<int> predict_exceeded{0};      // a break-point table ran out in the predictor
  std::atomic<double> change{0.0};           // the corrector's findings (corrector_result)
  std::atomic<double> lowest{HUGE_VAL};
  std::atomic<long> first_fail{LONG_MAX};
  std::atomic<int> exceeded{0};
  // The stream-aquifer exchange of the scan: its flags (1 losing, 2
  // gaining), its result as a rank (0 none, 1 losing nodes only, 2 a
  // gaining node) and whether chan_gw_exchange must take it again.
  std::atomic<int> exchange_flags{0};
  std::atomic<int> exchange_rank{0};
  std::atomic<int> exchange_trouble{0};
  // With `counting`, the region books the pairs; a thread counts them when
  // the region has room for it and two threads that take tiles.
  meeting(chan_route_state &w, const channel_network &net, route_barrier &b, route_barrier &tiled,
          bool counting)
      : barrier(&b), tile_barrier(&tiled) {
    counter = counting && w.scan_threads >= 3 ? 1 : 0;
    team = std::max(
        std::min({chan_link_threads(net), most_route_threads - counter, w.scan_threads - counter}),
        1);
    if (counter == 0) tile_barrier = barrier;
    threads = team + counter;
    if (w.tiled_team != team) make_tiles(w, net, team, tile_parts(net, team));
    parts = w.tiled_parts;
    tiles = w.tile_edges.data();
    seconds = w.tile_seconds.data();
    // Lakes can take a link's last nodes between channel steps.
    w.last_node_rows.assign(static_cast<std::size_t>(block_rows(net, 1, net.links + 1)) + 1, 0);
    for (int i = 1; i <= net.links; i++)
      if (net.nx[i] >= 1) w.last_node_rows[static_cast<std::size_t>(net.nx[i])] = 1;
    last_rows = w.last_node_rows.data();
    rows = static_cast<int>(w.last_node_rows.size()) - 1;
    one_band = true;
    for (std::size_t e = 0; e < w.tile_edges.size(); e += 4)
      one_band = one_band && tiles[e] == 1 && tiles[e + 1] == net.links + 1;
    for (int i = 1; i <= net.links; i++) no_releases = no_releases && !is_lake_release_link(net, i);
  }
  // Whether the tiles of a sub-step wait for the tiles of the sweep before
  // whose rows they read (tile_marks) rather than for every tile: not where
  // links step on their own (they read every discharge around them), nor
  // across several bands (their junctions join any two tiles).
  bool waits_for_rows(const chan_route_state &w) const {
    return waits_for_predictor() && !has_sub_cycled_links(w);
  }
  // Whether the tiles of the corrector's discharges wait only for the
  // predicted tiles whose rows they read: in one band, where the discharges
  // they give can be undone after a failed predictor (undo_discharges).
  bool waits_for_predictor() const { return marks != nullptr && one_band && no_releases; }
  // Inside the region: the counting thread (0 when the runtime gave the
  // region fewer threads than it asked for) and the threads that take tiles.
  int counters() const { return omp_get_num_threads() == threads ? counter : 0; }
  int tilers() const { return omp_get_num_threads() - counters(); }
  // Every tile untaken and every finding cleared, for a later sub-step.
  void clear() {
    for (auto &sweep : taken)
      for (int t = 0; t < team; t++) sweep[t].n.store(0, std::memory_order_relaxed);
    largest.store(0.0, std::memory_order_relaxed);
    fastest.store(0.0, std::memory_order_relaxed);
    first_bad.store(LONG_MAX, std::memory_order_relaxed);
    predict_fail.store(LONG_MAX, std::memory_order_relaxed);
    predict_exceeded.store(0, std::memory_order_relaxed);
    change.store(0.0, std::memory_order_relaxed);
    lowest.store(HUGE_VAL, std::memory_order_relaxed);
    first_fail.store(LONG_MAX, std::memory_order_relaxed);
    exceeded.store(0, std::memory_order_relaxed);
    exchange_flags.store(0, std::memory_order_relaxed);
    exchange_rank.store(0, std::memory_order_relaxed);
    exchange_trouble.store(0, std::memory_order_relaxed);
  }
  // Every tile of the predictor and the corrector untaken and their
  // findings cleared, for another iteration of the same sub-step.
  void clear_iteration() {
    for (const int s :
         {sweep_predict_q, sweep_predict, sweep_correct_q, sweep_lateral, sweep_correct})
      for (int t = 0; t < team; t++) taken[s][t].n.store(0, std::memory_order_relaxed);
    predict_fail.store(LONG_MAX, std::memory_order_relaxed);
    predict_exceeded.store(0, std::memory_order_relaxed);
    change.store(0.0, std::memory_order_relaxed);
    lowest.store(HUGE_VAL, std::memory_order_relaxed);
    first_fail.store(LONG_MAX, std::memory_order_relaxed);
    exceeded.store(0, std::memory_order_relaxed);
  }
  // The exchange's result code (chan_gw_exchange) from the threads' findings.
  int exchange_code() const {
    if (exchange_flags.load(std::memory_order_relaxed) == 0) return 0;
    const int rank = exchange_rank.load(std::memory_order_relaxed);
    return rank == 2 ? 1 : rank == 1 ? 2 : 0;
  }
};

// body(t) for every tile t that the calling thread takes in sweep s.
template <class body_type>
void take_shares(meeting &m, int s, const body_type &body) {
  const int me = std::max(omp_get_thread_num() - m.counters(), 0);
  for (int d = 0; d < m.team; d++) {
    const int owner = (me + d) % m.team;
    std::atomic<int> &next = m.taken[s][owner].n;
    // A share already taken is passed over without writing its line.
    if (next.load(std::memory_order_relaxed) >= m.parts) continue;
    for (int j = next.fetch_add(1, std::memory_order_relaxed); j < m.parts;
         j = next.fetch_add(1, std::memory_order_relaxed))
      body(owner * m.parts + j);
  }
}
// The tiles that sweep s takes (tile_sweep).
constexpr int tiles_of(int s) {
  switch (s) {
    case sweep_scan:
    case sweep_book_pairs:
      return tiles_scan;
    case sweep_predict:
      return tiles_predict;
    case sweep_correct:
      return tiles_correct;
    default:
      return tiles_discharge;
  }
}
struct no_wait {
  void operator()(const row_span &) const {}
};
// body(lo, hi, rows) for every tile (rows of the links [lo, hi)) that the
// calling thread takes in sweep s, after wait(rows), which the tile's time
// leaves out; with `done`, each tile, empty or not, is then marked done in
// sub-step `substep` there.
template <class body_type, class wait_type = no_wait>
void take_tiles(meeting &m, int s, const body_type &body, tile_marks::mark *done = nullptr,
                int substep = 0, const wait_type &wait = {}) {
  const int first = tiles_of(s) * m.team * m.parts;
  take_shares(m, s, [&m, &body, &wait, first, done, substep](int t) {
    const int *const e = m.tiles + 4 * (first + t);
    if (e[2] < e[3]) {
      const row_span rows{e[2], e[3]};
      wait(rows);
      // The tile is this thread's alone in the sweep, and the sweeps meet
      // in between, so its time is added without a lock.
      const auto begun = std::chrono::steady_clock::now();
      body(e[0], e[1], rows);
      m.seconds[first + t] +=
          std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    }
    if (done != nullptr) {
      done[t].substep.store(substep, std::memory_order_release);
      done[t].substep.notify_all();
    }
  });
}
// Waits until `mark` reaches `substep`.
void wait_for_mark(const tile_marks::mark &done, int substep) {
  const std::atomic<int> &mark = done.substep;
  for (int spin = 0; spin < mark_spins; spin++) {
    if (mark.load(std::memory_order_acquire) >= substep) return;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  for (int seen = mark.load(std::memory_order_acquire); seen < substep;
       seen = mark.load(std::memory_order_acquire))
    mark.wait(seen, std::memory_order_acquire);
}
// Waits until every tile of sweep s (one band) that holds one of the rows
// from to last is marked done in sub-step `substep`.
void wait_for_rows(const meeting &m, int s, const tile_marks::mark *done, int substep, int from,
                   int last) {
  const int tiles = m.team * m.parts;
  const int *const edges = m.tiles + 4 * tiles_of(s) * tiles;
  for (int t = 0; t < tiles; t++) {
    const int *const e = edges + 4 * t;
    if (e[2] >= e[3] || e[2] > last || e[3] <= from) continue;
    wait_for_mark(done[t], substep);
  }
}
// Whether one of the rows from to last holds the last node of a link.
bool holds_last_nodes(const meeting &m, int from, int last) {
  const int end = std::min(last, m.rows);
  for (int k = std::max(from, 1); k <= end; k++)
    if (m.last_rows[k] != 0) return true;
  return false;
}
// Waits until every tile of sweep s (one band) that holds the last node of
// a link is marked done in sub-step `substep`.
void wait_for_last_nodes(const meeting &m, int s, const tile_marks::mark *done, int substep) {
  const int tiles = m.team * m.parts;
  const int *const edges = m.tiles + 4 * tiles_of(s) * tiles;
  for (int t = 0; t < tiles; t++) {
    const int *const e = edges + 4 * t;
    if (e[2] < e[3] && holds_last_nodes(m, e[2], e[3] - 1))
      wait_for_rows(m, s, done, substep, e[2], e[2]);
  }
}

// body(lo, hi) for every block of whole links that the calling thread takes
// in sweep s: as many blocks as tiles, split by the links alone.
template <class body_type>
void take_links(meeting &m, const chan_route_state &w, int links, int s, const body_type &body) {
  take_shares(m, s, [&](int t) {
    int lo, hi;
    block_links(w, links, t, m.team * m.parts, lo, hi);
    body(lo, hi);
  });
}

// The corrector's continuity on the tiles the calling thread takes, each
// once the corrector's discharges of the rows it reads are done: the row
// above each of its rows, and where the tile holds the first nodes (they
// take the last nodes of the links above) every row that holds a last
// node. Those are also the tiles that read the sections of its rows, which
// it overwrites.
// With `predicted`, each waits for the whole predictor first, and a tile
// after a failed predictor does nothing.
template <class body_type>
void take_corrector_tiles(meeting &m, int substep, bool predicted, const body_type &body) {
  const tile_marks::mark *const done = m.marks->discharged;
  const auto correct = [&m, &body](int lo, int hi, const row_span &rows) {
    if (m.predict_fail.load(std::memory_order_relaxed) == LONG_MAX) body(lo, hi, rows);
  };
  take_tiles(
      m, sweep_correct, correct, nullptr, 0, [&m, done, substep, predicted](const row_span &rows) {
        if (predicted) wait_for_rows(m, sweep_predict, m.marks->predicted, substep, 1, INT_MAX);
        if (rows.first == 1) wait_for_last_nodes(m, sweep_correct_q, done, substep);
        wait_for_rows(m, sweep_correct_q, done, substep, std::max(rows.first - 1, 1), rows.end - 1);
      });
}

// The predictor's failure into the run's record; false after a reported one.
bool report_predictor(const meeting &m, channel_network &net) {
  if (m.predict_exceeded.load()) net.xsec_table_exceeded = 1;
  ex_section_report(m.predict_fail.load(), net.node_stride);
  return global_error.error_flag == 0 && global_error.code == 0;
}

// What the pairs booked, counted (count_booked_pairs) by the counting
// thread, or else by threads 0 and 1 of the region, each total in the
// pairs' order: `half` 1 and 2 the first and the second half of the pairs,
// one after the other, 0 all. The counting thread counts the volumes of
// pair_volume_counted when `counted` is set.
void count_pairs(const meeting &m, model_state &state, int half, bool counted = false) {
  const int me = omp_get_thread_num();
  if (m.counters() != 0) {
    if (me == 0) count_booked_pairs(state, 0, half, counted);
  } else if (omp_get_num_threads() == 1)
    count_booked_pairs(state, 0, half);
  else if (me < 2)
    count_booked_pairs(state, me + 1, half);
}

// The predictor, then, unless its sections failed, the corrector, on the
// blocks of links that the calling thread of a region takes; with
// `start_q`, the discharges of the start state first (otherwise the scan
// gave them, and the threads have met since). With `count`, the second half
// of the booked pairs is counted before the corrector (count_pairs), and
// `counted` set. `substep` counts the region's iterations from 1, or is 0
// where its tiles meet on the barrier alone. With `scanned`, the threads
// have not met since the scan of that sub-step (counted from 1), whose
// tiles mark it (tile_marks::scanned), nor since thread 0 closed the
// sub-step before it: each predicted tile waits for the scanned tiles that
// read or give its rows, and every thread for the close.
void predict_correct_links(const sweep_context &c, meeting &m, bool start_q,
                           model_state *count = nullptr, bool *counted = nullptr, int substep = 0,
                           int scanned = 0) {
  const chan_route_state &w = *c.a.w;
  const int links = c.a.net->links;
  if (scanned > 0) wait_for_mark(m.marks->closed, scanned - 1);
  if (start_q) {
    take_tiles(m, sweep_predict_q, [&c](int lo, int hi, const row_span &rows) {
      chan_discharge_rows(*c.st, c.predicted.q, lo, hi, rows);
    });
    // Node 1 takes the discharges of the links above, which other threads give.
    m.tile_barrier->wait(m.tilers());
  }
  const int tiler = omp_get_thread_num() - m.counters();
  // The links that step on their own read the discharges of the start
  // state around them, and the predictor reads theirs.
  if (has_sub_cycled_links(w)) {
    sub_cycle_links(c, false, tiler, m.tilers());
    m.tile_barrier->wait(m.tilers());
  }
  const bool marked = substep > 0 && m.waits_for_rows(w);
  const bool predicted = substep > 0 && m.waits_for_predictor();
  int over = 0;
  take_tiles(
      m, sweep_predict,
      [&](int lo, int hi, const row_span &rows) {
        long fail = LONG_MAX;
        predict_links(c, lo, hi, fail, over, rows);
        if (fail != LONG_MAX) lower_to(m.predict_fail, fail);
      },
      predicted ? m.marks->predicted : nullptr, substep,
      [&m, scanned](const row_span &rows) {
        if (scanned == 0) return;
        // The scan of a tile reads the row above it and the row below; its
        // last nodes read the first nodes of the links below, and its first
        // nodes the last nodes of the links above.
        const tile_marks::mark *const done = m.marks->scanned;
        if (rows.first == 1) wait_for_last_nodes(m, sweep_scan, done, scanned);
        if (holds_last_nodes(m, rows.first, rows.end - 1))
          wait_for_rows(m, sweep_scan, done, scanned, 1, 1);
        wait_for_rows(m, sweep_scan, done, scanned, std::max(rows.first - 1, 1), rows.end);
      });
  if (over) m.predict_exceeded.store(1, std::memory_order_relaxed);
  // The corrector's discharges read the predicted sections of the links
  // above and below (the rows of the tile and the one below it, and the
  // first nodes of the links below); a failed predictor stops every thread
  // here, or before the corrector.
  if (!predicted) {
    m.tile_barrier->wait(m.tilers());
    if (m.predict_fail.load(std::memory_order_relaxed) != LONG_MAX) return;
  }
  tile_marks::mark *const done = marked ? m.marks->discharged : nullptr;
  take_tiles(
      m, sweep_correct_q,
      [&c](int lo, int hi, const row_span &rows) { correct_discharges(c, lo, hi, rows); }, done,
      substep,
      [&m, predicted, substep](const row_span &rows) {
        if (!predicted) return;
        // A link's last node takes the first node of the link below.
        if (holds_last_nodes(m, rows.first, rows.end - 1))
          wait_for_rows(m, sweep_predict, m.marks->predicted, substep, 1, 1);
        wait_for_rows(m, sweep_predict, m.marks->predicted, substep, rows.first, rows.end);
      });
  // The lateral sums are read once the sub-step is done.
  take_links(m, w, links, sweep_lateral, [&c](int lo, int hi) { lateral_link_sums(c, lo, hi); });
  // The continuity reads the averaged discharges of the rows and links above.
  if (!marked) {
    m.tile_barrier->wait(m.tilers());
    if (predicted && m.predict_fail.load(std::memory_order_relaxed) != LONG_MAX) return;
  }
  if (count != nullptr) {
    count_pairs(m, *count, 2);
    *counted = true;
  }
  if (has_sub_cycled_links(w)) {
    sub_cycle_links(c, true, tiler, m.tilers());
    m.tile_barrier->wait(m.tilers());
  }
  corrector_result r;
  r.lowest = HUGE_VAL;
  const auto correct = [&](int lo, int hi, const row_span &rows) {
    correct_links(c, lo, hi, r, rows);
  };
  if (marked)
    take_corrector_tiles(m, substep, predicted, correct);
  else
    take_tiles(m, sweep_correct, correct);
  raise_to(m.change, r.change);
  lower_to(m.lowest, r.lowest);
  lower_to(m.first_fail, r.first_fail);
  if (r.exceeded) m.exceeded.store(1, std::memory_order_relaxed);
}

// What the threads of the corrector found, once they are done.
corrector_result corrector_of(const meeting &m) {
  corrector_result r;
  r.change = m.change.load();
  r.lowest = m.lowest.load();
  r.first_fail = m.first_fail.load();
  r.exceeded = m.exceeded.load();
  return r;
}

// The stream-aquifer exchange of the nodes of the rows `rows` of the links
// [lo, hi), each node from its grid-stream pairs, into `found`; with
// `booked`, the pairs of each row are booked for the sub-step of that many
// seconds before (book_row_pairs) first. Without `exchange` they are only
// booked.
void exchange_tile(model_state &state, int lo, int hi, const row_span &rows, double booked,
                   bool exchange, gw_node_findings &found) {
  const int end = rows.last(block_rows(state.chan, lo, hi));
  for (int k = rows.first; k <= end; k++) {
    if (booked > 0.0) book_row_pairs(state, k, lo, hi, booked);
    if (exchange) chan_gw_plan_row(state, k, lo, hi, found);
  }
}

// What the exchange of one thread found, into the meeting.
void meet_exchange(meeting &m, const gw_node_findings &found) {
  const int flags = (found.losing ? 1 : 0) | (found.gaining ? 2 : 0);
  if (flags != 0) m.exchange_flags.fetch_or(flags, std::memory_order_relaxed);
  const int rank = found.code == 1 ? 2 : found.code == 2 ? 1 : 0;
  raise_to(m.exchange_rank, rank);
  if (found.trouble) m.exchange_trouble.store(1, std::memory_order_relaxed);
}

// The scan of the sub-step's start with the discharges of the start state,
// which need only the nodes of the block and the first node below it, and
// no scan moves those. With `exchange` (the run's state), each tile takes
// the stream-aquifer exchange of its nodes first, so the start it keeps
// holds the new rates, and the outlet's discharge under an imposed stage
// reads them (the outlet's last two rows share a tile); before that, with
// `booked`, it books its nodes' pairs for the sub-step of that many seconds
// just taken, from the rates of that sub-step's start.
void scan_and_start_q(const sweep_context &c, meeting &m, double h, model_state *exchange,
                      double booked, tile_marks::mark *done = nullptr, int substep = 0) {
  scan_result scan;
  gw_node_findings found;
  // A thread that goes on down the rows of the tile it scanned last keeps
  // what that tile passed on (a share's tiles follow one another).
  int last_lo = 0, last_hi = 0, last_end = 0;
  take_tiles(
      m, sweep_scan,
      [&](int lo, int hi, const row_span &rows) {
        const bool carried = lo == last_lo && hi == last_hi && rows.first == last_end;
        if (exchange != nullptr) exchange_tile(*exchange, lo, hi, rows, booked, true, found);
        scan_links(c.a, lo, hi, h, true, c.predicted.q, scan, rows, carried);
        chan_outlet_discharge(*c.st, c.predicted.q, lo, hi, rows);
        last_lo = lo;
        last_hi = hi;
        last_end = rows.end;
      },
      done, substep);
  raise_to(m.largest, scan.largest);
  raise_to(m.fastest, scan.fastest);
  lower_to(m.first_bad, scan.first_bad);
  if (exchange != nullptr) meet_exchange(m, found);
}

// The stream-aquifer pairs of the last plain sub-step of a channel step, of
// h seconds, booked node by node, tile by tile.
void book_pairs(model_state &state, meeting &m, double h) {
  gw_node_findings unused;
  take_tiles(m, sweep_book_pairs, [&](int lo, int hi, const row_span &rows) {
    exchange_tile(state, lo, hi, rows, h, false, unused);
  });
}

// Whether the sub-step just iterated is done with its first iteration:
// nothing to report, no area to undo and no second iteration to run.
bool plain_substep(const meeting &m, int limit) {
  if (global_error.error_flag != 0 || global_error.code != 0) return false;
  if (m.predict_fail.load() != LONG_MAX || m.first_fail.load() != LONG_MAX) return false;
  if (m.lowest.load() < route_negative_area) return false;
  return limit == 1 || m.change.load() <= route_change_limit;
}

// The end of a plain sub-step, on one thread: what the attempt keeps and
// books, as ex_flow_route does it.
void close_substep(model_state &state, const meeting &m, double h, double remaining,
                   route_outputs &out, bool pairs_booked) {
  keep_substep_start(state);
  if (m.predict_exceeded.load() || m.exceeded.load()) state.chan.xsec_table_exceeded = 1;
  end_substep(state, h, remaining, out, pairs_booked);
}

// What the threads of route_substeps share. The sub-steps take the three
// meetings in turn, so that the findings of one sub-step can be cleared
// while the next one is under way.
constexpr int substep_meetings = 3;
struct substep_team {
  model_state *st;
  substep_walk *walk;
  route_outputs *out;
  meeting *m[substep_meetings];
  // Thread 0 books the end of a sub-step while the others scan the next:
  // nothing the booking reads or writes is touched by the scan, unless it
  // moves water to lakes or the overland cells.
  bool overlap = false;
  // Whether the predictor and the corrector of a sub-step after the first
  // may go ahead on the sub-step the scan would keep, before the threads
  // meet (go_ahead).
  bool ahead = false;
  int last = 0;           // the meeting of the sub-step the region left
  bool finished = false;  // the channel step is done
  bool restore = false;   // the region left a sub-step that went ahead: its start comes back
};

// The network's discharges back to the sub-step's start (qp_old, which the
// scan kept for every node the corrector's discharges average), after a
// predictor that failed while some tiles of those discharges went ahead.
void undo_discharges(model_state &state) {
  channel_network &net = state.chan;
  const chan_route_state &w = state.chan_route;
  for (int i = 1; i <= net.links; i++)
    if (has_flow_nodes(net, i))
      for (int k = 1; k <= net.nx[i]; k++) net.qp[k][i] = w.qp_old[k][i];
}

// The network as the scan of a sub-step left it (its start, kept by the
// scan, and the sections the corrector before gave those areas), after a
// predictor and corrector that went ahead on a sub-step the region did not
// take.
void restore_scanned_start(model_state &state) {
  channel_network &net = state.chan;
  const chan_route_state &w = state.chan_route;
  double **const qriv = route_arrays_of(state).qriv;
  for (int i = 1; i <= net.links; i++) {
    if (!has_flow_nodes(net, i)) continue;
    for (int k = 1; k <= net.nx[i]; k++) {
      if (is_routed_link(net.ltype[i])) net.area[k][i] = w.area_start[k][i];
      net.qp[k][i] = w.qp_old[k][i];
      if (qriv != nullptr) qriv[k][i] = w.qriv_old[k][i];
    }
  }
  const int rows = block_rows(net, 1, net.links + 1);
  int first = 1, last = net.links + 1, exceeded = 0;
  for (int k = 1; k <= rows; k++) {
    row_links(net, k, first, last);
    convert_section_row(net, net.area, k, first, last, exceeded, w.side_root);
  }
}

// Whether the close of a plain sub-step can go on beside the next scan.
bool close_overlaps(const model_state &state) {
  return !state.lakes_on && !state.chan_route.overbank_active;
}

// The sub-steps of a channel step on the calling thread of the region.
// Every thread keeps the same h and remaining from the shared findings and
// decides from them alone whether the next sub-step follows; thread 0
// closes each sub-step, beside the next scan or between two barriers.
void walk_substeps(sweep_context c, substep_team &t) {
  const bool lead = omp_get_thread_num() == 0;
  // The scan's per-link values of this thread alone.
  double **const own = c.a.w->thread_scan + 3 * omp_get_thread_num();
  c.a.carry = own[0];
  c.a.floor = own[1];
  c.a.courant = own[2];
  double h = t.walk->h;
  double remaining = t.walk->remaining;
  model_state *const exchange = t.walk->exchange ? t.st : nullptr;
  // The sub-step whose stream-aquifer pairs the next scan books, s.
  double booked = 0.0;
  // The counting thread takes no tiles: a share it took would send its
  // owner to the share of another, and the rows of every sweep after it
  // would lie in the cache of another thread. It counts the pairs that a
  // scan booked in two halves: the first while the others predict and
  // correct, the second while they scan the next sub-step and book its
  // pairs into the other copy of the volumes.
  const bool lagging = t.m[0]->counters() != 0;
  const bool counter = lead && lagging;
  bool pending = false;  // the second half is still to count
  const auto count_pending = [&] {
    if (!pending) return;
    count_booked_pairs(*t.st, 0, 2, true);
    pending = false;
  };
  int substep = 0;  // the region's scans
  int pass = 0;     // its iterations of the predictor and the corrector
  tile_marks &marks = *t.m[0]->marks;
  bool kept = false;  // the sub-step before kept the length of the one before it
  for (int turn = 0;; turn = (turn + 1) % substep_meetings) {
    meeting &m = *t.m[turn];
    substep++;
    // Every thread has read the findings of the sub-step that last took
    // the next one's meeting: they met after it.
    if (lead) t.m[(turn + 1) % substep_meetings]->clear();
    // A scan that finds no node to shorten the sub-step keeps h: the
    // predictor and the corrector go ahead with it, each tile once the
    // scanned tiles around its rows are done, and the threads meet once,
    // after the corrector. A scan that shortens it has them go again. The
    // sub-steps that shorten come in long runs (a pool whose flat-surface
    // rate grows), so only a sub-step after one that kept its length goes
    // ahead.
    double ahead_step = h, ahead_left = remaining;
    const bool ahead = t.ahead && kept && take_substep(ahead_step, ahead_left);
    if (!counter) scan_and_start_q(c, m, h, exchange, booked, marks.scanned, substep);
    // Every thread takes the same sub-step from what all of them found, and
    // the predictor reads the discharges that all of them gave.
    if (!ahead) m.barrier->wait();
    // The booked pairs' totals, in the pairs' order: the first half while
    // the others predict, the second while they correct, or on the counting
    // thread as above. No thread books pairs until the next scan.
    const bool counting = booked > 0.0;
    if (counting && ahead && (counter || !lagging))
      wait_for_rows(m, sweep_scan, marks.scanned, substep, 1, INT_MAX);
    if (counting && counter) {
      std::swap(t.st->chan_route.pair_volume, t.st->chan_route.pair_volume_counted);
      count_booked_pairs(*t.st, 0, 1, true);
      pending = true;
    } else if (counting && !lagging) {
      count_pairs(m, *t.st, 1);
    }
    bool counted = !counting || lagging;
    booked = 0.0;
    if (ahead && !counter) {
      c.predicted.h = c.corrected.h = ahead_step;
      predict_correct_links(c, m, false, counting ? t.st : nullptr, &counted, ++pass, substep);
    }
    if (ahead) {
      if (!counted) count_pairs(m, *t.st, 2);
      counted = true;
      m.barrier->wait();
    }
    double step =
        substep_after_scan(h, m.largest.load(std::memory_order_relaxed),
                           m.fastest.load(std::memory_order_relaxed), t.walk->courant_limit);
    double left = remaining;
    // An exchange to take again leaves the region before the sub-step.
    const bool exchanged =
        exchange == nullptr || m.exchange_trouble.load(std::memory_order_relaxed) == 0;
    if (lead && exchange != nullptr && exchanged) t.walk->exchange_code = m.exchange_code();
    const bool taken = m.first_bad.load(std::memory_order_relaxed) == LONG_MAX && exchanged &&
                       take_substep(step, left);
    const bool again = ahead && taken && (step != ahead_step || left != ahead_left);
    kept = taken && step == h;
    if (again) {
      // The iteration again with the sub-step the scan gave, from the same
      // start; every thread is past the one that went ahead.
      if (lead) m.clear_iteration();
      m.barrier->wait();
    }
    if (taken && !counter && (!ahead || again)) {
      c.predicted.h = c.corrected.h = step;
      predict_correct_links(c, m, false, counting && !ahead ? t.st : nullptr, &counted, ++pass);
    }
    if (!ahead || again) {
      if (!counted) count_pairs(m, *t.st, 2);
      m.barrier->wait();
    }
    if (lead && ahead) {
      t.restore = !taken;
      t.st->chan_route.ahead_substeps += 1;
      if (again) t.st->chan_route.repeated_substeps += 1;
    }
    const bool plain = taken && plain_substep(m, t.walk->limit);
    const bool go_on = plain && left > chan_wet_eps;
    // The next scan books the pairs of a sub-step that the region goes on
    // from; the last one books them here.
    if (plain && exchange != nullptr && go_on) booked = step;
    if (plain && exchange != nullptr && !go_on) {
      if (!counter) book_pairs(*exchange, m, step);
      if (counter) count_pending();
      m.barrier->wait();
      count_pairs(m, *t.st, 0);
    }
    if (lead) {
      if (plain) close_substep(*t.st, m, step, left, *t.out, exchange != nullptr);
      marks.closed.substep.store(substep, std::memory_order_release);
      marks.closed.substep.notify_all();
      if (!go_on) {
        t.last = turn;
        t.finished = plain;
        if (!plain) {
          t.walk->h = h;
          t.walk->remaining = remaining;
        }
      }
    }
    if (!go_on) {
      if (counter) count_pending();
      return;
    }
    if (!t.overlap) m.barrier->wait();
    if (counter) count_pending();
    h = step;
    remaining = left;
    c.a.first = 0;
  }
}

}  // namespace

int route_substeps(model_state &state, substep_walk &walk, first_iteration &f, route_outputs &out) {
  retile_by_times(state.chan_route, state.chan);
  const sweep_context c = sweep_context_of(state, walk.h);
  route_barrier barrier, tile_barrier;
  meeting one(state.chan_route, state.chan, barrier, tile_barrier, walk.exchange);
  meeting two(state.chan_route, state.chan, barrier, tile_barrier, walk.exchange);
  meeting three(state.chan_route, state.chan, barrier, tile_barrier, walk.exchange);
  tile_marks marks;
  one.marks = two.marks = three.marks = &marks;
  substep_team t{&state, &walk, &out, {&one, &two, &three}};
  t.overlap = close_overlaps(state);
  t.ahead = t.overlap && one.waits_for_rows(state.chan_route);
  if (walk.exchange) open_pair_booking(state);
#pragma omp parallel default(none) shared(t) firstprivate(c) num_threads(one.threads)
  walk_substeps(c, t);
  if (walk.exchange) close_pair_booking(state);
  if (t.finished) return 1;
  // The sub-step the region left, as ex_flow_route goes on with it.
  const meeting &m = *t.m[t.last];
  if (t.restore)
    restore_scanned_start(state);
  else if (m.predict_fail.load() != LONG_MAX && m.waits_for_predictor())
    undo_discharges(state);
  f = first_iteration{};
  f.cmax = m.largest.load();
  f.rmax = m.fastest.load();
  if (!scan_report(state.chan, m.first_bad.load())) return -1;
  if (walk.exchange && m.exchange_trouble.load() != 0) return 0;
  double step = substep_after_scan(walk.h, f.cmax, f.rmax, walk.courant_limit);
  double left = walk.remaining;
  if (!take_substep(step, left)) return 0;
  f.done = true;
  f.predict_fail = m.predict_fail.load();
  f.predict_exceeded = m.predict_exceeded.load();
  f.r = corrector_of(m);
  return 0;
}

bool predict_and_correct(model_state &state, double h, corrector_result &r) {
  const sweep_context c = sweep_context_of(state, h);
  route_barrier barrier;
  meeting m(state.chan_route, state.chan, barrier, barrier, false);
#pragma omp parallel default(none) shared(c, m) num_threads(m.threads)
  predict_correct_links(c, m, true);
  if (!report_predictor(m, *c.a.net)) return false;
  r = corrector_of(m);
  return true;
}

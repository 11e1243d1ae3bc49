// The group driver of the groundwater line relaxation: gw_lsor_sweeps and
// plan_tiles. A group's passes are shared into tiles of lines, one a thread,
// each carried down its tile in a wavefront (gw_lsor.cpp forms and relaxes
// the lines); the groups of a call, and the Picard iterations it may take in
// turn, run in one parallel region, where a tile that has finished a group
// begins the next group or iteration ahead of the decision on it and keeps
// or undoes what it did to the bit.
#include "soil/groundwater_solver.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <thread>

#include "soil/gw_lsor_lines.h"

namespace gw_detail {

namespace {

// A group's passes are shared into tiles of lines, one per thread. Tile b
// holds lines first[b]..first[b + 1] - 1 at half-pass 0 and every line one
// further down at each half-pass after (the first tile from the first line
// on, the last to the last line). Line k at half-pass h needs lines k - 1 and
// k + 1 at half-pass h - 1 and its own head of half-pass h - 2, so the lines
// with the same k + 2h need none of each other and a tile takes them
// together, in a wavefront that reuses its lines while they are in the
// cache. Across its lower edge a tile reads heads that the tile below wrote
// at a smaller k + 2h and overwrites heads that the tile below read at a
// smaller k + 2h, and the tile below needs nothing of the tile above: so a
// tile takes step t = k + 2h once the tile below has finished t - 1, and the
// tiles run side by side, one waiting for the other only where that one has
// fallen a tile's length behind.

// How far each tile's wavefront has come: the last t it finished, stamped
// with the group of the call it belongs to (later groups stamp higher).
struct alignas(64) tile_progress {
  std::atomic<long long> done;
};
inline long long stamp(int group, int t) {
  return (static_cast<long long>(group) << 32) + t + 1;
}
constexpr long long not_begun = std::numeric_limits<long long>::min();

inline void spin_pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Waits until the tile has finished the step stamped `need`; adds the seconds
// it waited to `waited`.
inline void wait_for(const tile_progress &p, long long need, double &waited) {
  if (p.done.load(std::memory_order_acquire) >= need) return;
  const double from = omp_get_wtime();
  for (int spins = 0; p.done.load(std::memory_order_acquire) < need; ++spins) {
    if (spins < 4096)
      spin_pause();
    else
      std::this_thread::yield();
  }
  waited += omp_get_wtime() - from;
}

// A tile of one group in the group's own order of lines: wavefront
// coordinate q is line q when the group takes the lines in ascending order,
// line lines + 1 - q when descending. The tile holds q = A..Z at half-pass 0
// (the first tile from q = 1 on, the last to q = lines) and one q further at
// each half-pass; it waits for `next`, the tile that follows it.
struct tile_shape {
  int A, Z;
  bool first, last;
  bool up;
  int group;  // of the call
  const tile_progress *next;
  tile_progress *mine;
};

inline int line_of(const lsor_view &v, const tile_shape &ts, int q) {
  return ts.up ? v.lines + 1 - q : q;
}

// Last wavefront step of the tile in a group of H half-passes.
inline int last_step(const lsor_view &v, const tile_shape &ts, int H) {
  return (ts.last ? v.lines : ts.Z + H - 1) + 2 * (H - 1);
}

// The highest half-pass the tile takes at step t, whatever the group's length.
inline int top_half(const tile_shape &ts, int t) {
  return ts.first ? (t - 1) / 2 : (t - ts.A) / 3;
}

// Wavefront step t of tile `ts` in a group of H half-passes: lines with the
// same q + 2h, which need none of each other. The first group of a call also
// forms the transmissivities of the line after the one whose equations it
// forms, up to the line above the next tile's first (its lines ascending).
void tile_step(const lsor_view &v, line_store &w, const tile_shape &ts, int H, int t,
               bool transmissivities, line_batch &batch, group_record &rec, double &waited) {
  const int L = v.lines;
  const int A = ts.A, Z = ts.Z;
  // From the line before the next tile's first on, the next tile's values.
  if (!ts.last && t >= Z - 1) wait_for(*ts.next, stamp(ts.group, std::max(t - 1, Z)), waited);
  if (transmissivities && t + 1 > A && t + 1 <= (ts.last ? L : Z - 1))
    line_transmissivity(v, line_of(v, ts, t + 1));
  if (t <= Z || ts.last) {
    if (t <= L) form_once(v, w, line_of(v, ts, t), ts.up);
  } else if ((t - Z) % 3 == 0 && (t - Z) / 3 < H) {
    // The line the tile takes over at that half-pass.
    form_once(v, w, line_of(v, ts, Z + (t - Z) / 3), ts.up);
  }
  for (int h = 0; h < H; ++h) {
    const int q = t - 2 * h;
    if (q < (ts.first ? 1 : A + h) || q > (ts.last ? L : Z + h)) continue;
    const int k = line_of(v, ts, q);
    if (takes(v, k, h)) batch.push(k, h);
  }
  batch.relax(v, w, rec, H);
}

// The passes of a group of H half-passes over tile `ts`. In the first group
// of a call a tile forms the transmissivities of the line above its first
// (which the tile above reads at its end) and of its first line before it
// starts.
void tile_passes(const lsor_view &v, line_store &w, const tile_shape &ts, int H,
                 bool transmissivities, group_record &rec, double &waited) {
  if (transmissivities) {
    if (ts.A > 1) line_transmissivity(v, ts.A - 1);
    line_transmissivity(v, ts.A);
  }
  ts.mine->done.store(stamp(ts.group, ts.A - 1), std::memory_order_release);
  line_batch batch;
  w.faces_for = w.faces_up_for = 0;
  for (int t = ts.A; t <= last_step(v, ts, H); ++t) {
    tile_step(v, w, ts, H, t, transmissivities, batch, rec, waited);
    ts.mine->done.store(stamp(ts.group, t), std::memory_order_release);
  }
}

// Tile b of a plan in a group taking the lines in ascending order.
tile_shape plan_shape(const tile_plan &p, int b, tile_progress *progress) {
  tile_shape ts{};
  ts.A = p.first[b];
  ts.Z = p.first[b + 1] - 1;
  ts.first = b == 0;
  ts.last = b == p.tiles - 1;
  ts.next = ts.last ? nullptr : &progress[b + 1];
  ts.mine = &progress[b];
  return ts;
}

// One group of passes over every line, each thread taking one tile. A thread
// given more than one (when the runtime gives fewer threads) takes its last
// first: a tile waits only for the tiles after it. Where each thread took
// one tile, its pace over the tile (the time it did not wait) sizes the
// tiles of the next group, so that a thread that other work slows takes a
// smaller one; the heads do not depend on how the lines are shared.
group_record relax_group(const lsor_view &v, int threads) {
  const tile_plan plan = plan_tiles(v.lines, v.half_passes, threads, v.pace);
  group_record recs[max_tiles];
  tile_progress progress[max_tiles];
  double took[max_tiles];  // seconds a unit of work took each tile's thread
  for (int b = 0; b < plan.tiles; ++b) progress[b].done.store(not_begun, std::memory_order_relaxed);
  const lsor_view *const vp = &v;
  const tile_plan *const pp = &plan;
  const int tiles = plan.tiles;
  int team = 0;
#pragma omp parallel default(none) shared(vp, pp, recs, progress, took, team) firstprivate(tiles) \
    num_threads(tiles)
  {
    const int me = omp_get_thread_num();
#pragma omp single nowait
    team = omp_get_num_threads();
    const int size = omp_get_num_threads();
    line_store w(*vp, me);
    for (int b = me + (tiles - 1 - me) / size * size; me < tiles && b >= 0; b -= size) {
      group_record rec;  // the thread's own, not beside another thread's
      rec.clear();
      double waited = 0.0;
      const double from = omp_get_wtime();
      tile_passes(*vp, w, plan_shape(*pp, b, progress), vp->half_passes, vp->transmissivities, rec,
                  waited);
      took[b] = (omp_get_wtime() - from - waited) / pp->work[b];
      recs[b] = rec;
    }
  }
  if (team == tiles && tiles > 1)
    for (int b = 0; b < tiles; ++b)
      v.pace[b] = v.pace[b] > 0.0 ? 0.5 * (v.pace[b] + took[b]) : took[b];
  group_record all;
  all.clear();
  for (int b = 0; b < tiles; ++b) all.add(recs[b]);
  return all;
}

}  // namespace

// Relaxations a tile takes count once, the forming of a line's equations
// about as much as this many relaxations of it.
constexpr double form_weight = 2.8;
// A tile gets at most this much more or less than an even share of the work.
constexpr double share_high = 1.6, share_low = 0.6;

// Tiles whose work is shared by the threads' paces in the groups before
// (`pace`, seconds a unit of work took each thread, 0 where not yet known),
// evenly when none is known: the first tile relaxes more lines than it holds
// at half-pass 0, the last fewer, the others form the lines they take over
// from the tile below once more.
tile_plan plan_tiles(int lines, int half_passes, int threads, const double *pace) {
  tile_plan p{};
  const int H = half_passes;
  p.tiles = std::max(1, std::min({threads, max_tiles, lines / (2 * H)}));
  const int T = p.tiles;
  p.first[0] = 1;
  p.first[T] = lines + 1;
  const double alpha = H / 2.0 + form_weight;
  const double tail = H * (H - 1) / 4.0;  // relaxations the shift adds or takes
  const double beta_first = tail + form_weight * (H - 1), beta_mid = form_weight * (H - 1),
               beta_last = -tail;
  const auto beta = [&](int b) { return b == 0 ? beta_first : b == T - 1 ? beta_last : beta_mid; };
  if (T > 1) {
    double share[max_tiles];
    bool known = pace != nullptr;
    for (int b = 0; b < T; ++b) known = known && pace[b] > 0.0;
    double sum = 0.0;
    for (int b = 0; b < T; ++b) sum += share[b] = known ? 1.0 / pace[b] : 1.0;
    double kept = 0.0;
    for (int b = 0; b < T; ++b)
      kept += share[b] = std::clamp(share[b] / sum * T, share_low, share_high);
    const double total = alpha * lines + beta_first + (T - 2) * beta_mid + beta_last;
    double at = 0.0;
    for (int b = 0; b + 1 < T; ++b) {
      at += (share[b] / kept * total - beta(b)) / alpha;
      p.first[b + 1] = 1 + static_cast<int>(std::lround(at));
    }
    // Every tile holds more lines than the tile above takes over from it, so
    // that a tile reads across its edges only the tiles beside it; otherwise
    // the tiles are made equal (at least 2H lines each).
    bool fits = true;
    for (int b = 0; b < T; ++b) fits = fits && p.first[b + 1] - p.first[b] > H;
    if (!fits)
      for (int b = 1; b < T; ++b)
        p.first[b] = 1 + static_cast<int>(static_cast<long>(b) * lines / T);
  }
  for (int b = 0; b < T; ++b)
    p.work[b] = std::max(1.0, alpha * (p.first[b + 1] - p.first[b]) + (T > 1 ? beta(b) : 0.0));
  return p;
}

namespace {

// What a group's record says of the relaxation; `passes` gets the group's.
// `iterate`: the iterate converged and the next one follows in the region.
enum class verdict { more, converged, bad_head, too_many, iterate };
verdict judge(const group_record &rec, int group, double tolerance, int &passes) {
  bool converged = false;
  for (int q = 0; q < group; ++q) {
    if (rec.bad_line[q] != no_line) return verdict::bad_head;
    if (rec.largest[q] < tolerance) converged = true;
  }
  passes += group;
  if (converged) return verdict::converged;
  return passes >= lsor_pass_limit ? verdict::too_many : verdict::more;
}

// What the groups of a call taken in one parallel region share. Tile b holds
// lines edge[b]..edge[b + 1] - 1 at a group's first half-pass. The groups
// take the lines in ascending and descending order by turns, and each tile
// starts a group with the lines it ended the last with, where its lines are
// still in the cache and its ring still holds their equations; so a tile
// needs of the tiles beside it only what they did early in their last group,
// not that they have finished it. The next group's length and whether there
// is one need every tile's record: a tile that finished its group relaxes
// its first lines of the next ahead of that decision, as far as the records
// known so far say the next group reaches at least, and undoes them if it
// does not come, or is shorter than that.
struct call_shared {
  tile_progress progress[max_tiles];
  group_record recs[max_tiles];  // each tile's record of the group it finished last
  struct alignas(64) partial {
    std::atomic<double> last;   // largest change of the group's last pass so far
    std::atomic<double> first;  // largest change of the group's first pass, once done
    std::atomic<int> first_of;  // group whose first pass that is
  } part[max_tiles];
  std::atomic<int> finished{0};  // group ends of all tiles so far
  std::atomic<int> decided{-1};  // last group decided
  std::atomic<int> stalled{0};   // tests: group ends after which a tile could go no further ahead
  std::atomic<long> kept{0}, undone{0};
  bool hold = false;          // tests: the decision waits for every other tile to stall
  bool hold_iterate = false;  // tests: and the tiles start the next iterate ahead, not the group
  int iterates = 1;           // iterates the region may take
  // The decision on the last group decided.
  verdict said = verdict::more;
  int next = 0;              // passes of the next group
  int passes = 0;            // passes of the iterate so far
  int passes_before = 0;     // passes of the iterates before it in the region
  int done = 0;              // iterates converged in the region
  bool likely_last = false;  // the next group is likely the last of an iterate that another follows
  int last_group = 0;
  group_record all;
  double took[max_tiles];  // seconds a unit of work took each tile's thread
};

// Tile b's shape in group `group` of the call, taking the lines descending
// when `up`.
tile_shape edge_shape(const int *edge, int tiles, int lines, int b, int group, bool up,
                      call_shared &sh) {
  tile_shape ts{};
  ts.up = up;
  ts.group = group;
  ts.A = up ? lines + 2 - edge[b + 1] : edge[b];
  ts.Z = up ? lines + 1 - edge[b] : edge[b + 1] - 1;
  ts.first = up ? b == tiles - 1 : b == 0;
  ts.last = up ? b == 0 : b == tiles - 1;
  ts.next = ts.last ? nullptr : &sh.progress[up ? b - 1 : b + 1];
  ts.mine = &sh.progress[b];
  return ts;
}

// Half-passes the next group takes at least by the records published so far
// (0 when not known): the largest change of the first pass is known once
// every tile finished it, and that of the last pass only grows.
int halves_ahead(const call_shared &sh, int tiles, int group, int H, double tolerance) {
  const int P = H / 2;
  group_record lower;
  lower.clear();
  double first = 0.0, last = 0.0;
  for (int b = 0; b < tiles; ++b) {
    if (sh.part[b].first_of.load(std::memory_order_acquire) != group) return 0;
    first = std::max(first, sh.part[b].first.load(std::memory_order_relaxed));
    last = std::max(last, sh.part[b].last.load(std::memory_order_relaxed));
  }
  lower.largest[0] = first;
  lower.largest[P - 1] = P > 1 ? last : first;
  return 2 * next_group(lower, P, tolerance);
}

// A thread's ring no longer holds the equations of the iterate it works on.
void forget_ring(line_store &w) {
  std::fill(w.held, w.held + ring_lines, no_line);
  w.faces_for = w.faces_up_for = 0;
}

// Lines q = from..to of tile `ts` take the transmissivities and start heads
// formed ahead of the decision on their iterate.
void keep_ahead_transmissivities(const lsor_view &v, const tile_shape &ts, int from, int to) {
  for (int q = from; q <= to; ++q) {
    const int k = line_of(v, ts, q);
    for (int j = v.first[k]; j < v.first[k + 1]; ++j) {
      const int c = v.in_place ? j : v.cell[j];
      v.tx[c] = v.tx_ahead[c];
      v.iter_head[c] = v.iter_head_ahead[c];
    }
  }
}

// The decision on a group, by the last tile to finish it: whether another
// group of the iterate follows, and how long, or the next iterate.
void decide(call_shared &sh, int tiles, int H, double tolerance) {
  group_record all;
  all.clear();
  for (int b = 0; b < tiles; ++b) all.add(sh.recs[b]);
  sh.all = all;
  sh.last_group = H / 2;
  verdict said = judge(all, H / 2, tolerance, sh.passes);
  if (said == verdict::converged) {
    ++sh.done;
    sh.passes_before += sh.passes;
    sh.passes = 0;
    if (sh.done < sh.iterates && all.moved > picard_tolerance) said = verdict::iterate;
  }
  sh.said = said;
  sh.next = said == verdict::more      ? next_group(all, H / 2, tolerance)
            : said == verdict::iterate ? max_group
                                       : 0;
  // A group sized to converge within its passes, in an iterate that has moved
  // a head by more than the Picard tolerance, is likely followed by the next
  // iterate.
  sh.likely_last = said == verdict::more && sh.next < max_group && all.moved > picard_tolerance &&
                   sh.done + 1 < sh.iterates;
}

// The groups of one call in one parallel region, a tile a thread, from the
// first group (with the transmissivities) on, and the iterates that follow
// while the region may take them. Gives false where the runtime gave fewer
// threads, and nothing was done; otherwise sh says how the call stands:
// done, failed, or to go on in groups of their own (sh.next passes) where the
// tiles would become too short for the next group. A tile that finished what
// is likely an iterate's last group forms the next iterate's first lines
// ahead of the decision, their transmissivities and start heads apart from
// those the other tiles still read, and puts them in their place where the
// iterate comes.
bool relax_call(const lsor_view &view, const tile_plan &plan, double tolerance,
                call_shared &shared_state) {
  const int tiles = plan.tiles;
  for (int b = 0; b < tiles; ++b) {
    call_shared::partial &part = shared_state.part[b];
    shared_state.progress[b].done.store(not_begun, std::memory_order_relaxed);
    part.first_of.store(-1, std::memory_order_relaxed);
    part.first.store(0.0, std::memory_order_relaxed);
    part.last.store(0.0, std::memory_order_relaxed);
  }
  bool ran = true;
  const lsor_view *const vp = &view;
  const tile_plan *const pp = &plan;
  call_shared *const shp = &shared_state;
#pragma omp parallel default(none) shared(vp, pp, shp, ran) firstprivate(tiles, tolerance) \
    num_threads(tiles)
  {
    lsor_view v = *vp;  // its own: where the transmissivities it forms go
    call_shared &sh = *shp;
    const int me = omp_get_thread_num();
    const int L = v.lines;
    if (omp_get_num_threads() != tiles) {
#pragma omp single
      ran = false;
    } else {
      line_store w(v, me);
      line_batch batch;
      int edge[max_tiles + 1], next_edge[max_tiles + 1];
      std::copy(pp->first, pp->first + tiles + 1, edge);
      int g = 0, H = 2 * max_group, t = 0;
      int iterate_from = 0;  // first group of the iterate
      bool up = false, begun = false;
      group_record rec, ahead;
      rec.clear();
      double waited = 0.0;
      const double from = omp_get_wtime();
      for (;;) {
        const tile_shape ts = edge_shape(edge, tiles, L, me, g, up, sh);
        const bool tx = g == iterate_from && v.transmissivities;
        if (!begun) {
          if (tx) {
            if (ts.A > 1) line_transmissivity(v, line_of(v, ts, ts.A - 1));
            line_transmissivity(v, line_of(v, ts, ts.A));
          }
          ts.mine->done.store(stamp(g, ts.A - 1), std::memory_order_release);
          t = ts.A;
        }
        // Every line of the tile has had the group's first pass after this step.
        const int first_done_at = (ts.last ? L : ts.Z + 1) + 2;
        bool first_told = false;
        for (const int end = last_step(v, ts, H); t <= end; ++t) {
          tile_step(v, w, ts, H, t, tx, batch, rec, waited);
          ts.mine->done.store(stamp(g, t), std::memory_order_release);
          sh.part[me].last.store(rec.largest[H / 2 - 1], std::memory_order_relaxed);
          if (!first_told && t >= first_done_at) {
            sh.part[me].first.store(rec.largest[0], std::memory_order_relaxed);
            sh.part[me].first_of.store(g, std::memory_order_release);
            first_told = true;
          }
        }
        if (!first_told) {
          sh.part[me].first.store(rec.largest[0], std::memory_order_relaxed);
          sh.part[me].first_of.store(g, std::memory_order_release);
        }
        sh.recs[me] = rec;
        // Read before the decision that rewrites it.
        const bool iterate_ahead = sh.hold ? sh.hold_iterate : sh.likely_last;
        if (sh.finished.fetch_add(1, std::memory_order_acq_rel) + 1 == tiles * (g + 1)) {
          // The last tile to finish decides.
          decide(sh, tiles, H, tolerance);
          while (sh.hold && sh.stalled.load(std::memory_order_acquire) < (tiles - 1) * (g + 1))
            std::this_thread::yield();
          sh.decided.store(g, std::memory_order_release);
        }
        // The next group starts with the lines this one ended with.
        std::copy(edge, edge + tiles + 1, next_edge);
        for (int b = 1; b < tiles; ++b) next_edge[b] += up ? -(H - 1) : H - 1;
        const tile_shape nx = edge_shape(next_edge, tiles, L, me, g + 1, !up, sh);
        // It may start once the tile that followed this one has passed the
        // lines it shares with this tile's next group.
        long long need = not_begun;
        const tile_progress *follower = ts.next;
        if (!ts.last) {
          const tile_shape f = edge_shape(edge, tiles, L, up ? me - 1 : me + 1, g, up, sh);
          need = stamp(g, f.A + 3 * (H - 1));
        }
        ahead.clear();
        int t_ahead = nx.A, saved = 0, top = -1;
        double *iter_head_now = v.iter_head;  // of the iterate this tile is in
        bool told_stalled = false;
        const double wait_from = omp_get_wtime();
        double ahead_time = 0.0;
        for (int idle = 0; sh.decided.load(std::memory_order_acquire) < g;) {
          // The next iterate's first group has the most passes a group takes.
          const int guess =
              sh.hold || iterate_ahead ? max_half_passes : halves_ahead(sh, tiles, g, H, tolerance);
          if (t_ahead > nx.Z - 2 || saved >= undo_lines || top_half(nx, t_ahead) > guess - 3 ||
              (follower != nullptr && follower->done.load(std::memory_order_acquire) < need)) {
            if (sh.hold && !told_stalled &&
                sh.finished.load(std::memory_order_acquire) >= tiles * (g + 1) &&
                (follower == nullptr || follower->done.load(std::memory_order_acquire) >= need)) {
              sh.stalled.fetch_add(1, std::memory_order_acq_rel);
              told_stalled = true;
            }
            // Where other work holds the cores, the tiles still to finish get them.
            if (++idle < 4096)
              spin_pause();
            else
              std::this_thread::yield();
            continue;
          }
          const double at = omp_get_wtime();
          if (iterate_ahead && saved == 0) {
            iter_head_now = v.iter_head;
            v.tx = v.tx_ahead;
            v.iter_head = v.iter_head_ahead;
            forget_ring(w);
            if (nx.A > 1) line_transmissivity(v, line_of(v, nx, nx.A - 1));
            line_transmissivity(v, line_of(v, nx, nx.A));
          }
          const int k = line_of(v, nx, t_ahead);
          const int k0 = v.first[k], n = v.first[k + 1] - k0;
          std::copy(v.head + k0, v.head + k0 + n,
                    w.undo + static_cast<std::size_t>(saved) * w.stride);
          ++saved;
          double not_waited = 0.0;
          tile_step(v, w, nx, guess, t_ahead, iterate_ahead, batch, ahead, not_waited);
          top = std::max(top, top_half(nx, t_ahead));
          ++t_ahead;
          ahead_time += omp_get_wtime() - at;
        }
        const verdict said = sh.said;
        const int H2 = 2 * sh.next;
        const bool iterate = said == verdict::iterate;
        bool go = said == verdict::more || iterate;
        for (int b = 0; go && b < tiles; ++b) go = next_edge[b + 1] - next_edge[b] > H2;
        const bool keep = go && iterate == iterate_ahead && top + 3 <= H2;
        if (top >= 0) (keep ? sh.kept : sh.undone).fetch_add(1);
        if (!keep) {
          // Undo what was relaxed ahead, in the order taken.
          for (int j = 0; j < saved; ++j) {
            const int k = line_of(v, nx, nx.A + j);
            std::copy(w.undo + static_cast<std::size_t>(j) * w.stride,
                      w.undo + static_cast<std::size_t>(j) * w.stride + v.first[k + 1] - v.first[k],
                      v.head + v.first[k]);
          }
          ahead.clear();
          t_ahead = nx.A;
        }
        if (iterate_ahead && saved > 0) {
          v.tx = vp->tx;
          v.iter_head = keep ? vp->iterate_heads : iter_head_now;
          // No other tile reads these lines before this one tells its first step.
          if (keep)
            keep_ahead_transmissivities(v, nx, nx.A > 1 ? nx.A - 1 : nx.A, t_ahead);
          else
            forget_ring(w);
        }
        double not_counted = 0.0;
        if (follower != nullptr) wait_for(*follower, need, not_counted);
        waited += omp_get_wtime() - wait_from - ahead_time;
        if (!go) break;
        std::copy(next_edge, next_edge + tiles + 1, edge);
        ++g;
        H = H2;
        up = !up;
        t = t_ahead;
        if (iterate) {
          iterate_from = g;
          v.iter_head = vp->iterate_heads;
          if (!keep || saved == 0) forget_ring(w);
        }
        rec = ahead;
        // An iterate begun afresh forms its first transmissivities first.
        begun = !(iterate && t_ahead == nx.A);
        if (begun) nx.mine->done.store(stamp(g, t - 1), std::memory_order_release);
      }
      sh.took[me] = (omp_get_wtime() - from - waited) /
                    std::max(1.0, static_cast<double>(w.relaxed) +
                                      form_weight * static_cast<double>(w.formed));
    }
  }
  return ran;
}

}  // namespace

bool gw_lsor_sweeps(model_state &s, double d, bool from_start, int iterates, double &moved,
                    int &taken) {
  groundwater_state &g = s.gw;
  const bool rows = g.sweep_rows != 0;
  const int threads = soil_threads(s.num_cells);
  // The neighbour tables are built after the set-up.
  if ((g.lsor_lines == 0 && !lsor_layout(s, rows)) || !make_rings(g, threads, s.num_cells)) {
    raise_explained(
        "Error: the line relaxation of the groundwater step found no place in the grid's lines "
        "for some of its %d cells, or no memory for them.\n",
        s.num_cells);
    return false;
  }
  const int lines = g.lsor_lines;
  // Cells numbered in line order are relaxed where they stand; the heads
  // start where the last iterate left them.
  if (!g.lsor_in_place) heads_to_slots(s, false);
  double *const head = g.lsor_in_place ? s.elevgw : g.slot_head;
  lsor_view v{};
  v.first = g.line_first;
  v.cell = g.slot_cell;
  v.link = g.slot_link;
  v.step = g.line_step;
  v.sides = g.slot_sides;
  v.lines = lines;
  v.stride = g.lsor_stride;
  v.rows = rows;
  v.code = s.gwbound;
  v.tx = g.gw_tx;
  v.poro = s.gw_porosity;
  v.sink = g.gw_sink;
  v.start = g.substep_start_head;
  v.dx = s.gw_dx;
  v.dy = s.gw_dy;
  v.along = rows ? s.gw_dx[1] : s.gw_dy[1];
  v.across = rows ? s.gw_dy[1] : s.gw_dx[1];
  v.per_d = 1.0 / d;
  v.form = form_for(g, false);
  v.form_up = form_for(g, true);
  v.in_place = g.lsor_in_place != 0;
  v.bottom = s.bottom_elev;
  v.ksat = s.gw_ksat;
  v.iterate_heads = g.iter_head;
  v.iter_head = from_start ? nullptr : g.iter_head;
  v.transmissivities = true;
  v.head = head;
  v.relax = g.relax;
  v.rings = g.lsor_rings;
  v.rings_back = g.lsor_rings_back;
  v.scratch = g.lsor_scratch;
  v.tx_ahead = g.lsor_scratch + static_cast<std::size_t>(g.lsor_threads) * scratch_lines *
                                    static_cast<std::size_t>(g.lsor_stride);
  v.iter_head_ahead = v.tx_ahead + s.num_cells + 1;
  v.pace = g.lsor_pace;
  // Forward the first line's colour goes first, backward the last line's.
  v.first_colour = g.lsor_order == 1 ? 1 : (lines & 1);
  int passes = 0;
  int group = max_group;
  group_record rec;
  verdict said = verdict::more;
  // The groups in one parallel region while the tiles stay long enough,
  // then each group in one of its own.
  const tile_plan plan = plan_tiles(lines, 2 * max_group, threads, v.pace);
  call_shared shared_state;
  shared_state.hold = g.lsor_ahead_test != 0;
  shared_state.hold_iterate = g.lsor_ahead_test == 2;
  shared_state.iterates = std::max(1, iterates);
  taken = 0;
  bool open = true;  // an iterate the region left unfinished, or none begun
  if (relax_call(v, plan, g.tolerance, shared_state)) {
    g.lsor_ahead_kept += shared_state.kept.load();
    g.lsor_ahead_undone += shared_state.undone.load();
    if (plan.tiles > 1)
      for (int b = 0; b < plan.tiles; ++b)
        v.pace[b] =
            v.pace[b] > 0.0 ? 0.5 * (v.pace[b] + shared_state.took[b]) : shared_state.took[b];
    rec = shared_state.all;
    said = shared_state.said;
    // Tiles too short for the next iterate's first group leave it to the next call.
    if (said == verdict::iterate) said = verdict::converged;
    passes = shared_state.passes;
    taken = shared_state.done;
    open = said != verdict::converged;
    group = said == verdict::more ? shared_state.next : shared_state.last_group;
    // A group that gave a bad head does not count.
    g.lsor_passes += shared_state.passes_before + passes;
    v.transmissivities = false;
    if (shared_state.done > 0) v.iter_head = g.iter_head;
    moved = rec.moved;
  }
  while (said == verdict::more) {
    v.half_passes = 2 * group;
    rec = relax_group(v, threads);
    v.transmissivities = false;
    moved = rec.moved;
    said = judge(rec, group, g.tolerance, passes);
    if (said != verdict::bad_head) g.lsor_passes += group;
    if (said == verdict::more) group = next_group(rec, group, g.tolerance);
  }
  if (said == verdict::bad_head) {
    int q = 0;
    while (q + 1 < group && rec.bad_line[q] == no_line) ++q;
    raise_explained(
        "Error: the line relaxation of the groundwater step gave a head that is not a number "
        "in grid %s %d at time %.6f.\n",
        rows ? "row" : "column", rec.bad_line[q], s.sim_time);
    return false;
  }
  if (said == verdict::too_many) {
    raise_explained(
        "Error: the line relaxation of the groundwater step did not converge in %d passes at "
        "time %.6f (largest head change %g m, convergence value \"gw_lsor_con\" %g m, "
        "relaxation coefficient \"gw_relax_coeff\" %g).\n",
        passes, s.sim_time, rec.largest[group - 1], g.tolerance, g.relax);
    return false;
  }
  if (open) ++taken;
  if (!g.lsor_in_place) heads_to_slots(s, true);
  return true;
}

}  // namespace gw_detail

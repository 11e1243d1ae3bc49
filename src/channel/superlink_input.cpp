// The superlink file of the "storm_sewer" card: read_superlink_input counts
// its superjunctions and superlinks, sizes the network, reads every SJUNC,
// CONNECT and SLINK block (with their NODE and PIPE lines), checks what it
// read, divides the pipes with superlink_c_opt and hands leaky pipes to the
// grid-pipe reader.
#include "channel/channel.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "channel/superlink_input.h"
#include "channel/superlink_solver.h"

namespace {

constexpr int sl_line_size = 200;      // lines of at most 199 characters; longer ones split
constexpr double value_eps = 1e-8;     // roughness, length and spacing below this are none
constexpr double ground_margin = 2.0;  // m of cover below which a warning is printed
constexpr int dimension_warning = 2000;

// Reads the next line (split after 199 characters); the line end is cut.
bool next_line(guarded_file &file, char *line) {
  if (std::fgets(line, sl_line_size, file.file) == nullptr) return false;
  chomp_line(line);
  return true;
}

// The first word of the line, compared exactly; `rest` points after it.
const char *first_word(char *line, char *word, char **rest) {
  char *p = line;
  while (*p == ' ' || *p == '\t') ++p;
  // Callers pass a 16-byte buffer, so the word keeps at most 15 characters plus the terminator.
  int n = 0;
  while (*p != '\0' && *p != ' ' && *p != '\t' && n < 15) word[n++] = *p++;
  word[n] = '\0';
  while (*p != '\0' && *p != ' ' && *p != '\t') ++p;  // a longer word matches nothing
  *rest = p;
  return word;
}

// Reads the blank-separated values after the card word.
struct value_reader {
  // Cursor into the caller's line buffer. It moves past each word whether or not that word was a
  // number, so later fields keep their places.
  char *p;
  // Once false it stays false, and from then on both take methods return 0. Callers can therefore
  // read a whole row and test the flag once at the end.
  bool ok = true;
  int take_int() {
    int v = 0;
    // The bound of 1e9 leaves headroom, so sums such as nnodes + 1 or the array size + 2 cannot
    // overflow an int.
    if (!take(v) || v > 1000000000 || v < -1000000000) ok = false;
    return ok ? v : 0;
  }
  double take_double() {
    double v = 0.0;
    if (!take(v)) ok = false;
    return ok ? v : 0.0;
  }

 private:
  // The next blank-separated word as a strict number (int_token, real_token).
  template <typename T>
  bool take(T &value) {
    while (*p == ' ' || *p == '\t') ++p;
    char *end = p;
    while (*end != '\0' && *end != ' ' && *end != '\t') ++end;
    // The word is terminated in place so the parser sees it alone, then the character is put back.
    // For "12 3.5" the blank after 12 becomes the terminator for a moment. Without the restore,
    // the loop would stop at the first value and refuse would print a truncated line.
    const char kept = *end;
    *end = '\0';
    bool number = false;
    if constexpr (std::is_same_v<T, int>)
      number = int_token(p, &value);
    else
      number = real_token(p, &value);
    *end = kept;
    p = end;
    return number;
  }
};

// The result is false in every case, so a reader can report the line and fail in one return
// statement.
bool refuse(const char *word, const char *line) {
  echo_printf("Error: invalid %s line in the superlink file: %s\n", word, line);
  return false;
}

// Counting pass: CONNECT and SJUNC lines and the largest SLINK pipe count,
// which the PIPE lines of the file must cover before it sizes the arrays.
bool count_lines(guarded_file &file, superlink_network &net) {
  char line[sl_line_size], word[16];
  char *rest = nullptr;
  int pipe_lines = 0, widest = 0;
  while (next_line(file, line)) {
    first_word(line, word, &rest);
    // Superlinks are counted by their CONNECT lines, not by their SLINK blocks. The counts are the
    // upper limits for the numbers accepted in the second pass: three CONNECT lines allow
    // superlinks 1..3.
    if (std::strcmp(word, "CONNECT") == 0) net.n_slink++;
    if (std::strcmp(word, "SJUNC") == 0) net.n_sjunc++;
    if (std::strcmp(word, "PIPE") == 0) pipe_lines++;
    if (std::strcmp(word, "SLINK") != 0) continue;
    value_reader r{rest};
    const int link = r.take_int();
    const int n = r.take_int();
    if (!r.ok || n < 1) return refuse("SLINK", line);
    // This test must come before the maximum is raised. Being strict, it keeps the first superlink
    // with the largest count: for counts 4, 7, 7 the message names the second one.
    if (n > net.max_file_pipes) widest = link;
    net.max_file_pipes = std::max(net.max_file_pipes, n);
  }
  // The comparison is with the PIPE lines of the whole file, so it only stops a count that cannot
  // be true: 1000000 pipes declared with 12 PIPE lines is refused before any array is sized by it.
  if (net.max_file_pipes <= pipe_lines) return true;
  echo_printf("Error: superlink %d has %d pipes, but the superlink file holds %d PIPE lines.\n",
              widest, net.max_file_pipes, pipe_lines);
  return false;
}

// Little or negative cover is only warned about, so the result is true in every case and a reader
// can end with this call. Ground 101.5 over invert 100 leaves 1.5 m and warns; exactly 2.0 m does
// not. With `node` set, a is the superlink and b the node; otherwise a is the superjunction and b
// is not used.
bool check_cover(double ground, double invert, int a, int b, bool node) {
  if (ground < invert) {
    if (node)
      warn_echo_as("ground below node bottom, superlink",
                   "WARNING: ground elevation less than node bottom. superlink %d, node %d\n", a,
                   b);
    else
      warn_echo_as("ground below node bottom, superjunction",
                   "WARNING: ground elevation less than node bottom. superjunction %d\n", a);
  } else if (ground - invert < ground_margin) {
    if (node)
      warn_echo_as(
          "shallow cover, superlink",
          "Warning: ground elevation less than 2.0m above node bottom. superlink %d, node %d\n", a,
          b);
    else
      warn_echo_as("shallow cover, superjunction",
                   "Warning: ground elevation less than 2.0m above node bottom. superjunction %d\n",
                   a);
  }
  return true;
}

// The fields SJUNC and NODE lines share after their number.
struct point_fields {
  double ground = 0.0, invert = 0.0, area = 0.0;
  int type = 0, i = 0, j = 0;
  double side = 0.0, dia = 0.0;
};

// The caller has already taken the number that precedes these eight fields, and a failure there
// also shows in the result because the reader's flag is kept.
bool read_point(value_reader &r, point_fields &f) {
  f.ground = r.take_double();
  f.invert = r.take_double();
  f.area = r.take_double();
  f.type = r.take_int();
  f.i = r.take_int();
  f.j = r.take_int();
  f.side = r.take_double();
  f.dia = r.take_double();
  return r.ok;
}

bool read_sjunc(superlink_network &net, char *line, char *rest, sl_seen &seen) {
  value_reader r{rest};
  const int s = r.take_int();
  point_fields f;
  if (!read_point(r, f)) return refuse("SJUNC", line);
  if (s < 1 || s > net.n_sjunc) {
    echo_printf("Error: superjunction %d is outside 1..%d in the superlink file.\n", s,
                net.n_sjunc);
    return false;
  }
  // The old count is tested while the new one is stored, so the first line passes and the second
  // is refused. The range check has to come first, because s indexes this array.
  if (seen.sjunc[s]++) {
    echo_printf("Error: superjunction %d is given twice in the superlink file.\n", s);
    return false;
  }
  net.sjunc_ground_elev[s] = f.ground;
  net.sjunc_invert[s] = f.invert;
  net.sjunc_area[s] = f.area;
  net.sjunc_type[s] = f.type;
  // Bound superjunctions are the ones superlink_outfalls empties, and superjunction_exchange
  // leaves them out of the inflow total.
  net.bound[s] = f.type > 10 ? 1 : 0;
  net.superjunct_i[s] = f.i;
  net.superjunct_j[s] = f.j;
  net.sjunc_grate_side[s] = f.side;
  net.sjunc_grate_dia[s] = f.dia;
  return check_cover(f.ground, f.invert, s, 0, false);
}

bool read_connect(superlink_network &net, char *line, char *rest, sl_seen &seen) {
  value_reader r{rest};
  const int l = r.take_int(), us = r.take_int(), ds = r.take_int();
  if (!r.ok) return refuse("CONNECT", line);
  if (l < 1 || l > net.n_slink) {
    echo_printf("Error: superlink %d is outside 1..%d in the superlink file.\n", l, net.n_slink);
    return false;
  }
  if (seen.connect[l]++) {
    echo_printf("Error: superlink %d is connected twice in the superlink file.\n", l);
    return false;
  }
  net.us_sjunc[l] = us;
  net.ds_sjunc[l] = ds;
  return true;
}

bool read_node(superlink_network &net, int l, char *line, char *rest, sl_seen &seen) {
  value_reader r{rest};
  const int k = r.take_int();
  point_fields f;
  if (!read_point(r, f)) return refuse("NODE", line);
  // A superlink of n pipes has n + 1 nodes: with 3 pipes, nodes 1..4 are valid. nnodes[l] must be
  // set before this runs, which read_slink_block does.
  if (k < 1 || k > net.nnodes[l] + 1) {
    echo_printf("Error: node %d of superlink %d is outside 1..%d in the superlink file.\n", k, l,
                net.nnodes[l] + 1);
    return false;
  }
  // This is a mark, not a count: a repeated node number is accepted and its later values replace
  // the earlier ones.
  seen.node[k][l] = 1;
  net.node_ground_elev[k][l] = f.ground;
  net.slink_node_Zinv[k][l] = f.invert;
  net.As[k][l] = f.area;
  net.inlet_type[k][l] = f.type;
  net.superlink_node_i[k][l] = f.i;
  net.superlink_node_j[k][l] = f.j;
  net.grate_sidelength_node[k][l] = f.side;
  net.grate_dia_node[k][l] = f.dia;
  return check_cover(f.ground, f.invert, l, k, true);
}

// k goes back to read_slink_block, which uses it to recognise the last pipe of the block.
bool read_pipe(superlink_network &net, int l, char *line, char *rest, sl_seen &seen, int &k) {
  value_reader r{rest};
  k = r.take_int();
  const int type = r.take_int();
  const double dia = r.take_double(), w = r.take_double(), s0 = r.take_double();
  const double n = r.take_double(), len = r.take_double(), cond = r.take_double();
  const double spacing = r.take_double();
  if (!r.ok) return refuse("PIPE", line);
  if (k < 1 || k > net.nnodes[l]) {
    echo_printf("Error: pipe %d of superlink %d is outside 1..%d in the superlink file.\n", k, l,
                net.nnodes[l]);
    return false;
  }
  seen.pipe[k][l] = 1;
  // The values are stored before they are checked. That does no harm, since a refusal here makes
  // read_superlink_input return -1.
  net.sec_type[k][l] = type;
  net.diameter[k][l] = dia;
  net.width[k][l] = w;
  net.S0[k][l] = s0;
  net.M_n[k][l] = n;
  net.dx[k][l] = len;
  net.superlink_pipe_conductivity[k][l] = cond;
  net.drain_spacing[k][l] = spacing;
  if (type < 1 || type > 3) {
    echo_printf("Error: pipe cross-section type not valid: node %d link %d.\n", k, l);
    return false;
  }
  // The normal depth formulas divide by the roughness, so a zero must not reach them.
  if (n < value_eps) {
    echo_printf("Error: pipe roughness value not valid: node %d link %d.\n", k, l);
    return false;
  }
  if (cond > value_eps && spacing < value_eps) {
    echo_printf(
        "Error: drain spacing cannot be zero if pipe conductivity greater than zero: node %d link "
        "%d.\n",
        k, l);
    return false;
  }
  // A negative slope is accepted with a warning; superlink_norm_depth works with its absolute
  // value.
  if (s0 < 0.0)
    warn_echo_as("negative pipe slope", "Warning: pipe slope is negative: node %d link %d\n", k, l);
  // fill_superlink divides by the file pipe's length to interpolate node values, so a zero length
  // has to stop here.
  if (len < value_eps) {
    echo_printf("Error: pipe length is zero or negative: node %d link %d.\n", k, l);
    return false;
  }
  // A circular section (type 1) is computed from the diameter alone, so its width may be zero. The
  // negated comparisons also refuse a value that is not a number.
  if (!(dia > 0.0) || (type != 1 && !(w > 0.0))) {
    echo_printf("Error: pipe size is zero or negative: node %d link %d.\n", k, l);
    return false;
  }
  // One leaky pipe is enough to set the flag for the whole network; it turns on the tile inflow in
  // superjunction_exchange.
  if (cond > 0.0) net.leaky_pipes = 1;
  return true;
}

// The NODE and PIPE lines of one SLINK block; the PIPE line numbered N ends
// it, any other line too (that line is skipped).
bool read_slink_block(guarded_file &file, superlink_network &net, char *line, char *rest,
                      sl_seen &seen) {
  value_reader r{rest};
  const int l = r.take_int(), n = r.take_int();
  if (!r.ok) return refuse("SLINK", line);
  if (l < 1 || l > net.n_slink) {
    echo_printf("Error: superlink %d is outside 1..%d in the superlink file.\n", l, net.n_slink);
    return false;
  }
  if (seen.slink[l]++) {
    echo_printf("Error: superlink %d has two SLINK blocks in the superlink file.\n", l);
    return false;
  }
  // Stored before the block's lines are read, because read_node and read_pipe check their numbers
  // against it. count_lines has already refused a value below 1.
  net.nnodes[l] = n;
  char word[16];
  while (next_line(file, line)) {
    first_word(line, word, &rest);
    if (std::strcmp(word, "NODE") == 0) {
      if (!read_node(net, l, line, rest, seen)) return false;
    } else if (std::strcmp(word, "PIPE") == 0) {
      int k = 0;
      if (!read_pipe(net, l, line, rest, seen, k)) return false;
      // The block ends here even if other lines of it are still to come. With n = 3, the line of
      // node 4 must precede that of pipe 3, or read_lines would pass over it as an unknown card.
      if (k == n) return true;
    } else {
      return true;
    }
  }
  // The end of the file closes the block without an error.
  return true;
}

// The totals are known from the counting pass, so the three cards may come in any order. Lines
// with another first word, blank ones included, are ignored.
bool read_lines(guarded_file &file, superlink_network &net, sl_seen &seen) {
  char line[sl_line_size], word[16];
  char *rest = nullptr;
  while (next_line(file, line)) {
    first_word(line, word, &rest);
    bool ok = true;
    if (std::strcmp(word, "CONNECT") == 0)
      ok = read_connect(net, line, rest, seen);
    else if (std::strcmp(word, "SJUNC") == 0)
      ok = read_sjunc(net, line, rest, seen);
    else if (std::strcmp(word, "SLINK") == 0)
      ok = read_slink_block(file, net, line, rest, seen);
    if (!ok) return false;
  }
  return true;
}

}  // namespace

int read_superlink_input(guarded_file &superlink_file, guarded_file *grid_pipe_file,
                         superlink_network &net, int **mask, int rows, int cols) {
  if (!superlink_file.is_open()) return -1;
  // count_lines adds to these totals, so they have to start from zero.
  net.n_sjunc = net.n_slink = net.max_file_pipes = 0;
  if (!count_lines(superlink_file, net)) return -1;
  net.max_slink_pipes = net.max_file_pipes;
  // Arrays are indexed from 1 and a superlink has one node more than pipes. With 5 superjunctions,
  // 4 superlinks and 7 pipes the size is 9, which covers indices 0..8 and so node 8.
  net.slink_dim = std::max({net.n_sjunc, net.n_slink, net.max_slink_pipes}) + 2;
  if (net.slink_dim - 2 > dimension_warning)
    echo_printf("MAX dimension of superlink arrays too big.  Problem with read routine.\n");
  if (net.n_sjunc < 1 || net.n_slink < 1) {
    echo_printf("Error: the superlink file needs at least one SJUNC and one CONNECT line.\n");
    return -1;
  }
  if (!alloc_superlink_file_arrays(net)) return -1;
  sl_seen seen;
  if (!seen.alloc(net)) return -1;
  // The counting pass stopped at the end of the file; the second pass needs the start again.
  std::rewind(superlink_file.file);
  if (!read_lines(superlink_file, net, seen) || !check_superlink_file(net, seen)) return -1;
  // Division comes after the checks because it relies on complete, positive pipe lengths. It also
  // raises max_slink_pipes, and slink_dim if needed, when the cutting yields more pipes than the
  // file has.
  if (net.superlink_c_opt) {
    if (!divide_superlinks(net)) return -1;
  } else {
    // Without division each file pipe is one computational pipe, so counts and lengths are copied
    // for the code that works with superlink_cnodes and dxc.
    for (int l = 1; l <= net.n_slink; l++) {
      net.superlink_cnodes[l] = net.nnodes[l];
      for (int k = 1; k <= net.nnodes[l]; k++) net.dxc[k][l] = net.dx[k][l];
    }
  }
  if (!net.leaky_pipes) return 0;
  if (grid_pipe_file == nullptr || !grid_pipe_file->is_open()) {
    echo_printf(
        "\n Since you have leaky pipes you must include the GRID_PIPE card and grid pipe input "
        "file in your project file");
    return 0;
  }
  return read_grid_pipe_file(*grid_pipe_file, net, mask, rows, cols);
}

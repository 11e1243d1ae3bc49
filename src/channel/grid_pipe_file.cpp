// The grid-pipe file of the "grid_pipe" card, which places the nodes of
// leaky pipes in grid cells: gridpipe_card_code names the card of a line and
// read_grid_pipe_file reads the file in two passes into the network's
// grid-pipe map.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "channel/channel.h"
#include "channel/superlink_input.h"

namespace {

// The values are the positions of the words in gridpipe_card_code, which returns 4 for any other
// word; the two lists must keep the same order.
enum gridpipe_card : int { card_pipecells = 0, card_cellij = 1, card_numpipes = 2, card_spipe = 3 };

int format_error(const char *first, const char *second) {
  echo_printf("%s", first);
  echo_printf("%s", second);
  return -9;
}

// First pass: the header cards and the entry count of every cell.
int count_cells(guarded_file &file, superlink_network &net, std::vector<int> &counts) {
  char line[line_buffer_size];
  char token[token_size];
  // The tag is compared as written, in upper case and over its first 12 characters, unlike the
  // later cards, which gridpipe_card_code puts in lower case first.
  if (!read_line(line, file, line_buffer_size) || !next_token(line, token) ||
      std::strncmp(token, "GRIDPIPEFILE", 12) != 0) {
    echo_printf("The gridpipe file format is invalid\n");
    echo_printf("Finished reading gridpipe file.\n");
    return -9;
  }
  if (!read_line(line, file, line_buffer_size) || gridpipe_card_code(line) != card_pipecells)
    return format_error("The second card in the grid-pipe file must be PIPECELLS\n",
                        "File format error, program terminating.\n");
  int cells = 0;
  if (next_whole(line, &cells) != 1 || cells < 1)
    return format_error("The number of PIPECELLS in the gridpipe (.gpi) file\n",
                        "must be greater than 0.  File format error, program terminating\n");
  // Each cell takes a CELLIJ line: a count beyond the lines left is a typo,
  // never the size of the map.
  if (cells > lines_left(file.file))
    return format_error("The PIPECELLS count of the grid-pipe file is more than its lines.\n",
                        "File format error, program terminating.\n");
  net.gpi_ncells = cells;
  counts.assign(cells + 1, 0);
  int k = 0, pipe_lines = 0;
  while (read_line(line, file, line_buffer_size)) {
    const int code = gridpipe_card_code(line);
    if (code == card_spipe) pipe_lines++;
    if (code != card_numpipes) continue;
    int m = 0;
    // The k-th NUMPIPES card belongs to the k-th cell purely by position. k is raised and tested
    // before counts[k] is written, so extra cards cannot run past the vector.
    if (++k > cells || next_whole(line, &m) != 1 || m < 0)
      return format_error("Too many NUMPIPES cards or a bad pipe count in the grid-pipe file\n",
                          "File format error, program terminating.\n");
    counts[k] = m;
    net.gpi_maxpipes = std::max(net.gpi_maxpipes, m);
  }
  // The largest count sets the width of the map, so it is held to the number of SPIPE lines in the
  // file before the map is allocated.
  if (net.gpi_maxpipes > pipe_lines)
    return format_error("A NUMPIPES count of the grid-pipe file is more than its SPIPE cards.\n",
                        "File format error, program terminating.\n");
  return 0;
}

bool node_in_network(const superlink_network &net, int link, int node) {
  return link >= 1 && link <= net.n_slink && node >= 1 && node <= net.nnodes[link];
}

// Second pass: the cells and their pipe nodes.
int read_cells(guarded_file &file, superlink_network &net, int **mask, int rows, int cols) {
  char line[line_buffer_size];
  // c counts the CELLIJ cards, e is the next free slot in cell c, and cell is the grid number
  // found in the mask. Cells and slots count from 1.
  int c = 0, e = 1, cell = 0;
  read_line(line, file, line_buffer_size);  // GRIDPIPEFILE
  read_line(line, file, line_buffer_size);  // PIPECELLS
  while (read_line(line, file, line_buffer_size)) {
    const int code = gridpipe_card_code(line);
    if (code == card_cellij) {
      int i = 0, j = 0;
      const bool read = next_whole(line, &i) == 1 && next_whole(line, &j) == 1;
      // The row and column are tested before they index mask, and a mask value below 1 marks a
      // place outside the watershed.
      if (++c > net.gpi_ncells || !read || i < 1 || i > rows || j < 1 || j > cols || mask[i][j] < 1)
        return format_error("A CELLIJ card of the grid-pipe file is beyond its PIPECELLS count\n",
                            "or outside the watershed.  File format error, program terminating.\n");
      cell = mask[i][j];
      e = 1;
    } else if (code == card_spipe) {
      int link = 0, node = 0;
      double share = 0.0;
      const bool read = next_whole(line, &link) == 1 && next_whole(line, &node) == 1 &&
                        next_real(line, &share) == 1;
      // An SPIPE line ahead of the first CELLIJ has c = 0 and is refused before c is used as an
      // index. A cell with NUMPIPES 2 takes slots 1 and 2; a third SPIPE finds e = 3 and fails.
      if (!read || c < 1 || e > net.gpi_ncellsingrid[c] || !node_in_network(net, link, node))
        return format_error("An SPIPE card of the grid-pipe file names no pipe of its cell\n",
                            "or of the superlink file.  File format error, program terminating.\n");
      net.gpi_link[c][e] = link;
      net.gpi_node[c][e] = node;
      net.gpi_pct[c][e] = share;
      net.gpi_gnum[c][e] = cell;
      e++;
    }
  }
  return 0;
}

}  // namespace

// Cuts the first word off the line and leaves the rest at its start for next_whole and next_real.
// "CELLIJ 12 7" gives 1 and leaves " 12 7", and case is ignored. Because the line is changed, its
// card can be asked for just once.
int gridpipe_card_code(char *line) {
  char *p = line;
  while (*p == ' ' || *p == '\t' || *p == '\n') ++p;
  char word[token_size];
  int n = 0;
  while (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\n' && n < token_size - 1)
    word[n++] = static_cast<char>(std::tolower(static_cast<unsigned char>(*p++)));
  word[n] = '\0';
  // memmove is needed because source and target overlap in the same buffer.
  std::memmove(line, p, std::strlen(p) + 1);
  static const char *const words[] = {"pipecells", "cellij", "numpipes", "spipe"};
  for (int code = 0; code < 4; code++)
    if (std::strcmp(word, words[code]) == 0) return code;
  return 4;
}

int read_grid_pipe_file(guarded_file &file, superlink_network &net, int **mask, int rows,
                        int cols) {
  std::vector<int> counts;
  // The first pass only raises gpi_maxpipes from the value it finds, so it has to start at zero.
  net.gpi_ncells = net.gpi_maxpipes = 0;
  if (const int result = count_cells(file, net, counts); result != 0) return result;
  alloc_ivector_named(&net.gpi_ncellsingrid, net.gpi_ncells, "gpi_ncellsingrid");
  // A file whose cells all have zero pipes still gets arrays one slot wide.
  const int width = std::max(net.gpi_maxpipes, 1);
  alloc_int_matrix_named(&net.gpi_link, net.gpi_ncells, width, "gpi_link");
  alloc_int_matrix_named(&net.gpi_node, net.gpi_ncells, width, "gpi_node");
  alloc_int_matrix_named(&net.gpi_gnum, net.gpi_ncells, width, "gpi_gnum");
  alloc_matrix_named(net.gpi_ncells, width, &net.gpi_pct, "gpi_pct");
  if (net.gpi_ncellsingrid == nullptr || net.gpi_link == nullptr || net.gpi_node == nullptr ||
      net.gpi_gnum == nullptr || net.gpi_pct == nullptr)
    return -9;
  for (int c = 1; c <= net.gpi_ncells; c++) net.gpi_ncellsingrid[c] = counts[c];
  // The arrays exist and the counts are in place, so the second pass can check each slot against
  // them before it writes.
  std::rewind(file.file);
  const int result = read_cells(file, net, mask, rows, cols);
  if (result == 0) echo_printf("Finished reading gridpipe file.\n");
  return result;
}

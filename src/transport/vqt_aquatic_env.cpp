// Aquatic environment file of the nutrient module ("AQUATIC_ENV_VQT10"):
// read_aquatic_env_file reads the map names, the parameter sets and the
// overland ID map; read_aquatic_env_stream_map reads the stream map at
// channel set-up. The steps on the open file are aquatic_env_check_header,
// aquatic_env_read_maps, aquatic_env_read_ids, aquatic_env_read_params and
// aquatic_env_read_index_map.
#include <cstdio>
#include <cstring>
#include <vector>

#include "input/input.h"
#include "model/model_state.h"
#include "transport/transport.h"

namespace {

constexpr const char *header_word = "AQUATIC_ENV_VQT10";
constexpr int header_length = 17;
constexpr int value_lines = 10;

// Parameter positions each value line fills, in order (-1 ends a line).
constexpr int line_params[value_lines][7] = {
    {0, 2, 4, 6, 8, 10, 12},      {1, 3, 5, 7, 9, 11, 13},      {14, 16, 18, 20, -1, -1, -1},
    {15, 17, 19, 21, -1, -1, -1}, {22, 24, 26, 28, -1, -1, -1}, {23, 25, 27, 29, -1, -1, -1},
    {30, 32, 34, 36, 38, 40, 42}, {31, 33, 35, 37, 39, 41, 43}, {44, 45, 46, 47, -1, -1, -1},
    {48, 49, 50, 51, -1, -1, -1}};

bool starts_with(const char *line, const char *word) {
  return std::strncmp(line, word, std::strlen(word)) == 0;
}

bool blank(const char *line) {
  for (const char *p = line; *p != '\0'; ++p)
    if (*p != ' ' && *p != '\t' && *p != ',') return false;
  return true;
}

// The second word of a line into `out` (file_name_size); false when it is
// missing or too long.
bool second_word(char *line, char *out) {
  char token[token_size];
  if (!next_token(line, token) || !next_token(line, token)) return false;
  if (std::strlen(token) >= static_cast<std::size_t>(file_name_size)) return false;
  std::strcpy(out, token);
  return true;
}

bool aquatic_env_check_header(guarded_file &file, char *line) {
  return read_line(line, file, line_buffer_size) &&
         std::strncmp(line, header_word, header_length) == 0;
}

void aquatic_env_read_maps(vqt_aquatic_env &env, guarded_file &file, char *line) {
  std::rewind(file.file);
  int seen = 0;
  while (seen < 2 && read_line(line, file, line_buffer_size)) {
    if (starts_with(line, "OV_MAP")) {
      std::vector<char> copy(line, line + std::strlen(line) + 1);
      if (second_word(copy.data(), env.ov_map)) ++seen;
    }
    if (starts_with(line, "ST_MAP") && second_word(line, env.st_map)) ++seen;
  }
}

// NUM_IDS, a whole number no larger than the lines that follow it (each
// parameter set has its ID line); false after a reported error.
bool aquatic_env_read_ids(vqt_aquatic_env &env, guarded_file &file, char *line) {
  std::rewind(file.file);
  env.num_ids = 0;
  while (read_line(line, file, line_buffer_size)) {
    if (!starts_with(line, "NUM_IDS")) continue;
    char token[token_size];
    next_token(line, token);
    const int got = next_whole(line, &env.num_ids, token);
    if (got < 0 || env.num_ids < 0 || env.num_ids > lines_left(file.file)) {
      if (got >= 0) std::snprintf(token, sizeof token, "%d", env.num_ids);
      env.num_ids = 0;
      raise_explained(
          "Error: NUM_IDS %s of the aquatic environment file %s is not a count of the parameter "
          "sets that follow it.\n",
          token, file.name);
      return false;
    }
    return true;
  }
  return true;
}

// The ten value lines of a block, the first already in `line`, into `row`;
// a value left out is 0, a word that is no finite number is refused.
bool read_value_lines(guarded_file &file, char *line, double *row, int id) {
  for (int k = 0; k < value_lines; ++k) {
    if (k > 0 && !read_line(line, file, line_buffer_size)) line[0] = '\0';
    for (int p = 0; p < 7 && line_params[k][p] >= 0; ++p) {
      double v = 0.0;
      char bad[token_size];
      const int got = next_real(line, &v, bad);
      if (got < 0) {
        raise_explained(
            "Error: the value \"%s\" of parameter %d of ID %d in the aquatic environment file %s "
            "is not a number.\n",
            bad, line_params[k][p], id, file.name);
        return false;
      }
      row[line_params[k][p]] = got == 1 ? v : 0.0;
    }
  }
  return true;
}

// False after code 78 (an ID outside 1..NUM_IDS) or a refused value.
bool aquatic_env_read_params(vqt_aquatic_env &env, guarded_file &file, char *line) {
  while (read_line(line, file, line_buffer_size)) {
    if (blank(line)) continue;
    int id = 0;
    if (next_whole(line, &id) != 1) id = 0;
    if (id > env.num_ids || id < 1) {
      raise_error(78, nullptr, nullptr, id, env.num_ids);
      return false;
    }
    if (!read_line(line, file, line_buffer_size)) return true;
    if (starts_with(line, "DEFAULT")) continue;
    // parameter p at element p + 1
    if (!read_value_lines(file, line, env.params.row(id) + 1, id)) return false;
  }
  return true;
}

void aquatic_env_read_index_map(vqt_aquatic_env &env, model_state &s) {
  env.num_cells = s.num_cells;
  env.ov_ids = guarded_array<int>{};
  env.ov_ids.set_name("aquatic environment ov_ids");
  if (env.ov_ids.grow(s.num_cells) != s.num_cells) {
    raise_explained("Error allocating memory for variable %s\n", "aquatic environment ov_ids");
    return;
  }
  guarded_file map;
  if (env.ov_map[0] == '\0' || !map.open(env.ov_map, "r")) {
    raise_error(81);
    return;
  }
  read_ascii_map(map, map.name, map_index, s.map_north, s.map_south, s.map_east, s.map_west,
                 s.map_rows, s.map_cols, s.mask, nullptr, nullptr, env.ov_ids.data, s.grid_rows,
                 s.grid_cols, s.optimiser_mode);
}

}  // namespace

void read_aquatic_env_file(vqt_aquatic_env &env, model_state &s) {
  msg_printf("Reading the aquatic environment file %s.\n", env.aq_env_file);
  guarded_file file;
  if (!file.open(env.aq_env_file, "r")) {
    raise_error(76, nullptr, env.aq_env_file);
    return;
  }
  std::vector<char> buffer(line_buffer_size);
  char *line = buffer.data();
  if (!aquatic_env_check_header(file, line)) {
    raise_error(77, header_word, env.aq_env_file);
    return;
  }
  aquatic_env_read_maps(env, file, line);
  if (!aquatic_env_read_ids(env, file, line)) return;
  env.params = guarded_array2d<double>{};
  if (env.num_ids > 0 && !env.params.grow_zero(env.num_ids, vqt_param_count)) {
    raise_explained("Error allocating memory for variable %s\n", "aquatic environment table");
    return;
  }
  read_line(line, file, line_buffer_size);  // the line after NUM_IDS is a title
  if (aquatic_env_read_params(env, file, line)) aquatic_env_read_index_map(env, s);
}

void read_aquatic_env_stream_map(vqt_aquatic_env &env, model_state &s) {
  const channel_network &net = s.chan;
  if (net.links < 1) return;
  free_matrix(&env.st_ids);
  alloc_int_matrix_named(&env.st_ids, net.maxnodes + 1, net.links, "aquatic environment st_ids");
  if (env.st_ids == nullptr) {
    raise_error(error_explained);
    return;
  }
  for (int n = 1; n <= net.maxnodes + 1; ++n)
    for (int l = 1; l <= net.links; ++l) env.st_ids[n][l] = 1;
  const int got = env.st_map[0] == '\0' ? -1
                                        : read_stream_map_file(env.st_map, net.links, net.maxnodes,
                                                               net.nx1, env.st_ids, nullptr, 0);
  if (got == -1) raise_error(121);
  // The stream map reader's other refusals: wrong first line, link count, a value.
  if (got < -1) raise_error(114 - got, nullptr, env.st_map);
}

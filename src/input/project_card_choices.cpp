// Project cards whose value is a choice word or takes one of several forms:
// overtype, map_type, reten_depth, the channel-routing and lake choices, the uniform
// rain file, the snow and Richards options, the cards with an optional value
// and the calibration choice words. Exports their *_card handlers (see
// project_cards.h).
#include "input/project_cards.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

void lower_case(char *text) {
  for (char *p = text; *p != '\0'; ++p) *p = static_cast<char>(std::tolower((unsigned char)*p));
}

// Compares the first four letters of `token` with `four` in any case.
bool first_four_are(const char *token, const char *four) {
  for (int i = 0; i < 4; ++i) {
    if (token[i] == '\0') return false;
    if (std::tolower((unsigned char)token[i]) != four[i]) return false;
  }
  return true;
}

// A word or code that is none of the card's choices would run on as the
// default (or the last value), so it ends the reading naming the choices.
void refuse_choice(card_context &c, const char *value, const char *choices) {
  raise_explained(
      "Error: the value %s of the project card %s is none of its choices: %s (project file "
      "%s).\n",
      value, c.word, choices, c.path);
  c.stop = true;
}

}  // namespace

// ----------------------------------------------------- overland and lakes ----

// A number is stored as it stands (the overland step refuses one it has no
// scheme for); a token that begins as a number but is not one ("2y") would
// otherwise be taken as an unknown word and leave the scheme unchanged.
void overtype_card(card_context &c) {
  char token[file_name_size];
  if (!take_text(c, token)) return;
  int scheme = 0;
  if (int_token(token, &scheme)) {
    c.params.overtype = scheme;
    return;
  }
  if (std::strchr("+-.0123456789", token[0]) != nullptr && token[0] != '\0') {
    raise_explained(
        "Error: the value %s of the project card %s is not a whole number (project "
        "file %s).\n",
        token, c.word, c.path);
    c.stop = true;
    return;
  }
  if (token[0] == '\0') return;  // no value: the scheme stays as it was
  char word[file_name_size];
  copy_text(word, token);
  lower_case(word);
  static const char *const schemes[] = {"explicit", "ade", "ade-pc"};
  for (int i = 0; i < 3; ++i)
    if (std::strcmp(word, schemes[i]) == 0) {
      c.params.overtype = i + 1;
      return;
    }
  refuse_choice(c, token, "explicit, ade or ade-pc, or the scheme number 1, 2 or 3");
}

void map_type_card(card_context &c) {
  const int type = take_int(c);
  if (c.stop) return;
  // 4 stands for a map format this program cannot write; the run says so.
  if (type == 0 || type == 1 || type == 2 || type == 4) {
    c.grid_time.map_type = type;
    return;
  }
  char value[32];
  std::snprintf(value, sizeof value, "%d", type);
  refuse_choice(
      c, value,
      "0 (a grid file per output time), 1 (ASCII map datasets) or 2 (binary map datasets)");
}

void reten_depth_card(card_context &c) {
  if (rest_is_empty(c)) {
    c.params.reten_depth[0] = '\0';
    c.params.reten_depth_given = 1;
    return;
  }
  if (!take_text(c, c.params.reten_depth)) return;
  double depth = 0.0;
  if (!real_token(c.params.reten_depth, &depth)) {
    c.params.reten_depth_given = 1;
    return;
  }
  warn_printf(
      "Warning: Incorrect use of RETEN_DEPTH card\n  Usage: RETEN_DEPTH <filename>-or-\n"
      "RETENTION <value>  -or-\nRETEN_DEPTH \n  Using %lf for the uniform retention depth\n\n",
      depth);
  c.params.retention_given = 1;
  c.params.retention = depth;
}

void chan_explic_card(card_context &c) {
  c.grid_time.channel_routing = 3;
  c.params.non_ortho_channels = 1;
}

void m_lake_card(card_context &c) {
  c.params.m_lake_option = 0;
  c.params.m_lake = take_double(c);
}

void precip_file_card(card_context &c) {
  if (take_text(c, c.precip.precip_file)) c.precip.precip_mode = 1;
}

// ------------------------------------------------------------------- snow ----

void vanns_waves_card(card_context &c) {
  const int waves = take_int(c);
  c.params.vanns_waves = waves == 0 ? 2 : waves;
}

void snap_retention_card(card_context &c) {
  c.params.snap_retention = 1;
  c.params.vanns_waves = 2;
}

void init_swe_depth_card(card_context &c) {
  char token[file_name_size];
  if (!take_text(c, token)) return;
  double depth = 0.0;
  if (real_token(token, &depth)) {
    c.params.init_swe_depth_mode = 3;
    c.params.init_swe_depth_value = depth;
    return;
  }
  c.params.init_swe_depth_mode = 1;
  copy_text(c.params.init_swe_depth, token);
}

// ----------------------------------------------------- soil and Richards ----

void richards_k_option_card(card_context &c) {
  char token[file_name_size];
  if (!take_text(c, token)) return;
  if (token[0] == '\0') return;
  if (first_four_are(token, "geom"))
    c.params.richards_k_option = 2;
  else if (first_four_are(token, "arit"))
    c.params.richards_k_option = 1;
  else
    refuse_choice(c, token, "geometric or arithmetic");
}

void richards_c_option_card(card_context &c) {
  char token[file_name_size];
  if (!take_text(c, token)) return;
  if (token[0] == '\0') return;
  if (first_four_are(token, "have"))
    c.params.richards_c_option = 2;
  else if (first_four_are(token, "broo"))
    c.params.richards_c_option = 1;
  else
    refuse_choice(c, token, "brooks or havercamp");
}

void richards_upper_option_card(card_context &c) {
  char token[file_name_size];
  if (!take_text(c, token)) return;
  c.params.richards_upper_option = first_four_are(token, "gree")   ? 2
                                   : first_four_are(token, "aver") ? 3
                                                                   : 0;
}

// A given-flag set with or without a name.
void moisture_card(card_context &c) {
  if (!rest_is_empty(c) && !take_text(c, c.params.moisture)) return;
  c.params.moisture_given = 1;
}

void area_reduction_card(card_context &c) {
  if (!rest_is_empty(c) && !take_text(c, c.params.area_reduction)) return;
  c.params.area_reduction_given = 1;
}

void gw_boundfile_card(card_context &c) {
  if (rest_is_empty(c)) return;
  if (take_text(c, c.params.gw_boundfile)) c.params.gw_boundfile_given = 1;
}

// ------------------------------------------------------------ calibration ----

// The rest of the line as written: five characters, so "DAILYX" is DAILY.
void calib_comp_data_card(card_context &c) {
  if (std::strncmp(c.line, "DAILY", 5) == 0) {
    c.params.calib_comp_data = 0;
  } else if (std::strncmp(c.line, "EVENT", 5) == 0) {
    c.params.calib_comp_data = 1;
  } else {
    c.params.calib_comp_data = 2;
    raise_error(103);
    c.stop = true;
  }
}

// Five characters of a four-letter word: the rest of the line must be the word.
void calib_obj_func_card(card_context &c) {
  if (std::strncmp(c.line, "RMSE", 5) == 0) {
    c.params.calib_obj_func = 0;
  } else if (std::strncmp(c.line, "HMLE", 5) == 0) {
    c.params.calib_obj_func = 1;
  } else {
    c.params.calib_obj_func = 2;
    raise_error(104);
    c.stop = true;
  }
}

void zvn_event_num_card(card_context &c) {
  c.params.zvn_event_num = rest_is_empty(c) ? -1 : take_int(c);
  c.params.zvn_event_num_given = 1;
}

// Folder-private part of the project-file reader: the card identities, the
// card table, the context a card handler works in, the value conventions
// every handler follows, the generic handlers and the handlers of the cards
// with an action, a choice word or a nutrient slot.
#pragma once

#include <cstddef>

#include "input/input.h"

// Identity of a card; the words of one card share it. ignored_card stands for
// comments, empty lines, unknown words and the words accepted with no action.
enum class project_card : short {
  ignored_card,
#define CARD(word, ...) word,
#define ALIAS(word, card)
#define IGNORED(word)
#include "input/project_card_list.def"
#undef CARD
#undef ALIAS
#undef IGNORED
};

// What a card handler reads from and writes to.
struct card_context {
  run_params &params;
  grid_time_params &grid_time;
  precip_params &precip;
  const char *path = "";       // the project file, for messages
  char *line = nullptr;        // the card's values: the rest of the line
  char word[token_size] = {};  // the card word, lower case
  bool stop = false;           // the reading ends at this card
};

using card_handler = void (*)(card_context &c);

// One word of the card table.
struct card_row {
  const char *word;  // lower case
  project_card id;
};

extern const card_row project_card_table[];
extern const std::size_t project_card_table_size;

// Cuts the first word of `line` (and the separators after it) and gives its
// card; an unknown word prints its warning unless optimiser_mode is 1 or this
// is not process 0. `word` (token_size) receives the word, lower case.
project_card project_card_id(char *line, int optimiser_mode, char *word);
project_card project_card_id(char *line, int optimiser_mode);
card_handler project_card_handler(project_card id);

// ------------------------------------------------------ value conventions ----

// Takes the next token into `field` (empty when the line holds none). A token
// longer than the field is explained naming the card, code 4000, and stops
// the reading; false then, with the field as it was.
bool take_text(card_context &c, char (&field)[file_name_size]);
// The next token as an int or a double; 0 when missing. A token that is not
// wholly such a number (finite, within range) is explained naming the card
// and the file, code 4000, and stops the reading; 0 then.
int take_int(card_context &c);
double take_double(card_context &c);
// True when nothing but separators is left of the line.
bool rest_is_empty(const card_context &c);

// ------------------------------------------------------- generic handlers ----

template <class R>
R &card_record(card_context &c);
template <>
inline run_params_values &card_record<run_params_values>(card_context &c) {
  return c.params;
}
template <>
inline grid_time_params &card_record<grid_time_params>(card_context &c) {
  return c.grid_time;
}
template <>
inline precip_params &card_record<precip_params>(card_context &c) {
  return c.precip;
}

template <class M>
struct card_member;
template <class R, class T>
struct card_member<T R::*> {
  using record = R;
};

// The field that the member pointer F names, in whichever record holds it.
template <auto F>
auto &card_field(card_context &c) {
  return card_record<typename card_member<decltype(F)>::record>(c).*F;
}

template <auto... Flags>
void set_card_flags(card_context &c) {
  ((card_field<Flags>(c) = 1), ...);
}

// A text into Text, then each given-flag or switch of Flags set to 1.
template <auto Text, auto... Flags>
void text_card(card_context &c) {
  if (take_text(c, card_field<Text>(c))) set_card_flags<Flags...>(c);
}
template <auto Value, auto... Flags>
void int_card(card_context &c) {
  card_field<Value>(c) = take_int(c);
  set_card_flags<Flags...>(c);
}
template <auto Value, auto... Flags>
void real_card(card_context &c) {
  card_field<Value>(c) = take_double(c);
  set_card_flags<Flags...>(c);
}
// Several ints, read from left to right.
template <auto... Values>
void ints_card(card_context &c) {
  ((card_field<Values>(c) = take_int(c)), ...);
}
template <auto... Switches>
void switch_card(card_context &c) {
  set_card_flags<Switches...>(c);
}
// A card that stores a fixed code (a choice among cards).
template <auto Field, int Code>
void code_card(card_context &c) {
  card_field<Field>(c) = Code;
}

// ------------------------------------------------ cards with an action ----

void units_card(card_context &c);
void num_threads_card(card_context &c);
void super_quiet_card(card_context &c);
void project_path_card(card_context &c);
void output_folder_card(card_context &c);
void replace_params_card(card_context &c);
void replace_vals_card(card_context &c);
void replace_line_card(card_context &c);
void time_series_file_card(card_context &c);
void elev_series_file_card(card_context &c);
void alpha_card(card_context &c);
void beta_card(card_context &c);
void theta_card(card_context &c);
void channel_gridsize_card(card_context &c);
void channel_deltat_card(card_context &c);
void drain_time_card(card_context &c);
void q_min_card(card_context &c);
void n_links_card(card_context &c);
void max_nodes_card(card_context &c);
void xy_output_pts_card(card_context &c);
void xy_output_mask_card(card_context &c);
void xy_output_ovdep_card(card_context &c);
void xy_output_gwhead_card(card_context &c);
void xy_output_stflow_card(card_context &c);
void xy_input_ovdep_card(card_context &c);
void xy_input_gwhead_card(card_context &c);
void xy_input_gwheadinterp_card(card_context &c);
void xy_input_stflow_card(card_context &c);
void xy_input_sttimeseries_card(card_context &c);

// ----------------------------------- cards with a choice word or two forms ----

void overtype_card(card_context &c);
void map_type_card(card_context &c);
void reten_depth_card(card_context &c);
void chan_explic_card(card_context &c);
void m_lake_card(card_context &c);
void precip_file_card(card_context &c);
void vanns_waves_card(card_context &c);
void snap_retention_card(card_context &c);
void init_swe_depth_card(card_context &c);
void richards_k_option_card(card_context &c);
void richards_c_option_card(card_context &c);
void richards_upper_option_card(card_context &c);
void moisture_card(card_context &c);
void area_reduction_card(card_context &c);
void gw_boundfile_card(card_context &c);
void calib_comp_data_card(card_context &c);
void calib_obj_func_card(card_context &c);
void zvn_event_num_card(card_context &c);

// ---------------------------------------------------------- nutrient cards ----

enum class nutrient_output { overland, stream, hydrograph };

void nutrients_card(card_context &c);
void aq_env_card(card_context &c);
void init_slot_card(card_context &c, bool overland, int slot);
void output_slot_card(card_context &c, nutrient_output set, int slot);
void km_koc_slot_card(card_context &c, int slot);

template <int Slot>
void ov_init_card(card_context &c) {
  init_slot_card(c, true, Slot);
}
template <int Slot>
void st_init_card(card_context &c) {
  init_slot_card(c, false, Slot);
}
template <int Slot>
void out_ov_card(card_context &c) {
  output_slot_card(c, nutrient_output::overland, Slot);
}
template <int Slot>
void out_st_card(card_context &c) {
  output_slot_card(c, nutrient_output::stream, Slot);
}
template <int Slot>
void out_hyd_card(card_context &c) {
  output_slot_card(c, nutrient_output::hydrograph, Slot);
}
template <int Slot>
void km_koc_card(card_context &c) {
  km_koc_slot_card(c, Slot);
}

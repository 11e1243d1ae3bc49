// The card table of the project file and the card identification:
// project_card_table (every card word with its identity), project_card_id
// (first word of a line to its card) and project_card_handler (what a card
// does). The words and handlers come from project_card_list.def.
#include "input/project_cards.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

using rp = run_params_values;
using gt = grid_time_params;
using pp = precip_params;

// Handler shorthands of project_card_list.def for a field named like its card.
#define TEXT(f) text_card<&rp::f>
#define TEXT_GIVEN(f) text_card<&rp::f, &rp::f##_given>
#define INT(f) int_card<&rp::f>
#define INT_GIVEN(f) int_card<&rp::f, &rp::f##_given>
#define REAL(f) real_card<&rp::f>
#define REAL_GIVEN(f) real_card<&rp::f, &rp::f##_given>
#define SWITCH(f) switch_card<&rp::f>
#define GT_INT(f) int_card<&gt::f>
#define GT_REAL(f) real_card<&gt::f>
#define GT_SWITCH(f) switch_card<&gt::f>
#define PP_INT(f) int_card<&pp::f>
#define PP_REAL(f) real_card<&pp::f>

void no_action(card_context &) {}

// By identity: ignored_card first, then the cards in list order.
constexpr card_handler card_handlers[] = {
    no_action,
#define CARD(word, ...) __VA_ARGS__,
#define ALIAS(word, card)
#define IGNORED(word)
#include "input/project_card_list.def"
#undef CARD
#undef ALIAS
#undef IGNORED
};

#undef TEXT
#undef TEXT_GIVEN
#undef INT
#undef INT_GIVEN
#undef REAL
#undef REAL_GIVEN
#undef SWITCH
#undef GT_INT
#undef GT_REAL
#undef GT_SWITCH
#undef PP_INT
#undef PP_REAL

constexpr std::size_t card_count = sizeof(card_handlers) / sizeof(card_handlers[0]);

}  // namespace

const card_row project_card_table[] = {
#define CARD(word, ...) {#word, project_card::word},
#define ALIAS(word, card) {#word, project_card::card},
#define IGNORED(word) {#word, project_card::ignored_card},
#include "input/project_card_list.def"
#undef CARD
#undef ALIAS
#undef IGNORED
};

const std::size_t project_card_table_size = sizeof(project_card_table) / sizeof(card_row);

project_card project_card_id(char *line, int optimiser_mode, char *word) {
  if (!next_token(line, word)) return project_card::ignored_card;
  for (char *p = word; *p != '\0'; ++p) *p = static_cast<char>(std::tolower((unsigned char)*p));
  if (word[0] == '#') return project_card::ignored_card;
  for (std::size_t i = 0; i < project_card_table_size; ++i)
    if (std::strcmp(word, project_card_table[i].word) == 0) return project_card_table[i].id;
  if (global_run_control.process_index == 0 && optimiser_mode != 1)
    warn_printf("Warning: unknown card found in the project file: %s\n", word);
  return project_card::ignored_card;
}

project_card project_card_id(char *line, int optimiser_mode) {
  char word[token_size];
  return project_card_id(line, optimiser_mode, word);
}

card_handler project_card_handler(project_card id) {
  const auto index = static_cast<std::size_t>(id);
  return index < card_count ? card_handlers[index] : no_action;
}

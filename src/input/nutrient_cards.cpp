// Nutrient cards of the project file: "nutrients" creates the nutrient module,
// "aq_env" and the species cards fill its slots (each needs "nutrients" above
// it, else code 79 ends the reading), and the Km and Koc cards fill
// nutrient_km_koc. Exports nutrients_card, aq_env_card, init_slot_card,
// output_slot_card and km_koc_slot_card (see project_cards.h).
#include "input/project_cards.h"

#include <new>

#include "transport/transport.h"

namespace {

constexpr int km_koc_slots = 12;  // Km of six species, then their Koc

// The module, or null after code 79 with `kind` has ended the reading.
vqt_model *nutrient_module(card_context &c, const char *kind) {
  if (c.params.nutrient_model == nullptr) {
    raise_error(79, kind);
    c.stop = true;
  }
  return c.params.nutrient_model;
}

}  // namespace

void nutrients_card(card_context &c) {
  c.params.nutrients = 1;
  delete c.params.nutrient_model;
  c.params.nutrient_model = new (std::nothrow) vqt_model();
}

void aq_env_card(card_context &c) {
  vqt_model *module = nutrient_module(c, "AQ_ENV");
  if (module != nullptr) take_text(c, module->aquatic_env.aq_env_file);
}

void init_slot_card(card_context &c, bool overland, int slot) {
  vqt_model *module = nutrient_module(c, overland ? "OV_INIT_XXX" : "ST_INIT_XXX");
  if (module == nullptr) return;
  int &mode = overland ? module->ov_init_mode[slot] : module->st_init_mode[slot];
  char(&name)[file_name_size] = overland ? module->ov_init_name[slot] : module->st_init_name[slot];
  double &value = overland ? module->ov_init_value[slot] : module->st_init_value[slot];
  if (rest_is_empty(c)) {
    mode = vqt_init_table;
    return;
  }
  char token[file_name_size];
  if (!take_text(c, token)) return;
  if (real_token(token, &value)) {
    mode = vqt_init_uniform;
    return;
  }
  mode = vqt_init_map;
  copy_text(name, token);
}

void output_slot_card(card_context &c, nutrient_output set, int slot) {
  static const char *const kinds[] = {"OUT_OV_XXX", "OUT_ST_XXX", "OUT_HYD_XXX"};
  vqt_model *module = nutrient_module(c, kinds[static_cast<int>(set)]);
  if (module == nullptr) return;
  int *given = module->map_outputs.out_ov_given;
  char(*names)[file_name_size] = module->map_outputs.out_ov_name;
  if (set == nutrient_output::stream) {
    given = module->linknode_outputs.out_st_given;
    names = module->linknode_outputs.out_st_name;
  } else if (set == nutrient_output::hydrograph) {
    given = module->hydrograph_files.out_hyd_given;
    names = module->hydrograph_files.out_hyd_name;
  }
  if (take_text(c, names[slot])) given[slot] = 1;
}

void km_koc_slot_card(card_context &c, int slot) {
  if (c.params.nutrient_km_koc == nullptr) {
    c.params.nutrient_km_koc = new (std::nothrow) double[km_koc_slots]();
    if (c.params.nutrient_km_koc == nullptr) {
      raise_explained("Error allocating memory for variable %s\n", "nutrient_km_koc");
      c.stop = true;
      return;
    }
  }
  c.params.nutrient_km_koc[slot] = take_double(c);
}

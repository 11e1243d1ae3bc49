// Parameter kinds, tied ratios, the case file names and the value file
// "values.in" of the toolbox's model runs.
// Exports: pest_param::linear, find_param, case_name_start, count_param_kinds,
// set_tied_ratios, set_tied_values, adjustable_held_values,
// FilesNamesForWrite, write_values_file.
#include <cmath>
#include <cstdio>
#include <string>

#include "calibration/toolbox.h"

// Held values of "log" parameters are base-10 logarithms: a held 2 is 100. Other parameters are
// held as they are.
double pest_param::linear(double held) const {
  return is_log() ? std::pow(10.0, held) : held;
}

// Returns the 1-based index of the first match; 0 means not found and is never a valid index.
int find_param(const pest_control &control, const std::string &name) {
  for (int i = 1; i <= control.num_params; i++)
    if (control.params[i].name == name) return i;
  return 0;
}

std::size_t case_name_start(const std::string &case_arg) {
  const std::size_t slash = case_arg.find_last_of("/\\");
  return slash == std::string::npos ? 0 : slash + 1;
}

// Starts from zeroed counts, so it can be called again. A transform other than "tied" or "fixed"
// counts as adjustable, and only those can get the iw flag.
int count_param_kinds(pest_control &control) {
  control.num_adjustable = control.num_fixed = control.num_tied = 0;
  control.num_iw_params = control.num_frozen = 0;
  for (int i = 1; i <= control.num_params; i++) {
    pest_param &p = control.params[i];
    p.iw_flag = 0;
    p.iw_name.clear();
    if (p.transform == "tied") {
      control.num_tied++;
    } else if (p.transform == "fixed") {
      control.num_fixed++;
    } else {
      control.num_adjustable++;
      // A search that may only match at position 0 tests for the prefix: "iw_k1" gives the iw_name
      // "k1".
      if (p.name.rfind("iw_", 0) == 0) {
        control.num_iw_params++;
        p.iw_flag = 1;
        p.iw_name = p.name.substr(3);
      }
    }
  }
  return 0;
}

// The ratio is child to parent in linear values: a child of 25 under a "log" parent held as 2 gets
// 25 / 100 = 0.25. If no parent is found, parent_index stays 0 and the ratio 1.
int set_tied_ratios(pest_control &control) {
  for (int i = 1; i <= control.num_params; i++) {
    control.params[i].parent_index = 0;
    control.params[i].tie_ratio = 1.0;
  }
  for (int i = 1; i <= control.num_params; i++) {
    pest_param &p = control.params[i];
    if (p.transform != "tied") continue;
    for (int j = 1; j <= control.num_params; j++) {
      const pest_param &parent = control.params[j];
      if (parent.name != p.parent_name) continue;
      p.parent_index = j;
      p.tie_ratio = p.linear(p.value) / parent.linear(parent.value);
      break;
    }
  }
  return 0;
}

// Needs the indexes and ratios of set_tied_ratios. With ratio 0.25, a parent now at 200 gives the
// child 50.
void set_tied_values(pest_control &control) {
  for (int i = 1; i <= control.num_params; i++) {
    pest_param &p = control.params[i];
    if (p.transform != "tied" || p.parent_index == 0) continue;
    const pest_param &parent = control.params[p.parent_index];
    p.value = parent.linear(parent.value) * p.tie_ratio;
  }
}

// Fills x from element 1 in parameter order, the same order as slm_state::adjustable, so x[k]
// belongs to column k.
void adjustable_held_values(const pest_control &control, double pest_param::*slot, double *x) {
  int k = 0;
  for (int i = 1; i <= control.num_params; i++)
    if (control.params[i].is_adjustable()) x[++k] = control.params[i].*slot;
}

int FilesNamesForWrite(char **argv, case_file_names &names) {
  // The base is the case up to the first "." of its file name, so a folder
  // such as "./" or "../" stays part of it.
  const std::string case_arg = argv[2];
  // "runs.1/site.v2.pst" gives "runs.1/site": the search starts after the last slash, so the
  // folder's dot does not cut the name. With no dot the whole text is the base.
  const std::size_t dot = case_arg.find('.', case_name_start(case_arg));
  names.base = case_arg.substr(0, dot);
  // The 4 is the length of the extensions added below, such as ".rec".
  if (static_cast<int>(names.base.size()) + 4 > pest_text_max) {
    raise_explained("Error: the case name %s is longer than %d characters.\n", names.base.c_str(),
                    pest_text_max - 4);
    return 1;
  }
  names.rec = names.base + ".rec";
  names.sen = names.base + ".sen";
  names.mtt = names.base + ".mtt";
  names.par = names.base + ".par";
  names.rst = names.base + ".rst";
  return 0;
}

int write_values_file(const pest_control &control, double pest_param::*slot) {
  std::FILE *f = std::fopen(values_file_name, "w");
  if (f == nullptr) {
    raise_explained("Error: unable to create the value file %s.\n", values_file_name);
    return 1;
  }
  for (int i = 1; i <= control.num_params; i++) {
    const pest_param &p = control.params[i];
    std::fprintf(f, "%.7E ", p.linear(p.*slot));
  }
  // Buffered text may reach the disk only at the close, so a full disk can show up first here.
  if (std::fclose(f) != 0) {
    raise_explained("Error: unable to write the value file %s.\n", values_file_name);
    return 1;
  }
  return 0;
}

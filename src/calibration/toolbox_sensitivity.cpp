// Composite parameter sensitivities of the toolbox and the sensitivity file:
// a block per optimisation iteration and the completion block by
// observation group.
// Exports: calc_composite_sensitivity, write_sensitivity_file.
#include <cmath>
#include <cstdio>
#include <string>

#include "calibration/toolbox.h"

namespace {

// Measures how strongly the weighted observations and prior items respond to each adjustable
// parameter, and reports it. calc_composite_sensitivity stores the figure in each parameter and
// flags those without effect; the iteration block of write_sensitivity_file prints these stored
// figures, so it has to come after. The completion block instead recomputes them group by group
// and overwrites the stored ones. Columns of the Jacobian and the prior matrix are counted over
// adjustable parameters only, one-based.
constexpr double insensitive_limit = 1e-8;

struct composite {
  double value;  // root of the sum of squared weighted terms over the term count
  int terms;     // rows with a weight above 0 that entered it
};

// Composite sensitivity of adjustable column j over the observations and prior
// items of `group` (all of them when null).
composite composite_of(const pest_control &c, double **jacobian, double **prior_matrix, int j,
                       const std::string *group) {
  double sum = 0.0;
  int terms = 0;
  for (int i = 1; i <= c.num_obs; i++) {
    const pest_obs &o = c.obs[i];
    // The negated test drops zero and negative weights and also one that is not a number, so such
    // rows add neither to the sum nor to the term count.
    if (!(o.weight > 0.0) || (group != nullptr && o.group != *group)) continue;
    const double t = o.weight * jacobian[i][j];
    sum += t * t;
    terms++;
  }
  const bool estimation = c.pest_mode == "estimation";
  // In estimation mode the prior rows are read from the Jacobian, below its num_obs observation
  // rows. Under regularisation they come from prior_matrix, with weight_factor scaling the weight.
  // In other modes prior items do not enter. Two terms of 3 and 4 give sqrt(25) / 2 = 2.5.
  if (estimation || c.regularisation()) {
    for (int k = 1; k <= c.num_prior; k++) {
      const pest_prior &p = c.prior[k];
      if (!(p.weight > 0.0) || (group != nullptr && p.group != *group)) continue;
      const double t = estimation ? p.weight * jacobian[c.num_obs + k][j]
                                  : prior_matrix[k][j] * c.weight_factor * p.weight;
      sum += t * t;
      terms++;
    }
  }
  // Without a weighted row nothing responds to the parameter.
  return {terms > 0 ? std::sqrt(sum) / terms : 0.0, terms};
}

// Observations and prior items with a weight above 0, of `group` or of all.
int weighted_count(const pest_control &c, const std::string *group) {
  int n = 0;
  for (int i = 1; i <= c.num_obs; i++)
    if (c.obs[i].weight > 0.0 && (group == nullptr || c.obs[i].group == *group)) n++;
  for (int k = 1; k <= c.num_prior; k++)
    if (c.prior[k].weight > 0.0 && (group == nullptr || c.prior[k].group == *group)) n++;
  return n;
}

void sensitivity_rows(std::FILE *sen, pest_control &c, double **jacobian, double **prior_matrix,
                      const std::string *group, bool recompute) {
  std::fprintf(sen, " Parameter name    Group          Current value    Sensitivity       \n");
  int j = 0;
  for (int i = 1; i <= c.num_params; i++) {
    pest_param &p = c.params[i];
    if (!p.is_adjustable()) continue;
    j++;
    // With recompute the new figure replaces the parameter's stored one; without it the row shows
    // what calc_composite_sensitivity left there.
    if (recompute) p.sensitivity = composite_of(c, jacobian, prior_matrix, j, group).value;
    std::fprintf(sen, "%s\t%s\t%s\t%s\n", p.name.c_str(), p.group.c_str(),
                 value_text(p.linear(p.value)).c_str(), value_text(p.sensitivity).c_str());
  }
}

}  // namespace

int calc_composite_sensitivity(pest_control &c, double **jacobian, double **prior_matrix,
                               std::FILE *rec) {
  int j = 0;
  for (int i = 1; i <= c.num_params; i++) {
    pest_param &p = c.params[i];
    if (!p.is_adjustable()) continue;
    j++;
    p.sensitivity = composite_of(c, jacobian, prior_matrix, j, nullptr).value;
    // The flag and the count are only raised here, not cleared, so they must start clear. The
    // upgrade code subtracts num_insensitive to size its reduced Jacobian, which relies on the
    // count matching the flagged parameters.
    if (std::fabs(p.sensitivity) < insensitive_limit) {
      p.insensitive = 1;
      c.num_insensitive++;
      std::printf("   Parameter \"%s\" has no effect on observations.\n", p.name.c_str());
      std::fprintf(rec, "   Parameter \"%s\" has no effect on observations.\n", p.name.c_str());
    }
  }
  return 0;
}

int write_sensitivity_file(pest_control &c, double **jacobian, double **prior_matrix,
                           const case_file_names &names, int iteration, std::FILE *sen,
                           int final_flag) {
  if (final_flag == 0) {
    // The title belongs to the whole file, so it is written with iteration 1 only.
    if (iteration == 1) {
      std::fprintf(sen, "                        PARAMETER SENSITIVITIES: CASE %s\n",
                   names.base.c_str());
      std::fprintf(sen, "\n");
      std::fprintf(sen, "\n");
    }
    std::fprintf(sen, " OPTIMISATION ITERATION NO.\t%d ----->\n", iteration);
    sensitivity_rows(sen, c, jacobian, prior_matrix, nullptr, false);
    std::fprintf(sen, "\n");
    std::fprintf(sen, "\n");
  } else {
    std::fprintf(sen, "\n");
    std::fprintf(sen, "                        COMPLETION OF OPTIMISATION PROCESS\n\n");
    for (int g = 1; g <= c.num_obs_groups; g++) {
      const std::string &group = c.obs_groups[g].name;
      std::fprintf(sen, " Composite sensitivities for observation group \"%s\" ----->\n\n",
                   group.c_str());
      const int n = weighted_count(c, &group);
      if (n > 0) {
        std::fprintf(sen, " Number of observations with non-zero weight =\t%d\n", n);
        sensitivity_rows(sen, c, jacobian, prior_matrix, &group, true);
      } else {
        std::fprintf(sen,
                     "\n No observations/prior_info with non-zero weight belong to this "
                     "group.\n\n");
      }
      std::fprintf(sen, "\n");
      std::fprintf(sen, "\n");
    }
    std::fprintf(sen, " Composite sensitivities for all observations/prior info ----->\n\n");
    std::fprintf(sen, " Number of observations with non-zero weight =\t%d\n",
                 weighted_count(c, nullptr));
    // Running this after the groups leaves each adjustable parameter holding its figure over all
    // data instead of that of the last group.
    sensitivity_rows(sen, c, jacobian, prior_matrix, nullptr, true);
  }
  // Flushing first lets a failed write of buffered text show up in the ferror test.
  std::fflush(sen);
  return std::ferror(sen) ? 1 : 0;
}

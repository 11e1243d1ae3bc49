// The toolbox's Jacobian by perturbed model runs: which columns an iteration
// recomputes (all, a cyclic set or none), how many runs that takes, the
// perturbed values of a column's parameter and its tied children, and the
// two-point, outside-points and parabolic derivatives.
// Exports: choose_jacobian_update, next_cycle_list, count_jacobian_runs,
// perturbed_values, calc_jacobian.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "calibration/toolbox.h"

namespace {

constexpr double step_fraction = 0.01;  // perturbation per step, fraction of the value
constexpr int progress_limit = 10000;   // no progress text from this many runs on

// `unchanged` marks a column whose points setting is none of the three known words, or whose
// parameter has no group; calc_jacobian passes over it and its old entries stay.
enum class derivative { two_point, three_point, unchanged };

// Searches the groups from 1 and returns the first whose name matches, or null. The pointer leads
// into c.param_groups, so it holds only while that storage stays in place.
const pest_param_group *group_of(const pest_control &c, const pest_param &p) {
  for (int g = 1; g <= c.num_param_groups; g++)
    if (c.param_groups[g].name == p.group) return &c.param_groups[g];
  return nullptr;
}

// The "switch" setting starts with two points and goes to three once three_point_switched is
// nonzero. A missing group gives an empty text and so `unchanged`, which is why calc_jacobian may
// use the group pointer after it has tested for `unchanged`.
derivative points_of(const pest_control &c, const pest_param &p, int three_point_switched) {
  const pest_param_group *g = group_of(c, p);
  const std::string text = g != nullptr ? g->derivative_points : std::string();
  if (text == "always_2") return derivative::two_point;
  if (text == "always_3") return derivative::three_point;
  if (text == "switch")
    return three_point_switched != 0 ? derivative::three_point : derivative::two_point;
  return derivative::unchanged;
}

// Runs of one column; a column of unknown points counts two, as three points do.
int runs_of(derivative d) {
  return d == derivative::two_point ? 1 : 2;
}

// The held value of `p` moved by `steps` (+-1, +-2) hundredths of its linear
// value; a plain parameter at exactly 0 moves by hundredths of one. A "log"
// parameter is positive, so the move stays positive however small it is.
double moved(const pest_param &p, int steps) {
  // The step is taken on the linear value and only then turned back into the held form. A "log"
  // parameter held as 2 is 100, so one step up gives 101 and returns log10(101), about 2.00432;
  // two steps down give 98.
  const double u = p.linear(p.value);
  const double size = std::abs(steps) * step_fraction;
  // The size uses the absolute value, so positive steps move up for negative values too: -5 with
  // one step becomes -4.95. A plain 0 would give a step of no size, so it moves to 0.01 instead.
  const double d = (p.is_log() || u != 0.0) ? size * std::fabs(u) : size;
  const double x = steps > 0 ? u + d : u - d;
  return p.is_log() ? std::log10(x) : x;
}

// The text is followed by as many backspaces as it has characters, so the next count prints over
// it. For run 12 that is 18 characters. The flush is needed because no newline ends the text.
void progress(int run) {
  if (run >= progress_limit) return;
  const int n = std::printf("%d runs completed.", run);
  for (int i = 0; i < n; i++) std::putchar('\b');
  std::fflush(stdout);
}

bool in_list(const std::vector<int> &list, int param) {
  // Starts at 1 because element 0 of a cycle list is a filler, as the arrays here count from 1.
  for (std::size_t i = 1; i < list.size(); i++)
    if (list[i] == param) return true;
  return false;
}

// The derivative of each observation for column k from the runs made.
void fill_column(const pest_control &c, const pest_param &p, derivative points,
                 const std::string &method, double **jacobian, int k) {
  // All three points are held values, so for a "log" parameter the derivative is per unit of
  // log10, not per unit of the linear value. The computed values must belong to the same points:
  // computed_trial to p1, computed_second to p2 and computed_base to v.
  const double v = p.value;
  const double p1 = p.perturbed_value_1;
  const double p2 = p.perturbed_value_2;
  for (int i = 1; i <= c.num_obs; i++) {
    const pest_obs &o = c.obs[i];
    if (points == derivative::two_point) {
      jacobian[i][k] = (o.computed_trial - o.computed_base) / (p1 - v);
    } else if (method == "outside_pts") {
      jacobian[i][k] = (o.computed_trial - o.computed_second) / (p1 - p2);
    } else {
      // Parabola a x^2 + b x + c through the three runs; its slope at v.
      matrix a(1, 3, 1, 3), rhs(1, 3, 1, 1), x(1, 3, 1, 1);
      // Rows run through p2, v and p1, with ys in the same order; element 0 is filler. For outputs
      // 1, 4 and 9 at points 1, 2 and 3 the solution is a = 1, b = 0, and the slope at v = 2 is 2
      // * 1 * 2 + 0 = 4.
      const double xs[4] = {0, p2, v, p1};
      const double ys[4] = {0, o.computed_second, o.computed_base, o.computed_trial};
      for (int r = 1; r <= 3; r++) {
        a[r][1] = xs[r] * xs[r];
        a[r][2] = xs[r];
        a[r][3] = 1.0;
        rhs[r][1] = ys[r];
      }
      solve3x3(a, rhs, x);
      jacobian[i][k] = 2.0 * x[1][1] * v + x[2][1];
    }
  }
}

// True when the points the formula uses are distinct, so it divides by no zero.
bool points_distinct(const pest_param &p, derivative points, const std::string &method) {
  // Which pairs matter depends on the formula: two points divide by p1 - v, outside points by p1 -
  // p2, and the parabola's equations have no single solution if any two of its three points are
  // equal.
  const double v = p.value, p1 = p.perturbed_value_1, p2 = p.perturbed_value_2;
  if (points == derivative::two_point) return p1 != v;
  if (method == "outside_pts") return p1 != p2;
  return p1 != p2 && p1 != v && p2 != v;
}

void print_best_fit_refusal() {
  std::printf("\n");
  std::printf("The toolbox does not support the 'best_fit' method\n");
  std::printf("of three point derivatives calculation.\n\n");
  std::printf("The toolbox does support the 'outside_pts' and\n");
  std::printf("'parabolic' methods of three point derivatives calculation.\n\n");
  std::printf("If you are using three point derivatives calculation,\n");
  std::printf("please alter DERMTHD in the control file accordingly.\n");
}

}  // namespace

// Without SLM, and in iteration 1, every column is due. Later SLM iterations go back to a full
// update only if the flag is 1 and phi_ratio is strictly above the threshold: with a threshold of
// 0.8, a ratio of 0.9 gives full, while 0.8 gives cyclic or, with no cyclic columns, none.
jacobian_update choose_jacobian_update(const pest_control &c, int iteration_count) {
  if (c.slm_switch == 0 || iteration_count == 1 ||
      (c.full_update_flag == 1 && c.phi_ratio > c.full_update_threshold))
    return jacobian_update::full;
  return c.cyclic_columns > 0 ? jacobian_update::cyclic : jacobian_update::none;
}

// Walks the parameters in a ring from the one after *cycle_position, takes the adjustable ones and
// stores the last one taken as the new position. With five parameters, number 3 fixed, two cyclic
// columns and position 2, the list is 4 and 5; the next call starts again at 1.
std::vector<int> next_cycle_list(const pest_control &c, int *cycle_position) {
  std::vector<int> list(1, 0);  // element 0 unused
  // The loop below ends only when it has found enough adjustable parameters, so a case with none
  // must leave here. The position is then left as it was.
  if (c.num_adjustable <= 0 || c.cyclic_columns <= 0) return list;
  int i = *cycle_position + 1;
  // A position of num_params, or one outside the parameter range, starts the ring again at 1.
  if (i < 1 || i > c.num_params) i = 1;
  while (static_cast<int>(list.size()) - 1 < c.cyclic_columns) {
    if (c.params[i].is_adjustable()) list.push_back(i);
    i = i == c.num_params ? 1 : i + 1;
  }
  *cycle_position = list.back();
  return list;
}

// The count goes out through *run_count; the return value is 0 in every case. It makes the same
// update choice as calc_jacobian, so both must be given the same iteration count and settings. A
// cycle of one "always_2" and one "always_3" column gives 1 + 2 = 3.
int count_jacobian_runs(const pest_control &c, int three_point_switched,
                        const std::vector<int> &cycle, int iteration_count, int *run_count) {
  *run_count = 0;
  switch (choose_jacobian_update(c, iteration_count)) {
    case jacobian_update::full:
      for (int i = 1; i <= c.num_params; i++) {
        const pest_param &p = c.params[i];
        // calc_jacobian fills these columns with zeros without a model run, so they add nothing to
        // the count.
        if (!p.is_adjustable() || (c.num_iw_params > 0 && p.iw_flag == 1)) continue;
        *run_count += runs_of(points_of(c, p, three_point_switched));
      }
      break;
    case jacobian_update::cyclic:
      for (std::size_t e = 1; e < cycle.size(); e++)
        *run_count += runs_of(points_of(c, c.params[cycle[e]], three_point_switched));
      break;
    case jacobian_update::none:
      break;
  }
  return 0;
}

// Fills the perturbed slots of every parameter, not just of `param`, because write_values_file
// writes one slot for the whole parameter set. With two points perturbed_value_2 keeps its old
// content, and neither the run nor the formula reads it.
void perturbed_values(pest_control &c, int param, bool three_point) {
  for (int i = 1; i <= c.num_params; i++) {
    c.params[i].perturbed_value_1 = c.params[i].value;
    if (three_point) c.params[i].perturbed_value_2 = c.params[i].value;
  }
  pest_param &p = c.params[param];
  double &p1 = p.perturbed_value_1;
  double &p2 = p.perturbed_value_2;
  if (!three_point) {
    // A parameter not at its upper bound steps up, and turns to a step down if that would pass the
    // bound: 100 with an upper bound of 100.5 goes to 99, not 101. One at its upper bound steps
    // down and stops at the lower bound.
    if (p.at_upper == 0) {
      p1 = moved(p, 1);
      if (p1 > p.upper_bound) p1 = moved(p, -1);
    } else {
      p1 = moved(p, -1);
      if (p.lower_bound > p1) p1 = p.lower_bound;
    }
  } else if (p.at_upper == 1) {
    // At a bound both points lie on the inner side, one and two steps away, so the value is an end
    // point and not the middle one.
    p1 = moved(p, -1);
    p2 = moved(p, -2);
  } else if (p.at_lower == 1) {
    p1 = moved(p, 1);
    p2 = moved(p, 2);
  } else {
    p1 = moved(p, 1);
    p2 = moved(p, -1);
    // Away from the bounds the points lie on either side of the value. If the upper one does not
    // fit, both go below: 100 with an upper bound of 100.5 gets 99 and 98.
    if (p1 > p.upper_bound) {
      p1 = moved(p, -1);
      p2 = moved(p, -2);
    }
    if (p.lower_bound > p2) {
      p2 = moved(p, 1);
      p1 = moved(p, 2);
    }
  }
  for (int i = 1; i <= c.num_params; i++) {
    pest_param &child = c.params[i];
    if (child.transform != "tied" || child.parent_name != p.name) continue;
    // Children follow in linear terms, since the ratio is one of linear values. A "log" parent
    // moved to a held 2.00432 is 101, so a child with ratio 0.5 gets 50.5.
    child.perturbed_value_1 = p.linear(p1) * child.tie_ratio;
    if (three_point) child.perturbed_value_2 = p.linear(p2) * child.tie_ratio;
  }
}

// Works column by column: choose the points, set the perturbed values, run the model once per
// point, then derive the column. Columns not due keep what the caller's matrix already holds, so
// the same matrix must be passed from one iteration to the next. A failed run ends the loop with a
// nonzero status and its column unfilled.
int calc_jacobian(pest_control &c, const int *adjustable, double **jacobian, int *model_calls,
                  int three_point_switched, toolbox_slots &instructions, int iteration_count,
                  int *cycle_position, const char *mode_text) {
  const jacobian_update update = choose_jacobian_update(c, iteration_count);
  std::vector<int> cycle(1, 0);
  // This moves *cycle_position on, so it is called once per iteration, and the same list then
  // serves both the count and the loop.
  if (update == jacobian_update::cyclic) cycle = next_cycle_list(c, cycle_position);
  int runs = 0;
  count_jacobian_runs(c, three_point_switched, cycle, iteration_count, &runs);
  std::printf("Calculating Jacobian matrix: running model %d times ...\n", runs);
  int status = 0;
  int run = 0;
  for (int k = 1; k <= c.num_adjustable && runs > 0 && status == 0; k++) {
    // k is the matrix column and param the parameter's index in the control data; `adjustable`
    // maps one to the other.
    const int param = adjustable[k];
    pest_param &p = c.params[param];
    if (c.num_iw_params > 0 && p.iw_flag == 1) {
      for (int i = 1; i <= c.num_obs; i++) jacobian[i][k] = 0.0;
      continue;
    }
    if (update == jacobian_update::cyclic && !in_list(cycle, param)) continue;
    const derivative points = points_of(c, p, three_point_switched);
    if (points == derivative::unchanged) continue;
    const pest_param_group *group = group_of(c, p);
    const std::string method = group->derivative_method;
    if (points == derivative::three_point) {
      if (method == "best_fit") {
        print_best_fit_refusal();
        status = 1;
        break;
      }
      if (method != "outside_pts" && method != "parabolic") continue;
    }
    perturbed_values(c, param, points == derivative::three_point);
    if (!points_distinct(p, points, method)) {
      // Both bounds hold the value: no run can tell its effect.
      std::printf("   Parameter \"%s\" cannot be perturbed within its bounds: its column is 0.\n",
                  p.name.c_str());
      for (int i = 1; i <= c.num_obs; i++) jacobian[i][k] = 0.0;
      continue;
    }
    const int column_runs = points == derivative::three_point ? 2 : 1;
    for (int r = 1; r <= column_runs && status == 0; r++) {
      // Run 1 writes the first perturbed values and run 2 the second. fill_column relies on this
      // pairing of run and point.
      double pest_param::*slot =
          r == 1 ? &pest_param::perturbed_value_1 : &pest_param::perturbed_value_2;
      status = evaluate_toolbox_model(c, mode_text, slot, r, instructions, true);
      // Counted before the status is looked at, so a failed evaluation is also in the total.
      ++*model_calls;
      progress(++run);
    }
    if (status == 0) fill_column(c, p, points, method, jacobian, k);
  }
  std::printf("\n\n");
  return status;
}

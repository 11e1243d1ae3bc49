// The results recorder of the objective evaluator: result_record, the six
// lists of runs sorted by cost, HMLE, RMSE, maximum peak, maximum volume and
// log error, and "results_all.out".
#include "calibration/objective.h"

#include <cstdio>
#include <new>

namespace {

// A new node goes in front of the first node whose key is smaller, so it
// follows the nodes of an equal key.
void insert_sorted(sorted_result **head, double key, result_record *record) {
  auto *node = new (std::nothrow) sorted_result{key, record, nullptr};
  if (node == nullptr) {
    std::printf("Error allocating memory for variable %s\n", "sorted_result");
    return;
  }
  sorted_result **at = head;
  while (*at != nullptr && !((*at)->key < key)) at = &(*at)->next;
  node->next = *at;
  *at = node;
}

void free_list(sorted_result **head) {
  while (*head != nullptr) {
    sorted_result *next = (*head)->next;
    delete *head;
    *head = next;
  }
}

}  // namespace

result_record::result_record(const double *values, int count) : param_count(count), owner(1) {
  if (count < 1) return;
  alloc_vector_named(&params, count, "result_params");
  if (params == nullptr) return;
  params[0] = 0.0;
  for (int i = 1; i <= count; ++i) params[i] = values != nullptr ? values[i] : 0.0;
}

result_record::~result_record() {
  free_vector(&params);
}

void results_recorder::add(double cost, double hmle, double rmse, double max_peak,
                           double max_volume, double log_error, const double *params,
                           int param_count) {
  auto *r = new (std::nothrow) result_record(params, param_count);
  if (r == nullptr) {
    std::printf("Error allocating memory for variable %s\n", "result_record");
    return;
  }
  r->cost = cost;
  r->hmle = hmle;
  r->rmse = rmse;
  r->max_peak = max_peak;
  r->max_volume = max_volume;
  r->log_error = log_error;
  r->next = newest;
  newest = r;
  insert_sorted(&by_cost, cost, r);
  insert_sorted(&by_hmle, hmle, r);
  insert_sorted(&by_rmse, rmse, r);
  insert_sorted(&by_max_peak, max_peak, r);
  insert_sorted(&by_max_volume, max_volume, r);
  insert_sorted(&by_log_error, log_error, r);
}

int results_recorder::write(const char *name) const {
  guarded_file out;
  if (!out.open(name, "a")) return -1;
  std::FILE *f = out.file;
  // Opening to append creates a missing file: an empty file is a new one.
  std::fseek(f, 0, SEEK_END);
  if (std::ftell(f) == 0)
    std::fprintf(f,
                 "--Cost--\t----HMLE----\t----RMSE----\t-Log Error--\t--Max Peak--\t--Max "
                 "Vol---\t: params\n");
  for (const sorted_result *n = by_max_volume; n != nullptr; n = n->next) {
    const result_record &r = *n->record;
    std::fprintf(f, "%-8.2lf\t%-12.4lf\t%-12.2lf\t%-12.6lf\t%-12.2lf\t%-12.2lf\t: ", r.cost, r.hmle,
                 r.rmse, r.log_error, r.max_peak, r.max_volume);
    for (int i = 1; i <= r.param_count && r.params != nullptr; ++i)
      std::fprintf(f, "%-6.4lf  ", r.params[i]);
    std::fprintf(f, "\n");
  }
  return 0;
}

void results_recorder::reset() {
  for (sorted_result **list :
       {&by_cost, &by_hmle, &by_rmse, &by_max_peak, &by_max_volume, &by_log_error})
    free_list(list);
  while (newest != nullptr) {
    result_record *next = newest->next;
    if (newest->owner == 1) delete newest;
    newest = next;
  }
}

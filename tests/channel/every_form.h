// Helpers of the tests that hold a sweep's wide forms against its node-by-node
// form: the same doubles bit for bit, and a body run on every instruction form.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/core.h"

namespace tolva_test {

inline bool same_bits(const std::vector<double> &a, const std::vector<double> &b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// body() on every instruction form: the base one, AVX2 and the widest.
template <class body_type>
void on_every_form(const body_type &body) {
  struct form {
    const char *name;
    bool base;
    bool avx2;
  };
  const form forms[] = {{"base", true, false}, {"avx2", false, true}, {"widest", false, false}};
  for (const form &f : forms) {
    SCOPED_TRACE(f.name);
    base_instructions_only = f.base;
    avx2_instructions_only = f.avx2;
    body();
  }
  base_instructions_only = avx2_instructions_only = false;
}

}  // namespace tolva_test

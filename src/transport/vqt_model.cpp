// Nutrient module object: vqt_model::~vqt_model. The module has no outputs or
// parts yet, so there is nothing to release.
#include "transport/transport.h"

vqt_model::~vqt_model() = default;

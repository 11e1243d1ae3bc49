// Nutrient module object: vqt_model::vqt_model and vqt_model::~vqt_model.
// The module is built empty (every slot mode and output flag 0, every name
// empty); its cards fill the slots while the project file is read.
#include "transport/transport.h"

vqt_model::vqt_model() = default;

vqt_model::~vqt_model() = default;

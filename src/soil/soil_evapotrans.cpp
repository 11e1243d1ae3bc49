// Evapotranspiration withdrawn from soil moisture: soil_evapotrans.
// Not simulated yet: the step leaves the model state as it is.
#include "soil/soil.h"

void soil_evapotrans(model_state &) {}

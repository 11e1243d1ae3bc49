// Q5 inflow series file of the run: q5_inflow_output, program-wide so that
// the step output reaches it; read_run_params opens it.
#include "output/output.h"

guarded_file q5_inflow_output;

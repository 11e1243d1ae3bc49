// Table-driven copies of card values into the model state, used by
// read_run_params (private to the input folder).
#pragma once

struct model_state;

// Plain copies of the cards, made in every run.
void copy_plain_card_values(model_state &s);
// The explicit channel routing block, with explicit channel routing only.
void copy_explicit_channel_values(model_state &s);
// The groundwater block, with a water table; its second part only with
// groundwater simulation.
void copy_groundwater_values(model_state &s);

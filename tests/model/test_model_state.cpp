// The model state of one run: the values a new record holds, its named
// per-constituent arrays, and what its destruction releases.
#include "model/model_state.h"

#include <memory>
#include <string>

#include "test_support.h"

namespace {

// Apart from the null writer pointer, every value expected here differs from what zero-filling
// would give, so a record that was merely zeroed fails.
TEST(model_state_test, NewRecordHoldsItsConstructorValues) {
  auto state = std::make_unique<model_state>();
  EXPECT_DOUBLE_EQ(state->cfs_factor, 35.314667);
  EXPECT_EQ(state->grass_float_maps, 1);
  EXPECT_EQ(state->sweep_order, 1);
  EXPECT_EQ(state->con_sweep_order, 1);
  EXPECT_DOUBLE_EQ(state->overbank_max_dv, 0.01);
  EXPECT_EQ(state->chan_lake_first_call, 1);
  EXPECT_EQ(state->uniform_step_count, 1);
  EXPECT_EQ(state->melt_vol_layers, 1000);
  EXPECT_DOUBLE_EQ(state->snow_wave_exponent, 3.0);
  EXPECT_DOUBLE_EQ(state->snow_phi, 0.67);
  EXPECT_DOUBLE_EQ(state->snow_dt_seconds, 3600.0);
  EXPECT_EQ(state->gw_first_call, 1);
  EXPECT_EQ(state->write_sat_source_map, 1);
  EXPECT_EQ(state->num_table_contaminants, -1);
  EXPECT_EQ(state->flush_buffer, 5000);
  EXPECT_STREQ(state->con_output_name, "con_output");
  EXPECT_EQ(state->snow_temp_writer.step_counter, 1);
  EXPECT_EQ(state->snow_temp_writer.values, nullptr);
}

// A sample of the members that start null, zero or empty. Two checks at the end are exceptions:
// mask_switch starts at -1, and the ovpts array already carries its name.
TEST(model_state_test, NewRecordIsOtherwiseEmpty) {
  auto state = std::make_unique<model_state>();
  const void *pointers[] = {state->rightcon,
                            state->belowcon,
                            state->leftcon,
                            state->abovecon,
                            state->ov_depth,
                            state->surface_moisture,
                            state->cell_rain_rate,
                            state->soiltype,
                            state->event_time_table,
                            state->mask,
                            state->ov_sed,
                            state->vqt,
                            state->q5_data,
                            state->calib,
                            state->analyzer_list,
                            state->map_table_sets,
                            state->run_params.nutrient_km_koc};
  for (const void *p : pointers) EXPECT_EQ(p, nullptr);
  EXPECT_EQ(state->num_cells, 0);
  EXPECT_EQ(state->keep_running, 0);
  EXPECT_DOUBLE_EQ(state->sim_time, 0.0);
  EXPECT_FALSE(state->summary_file.is_open());
  EXPECT_EQ(state->global_mass_init.data, nullptr);
  EXPECT_EQ(state->global_mass_init.count, 0);
  // Checking the entry one below the size constant, here and in the soil table, catches an
  // initialisation that stops after the first entries.
  EXPECT_EQ(state->period_dates[max_precip_periods - 1].second, 0);
  EXPECT_DOUBLE_EQ(state->soil_layer_table[soil_table_size - 1].porosity[3], 0.0);
  EXPECT_STREQ(state->run_params.summary, "");
  EXPECT_EQ(state->run_params.xy_output.mask_switch, -1);
  EXPECT_STREQ(state->run_params.xy_input.ovpts.array_name, "xy_input::ovpts");
}

// The comparison is case-sensitive, and some names are upper case while others are not. The name
// matters because the out-of-range report prints it.
TEST(model_state_test, ConstituentArraysCarryTheirNames) {
  auto state = std::make_unique<model_state>();
  struct named {
    const char *array_name;
    const char *expected;
  };
  for (const named n :
       {named{state->precip_conc.array_name, "precip_conc"},
        named{state->ov_mass_init.array_name, "OV_MASS_INIT"},
        named{state->event_ov_neg_mass.array_name, "event_ov_neg_mass"},
        named{state->ov_exit_mass.array_name, "ov_exit_mass"},
        named{state->global_mass_init.array_name, "GLOBAL_MASS_INIT"},
        named{state->constituent_type.array_name, "constituent_type"},
        named{state->water_soil_partition_coef.array_name, "water_soil_partition_coef"}})
    EXPECT_STREQ(n.array_name, n.expected);
}

TEST(model_state_test, OutOfRangeUseIsReportedOnceAtDestruction) {
  auto state = std::make_unique<model_state>();
  state->global_mass_init.grow(3);
  // Indices 4 and 7 both lie past the 3 given to grow. Two different bad writes must still give a
  // single line, so the report is per array and not per write.
  state->global_mass_init[4] = 1.0;
  state->global_mass_init[7] = 1.0;
  // Capturing starts after the writes, so the expected line can only come from the destruction.
  // The exact comparison also rejects a second line.
  testing::internal::CaptureStdout();
  state.reset();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Error: bad range addressed in array GLOBAL_MASS_INIT\n");
}

TEST(model_state_test, DestructionReleasesArraysAndRunLists) {
  auto state = std::make_unique<model_state>();
  // Set before the allocations, which take their length from it.
  state->num_cells = 4;
  alloc_vector_named(&state->ov_depth, state->num_cells, "ov_depth");
  alloc_ivector_named(&state->rightcon, state->num_cells, "rightcon");
  state->mask = alloc_int_matrix(3, 3);
  // Without something allocated and listed beforehand, the null checks after the destruction would
  // prove nothing.
  ASSERT_NE(state->ov_depth, nullptr);
  ASSERT_NE(ts_new(), nullptr);
  // The lists are globals outside the record, yet the run owns their entries: the test never
  // deletes this one, and entries left behind would still be there for a following run.
  replace_list = new replace_entry{};
  testing::internal::CaptureStdout();
  state.reset();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(time_series_list, nullptr);
  EXPECT_EQ(ts_index_list, nullptr);
  EXPECT_EQ(replace_list, nullptr);
}

// The caller keeps its record and series; the run frees only the
// per-location arrays.
TEST(model_state_test, CallerKeepsItsCalibrationRecord) {
  // The record lives on the test's stack and outlasts the run, so the run must not delete the
  // record itself.
  calib_results record{};
  alloc_vector_named(&record.peak_series, 5, "peak_series");
  alloc_vector_named(&record.location_peaks, 2, "location_peaks");
  alloc_vector_named(&record.location_volumes, 2, "location_volumes");
  {
    // The inner block ends the run before the checks; its destructor works on the caller's record
    // through the calib pointer.
    auto state = std::make_unique<model_state>();
    state->calib = &record;
  }
  // Null here shows that the run also resets the caller's pointers, leaving none dangling.
  EXPECT_EQ(record.location_peaks, nullptr);
  EXPECT_EQ(record.location_volumes, nullptr);
  EXPECT_NE(record.peak_series, nullptr);
  // The series is still the caller's to free; the two location arrays need no call.
  free_vector(&record.peak_series);
}

TEST(model_state_test, OpenFilesAreClosedQuietly) {
  auto state = std::make_unique<model_state>();
  // Opening /dev/null for reading gives a really open file without creating one. The assertion
  // matters: with nothing open, a quiet destruction would show nothing.
  ASSERT_TRUE(state->evap_out_file.open("/dev/null", "r"));
  testing::internal::CaptureStdout();
  state.reset();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace

// Construction and destruction of model_state, the record of one run: the
// constructor names the per-constituent arrays and sets the values that do
// not start at zero; the destructor releases every array, the sub-objects and
// the run's share of the program-wide lists.
#include "model/model_state.h"

#include "input/input.h"
#include "output/output.h"
#include "soil/soil.h"
#include "transport/transport.h"

// The header already starts the plain members at zero or null, so only the exceptions are set
// here. The names are plain strings that the compiler does not tie to the members: renaming a
// member means changing its string by hand.
model_state::model_state() {
  precip_conc.set_name("precip_conc");
  ov_mass_init.set_name("OV_MASS_INIT");
  ov_mass_final.set_name("OV_MASS_FINAL");
  ov_mass_out.set_name("OV_MASS_OUT");
  ov_qlat_mass.set_name("OV_QLAT_MASS");
  ov_mass_decay.set_name("OV_MASS_DECAY");
  ov_point_mass.set_name("OV_POINT_MASS");
  ov_exfil_mass.set_name("OV_EXFIL_MASS");
  ov_precip_mass.set_name("OV_PRECIP_MASS");
  ov_infil_mass.set_name("OV_INFIL_MASS");
  ov_mass_error.set_name("OV_MASS_ERROR");
  ov_land_mass.set_name("OV_LAND_MASS");
  ov_land_mass_init.set_name("OV_LAND_MASS_INIT");
  ov_land_mass_final.set_name("OV_LAND_MASS_FINAL");
  ov_uptake_mass.set_name("OV_UPTAKE_MASS");
  event_ov_mass_init.set_name("event_ov_mass_init");
  event_ov_decay_mass.set_name("event_ov_decay_mass");
  event_ov_uptake_mass.set_name("event_ov_uptake_mass");
  event_ov_infil_mass.set_name("event_ov_infil_mass");
  event_ov_exfil_mass.set_name("event_ov_exfil_mass");
  event_ov_qlat_mass.set_name("event_ov_qlat_mass");
  event_ov_mass_out.set_name("event_ov_mass_out");
  event_ov_point_mass.set_name("event_ov_point_mass");
  event_ov_precip_mass.set_name("event_ov_precip_mass");
  event_ov_land_mass.set_name("event_ov_land_mass");
  event_ov_neg_mass.set_name("event_ov_neg_mass");
  ov_out_dmt.set_name("ov_out_dmt");
  ov_point_dmt.set_name("ov_point_dmt");
  ov_decay_dmt.set_name("ov_decay_dmt");
  ov_infil_dmt.set_name("ov_infil_dmt");
  ov_qlat_dmt.set_name("ov_qlat_dmt");
  ov_uptake_dmt.set_name("ov_uptake_dmt");
  ov_vqt_dmt.set_name("ov_vqt_dmt");
  ov_vqt_dmt_in.set_name("ov_vqt_dmt_in");
  ov_vqt_dmt_out.set_name("ov_vqt_dmt_out");
  ov_precip_dmt.set_name("ov_precip_dmt");
  ov_exit_mass.set_name("ov_exit_mass");
  global_mass_con_error.set_name("GLOBAL_MASS_CON_ERROR");
  global_mass_decay.set_name("GLOBAL_MASS_DECAY");
  global_mass_init.set_name("GLOBAL_MASS_INIT");
  global_mass_final.set_name("GLOBAL_MASS_FINAL");
  global_point_source.set_name("GLOBAL_POINT_SOURCE");
  global_mass_out.set_name("GLOBAL_MASS_OUT");
  global_gw_mass.set_name("GLOBAL_GW_MASS");
  constituent_type.set_name("constituent_type");
  water_soil_partition_coef.set_name("water_soil_partition_coef");
  // From here the names belong to the gridded weather arrays, which are indexed by cell and not by
  // constituent.
  grid_air_temperature.set_name("grid_air_temperature");
  grid_direct_radiation.set_name("grid_direct_radiation");
  grid_global_radiation.set_name("grid_global_radiation");
  grid_cloud_cover.set_name("grid_cloud_cover");
  grid_relative_humidity.set_name("grid_relative_humidity");
  grid_air_pressure.set_name("grid_air_pressure");
  grid_wind_speed.set_name("grid_wind_speed");

  // Cubic feet in a cubic metre: 2 m3/s times this factor is about 70.63 ft3/s.
  cfs_factor = 35.314667;
  // A neutral factor; the header's 0.0 would cancel whatever it multiplies.
  kinetics_timestep_factor = 1.0;
  grass_float_maps = 1;
  // Flow and constituent transport each keep their own sweep direction, so one can alternate
  // without disturbing the other. Both start from 1.
  sweep_order = 1;
  con_sweep_order = 1;
  overbank_max_dv = 0.01;
  // Starts raised because it marks work not yet done, as gw_first_call does below; the zero
  // default would mean that the first call had already happened.
  chan_lake_first_call = 1;
  uniform_step_count = 1;
  // alloc_snow_cell_array sizes the melt table from this value, so any change must come before
  // that call.
  melt_vol_layers = 1000;
  snow_wave_exponent = 3.0;
  snow_phi = 0.67;
  // One hour, in seconds.
  snow_dt_seconds = 3600;
  gw_first_call = 1;
  write_sat_source_map = 1;
  // Negative means that no contaminant table was read, which keeps that case apart from a table
  // with 0 contaminants.
  num_table_contaminants = -1;
  flush_buffer = 5000;
  copy_text(con_output_name, "con_output");
}

namespace {

// The caller keeps its calibration record; the run frees only the
// per-location arrays, or the whole record when the run made it itself.
void release_calib(calib_results *&calib, int owned) {
  // A run without calibration results has no record, and the lines below would dereference a null
  // pointer.
  if (calib == nullptr) return;
  free_vector(&calib->location_peaks);
  free_vector(&calib->location_volumes);
  // For a record of the caller, the two series and the record itself must survive the run, so only
  // the per-location arrays are gone at this point.
  if (!owned) return;
  free_vector(&calib->peak_series);
  free_vector(&calib->volume_series);
  delete calib;
  // calib is a reference to the pointer, so this clears the member of model_state and not just a
  // local copy.
  calib = nullptr;
}

}  // namespace

// The raw pointers have no destructor of their own, so each owned one needs a release in this body
// or in a helper called from it. Embedded objects such as the guarded arrays are destroyed
// afterwards by the language. Many arrays exist only under certain options, so their pointers can
// arrive here still null; a new pointer member must keep its nullptr initialiser, or an unset
// address would be released.
model_state::~model_state() {
  // Owned arrays.
  free_vector(&rightcon);
  free_vector(&belowcon);
  free_vector(&leftcon);
  free_vector(&abovecon);
  free_vector(&surface_moisture);
  free_vector(&ov_depth);
  free_vector(&cell_rain_rate);
  free_vector(&soiltype);
  free_vector(&event_time_table);
  free_vector(&nearest);
  free_vector(&gauge_x);
  free_vector(&gauge_y);
  free_matrix(&radar_filenames);
  free_radar_grid(radar);
  free_vector(&ri_eff);
  free_vector(&icep_stor);
  free_vector(&icep_coef);
  free_vector(&icep_dep);
  free_vector(&olake_step_rain);
  free_vector(&ov_work);
  // Released apart from the other snow parameters because free_snow_cells sees only the snow_cells
  // record, not this member.
  free_vector(&scf);
  free_snow_cells(snow);
  free_vector(&lake_con_rain_volume);
  free_matrix(&mask);
  // calib_owned decides how much goes: with 0 the record stays with the caller, otherwise it is
  // deleted as well.
  release_calib(calib, calib_owned);
  // These two arrays belong to the run and not to the calibration record, so they go whoever owns
  // calib.
  free_vector(&optim_peaks);
  free_vector(&optim_volumes);

  // Overland arrays, the work arrays of the overland schemes and what they read.
  free_vector(&ground_elev);
  free_vector(&dist_rough);
  free_vector(&dist_rough_copy);
  free_vector(&roughness_exp);
  free_vector(&retent_dep);
  free_vector(&ov_slope_x);
  free_vector(&ov_slope_y);
  free_vector(&ov_dh);
  free_vector(&ov_qx);
  free_vector(&ov_qy);
  free_vector(&ov_flow_vol_x);
  free_vector(&ov_flow_vol_y);
  free_vector(&dike_mask);
  free_vector(&wetland_mask);
  // This buffer trades places with ov_depth at step ends. Both pointers are released in this body,
  // so each buffer goes exactly once, whichever pointer holds it by then.
  free_vector(&ade_saved_depth);
  free_vector(&ade_sweep_depth);
  free_vector(&ade_eff_rough);
  free_vector(&ade_inv_rough);
  free_vector(&ade_block_sums);
  free_vector(&ade_row_work);
  free_vector(&ade_row_faces);
  free_vector(&ade_lake_dv);
  free_vector(&ade_olake_dv);
  free_vector(&adepc_depth);
  free_vector(&adepc_flux_copy);
  free_vector(&max_ov_depth);
  free_vector(&boundary_type);
  free_vector(&oland_lake_mask);
  free_vector(&oland_lake_new);
  // The braced list holds addresses of pointers, and all its elements must have one type. That is
  // why double and int arrays go through separate loops; a new array joins the list of its own
  // type.
  for (double **v : {&explicit_saved_depth, &explicit_saved_lakes, &ov_boundary_value,
                     &ov_boundary_eff_rough, &ov_point_rate, &olake_can_elev, &olake_release_key})
    free_vector(v);
  for (int **v : {&low_spot_flow_cell, &olake_boundary, &olake_mark, &olake_can_cell,
                  &olake_can_size, &olake_can_cum})
    free_vector(v);
  free_ov_pumps(ov_pumps);
  free_vector(&swe);
  free_matrix(&sn_stat);

  // Takes the whole state, so it runs while the channel network is still in place; the network
  // itself is released on the next line.
  free_chan_routing(*this);
  free_channel_network(chan);

  // Soil parameters, infiltration state and soil stores (the Richards columns
  // free themselves).
  for (double **v : {&sat_hyd_cond,
                     &cap_head,
                     &soil_porosity,
                     &pore_index,
                     &theta_resid,
                     &theta_init,
                     &area_factor,
                     &cum_infil,
                     &cum_infil_prev,
                     &infiltrated_depth,
                     &infiltration_rate,
                     &soil_water_input,
                     &con_infil_volume,
                     &ga_deficit,
                     &redist_f1,
                     &theta_front,
                     &redist_theta_out,
                     &wetdep,
                     &gw_exfil_depth,
                     &elevgw,
                     &gw_porosity,
                     &bottom_elev,
                     &frozen_ground_index,
                     &ground_temp,
                     &surface_energy_residual,
                     &pet_surface_rate,
                     &pet_soil_rate,
                     &soil_wt_depth,
                     &soil_layer1_water,
                     &soil_layer2_water,
                     &soil_zone_water,
                     &soil_field_capacity,
                     &soil_wilting_point,
                     &surface_et,
                     &gw_recharge_depth,
                     &gw_recharge_cum,
                     &soil_drain_bottom,
                     &soil_drain_layer1,
                     &soil_cell_terms,
                     &ov_infil_exchange_volume,
                     &soil_exfil_volume,
                     &gw_inf_redist_theta})
    free_vector(v);
  for (int **v : {&iter_pond_1, &iter_n, &no_wat_prof, &iter_i_less_k, &yes_exfil}) free_vector(v);
  free_matrix(&theta_ml);
  free_matrix(&ov_con_conc);
  free_matrix(&gw_con_conc);
  free_matrix(&ov_exfil_cell_mass);

  // Arrays of the spatial inputs.
  for (double **v : {&albedo, &veg_height, &trans_coef, &canopy_resist, &root_depth, &topo_dex,
                     &discharge_map, &ov_boundary_values, &ov_boundary_param, &face_head})
    free_vector(v);
  for (double **v : {&contam_map, &cell_source, &spec_grav, &part_diam, &f_bind, &fall_velocity,
                     &particle_density, &swe_x10, &exchange_cell_buf, &PHEADOLD, &ov_depth_old})
    free_vector(v);
  for (double **v : {&gw_static_flux, &gw_ksat, &gw_ksat_copy, &gw_porosity_copy, &gw_dx, &gw_dy,
                     &gw_exchange, &upslope_area})
    free_vector(v);
  for (int **v : {&face_dir, &overland_depth_row, &overland_depth_col, &overland_wse_row,
                  &overland_wse_col, &sed_sand, &sed_class, &gwbound, &well_row, &well_column,
                  &con_link, &con_node, &cell_loc, &cell_num})
    free_vector(v);
  free_matrix(&cell_layers);
  free_matrix(&data);
  free_matrix(&soil_con_theta);
  free_matrix(&soil_con_theta_sat);
  free_matrix(&contam_descriptions);
  free_matrix(&contam_output_names);
  free_matrix(&sed_output_names);
  for (double **v : {&qsx, &qsy, &splash_K, &sed_K, &detach_coef, &detach_crit, &detach_exp,
                     &ov_net_sed, &ov_conc, &ov_qsmax_total})
    free_vector(v);
  free_vector(&channel_cells);
  // The three stars come from taking the address of a double ** table. These are still two-index
  // tables, released row-wise by free_matrix; the three-index tables vol_sed and sed_fract need
  // free_cube below.
  for (double ***m :
       {&ov_qsmax, &ov_qsconc, &ov_sed_conc, &tot_sed, &global_mass_sed, &global_vol_sed})
    free_matrix(m);
  free_cube(&vol_sed);
  free_cube(&sed_fract);

  // Sediment record, with its arrays.
  delete ov_sed;
  ov_sed = nullptr;

  // Step-output buffers and output point lists.
  for (double **v : {&map_depth, &map_discharge, &map_work, &gw_recharge_prev, &snow_temperature})
    free_vector(v);
  // An int array, so it cannot join the double loop above.
  free_vector(&con_output_flag);
  for (double ***m :
       {&ov_con_mass, &chan_node_conc, &chan_node_mass, &dissolved_chan_flux, &attached_chan_flux})
    free_matrix(m);

  // Sub-objects and the run's share of the program-wide lists.
  q5_data_free(&q5_data);
  // These calls take no argument from the record: they act on lists kept outside it, which no
  // member destructor would reach. bound_series may point to one of the series but does not own
  // it, so it has no release of its own here.
  ts_free_all();
  ts_index_free_all();
  wells_free();
  free_replace_list();
  // The run holds only the head of this list, so the address of that pointer is passed.
  free_analyzers(&analyzer_list);
  // Deleting a null pointer does nothing, so a run without the nutrient module needs no test.
  // q5_params gets no delete, because it refers to the run_params record embedded in this object.
  delete vqt;
  vqt = nullptr;

  // Embedded members go in reverse declaration order after this body.
  free_map_table_sets(&map_table_sets);
}

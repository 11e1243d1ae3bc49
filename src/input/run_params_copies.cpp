// Card values copied into the model state by read_run_params: the plain
// copies, the explicit channel routing block and the groundwater block, each
// a table of run_params fields and the model-state members they go to.
// Exports copy_plain_card_values, copy_explicit_channel_values and
// copy_groundwater_values.
#include "input/run_params_copies.h"

#include "model/model_state.h"

namespace {

// Pairs one run_params field with the model-state member it goes to, as pointers to members. Such
// a pointer names a member of the type and not of one object, so the tables below are constexpr
// data that serve whichever model_state is passed in. Both sides share T, so a row that pairs an
// int field with a double member does not compile. Once both members exist, a further card value
// needs one row in the right table and no new statement.
template <typename T>
struct value_copy {
  // Read side, applied to s.run_params. Only fields of run_params_values fit here, so values held
  // in grid_time_params or precip_params cannot be rows and are assigned by hand in
  // copy_plain_card_values.
  T run_params_values::*from;
  // Write side, applied to the model state itself. A pointer to member cannot reach into a nested
  // struct, so the members of s.richards and s.chan_in have no rows and are set one by one in the
  // functions below.
  T model_state::*to;
};

// The same pairing for file names. C++ arrays cannot be assigned with =, so names need a row type
// of their own and go through copy_text in copy_texts.
struct text_copy {
  // The length is part of the array type: a field declared with a length other than file_name_size
  // is refused at compile time, here and for the destination. A name field that needs another
  // length cannot join these tables.
  char (run_params_values::*from)[file_name_size];
  char (model_state::*to)[file_name_size];
};

using int_copy = value_copy<int>;
using double_copy = value_copy<double>;

// Copies whatever the cards hold, given or not.
constexpr int_copy plain_ints[] = {
    {&run_params_values::interception_coeff_given, &model_state::interception_on},
    {&run_params_values::overland_depths_given, &model_state::overland_depths_on},
    {&run_params_values::overland_wse_given, &model_state::overland_wse_on},
    {&run_params_values::dike_map_given, &model_state::dike_map_on},
    {&run_params_values::lowspot_file_given, &model_state::lowspot_file_on},
    {&run_params_values::all_contam_output, &model_state::all_contam_output},
    {&run_params_values::ov_con_trans, &model_state::ov_con_trans},
    {&run_params_values::contam_map_given, &model_state::contam_map_on},
    {&run_params_values::soil_con_trans, &model_state::soil_constituents_on},
    {&run_params_values::manning_n_given, &model_state::manning_n_on},
    {&run_params_values::soil_static_conc, &model_state::soil_static_conc_on},
    {&run_params_values::sediment_contam, &model_state::sed_contam_option},
    {&run_params_values::snow_no_infiltrate, &model_state::snow_no_infiltrate_on},
    {&run_params_values::snow_roughness_given, &model_state::snow_roughness_on},
    {&run_params_values::snow_darcy_given, &model_state::snow_darcy_on},
    {&run_params_values::snow_reynolds_given, &model_state::snow_reynolds_on},
    {&run_params_values::retention_given, &model_state::retention_on},
    {&run_params_values::reten_depth_given, &model_state::reten_depth_on},
    {&run_params_values::overtype, &model_state::ov_scheme},
    {&run_params_values::overland_lake_map_given, &model_state::olake_on},
    {&run_params_values::storm_sewer_given, &model_state::superlink_on},
    {&run_params_values::superlink_c_opt, &model_state::superlink_c_opt_on},
    {&run_params_values::high_head_release, &model_state::high_head_release_on},
    {&run_params_values::superlink_drainmod, &model_state::superlink_drainmod_on},
    {&run_params_values::superlink_junc_location_given, &model_state::superlink_junc_location_out},
    {&run_params_values::superlink_node_location_given, &model_state::superlink_node_location_out},
    {&run_params_values::superlink_junc_flow_given, &model_state::superlink_junc_flow_out},
    {&run_params_values::superlink_node_flow_given, &model_state::superlink_node_flow_out},
    {&run_params_values::long_term, &model_state::long_term},
    {&run_params_values::strict_julian_date, &model_state::strict_julian_date_on},
    {&run_params_values::hmet_surfaways, &model_state::hmet_surfaways_on},
    {&run_params_values::hmet_samson, &model_state::hmet_samson_on},
    {&run_params_values::hmet_zan, &model_state::hmet_zan_on},
    {&run_params_values::analyzers_given, &model_state::analyzers_given},
    {&run_params_values::hmet_ascii, &model_state::hmet_ascii_on},
    {&run_params_values::hmet_ascii_pet, &model_state::hmet_ascii_pet_on},
    {&run_params_values::et_calc_penman, &model_state::et_calc_penman},
    {&run_params_values::et_calc_deardorff, &model_state::et_calc_deardorff},
    {&run_params_values::seasonal_rs, &model_state::seasonal_rs_on},
    {&run_params_values::optimize_sed, &model_state::calib_sediment},
    {&run_params_values::adjust_channel_bed, &model_state::adjust_channel_bed_on},
    {&run_params_values::chan_depth_given, &model_state::chan_depth_on},
    {&run_params_values::chan_discharge_given, &model_state::chan_discharge_on},
    {&run_params_values::chan_stage_given, &model_state::chan_stage_on},
    {&run_params_values::chan_velocity_given, &model_state::chan_velocity_on},
    {&run_params_values::chan_sed_flux_given, &model_state::chan_sed_flux_on},
    {&run_params_values::moisture_given, &model_state::moisture_on},
    {&run_params_values::water_table_given, &model_state::water_table_on},
    {&run_params_values::sacramento_given, &model_state::sacramento_on},
    {&run_params_values::conceptual_gw_given, &model_state::cgw_on},
    {&run_params_values::area_reduction_given, &model_state::area_reduction_on},
    {&run_params_values::zvn, &model_state::zvn_on},
    {&run_params_values::quib_given, &model_state::quib_on},
    {&run_params_values::zvn_event_num, &model_state::zvn_event_number},
    {&run_params_values::zvn_event_num_given, &model_state::zvn_event_mode},
    {&run_params_values::quib_first, &model_state::quib_first_on},
    {&run_params_values::moist_to_quib_given, &model_state::moist_to_quib_on},
    {&run_params_values::ksat_to_quib_given, &model_state::ksat_to_quib_on},
    {&run_params_values::rough_to_quib_given, &model_state::rough_to_quib_on},
    {&run_params_values::poros_to_quib_given, &model_state::poros_to_quib_on},
    {&run_params_values::erosivity_to_quib_given, &model_state::erosivity_to_quib_on},
    {&run_params_values::crop_fact_to_quib_given, &model_state::crop_fact_to_quib_on},
    {&run_params_values::net_erosion_to_quib_given, &model_state::net_erosion_to_quib_on},
    {&run_params_values::moist_from_quib_given, &model_state::moist_from_quib_on},
    {&run_params_values::ksat_from_quib_given, &model_state::ksat_from_quib_on},
    {&run_params_values::rough_from_quib_given, &model_state::rough_from_quib_on},
    {&run_params_values::erosivity_from_quib_given, &model_state::erosivity_from_quib_on},
    {&run_params_values::crop_fact_from_quib_given, &model_state::crop_fact_from_quib_on},
    {&run_params_values::et_demand_from_quib_given, &model_state::et_demand_from_quib_on},
    {&run_params_values::depth_given, &model_state::depth_out},
    {&run_params_values::include_channel_depth, &model_state::include_channel_depth_on},
    {&run_params_values::dis_rain_given, &model_state::dis_rain_out},
    {&run_params_values::gw_recharge_cum_given, &model_state::gw_recharge_cum_out},
    {&run_params_values::gw_recharge_inc_given, &model_state::gw_recharge_inc_out},
    {&run_params_values::inf_depth_given, &model_state::inf_depth_out},
    {&run_params_values::surf_moist_given, &model_state::surf_moist_out},
    {&run_params_values::chan_depth_given, &model_state::chan_depth_out},
    {&run_params_values::discharge_given, &model_state::discharge_out},
    {&run_params_values::chan_discharge_given, &model_state::chan_discharge_out},
    {&run_params_values::chan_sed_flux_given, &model_state::chan_sed_flux_out},
    {&run_params_values::in_hyd_location_given, &model_state::in_hyd_location_out},
    {&run_params_values::in_gwflux_location_given, &model_state::in_gwflux_location_out},
    {&run_params_values::in_celldepdis_location_given, &model_state::in_celldepdis_location_out},
    {&run_params_values::out_dep_location_given, &model_state::out_dep_location_out},
    {&run_params_values::in_theta_location_given, &model_state::in_theta_location_out},
    {&run_params_values::ov_con_map_given, &model_state::ov_con_map_out},
    {&run_params_values::ov_point_source_given, &model_state::ov_point_source_on},
    {&run_params_values::ov_pump_given, &model_state::ov_pump_on},
    {&run_params_values::sig_outlet_hydro_given, &model_state::sig_outlet_hydro_out},
    {&run_params_values::lake_output_given, &model_state::lake_output_out},
    {&run_params_values::sourcefile_given, &model_state::sourcefile_on},
    {&run_params_values::ktz_hydro_given, &model_state::ktz_hydro_on},
    {&run_params_values::xwindows, &model_state::xwindows_on},
    {&run_params_values::xdepth, &model_state::xdepth_on},
    {&run_params_values::xrain, &model_state::xrain_on},
    {&run_params_values::xgwrecharge, &model_state::xgwrecharge_on},
    {&run_params_values::xinfdep, &model_state::xinfdep_on},
    {&run_params_values::xsurf, &model_state::xsurf_on},
    {&run_params_values::x_freq, &model_state::x_freq},
    {&run_params_values::xchan, &model_state::xchan_on},
    {&run_params_values::xwin_width, &model_state::xwin_width},
    {&run_params_values::xwin_height, &model_state::xwin_height},
    {&run_params_values::xbig, &model_state::xbig_on},
    {&run_params_values::nwsrfs_snow, &model_state::nwsrfs_snow_on},
    {&run_params_values::eb_snow, &model_state::eb_snow_on},
    {&run_params_values::nwsrfs_retention, &model_state::nwsrfs_retention_on},
    {&run_params_values::vanns_waves, &model_state::vanns_waves},
    {&run_params_values::snap_retention, &model_state::snap_retention_on},
    {&run_params_values::route_lat_snow, &model_state::route_lat_snow_on},
    {&run_params_values::nwsrfs_mf_max_given, &model_state::nwsrfs_mf_max_on},
    {&run_params_values::nwsrfs_mf_min_given, &model_state::nwsrfs_mf_min_on},
    {&run_params_values::nwsrfs_fr_use_given, &model_state::nwsrfs_fr_use_on},
    {&run_params_values::nwsrfs_scf_given, &model_state::nwsrfs_scf_on},
    {&run_params_values::nwsrfs_elev_snow_given, &model_state::nwsrfs_elev_snow_on},
    {&run_params_values::nwsrfs_tipm_given, &model_state::nwsrfs_tipm_on},
    {&run_params_values::nwsrfs_nmf_given, &model_state::nwsrfs_nmf_on},
    {&run_params_values::nwsrfs_fua_given, &model_state::nwsrfs_fua_on},
    {&run_params_values::nwsrfs_plwhc_given, &model_state::nwsrfs_plwhc_on},
    {&run_params_values::snow_temp_base_given, &model_state::snow_temp_base_on},
    {&run_params_values::orogvar_hmet, &model_state::hmet_lapse_option},
    {&run_params_values::hmet_elev_gage_given, &model_state::hmet_elev_gage_on},
    {&run_params_values::hmet_lapse_rate_given, &model_state::hmet_lapse_rate_on},
    {&run_params_values::hmet_orog_gages_given, &model_state::hmet_orog_on},
};

// These numbers arrive whether or not a card gave them. For manning_n the model state can tell the
// difference, because manning_n_given goes to manning_n_on through plain_ints; the other rows have
// no such flag in the tables.
constexpr double_copy plain_doubles[] = {
    {&run_params_values::ov_decay_coef, &model_state::ov_decay_coef},
    {&run_params_values::ov_disp_coef, &model_state::ov_disp_coef},
    {&run_params_values::ov_mass_load, &model_state::ov_mass_load},
    {&run_params_values::ov_uptake_rate, &model_state::ov_uptake_rate},
    {&run_params_values::kinetics_timestep_factor, &model_state::kinetics_timestep_factor},
    {&run_params_values::manning_n, &model_state::manning_n},
    {&run_params_values::max_courant_number, &model_state::max_courant_number},
};

// Only names are copied; nothing is opened or checked for existence. Where a name has a flag, the
// flag travels separately in plain_ints: dike_map_given becomes dike_map_on while dike_map becomes
// dike_map_path. Adding or removing such a card means touching both tables, or the flag and the
// path no longer agree.
constexpr text_copy plain_texts[] = {
    {&run_params_values::analyzers, &model_state::analyzers},
    {&run_params_values::overland_depth_location, &model_state::overland_depth_location_path},
    {&run_params_values::overland_depths, &model_state::overland_depths_path},
    {&run_params_values::overland_wse_location, &model_state::overland_wse_location_path},
    {&run_params_values::overland_wse, &model_state::overland_wse_path},
    {&run_params_values::dike_map, &model_state::dike_map_path},
    {&run_params_values::lowspot_file, &model_state::lowspot_file_path},
    {&run_params_values::overland_lake_map, &model_state::overland_lake_map_path},
    {&run_params_values::overland_lake_file, &model_state::overland_lake_file_path},
    {&run_params_values::storm_sewer, &model_state::storm_sewer_path},
    {&run_params_values::grid_pipe, &model_state::grid_pipe_path},
    {&run_params_values::superlink_junc_location, &model_state::superlink_junc_location_path},
    {&run_params_values::superlink_node_location, &model_state::superlink_node_location_path},
    {&run_params_values::superlink_junc_flow, &model_state::superlink_junc_flow_path},
    {&run_params_values::superlink_node_flow, &model_state::superlink_node_flow_path},
    {&run_params_values::elevation, &model_state::elevation_path},
    {&run_params_values::watershed_mask, &model_state::watershed_mask_path},
    {&run_params_values::moisture, &model_state::moisture_path},
    {&run_params_values::conductivity, &model_state::conductivity_path},
    {&run_params_values::capillary, &model_state::capillary_path},
    {&run_params_values::porosity, &model_state::porosity_path},
    {&run_params_values::pore_index, &model_state::pore_index_path},
    {&run_params_values::residual_sat, &model_state::residual_sat_path},
    {&run_params_values::roughness, &model_state::roughness_path},
    {&run_params_values::links, &model_state::links_path},
    {&run_params_values::nodes, &model_state::nodes_path},
    {&run_params_values::channel_input, &model_state::channel_input_path},
    {&run_params_values::section_table, &model_state::section_table_path},
    {&run_params_values::summary, &model_state::summary_path},
    {&run_params_values::outlet_hydro, &model_state::outlet_hydro_path},
    {&run_params_values::sig_outlet_hydro, &model_state::sig_outlet_hydro_path},
    {&run_params_values::lake_output, &model_state::lake_output_path},
    {&run_params_values::ktz_hydro, &model_state::ktz_hydro_path},
    {&run_params_values::storage_capacity, &model_state::storage_capacity_path},
    {&run_params_values::interception_coeff, &model_state::interception_coeff_path},
    {&run_params_values::reten_depth, &model_state::reten_depth_path},
    {&run_params_values::out_hyd_location, &model_state::out_hyd_location_path},
    {&run_params_values::out_gwflux_location, &model_state::out_gwflux_location_path},
    {&run_params_values::out_celldepdis_location, &model_state::out_celldepdis_location_path},
    {&run_params_values::out_dep_location, &model_state::out_dep_location_path},
    {&run_params_values::chan_point_input, &model_state::chan_point_input_path},
    {&run_params_values::out_con_location, &model_state::out_con_location_path},
    {&run_params_values::out_mass_location, &model_state::out_mass_location_path},
    {&run_params_values::ov_point_source, &model_state::ov_point_source_path},
    {&run_params_values::in_theta_location, &model_state::in_theta_location_path},
    {&run_params_values::out_theta_location, &model_state::out_theta_location_path},
    {&run_params_values::contam_map, &model_state::contam_map_path},
    {&run_params_values::in_hyd_location, &model_state::in_hyd_location_path},
    {&run_params_values::in_gwflux_location, &model_state::in_gwflux_location_path},
    {&run_params_values::in_celldepdis_location, &model_state::in_celldepdis_location_path},
    {&run_params_values::albedo, &model_state::albedo_path},
    {&run_params_values::vheight, &model_state::vheight_path},
    {&run_params_values::tcoeff, &model_state::tcoeff_path},
    {&run_params_values::canopy, &model_state::canopy_path},
    {&run_params_values::wilting_point, &model_state::wilting_point_path},
    {&run_params_values::materials, &model_state::materials_path},
    {&run_params_values::soil_type_map, &model_state::soil_type_map_path},
    {&run_params_values::soil_layer_input_file, &model_state::soil_layer_input_file_path},
    {&run_params_values::daily_output, &model_state::daily_output_path},
};

// Explicit channel routing only.
constexpr int_copy channel_ints[] = {
    {&run_params_values::overbank_flow, &model_state::overbank_flow_on},
    {&run_params_values::overland_backwater, &model_state::overland_backwater_on},
    {&run_params_values::head_bound, &model_state::head_bound_on},
    {&run_params_values::bound_ts_given, &model_state::bound_ts_on},
    {&run_params_values::hotstart_is_depth, &model_state::hotstart_is_depth_on},
    {&run_params_values::stream_loss, &model_state::stream_loss_on},
    {&run_params_values::out_con_location_given, &model_state::out_con_location_out},
    {&run_params_values::out_mass_location_given, &model_state::out_mass_location_out},
    {&run_params_values::chan_con_trans, &model_state::chan_con_trans},
};

// k_river and m_river go on from the model state to chan_in in copy_explicit_channel_values, so
// dropping either row would leave chan_in with an older number. overbank_max_dv is not a row
// because it is copied on a condition, which a table cannot express.
constexpr double_copy channel_doubles[] = {
    {&run_params_values::bound_depth, &model_state::bound_depth},
    {&run_params_values::k_river, &model_state::k_river},
    {&run_params_values::m_river, &model_state::m_river},
    {&run_params_values::m_lake, &model_state::m_lake},
    {&run_params_values::first_order_chan_q, &model_state::first_order_chan_q},
    {&run_params_values::chan_decay_coef, &model_state::chan_decay_coef},
    {&run_params_values::chan_disp_coef, &model_state::chan_disp_coef},
    {&run_params_values::init_chan_conc, &model_state::init_chan_conc},
};

// bound_ts has its flag in channel_ints, where bound_ts_given becomes bound_ts_on. stream_cell has
// no flag row in the tables, so its path is copied with nothing beside it to say whether the card
// was there.
constexpr text_copy channel_texts[] = {
    {&run_params_values::bound_ts, &model_state::bound_ts_path},
    {&run_params_values::stream_cell, &model_state::stream_cell_path},
};

// With a water table.
constexpr int_copy water_table_ints[] = {
    {&run_params_values::gw_assign_theta, &model_state::gw_assign_theta_on},
    {&run_params_values::gw_simulation, &model_state::gw_simulation_on},
};

// With a water table and groundwater simulation.
constexpr int_copy gw_ints[] = {
    {&run_params_values::gw_lsor_dir, &model_state::gw_lsor_dir},
    {&run_params_values::gw_porosity_map_given, &model_state::gw_porosity_map_on},
    {&run_params_values::gw_unif_porosity_given, &model_state::gw_unif_porosity_on},
    {&run_params_values::gw_hycond_map_given, &model_state::gw_hycond_map_on},
    {&run_params_values::gw_unif_hycond_given, &model_state::gw_unif_hycond_on},
    {&run_params_values::gw_well_level_given, &model_state::gw_well_level_on},
    {&run_params_values::gw_output_given, &model_state::gw_output_on},
};

// gw_unif_porosity and gw_unif_hycond are copied even when their cards are absent; their flags in
// gw_ints, gw_unif_porosity_on and gw_unif_hycond_on, tell whether the number was given. The other
// rows have no flag in gw_ints.
constexpr double_copy gw_doubles[] = {
    {&run_params_values::gw_timestep, &model_state::gw_timestep},
    {&run_params_values::gw_lsor_con, &model_state::gw_lsor_con},
    {&run_params_values::single_unsat_sat, &model_state::single_unsat_sat},
    {&run_params_values::gw_leakage_rate, &model_state::gw_leakage_rate},
    {&run_params_values::gw_relax_coeff, &model_state::gw_relax_coeff},
    {&run_params_values::gw_unif_porosity, &model_state::gw_unif_porosity},
    {&run_params_values::gw_unif_hycond, &model_state::gw_unif_hycond},
    {&run_params_values::aquifer_delta_z, &model_state::aquifer_delta_z},
};

// The porosity map, conductivity map, output and well level names have their flags in gw_ints. The
// flag for gw_fluxboundtable comes from grid_time_params instead and is set in
// copy_plain_card_values, so those two halves of one card are written by different functions.
constexpr text_copy gw_texts[] = {
    {&run_params_values::gw_porosity_map, &model_state::gw_porosity_map_path},
    {&run_params_values::gw_hycond_map, &model_state::gw_hycond_map_path},
    {&run_params_values::gw_fluxboundtable, &model_state::gw_fluxboundtable_path},
    {&run_params_values::gw_boundfile, &model_state::gw_boundfile_path},
    {&run_params_values::gw_output, &model_state::gw_output_path},
    {&run_params_values::gw_well_level, &model_state::gw_well_level_path},
    {&run_params_values::out_well_location, &model_state::out_well_location_path},
    {&run_params_values::aquifer_bottom, &model_state::aquifer_bottom_path},
};

// T and N are deduced from the table, so one function serves the int and double tables of any
// length. The table is taken as a reference to an array: passed as a plain pointer it would lose
// its length and the range-for would not compile. A row added to a table is therefore picked up
// with no count to adjust.
template <typename T, std::size_t N>
void copy_values(model_state &s, const value_copy<T> (&table)[N]) {
  // The .* operator binds more loosely than the dot, so s.*c.to means s.*(c.to) and the right side
  // means (s.run_params).*(c.from). With 0.03 in s.run_params.manning_n, the manning_n row of
  // plain_doubles stores 0.03 in s.manning_n.
  for (const value_copy<T> &c : table) s.*c.to = s.run_params.*c.from;
}

// Counterpart of copy_values for names. Only N is deduced, since text_copy has one fixed type; the
// destination comes first in the copy_text call, the reverse of the order in a table row.
template <std::size_t N>
void copy_texts(model_state &s, const text_copy (&table)[N]) {
  // Both fields have the same size, so the copy is never cut.
  for (const text_copy &c : table) copy_text(s.*c.to, s.run_params.*c.from);
}

}  // namespace

// Reads run_params, precip_params and grid_time_params as they stand, so the cards must have been
// read into all three before the call. It tests no condition and reports no error. A second call
// writes the card values again and so undoes changes made to these members in the meantime.
void copy_plain_card_values(model_state &s) {
  // Some fields feed two members: chan_depth_given sets both chan_depth_on and chan_depth_out, and
  // chan_discharge_given and chan_sed_flux_given are doubled in the same way. The water_table_on
  // flag, which read_water_table_maps tests first, is also set here from water_table_given.
  copy_values(s, plain_ints);
  copy_values(s, plain_doubles);
  copy_texts(s, plain_texts);
  // The precipitation file name lives in precip_params, outside the reach of a text_copy row,
  // which points into run_params_values only.
  copy_text(s.precip_path, s.precip_params.precip_file);
  s.units = s.grid_time_params.units;
  // This flag is set in every run, but gw_fluxboundtable_path is filled only by
  // copy_groundwater_values with groundwater simulation. The flag can therefore be on while the
  // path has not been copied.
  s.gw_fluxboundtable_on = s.grid_time_params.gw_fluxboundtable_given;
  const run_params &p = s.run_params;
  // This has to be a reference: with a copy of the struct, the assignments below would be lost on
  // return and s.richards would keep its old settings.
  richards_columns &rc = s.richards;
  // The Richards settings are copied without asking whether the run uses Richards infiltration.
  // They sit in the nested s.richards, so a new setting needs its own assignment here and not a
  // table row.
  rc.richards_iter_max = p.richards_iter_max;
  rc.richards_weight = p.richards_weight;
  rc.richards_k_option = p.richards_k_option;
  rc.richards_c_option = p.richards_c_option;
  rc.richards_dtheta_max = p.richards_dtheta_max;
  rc.richards_upper_option = p.richards_upper_option;
}

// The tables must be copied before chan_in is filled, because the last three assignments read
// stream_loss_on, k_river and m_river from the model state and not from the cards. Where
// copy_groundwater_values is also used, it has to come after this function: with groundwater
// simulation it switches the stream exchange on, and a later call here would put the card's value
// back.
void copy_explicit_channel_values(model_state &s) {
  copy_values(s, channel_ints);
  copy_values(s, channel_doubles);
  copy_texts(s, channel_texts);
  // Only the value 1 counts as given. Otherwise s.overbank_max_dv keeps what it held before the
  // call, so a value set earlier survives a missing card; a row in channel_doubles would overwrite
  // it with whatever the field holds.
  if (s.run_params.overbank_max_dv_given == 1) s.overbank_max_dv = s.run_params.overbank_max_dv;
  // The channel set-up reads these through chan_in.
  s.chan_in.stream_exchange_on = s.stream_loss_on;
  // Takes the value channel_doubles has just written, so s.k_river and s.chan_in.k_river agree on
  // return; the same holds for m_river. They are separate copies, and code that changes one later
  // has to change the other as well.
  s.chan_in.k_river = s.k_river;
  s.chan_in.m_river = s.m_river;
}

// Works in two stages: the values needed with any water table, then those that matter only when
// the groundwater model runs. The function does not test for the water table itself, so that
// decision rests with the caller.
void copy_groundwater_values(model_state &s) {
  // Writes gw_simulation_on before the early return below, so a run without groundwater simulation
  // still gets the flag set to 0. read_water_table_maps relies on that flag to choose between
  // reading an aquifer bottom map and deriving the bottom from the water table.
  copy_values(s, water_table_ints);
  // The path is needed with and without groundwater simulation, so it has to be copied ahead of
  // the return. Its flag, water_table_on, comes from plain_ints.
  copy_text(s.water_table_path, s.run_params.water_table);
  // Tests the card field, which the table above has just copied to gw_simulation_on. With 0 the
  // members named in gw_ints, gw_doubles and gw_texts keep the values they had before the call,
  // and the stream exchange stays as the channel block left it.
  if (!s.run_params.gw_simulation) return;
  // Groundwater simulation forces the stream exchange on, whatever the stream_loss card says. With
  // stream_loss 0, copy_explicit_channel_values leaves both members at 0 and this line raises both
  // to 1. Both have to be set, since chan_in holds its own copy; k_river and m_river are not
  // touched here.
  s.stream_loss_on = s.chan_in.stream_exchange_on = 1;
  // Flags and values of one card come from separate tables, so these calls belong together: with
  // gw_unif_porosity_given 1 and gw_unif_porosity 0.3, this call sets gw_unif_porosity_on to 1 and
  // the next stores 0.3.
  copy_values(s, gw_ints);
  copy_values(s, gw_doubles);
  copy_texts(s, gw_texts);
}

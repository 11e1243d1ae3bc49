// Constituent balances of the run block: write_run_constituent_balances
// brings the final masses up to date and writes, per constituent, the soil,
// overland, channel, lake and global mass balances of the whole run (kg),
// storing their errors, and the nutrient summary.
#include "output/con_balance.h"

#include <cmath>

#include "output/output.h"

namespace {

namespace a = con_acct;

// Higher than the event block's soil limit of 1e-16: a total input of 1e-8 kg gets a percentage in
// the event block and 0 here.
constexpr double soil_threshold = 1e-6;  // kg: smaller soil inputs give the error 0
constexpr double in_threshold = 1e-16;   // kg, overland and channel inputs

// There is no null test, so the table must exist. write_run_constituent_balances checks that
// before it calls a section.
double acct(const model_state &s, int row, int i) {
  return s.con.acct[row][i];
}

// An array that does not reach entry i contributes 0, so optional arrays can be summed and printed
// without a test at each use.
double at(const guarded_array<double> &v, int i) {
  return v.count >= i ? v[i] : 0.0;
}

void soil_section(model_state &s, std::FILE *out, const con_conditions &c) {
  std::fprintf(out, "Soil Contaminant Transport Summary \n \n");
  for (int i = 1; i <= s.num_constituents; ++i) {
    const int kind = con_kind_of(s, i);
    const bool contaminant = c.contaminants && kind == con_contaminant;
    const bool nutrient = c.nutrients && kind != con_contaminant;
    const double vqt = acct(s, a::run_soil_vqt_uptake_mass, i);
    // The two ends come from different places: the starting mass from the land mass array and the
    // final mass from an event row, which holds a state and not a total and so serves the run as
    // well.
    const double init = at(s.ov_land_mass_init, i), final = acct(s, a::event_soil_mass_final, i);
    const double infil = acct(s, a::run_soil_infil_mass, i);
    const double up = acct(s, a::run_soil_seep_up_mass, i),
                 down = acct(s, a::run_soil_seep_down_mass, i);
    const double exfil = acct(s, a::run_soil_exfil_mass, i);
    const double decay = acct(s, a::run_soil_decay_mass, i), uptake = at(s.ov_uptake_mass, i);
    const double sed = acct(s, a::run_soil_sed_mass, i);
    // Seepage up from the groundwater is a gain and seepage down a loss, each with its own row.
    // With 500 initial, 40 infiltrated, 10 up, 480 final and 59 down, in is 550 and lost is 539,
    // an error of 2 percent.
    double in = init + infil + up, lost = final + down;
    if (c.water_table) lost += exfil;
    // Unlike the event block, which has a row for each direction, the run takes a contaminant's
    // surface exchange as the single uptake amount. A nutrient pool uses the module's uptake row
    // instead, so the two lines must not both apply to one constituent; the kind test sees to
    // that.
    if (contaminant) lost += decay + uptake;
    if (nutrient) lost += vqt + decay;
    // Deposited sediment brings mass in and eroded sediment takes it away, so the sign decides the
    // side and the magnitude is added.
    if (c.bound) (sed > 0.0 ? in : lost) += std::fabs(sed);
    const double error = con_balance_error(in, lost, soil_threshold);
    // The run has no soil error row of its own. The last event's error is replaced here, so
    // whatever reads this row after the run block gets the run's percentage.
    s.con.acct[a::event_soil_mass_error][i] = error;
    std::fprintf(out, "\n \n");
    std::fprintf(out, "Soil Constituent Transport Summary for %s \n", con_title(s, i, true));
    std::fprintf(out, "\n");
    std::fprintf(out, "Initial Mass in Soil Column   %14.2lf \n", init);
    std::fprintf(out, "Final Mass in Soil Column     %14.2lf \n \n", final);
    std::fprintf(out, "Mass added by infiltration    %14.2lf \n", infil);
    std::fprintf(out, "Mass seepage up from GW       %14.2lf \n \n", up);
    if (contaminant) {
      std::fprintf(out, "Uptake from soil              %14.2lf \n", uptake);
      std::fprintf(out, "Soil decay mass               %14.2lf \n", decay);
    }
    if (nutrient) {
      std::fprintf(out, "Uptake from soil (VQT)        %14.2lf \n", vqt);
      std::fprintf(out, "VQT decay mass               %14.2lf \n", decay);
    }
    if (c.water_table) std::fprintf(out, "Exfiltration mass loss        %14.2lf \n", exfil);
    std::fprintf(out, "Mass seepage down to GW       %14.2lf \n \n", down);
    if (c.bound) std::fprintf(out, "Sediment eroded(-)/deposited  %14.2lf \n \n", sed);
    std::fprintf(out, "Soil mass balance error       %14.4lf \n", error);
    if (s.soil_static_conc_on)
      std::fprintf(out,
                   "When using static soil concentrations, mass balance errors represent implied "
                   "additions to soil top layer \n");
    std::fprintf(out, "\n");
  }
}

double overland_error(model_state &s, int i, const con_conditions &c) {
  // The term added for the floor at 0 is a gain: raising a negative mass to 0 creates mass, and
  // leaving it out would show up as an error.
  double in = at(s.ov_point_mass, i) + at(s.ov_mass_init, i) + at(s.ov_precip_mass, i) +
              acct(s, a::run_ov_neg_mass, i);
  double lost = at(s.ov_infil_mass, i) + at(s.ov_mass_final, i) + acct(s, a::run_ov_dry_mass, i);
  if (c.water_table) in += at(s.ov_exfil_mass, i);
  // Uptake is a net amount that can go either way. Above the threshold it is a gain; otherwise its
  // negative is added to the losses, so u = 5 raises in by 5 and u = -5 raises lost by 5.
  const double u = at(s.ov_uptake_mass, i);
  (u > in_threshold ? in : lost) += u > in_threshold ? u : -u;
  // The outlet flux is counted only without channel routing. With it the lateral flow to the
  // streams takes its place further down, so one of the two enters the balance.
  if (!c.channel) lost += at(s.ov_mass_out, i);
  const int kind = con_kind_of(s, i);
  if (c.contaminants && kind == con_contaminant) lost += at(s.ov_mass_decay, i);
  // Gains and losses of the kinetics stay separate, so a large turnover with a small net change
  // still shows in both sums.
  if (c.nutrients && kind == con_nutrient) {
    lost += acct(s, a::run_ov_vqt_out_mass, i);
    in += acct(s, a::run_ov_vqt_in_mass, i);
  }
  if (c.channel) lost += at(s.ov_qlat_mass, i);
  if (c.lakes) lost += acct(s, a::run_ov_lake_mass, i);
  const double sed = acct(s, a::run_ov_sed_src_mass, i);
  if (c.bound) (sed > 0.0 ? in : lost) += std::fabs(sed);
  const double error = con_balance_error(in, lost, in_threshold);
  // The event block stores its overland error in the same array, so the run's percentage replaces
  // it.
  if (s.ov_mass_error.count >= i) s.ov_mass_error[i] = error;
  return error;
}

void overland_section(model_state &s, std::FILE *out, const con_conditions &c) {
  std::fprintf(out, "\n\n *************   Overland Transport Summaries   **************** \n\n");
  // Without channels, attached mass leaves the watershed over the overland outlet, so it is added
  // to the run's total outflow. That changes the state: it has to happen before global_section
  // reads global_mass_out, and once per run, or the mass is counted again.
  if (c.bound && !c.channel)
    for (int i = 1; i <= s.num_constituents; ++i)
      if (s.global_mass_out.count >= i) s.global_mass_out[i] += acct(s, a::run_ov_sed_out_mass, i);
  for (int i = 1; i <= s.num_constituents; ++i) {
    std::fprintf(out, "\n\n");
    const int kind = con_kind_of(s, i);
    // Soil pools have no overland balance. The skip comes after the blank lines, so these still
    // appear in the output for each pool.
    if (kind == con_nutrient_soil) continue;
    const bool contaminant = c.contaminants && kind == con_contaminant;
    const bool nutrient = c.nutrients && kind == con_nutrient;
    const double error = overland_error(s, i, c);
    // A nutrient item is titled by its species name alone; a contaminant gets its number as well,
    // which still identifies it when its description is empty.
    if (kind == con_nutrient)
      std::fprintf(out, "Overland Constituent Transport Summary for %s \n", con_title(s, i));
    else
      std::fprintf(out, "Overland Constituent Transport Summary for Constituent %5d (%s)\n", i,
                   con_title(s, i));
    std::fprintf(out, "Amounts are total for simulations in (Kg) \n \n");
    std::fprintf(out, "Initial Dissolved mass on ov  %14.2lf \n", at(s.ov_mass_init, i));
    std::fprintf(out, "Final Dissolved mass on ov    %14.2lf \n", at(s.ov_mass_final, i));
    std::fprintf(out, "\n");
    if (!c.soil) {
      std::fprintf(out, "Initial undissolved mass      %14.2lf \n", at(s.ov_land_mass_init, i));
      std::fprintf(out, "Final undissolved mass        %14.2lf \n", at(s.ov_land_mass_final, i));
      std::fprintf(out, "\n");
    }
    std::fprintf(out, "Point source mass gain        %14.2lf \n", at(s.ov_point_mass, i));
    if (c.water_table)
      std::fprintf(out, "Exfiltration mass gain        %14.2lf \n", at(s.ov_exfil_mass, i));
    std::fprintf(out, "Precipitation mass gain       %14.2lf \n", at(s.ov_precip_mass, i));
    if (contaminant || nutrient)
      std::fprintf(out, "Uptake from soil              %14.2lf \n", at(s.ov_uptake_mass, i));
    if (c.bound)
      std::fprintf(out, "Sediment source               %14.2lf \n",
                   acct(s, a::run_ov_sed_src_mass, i));
    std::fprintf(out, "\n");
    std::fprintf(out, "Mass loss to infiltration     %14.2lf \n", at(s.ov_infil_mass, i));
    if (c.channel)
      std::fprintf(out, "Mass loss to stream           %14.2lf \n", at(s.ov_qlat_mass, i));
    // Printed with or without channels, although the balance counts it only without them. A reader
    // who adds up the lines of a run with channels has to leave it out.
    std::fprintf(out, "Outlet mass flux              %14.2lf \n", at(s.ov_mass_out, i));
    if (contaminant)
      std::fprintf(out, "Mass decay loss on overland   %14.2lf \n", at(s.ov_mass_decay, i));
    if (nutrient) {
      std::fprintf(out, "Mass gained from VQT kinetics   %14.4lf \n",
                   acct(s, a::run_ov_vqt_in_mass, i));
      std::fprintf(out, "Mass lost to VQT kinetics       %14.4lf \n",
                   acct(s, a::run_ov_vqt_out_mass, i));
    }
    if (c.lakes)
      std::fprintf(out, "Lateral flow to lake          %14.2lf \n",
                   acct(s, a::run_ov_lake_mass, i));
    std::fprintf(out, "Mass lost by drying cells     %14.2lf \n", acct(s, a::run_ov_dry_mass, i));
    std::fprintf(out, "Mass added by the floor at 0  %14.2lf \n", acct(s, a::run_ov_neg_mass, i));
    std::fprintf(out, "\n");
    // The attached masses are for information and do not enter the dissolved error; the sediment
    // source printed above is the term that does.
    if (c.bound) {
      std::fprintf(out, "Attached to susp sediments    %14.2lf \n",
                   acct(s, a::ov_sed_attached_mass, i));
      if (c.channel)
        std::fprintf(out, "Attached entering streams     %14.2lf \n",
                     acct(s, a::run_chan_sed_in_mass, i));
      else
        std::fprintf(out, "Attached exiting watershed    %14.2lf \n",
                     acct(s, a::run_ov_sed_out_mass, i));
    }
    std::fprintf(out, "\n");
    std::fprintf(out, "Contam mass balance error       %14.4lf percent \n", error);
  }
}

void lake_lines(model_state &s, std::FILE *out, int i, const con_conditions &c) {
  // Without an initial lake mass array the lakes start from 0.
  const double init =
      s.chan_con.chan_lake_mass_init != nullptr ? s.chan_con.chan_lake_mass_init[i] : 0.0;
  const double final = acct(s, a::run_lake_mass_final, i);
  const double ov = acct(s, a::run_ov_lake_mass, i), inflow = acct(s, a::run_lake_inflow_mass, i);
  const double outflow = acct(s, a::run_lake_outflow_mass, i),
               exch = acct(s, a::run_lake_chan_exch_mass, i);
  const double point = acct(s, a::run_lake_point_mass, i), gw = acct(s, a::run_lake_gw_mass, i);
  const double precip = acct(s, a::run_lake_precip_mass, i),
               decay = acct(s, a::run_lake_decay_mass, i);
  // Groundwater counts as a gain only with mlake_on, while its line is printed either way. The
  // exchange keeps its sign: a negative value lowers in, and chan_con_sums counts the same amount
  // as a loss of the channels.
  double in = init + inflow + point + ov + precip + exch + (s.chan.mlake_on ? gw : 0.0);
  if (c.bound) in += acct(s, a::run_lake_sed_contam_source_mass, i);
  double lost = outflow + final + decay;
  // The module's gains and losses in the lakes change the lake mass.
  if (c.nutrients && con_kind_of(s, i) == con_nutrient) {
    in += acct(s, a::run_lake_vqt_in_mass, i);
    // The kinetics have no line in the lake block, so for a nutrient item the printed terms alone
    // do not add up to the error.
    lost += acct(s, a::run_lake_vqt_out_mass, i);
  }
  const double error = con_balance_error(in, lost, 0.0);
  // The lakes do have a run row for their error, so the event's value survives here, unlike those
  // of the soil and the channels.
  s.con.acct[a::run_lake_mass_error][i] = error;
  std::fprintf(out, "\n \n");
  std::fprintf(out, "Lake Contaminant Transport Summary for Constituent %5ld \n",
               static_cast<long>(i));
  std::fprintf(out, "Amounts are total for simulations in (Kg) \n \n");
  std::fprintf(out, "Initial Mass in Lakes         %14.2lf \n", init);
  std::fprintf(out, "Final Mass in Lakes           %14.2lf \n \n", final);
  std::fprintf(out, "Mass gain from overland       %14.2lf \n", ov);
  std::fprintf(out, "Mass channel trib inflow      %14.2lf \n", inflow);
  std::fprintf(out, "Mass lake outlet flow         %14.2lf \n", outflow);
  std::fprintf(out, "Lake chan exchange mass       %14.2lf \n", exch);
  std::fprintf(out, "Point source mass gain        %14.2lf \n", point);
  std::fprintf(out, "Groundwater mass gain/loss    %14.2lf \n \n", gw);
  std::fprintf(out, "Precip mass flux              %14.2lf \n", precip);
  std::fprintf(out, "Mass decay loss               %14.2lf \n \n", decay);
  std::fprintf(out, "Contam mass balance error       %14.4lf percent \n \n", error);
  const chan_con_arrays &p = s.chan_con;
  // The loop does not run when lake_mass is null; lake_conc is read on the strength of the same
  // test. The mass is divided by 1000 to reach the kg of the section, so 12000 prints as 12.00.
  for (int k = 1; k <= s.con.lakes && p.lake_mass != nullptr; ++k) {
    std::fprintf(out, "Final Mass in lake %ld = %14.2lf \n", static_cast<long>(k),
                 p.lake_mass[i][k] / 1000.0);
    std::fprintf(out, "Final Conc in lake %ld = %14.2lf \n \n", static_cast<long>(k),
                 p.lake_conc[i][k]);
  }
}

void channel_section(model_state &s, std::FILE *out, const con_conditions &c) {
  std::fprintf(out, "\n\n *************   Channel Transport Summaries   **************** \n\n");
  for (int i = 1; i <= s.num_constituents; ++i) {
    const int kind = con_kind_of(s, i);
    const bool nutrient = c.nutrients && kind == con_nutrient;
    // Filled from the run rows and passed to the same chan_con_sums as in the event block, so a
    // change to the rules there moves both blocks together.
    chan_con_terms t;
    t.vqt_in = acct(s, a::run_chan_vqt_in_mass, i);
    t.vqt_out = acct(s, a::run_chan_vqt_out_mass, i);
    t.init = at(s.chan_mass_init, i);
    // The final mass is a state and comes from the event row, whereas the flows around it are run
    // totals. finish_run_constituents has to come first so that the final masses are up to date.
    t.final = acct(s, a::event_chan_mass_final, i);
    t.ov = acct(s, a::run_chan_ov_mass, i);
    t.point = acct(s, a::run_chan_point_mass, i);
    t.gw = acct(s, a::run_chan_gw_mass, i);
    t.outlet = acct(s, a::run_chan_out_mass, i);
    t.decay = acct(s, a::run_chan_decay_mass, i);
    t.dry = acct(s, a::run_chan_dry_mass, i);
    // Lake outflow feeds the channels and lake inflow drains them, so the run rows of the lakes
    // appear here from the channels' side.
    t.from_lake = acct(s, a::run_lake_outflow_mass, i);
    t.to_lake = acct(s, a::run_lake_inflow_mass, i);
    t.exch = acct(s, a::run_lake_chan_exch_mass, i);
    t.sed = acct(s, a::run_chan_sed_exch_mass, i);
    double in = 0.0, lost = 0.0;
    chan_con_sums(t, c, nutrient, in, lost);
    const double error = con_balance_error(in, lost, in_threshold);
    // The event's channel error row is reused, so after this it holds the run's percentage.
    s.con.acct[a::event_chan_mass_error][i] = error;
    std::fprintf(out, "\n \n");
    if (kind == con_contaminant)
      std::fprintf(out, "Channel Contaminant Transport Summary for Contaminant %5d \n", i);
    else if (kind == con_nutrient)
      std::fprintf(out, "Channel Contaminant Transport Summary for %s \n", con_title(s, i));
    std::fprintf(out, "Amounts are total for simulations in (Kg) \n \n");
    std::fprintf(out, "Dissolved\n");
    std::fprintf(out, "Initial Mass in Channels      %14.2lf \n", t.init);
    std::fprintf(out, "Final Mass in Channels        %14.2lf \n \n", t.final);
    std::fprintf(out, "Mass gain from overland       %14.2lf \n", t.ov);
    std::fprintf(out, "Point source mass gain        %14.2lf \n", t.point);
    if (c.lakes) std::fprintf(out, "Flux from lake                %14.2lf \n", t.from_lake);
    if (c.stream_loss) std::fprintf(out, "Groundwater mass gain/loss    %14.2lf \n \n", t.gw);
    std::fprintf(out, "Outlet mass flux              %14.2lf \n", t.outlet);
    if (c.contaminants && kind == con_contaminant)
      std::fprintf(out, "Mass decay loss               %14.2lf \n", t.decay);
    if (nutrient) {
      std::fprintf(out, "Mass gained from VQT kinetics   %14.6lf \n", t.vqt_in);
      std::fprintf(out, "Mass lost to VQT kinetics       %14.6lf \n", t.vqt_out);
    }
    std::fprintf(out, "Mass lost at dry nodes        %14.2lf \n", t.dry);
    if (c.lakes) {
      std::fprintf(out, "Flux to lake                  %14.2lf \n", t.to_lake);
      std::fprintf(out, "Exchange with lake            %14.2lf \n", t.exch);
    }
    if (c.bound) std::fprintf(out, "Exchange with sediment        %14.2lf \n", t.sed);
    std::fprintf(out, "\n");
    std::fprintf(out, "Dissolved mass balance error       %14.4lf percent \n", error);
    std::fprintf(out, "\n");
    std::fprintf(out, "Attached\n");
    if (c.bound) {
      std::fprintf(out, "Lateral flow into channels    %14.2lf \n",
                   acct(s, a::run_chan_sed_in_mass, i));
      std::fprintf(out, "Final suspended               %14.2lf \n",
                   acct(s, a::event_chan_sed_susp_mass, i));
      // The same exchange seen from the attached side: a dissolved gain of 2 was printed as 2.00
      // above and appears here as -2.00.
      std::fprintf(out, "Exchange with dissolved       %14.2lf \n", -t.sed);
      std::fprintf(out, "Exiting outlet                %14.2lf \n",
                   acct(s, a::run_chan_sed_out_mass, i));
    }
    std::fprintf(out, "\n");
    // Lakes are reported inside the channel loop, directly below their constituent, so turning
    // channel transport off also drops the lake blocks.
    if (c.lakes) lake_lines(s, out, i, c);
  }
}

// Gains and losses of the nutrient module over the run, every water item.
void nutrient_summary(model_state &s, std::FILE *out) {
  double gained = 0.0, lost = 0.0;
  for (int i = 1; i <= s.num_constituents; ++i) {
    // Contaminants and soil pools are passed over; the sums are over water species and over the
    // overland, channel and lake parts. Gains and losses are totalled separately, so the net
    // change is the difference of the two printed numbers.
    if (con_kind_of(s, i) != con_nutrient) continue;
    gained += acct(s, a::run_ov_vqt_in_mass, i) + acct(s, a::run_chan_vqt_in_mass, i) +
              acct(s, a::run_lake_vqt_in_mass, i);
    lost += acct(s, a::run_ov_vqt_out_mass, i) + acct(s, a::run_chan_vqt_out_mass, i) +
            acct(s, a::run_lake_vqt_out_mass, i);
  }
  std::fprintf(out, "VQT dm/dt Summary\n");
  std::fprintf(out, "  Total dm/dt in:  %14.4lf\n", gained);
  std::fprintf(out, "  Total dm/dt out: %14.4lf\n\n", lost);
}

// Treats the watershed as one account per constituent. Flows between overland and channels are
// internal and have no term here; what crosses the outer boundary does, and where that boundary
// lies depends on whether soil columns are simulated.
void global_section(model_state &s, std::FILE *out, const con_conditions &c) {
  std::fprintf(out, "\n\n *************   Global Transport Summaries   **************** \n\n");
  for (int i = 1; i <= s.num_constituents; ++i) {
    const int kind = con_kind_of(s, i);
    // A reference, so the additions below stay in s.global_mass_out and are part of the printed
    // total out of the system. Running the section twice would add them twice.
    double &outflow = s.global_mass_out[i];
    double in = at(s.global_point_source, i) + at(s.global_mass_init, i) +
                acct(s, a::run_precip_mass, i) + acct(s, a::run_ov_neg_mass, i);
    const double gw = at(s.global_gw_mass, i);
    // Groundwater is counted only when channels are routed and something links them to the
    // aquifer. Its line is printed in any case.
    if (c.channel && (c.water_table || c.stream_loss)) {
      if (gw > 0.0)
        in += gw;
      else
        outflow -= gw;
    }
    // With soil columns, infiltration stays inside the account and the seepage up from the
    // groundwater is what enters. Without them the soil lies outside: exfiltration comes in and
    // infiltration leaves the system.
    if (c.soil) {
      in += acct(s, a::run_soil_seep_up_mass, i);
    } else {
      if (c.water_table) in += at(s.ov_exfil_mass, i);
      outflow += at(s.ov_infil_mass, i);
    }
    // Taken after the outflow changes above, because lost copies the value; an addition to outflow
    // placed later would be printed but not balanced. The terms below go to lost alone and so do
    // not show in the printed total.
    double lost = outflow + at(s.global_mass_final, i) + at(s.global_mass_decay, i);
    // With soil pools, constituent i of the module is water species i and
    // soil pool i: the infiltration and release between a species and a pool
    // of another index cross the account (a species and its own pool cancel).
    if (c.nutrients && c.soil && kind != con_contaminant) {
      in += at(s.ov_uptake_mass, i) + acct(s, a::run_soil_infil_mass, i);
      // When a species and its own pool share an index, the 7 kg that infiltrate are added to both
      // in and lost, and their difference does not change. The denominator still grows by 7, so
      // the percentage gets slightly smaller.
      lost += at(s.ov_infil_mass, i) + acct(s, a::run_soil_vqt_uptake_mass, i);
    }
    // Used for the printed line only. With gains of 5 and losses of 8 it prints -3.00, while the
    // balance takes 5 on one side and 8 on the other.
    double kinetics = 0.0;  // the item's gains less its losses
    if (c.nutrients && kind == con_nutrient) {
      kinetics = acct(s, a::run_ov_vqt_in_mass, i) - acct(s, a::run_ov_vqt_out_mass, i);
      in += acct(s, a::run_ov_vqt_in_mass, i);
      lost += acct(s, a::run_ov_vqt_out_mass, i);
      // The channel share is counted only when the channels have a kinetics source array, and then
      // in the net figure and in both sums, which must stay in step.
      if (s.chan_con.chan_vqt_source != nullptr) {
        kinetics += acct(s, a::run_chan_vqt_in_mass, i) - acct(s, a::run_chan_vqt_out_mass, i);
        in += acct(s, a::run_chan_vqt_in_mass, i);
        lost += acct(s, a::run_chan_vqt_out_mass, i);
      }
    }
    const double error = con_balance_error(in, lost, 0.0);
    // If the array does not reach i the error is printed but not kept.
    if (s.global_mass_con_error.count >= i) s.global_mass_con_error[i] = error;
    std::fprintf(out, "\n \n");
    if (kind == con_contaminant)
      std::fprintf(out, "Contaminant Transport Global Summary for Contaminant %5d \n", i);
    else if (kind == con_nutrient)
      std::fprintf(out, "Contaminant Transport Global Summary for %s \n", con_title(s, i));
    std::fprintf(out, "Amounts are total for simulations in (Kg) \n \n");
    std::fprintf(out, "Total initial mass            %14.2lf \n", at(s.global_mass_init, i));
    std::fprintf(out, "Total final Mass              %14.2lf \n \n", at(s.global_mass_final, i));
    std::fprintf(out, "Point source inputs           %14.2lf\n", at(s.global_point_source, i));
    std::fprintf(out, "Precipitation inputs          %14.2lf \n", acct(s, a::run_precip_mass, i));
    std::fprintf(out, "Flux from GW to streams       %14.2lf \n", gw);
    if (c.soil)
      std::fprintf(out, "Soil mass in from groundwater %14.2lf \n \n",
                   acct(s, a::run_soil_seep_up_mass, i));
    std::fprintf(out, "Total mass out of system      %14.2lf \n \n", outflow);
    // The last term is shown by kind: the net kinetics for a water species while the module runs,
    // otherwise the decay loss.
    if (kind == con_nutrient && c.nutrients)
      std::fprintf(out, "VQT gain/loss                 %14.2lf \n", kinetics);
    else
      std::fprintf(out, "Mass decay loss               %14.2lf \n", at(s.global_mass_decay, i));
    std::fprintf(out, "\n");
    std::fprintf(out, "Contam mass balance error       %14.4lf percent \n", error);
  }
}

}  // namespace

void write_run_constituent_balances(model_state &s, std::FILE *out) {
  // Returning here also skips finish_run_constituents, so the final masses are not brought up to
  // date either when the output file is null.
  if (!s.con.ready || s.con.acct == nullptr || out == nullptr) return;
  // Has to run before the sections, which read the final masses and would otherwise balance the
  // run's flows against an older state.
  finish_run_constituents(s);
  const con_conditions c = con_conditions_of(s);
  if (c.soil) soil_section(s, out, c);
  // Must stay ahead of global_section, because it may add attached outflow to the total that the
  // global balance reads.
  if (c.overland) overland_section(s, out, c);
  if (c.channels_con) channel_section(s, out, c);
  // The global balance is written when either overland or channel transport is on; a run with soil
  // columns alone gets no global block.
  if (c.overland || c.channels_con) global_section(s, out, c);
  if (c.nutrients) nutrient_summary(s, out);
}

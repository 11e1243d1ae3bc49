// Constituent balances of the event block: write_event_constituent_balances
// writes, per constituent, the soil, overland, channel and lake mass balances
// of the event (kg) and stores their errors. Also the helpers the balance
// sections share (con_conditions_of, con_kind_of, con_title,
// con_balance_error, chan_con_sums, con_line, con_nutrient_name).
#include "output/con_balance.h"

#include <cmath>

#include "output/output.h"

namespace {

namespace a = con_acct;

constexpr double in_threshold = 1e-16;  // kg: smaller soil and overland inputs give the error 0

// Rows are con_acct indices and i is the constituent, counted from 1. A null table reads as 0
// here, but the sections also store their errors straight into s.con.acct, so the null test in
// write_event_constituent_balances has to stay ahead of them.
double acct(const model_state &s, int row, int i) {
  return s.con.acct != nullptr ? s.con.acct[row][i] : 0.0;
}

// Entries count from 1, so count >= i means that entry i exists. An array too short for i gives 0
// and its term drops out of the balance: with a count of 3, i = 3 is read and i = 4 gives 0. The
// lower end is not tested, so a negative index has to be filtered by the caller, as
// soil_exfiltration does.
double at(const guarded_array<double> &v, int i) {
  return v.count >= i ? v[i] : 0.0;
}

// Overland exfiltration that leaves the soil row of constituent i: a
// nutrient pool's comes from its water partner (0 without one).
double soil_exfiltration(const model_state &s, int i) {
  const int f = s.first_nutrient_item;
  // A contaminant reads its own overland entry. So does an item when no first nutrient item is set
  // or when its offset from f is above 12. With f = 4, item 16 (offset 12) still goes through the
  // partner lookup and item 17 does not.
  if (con_kind_of(s, i) == con_contaminant || f < 1 || i - f > 12)
    return at(s.event_ov_exfil_mass, i);
  const int partner = vqt_partner_index(f, i, false);
  return partner < 0 ? 0.0 : at(s.event_ov_exfil_mass, partner);
}

// Gains are summed in `in` and losses in `lost`, and the lines below print the same locals. A term
// added to one of the sums needs a printed line under the same condition, or the reader can no
// longer redo the error from the block.
void soil_section(model_state &s, std::FILE *out, const con_conditions &c) {
  for (int i = 1; i <= s.num_constituents; ++i) {
    const int kind = con_kind_of(s, i);
    const bool contaminant = c.contaminants && kind == con_contaminant;
    const bool nutrient = c.nutrients && kind != con_contaminant;
    const double init = acct(s, a::event_soil_mass_init, i),
                 final = acct(s, a::event_soil_mass_final, i);
    const double infil = acct(s, a::event_soil_infil_mass, i);
    const double seep_in = acct(s, a::event_soil_seep_in_mass, i),
                 seep_out = acct(s, a::event_soil_seep_out_mass, i);
    const double decay = acct(s, a::event_soil_decay_mass, i);
    const double exch_out = acct(s, a::event_soil_exch_out_mass, i),
                 exch_in = acct(s, a::event_soil_exch_in_mass, i);
    const double sed = acct(s, a::event_soil_sed_mass, i);
    const double exfil = soil_exfiltration(s, i);
    // The final mass counts as a loss, so a closed balance has in equal to lost. With 100 initial,
    // 20 infiltrated, no seepage in, 90 final and 25 seeped out, in is 120 and lost is 115, and
    // the error is 5 / 120 = 4.1667 percent.
    double in = init + infil + seep_in, lost = final + seep_out;
    // The soil loses what exfiltrates, whatever the constituent.
    if (c.water_table) lost += exfil;
    if (contaminant) lost += decay;
    // The exchange with the surface water is kept as two one-way amounts, one for each side. For a
    // contaminant with soil columns, overland_error reads the same two rows with the sides
    // swapped, so what the soil loses here is gained on the surface.
    if (contaminant || nutrient) {
      lost += exch_out;
      in += exch_in;
    }
    // The sign picks the side and the magnitude is added. Deposition of 3 raises in by 3, while
    // erosion, sed = -3, raises lost by 3. This keeps erosion from shrinking the denominator of
    // the percentage.
    if (c.bound) (sed > 0.0 ? in : lost) += std::fabs(sed);
    const double error = con_balance_error(in, lost, in_threshold);
    // The stored error is a percentage, not a mass. The run block writes its own soil error to the
    // same row, so the event's value has to be read before then.
    s.con.acct[a::event_soil_mass_error][i] = error;
    std::fprintf(out, "\n\n");
    // The title asks for the soil name, because a nutrient item stands for its soil pool in this
    // section and for its water species in the overland and channel ones.
    std::fprintf(out, "Soil Contaminant Transport Summary for %s \n", con_title(s, i, true));
    std::fprintf(out, "\n");
    con_line(out, "Initial Mass in Soil Column", init);
    con_line(out, "Final Mass in Soil Column", final, "%14.2lf", 1);
    con_line(out, "Mass added by infiltration", infil);
    if (c.water_table) con_line(out, "Exfiltration mass loss", exfil);
    con_line(out, "Mass seepage to water table", seep_out);
    if (c.water_table) con_line(out, "Mass seepage from water table", seep_in);
    if (contaminant) {
      con_line(out, "Soil decay mass", decay);
      con_line(out, "Surface water exchange from soil", exch_out);
      con_line(out, "Surface water exchange to soil", exch_in);
    }
    if (nutrient) {
      con_line(out, "VQT surface water exchange from soil", exch_out);
      con_line(out, "VQT surface water exchange to soil", exch_in);
    }
    if (c.bound) con_line(out, "Sediment eroded(-)/deposited(+)", sed);
    std::fprintf(out, "\n");
    con_line(out, "Soil mass balance error", error, "%14.4lf");
    if (s.soil_static_conc_on)
      std::fprintf(out,
                   "When using static soil concentrations, mass balance errors represent implied "
                   "additions to soil top layer \n");
  }
}

// The overland dissolved balance of a contaminant; stores its error.
double overland_error(model_state &s, int i, const con_conditions &c) {
  // The negative-mass term belongs to the gains, although its line is printed further down among
  // the losses.
  double in = at(s.event_ov_mass_init, i) + at(s.event_ov_point_mass, i) +
              at(s.event_ov_precip_mass, i) + at(s.event_ov_neg_mass, i);
  double lost =
      at(s.event_ov_infil_mass, i) + at(s.ov_mass_final, i) + acct(s, a::event_ov_dry_mass, i);
  if (c.water_table) in += at(s.event_ov_exfil_mass, i);
  const int kind = con_kind_of(s, i);
  // With soil columns a contaminant trades mass with the soil both ways, through the rows that
  // soil_section also uses. Without them there is no soil account to trade with, and the uptake
  // from the land surface is a plain gain.
  if (c.contaminants && kind == con_contaminant) {
    lost += at(s.event_ov_decay_mass, i);
    if (c.soil) {
      lost += acct(s, a::event_soil_exch_in_mass, i);
      in += acct(s, a::event_soil_exch_out_mass, i);
    } else {
      in += at(s.event_ov_uptake_mass, i);
    }
  }
  // Overland water leaves by one path per run: as lateral flow when channels are routed, otherwise
  // through the outlet. Counting both would take the same kind of loss twice.
  lost += c.channel ? at(s.event_ov_qlat_mass, i) : at(s.event_ov_mass_out, i);
  if (c.lakes) lost += acct(s, a::event_ov_lake_mass, i);
  const double sed = acct(s, a::event_ov_sed_src_mass, i);
  if (c.bound) (sed > 0.0 ? in : lost) += std::fabs(sed);
  // Soil pool items never get this far, since overland_section skips them. The kinetics gains and
  // losses go on separate sides instead of being netted.
  if (c.nutrients && kind == con_nutrient) {
    lost += acct(s, a::event_ov_vqt_out_mass, i);
    in += acct(s, a::event_ov_vqt_in_mass, i);
    // For a water item the decay and uptake arrays enter the balance only when there are soil
    // columns.
    if (c.soil) {
      lost += at(s.event_ov_decay_mass, i);
      in += at(s.event_ov_uptake_mass, i);
    }
  }
  const double error = con_balance_error(in, lost, in_threshold);
  // An array too short for i loses the stored value but not the printed one, because the error is
  // also returned.
  if (s.ov_mass_error.count >= i) s.ov_mass_error[i] = error;
  return error;
}

void overland_section(model_state &s, std::FILE *out, const con_conditions &c) {
  for (int i = 1; i <= s.num_constituents; ++i) {
    std::fprintf(out, "\n \n");
    const int kind = con_kind_of(s, i);
    // A soil pool has no overland balance. Its error is set to 0 so that no older value stays in
    // the array, and the blank lines above have already been written for it.
    if (kind == con_nutrient_soil) {
      if (s.ov_mass_error.count >= i) s.ov_mass_error[i] = 0.0;
      continue;
    }
    const bool contaminant = c.contaminants && kind == con_contaminant;
    const bool nutrient = kind == con_nutrient;
    const double error = overland_error(s, i, c);
    std::fprintf(out, "Overland Contaminant Transport Summary for %s \n", con_title(s, i));
    std::fprintf(out, "Amounts are total mass for event in (Kg) \n \n");
    con_line(out, "Initial Dissolved Mass on Overland", at(s.event_ov_mass_init, i));
    con_line(out, "Final Dissolved Mass on Overland", at(s.ov_mass_final, i));
    // The attached and total masses are for information. Of the sediment terms, the sediment
    // source alone enters the dissolved balance, since it is the transfer between the two states.
    if (c.bound) {
      con_line(out, "Final attached to susp seds", acct(s, a::ov_sed_attached_mass, i));
      con_line(out, "Final total (attached+dissolved)", acct(s, a::ov_total_mass, i));
    }
    std::fprintf(out, "\n");
    // Without soil columns the undissolved mass on the land surface takes the place of the soil
    // account, so it is shown here.
    if (c.contaminants && !c.soil) {
      con_line(out, "Initial undissolved mass", at(s.event_ov_land_mass, i));
      con_line(out, "Final undissolved mass", at(s.ov_land_mass_final, i));
      std::fprintf(out, "\n");
    }
    con_line(out, "Point source mass gain", at(s.event_ov_point_mass, i));
    if (c.water_table) con_line(out, "Exfiltration gain", at(s.event_ov_exfil_mass, i));
    con_line(out, "Precipitation gain", at(s.event_ov_precip_mass, i));
    if (contaminant) con_line(out, "Uptake from soil", at(s.event_ov_uptake_mass, i));
    if (nutrient && c.nutrients && c.soil)
      con_line(out, "Uptake from soil (VQT)", at(s.event_ov_uptake_mass, i));
    if (nutrient)
      con_line(out, "Gained from VQT kinetics", acct(s, a::event_ov_vqt_in_mass, i), "%14.4lf");
    std::fprintf(out, "\n");
    con_line(out, "Infiltration", at(s.event_ov_infil_mass, i));
    if (c.channel)
      con_line(out, "Lateral flow to streams", at(s.event_ov_qlat_mass, i));
    else
      con_line(out, "Outlet flux", at(s.event_ov_mass_out, i));
    if (contaminant) con_line(out, "Decay loss", at(s.event_ov_decay_mass, i));
    if (nutrient)
      con_line(out, "Loss to VQT kinetics", acct(s, a::event_ov_vqt_out_mass, i), "%14.4lf");
    if (c.lakes) con_line(out, "Flux to lake", acct(s, a::event_ov_lake_mass, i));
    con_line(out, "Negative mass", at(s.event_ov_neg_mass, i));
    con_line(out, "Lost by drying cells", acct(s, a::event_ov_dry_mass, i));
    if (c.bound) {
      con_line(out, "Sediment source", acct(s, a::event_ov_sed_src_mass, i));
      std::fprintf(out, "\n");
      if (c.channel)
        con_line(out, "Attached entering channels", acct(s, a::event_chan_sed_in_mass, i));
      else
        con_line(out, "Attached exiting outlet", acct(s, a::event_ov_sed_out_mass, i));
      if (c.lakes)
        con_line(out, "Attached entering lakes", acct(s, a::event_ov_lake_sed_contam_mass, i));
    }
    std::fprintf(out, "\n");
    con_line(out, "Dissolved mass balance error", error, "%14.4lf");
  }
  std::fprintf(out, "\n");
}

// Called from channel_section's loop, so lakes are reported only when channel transport is on. One
// balance covers the lakes together, and the final masses and concentrations then follow lake by
// lake.
void lake_lines(model_state &s, std::FILE *out, int i, const con_conditions &c) {
  const double init = acct(s, a::event_lake_mass_init, i),
               final = acct(s, a::event_lake_mass_final, i);
  const double precip = acct(s, a::event_lake_precip_mass, i),
               inflow = acct(s, a::event_lake_inflow_mass, i);
  const double ov = acct(s, a::event_ov_lake_mass, i), gw = acct(s, a::event_lake_gw_mass, i);
  const double exch = acct(s, a::event_lake_chan_exch_mass, i),
               outflow = acct(s, a::event_lake_outflow_mass, i);
  const double decay = acct(s, a::event_lake_decay_mass, i);
  const double source = acct(s, a::event_lake_sed_contam_source_mass, i);
  // The exchange and the sediment source keep their signs on the gain side. With init 50, precip
  // 1, inflow 9 and exch -10, in is 50; outflow 5 and final 45 then close the balance with an
  // error of 0. The channel balance counts the same exchange as a loss.
  const double in = init + precip + inflow + ov + gw + exch + (c.bound ? source : 0.0);
  const double error = con_balance_error(in, outflow + final + decay, 0.0);
  s.con.acct[a::event_lake_mass_error][i] = error;
  std::fprintf(out, "Lake Contaminant Transport Summary for %s \n", con_title(s, i));
  std::fprintf(out, "Amounts are total mass for event (Kg) \n \n");
  std::fprintf(out, "Dissolved State Mass Balance...\n");
  con_line(out, "Initial Dissolved in Lakes", init);
  con_line(out, "Final Dissolved in Lakes", final);
  std::fprintf(out, "\n");
  con_line(out, "Precip", precip);
  con_line(out, "Inflow", inflow);
  con_line(out, "Lake/chan exchange", exch);
  con_line(out, "Overland flux", ov);
  con_line(out, "Point source", acct(s, a::event_lake_point_mass, i));
  con_line(out, "Groundwater flux", gw, "%14.2lf", 1);
  con_line(out, "Outflow", outflow);
  con_line(out, "Dissolved decay loss", decay);
  if (c.bound) con_line(out, "Exchange with attached", source);
  std::fprintf(out, "\n");
  con_line(out, "Dissolved mass balance error", error, "%14.4lf");
  if (c.bound) {
    std::fprintf(out, "\n");
    con_line(out, "Overland inflow", acct(s, a::event_ov_lake_sed_contam_mass, i));
    con_line(out, "Channel inflow", acct(s, a::event_chan_lake_sed_contam_mass, i));
    con_line(out, "Exchange with dissolved", source);
  }
  std::fprintf(out, "\n");
  const chan_con_arrays &p = s.chan_con;
  // The null test on lake_mass stands for lake_conc as well, so the two arrays have to be set up
  // together. The section is in kg and lake_mass is held in a unit a thousand times smaller: a
  // stored 2500 prints as 2.50.
  for (int k = 1; k <= s.con.lakes && p.lake_mass != nullptr; ++k) {
    std::fprintf(out, "Final Mass in lake %ld =        %14.2lf \n", static_cast<long>(k),
                 p.lake_mass[i][k] / 1000.0);
    std::fprintf(out, "Final Conc in lake (mg/L) %ld = %14.2lf \n \n", static_cast<long>(k),
                 p.lake_conc[i][k]);
  }
}

void channel_section(model_state &s, std::FILE *out, const con_conditions &c) {
  for (int i = 1; i <= s.num_constituents; ++i) {
    const int kind = con_kind_of(s, i);
    // Skipped before anything is printed or stored, so the channel error row is left as it was for
    // a soil pool.
    if (kind == con_nutrient_soil) continue;
    const bool nutrient = kind == con_nutrient;
    // The terms are gathered in a struct so that chan_con_sums can apply the same rules to the
    // event rows here and to the run rows in the run block.
    chan_con_terms t;
    t.vqt_in = acct(s, a::event_chan_vqt_in_mass, i);
    t.vqt_out = acct(s, a::event_chan_vqt_out_mass, i);
    t.init = acct(s, a::event_chan_mass_init, i);
    t.final = acct(s, a::event_chan_mass_final, i);
    t.ov = acct(s, a::event_chan_ov_mass, i);
    t.point = acct(s, a::event_chan_point_mass, i);
    t.gw = acct(s, a::event_chan_gw_mass, i);
    t.decay = acct(s, a::event_chan_decay_mass, i);
    t.outlet = acct(s, a::event_chan_out_mass, i);
    t.dry = acct(s, a::event_chan_dry_mass, i);
    // The names follow the lake's side: the outflow of the lakes is a gain for the channels, and
    // their inflow is a loss. lake_lines reads the same rows the other way round.
    t.from_lake = acct(s, a::event_lake_outflow_mass, i);
    t.to_lake = acct(s, a::event_lake_inflow_mass, i);
    t.exch = acct(s, a::event_lake_chan_exch_mass, i);
    t.sed = acct(s, a::event_chan_sed_exch_mass, i);
    double in = 0.0, lost = 0.0;
    chan_con_sums(t, c, nutrient, in, lost);
    const double error = con_balance_error(in, lost, 0.0);
    s.con.acct[a::event_chan_mass_error][i] = error;
    std::fprintf(out, "\n \n");
    std::fprintf(out, "Channel Contaminant Transport Summary for %s \n", con_title(s, i));
    std::fprintf(out, "Amounts are total for event in (Kg) \n \n");
    std::fprintf(out, "Dissolved State Mass Balance... \n \n");
    con_line(out, "Initial Dissolved Mass in Channels", t.init);
    con_line(out, "Final Dissolved Mass in Channels", t.final, "%14.2lf", 1);
    con_line(out, "Mass gain from overland", t.ov);
    con_line(out, "Point source mass gain", t.point);
    if (nutrient) con_line(out, "Mass gained in VQT kinetics", t.vqt_in, "%14.4lf", 1);
    if (c.lakes) {
      con_line(out, "Flow from lake to channel", t.from_lake);
      con_line(out, "Exchange with lakes (-)", t.exch);
    }
    if (c.stream_loss) con_line(out, "Groundwater net mass gain(+)/loss(-)", t.gw);
    if (c.bound) con_line(out, "Exhange with sediments", t.sed);
    if (c.lakes) con_line(out, "Flows to lake", t.to_lake);
    con_line(out, "Outlet mass flux", t.outlet);
    if (c.contaminants && kind == con_contaminant) con_line(out, "Mass decay loss", t.decay);
    if (nutrient) con_line(out, "Mass lost in VQT kinetics", t.vqt_out, "%14.4lf");
    con_line(out, "Lost at dry nodes", t.dry);
    std::fprintf(out, "\n");
    con_line(out, "Contam mass balance error", error, "%14.4lf");
    std::fprintf(out, "\n");
    // These lines describe the attached state and have no error of their own. The exchange, t.sed,
    // is the term they share with the dissolved balance above.
    if (c.bound) {
      std::fprintf(out, "Contaminants Attached to Sediment Mass Balance...\n \n");
      con_line(out, "Lateral flow into channels", acct(s, a::event_chan_sed_in_mass, i));
      con_line(out, "Exiting watershed", acct(s, a::event_chan_sed_out_mass, i));
      con_line(out, "Exchange with dissolved", t.sed);
      con_line(out, "Attached to suspended sed", acct(s, a::event_chan_sed_susp_mass, i));
      if (c.lakes)
        con_line(out, "Attached entering lakes", acct(s, a::event_chan_lake_sed_contam_mass, i));
      con_line(out, "Total (dissolved+attached)", acct(s, a::event_chan_total_mass, i), "%14.4lf");
      std::fprintf(out, "\n");
    }
    if (c.lakes) lake_lines(s, out, i, c);
  }
  std::fprintf(out, "\n");
}

}  // namespace

// Built afresh from the state by each writer, so the flags follow the current switches. The
// sections should test these flags and not the state, so that the event and run blocks agree on
// what is counted.
con_conditions con_conditions_of(const model_state &s) {
  con_conditions c;
  c.contaminants = s.num_contaminants > 0;
  c.nutrients = s.vqt != nullptr;
  c.soil = s.soil_constituents_on != 0;
  c.overland = s.ov_con_trans != 0;
  c.channels_con = s.chan_con_trans != 0;
  c.water_table = s.water_table_on != 0;
  c.bound = s.sed_contam_option != 0;
  // The switch alone is not enough: with no lakes on the links the lake terms and the lake
  // sections are left out.
  c.lakes = s.lakes_on != 0 && s.con.lakes > 0;
  c.channel = s.chan_routing_on != 0;
  c.stream_loss = s.stream_loss_on || s.gw_simulation_on;
  return c;
}

// An index past the type array counts as a contaminant, so a run without types treats its
// constituents as contaminants.
int con_kind_of(const model_state &s, int i) {
  return s.constituent_type.count >= i ? s.constituent_type[i] : con_contaminant;
}

const char *con_title(const model_state &s, int i, bool soil) {
  const int f = s.first_nutrient_item;
  if (con_kind_of(s, i) != con_contaminant && f >= 1) {
    // One buffer per thread is reused, so two nutrient titles cannot be passed to the same
    // fprintf. It is cleared first so that an earlier name cannot show through. The species offset
    // starts at 0: with f = 4, item 6 asks for offset 2.
    static thread_local char name[64];
    name[0] = '\0';
    vqt_species_long_name(name, i - f, soil);
    return name;
  }
  if (s.contam_descriptions != nullptr && i >= 1 && i <= s.num_table_contaminants)
    return s.contam_descriptions[i];
  // Past the contaminant table the title is an empty string and not null, because callers hand it
  // to %s.
  return "";
}

void chan_con_sums(const chan_con_terms &t, const con_conditions &c, bool nutrient, double &in,
                   double &lost) {
  in = t.point + t.init + t.ov + t.gw;
  // Both results are assigned, not added to, so the caller's starting values do not matter. The
  // groundwater term keeps its sign among the gains: a net loss to the aquifer lowers in and does
  // not raise lost.
  lost = t.decay + t.final + t.outlet + t.dry;
  if (c.lakes) {
    in += t.from_lake;
    // A negative exchange means that the channels gained from the lakes and lowers the losses:
    // to_lake 4 with exch -1 adds 3.
    lost += t.to_lake + t.exch;
  }
  if (c.bound) (t.sed > 0.0 ? in : lost) += std::fabs(t.sed);
  if (nutrient) {
    in += t.vqt_in;
    lost += t.vqt_out;
  }
}

double con_balance_error(double in, double out, double threshold) {
  // Written as a negated comparison, so an input equal to the threshold gives 0, as do zero and
  // negative ones. With a threshold of 0, in = 200 and out = 199 give 0.5, and out = 201 gives
  // -0.5: a negative error means more mass accounted for than came in.
  if (!std::isfinite(in) || !(in > threshold)) return 0.0;
  const double e = (in - out) / in * 100.0;
  return std::isfinite(e) ? e : 0.0;
}

void con_line(std::FILE *out, const char *label, double value, const char *format,
              int extra_newlines) {
  // The column numbers and the dot are fixed here so that the lines of the event block stay
  // aligned. A caller's format must take one double.
  print_summary_value(out, label, value, 50, format, '.', 14, extra_newlines);
}

void write_event_constituent_balances(model_state &s, std::FILE *out) {
  // On an early return nothing is printed and no error is stored, so the error rows keep their
  // earlier values, even when just the output file is null.
  if (!s.con.ready || s.con.acct == nullptr || out == nullptr) return;
  const con_conditions c = con_conditions_of(s);
  if (c.soil) soil_section(s, out, c);
  if (c.overland) overland_section(s, out, c);
  if (c.channels_con) channel_section(s, out, c);
}

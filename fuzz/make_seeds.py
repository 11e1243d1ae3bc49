#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz harnesses, corpus/<harness>/, from the
examples and from small files of the kinds the tests use. Run it again after
an example's files change. It rewrites its own seeds and keeps the other
files of a corpus: the inputs of past finds, kept beside the seeds (named by
their hash); the fuzzers' own finds stay in their working corpora."""
import os

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(here)
ws = os.path.join(root, "examples", "watershed")
mark = "\n=====\n"


def example(name):
    with open(os.path.join(ws, name), "rb") as f:
        return f.read().decode()


def seeds(harness, items):
    d = os.path.join(here, "corpus", harness)
    os.makedirs(d, exist_ok=True)
    for name, data in items.items():
        with open(os.path.join(d, name), "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode())


def sel(i, text):
    return bytes([i]) + text.encode()


files = ["watershed.prj", "mask.asc", "elev.asc", "tables.cmt", "soils.idx", "landuse.idx",
         "storm.gag", "streams.chn", "streams.gst"]
seeds("watershed", {f: sel(i, example(f)) for i, f in enumerate(files)})

series = "TOLVA_TS\nrelease\nABSOLUTE\n2024 6 14 12 0 1.5\n2024 6 14 18 0 0.5\nEND_TS\n"
seeds("project_file", {
    "watershed.prj": example("watershed.prj"),
    "basic.prj": open(os.path.join(root, "examples", "basic", "basic.prj")).read(),
    "series.prj": "TOLVAPROJECT\ntime_series_file series.ts\nstart_date 2024 6 14\n"
                  "start_time 12 0\nend_time 2024 6 15 0 0\nnum_threads 2\noutput_folder out\n"
                  "overtype ade-pc\nreten_depth 0.002\ninit_swe_depth 0.1\nnutrients\n"
                  "ov_init_no2 0.5\ncalib_comp_data EVENT\nzvn_event_num 3\n" + mark + series,
})

small_map = "north: 300\nsouth: 0\neast: 400\nwest: 0\nrows: 3\ncols: 4\n"
seeds("ascii_map", {
    "real_elev": sel(0, example("elev.asc")),
    "mask": sel(1, example("mask.asc")),
    "index_soils": sel(3, example("soils.idx")),
    "header_only": sel(4, small_map + "1 2 3 4\n"),
    "size_check": sel(5, example("mask.asc")),
})

seeds("mapping_table", {
    "example": example("tables.cmt") + mark + example("soils.idx") + mark + example("landuse.idx"),
})

head = "TOLVA_INDEX_MAP_TABLES\nINDEX_MAP soils.idx Soils\nINDEX_MAP landuse.idx Land use\n"
col = "ID    DESCRIPTION" + " " * 69 + "VALUES\n"


def row(i, text, values):
    return ("%-6d%-80s" % (i, text)) + values + "\n"


def cls(text, values):
    return ("%-40s" % text) + values + "\n"


special = {
    "sediments": head + "SEDIMENTS\nNUM_SED 2\nclasses\n" + cls("Clay", "2.65 0.002 0.8 clay.out")
    + cls("Sand", "2.65 0.5 0.1 sand.out") + "SOIL_EROSION_PROPS Soils\nNUM_IDS 3\nNUM_SED 2\n"
    + col + "".join(row(i, "soil", "1 2 3 4 5 0.25 0.75") for i in (1, 2, 3)),
    "wells_wetlands": head + "WELL_TABLE Soils\nNUM_IDS 1\n" + col + row(3, "well", "0 2.5 0")
    + "WETLAND_PROPERTIES Land use\nNUM_IDS 2\n" + col
    + row(1, "marsh", "10 20 86400 40 172800 0.05 500") + row(2, "fen", "1 2 3 4 5 6 7")
    + "RATINGCURVES\nNUM_IDS 1\n" + col + row(1, "weir", "weir_crest"),
    "multi_layer": head + "MULTI_LAYER_SOIL Soils\nNUM_IDS 3\nNUM_LAYERS 3\n" + col + "".join(
        row(i, "soil", "1.1 0.2 3.3 0.44 0.3 0.1 0.05 0.25 10") +
        "1.1 0.2 3.3 0.44 0.3 0.1 0.05 0.25 20\n1.1 0.2 3.3 0.44 0.3 0.1 0.05 0.25\n"
        for i in (1, 2, 3)),
}
data = os.path.join(root, "tests", "input", "data")
for sub in ("contaminants", "richards"):
    d = os.path.join(data, sub)
    for f in sorted(os.listdir(d)):
        if f.endswith(".cmt"):
            special[sub + "_" + f] = open(os.path.join(d, f)).read() + mark + example(
                "soils.idx") + mark + example("landuse.idx")
seeds("special_tables", special)

st = os.path.join(data, "stream")
seeds("stream_table", {"tables": open(os.path.join(st, "stream.cmt")).read() + mark
                       + open(os.path.join(st, "streams.map")).read()})

seeds("lake_files", {
    "lakes": sel(0, "TOLVA_Overland_Lake_File\n# lakes\nLAKE 2 101.5 30\nlake 1 99.25 12.5\n"
                 "LAKE 3 98 0\n"),
    "lowspots": sel(1, "LOWSPOT levee\nSPOT 2 3 4 0.5 101.2\n\n# a comment\nspot 3 1 8 1.5 99\n"),
    "soils": sel(2, "2\n3\n5\n1.1 0.2 3.3 0.44 0.3 0.1 0.05 0.25 10\n"
                 "2.1 0.3 4.3 0.45 0.3 0.1 0.05 0.25 20\n3.1 0.4 5.3 0.46 0.3 0.1 0.05 0.25\n"
                 "7\n0.5 0.2 3.3 0.40 0.3 0.1 0.05 0.20 15\n"
                 "0.6 0.2 3.3 0.41 0.3 0.1 0.05 0.21 25\n0.7 0.2 3.3 0.42 0.3 0.1 0.05 0.22\n"),
})

hdr = "TOLVA_CHAN\nALPHA 1\nBETA 1\nTHETA 1\n"
lake_net = (hdr + "LINKS 2\nMAXNODES 3\nCONNECT 1 2 0\nCONNECT 2 0 1 1\n"
            "LINK 1\nDX 30\nNODES 1\nLAKE\nMINWSE 250\nINITWSE 255\nMAXWSE 270\nSTATIC\n"
            "NUMRATE 2\n250 0 0\n270 50000 5000\nNUMPTS 3\n17 11 18 11 19 11\nMLAKE 0.5\n"
            "LINK 2\nDX 30\nNODES 3\nMANNINGS_N 0.03\nTRAPEZOID\nERODE\nSUBSURFACE\nK_RIVER 0.1\n"
            "M_RIVER 1\nNODE 1\nELEV 250\nXSEC\nBOTTOM_WIDTH 2\nSIDE_SLOPE 1\nBANKFULL_DEPTH 1\n"
            "MAX_EROSION 0.5\nPOINTSOURCE release\nNODE 2\nELEV 249\nNODE 3\nELEV 248\n")
structure = (hdr + "LINKS 2\nMAXNODES 4\nCONNECT 1 2 0\nCONNECT 2 0 1 1\n"
             "LINK 1\nSTRUCTURE\nNUMSTRUCTS 2\nSTRUCTTYPE WEIR\nCREST_LENGTH 5\n"
             "CREST_LOW_ELEV 260\nDISCHARGE_COEFF_FORWARD 1.7\nSTRUCTTYPE ROUND_CULVERT\n"
             "UPINVERT 259\nDOWNINVERT 258\nDIAMETER 1\nLENGTH 20\nROUGH_COEFF 0.013\n"
             "LINK 2\nDX 50\nNODES 4\nMANNINGS_N 0.04\nBREAKPOINT\nNODE 1\nELEV 258\nNPAIRS 4\n"
             "NUM_INTERP 10\nX1 0 2\nX1 1 0\nX1 3 0\nX1 4 2\nPUMPTO 1 2 TS release\nNODE 2\n"
             "ELEV 257\nNODE 3\nELEV 256\nNODE 4\nELEV 255\n")
seeds("chan_input", {
    "example": example("streams.chn") + mark + example("streams.gst"),
    "lake_and_trapezoid": lake_net,
    "structure_and_breakpoint": structure,
})
seeds("grid_stream", {"example": example("streams.gst")})

hot = "".join("%d %d %.2f 0.5\n" % (k, l, 260.0 - k * 0.1)
              for l, n in ((1, 28), (2, 15), (3, 10), (4, 32), (5, 10)) for k in range(1, n + 1))
seeds("chan_hot_start", {
    "hot_start": sel(0, hot),
    "hydrograph": sel(1, "2\n3 2\n5 9\n"),
    "gw_flux": sel(2, "1\n2 1\n"),
    "cells": sel(3, "2\n17 11\n49 27\n"),
    "sediment": sel(4, "1\n3 2\n"),
    "junctions": sel(5, "1\n1\n"),
    "pipe_nodes": sel(6, "1\n1 1\n"),
})

seeds("precip_event", {
    "example": example("storm.gag"),
    "accum_and_rates": "EVENT \"accum\"\nNRGAG 1\nNRPDS 3\nCOORD 500900 4501000 one\n"
                       "ACCUM 2024 6 14 12 0 0\nACCUM 2024 6 14 12 30 5\nACCUM 2024 6 14 13 0 9\n"
                       "EVENT rates\nNRGAG 1\nNRPDS 2\nCOORD 500900 4501000 one\n"
                       "RATES 24 6 15 0 0 10\nRATES 24 6 15 1 0 0\n",
    "radar_list": "EVENT radar\nNRGAG FILES\nNRPDS 2\nRADAR 2024 6 14 12 0\nradar1.asc\n"
                  "RADAR 2024 6 14 13 0\nradar2.asc\n",
})

radar = ("ncols 4\nnrows 3\nxllcorner 499000\nyllcorner 4499000\ncellsize 1000\n"
         "NODATA_value -9999\n0.1 0.2 0.3 0.4\n0.5 -9999 0.7 0.8\n0.9 1.0 1.1 1.2\n")
seeds("radar_grid", {"grid": radar})

seeds("cell_list", {
    "pumps": sel(0, "# pumps\nOVERLAND_PUMPS\n\nPUMP 20 11 1 well_pump\nPUMP 30 20 2 sump\n"
                 + mark + series.replace("release", "well_pump")),
    "sources": sel(1, "# sources\nOVERLAND_POINT_SOURCES\n\nSOURCE 20 11 spring\n"
                   "SOURCE 21 11 spring\n" + mark + series.replace("release", "spring")),
})

seeds("chan_point", {
    "two_sources": "Channel sources\nNUMPT 2\nPoint 2 1 0.5\nPOINT 2 3 0.25\n"
                   "nrpds 2\nINPUT 2024 6 14 13 0\n1.0 2.0\ninput 2024 6 14 14 0\n3.0 4.0\n",
})

seeds("series", {
    "time_series": sel(0, series + "TOLVA_TS\nrel\nRELATIVE\n0 0 0 0 0 1\n0 0 0 1 0 2\nEND_TS\n"),
    "elev_series": sel(1, "TOLVA_ES\nweir_crest\n0 0\n1 5\nEND_ES\nTOLVA_ES\nspill\n0 0\n2 1\n"
                       "END_ES\n"),
    "replace_list": sel(2, "2\n[K] \"%d\"\n[N] \"%.3lf\"\n"),
    "replace_values": sel(3, "2\n[K] \"%d\"\n[N] \"%.3lf\"\n" + mark + "4 0.035\n5 0.04\n"),
})

seeds("calibration", {
    "sce": sel(0, "p.prj\nparams.in\nobs.txt\n5000 5 0.0001 3 1969 0 2\n0 0 0 0 0 0\n"
               "0 -5 5\n0 -5 5\n"),
    "montecarlo": sel(1, "p.prj\nparams.in\nobs.txt\n3\n0.5 4.5\n0.5\n0.5 # held\n"),
    "observations": sel(2, "2\n5.5 1 7 0.25\n3 0.5 2 0.5\n"),
    "analyzers": sel(3, "# analyzers\n2DS, depth, tE, >, 0.5, tsc, 3600\n2DS flow S > 1 sc\n"),
})


def zan(y, mo, d, h, values):
    return "%d %d %d %d %s\n" % (y, mo, d, h, values)


def put(line, first, last, text):
    width = last - first + 1
    return line[:first - 1] + text.rjust(width) + line[last:]


def samson_line(yy, mo, d, h, temp="10.0"):
    line = " " * 90
    for at, v in zip((2, 5, 8, 11), (yy, mo, d, h)):
        line = put(line, at, at + 1, "%2d" % v)
    for first, last, text in ((34, 37, "0"), (42, 45, "0"), (50, 51, "5"), (56, 60, temp),
                              (68, 70, "60"), (72, 75, "1000"), (80, 85, "3.5")):
        line = put(line, first, last, text)
    return line + "\n"


samson_head = ("~94018 BOULDER            CO " + " " * 10 + "40 01    105 15").ljust(60) + \
    "\n~ YR MO DA HR I    1    2       3       4\n"


def sa_line(element, y, mo, d, value):
    head = "12345678901%-4s  %04d%02d  %02d%03d" % (element, y, mo, d, 24)
    return head + "".join("%04d %5d  " % (100 * h, value) for h in range(24)) + "\n"


sa_day = "".join(sa_line(e, 2024, 6, 14, v) for e, v in (
    ("DRAD", 1234), ("GRAD", 2345), ("PRES", 29920), ("RHUM", 70), ("TMPD", 50), ("TSKC", 1007),
    ("WIND", 27010)))
raster2 = ("ncols 4\nnrows 3\nxllcorner 499000\nyllcorner 4499000\ncellsize 1000\n"
           "NODATA_value -9999.0\n1 2 3 4\n5 6 7 8\n9 10 11 12\n")
orog = "Orographic temperatures\nBase 250 Station 1250\nYR MO DA HR TEMP\n" + \
    "".join("2024 6 14 %d %d\n" % (h, 40 + h) for h in range(1, 4))
seeds("hmet", {
    "zan": sel(0, "".join(zan(2024, 6, 14, h, "29.92 70 70 10 50 100.5 200.5") for h in range(1, 6))),
    "zan_orographic": sel(0, "".join(zan(2024, 6, 14, h, "29.92 70 70 10 50 0 0")
                                     for h in range(1, 4)) + mark + orog),
    "samson": sel(1, samson_head + "".join(samson_line(95, 12, 31, h) for h in range(20, 25))
                  + samson_line(96, 1, 1, 1)),
    "surface_airways": sel(2, sa_day),
    "grids": sel(3, "2024061400\n2024061401\n" + mark + raster2),
})

sac = {"uztwm": "50", "uzfwm": "40", "uzk": "0.3", "zperc": "40", "rexp": "2", "lztwm": "150",
       "lzfsm": "30", "lzfpm": "60", "lzsk": "0.05", "lzpk": "0.01", "pfree": "0.2",
       "uztwc": "0.5", "uzfwc": "0.25", "lztwc": "0.4", "lzfsc": "0.1", "lzfpc": "0.5", "saved": "2"}
seeds("subbasin", {
    "sacramento": sel(0, "TOLVA_SACRAMENTO\nnum_basins 1\nbasin 1\n# note\n"
                      + "".join("%s %s\n" % kv for kv in sac.items())),
    "conceptual_gw": sel(1, "TOLVA_CONCEPTUAL_GW\nslow_max 100\nfast_max 20\nslow_rate 0.01\n"
                         "fast_rate 0.1\nslow_content 0.5\nfast_content 0.25\n"
                         "underflow_percent 0.5\n"),
})

seeds("xy", {
    "ov_depth": sel(0, "XY_OV_DEPTH\n3\nDATE       TIME \t         1         5         9\n"
                    "2000 03 01 12 00\t     0.100     0.200     0.300\n"
                    "2000 03 01 13 00\t     0.300     0.400     0.500\nEND_TS\n"),
    "gw_head": sel(1, "XY_GW_HEAD\n1\nDATE TIME 4\n2000 03 01 12 00 50.0\nEND_TS\n"),
    "gw_interp": sel(2, "XY_GW_HEAD_INTERP\n2\nX                 \t   500100.000   500300.000\n"
                     "Y                 \t  4500500.000  4500700.000\n"
                     "2000 03 01 12 00\t   101.0000   102.0000\nEND_TS\n"),
    "stream": sel(3, "XY_STREAM_HYDROGRAPHS\n1\nX                 \t   500315.000\n"
                  "Y                 \t  4501005.000\n2000 03 01 12 00\t        1.2500\nEND_TS\n"),
    "stream_ts": sel(4, "TOLVA_XY_ST_BDY_TS\nTOLVA_TS\nXY 500315.0 4501005.0\n"
                     "TIMESERIES inflow_a\nEND_TS\nTOLVA_TS\nLINKNODE 3 2\nTIMESERIES inflow_b\n"
                     "END_TS\n" + mark + "TOLVA_TS\ninflow_a\nABSOLUTE\n2000 3 1 12 0 3.0\nEND_TS\n"
                     "TOLVA_TS\ninflow_b\nABSOLUTE\n2000 3 1 12 0 4.0\nEND_TS\n"),
    "output_points": sel(5, "2\n500315 4501005 101\n500885 4500285 102\n"),
    "inset_mask": sel(6, "north: 40\nsouth: 0\neast: 50\nwest: 10\nrows: 4\ncols: 4\n"
                      "0 1 1 0\n1 1 1 1\n1 1 1 0\n0 1 0 0\n"),
})


def sjunc(s, ground, invert, area, kind, i, j, side=0.0, dia=0.0):
    return "SJUNC %d %.10g %.10g %.10g %d %d %d %.10g %.10g\n" % (s, ground, invert, area, kind, i,
                                                                  j, side, dia)


def node(k, ground, invert, area=0.0):
    return "NODE %d %.10g %.10g %.10g 0 0 0 0 0\n" % (k, ground, invert, area)


def pipe(k, length, slope, diameter=0.5, kind=1):
    return "PIPE %d %d %.10g 0 %.10g 0.013 %.10g 0 0\n" % (k, kind, diameter, slope, length)


top, slope, length, pipes = 255.0, 0.01, 50.0, 3
superlink = sjunc(1, top + 3, top, 1.0, 1, 20, 11, 0.5, 0.5) + sjunc(
    2, top + 3 - slope * pipes * length, top - slope * pipes * length, 1.0, 1, 25, 11) + \
    "CONNECT 1 1 2\nSLINK 1 %d\n" % pipes + "".join(
        node(k, top - slope * length * (k - 1) + 3, top - slope * length * (k - 1),
             0.5 if 1 < k <= pipes else 0.0) for k in range(1, pipes + 2)) + \
    "".join(pipe(k, length, slope) for k in range(1, pipes + 1))
seeds("superlink", {
    "one_superlink": superlink,
    "with_grid_pipes": superlink + mark + "GRIDPIPEFILE\nPIPECELLS 2\nCELLIJ 21 11\nNUMPIPES 1\n"
    "SPIPE 1 1 1.0\nCELLIJ 22 11\nNUMPIPES 2\nSPIPE 1 2 0.5\nSPIPE 1 3 0.5\n",
})

segments = open(os.path.join(ws, "mask.asc")).read()
seeds("q5", {"segments_and_pairs": segments + mark + "2\n3 2 1\n5 9 1\n"})

control = ("pcf\n* control data\nrestart estimation\n2 3 1 0 1\n1 1 single point 1 0 0\n"
           "5.0 2.0 0.3 0.03 10\n3.0 3.0 0.001 0\n0.1 noaptmax\n30 0.01 3 3 0.01 3\n1 1 1\n"
           "0 0 1.1 0 0.5 p.prj\n* parameter groups\nline relative 0.01 0.0 switch 2.0 parabolic\n"
           "* parameter data\na none relative 1.5 -10 10 line 1.0 0.0 1\n"
           "b log factor 10 1 100 line 1.0 0.0 1\n* observation groups\nheads\n"
           "* observation data\no1 3.0 1.0 heads\no2 5.0 1.0 heads\no3 7.0 0.5 heads\n"
           "* model command line\npre.bat post.bat\n* model input/output\n"
           "model.tpl model.in\nmodel.ins model.out\n")
seeds("toolbox", {
    "linear": control + mark + "ptf $\na = $a       $\nb = $b       $\n" + mark
    + "pif #\nl1 !o1!\nl1 !o2!\nl1 !o3!\n" + mark + "3.1\n4.9\n7.2\n",
})


# The projects of fuzz_projects.cpp, fuzz/projects/<name>/: files that replace
# or add to those of their example (the aquifer has none).
def write_project(name, files):
    d = os.path.join(here, "projects", name)
    os.makedirs(d, exist_ok=True)
    for n, text in files.items():
        with open(os.path.join(d, n), "w") as f:
            f.write(text)


def grid9(value, centre=""):
    t = "north: 90\nsouth: 0\neast: 90\nwest: 0\nrows: 9\ncols: 9\n"
    for r in range(1, 10):
        t += " ".join(centre if (r == 5 and c == 5 and centre) else value
                      for c in range(1, 10)) + "\n"
    return t


def row86(i, name, values):
    return (i.ljust(6) + name).ljust(86) + values + "\n"


aquifer_tables = (
    "TOLVA_INDEX_MAP_TABLES\nINDEX_MAP soils.idx Soils\nINDEX_MAP wells.idx Wells\n"
    "GREEN_AMPT_INFILTRATION Soils\nNUM_IDS 1\n"
    + row86("ID", "DESCRIPTION", "KS(cm/h) PSI(cm) PHI LAMBDA THETA_R THETA_FC THETA_WP")
    + row86("1", "Loam", "0.34 8.89 0.463 0.252 0.027 0.27 0.117")
    + "GREEN_AMPT_INITIAL_SOIL_MOISTURE Soils\nNUM_IDS 1\n"
    + row86("ID", "DESCRIPTION", "THETA_I") + row86("1", "Loam", "0.2")
    + "WELL_TABLE Wells\nNUM_IDS 1\n" + row86("ID", "DESCRIPTION", "SERIES RATE NONE")
    + row86("3", "Supply well", "0 0.002 0"))
write_project("groundwater", {
    "mask.asc": grid9("1"), "elev.asc": grid9("100"), "wt.asc": grid9("90"),
    "bottom.asc": grid9("70"), "bound.asc": grid9("1"), "soils.idx": grid9("1"),
    "wells.idx": grid9("0", "3"), "tables.cmt": aquifer_tables,
    "heads.xy": "XY_GW_HEAD\n2\nDATE       TIME \t        37        45\n"
                "2000 03 01 12 00\t    90.000    90.000\n2000 03 01 18 00\t    90.000    90.000\n"
                "END_TS\n",
    "levels.txt": "2\n5 5\n3 7\n",
    "p.prj": "TOLVAPROJECT\nwatershed_mask mask.asc\nelevation elev.asc\nmapping_table tables.cmt\n"
             "summary run.sum\noutlet_hydro run.otl\ngridsize 10\nrows 9\ncols 9\noutrow 9\n"
             "outcol 9\noutslope 0.01\nmanning_n 0.05\ntimestep 60\ntot_time 360\nhyd_freq 60\n"
             "start_date 2000 3 1\nstart_time 12 0\nprecip_unif\nrain_intensity 0.001\n"
             "rain_duration 10\ninf_redist\nsoil_moist_depth 1.0\ntop_layer_depth 0.2\n"
             "water_table wt.asc\naquifer_bottom bottom.asc\ngw_simulation\ngw_boundfile bound.asc\n"
             "gw_unif_hycond 36\ngw_unif_porosity 0.2\ngw_lsor_dir 1\ngw_lsor_con 0.0000001\n"
             "gw_timestep 600\nsingle_unsat_sat 0\nuse_wells\ngw_relax_coeff 1.5\n"
             "xybdyinput_gwhead heads.xy\nout_well_location levels.txt\ngw_well_level wells.out\n"
             "quiet\n",
})


def example_of(folder, name):
    with open(os.path.join(root, "examples", folder, name)) as f:
        return f.read()


write_project("snow", {
    "longterm.prj": example_of("longterm", "longterm.prj").replace(
        "nwsrfs_snow\n", "nwsrfs_snow\nnwsrfs_elev_snow bands.txt\n"),
    "bands.txt": "Number_Bands: 2\n"
                 "Lower_Elevation Upper_Elevation MF_Min MF_Max SCF FR_USE TIPM NMF FUA PLWHC\n"
                 "0 1650 0.1 1.5 1.0 0.2 0.3 0.25 0.1 0.04\n"
                 "1650 5000 0.05 1.2 1.0 0.3 0.2 0.2 0.1 0.05\n",
})

tracer_tables = example("tables.cmt")
at = tracer_tables.find("\n") + 1
tracer_tables = tracer_tables[:at] + "INDEX_MAP soils.idx \"Tracer area\"\n" + tracer_tables[at:]
tracer_tables += ("CONTAMINANT_TRANSPORT\nNUM_CONTAM 1\n\"Tracer\" \"Tracer area\" \"tracer\"\n"
                  "PRECIP_CONC 10.0\nPARTITION 50.0\nNUM_IDS 3\n" + col
                  + "".join(row(i, "soil", "0 0 0 0.01 0 0 0.5 0") for i in (1, 2, 3))
                  + "SEDIMENTS\nNUM_SED 3\nclass  specific gravity, diameter (mm), binding, output\n"
                  + cls("Clay", "2.65 0.002 0.5 clay.out") + cls("Silt", "2.65 0.03 0.5 silt.out")
                  + cls("Sand", "2.65 0.5 0.1 sand.out")
                  + "SOIL_EROSION_PROPS Soils\nNUM_IDS 3\nNUM_SED 3\n" + col
                  + row(1, "Silt loam", "60 2e-5 1.0 0 1.0 0.2 0.6 0.2")
                  + row(2, "Loam", "60 2e-5 1.0 0 1.0 0.2 0.4 0.4")
                  + row(3, "Sandy loam", "60 2e-5 1.0 0 1.0 0.1 0.2 0.7"))
write_project("tracer", {
    "tables.cmt": tracer_tables,
    "streams.chn": example("streams.chn").replace("TRAPEZOID\n", "TRAPEZOID\nERODE\n").replace(
        "BOTTOM_WIDTH", "MAX_EROSION 0.3\nBOTTOM_WIDTH"),
    "watershed.prj": example("watershed.prj")
    + "ov_con_trans\nchan_con_trans\nall_contam_output\nsoil_erosion 1\nsand_size 0.0625\n"
      "sed_porosity 0.4\nwater_temp 20\noutlet_sed_flux sed.otl\nsediment_contam\n"
      "mixing_layer_depth 0.05\n",
})

# The hot starts of projects/hotstart are those a two-hour run of the main
# example writes ("write_ov_hotstart", "write_sm_hotstart",
# "write_chan_hotstart"); they stay as they are.
write_project("hotstart", {
    "theta.txt": "2\n20 30\n40 27\n",
    "watershed.prj": example("watershed.prj")
    + "read_ov_hotstart ov.hot\nread_sm_hotstart sm.hot\nread_chan_hotstart chan.hot\n"
      "in_theta_location theta.txt\nout_theta_location theta.out\n",
})


def project_files(base, overlay):
    files = {}
    for folder in ([os.path.join(root, "examples", base)] if base else []) + \
            [os.path.join(here, "projects", overlay)]:
        for name in os.listdir(folder):
            path = os.path.join(folder, name)
            if os.path.isfile(path) and os.path.splitext(name)[1] not in (".md", ".py", ".sh"):
                files[name] = open(path, "rb").read()
    return files


# The order of fuzz_projects.cpp: the project, then its files sorted by name.
project_seeds = {}
for p, (base, overlay) in enumerate([("", "groundwater"), ("longterm", "snow"),
                                     ("watershed", "tracer"), ("watershed", "hotstart")]):
    files = project_files(base, overlay)
    for f, name in enumerate(sorted(files)):
        project_seeds["%s_%s" % (overlay, name)] = bytes([p, f]) + files[name]
seeds("projects", project_seeds)

# The aquatic environment file: two parameter sets (one DEFAULT) and its
# overland ID map.
aquatic_values = ("0.1 0.2 0.3 0.4 0.5 0.6 0.7\n" * 2 + "1 2 3 4\n" * 4
                  + "0.1 0.2 0.3 0.4 0.5 0.6 0.7\n" * 2 + "5 6 7 8\n" * 2)
seeds("aquatic_env", {
    "two_sets": "AQUATIC_ENV_VQT10 nutrient parameters\nOV_MAP ids.asc\nST_MAP streams.map\n"
                "NUM_IDS 3\nID  values\n1\nDEFAULT\n\n2\n" + aquatic_values + "\n3\n"
                + aquatic_values + mark + example("soils.idx"),
})

#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz harnesses, corpus/<harness>/, from the
examples and from small files of the kinds the tests use. Run it again after
an example's files change; the fuzzers add their own finds beside the seeds
only in their working corpora, never here."""
import os
import shutil

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(here)
ws = os.path.join(root, "examples", "watershed")
mark = "\n=====\n"


def example(name):
    with open(os.path.join(ws, name), "rb") as f:
        return f.read().decode()


def seeds(harness, items):
    d = os.path.join(here, "corpus", harness)
    shutil.rmtree(d, ignore_errors=True)
    os.makedirs(d)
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

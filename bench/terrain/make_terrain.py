#!/usr/bin/env python3
"""Writes the project of the terrain benchmark (standard library only).

A generated watershed of 1000 x 1000 cells of 30 m (10^6 cells, 900 km2): a
main stem running south to an outlet on the southern edge, tributaries that
join it from the east and the west every 60 rows, and headwater streams that
join the tributaries from the north every 60 columns, 466 channel links in
all. The land rises from the nearest stream with a slope that steepens
towards the ridges, so every cell drains along its way to a stream; the
channels widen with the area they drain. Soils and land use follow the
distance from the streams (Green-Ampt soils and Manning's n from the mapping
table), and a 24-hour storm is recorded at four gauges.

With --continuous the project is a month of continuous simulation instead:
30 days of hourly station weather from 1 March 2024 (a cold first week with
a snowfall, a thaw, a mild second half), the same storm on 20 March,
Penman-Monteith evapotranspiration, temperature-index snow, Green-Ampt soils
with redistribution, and a two-dimensional aquifer under every cell whose
water table feeds the streams.

Usage: make_terrain.py FOLDER [--continuous [--days N]]
  (the folder is made if it does not exist; --days shortens the month)
"""

import argparse
import collections
import datetime
import importlib.util
import math
import os
import sys

ROWS, COLS = 1000, 1000
CELL = 30.0  # m
WEST, NORTH = 400000.0, 4530000.0
SOUTH, EAST = NORTH - ROWS * CELL, WEST + COLS * CELL

MAIN_COL = 500  # the main stem's column
HEAD_ROW = 20  # first row of the main stem
TRIB_ROWS = range(100, 1000, 60)  # rows of the tributaries
TRIB_REACH = 480  # columns a tributary runs from the main stem
SUB_SPACING = 60  # columns between headwater streams along a tributary
SUB_LENGTH = 28  # rows a headwater stream runs north of its tributary
# Bed slope of the main stem, the tributaries and the headwater streams.
SLOPES = {"main": 0.002, "trib": 0.004, "sub": 0.008}
# Bottom width of a link grows with the root of the area it drains (the
# downstream hydraulic geometry of alluvial streams): 1.5 m for a headwater
# stream of about 1.5 km2, about 6 m where a tributary meets the main stem
# and about 37 m at the outlet. A main stem as narrow as its head all the way
# down would stand several metres deep in the storm and back the
# tributaries up into long still pools.
WIDTH_PER_ROOT_KM2 = 1.22  # m per km
MIN_WIDTH = 1.5  # m
OUTLET_BED = 100.0  # m
BANK_DEPTH = 1.5  # stream cells lie one bankfull depth above the bed, m
MANNING_CHANNEL = 0.035
SIDE_SLOPE = 1.5
# Rise of the land over a distance d (m) from its stream: HILL_SLOPE * d +
# HILL_CURVATURE * d^2.
HILL_SLOPE = 0.04
HILL_CURVATURE = 0.00003  # 1/m

# The soils, land uses and mapping table of the main example (its writer is
# imported without leaving compiled files in the example's folder).
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "examples", "watershed"))
sys.dont_write_bytecode = True
import make_inputs as watershed  # noqa: E402

# The long-term example's mapping table adds the evapotranspiration
# parameters of the same two land uses.
_lt_spec = importlib.util.spec_from_file_location(
    "longterm_inputs", os.path.join(HERE, "..", "..", "examples", "longterm", "make_inputs.py"))
longterm = importlib.util.module_from_spec(_lt_spec)
_lt_spec.loader.exec_module(longterm)

ALLUVIUM_CELLS = 2  # silt loam up to this many cells from a stream
RIDGE_CELLS = 10  # sandy loam beyond
PASTURE_CELLS = 6

# Storm of 24 hours from 20 May 2024, 00:00: hourly depths (mm) of a storm
# that peaks in its ninth hour, scaled per gauge.
STORM_SHAPE = [1, 1, 2, 2, 3, 4, 6, 9, 14, 10, 7, 5, 4, 3, 3, 2, 2, 2, 1, 1, 1, 1, 0.5, 0.5]
GAUGES = [("North-west", 250, 250, 1.1), ("North-east", 250, 750, 0.9),
          ("South-west", 750, 250, 1.0), ("South-east", 750, 750, 0.8)]
STORM_START = (2024, 5, 20, 0, 0)

# The continuous month: 30 days from 1 March 2024, hourly weather at one
# station, in 60 s steps.
MONTH_START = (2024, 3, 1)
MONTH_DAYS = 30
MONTH_STEP = 60  # s
# Daily mean air temperature (deg C): a cold spell through the 8th with a
# snowfall on the 4th, a thaw from the 9th, a mild second half. Hours swing
# DIURNAL_RANGE / 2 about the mean, warmest at 15:00.
DAILY_MEAN = [-5.0, -6.0, -5.5, -4.0, -6.5, -7.0, -5.0, -3.0, 1.0, 4.0, 6.5, 8.0, 8.5, 7.0,
              6.0, 7.5, 9.0, 10.0, 9.5, 8.0, 9.0, 10.5, 11.0, 10.0, 9.0, 10.5, 12.0, 12.5,
              11.0, 10.0, 11.5]
DIURNAL_RANGE = 8.0
# Snowfall of 4 March from 06:00 at -4 C: hourly water depths (mm), scaled
# per gauge like the storm; the storm of STORM_SHAPE from 20 March 00:00.
SNOW_SHAPE = [2, 3, 4, 4, 4, 3, 3, 2]
SNOW_START = (4, 6)
MONTH_STORM_START = (20, 0)
# The aquifer: 20 m of sandy gravel under the water table, which stands
# WT_STREAM_DEPTH below the stream cells (0.5 m above the bed) and rises
# with the land at WT_RISE of its rise, so it drains to the streams.
WT_STREAM_DEPTH = 1.0  # m
WT_RISE = 0.3
AQUIFER_THICKNESS = 20.0  # m below the starting water table
AQUIFER_K = 3.6  # cm/h
AQUIFER_POROSITY = 0.25
BED_K = 0.36  # stream bed conductivity, cm/h
BED_THICKNESS = 1.0  # m
STREAM_EXCHANGE = 4  # groundwater boundary code of a cell that trades with its channel
ACTIVE = 1


def network():
    """Links as dicts of kind, cells (upstream to downstream) and downstream
    link, numbered so that every link drains into a higher one."""
    links = []  # in any order first

    def add(kind, cells, down):
        links.append({"kind": kind, "cells": cells, "down": down})
        return len(links) - 1

    # Main stem: split at the tributary rows; each piece starts at a junction.
    cuts = [HEAD_ROW] + list(TRIB_ROWS) + [ROWS + 1]
    main = []
    for a, b in zip(cuts[:-1], cuts[1:]):
        main.append(add("main", [(r, MAIN_COL) for r in range(a, b)], None))
    for k in range(len(main) - 1):
        links[main[k]]["down"] = main[k + 1]
    for j, row in enumerate(TRIB_ROWS):
        junction_link = main[j + 1]  # the main-stem piece starting at this row
        for side in (-1, 1):
            # Tributary cells from its head to the cell beside the main stem,
            # split where the headwater streams join (their junction cells).
            far = MAIN_COL + side * TRIB_REACH
            cols = list(range(far, MAIN_COL, -side))
            joins = [c for c in cols if (c - MAIN_COL) % SUB_SPACING == 0 and c != far]
            pieces, start = [], 0
            for c in joins:
                k = cols.index(c)
                pieces.append(cols[start:k])
                start = k
            pieces.append(cols[start:])
            ids = [add("trib", [(row, c) for c in p], None) for p in pieces]
            for k in range(len(ids) - 1):
                links[ids[k]]["down"] = ids[k + 1]
            links[ids[-1]]["down"] = junction_link
            for k, c in enumerate(joins):
                sub = [(r, c) for r in range(row - SUB_LENGTH, row)]
                add("sub", sub, ids[k + 1])
    # Numbering: the outlet link last, every link below the ones it receives.
    order, depth = [], {main[-1]: 0}
    queue = collections.deque([main[-1]])
    ups = collections.defaultdict(list)
    for i, link in enumerate(links):
        if link["down"] is not None:
            ups[link["down"]].append(i)
    while queue:
        i = queue.popleft()
        order.append(i)
        for u in ups[i]:
            queue.append(u)
    number = {i: len(links) - k for k, i in enumerate(order)}
    out = {}
    for i, link in enumerate(links):
        down = 0 if link["down"] is None else number[link["down"]]
        out[number[i]] = {"kind": link["kind"], "cells": link["cells"], "down": down}
    return out


def bed_elevations(links):
    """Bed of every link cell, rising upstream from the outlet."""
    beds = {}
    for link in sorted(links, reverse=True):
        info = links[link]
        s = SLOPES[info["kind"]] * CELL
        n = len(info["cells"])
        if info["down"] == 0:
            base, offset = OUTLET_BED, 0
        else:
            base, offset = beds[info["down"]][0], 1
        beds[link] = [base + s * (n - 1 - k + offset) for k in range(n)]
    return beds


def land(streams):
    """Ground elevation and distance in cells to the stream of every cell:
    a breadth-first walk from every stream cell at once, so each cell's way
    back to its stream runs downhill."""
    ground = [[0.0] * (COLS + 2) for _ in range(ROWS + 2)]
    steps = [[-1] * (COLS + 2) for _ in range(ROWS + 2)]
    source = [[0.0] * (COLS + 2) for _ in range(ROWS + 2)]
    owner = [[None] * (COLS + 2) for _ in range(ROWS + 2)]
    queue = collections.deque()
    for (r, c), z in streams.items():
        steps[r][c] = 0
        source[r][c] = z
        ground[r][c] = z
        owner[r][c] = (r, c)
        queue.append((r, c))
    while queue:
        r, c = queue.popleft()
        k = steps[r][c] + 1
        for rr, cc in ((r - 1, c), (r + 1, c), (r, c - 1), (r, c + 1)):
            if 1 <= rr <= ROWS and 1 <= cc <= COLS and steps[rr][cc] < 0:
                steps[rr][cc] = k
                source[rr][cc] = source[r][c]
                owner[rr][cc] = owner[r][c]
                d = k * CELL
                ground[rr][cc] = source[r][c] + HILL_SLOPE * d + HILL_CURVATURE * d * d
                queue.append((rr, cc))
    return ground, steps, owner


def drainage_widths(links, owner):
    """Bottom width of every link from the area draining through its last
    cell: the cells whose way down leads to one of its stream cells, and all
    that the links above it drain."""
    cells_of = collections.Counter()
    link_of = {cell: link for link, info in links.items() for cell in info["cells"]}
    for r in range(1, ROWS + 1):
        for c in range(1, COLS + 1):
            cells_of[link_of[owner[r][c]]] += 1
    area = {}
    for link in sorted(links):  # every link drains into a higher one
        area[link] = area.get(link, 0) + cells_of[link]
        down = links[link]["down"]
        if down:
            area[down] = area.get(down, 0) + area[link]
    for link, info in links.items():
        km2 = area[link] * CELL * CELL / 1e6
        info["width"] = max(MIN_WIDTH, WIDTH_PER_ROOT_KM2 * math.sqrt(km2))


def header():
    return ("north: %.1f\nsouth: %.1f\neast: %.1f\nwest: %.1f\nrows: %d\ncols: %d\n"
            % (NORTH, SOUTH, EAST, WEST, ROWS, COLS))


def write_grid(name, row_text):
    with open(name, "w") as f:
        f.write(header())
        for r in range(1, ROWS + 1):
            f.write(row_text(r) + "\n")


def write_channel_file(links, beds):
    maxnodes = max(len(info["cells"]) for info in links.values()) + 1
    lines = ["TOLVA_CHAN", "ALPHA 0.5", "BETA 0.5", "THETA 0.5", "LINKS %d" % len(links),
             "MAXNODES %d" % maxnodes]
    ups = collections.defaultdict(list)
    for link in sorted(links):
        ups[links[link]["down"]].append(link)
    for link in sorted(links):
        values = [link, links[link]["down"], len(ups[link])] + ups[link]
        lines.append("CONNECT " + " ".join(str(v) for v in values))
    for link in sorted(links):
        info = links[link]
        cells, bed, s = info["cells"], beds[link], SLOPES[info["kind"]]
        lines += ["LINK %d" % link, "DX %.1f" % CELL, "NODES %d" % (len(cells) + 1),
                  "MANNINGS_N %.3f" % MANNING_CHANNEL, "TRAPEZOID"]
        # The bed of a cell is the mean of the nodes at its two edges.
        edges = [b + 0.5 * s * CELL for b in bed] + [bed[-1] - 0.5 * s * CELL]
        for k, z in enumerate(edges, start=1):
            lines += ["NODE %d" % k, "ELEV %.3f" % z]
            if k == 1:
                lines += ["XSEC", "BOTTOM_WIDTH %.1f" % info["width"],
                          "BANKFULL_DEPTH %.1f" % BANK_DEPTH, "SIDE_SLOPE %.1f" % SIDE_SLOPE]
    with open("streams.chn", "w") as f:
        f.write("\n".join(lines) + "\n")


def write_storm():
    y, mo, d, h, mi = STORM_START
    n = len(STORM_SHAPE)
    with open("storm.gag", "w") as f:
        f.write("EVENT \"A 24-hour storm, hourly gauge depths in mm\"\n")
        f.write("NRGAG %d\nNRPDS %d\n" % (len(GAUGES), n + 1))
        for name, r, c, _ in GAUGES:
            f.write("COORD %.1f %.1f \"%s\"\n" % (WEST + (c - 0.5) * CELL, NORTH - (r - 0.5) * CELL,
                                                  name))
        # Each line holds the depth of the hour that ends at its time; the
        # first line opens the storm.
        for k in range(n + 1):
            hours = h + k
            day = d + hours // 24
            depths = [g[3] * STORM_SHAPE[k - 1] if k >= 1 else 0.0 for g in GAUGES]
            f.write("GAGES %d %d %d %d %02d %s\n" % (y, mo, day, hours % 24, mi,
                                                    " ".join("%.2f" % v for v in depths)))


def month_storm_hours():
    """The hours (0-based from the month's start) in which snow or rain falls."""
    hours = set()
    for (day, hour), shape in ((SNOW_START, SNOW_SHAPE), (MONTH_STORM_START, STORM_SHAPE)):
        start = (day - 1) * 24 + hour
        hours.update(range(start, start + len(shape)))
    return hours


def write_weather(days):
    """One hmet_ZAN line per hour, a day past the run's end: date, pressure
    (inHg), relative humidity (%), sky cover (%), wind (knots), temperature
    (F), direct and global radiation (0: the sun's own)."""
    y, mo, _ = MONTH_START
    wet = month_storm_hours()
    with open("month.hmet", "w") as f:
        for k in range((days + 1) * 24):
            day, hour = k // 24 + 1, k % 24
            swing = math.cos(2 * math.pi * (hour - 15) / 24)
            t = DAILY_MEAN[day - 1] + DIURNAL_RANGE / 2 * swing
            if day == SNOW_START[0] and SNOW_START[1] - 2 <= hour <= SNOW_START[1] + 10:
                t = -4.0  # the snowfall's air
            humid = 95 if k in wet else int(round(70 - 15 * swing))
            sky = 100 if k in wet else 30 + 20 * (day % 3)
            wind = 12 if k in wet else 4 + (day + hour) % 5
            f.write("%d %d %d %d 29.60 %d %d %d %d 0 0\n"
                    % (y, mo, day, hour, humid, sky, wind, int(round(t * 9 / 5 + 32))))


def write_month_storms():
    """The snowfall and the storm at the four gauges, one event each."""
    y, mo, _ = MONTH_START
    events = [("Snowfall of 4 March 2024, hourly gauge depths in mm", SNOW_START, SNOW_SHAPE),
              ("A 24-hour storm on 20 March 2024, hourly gauge depths in mm", MONTH_STORM_START,
               STORM_SHAPE)]
    with open("month.gag", "w") as f:
        for title, (day, hour), shape in events:
            n = len(shape)
            f.write("EVENT \"%s\"\nNRGAG %d\nNRPDS %d\n" % (title, len(GAUGES), n + 2))
            for name, r, c, _ in GAUGES:
                f.write("COORD %.1f %.1f \"%s\"\n" % (WEST + (c - 0.5) * CELL,
                                                      NORTH - (r - 0.5) * CELL, name))
            # Each line holds the depth of the hour that ends at its time.
            for k in range(n + 2):
                hours = hour + k
                depths = [g[3] * shape[k - 1] if 1 <= k <= n else 0.0 for g in GAUGES]
                f.write("GAGES %d %d %d %d 00 %s\n" % (y, mo, day + hours // 24, hours % 24,
                                                      " ".join("%.2f" % v for v in depths)))
            f.write("\n")


def write_aquifer(ground, owner, streams):
    """Starting water table, aquifer bottom and boundary codes."""
    def table(r, c):
        bank = streams[owner[r][c]]
        return bank - WT_STREAM_DEPTH + WT_RISE * (ground[r][c] - bank)

    write_grid("water_table.asc", lambda r: " ".join("%.3f" % table(r, c)
                                                     for c in range(1, COLS + 1)))
    write_grid("aquifer_bottom.asc",
               lambda r: " ".join("%.3f" % (table(r, c) - AQUIFER_THICKNESS)
                                  for c in range(1, COLS + 1)))
    write_grid("gw_bound.asc",
               lambda r: " ".join(str(STREAM_EXCHANGE if (r, c) in streams else ACTIVE)
                                  for c in range(1, COLS + 1)))


def write_month_project(outlet, days):
    y, mo, d = MONTH_START
    end = datetime.date(y, mo, d) + datetime.timedelta(days=days)
    with open("month.prj", "w") as f:
        f.write("""TOLVAPROJECT
# The continuous form of the terrain benchmark: 10^6 cells of 30 m, 466
# channel links, %d days of hourly weather with a snowfall in a cold spell,
# a thaw and one storm; Penman-Monteith evapotranspiration, temperature-index
# snow, Green-Ampt soils with redistribution and a 2-D aquifer under every
# cell that trades water with the streams; 60 s steps, hourly aquifer steps.
# The melt reaches the ground in the hour it melts: the lag of "vanns_waves"
# keeps a table of 1,002 values a cell, 8 GB on this grid.
output_folder out
watershed_mask mask.asc
elevation elev.asc
mapping_table tables.cmt
summary month.sum
outlet_hydro month.otl
gridsize 30
rows %d
cols %d
outrow %d
outcol %d
outslope %g
timestep %d
hyd_freq 60
start_date %d %d %d
start_time 0 0
end_time %d %d %d 0 0
event_min_q 5
overtype ade
long_term
inf_redist
et_calc_penman
nwsrfs_snow
hmet_zan month.hmet
latitude 40.6
longitude -105.1
gmt -7
chan_explic
channel_input streams.chn
stream_cell streams.gst
precip_file month.gag
rain_inv_distance
water_table water_table.asc
aquifer_bottom aquifer_bottom.asc
gw_simulation
gw_boundfile gw_bound.asc
gw_unif_hycond %g
gw_unif_porosity %g
gw_relax_coeff 1.5
gw_lsor_dir 1
gw_timestep 3600
k_river %g
m_river %g
quiet
""" % (days, ROWS, COLS, outlet[0], outlet[1], SLOPES["main"], MONTH_STEP, y, mo, d, end.year,
       end.month, end.day, AQUIFER_K, AQUIFER_POROSITY, BED_K, BED_THICKNESS))


def write_project(outlet):
    with open("terrain.prj", "w") as f:
        f.write("""TOLVAPROJECT
# The terrain benchmark: 10^6 cells of 30 m, 466 channel links, Green-Ampt
# soils and a 24-hour storm at four gauges; 24 hours in 30 s steps.
output_folder out
watershed_mask mask.asc
elevation elev.asc
mapping_table tables.cmt
summary terrain.sum
outlet_hydro terrain.otl
gridsize 30
rows %d
cols %d
outrow %d
outcol %d
outslope %g
timestep 30
tot_time 1440
hyd_freq 15
start_date 2024 5 20
start_time 0 0
overtype ade
green_ampt
chan_explic
channel_input streams.chn
stream_cell streams.gst
precip_file storm.gag
rain_inv_distance
quiet
""" % (ROWS, COLS, outlet[0], outlet[1], SLOPES["main"]))


def main():
    p = argparse.ArgumentParser(usage="make_terrain.py FOLDER [--continuous [--days N]]")
    p.add_argument("folder")
    p.add_argument("--continuous", action="store_true")
    p.add_argument("--days", type=int, default=MONTH_DAYS)
    a = p.parse_args()
    if not 1 <= a.days <= MONTH_DAYS:
        sys.exit("make_terrain.py: --days must be 1 to %d" % MONTH_DAYS)
    os.makedirs(a.folder, exist_ok=True)
    os.chdir(a.folder)
    links = network()
    beds = bed_elevations(links)
    streams = {}
    for link, info in links.items():
        for cell, b in zip(info["cells"], beds[link]):
            assert cell not in streams, "two links share cell %d %d" % cell
            streams[cell] = b + BANK_DEPTH
    ground, steps, owner = land(streams)
    drainage_widths(links, owner)
    write_grid("mask.asc", lambda r: " ".join(["1"] * COLS))
    write_grid("elev.asc", lambda r: " ".join("%.3f" % ground[r][c] for c in range(1, COLS + 1)))

    def soil(k):
        return "1" if k <= ALLUVIUM_CELLS else "2" if k <= RIDGE_CELLS else "3"

    write_grid("soils.idx", lambda r: " ".join(soil(steps[r][c]) for c in range(1, COLS + 1)))
    write_grid("landuse.idx", lambda r: " ".join("1" if steps[r][c] <= PASTURE_CELLS else "2"
                                                 for c in range(1, COLS + 1)))
    write_channel_file(links, beds)
    watershed.write_grid_stream_file(links)
    outlet = links[max(links)]["cells"][-1]
    if a.continuous:
        longterm.write_mapping_table()
        write_weather(a.days)
        write_month_storms()
        write_aquifer(ground, owner, streams)
        write_month_project(outlet, a.days)
    else:
        watershed.write_mapping_table()
        write_storm()
        write_project(outlet)
    print("terrain: %d cells, %d links, %d stream cells, outlet at row %d column %d"
          % (ROWS * COLS, len(links), len(streams), outlet[0], outlet[1]))


if __name__ == "__main__":
    main()

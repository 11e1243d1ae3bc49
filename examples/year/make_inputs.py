#!/usr/bin/env python3
"""Writes the input files of the year example (standard library only).

The terrain, streams, soils and land use of the watershed example (its
generator is imported from ../watershed/make_inputs.py) through the year 2024:
hourly station weather for the whole year in the hmet_ZAN table form, and the
year's storms at the watershed's two gauges, two of them snowstorms in the
cold of January and February. Under the land lies an aquifer whose water
table stands a little above the stream beds, so that the streams gain from it
between storms and lose to it in floods; a well pumps from it near the east
tributary. Street inlets on the western hillslope of the lower main stem feed
a small pipe network that discharges into the stream. The soils erode in two
size classes, and the precipitation carries a tracer that decays in the water.

Run it in this folder: python3 make_inputs.py
"""

import importlib.util
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location(
    "watershed_inputs", os.path.join(HERE, "..", "watershed", "make_inputs.py"))
ws = importlib.util.module_from_spec(spec)
spec.loader.exec_module(ws)

YEAR = 2024
DAYS_PER_MONTH = [31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31]

# Evapotranspiration by land use: albedo, vegetation height (m), canopy
# transmission coefficient, canopy resistance (s/m).
ET_LAND_USES = [(1, "Pasture", 0.23, 0.12, 0.9, 70.0),
                (2, "Forest", 0.12, 12.0, 0.5, 120.0)]

# Daily mean air temperature (deg C): a seasonal cycle from about -5 C in
# mid-January to 21 C in mid-July, with a cold spell around each snowstorm
# and a thaw in early March. Hours swing DIURNAL_RANGE / 2 about the mean,
# warmest at 15:00.
SEASON_MEAN, SEASON_SWING, COLDEST_DAY = 8.0, 13.0, 15
COLD_SPELLS = [(5, 25, -4.0), (32, 48, -5.0)]  # (first day, last day, extra deg C)
THAW = (62, 75, 4.0)
DIURNAL_RANGE = 9.0

# Storms: (title, month, day, start hour, hourly depths (mm) at the north and
# the south gauge, air temperature during the storm or None for the day's).
STORMS = [
    ("Snowstorm of 14 January", 1, 14, 8,
     [(2, 2), (3, 3), (4, 3), (4, 4), (3, 3), (3, 2), (2, 2)], -6.0),
    ("Snowstorm of 6 February", 2, 6, 14,
     [(2, 2), (3, 3), (5, 4), (5, 5), (4, 4), (3, 3), (2, 2), (1, 1)], -5.0),
    ("Rain on the thawing ground of 9 March", 3, 9, 10,
     [(2, 2), (4, 3), (5, 5), (4, 4), (3, 3), (2, 2)], 6.0),
    ("Spring rain of 18 April", 4, 18, 6,
     [(3, 3), (5, 4), (8, 7), (10, 9), (7, 7), (4, 4), (2, 2)], None),
    ("Thunderstorm of 11 June", 6, 11, 15,
     [(12, 9), (28, 22), (16, 14), (5, 4)], None),
    ("Thunderstorm of 24 July", 7, 24, 16,
     [(8, 10), (24, 30), (14, 18), (4, 5)], None),
    ("Autumn rain of 19 September", 9, 19, 4,
     [(3, 3), (6, 5), (9, 8), (8, 8), (6, 6), (3, 3), (2, 2)], None),
    ("Late autumn rain of 7 November", 11, 7, 9,
     [(2, 2), (4, 4), (7, 6), (9, 8), (6, 6), (4, 3), (2, 2)], None),
]

# The aquifer: its bottom lies AQUIFER_DEPTH below the lowest stream bed;
# the water table stands TABLE_ABOVE_BED above the bed at a stream cell and
# rises away from the streams by TABLE_SHARE of the land's rise.
AQUIFER_DEPTH = 25.0  # m below the outlet bed
TABLE_ABOVE_BED = 0.25  # m
TABLE_SHARE = 0.3
WELL_CELL = (28, 46)  # two cells north of the east tributary, grid row and column
WELL_RATE = 0.0015  # m3/s withdrawn

# The pipe network: two superlinks of street inlets join at a manhole and a
# third runs from it to the lower main stem. Cells are (row, column).
INLET_NORTH, INLET_SOUTH = (39, 24), (47, 25)
MANHOLE = (43, 25)
OUTFALL_LINK, OUTFALL_NODE = 5, 11  # the channel node of cell (43, 27)
PIPE_SLOPE_MIN = 0.006  # m/m
COVER = 1.5  # m of ground over the pipe crowns at the inlets
PIPE_DIAMETER = 0.6  # m
PIPE_N = 0.013

# Erosion: silt and sand, with the soils' shares of each.
SEDIMENT_CLASSES = [("Silt", 2.65, 0.03, 0.5), ("Sand", 2.65, 0.5, 0.1)]
EROSION = {1: (0.7, 0.3), 2: (0.5, 0.5), 3: (0.3, 0.7)}  # soil id: silt, sand shares

# The tracer: its concentration in the precipitation (g/m3) and its decay
# rate in the water on the land and in the streams (1/s; a half-life of
# about 5 hours).
TRACER_CONC = 10.0
TRACER_DECAY = 4e-5


def day_of_year(month, day):
    return sum(DAYS_PER_MONTH[:month - 1]) + day


def daily_mean(d):
    t = SEASON_MEAN - SEASON_SWING * math.cos(2 * math.pi * (d - COLDEST_DAY) / 366)
    for first, last, extra in COLD_SPELLS:
        if first <= d <= last:
            t += extra
    if THAW[0] <= d <= THAW[1]:
        t += THAW[2]
    return t


def storm_hours():
    """Hour of the year (0-based) -> the storm's air temperature or None."""
    hours = {}
    for _, month, day, hour, depths, temp in STORMS:
        start = (day_of_year(month, day) - 1) * 24 + hour
        for k in range(-2, len(depths) + 2):
            hours[start + k] = temp
    return hours


def weather_rows():
    """One hmet_ZAN line per hour: date, pressure (inHg), relative humidity
    (%), sky cover (%), wind (knots), temperature (F), direct and global
    radiation (0: the evapotranspiration takes the sun's own)."""
    wet = storm_hours()
    rows = []
    k = 0
    for month in range(1, 13):
        for day in range(1, DAYS_PER_MONTH[month - 1] + 1):
            d = day_of_year(month, day)
            for hour in range(24):
                t = daily_mean(d) + DIURNAL_RANGE / 2 * math.cos(2 * math.pi * (hour - 15) / 24)
                if k in wet and wet[k] is not None:
                    t = wet[k]
                humid = 95 if k in wet else int(round(65 - 15 * math.cos(2 * math.pi * (hour - 15) / 24)))
                sky = 100 if k in wet else (20 + 20 * (d % 3))
                wind = 12 if k in wet else 3 + (d + hour) % 5
                temp_f = int(round(t * 9 / 5 + 32))
                rows.append("%d %d %d %d 29.60 %d %d %d %d 0 0\n"
                            % (YEAR, month, day, hour, humid, sky, wind, temp_f))
                k += 1
    return rows


def write_storms():
    with open("storms.gag", "w") as f:
        for title, month, day, hour, depths, _ in STORMS:
            f.write("EVENT \"%s %d, hourly gauge depths in mm\"\nNRGAG %d\nNRPDS %d\n"
                    % (title, YEAR, len(ws.GAUGES), len(depths) + 2))
            for name, x, y, _ in ws.GAUGES:
                f.write("COORD %.1f %.1f \"%s\"\n" % (x, y, name))
            # Each line holds the depth of the hour that ends at its time.
            for k in range(len(depths) + 2):
                values = depths[k - 1] if 1 <= k <= len(depths) else (0, 0)
                f.write("GAGES %d %d %d %d 00 %s\n" % (YEAR, month, day, hour + k,
                                                       " ".join("%.1f" % v for v in values)))
            f.write("\n")


def write_mapping_table():
    ws.write_mapping_table()
    with open("tables.cmt") as f:
        text = f.read()
    # The wells' and the tracer's index maps after the two of the watershed.
    first_line_end = text.index("\n") + 1
    text = (text[:first_line_end] + "INDEX_MAP wells.idx Wells\n"
            + "INDEX_MAP soils.idx \"Tracer area\"\n" + text[first_line_end:])
    text += "EVAPOTRANSPIRATION Land use\nNUM_IDS %d\n" % len(ET_LAND_USES)
    text += ("ID    DESCRIPTION%sALBEDO VEG_HEIGHT(m) TRANS_COEF CANOPY_RESIST(s/m)\n"
             % (" " * 69))
    for ident, name, *values in ET_LAND_USES:
        text += ws.table_row(ident, name, values)
    text += "WELL_TABLE Wells\nNUM_IDS 1\n"
    text += "ID    DESCRIPTION%sSERIES RATE(m3/s) NONE\n" % (" " * 69)
    text += ws.table_row(1, "Supply well", [0, WELL_RATE, 0])
    text += "SEDIMENTS\nNUM_SED %d\nclass  specific gravity, diameter (mm), binding, output\n" \
        % len(SEDIMENT_CLASSES)
    for name, gravity, size, binding in SEDIMENT_CLASSES:
        text += "%-40s%g %g %g %s.out\n" % (name, gravity, size, binding, name.lower())
    text += "SOIL_EROSION_PROPS Soils\nNUM_IDS %d\nNUM_SED %d\n" % (len(ws.SOILS),
                                                                 len(SEDIMENT_CLASSES))
    text += ("ID    DESCRIPTION%sSPLASH_K DETACH_COEF DETACH_EXP DETACH_CRIT SED_K FRACTIONS\n"
             % (" " * 69))
    for s in ws.SOILS:
        text += ws.table_row(s[0], s[1], [60, 2e-5, 1.0, 0, 1.0] + list(EROSION[s[0]]))
    # The tracer: dispersion, decay, uptake and load on the land, the
    # concentration of water leaving the soil, the starting concentration on
    # the land, the soil split and the largest concentration.
    text += ("CONTAMINANT_TRANSPORT\nNUM_CONTAM 1\n\"Tracer\" \"Tracer area\" \"tracer\"\n"
             "PRECIP_CONC %g\nPARTITION 0.0\nNUM_IDS %d\n" % (TRACER_CONC, len(ws.SOILS)))
    text += "ID    DESCRIPTION%sVALUES\n" % (" " * 69)
    for s in ws.SOILS:
        text += ws.table_row(s[0], s[1], [0, TRACER_DECAY, 0, 0, 0, 0, 0, 0])
    with open("tables.cmt", "w") as f:
        f.write(text)


def read_grid(name):
    with open(name) as f:
        lines = f.read().splitlines()[6:]
    return {(r + 1, c + 1): v for r, line in enumerate(lines) for c, v in enumerate(line.split())}


def write_aquifer(beds):
    """Water table, aquifer bottom, groundwater boundary and well maps."""
    mask = read_grid("mask.asc")
    ground = {k: float(v) for k, v in read_grid("elev.asc").items()}
    stream_bed = {}
    for link, info in ws.LINKS.items():
        for cell, b in zip(info["cells"], beds[link]):
            stream_bed[cell] = b
    bottom = ws.OUTLET_BED - AQUIFER_DEPTH

    def table(r, c):
        # The nearest stream cell sets the level the table falls towards.
        best = min(stream_bed, key=lambda s: (s[0] - r) ** 2 + (s[1] - c) ** 2)
        bed = stream_bed[best]
        base = bed + TABLE_ABOVE_BED
        return base + TABLE_SHARE * max(0.0, ground[(r, c)] - (bed + ws.BANK_DEPTH))

    active = {k for k, v in mask.items() if v == "1"}
    assert WELL_CELL in active and WELL_CELL not in stream_bed
    ws.write_grid("wt.asc", lambda r, c: "%.3f" % (table(r, c) if (r, c) in active else 0.0))
    ws.write_grid("bottom.asc", lambda r, c: "%.3f" % bottom)
    # Code 4: a stream cell that exchanges water with its channel node.
    ws.write_grid("gwbound.asc", lambda r, c: "4" if (r, c) in stream_bed else "0")
    ws.write_grid("wells.idx", lambda r, c: "1" if (r, c) == WELL_CELL else "0")
    return ground, stream_bed


def write_pipes(ground, stream_bed):
    """The pipe network: inlet superjunctions at the two ends, inlet nodes
    between them and the manhole, one superlink from the manhole to the
    stream."""
    outfall_cell = ws.LINKS[OUTFALL_LINK]["cells"][OUTFALL_NODE - 1]
    outfall_invert = stream_bed[outfall_cell] + 0.2

    def path(a, b):
        """Cells from a to b, one step in row and column at a time."""
        cells = [a]
        r, c = a
        while (r, c) != b:
            r += (b[0] > r) - (b[0] < r)
            c += (b[1] > c) - (b[1] < c)
            cells.append((r, c))
        return cells

    def length(a, b):
        return ws.CELL * math.hypot(a[0] - b[0], a[1] - b[1])

    # Inverts from the outfall upwards: each pipe falls at least
    # PIPE_SLOPE_MIN, and each node lies COVER + the diameter below the ground
    # where the land allows.
    branches = [path(INLET_NORTH, MANHOLE), path(INLET_SOUTH, MANHOLE)]
    manhole_invert = max(outfall_invert + PIPE_SLOPE_MIN * length(MANHOLE, outfall_cell),
                         min(ground[MANHOLE] - COVER - PIPE_DIAMETER,
                             outfall_invert + 0.01 * length(MANHOLE, outfall_cell)))

    def inverts(cells, bottom):
        z = [bottom]
        for k in range(len(cells) - 2, -1, -1):
            lowest = z[0] + PIPE_SLOPE_MIN * length(cells[k], cells[k + 1])
            z.insert(0, max(lowest, min(ground[cells[k]] - COVER - PIPE_DIAMETER,
                                        z[0] + 0.01 * length(cells[k], cells[k + 1]))))
        return z

    lines = []
    sj = [(1, INLET_NORTH, 1), (2, INLET_SOUTH, 1), (3, MANHOLE, 0)]
    branch_z = [inverts(b, manhole_invert) for b in branches]
    sj_invert = {1: branch_z[0][0], 2: branch_z[1][0], 3: manhole_invert}
    for s, cell, kind in sj:
        side, dia = (1.0, 0.5) if kind else (0.0, 0.0)
        lines.append("SJUNC %d %.3f %.3f 1.0 %d %d %d %g %g"
                     % (s, ground[cell], sj_invert[s], kind, cell[0], cell[1], side, dia))
    # The outfall: type 999, its two integers the channel link and node.
    lines.append("SJUNC 4 %.3f %.3f 1.0 999 %d %d 0 0"
                 % (ground[outfall_cell], outfall_invert, OUTFALL_LINK, OUTFALL_NODE))
    lines += ["CONNECT 1 1 3", "CONNECT 2 2 3", "CONNECT 3 3 4"]
    trunk_cells = path(MANHOLE, outfall_cell)
    trunk_z = [manhole_invert + (outfall_invert - manhole_invert) * k / (len(trunk_cells) - 1)
               for k in range(len(trunk_cells))]
    for link, (cells, z) in enumerate(zip(branches + [trunk_cells], branch_z + [trunk_z]), 1):
        lengths = [length(cells[k], cells[k + 1]) for k in range(len(cells) - 1)]
        lines.append("SLINK %d %d" % (link, len(cells) - 1))
        for k, (cell, zk) in enumerate(zip(cells, z), 1):
            inlet = link < 3 and 1 < k < len(cells)
            lines.append("NODE %d %.3f %.3f %g %d %d %d %g %g"
                         % (k, ground[cell], zk, 1.0 if inlet else 0.0, 1 if inlet else 0,
                            cell[0], cell[1], 1.0 if inlet else 0.0, 0.5 if inlet else 0.0))
        for k in range(len(cells) - 1):
            slope = (z[k] - z[k + 1]) / lengths[k]
            assert slope >= PIPE_SLOPE_MIN - 1e-9 and slope <= 0.01 + 1e-9, (link, k, slope)
            lines.append("PIPE %d 1 %g 0 %.5f %g %.2f 0 0"
                         % (k + 1, PIPE_DIAMETER, slope, PIPE_N, lengths[k]))
    with open("pipes.sl", "w") as f:
        f.write("\n".join(lines) + "\n")


def main():
    os.chdir(HERE)
    # The watershed's terrain, streams, soils and land use, written here;
    # its storm is not this example's.
    ws.main()
    os.remove("storm.gag")
    beds = ws.bed_elevations()
    write_mapping_table()
    ground, stream_bed = write_aquifer(beds)
    write_pipes(ground, stream_bed)
    with open("year.hmet", "w") as f:
        f.writelines(weather_rows())
    write_storms()
    print("%d hours of weather, %d storms" % (sum(DAYS_PER_MONTH) * 24, len(STORMS)))


if __name__ == "__main__":
    main()

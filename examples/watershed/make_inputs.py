#!/usr/bin/env python3
"""Writes the input files of the watershed example (standard library only).

A synthetic 60 x 50 grid of 30 m cells: a main stream running south to an
outlet near the southern edge, fed by a western and an eastern tributary and
a northern headwater, five channel links in all. The land rises away from the
streams, so every cell drains towards a stream cell; the watershed holds the
cells within a reach of the network that narrows towards the outlet, less any
cell that would not drain. Soils and land use follow the distance from the
streams. A three-hour storm is recorded at two gauges.

Run it in this folder: python3 make_inputs.py
"""

import math

ROWS, COLS = 50, 60
CELL = 30.0  # m
WEST, NORTH = 500000.0, 4501500.0  # UTM-like grid origin, m
SOUTH, EAST = NORTH - ROWS * CELL, WEST + COLS * CELL

OUTLET_BED = 250.0  # channel bed at the outlet, m
BANK_DEPTH = 1.0  # stream cells lie one bankfull depth above the channel bed, m
# The watershed holds the cells within this distance of a stream, m; towards
# the outlet the reach narrows, so the divides close in on it.
WATERSHED_REACH = 10 * CELL
OUTLET_REACH = 0.5 * CELL
OUTLET_TAPER = 0.7  # reach gained per metre away from the outlet
# Rise of the land over a distance d (m) from a stream: HILL_SLOPE * d +
# HILL_CURVATURE * d^2, so the slopes steepen from 3.5 % towards the ridges.
HILL_SLOPE = 0.035
HILL_CURVATURE = 0.00005  # 1/m

# Stream links, upstream ones first; each is a list of (row, col) waypoints
# joined by straight moves along rows and columns, so each 30 m of channel
# lies in one cell. A link ends in the cell before its downstream junction;
# the downstream link starts in the junction. Channel sizes grow downstream.
LINKS = {
    1: dict(name="west tributary", points=[(17, 11), (22, 11), (22, 22), (26, 22), (26, 29)],
            down=3, width=1.5, slope=0.012),
    2: dict(name="northern headwater", points=[(14, 33), (19, 33), (19, 30), (25, 30)],
            down=3, width=1.5, slope=0.010),
    3: dict(name="middle main stem", points=[(26, 30), (35, 30)], down=5, width=2.5, slope=0.006),
    4: dict(name="east tributary", points=[(24, 50), (30, 50), (30, 40), (36, 40), (36, 31)],
            down=5, width=1.5, slope=0.011),
    5: dict(name="lower main stem", points=[(36, 30), (42, 30), (42, 27), (49, 27)],
            down=0, width=3.5, slope=0.005),
}
MANNING_CHANNEL = 0.035
SIDE_SLOPE = 1.5

# Green-Ampt soils by distance from the streams: alluvium in the valley
# floors, loam on the slopes, sandy loam on the ridges. Values after Rawls,
# Brakensiek and Miller (1983): Ks (cm/h), capillary head (cm), porosity,
# pore distribution index, residual saturation, field capacity, wilting point.
SOILS = [
    (1, "Silt loam (valley alluvium)", 0.65, 16.68, 0.501, 0.234, 0.015, 0.330, 0.133, 0.26),
    (2, "Loam (hillslopes)", 0.34, 8.89, 0.463, 0.252, 0.027, 0.270, 0.117, 0.20),
    (3, "Sandy loam (ridges)", 1.09, 11.01, 0.453, 0.378, 0.041, 0.207, 0.095, 0.14),
]
ALLUVIUM_REACH = 2 * CELL  # silt loam up to this distance from a stream, m
RIDGE_START = 8 * CELL  # sandy loam beyond this distance, m
# Land use by distance from the streams: pasture low down, forest above;
# Manning's n of overland flow.
LAND_USES = [(1, "Pasture", 0.08), (2, "Forest", 0.20)]
PASTURE_REACH = 6 * CELL  # m

# Storm of 14 June 2024 from 12:00, depths in mm per 15 minutes.
GAUGES = [
    ("North gauge", WEST + 33 * CELL, NORTH - 8 * CELL,
     [1, 2, 3, 5, 9, 14, 8, 5, 3, 2, 1, 1]),
    ("South gauge", WEST + 28 * CELL, NORTH - 42 * CELL,
     [1, 1, 2, 3, 5, 8, 11, 7, 4, 2, 1, 1]),
]
STORM_START = (2024, 6, 14, 12, 0)
STORM_STEP_MIN = 15


def walk(points):
    """Cells along straight row or column moves between the waypoints."""
    cells = [points[0]]
    for (r1, c1) in points[1:]:
        r0, c0 = cells[-1]
        assert r0 == r1 or c0 == c1, "waypoints must share a row or a column"
        n = max(abs(r1 - r0), abs(c1 - c0))
        for k in range(1, n + 1):
            cells.append((r0 + (r1 - r0) * k // n, c0 + (c1 - c0) * k // n))
    return cells


def along_stream(rise_per_link):
    """Per link, a value for each of its cells: 0 at the outlet cell, growing
    by rise_per_link(link) per cell going upstream."""
    values = {}
    for link in sorted(LINKS, reverse=True):
        info = LINKS[link]
        n = len(info["cells"])
        base = 0.0 if info["down"] == 0 else values[info["down"]][0]
        # The last cell lies one cell length above its junction cell.
        offset = 0 if info["down"] == 0 else 1
        values[link] = [base + rise_per_link(link) * (n - 1 - k + offset) for k in range(n)]
    return values


def bed_elevations():
    """Bed elevation of every link cell, m, rising upstream from the outlet."""
    rises = along_stream(lambda link: LINKS[link]["slope"] * CELL)
    return {link: [OUTLET_BED + v for v in values] for link, values in rises.items()}


def land_surface(stream_ground):
    """Ground elevation and distance to the nearest stream cell of every cell.

    Each cell takes the lowest of (stream ground + rise over the distance) over
    all stream cells; the rise grows with distance, so the slopes steepen
    towards the ridges, and every cell has a lower neighbour on its way to a
    stream.
    """
    ground, dist = {}, {}
    for r in range(1, ROWS + 1):
        for c in range(1, COLS + 1):
            best, nearest = None, None
            for (sr, sc), zs in stream_ground.items():
                d = CELL * math.hypot(r - sr, c - sc)
                z = zs + HILL_SLOPE * d + HILL_CURVATURE * d * d
                if best is None or z < best:
                    best = z
                if nearest is None or d < nearest:
                    nearest = d
            ground[(r, c)], dist[(r, c)] = best, nearest
    return ground, dist


def drained(ground, cells, streams):
    """The cells that drain to a stream: every land cell kept has a lower
    neighbour that is kept too, so the watershed holds no pits."""
    kept = set(cells)
    changed = True
    while changed:
        changed = False
        for (r, c) in sorted(kept):
            if (r, c) in streams:
                continue
            z = ground[(r, c)]
            if not any(n in kept and ground[n] < z
                       for n in ((r - 1, c), (r + 1, c), (r, c - 1), (r, c + 1))):
                kept.discard((r, c))
                changed = True
    return kept


def header():
    return ("north: %.1f\nsouth: %.1f\neast: %.1f\nwest: %.1f\nrows: %d\ncols: %d\n"
            % (NORTH, SOUTH, EAST, WEST, ROWS, COLS))


def write_grid(name, value):
    with open(name, "w") as f:
        f.write(header())
        for r in range(1, ROWS + 1):
            f.write(" ".join(value(r, c) for c in range(1, COLS + 1)) + "\n")


def table_row(ident, text, values):
    # ID in characters 1-6, description in 7-86, values from character 87.
    return "%-6d%-80s%s\n" % (ident, text[:80], " ".join("%g" % v for v in values))


def write_mapping_table():
    with open("tables.cmt", "w") as f:
        f.write("TOLVA_INDEX_MAP_TABLES\n")
        f.write("INDEX_MAP soils.idx Soils\n")
        f.write("INDEX_MAP landuse.idx Land use\n")
        f.write("ROUGHNESS Land use\nNUM_IDS %d\n" % len(LAND_USES))
        f.write("ID    DESCRIPTION%sMANNING_N\n" % (" " * 69))
        for ident, text, n in LAND_USES:
            f.write(table_row(ident, text, [n]))
        f.write("GREEN_AMPT_INFILTRATION Soils\nNUM_IDS %d\n" % len(SOILS))
        f.write("ID    DESCRIPTION%sKS(cm/h) PSI(cm) PHI LAMBDA THETA_R THETA_FC THETA_WP\n"
                % (" " * 69))
        for s in SOILS:
            f.write(table_row(s[0], s[1], s[2:9]))
        f.write("GREEN_AMPT_INITIAL_SOIL_MOISTURE Soils\nNUM_IDS %d\n" % len(SOILS))
        f.write("ID    DESCRIPTION%sTHETA_I\n" % (" " * 69))
        for s in SOILS:
            f.write(table_row(s[0], s[1], [s[9]]))


def write_channel_file(beds):
    maxnodes = max(len(info["cells"]) for info in LINKS.values()) + 1
    lines = ["TOLVA_CHAN", "ALPHA 0.5", "BETA 0.5", "THETA 0.5", "LINKS %d" % len(LINKS),
             "MAXNODES %d" % maxnodes]
    for link in sorted(LINKS):
        ups = [u for u in sorted(LINKS) if LINKS[u]["down"] == link]
        values = [link, LINKS[link]["down"], len(ups)] + ups
        lines.append("CONNECT " + " ".join(str(v) for v in values))
    for link in sorted(LINKS):
        info = LINKS[link]
        cells, bed, s = info["cells"], beds[link], info["slope"]
        lines += ["", "# %s" % info["name"], "LINK %d" % link, "DX %.1f" % CELL,
                  "NODES %d" % (len(cells) + 1), "MANNINGS_N %.3f" % MANNING_CHANNEL,
                  "TRAPEZOID"]
        # NODES counts the points between the cells: the bed of a cell is the
        # mean of the points at its upstream and downstream edges.
        edges = [b + 0.5 * s * CELL for b in bed] + [bed[-1] - 0.5 * s * CELL]
        for k, z in enumerate(edges, start=1):
            lines += ["NODE %d" % k, "ELEV %.3f" % z]
            if k <= len(cells):
                r, c = cells[k - 1]
                lines.append("X_Y %.1f %.1f" % (WEST + (c - 0.5) * CELL, NORTH - (r - 0.5) * CELL))
            if k == 1:
                lines += ["XSEC", "BOTTOM_WIDTH %.1f" % info["width"],
                          "BANKFULL_DEPTH %.1f" % BANK_DEPTH, "SIDE_SLOPE %.1f" % SIDE_SLOPE]
    with open("streams.chn", "w") as f:
        f.write("\n".join(lines) + "\n")


def write_grid_stream_file(links=None):
    """One stream node per cell, in link and node order (links: the LINKS
    layout, a link number to a record with its "cells")."""
    links = LINKS if links is None else links
    blocks = []
    for link in sorted(links):
        for k, (r, c) in enumerate(links[link]["cells"], start=1):
            blocks.append("CELLIJ %d %d\nNUMNODES 1\nLINKNODE %d %d 1.0\n" % (r, c, link, k))
    with open("streams.gst", "w") as f:
        f.write("GRIDSTREAMFILE\nSTREAMCELLS %d\n" % len(blocks))
        f.write("".join(blocks))


def write_storm():
    y, mo, d, h, mi = STORM_START
    n = len(GAUGES[0][3])
    with open("storm.gag", "w") as f:
        f.write("EVENT \"Summer storm of 14 June 2024, 15-minute gauge depths in mm\"\n")
        f.write("NRGAG %d\nNRPDS %d\n" % (len(GAUGES), n + 2))
        for name, x, yy, _ in GAUGES:
            f.write("COORD %.1f %.1f \"%s\"\n" % (x, yy, name))
        # Each line holds the depth of the interval that ends at its time; the
        # first line opens the storm, the last closes it with a dry interval.
        for k in range(n + 2):
            minutes = h * 60 + mi + STORM_STEP_MIN * k
            depths = [g[3][k - 1] if 1 <= k <= n else 0 for g in GAUGES]
            f.write("GAGES %d %d %d %d %02d %s\n" % (y, mo, d, minutes // 60, minutes % 60,
                                                    " ".join("%.1f" % v for v in depths)))


def main():
    for info in LINKS.values():
        info["cells"] = walk(info["points"])
    beds = bed_elevations()
    streams = {}
    for link, info in LINKS.items():
        for cell, b in zip(info["cells"], beds[link]):
            assert cell not in streams, "two links share cell %d %d" % cell
            streams[cell] = b + BANK_DEPTH
    ground, dist = land_surface(streams)
    for cell, z in streams.items():
        assert abs(ground[cell] - z) < 1e-9, "stream cell %d %d lies above the land" % cell
    outlet = LINKS[max(LINKS)]["cells"][-1]

    def inside(cell):
        to_outlet = CELL * math.hypot(cell[0] - outlet[0], cell[1] - outlet[1])
        reach = min(WATERSHED_REACH, OUTLET_REACH + OUTLET_TAPER * to_outlet)
        return cell[0] <= outlet[0] and dist[cell] <= reach

    active = drained(ground, [cell for cell in dist if inside(cell)], streams)

    write_grid("mask.asc", lambda r, c: "1" if (r, c) in active else "0")
    write_grid("elev.asc", lambda r, c: "%.3f" % ground[(r, c)])

    def soil(r, c):
        if (r, c) not in active:
            return "0"
        d = dist[(r, c)]
        return "1" if d <= ALLUVIUM_REACH else "2" if d <= RIDGE_START else "3"

    def land_use(r, c):
        if (r, c) not in active:
            return "0"
        return "1" if dist[(r, c)] <= PASTURE_REACH else "2"

    write_grid("soils.idx", soil)
    write_grid("landuse.idx", land_use)
    write_mapping_table()
    write_channel_file(beds)
    write_grid_stream_file()
    write_storm()
    print("%d cells in the watershed, %d stream cells" % (len(active), len(streams)))


if __name__ == "__main__":
    main()

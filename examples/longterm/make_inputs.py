#!/usr/bin/env python3
"""Writes the input files of the long-term example (standard library only).

The terrain, streams, soils and land use of the watershed example (its
generator is imported from ../watershed/make_inputs.py), a month of hourly
station weather for March 2024 in the hmet_ZAN table form, and two storms at
the watershed's two gauges: a snowstorm in the cold first week and a spring
rain near the end of the month. The mapping table adds the
evapotranspiration parameters of the two land uses.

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

YEAR, MONTH, DAYS = 2024, 3, 31

# Evapotranspiration by land use: albedo, vegetation height (m), canopy
# transmission coefficient, canopy resistance (s/m); a short grass pasture
# and a conifer forest in early spring.
ET_LAND_USES = [(1, "Pasture", 0.23, 0.12, 0.9, 70.0),
                (2, "Forest", 0.12, 12.0, 0.5, 120.0)]

# Daily mean air temperature (deg C) by day of the month: a cold spell with
# the snowstorm on the 4th, a thaw from the 9th, a mild second half. Hours
# swing DIURNAL_RANGE / 2 about the mean, warmest at 15:00.
DAILY_MEAN = [-5.0, -6.0, -5.5, -4.0, -6.5, -7.0, -5.0, -3.0, 1.0, 4.0, 6.5, 8.0, 8.5, 7.0,
              6.0, 7.5, 9.0, 10.0, 9.5, 8.0, 9.0, 10.5, 11.0, 10.0, 9.0, 10.5, 12.0, 12.5,
              11.0, 10.0, 11.5]
DIURNAL_RANGE = 8.0

# Storms, hourly depths (mm) at the north and the south gauge from their
# start (day, hour). The snowstorm falls at -4 C; the rain at about 9 C.
STORMS = [
    ("Snowstorm of 4 March 2024, hourly gauge depths in mm", (4, 6),
     [(2, 2), (3, 3), (4, 4), (5, 4), (4, 4), (4, 3), (3, 3), (2, 2)]),
    ("Spring rain of 28 March 2024, hourly gauge depths in mm", (28, 10),
     [(3, 3), (6, 5), (12, 10), (18, 16), (14, 13), (8, 7), (4, 4), (2, 2)]),
]


def storm_hours():
    """The hours (0-based from 1 March 00:00) in which a storm falls."""
    hours = set()
    for _, (day, hour), depths in STORMS:
        start = (day - 1) * 24 + hour
        hours.update(range(start, start + len(depths)))
    return hours


def weather_rows():
    """One hmet_ZAN line per hour: date, pressure (inHg), relative humidity
    (%), sky cover (%), wind (knots), temperature (F), direct and global
    radiation (0: the evapotranspiration takes the sun's own)."""
    wet = storm_hours()
    rows = []
    for k in range(DAYS * 24):
        day, hour = k // 24 + 1, k % 24
        t = DAILY_MEAN[day - 1] + DIURNAL_RANGE / 2 * math.cos(2 * math.pi * (hour - 15) / 24)
        if day == 4 and 4 <= hour <= 16:
            t = -4.0  # the snowstorm's air
        humid = 95 if k in wet else int(round(70 - 15 * math.cos(2 * math.pi * (hour - 15) / 24)))
        sky = 100 if k in wet else (30 + 20 * (day % 3))
        wind = 12 if k in wet else 4 + (day + hour) % 5
        temp_f = int(round(t * 9 / 5 + 32))
        rows.append("%d %d %d %d 29.60 %d %d %d %d 0 0\n"
                    % (YEAR, MONTH, day, hour, humid, sky, wind, temp_f))
    return rows


def write_weather():
    with open("march.hmet", "w") as f:
        f.writelines(weather_rows())


def write_storms():
    with open("storms.gag", "w") as f:
        for title, (day, hour), depths in STORMS:
            f.write("EVENT \"%s\"\nNRGAG %d\nNRPDS %d\n" % (title, len(ws.GAUGES), len(depths) + 2))
            for name, x, y, _ in ws.GAUGES:
                f.write("COORD %.1f %.1f \"%s\"\n" % (x, y, name))
            # Each line holds the depth of the hour that ends at its time.
            for k in range(len(depths) + 2):
                values = depths[k - 1] if 1 <= k <= len(depths) else (0, 0)
                f.write("GAGES %d %d %d %d 00 %s\n" % (YEAR, MONTH, day, hour + k,
                                                       " ".join("%.1f" % v for v in values)))
            f.write("\n")


def write_mapping_table():
    ws.write_mapping_table()
    with open("tables.cmt", "a") as f:
        f.write("EVAPOTRANSPIRATION Land use\nNUM_IDS %d\n" % len(ET_LAND_USES))
        f.write("ID    DESCRIPTION%sALBEDO VEG_HEIGHT(m) TRANS_COEF CANOPY_RESIST(s/m)\n"
                % (" " * 69))
        for ident, text, *values in ET_LAND_USES:
            f.write(ws.table_row(ident, text, values))


def main():
    os.chdir(HERE)
    # The watershed's terrain, streams, soils and land use, written here;
    # its storm is not this example's.
    ws.main()
    os.remove("storm.gag")
    write_mapping_table()
    write_weather()
    write_storms()
    print("%d hours of weather, %d storms" % (DAYS * 24, len(STORMS)))


if __name__ == "__main__":
    main()

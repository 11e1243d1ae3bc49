// A new user's mistakes, run through the program: a misspelt card warns and
// the warning stands in the summary's list of warnings; a choice word that is
// none of the card's choices stops the run with the choices; a bad input
// value, map size or header, gauge line or table name stops the run with the
// file, the place, the value and what was expected; the summary's map lines
// stand only for the maps the run wrote.
#include <filesystem>
#include <string>

#include "exe_support.h"
#include "plane_project.h"
#include "test_support.h"

namespace {

using tolva_test::read_file;
using tolva_test::run_tolva;
using tolva_test::write_file;

class user_mistakes_test : public tolva_test::temp_dir_test {};

// The warnings section of the first event block of run.sum.
std::string warnings_section(const std::string &summary) {
  const std::size_t start = summary.find("THE FOLLOWING WARNINGS ARE GIVEN:\n");
  if (start == std::string::npos) return "";
  const std::size_t end = summary.find("\n THE FOLLOWING INPUTS WERE READ:", start);
  return summary.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Each warning the run printed stands once in the summary's list, with how
// often it was given, and "No Warnings." is not written.
TEST_F(user_mistakes_test, PrintedWarningsStandInTheSummary) {
  struct warning_case {
    const char *cards;
    const char *listed;  // empty: none
  } cases[] = {
      {"", ""},
      {"green_amp\n",
       "THE FOLLOWING WARNINGS ARE GIVEN:\n"
       "-Warning: unknown card found in the project file: green_amp\n"},
      {"dpeth d\nDPETH e\n",
       "THE FOLLOWING WARNINGS ARE GIVEN:\n"
       "-Warning: unknown card found in the project file: dpeth\n"
       " (given 2 times in this run)\n"},
      {"reten_depth 2.5\n",
       "THE FOLLOWING WARNINGS ARE GIVEN:\n"
       "-Warning: Incorrect use of RETEN_DEPTH card\n"
       "   Usage: RETEN_DEPTH <filename>-or-\n"},
  };
  for (const warning_case &c : cases) {
    SCOPED_TRACE(c.cards);
    tolva_test::write_plane_project(tolva_test::short_plane_cards() + c.cards);
    const auto run = run_tolva("p.prj");
    EXPECT_EQ(run.status, 0);
    const std::string listed = warnings_section(read_file("run.sum"));
    if (c.listed[0] == '\0') {
      EXPECT_EQ(listed.find("-Warning"), std::string::npos) << listed;
    } else {
      EXPECT_EQ(listed.rfind(c.listed, 0), 0u) << listed;
      EXPECT_EQ(listed.find("No Warnings."), std::string::npos) << listed;
    }
  }
}

// "overtype xyz" was run as the default scheme; now the run stops before its
// time loop naming the card, the value and the choices.
TEST_F(user_mistakes_test, ChoiceOutsideItsWordsStopsTheRun) {
  tolva_test::write_plane_project(tolva_test::short_plane_cards() + "overtype xyz\n");
  const auto run = run_tolva("p.prj");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("Error: the value xyz of the project card overtype is none of its "
                         "choices: explicit, ade or ade-pc, or the scheme number 1, 2 or 3 "
                         "(project file p.prj).\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("Running...."), std::string::npos);
}

// A mapping-table row: the ID in characters 1 to 6, the values from
// character 87 on.
std::string table_row(int id, const std::string &values) {
  std::string row = std::to_string(id);
  row.resize(6, ' ');
  row += "description";
  row.resize(86, ' ');
  return row + values + "\n";
}

// An index map of the plane: ID 1 in the first two columns, 2 in the others.
void write_land_use_map() {
  std::string map = "north: 50\nsouth: 0\neast: 50\nwest: 0\nrows: 5\ncols: 5\n";
  for (int r = 0; r < 5; ++r) map += "1 1 2 2 2\n";
  write_file("landuse.idx", map);
}

// The table file: ROUGHNESS (under `roughness_word`) with the Manning n of
// IDs 1 and 2, GREEN_AMPT_INFILTRATION with Ks (cm/h) and porosity of ID 2,
// and the initial moisture.
void write_tables(const std::string &roughness_word, const std::string &n2, const std::string &ks2,
                  const std::string &phi2) {
  write_land_use_map();
  std::string t = "TOLVA_INDEX_MAP_TABLES\nINDEX_MAP landuse.idx Land use\n";
  t += roughness_word + " Land use\nNUM_IDS 2\nID    DESCRIPTION   MANNING_N\n";
  t += table_row(1, "0.05") + table_row(2, n2);
  t += "GREEN_AMPT_INFILTRATION Land use\nNUM_IDS 2\nID    DESCRIPTION   KS PSI PHI LAMBDA\n";
  t += table_row(1, "1.0 11.0 0.45 0.3 0.04 0.2 0.1");
  t += table_row(2, ks2 + " 11.0 " + phi2 + " 0.3 0.04 0.2 0.1");
  t += "GREEN_AMPT_INITIAL_SOIL_MOISTURE Land use\nNUM_IDS 2\nID    DESCRIPTION   THETA_I\n";
  t += table_row(1, "0.2") + table_row(2, "0.2");
  write_file("tables.cmt", t);
}

std::string plane_map(int rows, int cols, const std::string &header) {
  std::string map = header;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) map += c == 0 ? "0.05" : " 0.05";
    map += "\n";
  }
  return map;
}

struct mistake_case {
  const char *name;
  std::string cards;  // added to the short plane project
  void (*write_inputs)();
  std::string message;  // printed as it stands
};

// Each stops the run (exit status 1) before its time loop, naming the file,
// the place (cell, row and column, table ID or line), the value and what
// was expected after the first line of the old message.
TEST_F(user_mistakes_test, InputErrorsSayWhereAndWhat) {
  const std::string plane = tolva_test::without_card(tolva_test::short_plane_cards(), "manning_n");
  const mistake_case cases[] = {
      {"negative roughness", plane + "mapping_table tables.cmt\n",
       [] { write_tables("ROUGHNESS", "-0.08", "1.0", "0.45"); },
       "Overland Manning n=0 at grid cell 3.  Program terminating.\n"
       "  The Manning n of cell 3 is -0.08, from ID 2 of the ROUGHNESS table in the mapping table "
       "file tables.cmt (the ID of row 1, column 3 of the index map landuse.idx);\n"
       "  a Manning n must be above 0.\n"},
      {"zero roughness in a map", plane + "roughness rough.asc\n",
       [] {
         std::string map =
             plane_map(5, 5, "north: 50\nsouth: 0\neast: 50\nwest: 0\nrows: 5\ncols: 5\n");
         map.replace(map.rfind("0.05"), 4, "0.00");
         write_file("rough.asc", map);
       },
       "Overland Manning n=0 at grid cell 25.  Program terminating.\n"
       "  The Manning n of cell 25 is 0, from row 5, column 5 of the map rough.asc;\n"
       "  a Manning n must be above 0.\n"},
      {"negative conductivity", plane + "mapping_table tables.cmt\ngreen_ampt\n",
       [] { write_tables("ROUGHNESS", "0.2", "-0.5", "0.45"); },
       "Error: the saturated hydraulic conductivity of cell 3 is -0.5 cm/h, from ID 2 of the "
       "GREEN_AMPT_INFILTRATION table in the mapping table file tables.cmt (the ID of row 1, "
       "column 3 of the index map landuse.idx);\n"
       "  a saturated hydraulic conductivity must be above 0 cm/h.\n"},
      {"porosity above 1", plane + "mapping_table tables.cmt\ngreen_ampt\n",
       [] { write_tables("ROUGHNESS", "0.2", "1.0", "1.3"); },
       "Error: the porosity of cell 3 is 1.3, from ID 2 of the GREEN_AMPT_INFILTRATION table in "
       "the mapping table file tables.cmt (the ID of row 1, column 3 of the index map "
       "landuse.idx);\n  a porosity must be above 0 and at most 1.\n"},
      {"misspelt table", plane + "mapping_table tables.cmt\n",
       [] { write_tables("ROUGHNES", "0.2", "1.0", "0.45"); },
       "Error: line 3 of the mapping table file tables.cmt begins the table ROUGHNES, which is no "
       "table of the program;\n  expected a table name such as ROUGHNESS (the closest).\n"},
      {"map with a row too many", plane + "roughness rough.asc\n",
       [] {
         write_file("rough.asc",
                    plane_map(6, 5, "north: 60\nsouth: 0\neast: 50\nwest: 0\nrows: 6\ncols: 5\n"));
       },
       "Incorrect number of rows in map: rough.asc\n"
       "  The header of rough.asc gives 6 rows and 5 columns; the model grid has 5 rows and 5 "
       "columns (the \"rows\" and \"cols\" cards).\n"},
      {"map with the other header", plane + "roughness rough.asc\n",
       [] {
         write_file("rough.asc", plane_map(5, 5,
                                           "ncols 5\nnrows 5\nxllcorner 0\nyllcorner 0\n"
                                           "cellsize 10\nNODATA_value -9999\n"));
       },
       "Error: unable to read the six header lines of map: rough.asc\n"
       "  The map begins with \"ncols\", the header of an ESRI ASCII grid; an input map begins "
       "with the six lines\n  \"north: N\", \"south: S\", \"east: E\", \"west: W\", "
       "\"rows: R\" and \"cols: C\" (edges in map units), then R rows of C values.\n"},
      {"short gauge line",
       tolva_test::without_card(
           tolva_test::without_card(
               tolva_test::without_card(tolva_test::short_plane_cards(), "precip_unif"),
               "rain_intensity"),
           "rain_duration") +
           "precip_file storm.gag\n",
       [] {
         write_file("storm.gag",
                    "EVENT \"storm\"\nNRGAG 2\nNRPDS 3\nCOORD 10.0 10.0 \"a\"\n"
                    "COORD 40.0 40.0 \"b\"\nGAGES 2000 3 1 12 00 0.0 0.0\n"
                    "GAGES 2000 3 1 12 05 5.0\nGAGES 2000 3 1 12 10 10.0 10.0\n");
       },
       "\n ERROR: \n\n check out gage input for precip record 2\n look at gage 2 \n"
       "  File storm.gag, line 7: the record holds 1 of its 2 gage values (the next word, "
       "\"GAGES\" on line 8, is not a number);\n"
       "  expected the date and then one value for each of the 2 gages.\n"},
  };
  for (const mistake_case &c : cases) {
    SCOPED_TRACE(c.name);
    tolva_test::write_plane_project(c.cards);
    c.write_inputs();
    const auto run = run_tolva("p.prj");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Running...."), std::string::npos);
  }
}

// The long-term example writes only snow maps (grid files): its event blocks
// say grid maps were written and no line claims soil-moisture or
// infiltration-rate maps; with a surface-moisture card those maps are
// written and their lines stand.
TEST_F(user_mistakes_test, MapLinesStandOnlyForMapsWritten) {
  struct map_case {
    const char *cards;
    bool moisture_maps;
  } cases[] = {{"", false}, {"surf_moist out/\n", true}};
  for (const map_case &c : cases) {
    SCOPED_TRACE(c.cards);
    std::filesystem::remove_all("longterm");
    std::filesystem::copy(std::string(TOLVA_SOURCE_DIR) + "/examples/longterm", "longterm",
                          std::filesystem::copy_options::recursive);
    std::filesystem::remove_all("longterm/reference");
    const std::string project = read_file("longterm/longterm.prj");
    write_file("longterm/longterm.prj", project + c.cards);
    const auto run = tolva_test::run_shell(std::string("cd longterm && '") + TOLVA_EXE +
                                           "' longterm.prj >/dev/null 2>&1");
    ASSERT_EQ(run.status, 0);
    const std::string summary = read_file("longterm/out/longterm.sum");
    ASSERT_NE(summary.find("LONG-TERM RUNOFF SIMULATION SUMMARY- EVENT 2"), std::string::npos);
    EXPECT_NE(summary.find("Floating point GRASS output maps were written.\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists("longterm/out/swe.0001.asc"));
    EXPECT_EQ(summary.find("Infiltration rate maps were output.\n"), std::string::npos);
    EXPECT_EQ(summary.find("Soil surface moisture maps were output.\n") != std::string::npos,
              c.moisture_maps);
    EXPECT_EQ(summary.find("     distributed surface moisture.\n") != std::string::npos,
              c.moisture_maps);
  }
}

}  // namespace

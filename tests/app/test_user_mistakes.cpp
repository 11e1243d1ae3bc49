// A new user's mistakes, run through the program: a misspelt card warns and
// the warning stands in the summary's list of warnings; a choice word that is
// none of the card's choices stops the run with the choices.
#include <string>

#include "exe_support.h"
#include "plane_project.h"
#include "test_support.h"

namespace {

using tolva_test::read_file;
using tolva_test::run_tolva;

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

}  // namespace

// The user reference under docs/ against the program: every card word of the
// project-file reader has one entry in docs/cards.md with its value, default
// and meaning filled in, and every file example marked for the program is
// read by it without an error or a warning (the examples of one project run
// together: a prepare.sh among them runs first, and a block that names
// arguments after its file gives the command line instead of the .prj).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "exe_support.h"
#include "input/project_cards.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using tolva_test::read_file;

const fs::path docs_dir = fs::path(TOLVA_SOURCE_DIR) / "docs";

std::string trim(const std::string &s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// One row of a card table: the card words of its first cell and its cells.
struct card_entry {
  int line;
  std::vector<std::string> words;
  std::vector<std::string> cells;
};

// Rows of the tables whose first cell starts with a card word in backticks.
std::vector<card_entry> card_entries(const std::string &text) {
  std::vector<card_entry> entries;
  const auto lines = lines_of(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string &line = lines[i];
    if (line.rfind("| `", 0) != 0) continue;
    card_entry e{static_cast<int>(i + 1), {}, {}};
    std::string cell;
    for (std::size_t k = 1; k < line.size(); ++k) {
      if (line[k] == '|') {
        e.cells.push_back(trim(cell));
        cell.clear();
      } else {
        cell += line[k];
      }
    }
    const std::string &first = e.cells.empty() ? cell : e.cells[0];
    for (std::size_t p = first.find('`'); p != std::string::npos; p = first.find('`', p + 1)) {
      const auto q = first.find('`', p + 1);
      if (q == std::string::npos) break;
      e.words.push_back(first.substr(p + 1, q - p - 1));
      p = q;
    }
    entries.push_back(e);
  }
  return entries;
}

TEST(card_reference, every_card_word_has_one_full_entry) {
  const std::string text = read_file(docs_dir / "cards.md");
  ASSERT_FALSE(text.empty()) << "docs/cards.md is missing";
  std::set<std::string> program_words;
  for (std::size_t i = 0; i < project_card_table_size; ++i)
    program_words.insert(project_card_table[i].word);
  ASSERT_GT(program_words.size(), 400u);

  std::map<std::string, int> documented;
  for (const auto &e : card_entries(text)) {
    // Card, value and units, default, what it does, needs or excludes.
    ASSERT_EQ(e.cells.size(), 5u) << "docs/cards.md line " << e.line << ": five cells expected";
    const char *field[] = {"card", "value and units", "default", "meaning", "needs/excludes"};
    for (std::size_t k = 0; k < e.cells.size(); ++k)
      EXPECT_FALSE(e.cells[k].empty())
          << "docs/cards.md line " << e.line << ": empty " << field[k] << " field";
    for (const auto &w : e.words) {
      EXPECT_TRUE(program_words.count(w) == 1)
          << "docs/cards.md line " << e.line << ": '" << w << "' is no card word of the program";
      EXPECT_EQ(documented.count(w), 0u)
          << "docs/cards.md line " << e.line << ": '" << w << "' has a second entry (first at line "
          << documented[w] << ")";
      documented.emplace(w, e.line);
    }
  }
  for (const auto &w : program_words)
    EXPECT_EQ(documented.count(w), 1u) << "card '" << w << "' has no entry in docs/cards.md";
}

// Every card that names an input file (its value is a file name the run
// reads, and it is not a card kept with no effect) has its layout in
// docs/inputs.md, where the card stands in backticks.
TEST(card_reference, every_input_file_card_has_a_layout) {
  const std::string cards = read_file(docs_dir / "cards.md");
  const std::string inputs = read_file(docs_dir / "inputs.md");
  ASSERT_FALSE(inputs.empty()) << "docs/inputs.md is missing";
  int input_cards = 0;
  for (const auto &e : card_entries(cards)) {
    if (e.cells.size() != 5) continue;
    const std::string &value = e.cells[1];
    const bool names_file = value.rfind("file name", 0) == 0 || value.rfind("base name", 0) == 0 ||
                            value.find("or a file name") != std::string::npos;
    if (!names_file || value.find("written") != std::string::npos ||
        e.cells[3].find("stored only") != std::string::npos)
      continue;
    ++input_cards;
    bool found = false;
    for (const auto &w : e.words)
      found = found || inputs.find("`" + w + "`") != std::string::npos ||
              inputs.find("`" + w + " ") != std::string::npos;
    EXPECT_TRUE(found) << "the input file of '" << e.words[0] << "' (docs/cards.md line " << e.line
                       << ") has no layout in docs/inputs.md";
  }
  EXPECT_GT(input_cards, 60);
}

// The program's message text of a code on one line, as the table shows it.
std::string flat_message(int code) {
  std::string out;
  bool blank = true;
  for (const char *p = error_message_template(code); *p != '\0'; ++p) {
    const bool space = *p == ' ' || *p == '\n' || *p == '\t';
    if (space) {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += *p == '|' ? '/' : *p;
  }
  return out;
}

// Every numbered message has its row in docs/errors.md, with its kind and
// its text as the program prints it, and no row names a code without one.
TEST(message_reference, every_numbered_message_has_its_row) {
  const std::string text = read_file(docs_dir / "errors.md");
  ASSERT_FALSE(text.empty()) << "docs/errors.md is missing";
  std::map<int, std::string> rows;
  for (const auto &line : lines_of(text)) {
    if (line.size() < 3 || line[0] != '|' || line[2] < '0' || line[2] > '9') continue;
    rows[std::stoi(line.substr(2))] = line;
  }
  int messages = 0;
  for (int code = 1; code <= last_message_code; ++code) {
    const std::string message = flat_message(code);
    if (message.empty()) {
      EXPECT_EQ(rows.count(code), 0u)
          << "docs/errors.md lists code " << code << ", which has no message";
      continue;
    }
    ++messages;
    const std::string row = "| " + std::to_string(code) + " | " +
                            (is_warning_code(code) ? "warning" : "error") + " | " + message + " |";
    EXPECT_EQ(rows[code], row) << "docs/errors.md: the row of code " << code
                               << " must read as the program's message";
  }
  EXPECT_GT(messages, 100);
}

// A file example: a fenced block whose info string is
// "tolva <project>/<file> [arguments]".
struct file_example {
  std::string doc;
  int line;
  std::string project;
  std::string name;
  std::string args;  // the command line of the project's run, when given
  std::string body;
};

std::vector<file_example> file_examples() {
  std::vector<file_example> examples;
  for (const auto &entry : fs::directory_iterator(docs_dir)) {
    if (entry.path().extension() != ".md") continue;
    const auto lines = lines_of(read_file(entry.path()));
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string mark = "```tolva ";
      if (lines[i].rfind(mark, 0) != 0) continue;
      std::string where = trim(lines[i].substr(mark.size()));
      std::string args;
      if (const auto blank = where.find(' '); blank != std::string::npos) {
        args = trim(where.substr(blank));
        where = where.substr(0, blank);
      }
      const auto slash = where.find('/');
      file_example ex{entry.path().filename().string(), static_cast<int>(i + 1), "", "", args, ""};
      if (slash == std::string::npos) {
        ADD_FAILURE() << ex.doc << " line " << ex.line << ": expected <project>/<file>";
        continue;
      }
      ex.project = where.substr(0, slash);
      ex.name = where.substr(slash + 1);
      std::size_t k = i + 1;
      for (; k < lines.size() && lines[k].rfind("```", 0) != 0; ++k) ex.body += lines[k] + "\n";
      i = k;
      examples.push_back(ex);
    }
  }
  return examples;
}

class reference_examples : public tolva_test::temp_dir_test {};

TEST_F(reference_examples, every_file_example_is_read_by_the_program) {
  const auto examples = file_examples();
  ASSERT_GE(examples.size(), 10u);
  // Every project is written before any runs: a project may read the files
  // of another through a relative name.
  std::map<std::string, std::vector<file_example>> projects;
  for (const auto &ex : examples) {
    projects[ex.project].push_back(ex);
    tolva_test::write_file(dir_ / ex.project / ex.name, ex.body);
  }
  for (const auto &[project, files] : projects) {
    std::string args;
    bool prepare = false;
    for (const auto &ex : files) {
      if (!ex.args.empty()) args = ex.args;
      if (ex.name == "prepare.sh") prepare = true;
    }
    for (const auto &ex : files)
      if (args.empty() && fs::path(ex.name).extension() == ".prj") args = ex.name;
    ASSERT_FALSE(args.empty()) << "the examples of '" << project << "' (" << files[0].doc
                               << " line " << files[0].line
                               << ") have no project file to read them";
    const std::string cd = "cd '" + (dir_ / project).string() + "' && ";
    if (prepare) {
      const auto prepared = tolva_test::run_shell(cd + "sh prepare.sh 2>&1");
      ASSERT_EQ(prepared.status, 0) << project << " prepare.sh:\n" << prepared.out;
    }
    const auto result =
        tolva_test::run_shell(cd + "OMP_WAIT_POLICY=PASSIVE '" + TOLVA_EXE + "' " + args + " 2>&1");
    EXPECT_EQ(result.status, 0) << project << ":\n" << result.out;
    if (project == "plane") {
      // The page says the plane drains rain x area at equilibrium: 25 mm/h on
      // 12 cells of 10 m.
      const std::string sum = read_file(dir_ / project / "plane.sum");
      const std::string label = "Event peak discharge (cubic meters per second):";
      const auto at = sum.find(label);
      ASSERT_NE(at, std::string::npos) << sum;
      const double peak = std::stod(sum.substr(at + label.size()));
      const double rain_times_area = 25.0 / 1000.0 / 3600.0 * 12 * 10.0 * 10.0;
      EXPECT_NEAR(peak, rain_times_area, 0.01 * rain_times_area);
    }
    for (const char *bad : {"Error", "ERROR", "unknown card", "Warning", "WARNING"})
      EXPECT_EQ(result.out.find(bad), std::string::npos) << project << " prints '" << bad << "':\n"
                                                         << result.out;
  }
}

}  // namespace

// Command line of tolva: parse_command_line turns the arguments into a run
// mode and a run count; print_usage and print_version write the usage text
// and the version banner.
#include "app/app.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char *usage_text =
    "\nUsage: tolva [-option] [inputfile]\n\n where -option is one of:\n"
    "      -c = SCE calibration mode (input file is the calibration control file)\n"
    "      -m = Monte Carlo calibration mode (input file is the calibration control file)\n"
    "      -b = batch mode (input file is the batch control file)\n"
    "      -s = sensitivity mode (input file is the sensitivity control file)\n"
    "      -v = display version information (no project will be run)\n"
    "  The c, m, b, and v commands are optional and if not present the input file is\n"
    " treated as the project file\n\n"
    "  For the -b option, the command line should be:\n"
    "      tolva -b[num_batch] tolva_inputfile\n\n"
    "  For the -c option, the command line should be:\n"
    "      tolva -c sce_inputfile\n\n"
    "  For the -m option, the command line should be:\n"
    "      tolva -m[num_batch] mc_inputfile\n\n"
    "  For the -s option, the command line should be:\n"
    "      tolva -s sen_inputfile\n\n"
    "  For the -t option (and -tv), the command line should be:\n"
    "      tolva -t[v]\n\n"
    "  where [num_batch] is the number of batch runs to make, sce_inputfile is the SCE input "
    "file, mc_intputfile is\n"
    "  the Monte Carlo input file, and sen_inputfile is the sensitivity input file.\n\n";

bool begins_with(const char *text, const char *prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The whole number that follows the option letters, or 1 when none does.
int run_count_after(const char *option) {
  errno = 0;
  char *end = nullptr;
  const long value = std::strtol(option + 2, &end, 10);
  if (end == option + 2 || errno == ERANGE || value < INT_MIN || value > INT_MAX) return 1;
  return static_cast<int>(value);
}

struct option_row {
  const char *word;  // the option word begins with it (or equals it, when exact)
  bool exact;
  int mode;
  bool counted;  // a run count may follow the letters
};

// Compared in this order; the first match decides.
constexpr option_row option_table[] = {
    {"-slm", false, mode_toolbox, false},   {"-ms", true, mode_multistart, false},
    {"-t", false, mode_trajectory, false},  {"-mls", false, mode_mlsl, false},
    {"-s", false, mode_sensitivity, false}, {"-c", false, mode_sce, false},
    {"-b", false, mode_batch, true},        {"-m", false, mode_montecarlo, true},
    {"-h", false, mode_help, false},        {"-v", false, mode_version, false},
};

}  // namespace

void print_usage() {
  std::fputs(usage_text, stdout);
}

void print_version() {
  std::printf("\n    -- TOLVA version %4.2lf%c --\n \n", tolva_version, tolva_version_letter);
  std::fputs(
      "    TOLVA: physics-based distributed watershed model.\n"
      "    Overland and channel flow, infiltration, soil water and groundwater,\n"
      "    snow, sediment, contaminant and nutrient transport, with SCE,\n"
      "    Monte Carlo and Levenberg-Marquardt calibration.\n",
      stdout);
  std::fputs("\n \n", stdout);
}

namespace {

bool is_option(const char *argument) {
  return argument[0] == '-';
}

// Misuse of the command line: what was wrong, then the usage text.
int refuse(const char *reason, const char *argument) {
  std::printf("Error: %s: %s\n", reason, argument);
  print_usage();
  return -1;
}

// Arguments a mode reads after its option word (the calibration toolbox and
// its searches read their own).
int arguments_taken(int mode) {
  switch (mode) {
    case mode_version:
    case mode_help:
      return -1;  // an input file after the word is allowed and not read
    case mode_toolbox:
    case mode_multistart:
    case mode_trajectory:
    case mode_mlsl:
      return -2;  // any number
    default:
      return 1;
  }
}

const option_row *option_for(const char *word) {
  for (const option_row &row : option_table)
    if (row.exact ? std::strcmp(word, row.word) == 0 : begins_with(word, row.word)) return &row;
  return nullptr;
}

}  // namespace

int parse_command_line(int argc, char **argv, command_line_mode &mode) {
  mode = command_line_mode{};
  if (argc < 2) {
    print_usage();
    return -1;
  }
  const char *word = argv[1];
  if (!is_option(word)) {
    // A lone word that is no option is the project file.
    if (argc > 2) return refuse("only one project file can be run, extra argument", argv[2]);
    mode.mode = mode_model_run;
    if (!copy_text(mode.text, word)) {
      std::printf("Error: the project file name is longer than %d characters.\n",
                  file_name_size - 1);
      return -2;
    }
    return 1;
  }
  if (std::strcmp(word, "--help") == 0 || std::strcmp(word, "--version") == 0) {
    if (argc > 2) return refuse("the option takes no argument, extra argument", argv[2]);
    mode.mode = word[2] == 'h' ? mode_help : mode_version;
    return 1;
  }
  const option_row *row = option_for(word);
  if (row == nullptr) return refuse("unknown option", word);
  mode.mode = row->mode;
  const int taken = arguments_taken(row->mode);
  if (taken == -2) return 1;
  if (taken == -1) {
    if (argc > 3) return refuse("too many arguments, extra argument", argv[3]);
    return 1;
  }
  if (argc < 3) return refuse("the option needs an input file", word);
  if (argc > 3) return refuse("too many arguments, extra argument", argv[3]);
  if (!copy_text(mode.text, argv[2])) {
    std::printf("Error: the input file name is longer than %d characters.\n", file_name_size - 1);
    return -2;
  }
  return row->counted ? run_count_after(word) : 1;
}

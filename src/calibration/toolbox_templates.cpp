// Template and instruction files of the toolbox: opening them into their
// slots, the template check that notes every parameter field, and closing.
// Exports: open_template_files, read_template_files, close_template_files,
// open_instruction_files, close_instruction_files.
#include <cstdio>
#include <string>

#include "calibration/toolbox.h"

namespace {

// Notes the fields of one template line: the text between each pair of
// delimiters, blanks dropped, and the field's width.
void note_fields(const pest_control &control, const std::string &line, int number,
                 template_file_rec &rec) {
  std::size_t open = line.find(rec.delimiter);
  while (open != std::string::npos) {
    const std::size_t close = line.find(rec.delimiter, open + 1);
    // A delimiter without a partner ends the line's scan, and the text after it is not noted as a
    // field.
    if (close == std::string::npos) return;
    template_field field;
    for (std::size_t i = open + 1; i < close; i++)
      if (line[i] != ' ') field.name += line[i];
    field.line = number;
    // The width includes both delimiters: in "# k1 #" open is 0 and close is 5, so the width is 6
    // while the name is "k1".
    field.width = static_cast<int>(close - open + 1);
    field.param = find_param(control, field.name);
    rec.fields.push_back(field);
    // Searching past the closing delimiter keeps it from being taken as the opening one of the
    // next field.
    open = line.find(rec.delimiter, close + 1);
  }
}

// Opens files into slots 1 to count; name_of supplies the path, so templates and instructions
// share the loop. The first failure ends it, and slots already filled stay open until the matching
// close function resets them.
bool open_slots(const char *kind, int count, const char *mode, toolbox_slots &slots,
                const std::string &(*name_of)(const pest_control &, int),
                const pest_control &control) {
  for (int i = 1; i <= count; i++) {
    const std::string &name = name_of(control, i);
    slots.file[i].reset(std::fopen(name.c_str(), mode));
    if (!slots.file[i]) {
      raise_explained("Error: the %s file %s cannot be opened.\n", kind, name.c_str());
      return false;
    }
  }
  return true;
}

const std::string &template_name(const pest_control &control, int i) {
  return control.templates[i].template_file;
}

const std::string &instruction_name(const pest_control &control, int i) {
  return control.instructions[i].instruction_file;
}

}  // namespace

int open_template_files(pest_control &control, toolbox_slots &templates) {
  // open_slots does not check the count against the slots, so the limit has to be tested before it
  // runs.
  if (control.num_templates > max_toolbox_files) {
    std::printf("\n");
    std::printf("Currently, slm_qtp does not support more than 25 template files.\n");
    std::printf(
        "Please modify and recompile the code to accomodate the unusually large number of "
        "template files.\n");
    std::printf("\n");
    return 1;
  }
  return open_slots("template", control.num_templates, "rb", templates, template_name, control) ? 0
                                                                                                : 1;
}

int read_template_files(pest_control &control, toolbox_slots &templates) {
  for (int i = 1; i <= control.num_templates; i++) {
    template_file_rec &rec = control.templates[i];
    std::FILE *f = templates.file[i].get();
    // Starting from the top and clearing the fields below lets the check be repeated on the same
    // open file. Each slot must already have been opened.
    std::rewind(f);
    std::string line;
    // The length test comes first so that line[4], the delimiter, exists: "ptf #" gives '#'. The
    // fourth character is not checked.
    const bool header = read_whole_line(f, line) && line.size() >= 5 &&
                        (line[0] == 'p' || line[0] == 'j') && line[1] == 't' && line[2] == 'f';
    if (!header) {
      std::printf("\n");
      std::printf("%s is not a valid PEST template file.\n", rec.template_file.c_str());
      std::printf("\n");
      return 1;
    }
    rec.delimiter = line[4];
    rec.fields.clear();
    for (int number = 2; read_whole_line(f, line); number++)
      note_fields(control, line, number, rec);
  }
  return 0;
}

int close_template_files(pest_control &control, toolbox_slots &templates) {
  // The second condition matters when the count exceeds the limit: opening was refused then, and
  // the loop must not run past the slots.
  for (int i = 1; i <= control.num_templates && i <= max_toolbox_files; i++)
    templates.file[i].reset();
  return 0;
}

int open_instruction_files(pest_control &control, toolbox_slots &instructions) {
  if (control.num_instructions > max_toolbox_files) {
    std::printf("\n");
    std::printf("Currently, the Toolbox does not support more than 25 instruction files.\n");
    std::printf(
        "Please recompile the code to accomodate the unusually large number of instruction "
        "files.\n");
    std::printf("\n");
    return 1;
  }
  // The helper's true for success becomes 0 here, in keeping with the other functions that return
  // 1 on failure.
  return open_slots("instruction", control.num_instructions, "r", instructions, instruction_name,
                    control)
             ? 0
             : 1;
}

int close_instruction_files(pest_control &control, toolbox_slots &instructions) {
  for (int i = 1; i <= control.num_instructions && i <= max_toolbox_files; i++)
    instructions.file[i].reset();
  return 0;
}

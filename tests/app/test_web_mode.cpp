// Web form mode of tolva, run under a program name containing "web": the page
// around the output, the echoed form data and the CONTENT_LENGTH checks; "-h"
// adds the usage text to the page.
#include <filesystem>
#include <string>

#include "exe_support.h"
#include "test_support.h"

namespace {

using tolva_test::run_shell;

const std::string page_start =
    "Content-Type:text/text;charset=iso-8859-1\r\n\n<title>TOLVA Test Case</title><body><P> Web "
    "version of TOLVA (5.7a) with SCE starting...</P><P>";
const std::string form_error = "<P>Error in invocation - wrong FORM probably.";
const std::string page_end = "</P></body>\n";

// What "-h" prints after the form data: the usage text, as the program
// prints it outside web mode after its banner line.
std::string usage_text() {
  const std::string out = tolva_test::run_tolva("-h").out;
  return out.substr(out.find('\n') + 1);
}

class web_mode_test : public tolva_test::temp_dir_test {
 protected:
  void SetUp() override {
    temp_dir_test::SetUp();
    std::filesystem::create_symlink(TOLVA_EXE, "tolva_web");
  }
  // The web program with `env` settings, `input` on standard input and `args`.
  tolva_test::exe_result run_web(const std::string &env, const std::string &input,
                                 const std::string &args) {
    return run_shell("printf '%s' '" + input + "' | env -u CONTENT_LENGTH " + env +
                     " ./tolva_web " + args + " 2>/dev/null");
  }
};

TEST_F(web_mode_test, FormDataIsEchoedEscaped) {
  const auto result = run_web("CONTENT_LENGTH=11", "a=1&b=<i>x", "-h x");
  EXPECT_EQ(result.out, page_start + "a=1&amp;b=&lt;i&gt;x" + usage_text() + page_end);
  EXPECT_EQ(result.status, 0);
}

TEST_F(web_mode_test, FormDataIsCutAtContentLength) {
  const auto result = run_web("CONTENT_LENGTH=3", "abcdef", "-h x");
  EXPECT_EQ(result.out, page_start + "abc" + usage_text() + page_end);
}

TEST_F(web_mode_test, BadContentLengthPrintsTheErrorLine) {
  for (const char *env : {"", "CONTENT_LENGTH=0", "CONTENT_LENGTH=-5", "CONTENT_LENGTH=abc",
                          "CONTENT_LENGTH=12x", "CONTENT_LENGTH=1025", "CONTENT_LENGTH="}) {
    SCOPED_TRACE(env);
    const auto result = run_web(env, "a=1", "-h x");
    EXPECT_EQ(result.out, page_start + form_error + usage_text() + page_end);
  }
}

TEST_F(web_mode_test, LargestFormIsAccepted) {
  const std::string data(1024, 'q');
  const auto result = run_web("CONTENT_LENGTH=1024", data, "-h x");
  EXPECT_EQ(result.out, page_start + data + usage_text() + page_end);
}

// No thread banner; the page is closed after the usage text too.
TEST_F(web_mode_test, UsageTextInsideThePage) {
  const auto result = run_web("CONTENT_LENGTH=3", "a=1", "");
  EXPECT_EQ(result.out.find("Parallel version"), std::string::npos);
  ASSERT_EQ(result.out.rfind(page_start + "a=1\nUsage: tolva [-option] [inputfile]\n", 0), 0u);
  EXPECT_EQ(result.out.substr(result.out.size() - page_end.size()), page_end);
}

}  // namespace

// The command line every program reads: the shared getopt_long parser, and velkar's own
// options through the real binary (usage errors, --init's directory, AUTO).
#include "core/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/station_fixture.h"

namespace velkar::core {
namespace {

// The second field is the short letter, with 0 where an option has only its long name; the third
// says whether it takes a value. The four names start with different letters, which is why the
// cut-down --sal and --di below each match just one entry.
const std::vector<OptionDef> kOptionDefs = {
    {"help", 'h', false}, {"wpm", 'w', true}, {"dir", 0, true}, {"salvage", 0, false}};

// Each option as name=value, then "|" and the operands.
std::string parse(const std::vector<std::string>& args) {
  std::string seen;
  std::vector<std::string> operands;
  const std::string error = parseCommandLine(
      args, kOptionDefs,
      [&](const OptionDef& def, const std::string& value) -> std::string {
        // A non-empty return is an error that ends the parse: the case "--dir refused --bogus"
        // expects this text and not the complaint about --bogus that would come after it.
        if (std::string(def.name) == "dir" && value == "refused") return "no such directory: " + value;
        seen += std::string(def.name) + "=" + value + " ";
        return "";
      },
      operands);
  // On an error the options and operands gathered so far are dropped, so an expected result is
  // either one message or one complete listing.
  if (!error.empty()) return "error: " + error;
  // Each option leaves a blank behind it and each operand puts one in front, so "-h CQ" gives
  // "help= | CQ", while a line without operands ends in the bar.
  seen += "|";
  for (const auto& o : operands) seen += " " + o;
  return seen;
}

TEST(CommandLine, OptionsValuesAndOperandsInEveryForm) {
  struct Case {
    std::vector<std::string> args;
    const char* result;
  };
  // The first row has its operand before the options, which must still be recognised after it. A
  // "--" ends the options, so "--dir" and "-w" behind it come back as operands, and a lone "-" is
  // an operand too.
  const Case cases[] = {
      {{"export", "--dir", "st", "--salvage"}, "dir=st salvage= | export"},
      {{"--dir=st", "-w", "12", "-w15", "--wpm=20", "X"}, "dir=st wpm=12 wpm=15 wpm=20 | X"},
      {{"--sal", "--di", "a"}, "salvage= dir=a |"},  // unambiguous abbreviations
      {{"-h", "CQ", "--", "--dir", "-w"}, "help= | CQ --dir -w"},
      {{"-", "a b"}, "| - a b"},
      {{"--bogus"}, "error: unknown option '--bogus'"},
      {{"--bogus=1"}, "error: unknown option '--bogus'"},
      {{"-x"}, "error: unknown option '-x'"},
      {{"--dir"}, "error: --dir needs a value"},
      {{"-w"}, "error: --wpm needs a value"},
      {{"--help=yes"}, "error: --help takes no value"},
      {{"--dir", "refused", "--bogus"}, "error: no such directory: refused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    EXPECT_EQ(c.result, parse(c.args));
  }
}

using ToolRun = testing::CommandRun;

// Runs a shell command line in which $VELKAR is the velkar under test.
ToolRun shell(const std::string& command) {
  // The assignment is a command of its own, ended by the semicolon. Written as a prefix to the
  // command, it would take effect only after the shell had expanded $VELKAR.
  return testing::runCommand("VELKAR='" + std::string(VELKAR_BINARY_DIR) + "/velkar'; " + command);
}

// The arguments are pasted in unquoted, so the shell splits "--init a b" into three words.
ToolRun velkar(const std::string& args) { return shell("\"$VELKAR\" " + args); }

TEST(VelkarCommandLine, BadUsageIsStatusTwoAndNamesTheFault) {
  testing::TempStationDir dir;
  struct Case {
    const char* args;
    const char* says;
  };
  const Case cases[] = {
      {"--bogus", "velkar: unknown option '--bogus'\nTry 'velkar --help'.\n"},
      {"--port", "velkar: --port needs a value\n"},
      {"--port 400=/dev/parport0", "velkar: --port wants BASE=DEVICE with BASE 3BC, 378 or 278: 400=/dev/parport0\n"},
      {"--sidetone loud", "velkar: unknown sidetone loud (audio[:DEVICE], pcspeaker, wav:FILE, none)\n"},
      {"--init a b", "velkar: --init takes one directory\n"},
      {"--init --dir a b", "velkar: give the directory to --init or to --dir, not both\n"},
      {"--rig /dev/ttyUSB0",
       "velkar: --rig wants MODEL:DEVICE[:BAUD] (velkar --list-rigs gives the models) or "
       "net[:HOST[:PORT]]: /dev/ttyUSB0\n"},
      {"--rig net:shack:0", "velkar: --rig net: the port is a number from 1 to 65535: net:shack:0\n"},
      {"--rig-ptt", "velkar: --rig-ptt keys PTT through the rig: give --rig too\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const ToolRun r = velkar(c.args);
    EXPECT_EQ(2, r.status);
    // Position 0 makes this a prefix check: the message must come first in the combined output,
    // but more text may follow.
    EXPECT_EQ(0u, r.out.find(c.says)) << r.out;
  }
  // Two of the refused --init lines name a directory "a"; neither may have created it before
  // failing.
  EXPECT_FALSE(std::filesystem::exists("a"));
  const ToolRun help = velkar("-h");
  EXPECT_EQ(0, help.status);
  EXPECT_EQ(0u, help.out.find("usage: velkar [options] [AUTO]"));
}

TEST(VelkarCommandLine, InitTakesItsDirectoryAsOperandWithDirOrTheCurrentOne) {
  testing::TempStationDir dir;
  std::filesystem::create_directories("t");
  std::filesystem::create_directories("here");
  testing::writeFile("t/cw.dat", testing::kDefaultConfig);
  testing::writeFile("t/log.dat", "");
  struct Case {
    const char* command;
    const char* made;
  };
  const Case cases[] = {
      {"\"$VELKAR\" --init one", "one/cw.dat"},
      {"\"$VELKAR\" --dir two --init", "two/cw.dat"},
      {"cd here && \"$VELKAR\" --init", "here/cw.dat"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // The shell expands $PWD before the command runs, so the templates are still found in the case
    // that first changes into "here".
    const ToolRun r = shell("export VELKAR_DATADIR=\"$PWD/t\"; " + std::string(c.command));
    EXPECT_EQ(0, r.status) << r.out;
    EXPECT_EQ(testing::kDefaultConfig, testing::readFile(c.made));
  }
}

// From a clone, before anything is installed: velkar --init finds the templates of the
// source tree it was built from, and names the command that starts it from here.
TEST(VelkarCommandLine, InitFromTheBuildTreeUsesItsSourceTemplatesAndNamesItsOwnPath) {
  // This has to come before the unsetenv, because the fixture points VELKAR_DATADIR at an empty
  // directory.
  testing::TempStationDir dir;
  ::unsetenv("VELKAR_DATADIR");
  // With installed templates present, the comparison with the source tree's cw.dat is skipped.
  const bool installed = std::filesystem::exists(VELKAR_INSTALLED_DATADIR "/cw.dat");
  struct Case {
    const char* path;  // PATH for the run
    const char* start;
  };
  const std::string self = std::string(VELKAR_BINARY_DIR) + "/velkar";
  const Case cases[] = {
      {"/usr/bin:/bin", ""},  // velkar is not on PATH: its own path
      {VELKAR_BINARY_DIR ":/usr/bin:/bin", "velkar"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::filesystem::remove_all("st");
    // PATH is set for this one run only. The binary is started by its full path, so PATH affects
    // just the start command it prints.
    const ToolRun r = shell(std::string("PATH='") + c.path + "' \"$VELKAR\" --init st");
    EXPECT_EQ(0, r.status) << r.out;
    const std::string start = *c.start ? c.start : self;
    EXPECT_NE(std::string::npos, r.out.find("; start it with: " + start + " --dir st\n")) << r.out;
    if (!installed) {
      EXPECT_EQ(testing::readFile(VELKAR_SOURCE_DIR "/data/cw.dat"), testing::readFile("st/cw.dat"));
    }
  }
}

}  // namespace
}  // namespace velkar::core

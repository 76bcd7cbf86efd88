// One way of reading a command line for every velkar program: GNU getopt_long, so long
// options take their value as "--name VALUE" or "--name=VALUE", may be shortened while
// unambiguous, and mix freely with operands; "--" ends the options.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace velkar::core {

struct OptionDef {
  const char* name;  // the long name, without "--"
  char shortName;    // 0 when the option has no one-letter form
  bool takesValue;
};

/// Called for each option in order with its definition and value ("" when it takes none).
/// Returns "" to go on, or a message that ends the parse as a usage error.
using OptionHandler = std::function<std::string(const OptionDef&, const std::string& value)>;

/// Parses `args` (the words after the program name). Operands go to `operands` in
/// order. Returns "" or the usage error: "unknown option '--x'", "--x needs a value",
/// "--x takes no value", or what the handler returned.
std::string parseCommandLine(const std::vector<std::string>& args, const std::vector<OptionDef>& defs,
                             const OptionHandler& onOption, std::vector<std::string>& operands);

/// Prints "<program>: <message>" and "Try '<program> --help'." on standard error; returns 2,
/// the exit status of every usage error.
int usageError(const std::string& program, const std::string& message);

}  // namespace velkar::core

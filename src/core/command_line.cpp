#include "core/command_line.h"

#include <getopt.h>

#include <cstdio>

namespace velkar::core {

std::string parseCommandLine(const std::vector<std::string>& args, const std::vector<OptionDef>& defs,
                             const OptionHandler& onOption, std::vector<std::string>& operands) {
  // getopt_long permutes its argv, so it gets a private copy of the words.
  std::vector<std::string> words;
  words.reserve(args.size() + 1);
  words.emplace_back("velkar");
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());

  // A leading ':' makes a missing value its own return; each option's val is its index
  // (offset past the character range), so one-letter and long forms arrive alike.
  constexpr int kFirst = 256;
  std::string shortOptions = ":";
  std::vector<option> longOptions;
  for (size_t i = 0; i < defs.size(); ++i) {
    const int id = kFirst + static_cast<int>(i);
    longOptions.push_back({defs[i].name, defs[i].takesValue ? required_argument : no_argument, nullptr, id});
    if (defs[i].shortName) {
      shortOptions += defs[i].shortName;
      if (defs[i].takesValue) shortOptions += ':';
    }
  }
  longOptions.push_back({nullptr, 0, nullptr, 0});
  auto byShort = [&](int c) -> int {
    for (size_t i = 0; i < defs.size(); ++i)
      if (defs[i].shortName == c) return static_cast<int>(i);
    return -1;
  };

  opterr = 0;
  optind = 0;  // 0, not 1: glibc starts a fresh scan
  for (;;) {
    const int c = getopt_long(argc, argv.data(), shortOptions.c_str(), longOptions.data(), nullptr);
    if (c == -1) break;
    // The word being read when getopt_long stopped on a fault.
    const std::string word = optind >= 1 && optind <= argc ? argv[optind - 1] : "";
    const bool longForm = word.rfind("--", 0) == 0;
    if (c == '?') {
      const int known = optopt >= kFirst ? optopt - kFirst : -1;
      if (known >= 0 && longForm) return std::string("--") + defs[known].name + " takes no value";
      if (longForm) return "unknown option '" + word.substr(0, word.find('=')) + "'";
      return std::string("unknown option '-") + static_cast<char>(optopt) + "'";
    }
    if (c == ':') {
      const int known = optopt >= kFirst ? optopt - kFirst : byShort(optopt);
      if (known < 0) return "an option needs a value";
      return std::string("--") + defs[known].name + " needs a value";
    }
    const int index = c >= kFirst ? c - kFirst : byShort(c);
    const std::string error = onOption(defs[index], optarg ? optarg : "");
    if (!error.empty()) return error;
  }
  for (int i = optind; i < argc; ++i) operands.emplace_back(argv[i]);
  return "";
}

int usageError(const std::string& program, const std::string& message) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program.c_str(), message.c_str(), program.c_str());
  return 2;
}

}  // namespace velkar::core

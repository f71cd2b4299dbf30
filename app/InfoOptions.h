#pragma once

#include <optional>

// "--help" (or "-h") and "--version" anywhere on the command line: prints the answer on standard
// output and gives the exit status, before anything of the GUI exists. nullopt for any other
// command line, which the program then runs with. No class is called "--help", so neither option
// takes a class name's place.
std::optional<int> AnswerInfoOption(int argc, char* argv[]);

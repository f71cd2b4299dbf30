#pragma once

#include <string>

// Real Javadoc trees changed at test time into the shapes found in the wild: compressed package
// lists, a type of the unnamed package. Each works on a copy of a fixture's api/ folder.
namespace testsupport {

// The bytes as a gzip file (zlib), as gzip(1) would write them.
std::string Gzip(const std::string& bytes);

// Replaces a file by its compressed copy path + ".gz", as Debian installs its package lists.
void CompressFile(const std::string& path);

// Replaces every occurrence of from in a file by to. Throws when from does not occur, so that a
// fixture change that no longer applies is noticed.
void ReplaceInFile(const std::string& path, const std::string& from, const std::string& to);

// Moves a type of a javadoc 17 tree (api folder, package name, simple type name) into the unnamed
// package as javadoc writes it: its page into the Javadoc root, its rows and search index items
// under "<Unnamed>", and "unnamed package" as the first line of element-list.
void MoveToUnnamedPackage(const std::string& api, const std::string& package, const std::string& type);

} // namespace testsupport

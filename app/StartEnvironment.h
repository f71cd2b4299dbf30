#pragma once

#include <string>
#include <vector>

// Puts into the environment, on the main thread before any other thread runs, every variable the
// program and the libraries it starts later would add. glibc's getenv (which mktime calls for TZ
// while libzip reads an archive's dates on a worker) reads the environment's table without a lock;
// adding a variable reallocates that table and can free it under the reader. Once a name is present,
// setting it again only replaces one pointer in the table, and glibc never frees the old string.
void PrepareEnvironment();

// The names in the environment now, in the order of the table.
std::vector<std::string> EnvironmentNames();

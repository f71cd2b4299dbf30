#!/usr/bin/env bash
# Fails when the program's sources change the environment anywhere but in the start-up steps main()
# runs before the application object and any thread exist. glibc's getenv reads the environment
# without a lock (mktime calls it on the archive reader's worker), so a later setenv can crash it.
# Tests and benchmarks set up their own processes and are not looked at.
set -euo pipefail
cd "$(dirname "$0")/.."
allowed='^(app/main\.cpp|app/StartEnvironment\.cpp|app/StartupMode\.cpp|app/QuietStart\.cpp|app/browser/BrowserEngineSetup\.cpp):'
found=$(grep -rnE '\b(setenv|qputenv|putenv|unsetenv|qunsetenv|clearenv|g_setenv|g_unsetenv)\s*\(' \
            --include='*.cpp' --include='*.h' --include='*.c' app platform settings util 2>/dev/null |
        grep -vE '^[^:]*/(tests|bench|fuzz)/' | grep -vE "$allowed" || true)
if [[ -n $found ]]; then
    echo "The environment is changed outside the start-up (before any thread runs):" >&2
    echo "$found" >&2
    exit 1
fi
echo "check-environment: only the start-up changes the environment"

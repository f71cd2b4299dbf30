/*
 * Looks through the arguments for an information option, writes its fixed text and turns the
 * outcome of the write into the exit status.
 */
#include "InfoOptions.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

const char kHelp[] =
    "Usage: lanterra [CLASS]\n"
    "Lanterra " LANTERRA_VERSION ": a viewer for Java API references (Javadoc HTML trees) downloaded\n"
    "into a local folder.\n"
    "\n"
    "  CLASS        open the page of the first class whose page name contains CLASS.html\n"
    "  -h, --help   show this help and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "Choose the reference folder with the tools button in the window. Settings are kept in\n"
    "lanterra.ini beside the program when it is there or may be made there (not under /usr),\n"
    "otherwise in $XDG_CONFIG_HOME/lanterra/lanterra.ini (by default ~/.config/lanterra/).\n"
    "Qt's own options (-platform, -style, ...) are accepted too.\n";

const char kVersion[] = "lanterra " LANTERRA_VERSION "\n";

// Gives 0 or 1 as exit status. fputs may only fill the buffer, so a write error can first show at
// the flush.
int Print(const char* text) {
    // A full disk or a closed pipe must not pass for success.
    const bool written = std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0;
    if (!written)
        std::fprintf(stderr, "lanterra: cannot write to standard output: %s\n", std::strerror(errno));
    return written ? 0 : 1;
}

} // namespace

std::optional<int> AnswerInfoOption(int argc, char* argv[]) {
    // The first match ends the scan: "--version --help" prints only the version.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return Print(kHelp);
        if (std::strcmp(argv[i], "--version") == 0)
            return Print(kVersion);
    }
    // Not 0, which is the status of a printed answer: a caller must test whether there is a value,
    // not whether it is zero.
    return std::nullopt;
}

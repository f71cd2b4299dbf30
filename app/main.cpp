#include "LanterraMainForm.h"
#include "app/browser/BrowserEngineSetup.h"
#include "DisplayCheck.h"
#include "InfoOptions.h"
#include "LanterraApplication.h"
#include "QuietStart.h"
#include "StartEnvironment.h"
#include "StartupMode.h"
#include "WindowSettings.h"
#include "platform/CodePage.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

int main(int argc, char* argv[]) {
    if (const std::optional<int> exitCode = AnswerInfoOption(argc, argv))
        return *exitCode;
    if (!CanOpenDisplay(argc, argv)) {
        std::fprintf(stderr, "%s\n", NoDisplayMessage().c_str());
        return 1;
    }
    // Everything the program and the engine put into the environment goes there now, before any
    // thread runs (scripts/check-environment.sh keeps later changes out of the sources).
    PrepareEnvironment();
    ChooseStartupMode();
    platform::InitCodePageFromLocale();
    PrepareBrowserEngine(WindowSettings::ReadDark());
    QuietenDiagnostics();
    LanterraApplication app(argc, argv);

    // Qt has taken its own options out of argv by now.
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    TLanterraMainForm form(arguments);
    RunHandler([&] { form.FormCreate(); });
    form.show();
    const int result = app.exec();
    RunHandler([&] { form.FormDestroy(); });
    return result;
}

#include "Main.h"
#include "BrowserEngineSetup.h"
#include "InfoOptions.h"
#include "LanterraApplication.h"
#include "StartupMode.h"
#include "platform/CodePage.h"

#include <optional>
#include <string>
#include <vector>

int main(int argc, char* argv[]) {
    if (const std::optional<int> exitCode = AnswerInfoOption(argc, argv))
        return *exitCode;
    ChooseStartupMode();
    platform::InitCodePageFromLocale();
    PrepareBrowserEngine();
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

#include "Main.h"
#include "LanterraApplication.h"
#include "StartupMode.h"
#include "platform/CodePage.h"

#include <string>
#include <vector>

int main(int argc, char* argv[]) {
    ChooseStartupMode();
    platform::InitCodePageFromLocale();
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

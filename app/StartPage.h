#pragma once

#include "platform/ReferencePlaces.h"

#include <QString>
#include <vector>

namespace javadoc::project {
struct Project;
}

// The window's own page where no reference is shown: at the first start and when the chosen folder
// holds none. It says what the program does, how to choose a reference, where this machine keeps
// references, and the keys. Plain HTML with no script, served as any other page.
namespace startpage {

// The link of the place at this index of the list, relative to the page.
QString PlaceLink(std::size_t index);

// The page. notFound, when not empty, is a folder or archive chosen that holds no reference.
// dark: the page in dark colours, as the window shows pages in dark mode.
QString Html(const std::vector<platform::ReferencePlace>& places, const QString& notFound, bool dark = false);

// What a Java project's shelf shows first: the project by its name, what its shelf holds, the
// dependencies whose javadoc this machine lacks with the command that fetches them (text to copy),
// those shown in another version, and the files that could not be read; then the page above.
// project is null while its files are still being read (folder names it then).
QString ProjectHtml(const std::vector<platform::ReferencePlace>& places, const QString& folder,
                    const javadoc::project::Project* project, bool dark = false);

} // namespace startpage

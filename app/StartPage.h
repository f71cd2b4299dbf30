#pragma once

#include "platform/ReferencePlaces.h"

#include <QString>
#include <vector>

// The window's own page where no reference is shown: at the first start and when the chosen folder
// holds none. It says what the program does, how to choose a reference, where this machine keeps
// references, and the keys. Plain HTML with no script, served as any other page.
namespace startpage {

// The link of the place at this index of the list, relative to the page.
QString PlaceLink(std::size_t index);

// The page. notFound, when not empty, is a folder or archive chosen that holds no reference.
// dark: the page in dark colours, as the window shows pages in dark mode.
QString Html(const std::vector<platform::ReferencePlace>& places, const QString& notFound, bool dark = false);

} // namespace startpage

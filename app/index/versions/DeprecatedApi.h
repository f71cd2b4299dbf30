#pragma once

#include "app/index/reader/Reference.h"

#include <string>
#include <string_view>
#include <unordered_set>

// The API a reference marks deprecated, from its deprecated-list.html. Plain bytes, no GUI class.
namespace javadoc {

// Identities as the change list compares them: a class's page without module folder
// ("java/lang/Thread.html"), a member's page, "#" and its MemberKey ("java/lang/Thread.html#stop()").
using DeprecatedApi = std::unordered_set<std::string>;

// The items a deprecated-list page lists: the links whose text names the class they point to
// (the item's own link), not those inside its comment. Broken markup gives what can be read.
DeprecatedApi ReadDeprecatedList(std::string_view page);

// The deprecated API of a reference; nothing where it has no such page or it cannot be read.
DeprecatedApi ReadDeprecatedApi(const Reference& reference);

} // namespace javadoc

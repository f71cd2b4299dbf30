#pragma once

#include "app/index/versions/VersionChanges.h"

#include <QString>

// The window's own page of what changed between two versions of a library: classes and members
// added and removed, by package, each linking to its page in the version that has it. Plain HTML
// with no script, served as the start page is.
namespace changepage {

// The link of a page of the shelf (its page path and the anchor there), relative to the page.
QString PageLink(const std::string& pagePath, const std::string& anchor);
// The page path and anchor of a link PageLink made, given the link's text after the page's folder;
// false for any other text.
bool SplitPageLink(const QString& relative, std::string& pagePath, std::string& anchor);

// The link that asks for the changes from one part of the shelf to another, and taking one apart.
QString CompareLink(std::size_t older, std::size_t newer);
bool SplitCompareLink(const QString& relative, std::size_t& older, std::size_t& newer);

// The page. Under its heading, the family's other versions link to their own comparisons: an older
// one with the newer shown, a newer one with the older shown.
QString Html(const javadoc::Shelf& shelf, const javadoc::VersionChanges& changes);

} // namespace changepage

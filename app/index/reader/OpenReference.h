#pragma once

#include "app/index/reader/Reference.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace javadoc {

// Which generation's reader a folder or an archive needs: the one place that knows every reader.

// Finds the Javadoc root in the manual folder ("api/" or the folder itself) and the generation that
// wrote it. Reads no more than it needs to tell; a folder that is no reference gives the frame-page
// reading, which finds nothing there.
std::unique_ptr<Reference> OpenReference(const std::string& manualPath);

// The same in a store: a folder's Javadoc root is "api/" or its top; an archive's is its top (a
// -javadoc.jar), "docs/api/", "api/", or else the shallowest folder that holds index files.
std::unique_ptr<Reference> OpenReference(std::shared_ptr<const FileStore> files);

// True when the manual path names an archive file rather than a folder.
bool IsArchiveManual(const std::string& manualPath);

// A file name that some javadoc generation lists its types or packages in (package-list,
// allclasses-index.html, ...).
bool IsIndexFileName(std::string_view name);

// The Javadoc root of a folder: "api/" or "" where index files lie there; nothing for a folder
// that is no reference itself (a shelf of references below it, or nothing at all).
std::optional<std::string> FolderRoot(const std::string& folder);

// The reference of a generation already known (kept from an earlier reading), read on first use.
std::unique_ptr<Reference> MakeReference(Reference::Generation kind, std::shared_ptr<const FileStore> files,
                                         std::string root);

} // namespace javadoc

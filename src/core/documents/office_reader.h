#pragma once

#include <filesystem>
#include <string>

#include "core/documents/office_package.h"
#include "core/util/result.h"

namespace tw {

// The text of a Word document (.docx): the main document's paragraphs in
// order, separated by blank lines; headings (the built-in heading and title
// styles, styles based on them, outline levels) as "## " lines; list
// paragraphs with "• ". Tabs and line breaks are kept; deleted revisions,
// field codes and the fallback copies of drawings are left out. A damaged or
// hostile file is an error (see OfficePackage).
Result<std::string> read_docx_text(const std::filesystem::path& path, const OfficeLimits& limits = {});

// The text of an OpenDocument text (.odt) in the same form: text:h and
// paragraphs in a heading or title style as "## " lines, list items with
// "• ", white space as OpenDocument defines it (runs collapse, text:s and
// text:tab give spaces and tabs); notes, annotations and tracked deletions
// are left out.
Result<std::string> read_odt_text(const std::filesystem::path& path, const OfficeLimits& limits = {});

}  // namespace tw

// The order of the directory (printed, or the PDF) and the write of its PDF
// file. The window draws the pages (src/window/directory.h).
#pragma once

#include "card.h"
#include "filefault.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace cardstore {

inline constexpr const char *PdfFileName = "Pavix.pdf";

// How two texts of the reader's language compare: below 0 when a comes first,
// 0 when they sort alike, above 0 when b comes first. The window passes the
// French collation; the store knows none.
using TTextOrder = std::function<int(std::string_view a, std::string_view b)>;

// The numbers of the cards that are not empty, in the directory's order: by
// Nom, then Prenom, then Designation, each through compare. A card without a
// Nom sorts by what heads its block in place of the Nom, among the others:
// its Prenom, or with neither its Designation. Cards that compare alike keep
// their card order.
std::vector<int> DirectoryOrder(const TCardTable &table, const TTextOrder &compare);

// Puts bytes made elsewhere (the directory's PDF) in the file with the same
// safe replace as SaveTable. True only when the file is complete and closed;
// otherwise it says why.
TFileResult WriteExportFile(std::string_view bytes, const std::string &path);

} // namespace cardstore

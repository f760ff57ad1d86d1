#pragma once

#include <string>
#include <string_view>

// The fold "Trouver une fiche" compares texts in (cardstore::TTextFold), from
// Qt's Unicode tables: UTF-8 in, UTF-8 out, with no capitals (full case
// folding: ß and ẞ become ss), no accents or other marks (compatibility
// decomposition, then the marks dropped: é, è, ê, ë become e, ç c, ﬁ fi,
// a full-width digit its digit), and the ligatures œ and æ written oe and ae.
std::string FoldForFinding(std::string_view text);

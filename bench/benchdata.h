// The card table every benchmark works on: 999 cards with all 13 fields
// filled to their capacity, from a fixed seed so that every run, on every
// machine, measures the same bytes.
#pragma once

#include "card.h"

#include <string>

namespace benchdata {

// French-looking text with an accented letter now and then (so the export
// goes through the code page converter as real cards do), digits and blanks
// in the telephone fields, and addresses in the mail fields. No field holds a
// 'w' or a 'W', so MissingNeedle is found nowhere.
void FillFullTable(cardstore::TCardTable &table, unsigned seed = 1999);

// A search text that no card of FillFullTable holds, in any case: it has a
// 'w', yet it starts with the commonest letter, so that a scan meets as many
// false starts as with a real name.
inline constexpr const char *MissingNeedle = "Edwige";

// Writes the table as a data file at path; false on failure.
bool WriteTableFile(const cardstore::TCardTable &table, const std::string &path);

// A fresh folder under the system's temporary folder, removed with its files
// at destruction.
class TTempFolder {
public:
    TTempFolder();
    ~TTempFolder();
    TTempFolder(const TTempFolder &) = delete;
    TTempFolder &operator=(const TTempFolder &) = delete;
    const std::string &path() const { return m_path; }
    std::string file(const std::string &name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

} // namespace benchdata

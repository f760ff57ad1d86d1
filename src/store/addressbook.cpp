#include "addressbook.h"

#include "datafile.h"

#include <algorithm>

namespace cardstore {

std::string BookFileOf(const std::string &dataPath) { return FileBesideDataFile(dataPath, BookFileName); }

std::string BookJournalOf(const std::string &dataPath)
{
    return FileBesideDataFile(dataPath, BookJournalFileName);
}

std::string TBookAccount::FingerprintOf(const std::string &server) const
{
    for (const TServerFingerprint &known : fingerprints)
        if (known.server == server)
            return known.sha256;
    return {};
}

void TBookAccount::AcceptFingerprint(const std::string &server, const std::string &sha256)
{
    for (TServerFingerprint &known : fingerprints)
        if (known.server == server) {
            known.sha256 = sha256;
            return;
        }
    fingerprints.push_back({server, sha256});
}

bool TSyncChange::Deletes() const
{
    switch (kind) {
    case TSyncKind::DeleteOnServer:
    case TSyncKind::DeleteFromServer:
    case TSyncKind::RemoveFromServer: return true;
    case TSyncKind::Conflict:
        return (conflict == TConflict::DeletedInPavix && answer == TSyncAnswer::KeepPavix) ||
            (conflict == TConflict::DeletedOnServer && answer == TSyncAnswer::TakeServer);
    default: return false;
    }
}

int TSyncPlan::ToDo() const
{
    return static_cast<int>(std::count_if(changes.begin(), changes.end(), [this](const TSyncChange &change) {
        if (change.kind == TSyncKind::ChangedSince)
            return false;
        if (change.answer == TSyncAnswer::Ask || change.answer == TSyncAnswer::Skip)
            return false;
        return !change.Deletes() || DeletionsMayGo();
    }));
}

} // namespace cardstore

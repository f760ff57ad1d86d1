// The plan of a sync over the session's links, and of the undo of the last
// sync over its journal: the rules behind TCardSession::PlanSync and
// PlanUndoLastSync (addressbook.h), on their own for the tests.
#pragma once

#include "addressbook.h"
#include "addressbookfile.h"
#include "cardhistory.h"

#include <string>
#include <vector>

namespace cardstore {

// The path of a URL ("https://h:8443/dav/anne/" gives "/dav/anne/"), always
// ending in '/'.
std::string BookPathOf(const std::string &bookUrl);

std::vector<std::string> BookHrefsToFetch(const TCardTable &table, const TCardIdentities &ids,
                                          const std::vector<TBookLink> &links,
                                          const std::vector<TServerEntry> &listing);

TSyncPlan PlanBookSync(const TCardTable &table, const TCardIdentities &ids,
                       const std::vector<TBookLink> &links, const TBookAccount &account,
                       const std::vector<TServerEntry> &listing, const std::vector<TServerContact> &fetched);

std::vector<std::string> JournalHrefs(const TSyncJournal &journal);
TSyncPlan PlanJournalUndo(const TSyncJournal &journal, const std::vector<TServerEntry> &listing,
                          const std::vector<TServerContact> &fetched);

// A card's name in the plan's words: "Ménard Paul", its Désignation, or
// "sans nom".
std::string SyncCardName(const TCard &card);

} // namespace cardstore

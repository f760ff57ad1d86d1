// The online address book's store side: the account, the plan's counts.

#include "addressbook.h"

#include <gtest/gtest.h>

using namespace cardstore;

TEST(BookFiles, BesideTheDataFile)
{
    EXPECT_EQ(BookFileOf("Pavix.dat"), "Pavix.carnet");
    EXPECT_EQ(BookJournalOf("/home/jean/fiches/Pavix.dat"), "/home/jean/fiches/Pavix-carnet.journal");
}

TEST(BookAccount, OneFingerprintPerServer)
{
    TBookAccount account;
    EXPECT_EQ(account.FingerprintOf("dav.example:443"), "");
    account.AcceptFingerprint("dav.example:443", std::string(64, 'a'));
    account.AcceptFingerprint("127.0.0.1:8443", std::string(64, 'b'));
    account.AcceptFingerprint("dav.example:443", std::string(64, 'c'));
    EXPECT_EQ(account.fingerprints.size(), 2u);
    EXPECT_EQ(account.FingerprintOf("dav.example:443"), std::string(64, 'c'));
    EXPECT_EQ(account.FingerprintOf("127.0.0.1:8443"), std::string(64, 'b'));
}

TEST(SyncPlan, DeletionsWaitForTheSecondQuestion)
{
    TSyncPlan plan;
    TSyncChange create;
    create.kind = TSyncKind::CreateOnServer;
    TSyncChange remove;
    remove.kind = TSyncKind::DeleteOnServer;
    remove.answer = TSyncAnswer::Apply;
    TSyncChange conflict;
    conflict.kind = TSyncKind::Conflict;
    conflict.conflict = TConflict::DeletedInPavix;
    conflict.answer = TSyncAnswer::Ask;
    plan.changes = {create, remove, conflict};
    EXPECT_EQ(plan.ToDo(), 2);
    plan.askAgain = true;
    EXPECT_EQ(plan.ToDo(), 1);
    plan.deletionsConfirmed = true;
    plan.changes[2].answer = TSyncAnswer::KeepPavix;
    EXPECT_TRUE(plan.changes[2].Deletes());
    EXPECT_EQ(plan.ToDo(), 3);
}

// The merge against its promise, on cards drawn by RapidCheck: whatever the
// user chooses, every non-empty value of both cards is on the result (in its
// field, a slot of its kind or the Commentaire) or listed as not kept; in
// the session the merge is one step, both cards as they were go to the
// trash, and one undo gives both back byte for byte.

#include "cardsession.h"
#include "doubles.h"

#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace cardstore;

namespace {

std::string AsciiFold(std::string_view text)
{
    std::string folded(text);
    for (char &c : folded) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return folded;
}

// Values of each kind that often meet: the same number or mail written two
// ways, long comments that leave no room.
rc::Gen<std::string> Value(TCardField f)
{
    if (f >= cfTel1 && f <= cfTel4)
        return rc::gen::element<std::string>("", "06 12 34 56 78", "+33 6 12 34 56 78", "01 45 67 89 10",
                                             "04 78 00 11 22", "+44 20 7946 0958", "bureau", "0612");
    if (f == cfMail1 || f == cfMail2)
        return rc::gen::element<std::string>("", "paul@exemple.fr", "PAUL@exemple.fr", "pm@travail.fr",
                                             "a@b.fr", "pas un mail");
    if (f == cfCommentaire)
        return rc::gen::element<std::string>("", "ami", std::string(40, 'c'), std::string(50, 'x'));
    return rc::gen::element<std::string>("", "Ménard", "MENARD", "Paul", "3 rue Haute", "Lyon", "x");
}

TCard DrawCard()
{
    TCard card;
    for (const TCardField f : AllFields)
        SetCardField(card, f, *Value(f));
    return card;
}

std::string Trim(std::string_view text)
{
    const std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return {};
    return std::string(text.substr(start, text.find_last_not_of(" \t") + 1 - start));
}

// Where a value of field f of a merged card may be: its field or a slot of
// its kind, as the same value, or written into the Commentaire.
bool Kept(const TMerge &merge, TCardField f, const std::string &value)
{
    for (const TCardField slot : AllFields) {
        const bool kind = slot == f || (f >= cfTel1 && f <= cfTel4 && slot >= cfTel1 && slot <= cfTel4) ||
            ((f == cfMail1 || f == cfMail2) && (slot == cfMail1 || slot == cfMail2));
        const std::string_view held = FieldText(merge.card, slot);
        if (kind && !held.empty() && SameValue(AsciiFold, f, held, value))
            return true;
    }
    if (std::string(FieldText(merge.card, cfCommentaire)).find(value) != std::string::npos)
        return true;
    for (const auto *list : {&merge.unplaced, &merge.dropped}) {
        for (const TMergeValue &listed : *list) {
            if (listed.text == value)
                return true;
        }
    }
    return false;
}

} // namespace

RC_GTEST_PROP(MergeModel, EveryValueKeptOrListed, ())
{
    const TCard first = DrawCard();
    const TCard second = DrawCard();
    TMergeChoice choice = DefaultMergeChoice(first, second);
    for (const TCardField f : AllFields) {
        if (*rc::gen::arbitrary<bool>())
            choice.fromSecond[FieldIndex(f)] = !choice.fromSecond[FieldIndex(f)];
        choice.keepOther[FieldIndex(f)] = *rc::gen::weightedElement<bool>({{4, true}, {1, false}});
    }
    const TMerge merge = MergeCards(AsciiFold, first, second, choice);
    for (const TCard *card : {&first, &second}) {
        for (const TCardField f : AllFields) {
            const std::string value = Trim(FieldText(*card, f));
            if (!value.empty())
                RC_ASSERT(Kept(merge, f, value));
        }
    }
    // With every box ticked, only what found no room is listed.
    if (std::all_of(choice.keepOther.begin(), choice.keepOther.end(), [](bool b) { return b; }))
        RC_ASSERT(merge.dropped.empty());
}

RC_GTEST_PROP(MergeModel, OneStepUndoneByteForByte, ())
{
    // The merge reads and writes no file: the session's file is never made.
    TCardSession session(
        (std::filesystem::temp_directory_path() / "pavix-merge-model" / "Pavix.dat").string());
    session.StartUp();
    const int a = *rc::gen::inRange(1, 999);
    const int b = *rc::gen::inRange(a + 1, 1000);
    const TCard first = DrawCard();
    const TCard second = DrawCard();
    session.table().card(a) = first;
    session.table().card(b) = second;
    const TCardTable before = session.table();
    const TMerge merge = MergeCards(AsciiFold, first, second, DefaultMergeChoice(first, second));
    session.MergeDoubles(a, b, merge.card);
    RC_ASSERT(session.table().card(a).bytes == merge.card.bytes);
    RC_ASSERT(IsCardEmpty(session.table().card(b)));
    // Each card as it was is in the table still or among the cards that
    // left it, for the trash.
    const std::vector<TTrashCard> left = session.leftCards();
    for (const TCard *card : {&first, &second}) {
        const bool inTable = session.table().card(a).bytes == card->bytes;
        const bool gone = std::any_of(left.begin(), left.end(),
                                      [&](const TTrashCard &l) { return l.card.bytes == card->bytes; });
        RC_ASSERT(IsCardEmpty(*card) || inTable || gone);
    }
    // One step: one undo gives both cards back, byte for byte, and a redo
    // the merge again.
    if (session.CanUndo()) {
        session.Undo();
        RC_ASSERT(std::memcmp(session.table().data(), before.data(), TableSize) == 0);
        session.Redo();
        RC_ASSERT(session.table().card(a).bytes == merge.card.bytes);
        RC_ASSERT(IsCardEmpty(session.table().card(b)));
    } else {
        RC_ASSERT(std::memcmp(session.table().data(), before.data(), TableSize) == 0);
    }
}

/*
 * Finds pairs of cards that look like one person and merges two cards into one. Update turns each
 * changed card into comparison keys; Pairs groups card numbers by shared key, weighs the reasons
 * for each candidate pair and leaves out the hidden ones. Find and CountLookAlikes are two views
 * of Pairs, which refreshes the keys itself, so no prior call is needed. The merge works apart
 * from the finder: DefaultMergeChoice proposes a side for each field, and MergeCards applies a
 * choice and reports what it could not place.
 */
#include "doubles.h"

#include "text.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace cardstore {

namespace {

// The order counts: a merge fills the first free slot in it.
constexpr std::array<TCardField, 4> PhoneFields = {cfTel1, cfTel2, cfTel3, cfTel4};
constexpr std::array<TCardField, 2> MailFields = {cfMail1, cfMail2};

// A key shared by more cards than this names a group (a switchboard, a
// company's domain), not one person: its cards are not paired by it.
constexpr std::size_t MaxCardsPerKey = 30;

// The strengths of the reasons, strongest first in the list.
constexpr int MobileStrength = 90;
// Strengths add up when a pair has several reasons: the same mail and the same name give 80 + 70 =
// 150, ahead of a shared mobile alone at 90.
constexpr int MailStrength = 80;
constexpr int SameNameStrength = 70;
constexpr int CloseNameStrength = 60;
constexpr int CompanyStrength = 50;

std::string Trimmed(std::string_view text) { return std::string(TrimBlanks(text)); }

// The words of a folded text with at least three letters: what two towns
// must share to be one ("75011 Paris" and "Paris 11e").
std::vector<std::string> TownWords(const std::string &folded)
{
    std::vector<std::string> words;
    for (std::size_t i = 0; i < folded.size();) {
        const std::size_t end = std::min(folded.find(' ', i), folded.size());
        const std::string word = folded.substr(i, end - i);
        int letters = 0;
        for (const char c : word)
            letters += (c < '0' || c > '9') ? 1 : 0;
        // Every byte that is not a digit counts as a letter. "75011 paris" keeps only "paris",
        // since the postcode has none, and "11e" is left out with one.
        if (letters >= 3)
            words.push_back(word);
        i = end + 1;
    }
    // Pairs looks words up with a binary search, which needs them sorted.
    std::sort(words.begin(), words.end());
    return words;
}

} // namespace

struct TDoubleFinder::TKeys {
    // Tells an entry not yet filled from one whose source happens to equal its card, so the first
    // Update reads every card.
    bool read = false;
    TCard source;
    struct TPhone {
        std::string number; // international form
        std::string text;   // as written
    };
    std::vector<TPhone> phones;
    std::vector<std::string> mails;
    std::string name;    // NameKey, two words at least; empty otherwise
    std::string written; // "Nom Prénom" as written
    bool person = false; // a name or first name
    std::string company;
    std::vector<std::string> town;
};

std::string DoubleLine(const TDouble &pair)
{
    return "Fiches " + std::to_string(pair.first) + " et " + std::to_string(pair.second) + " : " +
        pair.reason;
}

TDoubleFinder::TDoubleFinder(TTextFold fold)
    : m_fold(std::move(fold))
    , m_keys(CardCount)
{ }

// TKeys is complete only in this file, and destroying the vector of them needs that.
TDoubleFinder::~TDoubleFinder() = default;

void TDoubleFinder::Update(const TCardTable &table)
{
    for (int n = 1; n <= CardCount; ++n) {
        TKeys &keys = m_keys[static_cast<std::size_t>(n - 1)];
        const TCard &card = table.card(n);
        // The whole record is compared, so a change to any field rereads all the keys of that
        // card.
        if (keys.read && std::memcmp(keys.source.bytes.data(), card.bytes.data(), CardSize) == 0)
            continue;
        // Starting from a blank entry keeps the old card's numbers and mails from staying beside
        // the new ones. A card that has become empty ends here with no keys, but is marked read.
        keys = TKeys();
        keys.read = true;
        keys.source = card;
        if (IsCardEmpty(card))
            continue;
        for (const TCardField f : PhoneFields) {
            const std::string_view text = FieldText(card, f);
            if (text.empty())
                continue;
            // Text that does not read as a number gives no key, so two cards sharing it are not
            // paired by it.
            if (const std::optional<TPhoneNumber> phone = ReadPhoneNumber(text))
                keys.phones.push_back({phone->international, Trimmed(text)});
        }
        for (const TCardField f : MailFields) {
            std::string mail = MailKey(FieldText(card, f));
            if (!mail.empty())
                keys.mails.push_back(std::move(mail));
        }
        const std::string_view nom = FieldText(card, cfNom);
        const std::string_view prenom = FieldText(card, cfPrenom);
        keys.name = NameKey(m_fold, nom, prenom);
        // Set before one-word names are cleared below: a card with only a surname is still a
        // person, but that surname alone must not pair it with its namesakes.
        keys.person = !keys.name.empty();
        if (keys.name.find(' ') == std::string::npos)
            keys.name.clear();
        // The outer trim removes the joining blank when either part is missing.
        keys.written = Trimmed(Trimmed(nom) + " " + Trimmed(prenom));
        keys.company = FoldForMatching(m_fold, FieldText(card, cfDesignation));
        keys.town = TownWords(FoldForMatching(m_fold, FieldText(card, cfVillePays)));
    }
}

bool TDoubleFinder::Hidden(const TCardTable &table, int first, int second) const
{
    if (m_hidden.empty())
        return false;
    // The key is the bytes of both cards, the smaller first, so neither the card numbers nor the
    // order of the arguments matter. Editing either card changes the key and the pair shows again.
    // Hide must build its key in exactly the same way.
    std::string a(reinterpret_cast<const char *>(table.card(first).bytes.data()), CardSize);
    std::string b(reinterpret_cast<const char *>(table.card(second).bytes.data()), CardSize);
    if (b < a)
        std::swap(a, b);
    return m_hidden.count(a + b) > 0;
}

void TDoubleFinder::Hide(const TCardTable &table, int first, int second)
{
    std::string a(reinterpret_cast<const char *>(table.card(first).bytes.data()), CardSize);
    std::string b(reinterpret_cast<const char *>(table.card(second).bytes.data()), CardSize);
    if (b < a)
        std::swap(a, b);
    m_hidden.insert(a + b);
}

// With among null every pair is a candidate; otherwise it is indexed by card number, with entry 0
// unused, and only pairs with exactly one listed card count.
std::vector<TDouble> TDoubleFinder::Pairs(const TCardTable &table, const std::vector<bool> *among)
{
    Update(table);
    // The cards of each key; a pair is looked at once, whatever it shares.
    std::unordered_map<std::string, std::vector<int>> cardsOf;
    cardsOf.reserve(4 * CardCount);
    for (int n = 1; n <= CardCount; ++n) {
        const TKeys &keys = m_keys[static_cast<std::size_t>(n - 1)];
        // The prefix letter keeps the kinds of key apart in the one map. A designation is no key
        // by itself: it is only weighed once something else has brought two cards together.
        for (const TKeys::TPhone &phone : keys.phones)
            cardsOf["t" + phone.number].push_back(n);
        for (const std::string &mail : keys.mails)
            cardsOf["m" + mail].push_back(n);
        if (!keys.name.empty())
            cardsOf["n" + keys.name].push_back(n);
    }
    std::unordered_set<int> seen;
    std::vector<TDouble> found;
    // Whether a shared number is a mobile, asked once per number.
    std::unordered_map<std::string, bool> mobiles;
    const auto mobile = [&mobiles](const std::string &number) {
        const auto known = mobiles.find(number);
        if (known != mobiles.end())
            return known->second;
        return mobiles[number] = IsMobile(TPhoneNumber{number, {}});
    };
    for (const auto &[key, cards] : cardsOf) {
        // The limit applies to one key at a time: two cards in a large group are still compared if
        // they share a smaller key, and then all they have in common is weighed.
        if (cards.size() < 2 || cards.size() > MaxCardsPerKey)
            continue;
        for (std::size_t i = 0; i < cards.size(); ++i) {
            for (std::size_t j = i + 1; j < cards.size(); ++j) {
                const int a = cards[i];
                const int b = cards[j];
                // A card holding one number in two slots is listed twice under it, hence the test
                // for a == b. Lists are filled in ascending card order, so a pair has one code
                // whichever key brings it: cards 12 and 45 give 12045. Numbers stay below 1000, so
                // codes cannot collide.
                if (a == b || !seen.insert(a * 1000 + b).second)
                    continue;
                if (among && (*among)[static_cast<std::size_t>(a)] == (*among)[static_cast<std::size_t>(b)])
                    continue;
                const TKeys &ka = m_keys[static_cast<std::size_t>(a - 1)];
                const TKeys &kb = m_keys[static_cast<std::size_t>(b - 1)];
                std::vector<std::pair<int, std::string>> reasons;
                bool companyPhone = false;
                for (const TKeys::TPhone &pa : ka.phones) {
                    const auto same =
                        std::find_if(kb.phones.begin(), kb.phones.end(),
                                     [&](const TKeys::TPhone &pb) { return pb.number == pa.number; });
                    if (same == kb.phones.end())
                        continue;
                    if (mobile(pa.number)) {
                        reasons.push_back({MobileStrength, "même téléphone (" + pa.text + ")"});
                        break;
                    }
                    // A landline is a household's or a company's: it makes a
                    // double only for one company and no two people.
                    if (!companyPhone && !ka.company.empty() && ka.company == kb.company &&
                        !(ka.person && kb.person && ka.name != kb.name)) {
                        reasons.push_back(
                            {CompanyStrength, "même désignation et même téléphone (" + pa.text + ")"});
                        companyPhone = true;
                    }
                }
                for (const std::string &mail : ka.mails) {
                    if (std::find(kb.mails.begin(), kb.mails.end(), mail) != kb.mails.end()) {
                        reasons.push_back({MailStrength, "même mail"});
                        break;
                    }
                }
                // An empty name means no usable key, so two such cards must not count as having
                // the same name.
                if (!ka.name.empty() && ka.name == kb.name) {
                    // Homonyms: two towns without a word in common.
                    bool towns = ka.town.empty() || kb.town.empty();
                    // A town that is blank or has no usable word contradicts nothing, so it lets
                    // the name decide; otherwise one shared word is enough.
                    for (const std::string &word : ka.town)
                        towns = towns || std::binary_search(kb.town.begin(), kb.town.end(), word);
                    // The keys agree here, but the spelling may not: the weaker reason shows both
                    // so that the user can judge.
                    if (towns && ka.written == kb.written)
                        reasons.push_back({SameNameStrength, "même nom et prénom"});
                    else if (towns)
                        reasons.push_back({CloseNameStrength,
                                           "nom et prénom proches (" + ka.written + ", " + kb.written + ")"});
                }
                // Hidden copies both records, so it is asked only for pairs that have a reason.
                if (reasons.empty() || Hidden(table, a, b))
                    continue;
                std::stable_sort(reasons.begin(), reasons.end(),
                                 [](const auto &x, const auto &y) { return x.first > y.first; });
                TDouble pair{std::min(a, b), std::max(a, b), 0, {}};
                for (const auto &[strength, text] : reasons) {
                    // A shared mobile and a shared mail give 90 + 80 = 170, with the telephone
                    // named first in the text.
                    pair.strength += strength;
                    pair.reason += (pair.reason.empty() ? "" : ", ") + text;
                }
                found.push_back(std::move(pair));
            }
        }
    }
    // The map yields its keys in no fixed order; breaking ties by both card numbers makes the list
    // the same each time.
    std::sort(found.begin(), found.end(), [](const TDouble &x, const TDouble &y) {
        if (x.strength != y.strength)
            return x.strength > y.strength;
        return x.first != y.first ? x.first < y.first : x.second < y.second;
    });
    return found;
}

std::vector<TDouble> TDoubleFinder::Find(const TCardTable &table) { return Pairs(table, nullptr); }

int TDoubleFinder::CountLookAlikes(const TCardTable &table, const std::vector<int> &cards)
{
    std::vector<bool> among(CardCount + 1, false);
    for (const int n : cards) {
        // Numbers out of range are ignored, and a number listed twice counts once.
        if (n >= 1 && n <= CardCount)
            among[static_cast<std::size_t>(n)] = true;
    }
    // A set, because one listed card may resemble several others: with only 10 listed, the pairs
    // 3-10 and 10-20 count as one card.
    std::set<int> alike;
    for (const TDouble &pair : Pairs(table, &among))
        alike.insert(among[static_cast<std::size_t>(pair.first)] ? pair.first : pair.second);
    return static_cast<int>(alike.size());
}

// --- The merge ---------------------------------------------------------------

namespace {

// Whether a telephone number or a mail address is on the card already, in
// any slot of its kind ("+33 6 12 34 56 78" in Tel2 is the "06 12 34 56 78"
// of Tel1).
bool SlotsHold(const TCard &card, TCardField f, std::string_view text)
{
    const bool phone = f >= cfTel1 && f <= cfTel4;
    const bool mail = f == cfMail1 || f == cfMail2;
    if (!phone && !mail)
        return false;
    const std::optional<TPhoneNumber> number = phone ? ReadPhoneNumber(text) : std::nullopt;
    const std::string key = mail ? MailKey(text) : std::string();
    for (const TCardField slot : AllFields) {
        const std::string_view held = FieldText(card, slot);
        if (held.empty())
            continue;
        if (phone && slot >= cfTel1 && slot <= cfTel4) {
            const std::optional<TPhoneNumber> other = ReadPhoneNumber(held);
            // When either side does not read as a number, the trimmed texts are compared instead.
            if (number && other ? number->international == other->international
                                : Trimmed(held) == Trimmed(text))
                return true;
        }
        if (mail && (slot == cfMail1 || slot == cfMail2) &&
            (key.empty() ? Trimmed(held) == Trimmed(text) : MailKey(held) == key))
            return true;
    }
    return false;
}

} // namespace

TMergeChoice DefaultMergeChoice(const TCard &first, const TCard &second)
{
    TMergeChoice choice;
    for (const TCardField f : AllFields) {
        const std::string other = Trimmed(FieldText(second, f));
        // If the first card has a number in Tel1 and the second has it in Tel2, the first's empty
        // Tel2 is chosen, so the number is not doubled.
        choice.fromSecond[FieldIndex(f)] =
            Trimmed(FieldText(first, f)).empty() && !other.empty() && !SlotsHold(first, f, other);
        choice.keepOther[FieldIndex(f)] = true;
    }
    return choice;
}

bool SameValue(const TTextFold &fold, TCardField f, std::string_view a, std::string_view b)
{
    if (f >= cfTel1 && f <= cfTel4) {
        const std::optional<TPhoneNumber> pa = ReadPhoneNumber(a);
        const std::optional<TPhoneNumber> pb = ReadPhoneNumber(b);
        // If only one of them reads as a number, the comparison falls through to the folded text.
        if (pa && pb)
            return pa->international == pb->international;
    }
    if (f == cfMail1 || f == cfMail2) {
        const std::string ma = MailKey(a);
        // Once a has a mail key, the keys alone decide: a text b without one is different.
        if (!ma.empty())
            return ma == MailKey(b);
    }
    return FoldForMatching(fold, a) == FoldForMatching(fold, b);
}

TMerge MergeCards(const TTextFold &fold, const TCard &first, const TCard &second, const TMergeChoice &choice)
{
    TMerge merge;
    // All chosen values go in before any leftover is placed. In a single pass, a leftover could
    // take a slot whose own chosen value comes later and overwrites it.
    for (const TCardField f : AllFields) {
        const TCard &from = choice.fromSecond[FieldIndex(f)] ? second : first;
        SetCardField(merge.card, f, FieldText(from, f));
    }
    // Whether the result holds the value already, in its field or a slot
    // of the same kind.
    const auto holds = [&](TCardField f, std::string_view text) {
        // This looks at the result as it stands, leftovers already placed included, so a number
        // left over from two slots is added only once.
        if (f >= cfTel1 && f <= cfTel4) {
            for (const TCardField slot : PhoneFields) {
                if (!FieldText(merge.card, slot).empty() &&
                    SameValue(fold, slot, FieldText(merge.card, slot), text))
                    return true;
            }
            return false;
        }
        if (f == cfMail1 || f == cfMail2) {
            for (const TCardField slot : MailFields) {
                if (!FieldText(merge.card, slot).empty() &&
                    SameValue(fold, slot, FieldText(merge.card, slot), text))
                    return true;
            }
            return false;
        }
        return SameValue(fold, f, FieldText(merge.card, f), text);
    };
    for (const TCardField f : AllFields) {
        const TCard &other = choice.fromSecond[FieldIndex(f)] ? first : second;
        const std::string text = Trimmed(FieldText(other, f));
        // Blank or already present values are passed over silently; they appear in neither dropped
        // nor unplaced.
        if (text.empty() || holds(f, text))
            continue;
        if (!choice.keepOther[FieldIndex(f)]) {
            merge.dropped.push_back({f, text});
            continue;
        }
        bool placed = false;
        // Generic because the telephone and mail slot lists are arrays of different sizes.
        const auto place = [&](const auto &slots) {
            for (const TCardField slot : slots) {
                // Capacity is in bytes, and a value too long for a slot is not cut: the next slot
                // is tried, then the Commentaire.
                if (Trimmed(FieldText(merge.card, slot)).empty() &&
                    static_cast<int>(text.size()) <= FieldCapacity(slot)) {
                    SetCardField(merge.card, slot, text);
                    return true;
                }
            }
            return false;
        };
        if (f >= cfTel1 && f <= cfTel4)
            placed = place(PhoneFields);
        else if (f == cfMail1 || f == cfMail2)
            placed = place(MailFields);
        if (!placed) {
            const std::string comment(FieldText(merge.card, cfCommentaire));
            // "ami" and "Lyon" become "ami ; Lyon", 10 bytes. When the joined text does not fit,
            // the Commentaire stays as it was, and a later, shorter value may still go in.
            const std::string joined = Trimmed(comment).empty() ? text : comment + " ; " + text;
            if (static_cast<int>(joined.size()) <= FieldCapacity(cfCommentaire)) {
                SetCardField(merge.card, cfCommentaire, joined);
                placed = true;
            }
        }
        // The caller must look at unplaced before giving up the source cards: these values are not
        // in the result.
        if (!placed)
            merge.unplaced.push_back({f, text});
    }
    return merge;
}

} // namespace cardstore

#include "directoryorder.h"

#include "platform.h"

#include <algorithm>

namespace cardstore {

namespace {

// What a card sorts by, in turn.
struct TSortKey {
    // The keys own no text: what they view must outlive the sort.
    std::string_view name;
    std::string_view firstName;
    std::string_view designation;
};

TSortKey SortKey(const TCard &card)
{
    const std::string_view nom = FieldText(card, cfNom);
    const std::string_view prenom = FieldText(card, cfPrenom);
    const std::string_view designation = FieldText(card, cfDesignation);
    // A card files under what heads its block on paper: the Nom, or without
    // one the Prenom ("Zoé" among the Z, not before "Abel"), or without
    // either the designation (a shop, a service).
    if (!nom.empty())
        return {nom, prenom, designation};
    return {prenom.empty() ? designation : prenom, {}, designation};
}

} // namespace

std::vector<int> DirectoryOrder(const TCardTable &table, const TTextOrder &compare)
{
    std::vector<int> order;
    // Indexed by card number, which starts at 1, so slot 0 stays unused.
    std::vector<TSortKey> keys(static_cast<std::size_t>(CardCount) + 1);
    for (int n = 1; n <= CardCount; ++n) {
        if (IsCardEmpty(table.card(n)))
            continue;
        order.push_back(n);
        keys[static_cast<std::size_t>(n)] = SortKey(table.card(n));
    }
    // The numbers went in ascending, and only a stable sort keeps them so where all three
    // comparisons give 0.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const TSortKey &ka = keys[static_cast<std::size_t>(a)];
        const TSortKey &kb = keys[static_cast<std::size_t>(b)];
        int c = compare(ka.name, kb.name);
        if (c == 0)
            c = compare(ka.firstName, kb.firstName);
        if (c == 0)
            c = compare(ka.designation, kb.designation);
        return c < 0;
    });
    return order;
}

TFileResult WriteExportFile(std::string_view bytes, const std::string &path)
{
    return platform::SaveFile(path, bytes);
}

} // namespace cardstore

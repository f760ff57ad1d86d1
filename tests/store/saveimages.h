// The two tables that the save-loop helper writes in turn and that the
// crash test expects to find on disk: the former image and the new one.
#pragma once

#include "card.h"

#include <memory>
#include <random>
#include <string>

namespace saveimages {

// 0: cards filled with text, as a user's file; 1: every byte drawn at
// random, damaged length bytes included. They differ in nearly every card.
inline std::unique_ptr<cardstore::TCardTable> Image(int which)
{
    auto table = std::make_unique<cardstore::TCardTable>();
    if (which == 0) {
        for (int n = 1; n <= cardstore::CardCount; ++n)
            for (int f = 1; f <= cardstore::FieldCount; ++f)
                cardstore::SetCardField(table->card(n), cardstore::TCardField(f),
                                        "ancienne fiche " + std::to_string(n) + " champ " +
                                            std::to_string(f));
    } else {
        std::mt19937 random(20240611);
        for (std::size_t i = 0; i < cardstore::TableSize; ++i)
            table->data()[i] = static_cast<std::uint8_t>(random());
    }
    return table;
}

} // namespace saveimages

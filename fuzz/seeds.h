// The fuzzer's seed inputs. The small ones are kept in fuzz/corpus; the
// large ones, whole data files of 442,557 bytes and more, are made from
// here when the fuzzer or the replay runs, rather than kept in the
// repository.
#pragma once

#include "card.h"
#include "script.h"

#include <memory>
#include <string>
#include <vector>

namespace fuzzseeds {

// Builds inputs as named byte strings of two kinds, because the target reads an input first as a
// data file and then as a script: raw images copied from cards or tables, and scripts written with
// TWriter. A script appended to a whole image starts exactly at byte TableSize, where the target
// looks for it; a script alone is shorter than the table and is read from its first byte.
struct TSeed {
    std::string name;
    std::string bytes;
    bool small; // kept in fuzz/corpus
};

// One step of each kind, with texts that reach past a field, cut a
// character, bring ';' and card numbers just outside the table.
inline std::string EveryStep(const std::string &oddText)
{
    using namespace fuzzscript;
    TWriter w;
    w.Step(SetField).Card(1).Field(4).Text("Dupont");
    w.Step(SetField).Card(1).Field(5).Text("Jean");
    w.Step(SetField).Card(2).Field(1).Text(std::string(51, 'x'));
    w.Step(SetField).Card(999).Field(13).Text("éééééééééééééééé");
    w.Step(SetField).Card(500).Field(6).Text("Rue des Lilas; 2e étage");
    w.Step(SetField).Card(7).Field(8).Text(oddText);
    w.Step(SetField).Card(0).Field(1).Text("outside");
    // Card 1000 is stored as 1001, bytes E9 03, and read back as 1001 % 1003 - 1 = 1000. The
    // target reads all the arguments before it skips the step, so the next step still starts at
    // the right byte.
    w.Step(SetField).Card(1000).Field(14).Text("outside");
    w.Step(Swap).Card(1).Card(999);
    w.Step(OpenGap).Card(1);
    w.Step(CloseGap).Card(999);
    w.Step(Search).Text("DUPONT").Card(0).Byte(3).Card(5).Field(6).Text("Rue");
    // An empty text has to give a hit. The change count of 0 is never reached, as the target
    // counts examined cards from 1.
    w.Step(Search).Text("").Card(999).Byte(0).Card(1).Field(1).Text("");
    w.Step(Search).Text(oddText).Card(1).Byte(1).Card(2).Field(1).Text(oddText);
    w.Step(CsvToMemory);
    w.Step(ExportToFolder);
    w.Step(ListLine).Card(2);
    w.Step(Count);
    // 20 digits: the target expects (20 - 1) / 2 = 9 spaces among them, 29 characters in all, and
    // no plus sign.
    w.Step(GroupDigits).Text("+33 1 23 45 67 89 01 23 45 67 8");
    w.Step(CaseMappings).Text("Rue de l'église " + oddText);
    w.Step(SaveAndLoad);
    w.Step(Contains).Text("Pharmacie du Centre").Text("centre");
    w.Step(ReadFields).Card(7);
    w.Step(ToAnsi).Text("Café crème, œuvre, 字 " + oddText);
    w.Step(DateText).Byte(6).Text("03/01/2024");
    w.Step(Empty).Card(1);
    w.Step(EmptyAll);
    return w.Bytes();
}

inline std::string InvalidUtf8()
{
    // The literals are split so that a hex escape does not swallow the letter after it: "\xC3a"
    // would be one escape. The 19 bytes hold a lead byte without its continuation, a stray
    // continuation, bytes UTF-8 never uses, an overlong form, a surrogate, a value above U+10FFFF
    // and a sequence cut short.
    return std::string("\xC3") +
        "a\x80"
        "b\xFF\xFE"
        "\xC0\xAF"
        "\xED\xA0\x80"
        "\xF4\x90\x80\x80"
        "ab\xE2\x82";
}

inline std::string Image(const cardstore::TCardTable &table)
{
    // The length is given because an image contains zero bytes.
    return std::string(reinterpret_cast<const char *>(table.data()), cardstore::TableSize);
}

// Cards as a user fills them, every tenth card, the rest empty.
inline std::string ValidImage()
{
    auto table = std::make_unique<cardstore::TCardTable>();
    for (int n = 1; n <= cardstore::CardCount; n += 10) {
        const std::string tag = std::to_string(n);
        cardstore::SetCardField(table->card(n), cardstore::cfDesignation, "Pharmacie du Centre " + tag);
        cardstore::SetCardField(table->card(n), cardstore::cfNom, "Müller");
        cardstore::SetCardField(table->card(n), cardstore::cfPrenom, "Élodie");
        cardstore::SetCardField(table->card(n), cardstore::cfRue, "Rue des Lilas");
        cardstore::SetCardField(table->card(n), cardstore::cfTel1, "01 23 45 67 89");
        cardstore::SetCardField(table->card(n), cardstore::cfMail1, "elodie" + tag + "@exemple.fr");
    }
    return Image(*table);
}

// Length bytes within the capacities, texts that are not UTF-8.
inline std::string InvalidUtf8Image()
{
    auto table = std::make_unique<cardstore::TCardTable>();
    for (int n = 1; n <= cardstore::CardCount; n += 3)
        for (int f = 1; f <= cardstore::FieldCount; ++f)
            cardstore::SetCardField(table->card(n), cardstore::TCardField(f), InvalidUtf8() + InvalidUtf8());
    return Image(*table);
}

inline std::vector<TSeed> Seeds()
{
    const std::size_t size = cardstore::TableSize;
    std::string oneCard(cardstore::CardSize, '\0');
    {
        cardstore::TCard card;
        cardstore::SetCardField(card, cardstore::cfNom, "Dupont");
        cardstore::SetCardField(card, cardstore::cfPrenom, "Anne-Sophie");
        cardstore::SetCardField(card, cardstore::cfTel2, "06.12.34.56.78");
        oneCard.assign(reinterpret_cast<const char *>(card.bytes.data()), cardstore::CardSize);
    }
    std::string damagedCard(cardstore::CardSize, 'z');
    // Each length byte claims 255, and the target checks that no text read back exceeds its
    // field's capacity.
    for (int f = 1; f <= cardstore::FieldCount; ++f)
        damagedCard[static_cast<std::size_t>(cardstore::FieldOffset(f))] = '\xFF';

    const std::string valid = ValidImage();
    // Sizes around TableSize matter: "valid" fills the table exactly and must load, while
    // "one-byte-short" must report a failed read. "one-byte" read as a script is a Search whose
    // arguments are all read as zeros past the end.
    return {
        {"empty", "", true},
        {"one-byte", "\x05", true},
        {"one-card", oneCard, true},
        {"one-card-lengths-255", damagedCard, true},
        {"steps", EveryStep("\xC3\xA9\xC3"), true},
        {"steps-invalid-utf8", EveryStep(InvalidUtf8()), true},
        {"valid", valid, false},
        {"valid-then-steps", valid + EveryStep("é"), false},
        {"one-byte-short", valid.substr(0, size - 1), false},
        {"zeros", std::string(size, '\0'), false},
        {"all-ff", std::string(size, '\xFF'), false},
        {"all-ff-then-steps", std::string(size, '\xFF') + EveryStep(InvalidUtf8()), false},
        {"invalid-utf8", InvalidUtf8Image(), false},
    };
}

} // namespace fuzzseeds

// The store's vCard and CSV files for the real readers' tests:
//   vcard_tool export FOLDER   writes Pavix.vcf and Pavix.csv of a sample
//                              table there, and expected.jsonl: one line per
//                              card, its number and its 13 fields
//   vcard_tool spreadsheet FOLDER  writes Pavix.csv and Pavix.xlsx of the
//                              sample with the fields spreadsheets misread
//                              put in its first cards, and expected.jsonl
//   vcard_tool read FILE       reads a vCard file as the import does and
//                              prints one line per contact: its 13 fields
//   vcard_tool csvrows FILE    reads a CSV file as the import does and prints
//                              its encoding and separator, then one line per
//                              row: its cells
// Fields are written as JSON arrays of strings (UTF-8).

#include "csvread.h"
#include "export.h"
#include "vcard.h"
#include "vcardread.h"
#include "xlsxexport.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <random>
#include <string>

using namespace cardstore;

namespace {

// Draws as unsigned, the same on every machine.
class TDraw {
public:
    explicit TDraw(unsigned seed)
        : m_engine(seed)
    { }
    unsigned operator()() { return static_cast<unsigned>(m_engine()); }

private:
    std::mt19937 m_engine;
};

std::string Json(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

template<typename TFieldOf>
std::string FieldsJson(TFieldOf fieldOf)
{
    std::string line = "[";
    for (TCardField f : AllFields) {
        if (f != cfDesignation)
            line += ",";
        line += Json(fieldOf(f));
    }
    return line + "]";
}

// Texts that the ANSI code page holds whole (so that the CSV reads back as
// typed), with the signs that vCard escapes and CSV quotes.
std::string Text(TDraw &draw, std::size_t capacity)
{
    static const char *const pieces[] = {"a", "b", "Z",  " ",  "é", "è", "ç", "€",
                                         ",", ";", "\"", "\\", ":", "-", "ô"};
    const std::size_t size = 1 + draw() % capacity;
    std::string text;
    for (;;) {
        const std::string piece = pieces[draw() % std::size(pieces)];
        if (text.size() + piece.size() > size)
            break;
        text += piece;
    }
    return text.empty() ? "x" : text;
}

std::string Number(TDraw &draw)
{
    static const char *const shapes[] = {"06 %02u %02u %02u %02u",    "07.%02u.%02u.%02u.%02u",
                                         "+33 6 %02u %02u %02u %02u", "0033 7%02u%02u%02u%02u",
                                         "01 %02u %02u %02u %02u",    "+44 20 %02u%02u %02u%02u"};
    char number[32];
    std::snprintf(number, sizeof number, shapes[draw() % std::size(shapes)], unsigned(draw() % 100),
                  unsigned(draw() % 100), unsigned(draw() % 100), unsigned(draw() % 100));
    return number;
}

void FillSample(TCardTable &table)
{
    TDraw draw(30);
    for (int n = 1; n <= CardCount; n += 1 + static_cast<int>(draw() % 3)) {
        TCard &card = table.card(n);
        const unsigned kind = draw() % 4; // a person, a firm, both, a number alone
        if (kind != 1 && kind != 3) {
            SetCardField(card, cfNom, Text(draw, 30));
            SetCardField(card, cfPrenom, Text(draw, 30));
        }
        if (kind == 1 || kind == 2)
            SetCardField(card, cfDesignation, Text(draw, 50));
        if (kind != 3) {
            SetCardField(card, cfRue, Text(draw, 50));
            SetCardField(card, cfVillePays, Text(draw, 50));
            SetCardField(card, cfCommentaire, Text(draw, 50));
            SetCardField(card, cfCategorie, Text(draw, 30));
            const unsigned mails = draw() % 3;
            for (unsigned i = 0; i < mails; ++i)
                SetCardField(card, i == 0 ? cfMail1 : cfMail2,
                             "m" + std::to_string(n) + "." + std::to_string(i) + "@exemple.fr");
        }
        const unsigned numbers = 1 + draw() % 4;
        const TCardField tels[] = {cfTel1, cfTel2, cfTel3, cfTel4};
        for (unsigned i = 0; i < numbers; ++i)
            SetCardField(card, tels[i], Number(draw));
    }
}

// Plain cards (letters and digits only: abook 0.6.1 dies on an escaped
// semicolon) of a person, a firm, both or a number alone, each with a fixed
// number and a mobile in either order, or one of them.
void FillTelephones(TCardTable &table)
{
    TDraw draw(42);
    const TCardField tels[] = {cfTel1, cfTel2, cfTel3, cfTel4};
    for (int n = 1; n <= 200; ++n) {
        TCard &card = table.card(n);
        const unsigned kind = static_cast<unsigned>(n) % 4;
        if (kind == 0 || kind == 2)
            SetCardField(card, cfNom, "Nom" + std::to_string(n));
        if (kind == 2 && n % 8 == 2)
            SetCardField(card, cfPrenom, "Prenom" + std::to_string(n));
        if (kind == 1 || kind == 2)
            SetCardField(card, cfDesignation, "Societe " + std::to_string(n));
        const std::string fixed = n % 3 == 0 ? "+44 20 7946 " + std::to_string(1000 + n)
                                             : "02 38 11 " + std::to_string(10 + n % 90) + " 33";
        const std::string mobile = n % 2 ? "06 12 34 " + std::to_string(10 + n % 90) + " 78"
                                         : "+33 7 12 34 56 " + std::to_string(10 + n % 90);
        const unsigned shape = draw() % 4; // fixed then mobile, mobile then fixed, fixed, mobile
        const TCardField first = tels[draw() % 3];
        const TCardField second = static_cast<TCardField>(first + 1);
        if (shape == 0 || shape == 2)
            SetCardField(card, first, fixed);
        if (shape == 1 || shape == 3)
            SetCardField(card, first, mobile);
        if (shape == 0)
            SetCardField(card, second, mobile);
        if (shape == 1)
            SetCardField(card, second, fixed);
    }
}

// What a spreadsheet turns into a number, a date or a formula unless told
// that it is text, one kind per card, in the sample's first cards.
void PutMisreadFields(TCardTable &table)
{
    const char *const cards[][FieldCount] = {
        {"=1+1", "=HYPERLINK(\"http://x.fr\";\"ici\")", "+33", "00", "0612345678", "1/2", "75011 Paris",
         "0612345678", "+33612345678", "00 33 6 12", "-12", "@moi", "-"},
        {"0001", "1e5", "3,14", "12/03/2025", "TRUE", "VRAI", "01 23 45 67 89", "+33 6 12 34 56 78",
         "06.12.34.56.78", "(0)1 23", "1-2", "=A1", "+x"},
        {"'=1", "''", "'", "_x0041_", "a\tb", "  blancs  ", "=\"guillemet\"", "1;2", "\"\"", "12:30", "50%",
         "€ 5", "x@y.fr"},
    };
    for (std::size_t i = 0; i < std::size(cards); ++i) {
        TCard &card = table.card(static_cast<int>(i) + 1);
        for (TCardField f : AllFields)
            SetCardField(card, f, cards[i][FieldIndex(f)]);
    }
}

// One line per card: its number and its 13 fields.
bool WriteExpected(const TCardTable &table, const std::string &folder)
{
    std::ofstream expected(folder + "/expected.jsonl", std::ios::binary);
    for (int n = 1; n <= CardCount; ++n)
        expected << "[" << n << "," << FieldsJson([&](TCardField f) { return FieldText(table.card(n), f); })
                 << "]\n";
    return expected.good();
}

} // namespace

int main(int argc, char **argv)
{
    const std::string command = argc == 3 ? argv[1] : "";
    if (command == "export") {
        const std::string folder = argv[2];
        auto table = std::make_unique<TCardTable>();
        FillSample(*table);
        if (!ExportVCard(*table, folder + "/Pavix.vcf") || !ExportCsv(*table, folder + "/Pavix.csv"))
            return 1;
        return WriteExpected(*table, folder) ? 0 : 1;
    }
    if (command == "telephones") {
        const std::string folder = argv[2];
        auto table = std::make_unique<TCardTable>();
        FillTelephones(*table);
        if (!ExportVCard(*table, folder + "/Pavix.vcf"))
            return 1;
        return WriteExpected(*table, folder) ? 0 : 1;
    }
    if (command == "spreadsheet") {
        const std::string folder = argv[2];
        auto table = std::make_unique<TCardTable>();
        FillSample(*table);
        PutMisreadFields(*table);
        if (!ExportCsv(*table, folder + "/Pavix.csv") || !ExportXlsx(*table, folder + "/Pavix.xlsx"))
            return 1;
        return WriteExpected(*table, folder) ? 0 : 1;
    }
    if (command == "read") {
        const TVCardFileScan read = ReadVCardFile(argv[2], [](const TContact &contact) {
            std::cout << FieldsJson([&](TCardField f) { return std::string_view(contact.field(f)); }) << "\n";
        });
        return read.fault == ffNone ? 0 : 1;
    }
    if (command == "csvrows") {
        std::ifstream in(argv[2], std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const TCsvDialect dialect = SniffCsv(bytes);
        std::cout << "[" << Json(EncodingName(dialect.encoding)) << ","
                  << Json(std::string(1, dialect.separator)) << "]\n";
        ReadCsv(bytes, [](TCsvRow &row) {
            std::string line = "[";
            for (std::size_t i = 0; i < row.size(); ++i)
                line += (i > 0 ? "," : "") + Json(row[i]);
            std::cout << line << "]\n";
        });
        return in.good() || in.eof() ? 0 : 1;
    }
    std::fprintf(
        stderr,
        "usage: %s export FOLDER | telephones FOLDER | spreadsheet FOLDER | read FILE | csvrows FILE\n",
        argv[0]);
    return 2;
}

/*
 * Turns the outcome of an export into the lines of a message box. Each builder tests the result
 * itself: when it is true, the first line names the file written and the second stays empty;
 * otherwise the first reports the write error and the second comes from WhyNotWritten. That second
 * line is empty as well when the fault has no sentence.
 */
#include "exportmessages.h"

#include "faultwords.h"

using namespace cardstore;

namespace {

struct TExportWords {
    const char *done;
    const char *writeError;
};

TExportWords WordsOf(TExportFile file)
{
    switch (file) {
    case TExportFile::Csv:
        return {"\n  Données enregistrées dans le fichier \"Pavix.csv\".",
                " Erreur en écriture du fichier \"Pavix.csv\"."};
    case TExportFile::Xlsx:
        return {"\n  Données enregistrées dans le fichier \"Pavix.xlsx\".",
                " Erreur en écriture du fichier \"Pavix.xlsx\"."};
    case TExportFile::VCard:
        return {"\n  Données enregistrées dans le fichier \"Pavix.vcf\".",
                " Erreur en écriture du fichier \"Pavix.vcf\"."};
    case TExportFile::Pdf:
        return {"  Données enregistrées dans le fichier \"Pavix.pdf\".   ",
                " Erreur en écriture du fichier \"Pavix.pdf\"."};
    }
    // Each enumerator returns above, so only a value outside TExportFile arrives here. With no
    // default label, a compiler can warn when a new export has no words yet.
    return {"", ""};
}

} // namespace

TBoxText ExportMessage(TExportFile file, const TFileResult &written)
{
    const TExportWords words = WordsOf(file);
    if (written)
        return {QString::fromUtf8(words.done), {}};
    return {QString::fromUtf8(words.writeError), WhyNotWritten(written.fault)};
}

TBoxText QrImageMessage(int card, const TFileResult &written)
{
    if (written)
        return {QString::fromUtf8("\n  Image enregistrée dans le fichier \"Pavix-fiche-%1.png\".").arg(card),
                {}};
    return {QString::fromUtf8(" Erreur en écriture du fichier \"Pavix-fiche-%1.png\".").arg(card),
            WhyNotWritten(written.fault)};
}

QString QrCardEmptyMessage(int card)
{
    return QString::fromUtf8("  La fiche %1 est vide : elle n'a pas de code QR.   ").arg(card);
}

// Peak memory of reading a large telephone export (a photo in every
// contact): beside reading the same file in the same pieces and doing
// nothing with them, and beside the same reader on a file ten times smaller,
// which shows that the memory does not grow with the file. Each runs in a
// child process of its own, whose peak resident size the system reports at
// its end.
// Then the whole import (reader and placement into an empty table) of a
// file of 1 GB of distinct small contacts, far more than the 999 cards: its
// memory is bounded by the table, below 100 MB whatever the file.
//   bench_vcard_memory [--smoke]   100 MB and 10 MB, the import of 1 GB
//                                  (10 MB and 1 MB, and of 20 MB, with --smoke)

#include "benchdata.h"
#include "cardimport.h"
#include "childpeak.h"
#include "table.h"
#include "vcardread.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

using namespace cardstore;

namespace {

// Contacts as a telephone writes them: vCard 2.1, quoted-printable names, a
// base64 photo of about 100 KB folded at 76 characters.
void WriteExport(const std::string &path, std::size_t size)
{
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return;
    std::string photoLine = " ";
    for (int i = 0; i < 76; ++i)
        photoLine += "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[i % 64];
    photoLine += "\r\n";
    std::size_t written = 0;
    for (int n = 0; written < size; ++n) {
        std::string card =
            "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:S=C3=A9bastien" +
            std::to_string(n) + ";Jean;;;\r\nTEL;CELL;PREF:06 12 34 56 78\r\nEMAIL;HOME:jean" +
            std::to_string(n) + "@exemple.fr\r\nPHOTO;ENCODING=BASE64;JPEG:/9j/4AAQSkZJRgABAQAAAQABAAD\r\n";
        for (int line = 0; line < 1300; ++line)
            card += photoLine;
        card += "\r\nEND:VCARD\r\n";
        std::fwrite(card.data(), 1, card.size(), file);
        written += card.size();
    }
    std::fclose(file);
}

// Small contacts, each one another: the file that made the import keep a
// key for every one (3.68 GB for 1 GB).
void WriteDistinct(const std::string &path, std::size_t size)
{
    childpeak::WriteRows(path, size, "", [](long n) {
        return "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Nom" + std::to_string(n) + ";Prénom;;;\r\nTEL:06 " +
            std::to_string(n) + "\r\nEND:VCARD\r\n";
    });
}

double ReaderPeak(const std::string &path)
{
    return childpeak::PeakOfChild([&] {
        int contacts = 0;
        const TVCardFileScan read = ReadVCardFile(path, [&](const TContact &) { ++contacts; });
        return read.fault == ffNone && read.scan.contacts > 0;
    });
}

// The whole import into an empty table: read, placed, refused (far more new
// contacts than cards), the time it took written to seconds.
double ImportPeak(const std::string &path, double &seconds)
{
    const auto start = std::chrono::steady_clock::now();
    const double peak = childpeak::PeakOfChild([&] {
        auto table = std::make_unique<TCardTable>();
        const TImportReport report =
            ImportContacts(*table,
                           [&](const TContactTake &take, const TReadProgress &progress) {
                               return ReadVCardContacts(path, take, progress);
                           },
                           {});
        return report.outcome == imTooFew && report.newContacts > CardCount;
    });
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return peak;
}

} // namespace

int main(int argc, char **argv)
{
    const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
    const std::size_t size = (smoke ? 10 : 100) * std::size_t{1000000};
    benchdata::TTempFolder folder;
    const std::string path = folder.file("telephone.vcf");
    const std::string smaller = folder.file("smaller.vcf");
    WriteExport(path, size);
    WriteExport(smaller, size / 10);

    const double floor = childpeak::ReadFloor(path, size);
    const double peak = ReaderPeak(path);
    const double smallerPeak = ReaderPeak(smaller);
    if (floor <= 0 || peak <= 0 || smallerPeak <= 0) {
        std::fprintf(stderr, "a child failed\n");
        return 1;
    }
    const std::string name = std::to_string(size / 1000000) + " MB";
    std::printf("%s%s telephone export, a 100 KB photo in every contact.\n\n", smoke ? "Smoke run: " : "",
                name.c_str());
    benchtable::PrintHeader(stdout);
    benchtable::PrintRow(stdout, "ReadVCardFile " + name + ", peak resident memory", peak,
                         "the same reader on a file ten times smaller", smallerPeak,
                         benchtable::TTarget{1.1, 0, true}, "none: the reader as first written");
    benchtable::PrintRow(stdout, "ReadVCardFile " + name + ", peak resident memory", peak,
                         "read() of the same file in 64 KiB pieces", floor, benchtable::TTarget{0, 0, true},
                         "the 64 KiB line, the contact and the piece are the difference");

    // The import, of a file ten times the telephone export's size.
    std::remove(path.c_str());
    std::remove(smaller.c_str());
    const std::size_t importSize = (smoke ? 20 : 1000) * std::size_t{1000000};
    const std::string distinct = folder.file("distinct.vcf");
    WriteDistinct(distinct, importSize);
    double seconds = 0;
    const double importPeak = ImportPeak(distinct, seconds);
    std::remove(distinct.c_str());
    if (importPeak <= 0) {
        std::fprintf(stderr, "the import's child failed\n");
        return 1;
    }
    const std::string importName = std::to_string(importSize / 1000000) + " MB";
    std::printf("\nImport of %s of distinct contacts into an empty table: %.1f s.\n\n", importName.c_str(),
                seconds);
    benchtable::PrintHeader(stdout);
    benchtable::PrintRow(stdout, "Import " + importName + ", peak resident memory", importPeak,
                         "read() of the telephone export in 64 KiB pieces", floor,
                         benchtable::TTarget{0, 100, true},
                         "a key only for one contact more than the empty cards, then 16 MiB of hashes "
                         "to count (was a key for every contact: 3.68 GB for 1 GB)");
    return 0;
}

/*
 * Maps the fault and refusal codes of the card store to fixed French sentences for the second line
 * of a message box. The three lookups draw on one set of UTF-8 literals, and a code without a
 * sentence gives an empty string, so callers can pass any fault on unchecked. Reading and writing
 * have separate lookups because a protected file and a device error are worded differently for
 * each.
 */
#include "faultwords.h"

using namespace cardstore;

namespace {

const char *const DiskFull = "Le disque est plein.";
const char *const WriteProtected = "Le fichier ou son dossier est protégé en écriture.";
const char *const ReadProtected = "Le fichier ou son dossier est protégé en lecture.";
const char *const InUse = "Le fichier est utilisé par un autre programme.";
const char *const DeviceWriteError = "Le disque ou le dossier réseau a signalé une erreur d'écriture.";
const char *const DeviceReadError = "Le disque ou le dossier réseau a signalé une erreur de lecture.";
const char *const ForeignLink = "Le nom est un lien créé par un autre utilisateur : Pavix ne le suit pas.";
const char *const NotAFile = "Le fichier est introuvable ou n'est pas un fichier.";
const char *const TooShort = "Le fichier est incomplet : seules les fiches qu'il contient ont été lues.";

// Unlike the sentences above, these two carry their blanks at both ends in the text itself.
const char *const NotOpened = "  Pavix.dat n'a pas pu être ouvert : il n'est pas remplacé.   ";
const char *const ReadPartly = "  Pavix.dat n'a pas pu être lu en entier : il n'est pas remplacé.   ";

// One of the sentences above, as the box shows it.
QString Sentence(const char *text) { return QString::fromUtf8(text); }

} // namespace

QString WhyNotWritten(TFileFault fault)
{
    switch (fault) {
    case ffDiskFull: return Sentence(DiskFull);
    case ffProtected: return Sentence(WriteProtected);
    case ffInUse: return Sentence(InUse);
    case ffNotAFile: return Sentence(NotAFile);
    case ffDeviceError: return Sentence(DeviceWriteError);
    case ffForeignLink: return Sentence(ForeignLink);
    case ffNone:
    case ffTooShort:
    // ffTooShort has words only in WhyNotRead, so here it gives the same empty line as an unknown
    // fault.
    case ffUnknown: break;
    }
    return QString();
}

QString WhyNotRead(TFileFault fault)
{
    switch (fault) {
    case ffProtected: return Sentence(ReadProtected);
    case ffInUse: return Sentence(InUse);
    case ffNotAFile: return Sentence(NotAFile);
    case ffTooShort: return Sentence(TooShort);
    case ffDeviceError: return Sentence(DeviceReadError);
    case ffForeignLink: return Sentence(ForeignLink);
    // The reverse of WhyNotWritten: a full disk explains a failed write, so a read has no sentence
    // for it.
    case ffDiskFull:
    case ffNone:
    case ffUnknown: break;
    }
    return QString();
}

QString WhyRefused(TSaveRefusal refusal)
{
    switch (refusal) {
    case srNotOpened: return Sentence(NotOpened);
    case srReadPartly: return Sentence(ReadPartly);
    case srNone: break;
    }
    return QString();
}

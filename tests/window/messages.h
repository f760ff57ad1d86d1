/*
 * Holds the expected French wording of the message boxes as shared string constants, for tests to
 * compare with what TBoxAnswerer records in texts() and informativeTexts(). Questions, results and
 * errors are whole box texts, while the reasons further down stand apart because a box carries
 * them as a separate second line. QString equality neither trims nor folds blanks, so padding
 * counts as much as letters. Being inline, the constants can be included from several test sources
 * without duplicate definitions.
 */
#pragma once

// What the program's message boxes say, written out here once and never
// taken from the program, so that a changed blank or letter in the program
// shows as a failure. The blanks and line breaks are the program's own.

#include <QString>

inline const QString AskCreate = QStringLiteral("   Création de la base de donnée ?   ");
inline const QString AskClear = QStringLiteral("   Effacer la fiche ?   ");
// Shares its first line with AskReplace, so only a comparison of the whole text tells the two
// questions apart.
inline const QString AskDelete = QStringLiteral("  La fiche n'est pas vide.\n  Supprimer la fiche ?   ");
inline const QString AskReplace = QStringLiteral("  La fiche n'est pas vide.\n  Remplacer tout de même ?   ");
inline const QString AskSaveBeforeQuit =
    QStringLiteral("  Les fiches ont été modifiées.\n  Enregistrer avant de quitter ?   ");
inline const QString LastLineNotEmpty = QStringLiteral(" La dernière ligne doit être vide ! ");
inline const QString ReadError = QStringLiteral(" Erreur en lecture du fichier Data.");
inline const QString WriteError = QStringLiteral(" Erreur en écriture du fichier Data.");
// The leading line break and the escaped quotes belong to the text, as in the CSV, vCard and XLSX
// results.
inline const QString ExportDone = QStringLiteral("\n  Données enregistrées dans le fichier \"Pavix.csv\".");
inline const QString ExportError = QStringLiteral(" Erreur en écriture du fichier \"Pavix.csv\".");
inline const QString VCardDone = QStringLiteral("\n  Données enregistrées dans le fichier \"Pavix.vcf\".");
inline const QString VCardError = QStringLiteral(" Erreur en écriture du fichier \"Pavix.vcf\".");
inline const QString XlsxDone = QStringLiteral("\n  Données enregistrées dans le fichier \"Pavix.xlsx\".");
inline const QString XlsxError = QStringLiteral(" Erreur en écriture du fichier \"Pavix.xlsx\".");
// Unlike the other export results, this one has no leading line break and ends in three blanks, so
// it can't be built from their pattern.
inline const QString PdfDone = QStringLiteral("  Données enregistrées dans le fichier \"Pavix.pdf\".   ");
inline const QString PdfError = QStringLiteral(" Erreur en écriture du fichier \"Pavix.pdf\".");
inline const QString OpenElsewhere =
    QStringLiteral("  Pavix.dat est déjà ouvert dans une autre fenêtre Pavix.\n"
                   "  Les fiches enregistrées par l'une remplaceront celles de l'autre.   ");
// Here three blanks also stand before the line break, not just at the end.
inline const QString SaveBusy =
    QStringLiteral("  Pavix.dat est en cours d'enregistrement par une autre fenêtre.   \n"
                   "  Réessayer l'enregistrement ?   ");
// Adjacent literals are joined with nothing between them: the blank after "fiches" keeps the words
// apart, and only \n breaks the line.
inline const QString NoSaveLock =
    QStringLiteral("  Pavix.dat ne peut pas être verrouillé pendant les enregistrements.\n"
                   "  Deux fenêtres Pavix ouvertes sur ce fichier pourraient remplacer les fiches "
                   "l'une de l'autre.   ");
inline const QString SavedWithoutBackup = QStringLiteral("  Les fiches sont enregistrées dans Pavix.dat.   ");
// Has no padding, and its "leur" refers to the cards named in SavedWithoutBackup, so it reads on
// from that text.
inline const QString BackupDropped =
    QStringLiteral("Le disque est plein : la copie de sauvegarde Pavix.bak a été supprimée pour leur faire "
                   "de la place.");
inline const QString AskReplaceFile = QStringLiteral("  Pavix.dat a été modifié en dehors de cette fenêtre.\n"
                                                     "  Le remplacer par les fiches de cette fenêtre ?   ");
inline const QString AskRevertSaved =
    QStringLiteral("  Revenir à la version enregistrée ?\n"
                   "  Les fiches reprendront le contenu de Pavix.dat ; les modifications\n"
                   "  faites depuis la dernière sauvegarde seront retirées.   ");
// Names Pavix.bak where AskRevertSaved names Pavix.dat, so the two show which file a revert would
// load.
inline const QString AskRevertBackup =
    QStringLiteral("  Revenir à la version précédente ?\n"
                   "  Les fiches reprendront le contenu de Pavix.bak, la sauvegarde\n"
                   "  d'avant la dernière.   ");

// The second line of an error box: why the file could not be read or written.
inline const QString WhyDiskFull = QStringLiteral("Le disque est plein.");
// Differs from WhyReadProtected only in its last word, which tells a failed write from a failed
// read.
inline const QString WhyWriteProtected = QStringLiteral("Le fichier ou son dossier est protégé en écriture.");
inline const QString WhyReadProtected = QStringLiteral("Le fichier ou son dossier est protégé en lecture.");
inline const QString WhyInUse = QStringLiteral("Le fichier est utilisé par un autre programme.");
// One wording covers both a missing path and a path that is not a file, so a match does not tell
// which occurred.
inline const QString WhyNotAFile = QStringLiteral("Le fichier est introuvable ou n'est pas un fichier.");
inline const QString WhyTooShort =
    QStringLiteral("Le fichier est incomplet : seules les fiches qu'il contient ont été lues.");
// The second line of a refused save: the table holds none or only part of
// the file's cards.
inline const QString WhyNotOpened =
    QStringLiteral("  Pavix.dat n'a pas pu être ouvert : il n'est pas remplacé.   ");
// Padded on both sides, unlike the error reasons above.
inline const QString WhyReadPartly =
    QStringLiteral("  Pavix.dat n'a pas pu être lu en entier : il n'est pas remplacé.   ");

#pragma once

// "The telephone": a second device that syncs the same address book as
// Pavix, the way a user's telephone does. It is vdirsyncer (Debian's 0.19)
// syncing the server's book into a folder of .vcf files (a vdir), so a test
// can see what a real client gets after Pavix's sync, edit contacts there as
// the telephone's owner would (a photo, a birthday, a number changed, a
// contact deleted) and send them back with another sync.
//
// vdirsyncer writes the folder's files with LF line ends; the server
// (Radicale) keeps its own serialisation of each card (properties sorted,
// parameter names in capitals). Compare content lines (Lines(), LinesNamed())
// against the server's own form (refetch()), not against a client's PUT.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <utility>

class TTelephone {
public:
    struct TAccount {
        QString bookUrl; // the address book's own URL, ending in "/"
        QString user;
        QString password;
        QString caFile; // HTTPS: the certificate to trust (PEM), empty for the system's
    };

    explicit TTelephone(TAccount account);
    ~TTelephone();
    TTelephone(const TTelephone &) = delete;
    TTelephone &operator=(const TTelephone &) = delete;

    // One vdirsyncer sync both ways ("discover" first, the first time).
    // False when vdirsyncer failed or took longer than a minute; output()
    // then says why. A contact changed on both sides since the last sync
    // fails the sync (vdirsyncer's default: it never merges).
    bool sync();
    // The folder and vdirsyncer's status wiped and synced again: the folder
    // then holds exactly the server's own bytes of every contact.
    bool refetch();
    // What the last vdirsyncer run printed (stdout and stderr).
    QString output() const { return m_output; }
    // The contacts vdirsyncer moved in the last sync(): its "Copying
    // (uploading) item X to book_remote" lines and the like, one per action.
    QStringList actions() const;

    QString folder() const;                        // the vdir
    QStringList files() const;                     // the .vcf files' names, sorted
    QByteArray contact(const QString &file) const; // the file's bytes, empty when missing
    void write(const QString &file, const QByteArray &bytes);
    void remove(const QString &file);
    // The first file (in files() order) whose bytes hold text, or empty.
    QString fileWith(const QByteArray &text) const;
    // Every file's content lines, as Lines() gives them.
    QList<QList<QByteArray>> allContacts() const;

private:
    bool run(const QStringList &arguments);

    TAccount m_account;
    std::unique_ptr<QTemporaryDir> m_dir;
    bool m_discovered = false;
    QString m_output;
};

// --- vCard lines, as a telephone edits them ---------------------------------

// The content lines of a vCard: folded lines joined, CR LF and LF alike,
// no line end; empty lines dropped.
QList<QByteArray> Lines(const QByteArray &vcard);
// A property's name: the line up to ";" or ":", its group ("item1.") left
// out, in capitals.
QByteArray PropertyName(const QByteArray &line);
// The lines whose property name is one of names, in their order.
QList<QByteArray> LinesNamed(const QByteArray &vcard, const QList<QByteArray> &names);
// The vCard with line added just before END:VCARD (LF line ends, as the
// telephone's files have).
QByteArray WithLine(const QByteArray &vcard, const QByteArray &line);
// The vCard with its first property named name replaced by line (added
// before END:VCARD when there was none).
QByteArray ReplacingLine(const QByteArray &vcard, const QByteArray &name, const QByteArray &line);
// The vCard without any property named name.
QByteArray WithoutLines(const QByteArray &vcard, const QByteArray &name);
// A contact as a telephone makes it: vCard 3.0 with UID, FN, N and the lines
// given, LF line ends.
QByteArray TelephoneContact(const QByteArray &uid, const QByteArray &family, const QByteArray &given,
                            const QList<QByteArray> &lines = {});
// A PHOTO line of a JPEG-like picture of bytes bytes (fixed content, base64),
// long enough that any client folding or cutting it shows.
QByteArray PhotoLine(int bytes = 3000);

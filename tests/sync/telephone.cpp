/*
 * Drives a command-line CardDAV client as a second device, and edits the vCards it leaves in a
 * folder. The constructor writes the client's config into a temporary directory; a sync then runs
 * the program there and keeps its printed text, from which the moved contacts are read. Edits go
 * straight to the folder's files and reach the server only with a later sync. The free functions
 * take a vCard apart into unfolded lines, change that list and join it again, so an edited card
 * comes out unfolded, with LF ends.
 */
#include "telephone.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

namespace {

// vdirsyncer's config takes strings in double quotes, JSON-like.
QString Quoted(const QString &text)
{
    QString out = QStringLiteral("\"");
    for (QChar c : text) {
        // Escaped one character at a time, so an added backslash is not escaped again: a"b becomes
        // "a\"b", quotes included.
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out + QLatin1Char('"');
}

bool WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A short write counts as a failure too, not only a file that does not open.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

TTelephone::TTelephone(TAccount account)
    : m_account(std::move(account))
    , m_dir(std::make_unique<QTemporaryDir>())
{
    QDir(m_dir->path()).mkpath(QStringLiteral("vdir"));
    QDir(m_dir->path()).mkpath(QStringLiteral("status"));
    const QString base = m_dir->path();
    QString config;
    config +=
        QStringLiteral("[general]\nstatus_path = %1\n\n").arg(Quoted(base + QStringLiteral("/status/")));
    // collections = null: the storages are the book and the folder
    // themselves, no discovery of several books.
    config += QStringLiteral("[pair book]\na = \"phone\"\nb = \"server\"\ncollections = null\n\n");
    config += QStringLiteral("[storage phone]\ntype = \"filesystem\"\npath = %1\nfileext = \".vcf\"\n\n")
                  .arg(Quoted(base + QStringLiteral("/vdir/")));
    // Read from m_account, because the account parameter has been moved from by now.
    config += QStringLiteral("[storage server]\ntype = \"carddav\"\nurl = %1\nusername = %2\npassword = %3\n")
                  .arg(Quoted(m_account.bookUrl), Quoted(m_account.user), Quoted(m_account.password));
    if (!m_account.caFile.isEmpty())
        config += QStringLiteral("verify = %1\n").arg(Quoted(m_account.caFile));
    WriteAll(base + QStringLiteral("/config"), config.toUtf8());
}

TTelephone::~TTelephone() = default;

bool TTelephone::run(const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Its own home: nothing read from the user's vdirsyncer or its cache.
    environment.insert(QStringLiteral("HOME"), m_dir->path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir->path());
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.remove(QStringLiteral("http_proxy"));
    environment.remove(QStringLiteral("https_proxy"));
    process.setProcessEnvironment(environment);
    // One stream for both channels, so that readAll() below also takes the error messages.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // A closed standard input: any question vdirsyncer might ask fails at
    // once instead of waiting.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QStringLiteral("vdirsyncer"),
                  QStringList{QStringLiteral("-c"), m_dir->path() + QStringLiteral("/config")} + arguments);
    const bool finished = process.waitForFinished(60000);
    if (!finished) {
        process.kill();
        // Gives the killed process time to end before its output is read.
        process.waitForFinished(5000);
    }
    m_output = QString::fromUtf8(process.readAll());
    if (!finished)
        m_output += QStringLiteral("\n(vdirsyncer still running after 60 s: stopped)");
    // The exit code means nothing after a crash, so the exit status is checked as well.
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool TTelephone::sync()
{
    if (!m_discovered) {
        if (!run({QStringLiteral("discover")}))
            return false;
        // Set only after a success: a failed discover is tried again at the next sync.
        m_discovered = true;
    }
    return run({QStringLiteral("sync")});
}

bool TTelephone::refetch()
{
    // Both go together: with the status kept, vdirsyncer would take the missing files for contacts
    // deleted on the telephone. Edits not yet synced are lost.
    for (const QString &sub : {QStringLiteral("vdir"), QStringLiteral("status")}) {
        QDir dir(m_dir->path() + QLatin1Char('/') + sub);
        dir.removeRecursively();
        QDir(m_dir->path()).mkpath(sub);
    }
    // What discover found was kept in the status folder just wiped, so it has to run again.
    m_discovered = false;
    return sync();
}

QStringList TTelephone::actions() const
{
    QStringList out;
    // The multiline option lets ^ and $ match at each line of the output, not just at its two
    // ends.
    static const QRegularExpression action(QStringLiteral("^(Copying|Deleting) .*$"),
                                           QRegularExpression::MultilineOption);
    auto it = action.globalMatch(m_output);
    while (it.hasNext())
        out << it.next().captured(0).trimmed();
    return out;
}

QString TTelephone::folder() const { return m_dir->path() + QStringLiteral("/vdir"); }

QStringList TTelephone::files() const
{
    return QDir(folder()).entryList({QStringLiteral("*.vcf")}, QDir::Files, QDir::Name);
}

QByteArray TTelephone::contact(const QString &file) const
{
    QFile f(folder() + QLatin1Char('/') + file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void TTelephone::write(const QString &file, const QByteArray &bytes)
{
    if (!WriteAll(folder() + QLatin1Char('/') + file, bytes))
        qFatal("the telephone could not write %s", qPrintable(file));
}

void TTelephone::remove(const QString &file)
{
    if (!QFile::remove(folder() + QLatin1Char('/') + file))
        qFatal("the telephone has no contact %s", qPrintable(file));
}

QString TTelephone::fileWith(const QByteArray &text) const
{
    // The raw bytes are searched, not the unfolded lines: a text cut in two by a fold is not
    // found.
    for (const QString &file : files())
        if (contact(file).contains(text))
            return file;
    return {};
}

QList<QList<QByteArray>> TTelephone::allContacts() const
{
    QList<QList<QByteArray>> out;
    for (const QString &file : files())
        out << Lines(contact(file));
    return out;
}

// --- vCard lines ---------------------------------------------------------------

QList<QByteArray> Lines(const QByteArray &vcard)
{
    QList<QByteArray> out;
    QByteArray text = vcard;
    text.replace("\r\n", "\n");
    // Only the one folding character is dropped: "NOTE:ab" followed by a line of two blanks and
    // "cd" gives "NOTE:ab cd". A first line starting with a blank has nothing to continue and
    // stays a line of its own.
    for (const QByteArray &raw : text.split('\n')) {
        // A line starting with a blank or a tab continues the one before.
        if (!raw.isEmpty() && (raw[0] == ' ' || raw[0] == '\t') && !out.isEmpty())
            out.last() += raw.mid(1);
        else if (!raw.isEmpty())
            out << raw;
    }
    return out;
}

QByteArray PropertyName(const QByteArray &line)
{
    qsizetype end = 0;
    while (end < line.size() && line[end] != ';' && line[end] != ':')
        ++end;
    QByteArray name = line.left(end);
    // The dot is looked for in the name part alone, so one in a value or parameter does no harm:
    // "item1.tel;TYPE=cell:06" is cut to "item1.tel", then gives "TEL".
    const qsizetype dot = name.indexOf('.');
    if (dot >= 0)
        name = name.mid(dot + 1);
    return name.toUpper();
}

QList<QByteArray> LinesNamed(const QByteArray &vcard, const QList<QByteArray> &names)
{
    QList<QByteArray> out;
    for (const QByteArray &line : Lines(vcard))
        if (names.contains(PropertyName(line)))
            out << line;
    return out;
}

namespace {

QByteArray Joined(const QList<QByteArray> &lines)
{
    QByteArray out;
    for (const QByteArray &line : lines)
        out += line + '\n';
    return out;
}

} // namespace

QByteArray WithLine(const QByteArray &vcard, const QByteArray &line)
{
    QList<QByteArray> lines = Lines(vcard);
    // Searched from the back, end stops one past the last END line: with six lines and END the
    // last, end is 6 and the new line goes in at index 5. Without an END, end reaches 0 and the
    // line is appended.
    qsizetype end = lines.size();
    while (end > 0 && PropertyName(lines[end - 1]) != "END")
        --end;
    lines.insert(end > 0 ? end - 1 : lines.size(), line);
    return Joined(lines);
}

QByteArray ReplacingLine(const QByteArray &vcard, const QByteArray &name, const QByteArray &line)
{
    QList<QByteArray> lines = Lines(vcard);
    for (QByteArray &l : lines)
        if (PropertyName(l) == name.toUpper()) {
            // The whole line goes, group and parameters included: "TEL;TYPE=home:01" replaced by
            // "TEL:02" loses its TYPE.
            l = line;
            return Joined(lines);
        }
    return WithLine(vcard, line);
}

QByteArray WithoutLines(const QByteArray &vcard, const QByteArray &name)
{
    QList<QByteArray> lines = Lines(vcard);
    // When nothing matches, the card still comes back unfolded and with LF ends.
    lines.removeIf([&](const QByteArray &l) { return PropertyName(l) == name.toUpper(); });
    return Joined(lines);
}

QByteArray TelephoneContact(const QByteArray &uid, const QByteArray &family, const QByteArray &given,
                            const QList<QByteArray> &lines)
{
    // The values go in as they are, so a semicolon inside a name would start another component of
    // N.
    QList<QByteArray> all{"BEGIN:VCARD", "VERSION:3.0", "UID:" + uid, "FN:" + given + ' ' + family,
                          "N:" + family + ';' + given + ";;;"};
    all << lines << "END:VCARD";
    return Joined(all);
}

QByteArray PhotoLine(int bytes)
{
    QByteArray picture;
    picture.reserve(bytes);
    // These four bytes count towards the size asked for; a smaller size still gives all four. The
    // default 3000 bytes make 4000 base64 characters.
    picture += "\xFF\xD8\xFF\xE0";
    // A fixed pseudo-random body (a small linear congruential sequence):
    // the same picture in every run, and no run of equal bytes.
    quint32 x = 12345;
    while (picture.size() < bytes) {
        // Unsigned arithmetic wraps at 32 bits, which is the sequence's modulus. The top byte is
        // taken because the low bits of such a sequence repeat after a short period.
        x = x * 1103515245u + 12345u;
        picture += char(x >> 24);
    }
    return "PHOTO;ENCODING=b;TYPE=JPEG:" + picture.toBase64();
}

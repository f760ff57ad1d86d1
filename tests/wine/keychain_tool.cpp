// Keeps, reads back and forgets an address book's password through the
// program's own TBookPassword, whose QtKeychain keeps it in Windows'
// Credential Store (CredWriteW, CredReadW, CredDeleteW). Run under Wine by
// tests/wine/online_book.sh, one process per step, so that what a second
// process reads is what the store kept.
//
//   keychain_tool keep ADDRESS USER PASSWORD   exit 0 when kept
//   keychain_tool read ADDRESS USER            prints the password; exit 3 when none
//   keychain_tool forget ADDRESS USER          exit 0 when forgotten
//   keychain_tool key ADDRESS USER             prints the credential's name
//
// Exits 1 when the keyring refused or was not there.
#include "bookpassword.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <cstdio>

using pavixsync::TBookPassword;
using pavixsync::TKeyringState;
using pavixsync::TPasswordResult;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString verb = args.value(1);
    const bool keep = verb == QLatin1String("keep");
    if (args.size() != (keep ? 5 : 4)) {
        std::fputs("usage: keychain_tool keep|read|forget|key ADDRESS USER [PASSWORD]\n", stderr);
        return 2;
    }
    const QString key = pavixsync::BookPasswordKey(args[2], args[3]);
    if (verb == QLatin1String("key")) {
        std::printf("%s\n", key.toUtf8().constData());
        return 0;
    }

    TBookPassword keyring;
    TPasswordResult result;
    QEventLoop loop;
    QObject::connect(&keyring, &TBookPassword::finished, &loop, [&](const TPasswordResult &answer) {
        result = answer;
        loop.quit();
    });
    if (keep)
        keyring.keep(key, args[4]);
    else if (verb == QLatin1String("read"))
        keyring.read(key);
    else if (verb == QLatin1String("forget"))
        keyring.forget(key);
    else
        return 2;
    if (keyring.busy())
        loop.exec();

    switch (result.state) {
    case TKeyringState::Done:
        if (result.kind == TPasswordResult::TKind::Read)
            std::printf("%s\n", result.password.toUtf8().constData());
        return 0;
    case TKeyringState::NotFound: return 3;
    case TKeyringState::NoKeyring: std::fputs("keychain: no keyring\n", stderr); return 1;
    case TKeyringState::Refused: std::fputs("keychain: refused\n", stderr); return 1;
    }
    return 1;
}

// The online address book against Radicale on this machine, and what the
// network code costs the start-up.
//
//   bench_sync [--runs=N] [--smoke] [--startup WITH WITHOUT]
//
// Sync rows (Radicale started by tests/sync/davservers.py on 127.0.0.1):
// - the first sync of 999 full cards: plan, journal, 999 PUTs and the
//   answers applied, as the dialog's "Appliquer" runs it; its floor is the
//   same 999 vCards PUT one after the other by a bare QNetworkAccessManager
//   into another book, with nothing planned, journaled or applied;
// - a sync with nothing to do on that book: the listing, the plan (and the
//   apply of its nothing); its floor is one bare PROPFIND of the listing.
// Each run takes fresh books; medians of N runs (default 5).
//
// Start-up rows (with --startup): two builds of the start-up probe (see
// startup_probe.h), the program with the network code and the program
// without it, started alternately in one folder holding 999 full cards;
// the figure is the processor time (user + system, wait4) to the working
// state, medians of 15 runs each. Needs a display or
// QT_QPA_PLATFORM=offscreen.
//
// --smoke: one run of 20 cards, the start-up programs once; measures
// nothing. Timing never fails the program: its exit status says only
// whether everything ran.

#include "benchdata.h"
#include "datafile.h"
#include "davservers.h"
#include "syncdriver.h"
#include "table.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace cardstore;

namespace {

QByteArray Basic(const TDavServer &server)
{
    return "Basic " + (server.user() + QLatin1Char(':') + server.password()).toUtf8().toBase64();
}

// One request with the bare client, waited for; the status, 0 when none.
int Send(QNetworkAccessManager &net, QNetworkRequest request, const QByteArray &verb, const QByteArray &body)
{
    QNetworkReply *reply = net.sendCustomRequest(request, verb, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return status;
}

// The floor of the first sync: the cards' vCards PUT one after the other.
double PutFloor(const TDavServer &server, const QString &book, const TCardTable &table, int cards)
{
    QNetworkAccessManager net;
    QElapsedTimer clock;
    clock.start();
    for (int n = 1; n <= cards; ++n) {
        std::string vcard;
        AppendCardVCard(table.card(n), "UID:floor-" + std::to_string(n) + "\r\n", vcard);
        QNetworkRequest request(QUrl(book + QStringLiteral("floor-%1.vcf").arg(n)));
        request.setRawHeader("Authorization", Basic(server));
        request.setRawHeader("If-None-Match", "*");
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("text/vcard; charset=utf-8"));
        if (Send(net, request, "PUT", QByteArray::fromStdString(vcard)) != 201)
            return 0;
    }
    return double(clock.nsecsElapsed());
}

// The floor of a sync with nothing to do: one PROPFIND of the ETags.
double ListFloor(const TDavServer &server, const QString &book)
{
    QNetworkAccessManager net;
    QNetworkRequest request{QUrl(book)};
    request.setRawHeader("Authorization", Basic(server));
    request.setRawHeader("Depth", "1");
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/xml; charset=utf-8"));
    const QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\"?><d:propfind xmlns:d=\"DAV:\"><d:prop>"
                            "<d:getetag/></d:prop></d:propfind>";
    QElapsedTimer clock;
    clock.start();
    return Send(net, request, "PROPFIND", body) == 207 ? double(clock.nsecsElapsed()) : 0;
}

struct TStart {
    bool ok = false;
    double cpu = 0; // ns of user + system time
};

// One start of a probe program in folder, to its working state.
TStart StartOnce(const std::string &program, const std::string &folder)
{
    TStart run;
    const pid_t child = fork();
    if (child < 0)
        return run;
    if (child == 0) {
        if (chdir(folder.c_str()) != 0)
            _exit(126);
        if (!freopen("/dev/null", "w", stdout))
            _exit(126);
        execl(program.c_str(), program.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return run;
    auto ns = [](const timeval &t) { return double(t.tv_sec) * 1e9 + double(t.tv_usec) * 1e3; };
    run.cpu = ns(usage.ru_utime) + ns(usage.ru_stime);
    run.ok = true;
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int runs = 5;
    bool smoke = false;
    std::string with, without;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0)
            smoke = true;
        else if (std::strncmp(argv[i], "--runs=", 7) == 0)
            runs = std::max(1, std::atoi(argv[i] + 7));
        else if (std::strcmp(argv[i], "--startup") == 0 && i + 2 < argc) {
            // The programs start in another folder: a relative path would
            // not find them there.
            for (std::string *program : {&with, &without}) {
                char *path = realpath(argv[++i], nullptr);
                if (!path) {
                    std::fprintf(stderr, "no program at %s\n", argv[i]);
                    return 2;
                }
                *program = path;
                std::free(path);
            }
        } else {
            std::fprintf(stderr, "usage: %s [--runs=N] [--smoke] [--startup WITH WITHOUT]\n", argv[0]);
            return 2;
        }
    }
    if (smoke)
        runs = 1;
    const int cards = smoke ? 20 : CardCount;

    auto table = std::make_unique<TCardTable>();
    benchdata::FillFullTable(*table);

    QStringList books;
    for (int i = 1; i <= 2 * runs; ++i)
        books << QStringLiteral("bench%1").arg(i);
    TDavServer server(TDavServer::TKind::Radicale, TDavServer::Http, books);
    if (!server.started()) {
        std::fprintf(stderr, "Radicale did not start: %s\n", qPrintable(server.failure()));
        return 1;
    }
    books = server.value("DAV_BOOKS").split(QLatin1Char(' '));

    std::vector<double> first, firstFloor, idle, idleFloor;
    for (int i = 0; i < runs; ++i) {
        TPavixDesk desk;
        {
            TCardStep step = desk.session().BeginStep("Fiches du banc d'essai");
            for (int n = 1; n <= cards; ++n)
                step.Put(n, table->card(n));
            step.Commit();
        }
        TBookSync sync(desk, {books[2 * i], server.user(), server.password()});
        TSyncPlan plan;
        TSyncApplied applied;
        QElapsedTimer clock;
        clock.start();
        if (!sync.syncAll(TSyncAnswer::Ask, false, &plan, &applied) || applied.sent != cards) {
            std::fprintf(
                stderr, "run %d: the first sync failed (%d sent, %d failed, %d changed meanwhile): %s\n",
                i + 1, applied.sent, applied.failed, applied.changedMeanwhile, qPrintable(sync.faultWords()));
            return 1;
        }
        first.push_back(double(clock.nsecsElapsed()));
        clock.restart();
        if (!sync.syncAll(TSyncAnswer::Ask, false, &plan, &applied) || Actions(plan) != 0) {
            std::fprintf(stderr, "run %d: the second sync was not empty\n", i + 1);
            return 1;
        }
        idle.push_back(double(clock.nsecsElapsed()));
        const double put = PutFloor(server, books[2 * i + 1], *table, cards);
        const double list = ListFloor(server, books[2 * i]);
        if (put <= 0 || list <= 0) {
            std::fprintf(stderr, "run %d: a floor's request failed\n", i + 1);
            return 1;
        }
        firstFloor.push_back(put);
        idleFloor.push_back(list);
    }

    std::vector<double> withCpu, withoutCpu;
    if (!with.empty()) {
        benchdata::TTempFolder folder;
        if (!benchdata::WriteTableFile(*table, folder.file(DataFileName))) {
            std::fprintf(stderr, "cannot write the data file\n");
            return 1;
        }
        const int starts = smoke ? 1 : 15;
        if (!smoke) { // one uncounted start of each: the file system's and fontconfig's caches
            StartOnce(without, folder.path());
            StartOnce(with, folder.path());
        }
        for (int i = 0; i < starts; ++i) {
            const TStart b = StartOnce(without, folder.path());
            const TStart a = StartOnce(with, folder.path());
            if (!a.ok || !b.ok) {
                std::fprintf(stderr, "start %d: a program did not reach its working state\n", i + 1);
                return 1;
            }
            withCpu.push_back(a.cpu);
            withoutCpu.push_back(b.cpu);
        }
    }

    if (smoke)
        std::printf("Smoke run: %d cards, one run; the figures below are not measurements.\n\n", cards);
    else
        std::printf("Radicale %s on 127.0.0.1, medians of %d runs.\n\n", "3.1.8", runs);
    benchtable::PrintHeader(stdout);
    benchtable::PrintRow(stdout, "First sync of 999 full cards to Radicale", benchtable::Median(first),
                         "the same 999 vCards PUT one after the other, bare QNetworkAccessManager",
                         benchtable::Median(firstFloor), benchtable::TTarget{0, 10000}, "");
    benchtable::PrintRow(stdout, "Sync with nothing to do, 999 contacts", benchtable::Median(idle),
                         "one PROPFIND of the 999 ETags, bare QNetworkAccessManager",
                         benchtable::Median(idleFloor), benchtable::TTarget{0, 1000}, "");
    if (!with.empty())
        benchtable::PrintRow(stdout, "Start-up processor time to the working state, with the network code",
                             benchtable::Median(withCpu), "the same program without it",
                             benchtable::Median(withoutCpu), benchtable::TTarget{1.05, 0}, "");
    return 0;
}

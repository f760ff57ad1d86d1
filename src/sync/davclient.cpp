/*
 * Speaks CardDAV to an address book's server: it finds the books behind an address, lists a book's
 * vCards with their ETags, fetches them, and sends changes back. TDavClient stays on the caller's
 * thread and queues one call at a time to a TDavWorker living on a thread of its own; the worker's
 * signals bring progress and a single outcome back. Inside the worker each request goes through
 * exchange(), which applies the limits, the redirect rules and the first sorting of faults, and
 * propfind() adds the reading of a multistatus. The two threads share the atomic cancel flag;
 * access, limits and calls travel as queued copies, so they take effect in the order they were
 * given.
 */
#include "davclient.h"
#include "davhttp.h"

#include <QHostAddress>
#include <QThread>
#include <QXmlStreamReader>

#include <algorithm>
#include <deque>
#include <map>
#include <utility>

namespace pavixsync {

namespace {

// Elements are matched by namespace URI and local name, never by prefix: a server may write
// "d:href", "D:href" or a default namespace, and all three compare equal here.
const QString DavNs = QStringLiteral("DAV:");
const QString CardNs = QStringLiteral("urn:ietf:params:xml:ns:carddav");

// One <response> of a multistatus, with the properties of its 2xx propstats.
struct TPropResponse {
    // As the server wrote it: a path, or a whole URL. Compare it through PathKey and keep it
    // through StoredHref, not as raw text.
    QString href;
    int status = 0; // the response's own <status>, when it has one
    QString etag;
    QString displayName;
    QString contentType;
    QString addressData;
    // Both flags are set for an address book, whose resourcetype names the two; a plain folder
    // sets only this one.
    bool collection = false;
    bool addressBook = false;
    QStringList principal; // current-user-principal
    QStringList homeSet;   // addressbook-home-set
};

// "HTTP/1.1 200 OK" -> 200.
int StatusOfLine(const QString &line)
{
    // A line of fewer than two words, or whose second word is not a number, gives 0, which no
    // caller takes for a 2xx.
    const QStringList words = line.simplified().split(' ');
    return words.size() >= 2 ? words[1].toInt() : 0;
}

// The hrefs inside the element the reader is on, up to its end.
QStringList ReadHrefs(QXmlStreamReader &xml)
{
    // Every child is either read or skipped to its end, so the reader leaves on the closing tag of
    // the enclosing element and the caller's own loop goes on with the next sibling.
    QStringList hrefs;
    while (xml.readNextStartElement()) {
        if (xml.namespaceUri() == DavNs && xml.name() == QLatin1String("href"))
            hrefs << xml.readElementText().trimmed();
        else
            xml.skipCurrentElement();
    }
    return hrefs;
}

// Reads one <prop> into `into`.
void ReadProp(QXmlStreamReader &xml, TPropResponse &into)
{
    // Each branch must consume its element up to the end tag. A branch that left it half read
    // would make the loop take the element's children for properties, or end too early.
    while (xml.readNextStartElement()) {
        // Views into the reader's own data, good only until it moves on: the whole chain of
        // comparisons is done before a branch reads further.
        const auto ns = xml.namespaceUri();
        const auto name = xml.name();
        if (ns == DavNs && name == QLatin1String("getetag")) {
            into.etag = xml.readElementText().trimmed();
        } else if (ns == DavNs && name == QLatin1String("displayname")) {
            into.displayName = xml.readElementText().trimmed();
        } else if (ns == DavNs && name == QLatin1String("getcontenttype")) {
            into.contentType = xml.readElementText().trimmed();
        } else if (ns == CardNs && name == QLatin1String("address-data")) {
            // Not trimmed, unlike the other texts: this one becomes the contact's vCard.
            into.addressData = xml.readElementText();
        } else if (ns == DavNs && name == QLatin1String("resourcetype")) {
            while (xml.readNextStartElement()) {
                if (xml.namespaceUri() == DavNs && xml.name() == QLatin1String("collection"))
                    into.collection = true;
                if (xml.namespaceUri() == CardNs && xml.name() == QLatin1String("addressbook"))
                    into.addressBook = true;
                // Needed after a match too: the tests only look at the start tag, and the reader
                // still has to pass the element's end.
                xml.skipCurrentElement();
            }
        } else if (ns == DavNs && name == QLatin1String("current-user-principal")) {
            into.principal = ReadHrefs(xml);
        } else if (ns == CardNs && name == QLatin1String("addressbook-home-set")) {
            into.homeSet = ReadHrefs(xml);
        } else {
            xml.skipCurrentElement();
        }
    }
}

// The responses of a multistatus; false when the body is not one.
bool ReadMultistatus(const QByteArray &body, std::vector<TPropResponse> &responses)
{
    // The root element is checked first, so an HTML page sent with a good status is refused before
    // anything is read from it.
    QXmlStreamReader xml(body);
    if (!xml.readNextStartElement() || xml.namespaceUri() != DavNs ||
        xml.name() != QLatin1String("multistatus"))
        return false;
    while (xml.readNextStartElement()) {
        if (xml.namespaceUri() != DavNs || xml.name() != QLatin1String("response")) {
            xml.skipCurrentElement();
            continue;
        }
        // One entry per <response>, even when it has no usable property: its href and own status
        // still matter to propfind().
        TPropResponse response;
        while (xml.readNextStartElement()) {
            if (xml.namespaceUri() != DavNs) {
                xml.skipCurrentElement();
            } else if (xml.name() == QLatin1String("href")) {
                response.href = xml.readElementText().trimmed();
            } else if (xml.name() == QLatin1String("status")) {
                response.status = StatusOfLine(xml.readElementText());
            } else if (xml.name() == QLatin1String("propstat")) {
                // The properties count only when their propstat says 2xx,
                // which comes after them.
                TPropResponse found = response;
                // Stays 0 when the propstat has no status, and its properties are then dropped.
                // With a 200 propstat holding the ETag and a 404 one naming address-data, the ETag
                // is kept and the second changes nothing. As `found` starts as a copy of the
                // response, several 2xx propstats add up.
                int status = 0;
                while (xml.readNextStartElement()) {
                    if (xml.namespaceUri() == DavNs && xml.name() == QLatin1String("prop"))
                        ReadProp(xml, found);
                    else if (xml.namespaceUri() == DavNs && xml.name() == QLatin1String("status"))
                        status = StatusOfLine(xml.readElementText());
                    else
                        xml.skipCurrentElement();
                }
                if (status >= 200 && status < 300)
                    response = found;
            } else {
                xml.skipCurrentElement();
            }
        }
        responses.push_back(std::move(response));
    }
    // The loops above also end on a parse error, so a body cut short or malformed is only told
    // apart here.
    return !xml.hasError();
}

// A path to compare: decoded, without its last '/'.
QString PathKey(const QUrl &base, const QString &href)
{
    QString path = base.resolved(QUrl(href)).path(QUrl::FullyDecoded);
    // The size test keeps the root as "/" instead of emptying it.
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

// The href as the store keeps it: the server's path, percent-encoded (an
// absolute URL is cut to its path).
std::string StoredHref(const QString &href)
{
    const QUrl url(href);
    // A path is kept letter for letter, with the server's own escapes, since it is sent back to
    // the same server later.
    if (url.isRelative())
        return href.toStdString();
    return url.path(QUrl::FullyEncoded).toStdString();
}

// Relative names resolve against the last '/': "a.vcf" against "/dav/book" gives "/dav/a.vcf",
// against "/dav/book/" it gives "/dav/book/a.vcf". Book and home URLs therefore go through here
// before anything is resolved on them.
QUrl WithSlash(QUrl url)
{
    if (!url.path().endsWith('/'))
        url.setPath(url.path() + '/');
    return url;
}

// Scheme, host and port must agree, with a missing port read as the scheme's default: https with
// no port equals https with 443. exchange() relies on this to decide where the password may follow
// a redirect.
bool SameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
        a.port(a.scheme() == "https" ? 443 : 80) == b.port(b.scheme() == "https" ? 443 : 80);
}

// Meant for statuses already known to be failures: there is no case for success, and a 2xx would
// come out as BadAnswer. 503 gives ServerError, 409 gives BadAnswer.
TDavFault FaultOfStatus(int status)
{
    switch (status) {
    case 401: return TDavFault::WrongPassword;
    case 403: return TDavFault::NoRight;
    case 404:
    case 405:
    case 410: return TDavFault::NotAddressBook;
    default: return status >= 500 ? TDavFault::ServerError : TDavFault::BadAnswer;
    }
}

// One question that fits each kind of address a user may give: the resource type tells a book, the
// home set leads straight to the books, and the principal is the step before the home set.
const char PropfindDiscover[] = R"(<?xml version="1.0" encoding="utf-8"?>
<d:propfind xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:carddav"><d:prop>
<d:resourcetype/><d:displayname/><d:current-user-principal/><c:addressbook-home-set/>
</d:prop></d:propfind>)";

// Asked at Depth 1 on a home set: the type picks the books out of the other folders, the name is
// what the user sees.
const char PropfindBooks[] = R"(<?xml version="1.0" encoding="utf-8"?>
<d:propfind xmlns:d="DAV:"><d:prop><d:resourcetype/><d:displayname/></d:prop></d:propfind>)";

// The type is asked to recognise the book itself and its subfolders, the ETag to notice changes,
// the content type to leave out what is not a vCard.
const char PropfindListing[] = R"(<?xml version="1.0" encoding="utf-8"?>
<d:propfind xmlns:d="DAV:"><d:prop><d:resourcetype/><d:getetag/><d:getcontenttype/></d:prop></d:propfind>)";

// Used by doSend() after a PUT whose answer carried no ETag.
const char PropfindEtag[] = R"(<?xml version="1.0" encoding="utf-8"?>
<d:propfind xmlns:d="DAV:"><d:prop><d:getetag/></d:prop></d:propfind>)";

} // namespace

// --- The worker, on the client's thread ----------------------------------------------

class TDavWorker : public QObject {
    Q_OBJECT

public:
    // The flag is shared, not sent as an event: the client sets it directly from its own thread,
    // and a call in progress sees it at its next check.
    explicit TDavWorker(std::shared_ptr<std::atomic<bool>> cancel)
        : m_cancel(std::move(cancel))
    { }

    // The link may not exist yet; exchange() hands it the fingerprints when it creates it. The
    // user, the password and the consent to plain http are read from m_access at each request.
    void setAccess(const TDavAccess &access)
    {
        m_access = access;
        if (m_link)
            m_link->setAccepted(access.fingerprints);
    }
    void setLimits(const TDavLimits &limits) { m_limits = limits; }
    void abortCurrent()
    {
        if (m_link)
            m_link->abort();
    }

    // The do... methods return their outcome instead of emitting it, so that whichever way they
    // leave, finished() is emitted exactly once per call. TDavClient needs that: it stays busy
    // until finished() arrives.
    void discover(const QUrl &address) { emit finished(doDiscover(address)); }
    void list(const QUrl &book) { emit finished(doList(book)); }
    void fetch(const QUrl &book, const std::vector<std::string> &hrefs)
    {
        emit finished(doFetch(book, hrefs));
    }
    void send(const QUrl &book, const std::vector<cardstore::TServerOp> &ops)
    {
        emit finished(doSend(book, ops));
    }

signals:
    void progress(int done, int total);
    // Emitted as soon as an operation has its answer, before the next one is sent, so a later
    // failure does not hold back what the server has already done.
    void opDone(int index, const cardstore::TServerResult &result);
    void finished(const pavixsync::TDavOutcome &outcome);

private:
    // No fault does not mean success: exchange() leaves a 400, 409 or 412 with fault None and its
    // status, for the caller to judge. Status 0 means that no HTTP answer counts.
    struct TAnswer {
        int status = 0;
        QByteArray body;
        QByteArray etag;
        QUrl url; // where it came from, after the redirects followed
        TDavFault fault = TDavFault::None;
        QString detail;
        // Filled only when the server's certificate was not accepted: they are what the user is
        // shown to decide on it.
        QString server, sha256;
    };
    using THeaders = std::vector<std::pair<QByteArray, QByteArray>>;

    TAnswer exchange(const QByteArray &verb, QUrl url, const QByteArray &body, const THeaders &headers,
                     qint64 limit);
    TAnswer propfind(const QUrl &url, const char *depth, const char *body, qint64 limit,
                     std::vector<TPropResponse> &responses);
    void findBooks(const QUrl &home, QList<TDavBook> &books, TAnswer &last);
    TDavOutcome doDiscover(const QUrl &address);
    TDavOutcome doList(const QUrl &book);
    TDavOutcome doFetch(const QUrl &book, const std::vector<std::string> &hrefs);
    TDavOutcome doSend(const QUrl &book, const std::vector<cardstore::TServerOp> &ops);

    // The lists of the outcome stay empty; doSend() puts its results back in afterwards, as the
    // operations they tell of did take place.
    static TDavOutcome Failed(TDavCall call, const TAnswer &answer)
    {
        TDavOutcome outcome;
        outcome.call = call;
        outcome.fault = answer.fault;
        outcome.status = answer.status;
        outcome.detail = answer.detail;
        outcome.server = answer.server;
        outcome.sha256 = answer.sha256;
        return outcome;
    }

    std::shared_ptr<std::atomic<bool>> m_cancel;
    TDavAccess m_access;
    TDavLimits m_limits;
    // Created at the first request, hence on the worker's thread and not on the client's, where
    // the constructor runs. Being a child of the worker, it goes with it.
    THttpLink *m_link = nullptr;
};

// One request, its answer read as it comes and cut at `limit`; same-origin
// redirects followed (5 at most), the answer's fault set from the network
// and from 401, 403, 404, 405 and 5xx.
TDavWorker::TAnswer TDavWorker::exchange(const QByteArray &verb, QUrl url, const QByteArray &body,
                                         const THeaders &headers, qint64 limit)
{
    TAnswer answer;
    if (!m_link) {
        m_link = new THttpLink(this);
        m_link->setAccepted(m_access.fingerprints);
    }
    // One turn per request sent. Every turn starts from a fresh answer and repeats the checks, so
    // a redirect target meets the same cancel and plain-http tests as the first address.
    for (int redirects = 0;; ++redirects) {
        answer = TAnswer();
        answer.url = url;
        if (m_cancel->load()) {
            answer.fault = TDavFault::Cancelled;
            return answer;
        }
        // Tested before the request is built: neither the password nor a contact leaves in clear
        // without the user's consent.
        if (NeedsPlainHttpConsent(url) && !m_access.plainHttpAccepted) {
            answer.fault = TDavFault::PlainHttp;
            answer.detail = url.toDisplayString();
            return answer;
        }
        THttpLink::TRequest request;
        request.verb = verb;
        request.url = url;
        request.body = body;
        request.limit = limit;
        request.timeoutMs = m_limits.transferTimeoutMs;
        request.headers.push_back({"User-Agent", "Pavix"});
        if (!m_access.user.isEmpty())
            request.headers.push_back(
                {"Authorization", "Basic " + (m_access.user + ':' + m_access.password).toUtf8().toBase64()});
        for (const auto &header : headers)
            request.headers.push_back(header);
        const THttpLink::TAnswer got = m_link->exchange(request);
        answer.status = got.status;
        answer.body = got.body;
        answer.etag = got.header("etag");
        const QByteArray location = got.header("location");
        const bool tooLarge = got.end == THttpLink::TEnd::TooLarge;
        // The status is forced to 0 so that the answer cannot be taken for an HTTP one; the fault
        // itself is set further down, once cancelling has been ruled out.
        if (got.end == THttpLink::TEnd::Untrusted) {
            answer.server = ServerOf(url);
            answer.sha256 = got.sha256;
            answer.status = 0;
        }
        if (got.end == THttpLink::TEnd::BadAnswer) {
            answer.fault = TDavFault::BadAnswer;
            return answer;
        }
        const QString errorText = got.error;
        // Whatever status had arrived before the connection broke is dropped: the answer is
        // incomplete.
        if (got.end == THttpLink::TEnd::Unreachable || got.end == THttpLink::TEnd::Cancelled)
            answer.status = 0;

        if (tooLarge) {
            answer.body.clear();
            answer.fault = TDavFault::TooLarge;
            // In MiB for the user's message, and at least 1: a limit of 64 KiB shifts down to 0
            // and is shown as 1.
            answer.detail = QString::number(limit >> 20 > 0 ? limit >> 20 : 1);
            return answer;
        }
        // Comes before the tests on status 0: an aborted request has no status either, and would
        // otherwise be reported as a server that does not answer.
        if (m_cancel->load()) {
            answer.fault = TDavFault::Cancelled;
            return answer;
        }
        if (!answer.sha256.isEmpty() && answer.status == 0) {
            answer.fault = TDavFault::UntrustedCertificate;
            return answer;
        }
        if (answer.status == 0) {
            answer.fault = TDavFault::Unreachable;
            answer.detail = errorText;
            return answer;
        }
        // 304 is in the 3xx range but is no redirect. A 3xx without a Location falls through and
        // is returned with its status.
        if (answer.status >= 300 && answer.status < 400 && answer.status != 304 && !location.isEmpty()) {
            const QUrl target = url.resolved(QUrl::fromEncoded(location));
            // The scheme and the default port differ between http and https, so SameOrigin says no
            // to this step; it is let through because the host is the same and the connection
            // becomes encrypted. The reverse, https to http, is refused.
            const bool upgrade = url.scheme() == "http" && target.scheme() == "https" &&
                url.host().compare(target.host(), Qt::CaseInsensitive) == 0;
            if (!(SameOrigin(url, target) || upgrade)) {
                answer.fault = TDavFault::OtherHost;
                answer.detail = target.toDisplayString();
                return answer;
            }
            // The counter equals the redirects already followed: at 5, the sixth one ends the
            // call, which also breaks a loop of redirects.
            if (redirects >= 5) {
                answer.fault = TDavFault::BadAnswer;
                answer.detail = QString::number(answer.status);
                return answer;
            }
            // The same verb, body and headers are sent to the new address, whatever the 3xx code:
            // a PROPFIND or REPORT must not turn into a GET.
            url = target;
            continue;
        }
        if (answer.status == 401 || answer.status == 403 || answer.status == 404 || answer.status == 405 ||
            answer.status >= 500) {
            answer.fault = FaultOfStatus(answer.status);
            answer.detail = QString::number(answer.status);
        }
        return answer;
    }
}

TDavWorker::TAnswer TDavWorker::propfind(const QUrl &url, const char *depth, const char *body, qint64 limit,
                                         std::vector<TPropResponse> &responses)
{
    // The answer's url, not the one passed in, is the base for the hrefs in `responses`, since
    // redirects may have moved it.
    TAnswer answer = exchange("PROPFIND", url, body,
                              {{"Depth", depth}, {"Content-Type", "application/xml; charset=utf-8"}}, limit);
    if (answer.fault != TDavFault::None)
        return answer;
    // Any status but 207 is a failure here, even 200: a 200 with a web page gives BadAnswer, a 410
    // (which exchange() leaves without a fault) gives NotAddressBook.
    if (answer.status != 207 || !ReadMultistatus(answer.body, responses)) {
        answer.fault =
            answer.status == 207 || answer.status < 300 ? TDavFault::BadAnswer : FaultOfStatus(answer.status);
        answer.detail = QString::number(answer.status);
    }
    answer.body.clear();
    // A multistatus may say 404 of the resource asked itself (Xandikos
    // does, with an href that is hardly a URL).
    for (const TPropResponse &r : responses)
        if (r.status >= 400 &&
            (responses.size() == 1 || PathKey(answer.url, r.href) == PathKey(answer.url, {}))) {
            // The inner status takes the place of the 207, so callers see the same thing as if the
            // server had answered 404 outright. The responses are dropped with it. With several
            // responses, only the one for the resource asked counts: a failing child does not
            // condemn its parent.
            answer.status = r.status;
            answer.fault = FaultOfStatus(r.status);
            answer.detail = QString::number(r.status);
            responses.clear();
            break;
        }
    return answer;
}

// The address books in `home` (Depth 1), added to books.
void TDavWorker::findBooks(const QUrl &home, QList<TDavBook> &books, TAnswer &last)
{
    std::vector<TPropResponse> responses;
    // The fault is left in `last` for the caller, which decides whether to go on with another
    // home.
    last = propfind(home, "1", PropfindBooks, m_limits.listing, responses);
    for (const TPropResponse &r : responses) {
        if (!r.addressBook)
            continue;
        // Two home sets may list the same book, with or without the final '/'; PathKey makes both
        // spellings one, and the first found is kept.
        const QUrl url = WithSlash(last.url.resolved(QUrl(r.href)));
        bool known = false;
        for (const TDavBook &b : books)
            known = known || PathKey(b.url, {}) == PathKey(url, {});
        if (!known) {
            // A book without a display name takes the last folder of its path:
            // "/dav/alice/contacts/" splits with an empty piece at the end, so piece -2 is
            // "contacts".
            QString name = r.displayName;
            if (name.isEmpty())
                name = url.path(QUrl::FullyDecoded).section('/', -2, -2);
            books << TDavBook{url, name};
        }
    }
}

TDavOutcome TDavWorker::doDiscover(const QUrl &address)
{
    // An address that cannot be asked at all is refused here, before any request.
    if (!address.isValid() || (address.scheme() != "http" && address.scheme() != "https") ||
        address.host().isEmpty()) {
        TAnswer bad;
        bad.fault = TDavFault::NotAddressBook;
        bad.detail = address.toDisplayString();
        return Failed(TDavCall::Discover, bad);
    }
    QUrl start = address;
    // Makes an empty path and "/" the same case for the test below.
    if (start.path().isEmpty())
        start.setPath("/");
    // A server's address: its /.well-known/carddav first (RFC 6764), which
    // redirects to where its CardDAV lives; a longer one is the book itself,
    // the principal or the home set, as the user copied it.
    std::vector<QUrl> contexts;
    if (start.path() == "/")
        contexts.push_back(start.resolved(QUrl("/.well-known/carddav")));
    contexts.push_back(start);

    TAnswer last;
    std::vector<QUrl> seen;
    int step = 0;
    for (const QUrl &context : contexts) {
        emit progress(step++, 4);
        std::vector<TPropResponse> responses;
        TAnswer found = propfind(context, "0", PropfindDiscover, m_limits.listing, responses);
        if (found.fault != TDavFault::None) {
            // A wrong guess of address (nothing there, or an answer that is not DAV) lets the next
            // context be tried. Any other fault, such as a refused password or a silent server,
            // ends the search at once, and is the one reported.
            last = found;
            if (found.fault == TDavFault::NotAddressBook || found.fault == TDavFault::BadAnswer)
                continue;
            return Failed(TDavCall::Discover, found);
        }
        // The address after redirects: /.well-known/carddav is only a signpost, and every href
        // below is relative to where it led.
        const QUrl here = found.url;
        // The well-known address often leads to the address typed.
        if (std::find(seen.begin(), seen.end(), here) != seen.end())
            continue;
        seen.push_back(here);
        TDavOutcome outcome;
        outcome.call = TDavCall::Discover;
        const TPropResponse *self = nullptr;
        for (const TPropResponse &r : responses)
            if (PathKey(here, r.href) == PathKey(here, {}))
                self = &r;
        // Some servers spell their own href in a way that does not compare; at Depth 0 the first
        // response is then taken as the resource itself.
        if (!self && !responses.empty())
            self = &responses.front();
        // The address is a book: it is the only one returned, and its siblings are not looked for.
        if (self && self->addressBook) {
            const QUrl url = WithSlash(here);
            outcome.books << TDavBook{url,
                                      self->displayName.isEmpty()
                                          ? url.path(QUrl::FullyDecoded).section('/', -2, -2)
                                          : self->displayName};
            return outcome;
        }
        QStringList homes = self ? self->homeSet : QStringList();
        QUrl homeBase = here;
        // Only the first principal is followed, and only when the home set did not come directly.
        // A principal that is missing or unreadable is not an error: `homes` stays empty and the
        // address itself is searched below.
        if (homes.isEmpty() && self && !self->principal.isEmpty()) {
            emit progress(step++, 4);
            const QUrl principal = here.resolved(QUrl(self->principal.first()));
            std::vector<TPropResponse> ofPrincipal;
            TAnswer p = propfind(principal, "0", PropfindDiscover, m_limits.listing, ofPrincipal);
            if (p.fault != TDavFault::None && p.fault != TDavFault::NotAddressBook &&
                p.fault != TDavFault::BadAnswer)
                return Failed(TDavCall::Discover, p);
            for (const TPropResponse &r : ofPrincipal)
                homes += r.homeSet;
            // The home set's hrefs came in the principal's answer, so they resolve against its URL
            // rather than `here`.
            homeBase = p.url;
        }
        emit progress(step++, 4);
        for (const QString &home : homes) {
            // Each home overwrites `last`; one that is missing or unreadable does not stop the
            // others.
            findBooks(WithSlash(homeBase.resolved(QUrl(home))), outcome.books, last);
            if (last.fault != TDavFault::None && last.fault != TDavFault::NotAddressBook &&
                last.fault != TDavFault::BadAnswer)
                return Failed(TDavCall::Discover, last);
        }
        // No home set (a server without principals): the books may sit
        // right under the address.
        if (outcome.books.isEmpty()) {
            findBooks(WithSlash(here), outcome.books, last);
            if (last.fault != TDavFault::None && last.fault != TDavFault::NotAddressBook &&
                last.fault != TDavFault::BadAnswer)
                return Failed(TDavCall::Discover, last);
        }
        // The first context that yields books ends the search: the address typed is not asked when
        // the well-known one was enough.
        if (!outcome.books.isEmpty()) {
            emit progress(4, 4);
            return outcome;
        }
    }
    // A last fault of NotAddressBook is kept with its own status; the two others are turned into
    // it, so the user is told to check the address.
    if (last.fault == TDavFault::None || last.fault == TDavFault::BadAnswer) {
        // Answers, but no book among them.
        last.fault = TDavFault::NotAddressBook;
        last.status = 0;
        last.detail = address.toDisplayString();
    }
    return Failed(TDavCall::Discover, last);
}

TDavOutcome TDavWorker::doList(const QUrl &bookUrl)
{
    const QUrl book = WithSlash(bookUrl);
    emit progress(0, 1);
    std::vector<TPropResponse> responses;
    const TAnswer answer = propfind(book, "1", PropfindListing, m_limits.listing, responses);
    if (answer.fault != TDavFault::None)
        return Failed(TDavCall::List, answer);
    TDavOutcome outcome;
    outcome.call = TDavCall::List;
    // Taken from the answer's URL, as a redirect may have changed the path the book lists itself
    // under.
    const QString self = PathKey(answer.url, {});
    for (const TPropResponse &r : responses) {
        if (PathKey(answer.url, r.href) == self) {
            // At Depth 1 the book lists itself too. If that entry is not an address book, the
            // whole listing is refused rather than returned as an empty or foreign one.
            if (!r.addressBook) {
                TAnswer notBook = answer;
                notBook.fault = TDavFault::NotAddressBook;
                notBook.detail = book.toDisplayString();
                return Failed(TDavCall::List, notBook);
            }
            continue;
        }
        // Subfolders are not contacts, and an entry without an ETag could not be followed from one
        // listing to the next.
        if (r.collection || r.etag.isEmpty())
            continue;
        // The declared type decides when there is one ("text/vcard; charset=utf-8" matches); the
        // .vcf ending only serves when the server gives none.
        const bool vcard = r.contentType.isEmpty() ? r.href.endsWith(".vcf", Qt::CaseInsensitive)
                                                   : r.contentType.contains("vcard", Qt::CaseInsensitive);
        if (vcard)
            outcome.entries.push_back({StoredHref(r.href), r.etag.toStdString()});
    }
    emit progress(1, 1);
    return outcome;
}

TDavOutcome TDavWorker::doFetch(const QUrl &bookUrl, const std::vector<std::string> &hrefs)
{
    const QUrl book = WithSlash(bookUrl);
    TDavOutcome outcome;
    outcome.call = TDavCall::Fetch;
    const int total = static_cast<int>(hrefs.size());
    int done = 0;
    qint64 bytes = 0;
    emit progress(0, total);
    // The hrefs asked, by the path a server may spell another way.
    std::map<QString, std::string> asked;
    for (const std::string &href : hrefs)
        asked[PathKey(book, QString::fromStdString(href))] = href;
    const auto tooLarge = [&](qint64 limit) {
        TAnswer large;
        large.fault = TDavFault::TooLarge;
        large.detail = QString::number(limit >> 20);
        return Failed(TDavCall::Fetch, large);
    };

    std::deque<std::vector<std::string>> batches;
    // With batchHrefs at 100, 250 hrefs make batches of 100, 100 and 50. The limit must be at
    // least 1, as it is the loop's step.
    for (std::size_t i = 0; i < hrefs.size(); i += static_cast<std::size_t>(m_limits.batchHrefs))
        batches.emplace_back(hrefs.begin() + static_cast<std::ptrdiff_t>(i),
                             hrefs.begin() +
                                 static_cast<std::ptrdiff_t>(std::min(
                                     hrefs.size(), i + static_cast<std::size_t>(m_limits.batchHrefs))));
    // Starts with the REPORT, which brings many contacts at once; once turned off, it stays off
    // for the rest of the call and each contact costs one GET.
    bool multiget = true;
    while (!batches.empty()) {
        std::vector<std::string> batch = std::move(batches.front());
        batches.pop_front();
        if (multiget) {
            QByteArray body = R"(<?xml version="1.0" encoding="utf-8"?>
<c:addressbook-multiget xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:carddav">
<d:prop><d:getetag/><c:address-data/></d:prop>
)";
            // An '&' or '<' in an href would break the XML, hence the escaping.
            for (const std::string &href : batch)
                body += "<d:href>" + QString::fromStdString(href).toHtmlEscaped().toUtf8() + "</d:href>\n";
            body += "</c:addressbook-multiget>\n";
            // A lone contact gets its own bound plus 64 KiB for the XML around it. It cannot be
            // halved again, so exceeding this ends the call with TooLarge.
            const qint64 limit = batch.size() == 1 ? m_limits.contact + (64 << 10) : m_limits.batch;
            TAnswer answer =
                exchange("REPORT", book, body,
                         {{"Depth", "1"}, {"Content-Type", "application/xml; charset=utf-8"}}, limit);
            if (answer.fault == TDavFault::TooLarge && batch.size() > 1) {
                // Asked again in halves: a few contacts with large photos
                // still come, each within its own bound.
                const auto half = batch.begin() + static_cast<std::ptrdiff_t>(batch.size() / 2);
                // The second half is put in front first, then the first half before it, which
                // keeps the order asked: 5 contacts become 2, then 3. `done` does not move, as
                // nothing has been received.
                batches.emplace_front(half, batch.end());
                batches.emplace_front(batch.begin(), half);
                continue;
            }
            // A 400 comes from exchange() without a fault and is caught by "not 207"; 405 and 501
            // come with one, and are recognised by their status. Other faults, such as a refused
            // password, are not a reason to try GET.
            const bool noMultiget = answer.fault == TDavFault::None
                ? answer.status != 207
                : answer.status == 400 || answer.status == 405 || answer.status == 501;
            // Only while nothing has been fetched: a server that has already answered one REPORT
            // knows the method, so a later refusal is a real failure.
            if (noMultiget && done == 0 && outcome.contacts.empty()) {
                multiget = false;
                batches.push_front(std::move(batch));
                continue;
            }
            if (answer.fault != TDavFault::None)
                return Failed(TDavCall::Fetch, answer);
            std::vector<TPropResponse> responses;
            if (!ReadMultistatus(answer.body, responses)) {
                answer.fault = TDavFault::BadAnswer;
                answer.detail = QString::number(answer.status);
                return Failed(TDavCall::Fetch, answer);
            }
            answer.body.clear();
            for (const TPropResponse &r : responses) {
                // A contact gone since the listing (404) is simply missing.
                const auto it = asked.find(PathKey(book, r.href));
                // Contacts that were not asked for are ignored, and so is a response without a
                // vCard.
                if (it == asked.end() || r.addressData.isEmpty())
                    continue;
                const QByteArray vcard = r.addressData.toUtf8();
                // Checked per contact as well, since the bound on the answer covers a whole batch.
                // Sizes are those of the UTF-8 bytes, as handed on.
                if (vcard.size() > m_limits.contact)
                    return tooLarge(m_limits.contact);
                // Summed over all batches: it bounds what the whole call holds in memory, however
                // many answers each stayed within their limit.
                bytes += vcard.size();
                if (bytes > m_limits.fetch)
                    return tooLarge(m_limits.fetch);
                outcome.contacts.push_back({it->second, r.etag.toStdString(), vcard.toStdString()});
            }
        } else {
            for (const std::string &href : batch) {
                TAnswer answer = exchange("GET", book.resolved(QUrl(QString::fromStdString(href))), {},
                                          {{"Accept", "text/vcard"}}, m_limits.contact);
                // Tested before the fault, because exchange() marks a 404 as NotAddressBook: here
                // it only means that the contact went away since the listing, as in the multiget.
                if (answer.status == 404 || answer.status == 410)
                    continue;
                if (answer.fault != TDavFault::None)
                    return Failed(TDavCall::Fetch, answer);
                if (answer.status != 200) {
                    answer.fault = TDavFault::BadAnswer;
                    answer.detail = QString::number(answer.status);
                    return Failed(TDavCall::Fetch, answer);
                }
                bytes += answer.body.size();
                if (bytes > m_limits.fetch)
                    return tooLarge(m_limits.fetch);
                outcome.contacts.push_back({href, answer.etag.toStdString(), answer.body.toStdString()});
            }
        }
        // Counts the contacts asked, not those received, so the progress reaches the total even
        // when some have disappeared.
        done += static_cast<int>(batch.size());
        emit progress(done, total);
    }
    return outcome;
}

TDavOutcome TDavWorker::doSend(const QUrl &bookUrl, const std::vector<cardstore::TServerOp> &ops)
{
    const QUrl book = WithSlash(bookUrl);
    TDavOutcome outcome;
    outcome.call = TDavCall::Send;
    const int total = static_cast<int>(ops.size());
    emit progress(0, total);
    for (int i = 0; i < total; ++i) {
        const cardstore::TServerOp &op = ops[static_cast<std::size_t>(i)];
        const QUrl url = book.resolved(QUrl(QString::fromStdString(op.href)));
        THeaders headers;
        // The condition makes the server refuse with 412 when the contact is no longer the version
        // this change was made from, instead of overwriting someone else's edit.
        if (!op.ifMatch.empty())
            headers.push_back({"If-Match", QByteArray::fromStdString(op.ifMatch)});
        // With "*" the PUT succeeds only where nothing exists yet: a new contact cannot replace
        // one that already has that address.
        if (op.ifNoneMatch)
            headers.push_back({"If-None-Match", "*"});
        const bool put = op.verb == cardstore::TServerVerb::Put;
        if (put)
            headers.push_back({"Content-Type", "text/vcard; charset=utf-8"});
        TAnswer answer =
            exchange(put ? "PUT" : "DELETE", url, put ? QByteArray::fromStdString(op.body) : QByteArray(),
                     headers, m_limits.small);
        // A refusal of this one operation (412, 404, 409...) is its result;
        // what stops every operation after it (no connection, the password,
        // the rights, a server in trouble) ends the call.
        const bool stops = answer.fault != TDavFault::None && answer.fault != TDavFault::NotAddressBook;
        // These faults leave the operation without a result, whereas a server error is recorded
        // first and stops the call below. Of 5 operations, a 401 on the third returns 2 results, a
        // 503 on the third returns 3. Result number i always belongs to operation number i.
        if (stops && answer.fault != TDavFault::ServerError) {
            TDavOutcome failed = Failed(TDavCall::Send, answer);
            failed.results = std::move(outcome.results);
            return failed;
        }
        cardstore::TServerResult result;
        result.status = answer.status;
        result.etag = answer.etag.toStdString();
        if (put && result.Done() && result.etag.empty()) {
            // No ETag in the answer (the server changed the vCard as it
            // stored it): asked for.
            std::vector<TPropResponse> responses;
            // A failure here does not undo the PUT, which has succeeded: the result simply keeps
            // an empty ETag.
            if (propfind(url, "0", PropfindEtag, m_limits.small, responses).fault == TDavFault::None)
                for (const TPropResponse &r : responses)
                    if (!r.etag.isEmpty())
                        result.etag = r.etag.toStdString();
        }
        outcome.results.push_back(result);
        emit opDone(i, result);
        emit progress(i + 1, total);
        if (stops) {
            TDavOutcome failed = Failed(TDavCall::Send, answer);
            failed.results = std::move(outcome.results);
            return failed;
        }
    }
    return outcome;
}

// --- The client ----------------------------------------------------------------------

TDavClient::TDavClient(QObject *parent)
    : QObject(parent)
    , m_thread(new QThread(this))
    , m_cancel(std::make_shared<std::atomic<bool>>(false))
{
    // The signals cross from one thread to the other, so their arguments are copied into events,
    // which needs the types registered.
    qRegisterMetaType<pavixsync::TDavOutcome>();
    qRegisterMetaType<cardstore::TServerResult>();
    // Without a parent, because an object with one cannot be moved to another thread. The
    // deleteLater below takes the parent's place and frees it when the thread ends.
    m_worker = new TDavWorker(m_cancel);
    m_worker->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_worker, &TDavWorker::progress, this, &TDavClient::progress);
    connect(m_worker, &TDavWorker::opDone, this, &TDavClient::opDone);
    // The worker lives on the other thread, so this arrives as an event: ended() runs on the
    // client's thread, and m_busy needs no lock.
    connect(m_worker, &TDavWorker::finished, this, &TDavClient::ended);
    m_thread->setObjectName("pavix-carddav");
    m_thread->start();
}

TDavClient::~TDavClient()
{
    // The order matters: cancelling makes a running call end early, quit() then lets the thread's
    // event loop stop, and wait() blocks until it has, since the QThread must not be destroyed
    // while it runs.
    cancel();
    m_thread->quit();
    m_thread->wait();
}

void TDavClient::setAccess(const TDavAccess &access)
{
    // Works on a copy, queued to the worker: a call started afterwards is queued behind it and so
    // uses the new access.
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker, access] { w->setAccess(access); }, Qt::QueuedConnection);
}

void TDavClient::setLimits(const TDavLimits &limits)
{
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker, limits] { w->setLimits(limits); }, Qt::QueuedConnection);
}

// Refuses rather than queues: false means that the call was not taken and that no finished() will
// come for it.
bool TDavClient::start(std::function<void(TDavWorker *)> work)
{
    if (m_busy)
        return false;
    m_busy = true;
    // Clearing the flag is possible only because no call is running at this point. It is done
    // before the work is queued, so a cancel() made right after start() is not lost.
    m_cancel->store(false);
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker, work = std::move(work)] { work(w); }, Qt::QueuedConnection);
    return true;
}

void TDavClient::ended(const TDavOutcome &outcome)
{
    // Cleared before the signal, so that a slot connected to finished() can start the next call
    // directly.
    m_busy = false;
    emit finished(outcome);
}

bool TDavClient::discover(const QUrl &address)
{
    return start([address](TDavWorker *w) { w->discover(address); });
}

bool TDavClient::list(const QUrl &book)
{
    return start([book](TDavWorker *w) { w->list(book); });
}

// The list is copied into the work, so the caller may change or free its own at once.
bool TDavClient::fetch(const QUrl &book, const std::vector<std::string> &hrefs)
{
    return start([book, hrefs](TDavWorker *w) { w->fetch(book, hrefs); });
}

bool TDavClient::send(const QUrl &book, const std::vector<cardstore::TServerOp> &ops)
{
    return start([book, ops](TDavWorker *w) { w->send(book, ops); });
}

void TDavClient::cancel()
{
    if (!m_busy)
        return;
    // The flag stops the call before its next request, the abort is for the one under way. The
    // client stays busy until finished() arrives, and a call that had nothing left to ask may
    // still end normally.
    m_cancel->store(true);
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker] { w->abortCurrent(); }, Qt::QueuedConnection);
}

// --- Words and addresses -------------------------------------------------------------

QString TDavOutcome::words() const
{
    // No default, so that the compiler can warn when a fault is added without its sentence.
    switch (fault) {
    case TDavFault::None: return {};
    case TDavFault::WrongPassword:
        return QStringLiteral("Le serveur refuse cet utilisateur ou ce mot de passe : vérifiez-les, puis "
                              "réessayez.");
    case TDavFault::NoRight:
        return QStringLiteral(
            "Ce compte n'a pas le droit d'accéder à ce carnet d'adresses : choisissez-en un "
            "autre, ou demandez ce droit à qui gère le serveur.");
    case TDavFault::NotAddressBook:
        return QStringLiteral("Il n'y a pas de carnet d'adresses à cette adresse : vérifiez l'adresse du "
                              "serveur, ou tapez celle du carnet lui-même.");
    case TDavFault::Unreachable:
        return QStringLiteral("Le serveur ne répond pas : vérifiez l'adresse et la connexion au réseau, puis "
                              "réessayez.");
    case TDavFault::UntrustedCertificate:
        // The server's name and fingerprint come from exchange(), which sets them for this fault
        // alone.
        return QStringLiteral(
                   "Le système ne reconnaît pas le certificat du serveur %1. Son empreinte SHA-256 "
                   "est %2 : acceptez-le seulement si qui gère le serveur vous donne la même.")
            .arg(server, FingerprintWords(sha256));
    case TDavFault::TooLarge:
        return QStringLiteral("La réponse du serveur est trop grande (plus de %1 Mio) : Pavix l'a refusée. "
                              "Vérifiez l'adresse du carnet.")
            .arg(detail);
    case TDavFault::ServerError:
        return QStringLiteral("Le serveur a rencontré une erreur (%1) : réessayez plus tard ; si elle "
                              "revient, prévenez qui gère le serveur.")
            .arg(status);
    case TDavFault::Cancelled:
        return QStringLiteral("Annulé : rien n'a été fait à moitié, la prochaine synchronisation reprendra "
                              "la suite.");
    case TDavFault::PlainHttp:
        return QStringLiteral("Cette adresse n'est pas chiffrée (http) : le mot de passe et les fiches "
                              "passeraient en clair sur le réseau. Utilisez une adresse en https.");
    case TDavFault::OtherHost:
        return QStringLiteral("Le serveur renvoie vers une autre adresse (%1), où Pavix n'envoie pas votre "
                              "mot de passe : si elle est la bonne, tapez-la dans « Adresse ».")
            .arg(detail);
    // A link that could not make sense of the answer gives no detail, and the status is shown in
    // its place.
    case TDavFault::BadAnswer:
        return QStringLiteral("Le serveur a répondu d'une façon que Pavix ne comprend pas (%1) : vérifiez "
                              "que l'adresse est celle d'un carnet d'adresses CardDAV.")
            .arg(detail.isEmpty() ? QString::number(status) : detail);
    }
    return {};
}

// "a1b2c3" becomes "A1:B2:C3", the form in which certificate tools show a fingerprint, so the user
// can compare them. A lone last digit is left out.
QString FingerprintWords(const QString &sha256)
{
    QStringList pairs;
    for (int i = 0; i + 1 < sha256.size(); i += 2)
        pairs << sha256.mid(i, 2).toUpper();
    return pairs.join(':');
}

QString ServerOf(const QUrl &url)
{
    // An IPv6 host holds colons itself: brackets keep its port apart, as in "[::1]:443". The port
    // is always written, the scheme's default when the URL has none.
    const QString host = url.host().contains(':') ? '[' + url.host() + ']' : url.host();
    return host + ':' + QString::number(url.port(url.scheme() == "http" ? 80 : 443));
}

QUrl AddressUrl(const QString &typed)
{
    const QString text = typed.trimmed();
    // Without a scheme, https is assumed, so plain http is used only when typed in full. Strict
    // parsing gives an invalid URL instead of a mended one, and doDiscover() answers that with
    // NotAddressBook.
    QUrl url(text.contains("://") ? text : "https://" + text, QUrl::StrictMode);
    if (url.isValid() && url.path().isEmpty())
        url.setPath("/");
    return url;
}

bool NeedsPlainHttpConsent(const QUrl &url)
{
    if (url.scheme() != "http")
        return false;
    const QString host = url.host();
    if (host.compare("localhost", Qt::CaseInsensitive) == 0)
        return false;
    // Reads a literal address and looks no name up: any host name but "localhost" gives a null
    // address, and so needs consent, even if it would resolve to this machine.
    const QHostAddress address(host);
    return address.isNull() || !address.isLoopback();
}

} // namespace pavixsync

#include "davclient.moc"

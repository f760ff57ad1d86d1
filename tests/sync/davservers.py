#!/usr/bin/python3
"""Starts one CardDAV server for a test, on 127.0.0.1 on a free port, in a
fresh temporary folder, and stops it when the test is done.

    davservers.py KIND [--https] [--books NAME,...]

KIND is one of
    radicale       Debian's Radicale, htpasswd users (DAV_USER/DAV_PASSWORD
                   and a second user DAV_OTHER_USER/DAV_OTHER_PASSWORD), each
                   user sees only their own books (403 for another's)
    xandikos       Xandikos with its principal /user/ and the book
                   /user/contacts/addressbook/ (no authentication)
    xandikos-bare  Xandikos without a principal: only the book, reached by
                   its own URL /carnet/
    endless        answers every request with a 207 multistatus that never
                   ends (chunked, no length)
    endless-length the same with a declared length of 1 GiB
    minimal        a small address book in memory at /carnet/ without the
                   multiget (REPORT: 501) and without ETags in its answers
                   to PUT: GET and PROPFIND give them
    silent         takes every connection and request, and never answers
    elsewhere      answers every request with a redirect to the same path on
                   another server (http://localhost:PORT/, another host name)

With --https the server speaks TLS with a certificate made here by openssl
for 127.0.0.1 (DAV_CERT, its SHA-256 fingerprint DAV_FINGERPRINT).

Prints KEY=VALUE lines (DAV_URL, DAV_BOOK, ...) then "ready", and serves
until its standard input ends (the test closed it), its parent process
ends or it gets SIGTERM; then the server is stopped and the folder removed. Commands on
standard input, one a line: "stop" stops the server (connections refused,
the data kept), "start" starts it again on the same port; each answers
"stopped" or "ready". Ports are never fixed: Xandikos and the endless
server listen on a socket this script bound to port 0; Radicale binds its
own, so a port taken in between is tried again with another.

Runs with Debian's python3 (Radicale's modules are there), standard library
only.
"""

import argparse
import asyncio
import base64
import ctypes
import hashlib
import os
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

USERS = {"alice": "alice-mot-de-passe", "bruno": "bruno-mot-de-passe"}
WRONG_PASSWORD = "pas-le-bon"
START_SECONDS = 30


def die_with_parent():
    """Children get SIGTERM when this script dies, even by SIGKILL."""
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def make_certificate(folder):
    cert = os.path.join(folder, "cert.pem")
    key = os.path.join(folder, "key.pem")
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
         "-nodes", "-keyout", key, "-out", cert, "-days", "7", "-subj", "/CN=127.0.0.1",
         "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"],
        check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(cert) as f:
        der = ssl.PEM_cert_to_DER_cert(f.read())
    digest = hashlib.sha256(der).hexdigest().upper()
    return cert, key, ":".join(digest[i:i + 2] for i in range(0, len(digest), 2))


def request(url, method, body=None, user=None, cafile=None, headers=None):
    """One request to the server being set up; returns the status."""
    req = urllib.request.Request(url, data=body, method=method)
    if user:
        token = base64.b64encode(f"{user}:{USERS[user]}".encode()).decode()
        req.add_header("Authorization", "Basic " + token)
    for k, v in (headers or {}).items():
        req.add_header(k, v)
    context = None
    if url.startswith("https:"):
        context = ssl.create_default_context(cafile=cafile)
    try:
        with urllib.request.urlopen(req, context=context, timeout=10) as answer:
            return answer.status
    except urllib.error.HTTPError as e:
        return e.code


MKCOL_BOOK = """<?xml version="1.0" encoding="utf-8"?>
<D:mkcol xmlns:D="DAV:" xmlns:C="urn:ietf:params:xml:ns:carddav">
 <D:set><D:prop>
  <D:resourcetype><D:collection/><C:addressbook/></D:resourcetype>
  <D:displayname>{}</D:displayname>
 </D:prop></D:set>
</D:mkcol>
"""


async def read_request(reader):
    """One request's head and its body (as long as its Content-Length says)."""
    head = await reader.readuntil(b"\r\n\r\n")
    body = b""
    for line in head.split(b"\r\n"):
        if line.lower().startswith(b"content-length:"):
            body = await reader.readexactly(int(line.split(b":")[1]))
    return head, body


class Server:
    def __init__(self, kind, https, books, folder):
        self.kind = kind
        self.https = https
        self.books = books
        self.folder = folder
        self.process = None
        self.listener = None
        self.connections = set()
        self.port = None
        self.cert = self.key = self.fingerprint = None
        if https:
            self.cert, self.key, self.fingerprint = make_certificate(folder)
        self.scheme = "https" if https else "http"

    # --- the values the test reads
    def values(self):
        base = f"{self.scheme}://127.0.0.1:{self.port}"
        v = {"DAV_KIND": self.kind, "DAV_URL": base + "/", "DAV_FOLDER": self.folder,
             "DAV_PORT": str(self.port)}
        if self.kind == "radicale":
            v.update(DAV_USER="alice", DAV_PASSWORD=USERS["alice"], DAV_WRONG_PASSWORD=WRONG_PASSWORD,
                     DAV_OTHER_USER="bruno", DAV_OTHER_PASSWORD=USERS["bruno"],
                     DAV_PRINCIPAL=base + "/alice/", DAV_OTHER_BOOK=base + "/bruno/carnet/")
            v["DAV_BOOKS"] = " ".join(f"{base}/alice/{b}/" for b in self.books)
        elif self.kind == "xandikos":
            v.update(DAV_PRINCIPAL=base + "/user/", DAV_BOOKS=base + "/user/contacts/addressbook/")
        elif self.kind == "xandikos-bare":
            v["DAV_BOOKS"] = base + "/carnet/"
        else:
            v["DAV_BOOKS"] = base + "/carnet/"
        v["DAV_BOOK"] = v["DAV_BOOKS"].split(" ")[0]
        if self.https:
            v.update(DAV_CERT=self.cert, DAV_FINGERPRINT=self.fingerprint)
        return v

    # --- start and stop
    async def start(self, first):
        if self.kind == "radicale":
            await self.start_radicale(first)
        else:
            if self.kind.startswith("xandikos"):
                await self.start_xandikos(first)
            await self.listen(first)
        if first:
            await asyncio.get_running_loop().run_in_executor(None, self.make_books)

    async def stop(self):
        if self.listener:
            self.listener.close()
            for w in list(self.connections):
                w.close()
            self.connections.clear()
            await self.listener.wait_closed()
            self.listener = None
        if self.process:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
            self.process = None

    def spawn(self, args, log):
        return subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                cwd=self.folder, preexec_fn=die_with_parent)

    async def start_radicale(self, first):
        config = os.path.join(self.folder, "radicale.conf")
        users = os.path.join(self.folder, "users")
        if first:
            with open(users, "w") as f:
                f.writelines(f"{u}:{p}\n" for u, p in USERS.items())
        for attempt in range(20):
            port = self.port if not first else free_port()
            with open(config, "w") as f:
                f.write(f"""[server]
hosts = 127.0.0.1:{port}
ssl = {self.https}
certificate = {self.cert or ''}
key = {self.key or ''}
[auth]
type = htpasswd
htpasswd_filename = {users}
htpasswd_encryption = plain
delay = 0
[rights]
type = owner_only
[storage]
filesystem_folder = {os.path.join(self.folder, 'collections')}
[web]
type = none
[logging]
level = info
""")
            log_name = os.path.join(self.folder, "radicale.log")
            with open(log_name, "ab") as log:
                start = log.tell()
                self.process = self.spawn(["/usr/bin/python3", "-m", "radicale", "-C", config], log)
            deadline = time.monotonic() + START_SECONDS
            while time.monotonic() < deadline:
                with open(log_name, "rb") as log:
                    log.seek(start)
                    text = log.read().decode(errors="replace")
                if "Radicale server ready" in text:
                    self.port = port
                    return
                if self.process.poll() is not None:
                    break
                await asyncio.sleep(0.05)
            await self.stop()
            if not first:
                # The same port after a stop: the old socket may linger a moment.
                await asyncio.sleep(0.2)
        raise RuntimeError("Radicale did not start:\n" + open(log_name).read()[-3000:])

    async def start_xandikos(self, first):
        self.backend = os.path.join(self.folder, "xandikos.sock")
        if os.path.exists(self.backend):
            os.unlink(self.backend)
        args = ["/usr/bin/xandikos", "-d", os.path.join(self.folder, "data"), "-l", self.backend]
        # Bare: no principal, no home; only the book made by MKCOL.
        os.makedirs(os.path.join(self.folder, "data"), exist_ok=True)
        if self.kind == "xandikos":
            args.append("--defaults")
        log = open(os.path.join(self.folder, "xandikos.log"), "ab")
        self.process = self.spawn(args, log)
        log.close()
        deadline = time.monotonic() + START_SECONDS
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                break
            try:
                _, w = await asyncio.open_unix_connection(self.backend)
                w.close()
                return
            except OSError:
                await asyncio.sleep(0.05)
        raise RuntimeError("Xandikos did not start:\n" + open(log.name).read()[-3000:])

    async def listen(self, first):
        context = None
        if self.https:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(self.cert, self.key)
        handler = self.forward if self.kind.startswith("xandikos") else self.endless
        if self.kind == "elsewhere":
            handler = self.elsewhere
        if self.kind == "silent":
            handler = self.silent
        if self.kind == "minimal":
            handler = self.minimal
            self.cards = {}
        self.listener = await asyncio.start_server(handler, "127.0.0.1", 0 if first else self.port,
                                                   ssl=context, reuse_address=True)
        self.port = self.listener.sockets[0].getsockname()[1]

    def make_books(self):
        cafile = self.cert
        v = self.values()
        if self.kind == "radicale":
            for user in USERS:
                # The first request of a user makes their principal.
                request(f"{v['DAV_URL']}{user}/", "PROPFIND", b"", user, cafile, {"Depth": "0"})
            for b in self.books:
                self.mkcol(f"{v['DAV_URL']}alice/{b}/", b, "alice")
            self.mkcol(f"{v['DAV_URL']}bruno/carnet/", "carnet", "bruno")
        elif self.kind == "xandikos-bare":
            self.mkcol(v["DAV_BOOK"], "carnet", None)

    def mkcol(self, url, name, user):
        status = request(url, "MKCOL", MKCOL_BOOK.format(name.capitalize()).encode(), user, self.cert,
                         {"Content-Type": "application/xml; charset=utf-8"})
        if status not in (200, 201):
            raise RuntimeError(f"MKCOL {url}: {status}")

    # --- the connections this script serves itself
    async def forward(self, reader, writer):
        self.connections.add(writer)
        try:
            back_reader, back_writer = await asyncio.open_unix_connection(self.backend)
        except OSError:
            writer.close()
            return
        self.connections.add(back_writer)

        async def pipe(src, dst):
            try:
                while data := await src.read(65536):
                    dst.write(data)
                    await dst.drain()
            except (OSError, ssl.SSLError, asyncio.CancelledError):
                pass
            finally:
                try:
                    dst.close()
                except (OSError, RuntimeError):
                    pass

        await asyncio.gather(pipe(reader, back_writer), pipe(back_reader, writer))
        self.connections.discard(writer)
        self.connections.discard(back_writer)

    async def held(self, writer, talk):
        """Runs talk on a connection kept in self.connections until it ends, however it ends."""
        self.connections.add(writer)
        try:
            await talk()
        except (OSError, ssl.SSLError, asyncio.IncompleteReadError, asyncio.LimitOverrunError):
            pass
        finally:
            self.connections.discard(writer)
            writer.close()

    async def silent(self, reader, writer):
        async def talk():
            while await reader.read(65536):
                pass
        await self.held(writer, talk)

    async def minimal(self, reader, writer):
        def answer(status, body=b"", headers=b""):
            writer.write(b"HTTP/1.1 %s\r\n%sContent-Length: %d\r\n\r\n%s" % (status, headers, len(body), body))

        def response(href, props):
            return (b"<d:response><d:href>%s</d:href><d:propstat><d:prop>%s</d:prop>"
                    b"<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>" % (href, props))

        async def talk():
            while True:
                head, body = await read_request(reader)
                verb, path = head.split(b" ")[:2]
                depth1 = b"\r\ndepth: 1" in head.lower()
                if verb == b"PUT":
                    self.cards[path] = (b'"%d"' % (len(self.cards) + 1000), body)
                    answer(b"201 Created")
                elif verb == b"GET" and path in self.cards:
                    answer(b"200 OK", self.cards[path][1], b"ETag: %s\r\nContent-Type: text/vcard\r\n" % self.cards[path][0])
                elif verb == b"DELETE" and path in self.cards:
                    del self.cards[path]
                    answer(b"204 No Content")
                elif verb == b"PROPFIND" and path == b"/carnet/":
                    xml = response(path, b"<d:resourcetype><d:collection/><c:addressbook/></d:resourcetype>")
                    if depth1:
                        for href, (etag, _) in self.cards.items():
                            xml += response(href, b"<d:getetag>%s</d:getetag><d:getcontenttype>text/vcard"
                                                  b"</d:getcontenttype>" % etag)
                    answer(b"207 Multi-Status", b'<d:multistatus xmlns:d="DAV:" '
                           b'xmlns:c="urn:ietf:params:xml:ns:carddav">%s</d:multistatus>' % xml)
                elif verb == b"PROPFIND" and path in self.cards:
                    answer(b"207 Multi-Status", b'<d:multistatus xmlns:d="DAV:">%s</d:multistatus>' %
                           response(path, b"<d:getetag>%s</d:getetag>" % self.cards[path][0]))
                elif verb == b"REPORT":
                    answer(b"501 Not Implemented")
                else:
                    answer(b"404 Not Found")
                await writer.drain()
        await self.held(writer, talk)

    async def elsewhere(self, reader, writer):
        async def talk():
            while True:
                head, _ = await read_request(reader)
                path = head.split(b" ")[1]
                writer.write(b"HTTP/1.1 301 Moved Permanently\r\nLocation: http://localhost:%d%s\r\n"
                             b"Content-Length: 0\r\n\r\n" % (self.port, path))
                await writer.drain()
        await self.held(writer, talk)

    async def endless(self, reader, writer):
        async def talk():
            await read_request(reader)
            length = self.kind == "endless-length"
            writer.write(b"HTTP/1.1 207 Multi-Status\r\nContent-Type: application/xml; charset=utf-8\r\n" +
                         (b"Content-Length: 1073741824\r\n" if length else b"Transfer-Encoding: chunked\r\n") +
                         b"\r\n")
            piece = b'<?xml version="1.0"?><d:multistatus xmlns:d="DAV:">'
            response = (b"<d:response><d:href>/carnet/x.vcf</d:href><d:propstat><d:prop>"
                        b"<d:getetag>\"1\"</d:getetag></d:prop><d:status>HTTP/1.1 200 OK</d:status>"
                        b"</d:propstat></d:response>\n")
            piece += response * (65536 // len(response))
            while True:
                writer.write(piece if length else b"%x\r\n%s\r\n" % (len(piece), piece))
                await writer.drain()
        await self.held(writer, talk)


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kind", choices=["radicale", "xandikos", "xandikos-bare", "endless", "endless-length", "elsewhere", "minimal", "silent"])
    parser.add_argument("--https", action="store_true")
    parser.add_argument("--books", default="carnet", help="Radicale: the books of DAV_USER, comma-separated")
    args = parser.parse_args()

    folder = tempfile.mkdtemp(prefix="pavix-dav-")
    server = Server(args.kind, args.https, args.books.split(","), folder)
    loop = asyncio.get_running_loop()
    commands = asyncio.Queue()

    def read_stdin():
        for line in sys.stdin:
            loop.call_soon_threadsafe(commands.put_nowait, line.strip())
        loop.call_soon_threadsafe(commands.put_nowait, None)

    threading.Thread(target=read_stdin, daemon=True).start()

    # The test's end is also its process's end: a shell's children may hold
    # the pipe of the standard input open long after it died.
    parent = os.getppid()

    async def watch_parent():
        while os.getppid() == parent:
            await asyncio.sleep(0.2)
        commands.put_nowait(None)

    watcher = asyncio.create_task(watch_parent())
    for s in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        loop.add_signal_handler(s, commands.put_nowait, None)
    try:
        await server.start(True)
        for k, v in server.values().items():
            print(f"{k}={v}")
        print("ready", flush=True)
        while (command := await commands.get()) is not None:
            if command == "stop":
                await server.stop()
                print("stopped", flush=True)
            elif command == "start":
                await server.start(False)
                print("ready", flush=True)
    except Exception as e:
        print(f"failed: {e}", flush=True)
        print(e, file=sys.stderr)
        return 1
    finally:
        watcher.cancel()
        await server.stop()
        shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(asyncio.run(main()))

// An HTTP server for the probe's tests, in Python's standard library only.
// What it answers is chosen by the request's path and query:
//   /page?h=Name:Value&...   headers for every method (repeatable)
//        &hh=Name:Value      headers for HEAD only; gh= for GET only
//        &status=N           status for every method; head=N for HEAD only
//        &body=endless       an endless GET body
//   /redirect/N              N redirects before a plain 200 answer
//   /moved?to=URL&h=...      one redirect to URL, with the given headers
//   /hang                    never answers; with ?only=GET, only a GET
//                            (other requests are answered as /page)
// Query values are read as Latin-1, so %E9 sends the single byte 0xE9. Every
// request is logged as "METHOD PATH USER-AGENT".
#pragma once

namespace vantel::testing {

inline constexpr const char* kHttpServerScript = R"PY(
import sys, time
from http.server import ThreadingHTTPServer, BaseHTTPRequestHandler
from urllib.parse import urlsplit, parse_qsl

log = open(sys.argv[1], "a", buffering=1)

class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, method):
        log.write("%s %s %s\n" % (method, self.path, self.headers.get("User-Agent", "")))
        parts = urlsplit(self.path)
        query = parse_qsl(parts.query, keep_blank_values=True, encoding="latin-1")
        path = parts.path
        if path == "/hang" and dict(query).get("only", method) == method:
            time.sleep(3600)
            return
        if path.startswith("/redirect/"):
            left = int(path.split("/")[2])
            if left > 0:
                self.send_response(302)
                self.send_header("Location", "/redirect/%d" % (left - 1))
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
        if path == "/moved":
            self.send_response(302)
            self.send_header("Location", dict(query)["to"])
            for key, value in query:
                if key == "h":
                    name, _, text = value.partition(":")
                    self.send_header(name, text)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        status, headers, endless = 200, [], False
        for key, value in query:
            if key == "status" or (key == "head" and method == "HEAD"):
                status = int(value)
            elif key == "h" or (key == "hh" and method == "HEAD") or (key == "gh" and method == "GET"):
                name, _, text = value.partition(":")
                headers.append((name, text))
            elif key == "body" and method == "GET":
                endless = True
        self.send_response(status)
        for name, text in headers:
            self.send_header(name, text)
        body = b"" if method == "HEAD" else b"<html>hello</html>"
        self.send_header("Content-Length", str(10 ** 12 if endless else len(body)))
        self.end_headers()
        if endless:
            chunk = b"x" * 65536
            while True:
                self.wfile.write(chunk)
        self.wfile.write(body)

    def do_HEAD(self):
        self.answer("HEAD")

    def do_GET(self):
        self.answer("GET")

server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

}  // namespace vantel::testing

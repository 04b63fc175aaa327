#!/usr/bin/env python3
"""Serves a folder on 127.0.0.1 like python3 -m http.server, with the
validators a real feed server sends (ETag from the content, Last-Modified
from the file), 304 answers to requests that name them, and one log line
per answer that counts its body bytes:
    "GET /feed.xml" 200 body=812 if-none-match=- if-modified-since=-
Usage: counting_http.py FOLDER"""
import email.utils
import hashlib
import http.server
import mimetypes
import os
import sys
import urllib.parse


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        root = self.server.root
        rel = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path).lstrip("/")
        path = os.path.realpath(os.path.join(root, rel))
        if not path.startswith(root + os.sep) or not os.path.isfile(path):
            self.answer(404, {}, b"missing")
            return
        with open(path, "rb") as f:
            data = f.read()
        etag = '"%s"' % hashlib.sha256(data).hexdigest()[:16]
        modified = email.utils.formatdate(int(os.path.getmtime(path)), usegmt=True)
        headers = {"ETag": etag, "Last-Modified": modified}
        inm = self.headers.get("If-None-Match")
        ims = self.headers.get("If-Modified-Since")
        if (inm == etag) if inm is not None else (ims == modified):
            self.answer(304, headers, b"")
            return
        headers["Content-Type"] = mimetypes.guess_type(path)[0] or "application/octet-stream"
        self.answer(200, headers, data)

    def answer(self, status, headers, body):
        self.send_response_only(status)
        for name, value in headers.items():
            self.send_header(name, value)
        if status != 304:
            self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        sys.stderr.write('"GET %s" %d body=%d if-none-match=%s if-modified-since=%s\n' % (
            self.path, status, len(body), self.headers.get("If-None-Match", "-"),
            self.headers.get("If-Modified-Since", "-")))
        sys.stderr.flush()

    def log_message(self, *args):
        pass


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.root = os.path.realpath(sys.argv[1])
    print("Serving HTTP on 127.0.0.1 port %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()

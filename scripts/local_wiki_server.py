#!/usr/bin/env python3
"""A small MediaWiki stand-in on 127.0.0.1 for trying the Discover tab by hand
and in scripts/real_window_discover.sh: the invented wiki of
tests/fixtures/crawler/wiki (category "Greycoast"), plus a category "Big" of
N generated pages. Page texts are answered after a short wait so that a crawl
takes long enough to watch.

Usage: scripts/local_wiki_server.py [--port P] [--members N] [--page-delay S]
Prints the address it serves on its first line.
"""
import argparse
import json
import os
import sys
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

HERE = os.path.dirname(os.path.abspath(__file__))
WIKI = os.path.join(HERE, "..", "tests", "fixtures", "crawler", "wiki")


def fixture(name):
    with open(os.path.join(WIKI, name), encoding="utf-8") as f:
        return f.read()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--members", type=int, default=600)
    ap.add_argument("--page-delay", type=float, default=0.3)
    args = ap.parse_args()
    texts = json.loads(fixture("pages.json"))
    texts["Long Chronicle"] = "The chronicle of the coast goes on and on, année after. " * 1100

    class Handler(BaseHTTPRequestHandler):
        def log_message(self, *a):
            pass

        def answer(self, status, body, kind="application/json"):
            data = body.encode("utf-8")
            self.send_response(status)
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def do_GET(self):
            url = urllib.parse.urlsplit(self.path)
            q = dict(urllib.parse.parse_qsl(url.query))
            if url.path != "/api.php":
                return self.answer(404, "<html><body>No such page</body></html>", "text/html")
            if q.get("list") == "categorymembers":
                cat, token = q.get("cmtitle", ""), q.get("cmcontinue", "")
                if cat == "Category:Greycoast":
                    return self.answer(200, fixture("category_greycoast_2.json" if token else "category_greycoast_1.json"))
                if cat == "Category:Greycoast hamlets":
                    return self.answer(200, fixture("category_greycoast_hamlets.json"))
                if cat == "Category:Big":
                    start = int(token or 0)
                    end = min(args.members, start + 50)
                    members = [{"pageid": i + 1, "ns": 0, "title": "Harbour record %04d" % (i + 1)}
                               for i in range(start, end)]
                    out = {"query": {"categorymembers": members}}
                    if end < args.members:
                        out["continue"] = {"cmcontinue": str(end)}
                    return self.answer(200, json.dumps(out))
                return self.answer(200, '{"query":{"categorymembers":[]}}')
            if q.get("prop") == "extracts":
                time.sleep(args.page_delay)
                title = q.get("titles", "").replace("_", " ")
                text = texts.get(title)
                if text is None and title.startswith("Harbour record "):
                    text = ("%s lists the ships that came into Greywater harbour that week, their cargo, "
                            "their captains and the tolls they paid. " % title) * 4
                if text is None:
                    return self.answer(200, '{"query":{"pages":{"-1":{"missing":""}}}}')
                page = {"pageid": 1, "ns": 0, "title": title, "extract": text}
                return self.answer(200, json.dumps({"query": {"pages": {"1": page}}}))
            return self.answer(400, "unknown request", "text/plain")

    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    print("http://127.0.0.1:%d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""A small OpenAI-compatible chat-completions server on 127.0.0.1 for trying
the AI actions by hand and in scripts/real_window_road.sh. Each request to
/v1/chat/completions is answered after a short wait: a summarization prompt
gets a rewritten lorebook entry (a stat line, prose made from the source and a
"KEYS:" line), the connection test's "Say 'test'" gets "test", any other
prompt a short answer. Every request is logged as one JSON line on standard
error (the API key shown only by its length).

Usage: scripts/local_ai_server.py [--port P] [--delay S]
Prints the address it serves on its first line.
"""
import argparse
import itertools
import json
import re
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

SOURCE_MARK = "CONTENT TO SUMMARIZE:\n"
TITLE_MARK = "\n\nENTRY TITLE: "
STOP_WORDS = {"the", "a", "an", "of", "and", "in", "on", "to", "is", "was", "its", "his", "her", "their",
              "she", "he", "it", "they", "this", "that", "with", "for", "from", "at", "by", "as", "every"}


def summary_parts(prompt):
    """The source text and the entry title of a summarization prompt, or None."""
    start = prompt.find(SOURCE_MARK)
    end = prompt.rfind(TITLE_MARK)
    if start < 0 or end < start:
        return None
    return prompt[start + len(SOURCE_MARK):end].strip(), prompt[end + len(TITLE_MARK):].strip()


def kind_of(title, source):
    low = (title + " " + source[:200]).lower()
    if "(character)" in low or re.search(r"\b(she|he) (is|was|kept|runs)\b", low):
        return "Character", "Alive"
    if re.search(r"\b(battle|war|siege)\b", low):
        return "Event", "Past"
    if re.search(r"\b(city|village|town|harbour|port|keep)\b", low):
        return "Location", "Standing"
    return "Concept", "Known"


def trigger_keys(title, source):
    """5 to 10 lower-case keys: the title without its bracketed note, its
    words, then the capitalised words of the source."""
    name = re.sub(r"\s*\(.*?\)", "", title).strip()
    keys = [name.lower()]
    words = re.findall(r"[A-Za-zÀ-ÿ'-]+", name) + re.findall(r"\b[A-Z][a-zà-ÿ'-]+", source)
    for w in words:
        w = w.lower().strip("'-")
        if len(w) > 2 and w not in STOP_WORDS and w not in keys:
            keys.append(w)
        if len(keys) == 10:
            break
    for extra in ("lore", "greycoast", "legend", "coast", "history"):
        if len(keys) >= 5:
            break
        if extra not in keys:
            keys.append(extra)
    return keys


def rewritten_entry(source, title):
    kind, status = kind_of(title, source)
    sentences = [s.strip() for s in re.split(r"(?<=[.!?])\s+", source) if s.strip()]
    name = re.sub(r"\s*\(.*?\)", "", title).strip() or "This entry"
    lead = sentences[0] if sentences else name + " is little known."
    rest = " ".join(sentences[1:4])
    prose = ("%s %s In the telling of the coast folk, %s is spoken of with a lowered voice, and "
             "travellers who ask after the name are given three different answers before supper."
             % (lead, rest, name)).replace("  ", " ")
    return ("**Type:** %s | **Age:** Unknown | **Status:** %s\n\n%s\n\nKEYS: %s"
            % (kind, status, prose.strip(), ", ".join(trigger_keys(title, source))))


def answer_for(prompt):
    parts = summary_parts(prompt)
    if parts:
        return rewritten_entry(*parts), parts[1]
    if prompt.strip() == "Say 'test'":
        return "test", None
    return "A short answer from the local AI server about: " + prompt.strip()[:80], None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--delay", type=float, default=1.5, help="seconds before each answer")
    args = ap.parse_args()
    counter = itertools.count(1)
    log_lock = threading.Lock()

    def log(record):
        with log_lock:
            sys.stderr.write(json.dumps(record, ensure_ascii=False) + "\n")
            sys.stderr.flush()

    class Handler(BaseHTTPRequestHandler):
        def log_message(self, *a):
            pass

        def answer(self, status, body):
            data = json.dumps(body, ensure_ascii=False).encode("utf-8")
            self.send_response(status)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def do_GET(self):
            if self.path.rstrip("/").endswith("/v1/models"):
                return self.answer(200, {"object": "list", "data": [{"id": "local-lore-1", "object": "model"}]})
            return self.answer(404, {"error": {"message": "no such path: " + self.path}})

        def do_POST(self):
            n = next(counter)
            started = time.time()
            raw = self.rfile.read(int(self.headers.get("Content-Length") or 0))
            auth = self.headers.get("Authorization", "")
            record = {"n": n, "time": time.strftime("%H:%M:%S"), "path": self.path,
                      "auth": "Bearer [%d chars]" % max(0, len(auth) - 7) if auth else "(none)"}
            if not self.path.rstrip("/").endswith("/v1/chat/completions"):
                record["status"] = 404
                log(record)
                return self.answer(404, {"error": {"message": "no such path: " + self.path}})
            try:
                body = json.loads(raw.decode("utf-8"))
                prompt = body["messages"][-1]["content"]
            except (ValueError, KeyError, IndexError, TypeError) as e:
                record.update(status=400, error=str(e))
                log(record)
                return self.answer(400, {"error": {"message": "bad request: %s" % e}})
            text, title = answer_for(prompt)
            time.sleep(args.delay)
            record.update(status=200, model=body.get("model"), max_tokens=body.get("max_tokens"),
                          temperature=body.get("temperature"), title=title, prompt_chars=len(prompt),
                          answer_chars=len(text), seconds=round(time.time() - started, 2))
            log(record)
            prompt_tokens, completion_tokens = max(1, len(prompt) // 4), max(1, len(text) // 4)
            self.answer(200, {
                "id": "chatcmpl-local-%d" % n, "object": "chat.completion", "created": int(time.time()),
                "model": body.get("model") or "local-lore-1",
                "choices": [{"index": 0, "message": {"role": "assistant", "content": text},
                             "finish_reason": "stop"}],
                "usage": {"prompt_tokens": prompt_tokens, "completion_tokens": completion_tokens,
                          "total_tokens": prompt_tokens + completion_tokens},
            })

    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    print("http://127.0.0.1:%d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())

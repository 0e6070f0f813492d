#!/usr/bin/env python3
"""Differential check of the lore simulator against SillyTavern's own engine.

Makes random World Info files and chats (keys drawn to collide, plain and
pattern keys, recursion flags, groups, delays, missing fields...), runs each
through `tomewright-cli simulate --rules frontend` and through SillyTavern
(the activation harness's st_activate.sh, given by --activate), and prints the
agreement (the same activation list, order included) and every case that
differs. Probability stays 100 and there is no budget, so both engines are
deterministic. Run through scripts/st_differential.sh.
"""
import argparse
import json
import os
import random
import re
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

WORDS = ["dragon", "Dragon", "wolf", "elf", "shelf", "moon", "blue moon", "fire", "ice", "über", "ber",
         "Straße", "strasse", "кот", "котик", "café", "sword", "silver", "gem", "tower", "ΟΔΟΣ", "odos",
         "Alice", "alice", "x-ray", "knight", "night"]
FILLER = ["the", "a", "walked", "into", "and", "of", "her", "old", "city", "said", "quietly", "under",
          "light", "was", "to", "in"]
PATTERNS = ["/drag(on|in)/i", "/Dragon/", "/\\bwolf\\b/", "/[a-c]?el[fv]/", "/fire.*ice/s", "/ice.*fire/s",
            "/^alice/i", "/\\x01alice/i", "/^\\x01/", "/moon$/", "/moon$/m", "/(/", "/a/b/", "/dragon/v",
            "/k[oо]т/iu", "/\\w+ber/", "/.ber/", "/s\\w*d/y", "/[\\s\\S]*night/y", "/gem|tower/g",
            "/\\d+/", "/(?<n>elf)\\k<n>/", "/x\\-ray/", "/silver\\/gem/", "/ΟΔΟΣ/i", "/stra(ss|ß)e/i",
            "/(?i:dragon) fire/", "/(?<w>wolf)|(?<w>elf)/", "/x*/", "/^$/"]
MACROS = ["{{user}}", "{{char}}", " {{char}} ", "{{USER}}"]


def pick_key(rng):
    r = rng.random()
    if r < 0.18:
        return rng.choice(PATTERNS)
    if r < 0.21:
        return rng.choice(MACROS)
    if r < 0.23:
        return rng.choice(["  ", ""])
    if r < 0.26:
        return "  " + rng.choice(WORDS) + " "
    if r < 0.27:
        return rng.choice([5, 0, True])
    return rng.choice(WORDS)


def words(rng, n, with_user=False):
    out = []
    for _ in range(n):
        r = rng.random()
        if r < 0.45:
            out.append(rng.choice(WORDS))
        elif with_user and r < 0.5:
            out.append("User")
        else:
            out.append(rng.choice(FILLER))
    return " ".join(out)


def make_entry(rng, uid, groups):
    e = {"uid": uid, "key": [pick_key(rng) for _ in range(rng.randint(1, 3))], "keysecondary": [],
         "comment": f"E{uid}", "content": words(rng, rng.randint(0, 6), True),
         "constant": rng.random() < 0.08, "selective": True, "selectiveLogic": 0, "order": rng.choice([100, 100, 50, 200, 10]),
         "position": 0, "disable": False, "excludeRecursion": False, "preventRecursion": False,
         "delayUntilRecursion": False, "probability": 100, "useProbability": True, "depth": 4, "group": "",
         "groupOverride": False, "groupWeight": 100, "scanDepth": None, "caseSensitive": None,
         "matchWholeWords": None, "useGroupScoring": None, "sticky": 0, "cooldown": 0, "delay": 0}
    if rng.random() < 0.25:
        e["keysecondary"] = [pick_key(rng) for _ in range(rng.randint(1, 2))]
        e["selectiveLogic"] = rng.randint(0, 3)
        e["selective"] = rng.random() < 0.8
    if rng.random() < 0.12:
        e["excludeRecursion"] = True
    if rng.random() < 0.12:
        e["preventRecursion"] = True
    if rng.random() < 0.1:
        e["delayUntilRecursion"] = rng.choice([True, 1, 2])
    if rng.random() < 0.1:
        e["scanDepth"] = rng.choice([0, 1, 3])
    if rng.random() < 0.08:
        e["delay"] = rng.choice([2, 5])
    if rng.random() < 0.08:
        e["caseSensitive"] = True
    if rng.random() < 0.08:
        e["matchWholeWords"] = False
    if rng.random() < 0.06:
        e["disable"] = rng.choice([True, 1, "true"])
    if rng.random() < 0.04:
        e["key"] = ", ".join(w for w in e["key"] if isinstance(w, str) and w.strip())
    if rng.random() < 0.03:
        e["content"] = rng.choice(["@@activate\n", "@@dont_activate\n"]) + e["content"]
    if rng.random() < 0.03:
        e["triggers"] = [rng.choice(["normal", "continue"])]
    if rng.random() < 0.04:
        e["useProbability"] = False
        e["probability"] = 0
    if rng.random() < 0.15:
        g = rng.choice(groups)
        e["group"] = g
        # Mostly weight 0, so that a world keeps its draws certain.
        e["groupWeight"] = 0 if rng.random() < 0.75 else 100
        r = rng.random()
        if r < 0.4:
            e["groupOverride"] = True
        elif r > 0.7:
            e["useGroupScoring"] = True
            e["groupOverride"] = rng.random() < 0.5
    if e.get("group"):
        # SillyTavern's group scoring (of every member of a group one member
        # scores) throws on a key that is not a text.
        e["key"] = [k if isinstance(k, str) else str(k) for k in e["key"]]
        e["keysecondary"] = [k if isinstance(k, str) else str(k) for k in e["keysecondary"]]
    if rng.random() < 0.1:
        for field in rng.sample(["selective", "order", "selectiveLogic", "scanDepth", "delay", "group"], 2):
            e.pop(field, None)
    return e


def make_case(seed):
    rng = random.Random(seed)
    groups = ["g1", "g2", "g1, g2", "7"]
    n = rng.randint(10, 40)
    world = {"entries": {str(i): make_entry(rng, i, groups) for i in range(n)}}
    # Several groups with weights could make a random draw: keep every
    # group's draws certain by giving one member of each a weight.
    chats = []
    for _ in range(5):
        messages = [words(rng, rng.randint(2, 9)) for _ in range(rng.randint(1, 4))]
        depth = rng.choice([1, 2, 2, 3, 0]) if rng.random() < 0.9 else 2
        rec = rng.choice([0, 1, 2, 3, 3, 5])
        chats.append({"messages": messages, "args": ["--scan-depth", str(depth), "--max-recursion", str(rec)]})
    return world, chats


def group_draws_certain(world):
    """Whether every inclusion group draw is settled without chance: in each
    group at most one member has a weight above 0, so that whichever members
    meet in a loop (an override among them or not), no draw is left open."""
    by_group = {}
    for e in world["entries"].values():
        g = e.get("group") or ""
        if not isinstance(g, str) or not g:
            continue
        for name in [x for x in re.split(r",\s*", g) if x]:
            by_group.setdefault(name, []).append(e)
    for members in by_group.values():
        if sum(1 for m in members if m.get("groupWeight", 100) not in (0, None)) > 1:
            return False
    return True


def run_ours(cli, world_path, chat):
    # SillyTavern without a character reads {{char}} as "SillyTavern System".
    args = [cli, "simulate", world_path, "--rules", "frontend", "--seed", "1", "--char", "SillyTavern System"]
    args += chat["args"] + ["--"] + chat["messages"]
    out = subprocess.run(args, capture_output=True, text=True, check=True).stdout
    return [a["uid"] for a in json.loads(out)["activated"]]


def run_theirs(activate, world_path, chats, workdir, index):
    batch = os.path.join(workdir, f"batch{index}.json")
    with open(batch, "w") as f:
        json.dump([{"messages": c["messages"], "args": c["args"]} for c in chats], f)
    res = subprocess.run([activate, world_path, "--batch", batch], capture_output=True, text=True, timeout=600)
    if res.returncode != 0:
        raise RuntimeError(f"st_activate failed ({res.returncode}): {res.stderr[-500:]}")
    return [r["activated"] for r in json.loads(res.stdout)["results"]]


def record(opts, workdir):
    """Runs every table of a fixture ([{rule, world, runs: [{name, messages,
    args}]}]) through SillyTavern and writes what it activated into each
    run's "expected"."""
    with open(opts.record) as f:
        tables = json.load(f)

    def one(i):
        path = os.path.join(workdir, f"table{i}.json")
        with open(path, "w") as f:
            json.dump(tables[i]["world"], f, ensure_ascii=False)
        return i, run_theirs(opts.activate, path, tables[i]["runs"], workdir, i)

    with ThreadPoolExecutor(max_workers=opts.jobs) as pool:
        for i, results in pool.map(one, range(len(tables))):
            for run, activated in zip(tables[i]["runs"], results):
                run["expected"] = activated
    with open(opts.record, "w") as f:
        json.dump(tables, f, ensure_ascii=False, indent=1)
        f.write("\n")
    print(f"recorded {sum(len(t['runs']) for t in tables)} runs of {len(tables)} tables into {opts.record}")
    return 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("cases", type=int, nargs="?", default=0)
    ap.add_argument("--record", default="", help="fill in the expected lists of a fixture of case tables")
    ap.add_argument("--cli", required=True)
    ap.add_argument("--activate", required=True)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--keep", default="")
    opts = ap.parse_args()
    workdir = opts.keep or tempfile.mkdtemp(prefix="st-differential-")
    os.makedirs(workdir, exist_ok=True)
    if opts.record:
        return record(opts, workdir)
    worlds = []
    seed = opts.seed * 100000
    while sum(len(c) for _, _, c in worlds) < opts.cases:
        world, chats = make_case(seed)
        seed += 1
        if not group_draws_certain(world):
            continue
        chats = chats[: opts.cases - sum(len(c) for _, _, c in worlds)]
        path = os.path.join(workdir, f"world{len(worlds)}.json")
        with open(path, "w") as f:
            json.dump(world, f, ensure_ascii=False, indent=1)
        worlds.append((path, world, chats))

    def one(i):
        path, _, chats = worlds[i]
        try:
            theirs = run_theirs(opts.activate, path, chats, workdir, i)
        except (RuntimeError, subprocess.TimeoutExpired) as e:
            print(f"NOT COMPARED {path}: {str(e)[-300:]}", flush=True)
            theirs = [None] * len(chats)
        ours = [run_ours(opts.cli, path, c) for c in chats]
        return i, ours, theirs

    same = same_set = total = 0
    differing = []
    with ThreadPoolExecutor(max_workers=opts.jobs) as pool:
        for i, ours, theirs in pool.map(one, range(len(worlds))):
            for c, (a, b) in enumerate(zip(ours, theirs)):
                if b is None:
                    continue
                total += 1
                if a == b:
                    same += 1
                if sorted(a) == sorted(b):
                    same_set += 1
                if a != b:
                    differing.append((worlds[i][0], worlds[i][2][c], a, b))
    for path, chat, a, b in differing:
        print(f"DIFF {path} {' '.join(chat['args'])} messages={json.dumps(chat['messages'], ensure_ascii=False)}")
        print(f"  ours:        {a}")
        print(f"  SillyTavern: {b}")
    print(f"{same}/{total} cases the same, order included ({100.0 * same / max(total, 1):.1f}%); "
          f"{same_set}/{total} the same set ({100.0 * same_set / max(total, 1):.1f}%)")
    print(f"worlds in {workdir}")
    return 0 if same == total else 1


if __name__ == "__main__":
    sys.exit(main())

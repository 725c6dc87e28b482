#!/usr/bin/env python3
"""Validates JSON documents against the layouts of docs/: each FILE.json
against the summary's schema, each line of FILE.jsonl against the epoch
line's. Then checks that the schemas can fail: a document with a member
taken away or of the wrong type must not validate, so that a schema which
accepts anything cannot pass. Exits 77 (skipped) without Python's
jsonschema (Debian: python3-jsonschema).

  check_json_schemas.py DOCS_DIR FILE...
"""
import copy
import json
import sys

try:
    import jsonschema
except ImportError:
    print("skipped: no Python jsonschema (Debian package python3-jsonschema)")
    sys.exit(77)


def validator(path):
    with open(path, encoding="utf-8") as f:
        schema = json.load(f)
    cls = jsonschema.validators.validator_for(schema)
    cls.check_schema(schema)
    return cls(schema)


def errors(v, document):
    return [e.message for e in v.iter_errors(document)]


def main():
    docs, files = sys.argv[1], sys.argv[2:]
    summary = validator(docs + "/summary-json.schema.json")
    epoch = validator(docs + "/epochs-json.schema.json")
    failures = 0
    summaries, lines = [], []
    for path in files:
        with open(path, encoding="utf-8") as f:
            text = f.read()
        if path.endswith(".jsonl"):
            items = [(f"{path}:{n}", json.loads(l), epoch) for n, l in
                     enumerate(text.splitlines(), 1)]
            lines += [i[1] for i in items]
        else:
            items = [(path, json.loads(text), summary)]
            summaries.append(items[0][1])
        for where, document, v in items:
            for message in errors(v, document):
                print(f"{where}: {message}")
                failures += 1
    # The schemas must tell a broken document from a whole one.
    broken = []
    for document in summaries:
        for key in ("format", "satellites"):
            d = copy.deepcopy(document)
            del d[key]
            broken.append((f"summary without {key}", summary, d))
        if "navigation" in document:
            d = copy.deepcopy(document)
            del d["position"]
            broken.append(("summary with navigation, without position", summary, d))
            d = copy.deepcopy(document)
            del d["satellites"][0]["geometry"]
            broken.append(("satellite without its geometry", summary, d))
    for line in lines[:1]:
        d = copy.deepcopy(line)
        d["solved"] = not d["solved"]
        broken.append(("epoch line with solved turned", epoch, d))
        d = copy.deepcopy(line)
        d["satellites"][0]["residual"] = "1.0"
        broken.append(("epoch line with a residual as text", epoch, d))
    for name, v, d in broken:
        if not errors(v, d):
            print(f"the schema accepts a {name}")
            failures += 1
    print(f"{len(summaries)} summaries, {len(lines)} epoch lines, "
          f"{len(broken)} broken documents: {failures} failures")
    return 1 if failures or not summaries or not lines else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""Checks a list of what ships (sbom.py's) against CycloneDX 1.6's schema and
against the files actually shipped: each listed with its right hashes, and
none left out or listed that is not there; and that it names each Debian
source package given.
Usage: sbom_check.py SBOM SCHEMA-FOLDER FOLDER [SOURCE-PACKAGE ...]
SCHEMA-FOLDER holds CycloneDX's bom-1.6, spdx and jsf schemas (*.schema.json)."""
import hashlib
import json
import os
import sys

import jsonschema

sbom_path, schemas, folder, sources = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
document = json.load(open(sbom_path, encoding='utf-8'))

store = {}
for name in os.listdir(schemas):
    if name.endswith('.schema.json'):
        schema = json.load(open(os.path.join(schemas, name), encoding='utf-8'))
        store[schema.get('$id', name)] = schema
        store['http://cyclonedx.org/schema/' + name] = schema
bom = next(s for i, s in store.items() if i.endswith('/bom-1.6.schema.json'))
resolver = jsonschema.RefResolver.from_schema(bom, store=store)
failures = [f'schema: {error.message} at {"/".join(map(str, error.path))}'
            for error in jsonschema.Draft7Validator(bom, resolver=resolver).iter_errors(document)]

listed = {c['name']: {h['alg']: h['content'] for h in c['hashes']}
          for c in document.get('components', []) if c['type'] == 'file'}
shipped = {}
for root, _, names in os.walk(folder):
    for name in names:
        if os.path.realpath(os.path.join(root, name)) == os.path.realpath(sbom_path):
            continue  # the list itself, shipped with what it lists
        data = open(os.path.join(root, name), 'rb').read()
        shipped[os.path.relpath(os.path.join(root, name), folder)] = {
            'SHA-256': hashlib.sha256(data).hexdigest(), 'SHA-512': hashlib.sha512(data).hexdigest()}
for name in sorted(set(listed) | set(shipped)):
    if name not in listed:
        failures.append(f'{name} is shipped and not listed')
    elif name not in shipped:
        failures.append(f'{name} is listed and not shipped')
    elif listed[name] != shipped[name]:
        failures.append(f'{name}: its hashes are not those listed')
purls = [c.get('purl', '') for c in document.get('components', [])]
for source in sources:
    if not any(p.startswith(f'pkg:deb/debian/{source}@') for p in purls):
        failures.append(f'{source}, a Debian source package the files are made of, is not named')

for failure in failures:
    print(f'{sbom_path}: {failure}')
if failures:
    sys.exit(1)
print(f'{sbom_path}: valid CycloneDX 1.6, {len(shipped)} files as listed')

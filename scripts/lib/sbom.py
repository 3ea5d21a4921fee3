#!/usr/bin/env python3
"""Writes the list of what a deliverable ships, as a CycloneDX 1.6 document:
every file with its SHA-256 and SHA-512, the program at its version and
commit, and the Debian packages it is made of or depends on, each with its
version, licence and supplier, as the build's own records say them (dpkg's
database, Debian's copyright files); nothing is typed by hand.

Usage: sbom.py OUTPUT --name NAME --version VERSION --commit COMMIT --timestamp SECONDS
               --files FOLDER [--built-from ...] [--runtime ...] [--depends ...]
  --files       the folder whose files the deliverable ships (paths below it)
  --built-from  a Debian source package compiled into the files, as
                SOURCE=VERSION=PACKAGE, PACKAGE being an installed binary
                package of it whose records give its maintainer and licence
                (Qt for Windows, built from Debian's source)
  --runtime     a Debian binary package whose files are shipped (MinGW's runtime)
  --depends     a Debian binary package the installed program depends on
"""
import argparse
import datetime
import hashlib
import json
import os
import re
import subprocess
import urllib.parse
import uuid

OUTPUT = None
PROJECT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def dpkg(package, fields):
    query = '\t'.join('${%s}' % field for field in fields)
    out = subprocess.run(['dpkg-query', '-W', '-f=' + query, package], check=True, capture_output=True, text=True)
    return dict(zip(fields, out.stdout.split('\t')))


def licence(package):
    """The licence of a package's main files, as its copyright file says."""
    try:
        text = open(f'/usr/share/doc/{package}/copyright', encoding='utf-8', errors='replace').read()
    except OSError:
        return None
    # Machine-readable: the paragraph of "Files: *".
    match = re.search(r'^Files:\s*\*\s*$(?:\n(?!\n).*)*?\nLicense:\s*(.+)$', text, re.M)
    if match:
        return match.group(1).strip()
    if 'GCC RUNTIME LIBRARY EXCEPTION' in text.upper():
        return 'GPL-3+ with GCC Runtime Library Exception 3.1'
    match = re.search(r'^License:\s*(.+)$', text, re.M)
    return match.group(1).strip() if match else None


def purl(name, version, arch):
    return f'pkg:deb/debian/{name}@{urllib.parse.quote(version, safe="")}?arch={arch}'


def debian_component(name, version, arch, package_for_records):
    record = dpkg(package_for_records, ['Maintainer'])
    component = {
        'type': 'library',
        'bom-ref': purl(name, version, arch),
        'name': name,
        'version': version,
        'purl': purl(name, version, arch),
        'supplier': {'name': record['Maintainer']},
    }
    found = licence(package_for_records)
    if found:
        component['licenses'] = [{'license': {'name': found}}]
    return component


def files(folder):
    listed = []
    for root, folders, names in os.walk(folder):
        if root == folder and 'DEBIAN' in folders:
            folders.remove('DEBIAN')  # a package's own records, not its files
        for name in names:
            path = os.path.join(root, name)
            if os.path.realpath(path) == os.path.realpath(OUTPUT):
                continue  # the list itself, shipped with what it lists
            data = open(path, 'rb').read()
            relative = os.path.relpath(path, folder)
            listed.append({
                'type': 'file',
                'bom-ref': 'file:' + relative,
                'name': relative,
                'hashes': [{'alg': 'SHA-256', 'content': hashlib.sha256(data).hexdigest()},
                           {'alg': 'SHA-512', 'content': hashlib.sha512(data).hexdigest()}],
            })
    return sorted(listed, key=lambda item: item['name'])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('output')
    parser.add_argument('--name', required=True)
    parser.add_argument('--version', required=True)
    parser.add_argument('--commit', required=True)
    parser.add_argument('--files', required=True)
    parser.add_argument('--timestamp', required=True, type=int)
    parser.add_argument('--built-from', action='append', default=[])
    parser.add_argument('--runtime', action='append', default=[])
    parser.add_argument('--depends', action='append', default=[])
    args = parser.parse_args()
    global OUTPUT
    OUTPUT = args.output

    control = open(os.path.join(PROJECT, 'debian', 'control'), encoding='utf-8').read()
    supplier = re.search(r'^Maintainer:\s*(.+)$', control, re.M).group(1)
    metainfo = open(os.path.join(PROJECT, 'app', 'share', 'cvd-operator.metainfo.xml'), encoding='utf-8').read()
    project_licence = re.search(r'<project_license>(.+)</project_license>', metainfo).group(1)

    built, runtime, components = [], [], []
    for source in args.built_from:
        name, version, records = source.split('=', 2)
        built.append(debian_component(name, version, 'source', records))
    for package in args.runtime:
        record = dpkg(package, ['source:Package', 'source:Version'])
        component = debian_component(record['source:Package'], record['source:Version'], 'source', package)
        if component['bom-ref'] not in [c['bom-ref'] for c in runtime]:
            runtime.append(component)
    components = built + runtime
    for package in args.depends:
        try:
            record = dpkg(package, ['Version', 'Architecture'])
        except subprocess.CalledProcessError:
            # Not on the build machine: named, with no version to tell.
            components.append({'type': 'library', 'bom-ref': f'pkg:deb/debian/{package}', 'name': package,
                               'purl': f'pkg:deb/debian/{package}'})
            continue
        components.append(debian_component(package, record['Version'], record['Architecture'], package))
    shipped = files(args.files)

    program_ref = f'{args.name}@{args.version}'
    document = {
        'bomFormat': 'CycloneDX',
        'specVersion': '1.6',
        # The same files make the same document.
        'serialNumber': 'urn:uuid:' + str(uuid.uuid5(uuid.NAMESPACE_URL,
                                                    program_ref + '/' + ''.join(f['hashes'][0]['content'] for f in shipped))),
        'version': 1,
        'metadata': {
            'timestamp': datetime.datetime.fromtimestamp(args.timestamp, datetime.timezone.utc).strftime('%Y-%m-%dT%H:%M:%SZ'),
            'component': {
                'type': 'application',
                'bom-ref': program_ref,
                'name': args.name,
                'version': args.version,
                'supplier': {'name': supplier},
                'licenses': [{'expression': project_licence}],
                'properties': [{'name': 'cvd-operator:commit', 'value': args.commit}],
            },
        },
        'components': components + shipped,
        # The program needs each; what was compiled from Debian's source (Qt)
        # needs the runtime shipped beside it.
        'dependencies': [{'ref': program_ref, 'dependsOn': [c['bom-ref'] for c in components]}] +
                        [{'ref': c['bom-ref'], 'dependsOn': [r['bom-ref'] for r in runtime] if c in built else []}
                         for c in components],
    }
    with open(args.output, 'w', encoding='utf-8') as out:
        json.dump(document, out, indent=1, sort_keys=True)
        out.write('\n')


main()

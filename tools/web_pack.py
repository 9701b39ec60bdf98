#!/usr/bin/python3
"""Puts the finished web app in one folder: the compiled program (qinghe.js, qinghe.wasm and
the packed pictures qinghe.data) and the fonts and icon under names that carry a hash of their
content (qinghe.<hash>.js, ...), which never change and can be cached for good, and the files
that name them: index.html, manifest.webmanifest and sw.js, filled in from the page folder.
Files of earlier builds are removed.

usage: web_pack.py --build DIR --page DIR --icon PNG --out DIR
"""
import argparse
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def digest(path, length=12):
    h = hashlib.sha256()
    with open(path, 'rb') as f:
        h.update(f.read())
    return h.hexdigest()[:length]


def hashed_copy(source, stem, ext, out):
    name = '%s.%s.%s' % (stem, digest(source), ext)
    shutil.copyfile(source, os.path.join(out, name))
    return name


def fill(text, values):
    for key, value in values.items():
        text = text.replace('@%s@' % key, value)
    left = re.findall(r'@[A-Z][A-Z0-9_]*@', text)
    if left:
        raise SystemExit('web_pack: unfilled placeholders: ' + ', '.join(sorted(set(left))))
    return text


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('--build', required=True)
    parser.add_argument('--page', required=True)
    parser.add_argument('--icon', required=True)
    parser.add_argument('--out', required=True)
    a = parser.parse_args()

    staging = tempfile.mkdtemp(prefix='qinghe-webapp-')
    try:
        program = {}
        for ext in ('js', 'wasm', 'data'):
            source = os.path.join(a.build, 'qinghe.' + ext)
            if not os.path.exists(source):
                raise SystemExit('web_pack: %s is missing' % source)
        for ext in ('wasm', 'data'):
            program[ext] = hashed_copy(os.path.join(a.build, 'qinghe.' + ext), 'qinghe', ext,
                                       staging)
        # The packer gives the pictures' package a random id on every link; one made from the
        # package's content keeps the script's name the same while nothing changed.
        script = open(os.path.join(a.build, 'qinghe.js'), encoding='utf-8').read()
        package = digest(os.path.join(a.build, 'qinghe.data'), 32)
        package_id = '-'.join((package[:8], package[8:12], package[12:16], package[16:20],
                               package[20:32]))
        script = re.sub(r'"package_uuid":"[0-9a-fA-F-]+"', '"package_uuid":"%s"' % package_id,
                        script)
        unhashed = os.path.join(staging, 'qinghe.js')
        with open(unhashed, 'w', encoding='utf-8') as f:
            f.write(script)
        program['js'] = hashed_copy(unhashed, 'qinghe', 'js', staging)
        os.remove(unhashed)

        fonts_dir = os.path.join(staging, 'fonts')
        made = subprocess.run([sys.executable, os.path.join(HERE, 'web_fonts.py'), fonts_dir],
                              check=True, capture_output=True, text=True).stdout.split()
        fonts = {}
        for name in made:
            stem, ext = name.rsplit('.', 1)
            fonts[stem] = hashed_copy(os.path.join(fonts_dir, name), stem, ext, staging)
        shutil.rmtree(fonts_dir)
        icon = hashed_copy(a.icon, 'icon-192', 'png', staging)
        boot = hashed_copy(os.path.join(a.page, 'qinghe_boot.js'), 'qinghe_boot', 'js', staging)

        index = fill(open(os.path.join(a.page, 'index.html'), encoding='utf-8').read(), {
            'SCRIPT': program['js'],
            'BOOT': boot,
            'WASM': program['wasm'],
            'DATA': program['data'],
            'ROBOTO_REGULAR': fonts['Roboto-Regular'],
            'ROBOTO_BOLD': fonts['Roboto-Bold'],
            'MATERIAL_ICONS': fonts['MaterialIcons-Regular'],
            'ICON_192': icon,
            'ICON_180': icon,
        })
        manifest = fill(open(os.path.join(a.page, 'manifest.webmanifest'),
                             encoding='utf-8').read(), {
            'ICONS': json.dumps([{'src': icon, 'sizes': '192x192', 'type': 'image/png',
                                  'purpose': 'any'}]),
        })
        hashed = sorted([program['js'], program['wasm'], program['data'], icon, boot] +
                        list(fonts.values()))
        version = hashlib.sha256(('\n'.join(hashed) + index + manifest).encode()).hexdigest()[:12]
        worker = fill(open(os.path.join(a.page, 'sw.js'), encoding='utf-8').read(), {
            'VERSION': version,
            'SHELL': json.dumps(['./', 'manifest.webmanifest'] + hashed),
        })
        for name, text in (('index.html', index), ('manifest.webmanifest', manifest),
                           ('sw.js', worker)):
            with open(os.path.join(staging, name), 'w', encoding='utf-8') as f:
                f.write(text)

        os.makedirs(a.out, exist_ok=True)
        keep = set(os.listdir(staging))
        for name in os.listdir(a.out):
            if name not in keep:
                path = os.path.join(a.out, name)
                if os.path.isdir(path):
                    shutil.rmtree(path)
                else:
                    os.remove(path)
        # The page last, so that it never names a file not yet there.
        for name in sorted(keep, key=lambda n: n == 'index.html'):
            shutil.copyfile(os.path.join(staging, name), os.path.join(a.out, name))
    finally:
        shutil.rmtree(staging, ignore_errors=True)
    return 0


if __name__ == '__main__':
    sys.exit(main())

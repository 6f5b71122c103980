#!/usr/bin/env python3
"""Checks an installed tree (the root below which usr/ lies) for what one file cannot show alone:
the PNG icons have their sizes, the desktop entry, activation file and metainfo name each other
and the installed program, and the program carries its Chinese catalogue and the installed entry's
text, which its launch-at-login entry copies.
Usage: check_installed_files.py ROOT APP_ID SIZE..."""

import gzip
import re
import struct
import sys
import xml.etree.ElementTree as ElementTree
from pathlib import Path

QM_MAGIC = bytes.fromhex("3cb86418caef9c95cd211cbf60a1bddd")
problems = []


def check(condition, message):
    if not condition:
        problems.append(message)


def entry_values(path, group):
    values, current = {}, None
    for line in path.read_text(encoding="utf-8").splitlines():
        if line.startswith("["):
            current = line
        elif current == group and "=" in line:
            key, value = line.split("=", 1)
            values[key] = value
    return values


def png_size(path):
    header = path.read_bytes()[:24]
    if header[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", header[16:24])


def main():
    root, app_id, sizes = Path(sys.argv[1]), sys.argv[2], [int(s) for s in sys.argv[3:]]
    usr = root / "usr"
    program = usr / "bin/tovalo"
    check(program.is_file() and program.stat().st_mode & 0o111, f"{program} is not executable")

    for size in sizes:
        png = usr / f"share/icons/hicolor/{size}x{size}/apps/{app_id}.png"
        check(png_size(png) == (size, size), f"{png} is {png_size(png)}, not {size}x{size}")

    desktop = usr / f"share/applications/{app_id}.desktop"
    entry = entry_values(desktop, "[Desktop Entry]")
    check(entry.get("Icon") == app_id, f"the entry's Icon {entry.get('Icon')} is not {app_id}")
    command = entry.get("Exec", "").split(" ")[0]
    check((usr / "bin" / command).is_file(), f"the entry's Exec {command} is not installed in bin")

    service = entry_values(usr / f"share/dbus-1/services/{app_id}.service", "[D-BUS Service]")
    check(service.get("Name") == app_id, f"the activation file serves {service.get('Name')}")
    check(service.get("Exec") == "/usr/bin/tovalo",
          f"the activation file starts {service.get('Exec')}, not /usr/bin/tovalo")

    component = ElementTree.parse(usr / f"share/metainfo/{app_id}.metainfo.xml").getroot()
    check(component.findtext("id") == app_id, f"the metainfo's id is {component.findtext('id')}")
    check(component.findtext("launchable") == desktop.name,
          f"the metainfo launches {component.findtext('launchable')}, not {desktop.name}")

    binary = program.read_bytes()
    check(QM_MAGIC in binary, "the program carries no translation catalogue")
    check(desktop.read_bytes() in binary,
          "the program's copy of the desktop entry (its launch-at-login entry) differs from the installed one")

    for name in ("share/man/man1/tovalo.1.gz", "share/doc/tovalo/changelog.gz"):
        with gzip.open(usr / name) as compressed:
            check(len(compressed.read()) > 0, f"{name} is empty")
    changelog = gzip.open(usr / "share/doc/tovalo/changelog.gz").read().decode()
    check(re.match(r"tovalo \([0-9.]+\) ", changelog) is not None, "the changelog has no version line")

    for problem in problems:
        print(f"FAIL: {problem}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

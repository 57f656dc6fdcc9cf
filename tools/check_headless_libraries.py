#!/usr/bin/env python3
"""Checks that the headless libraries stay headless: no symbol of Qt Widgets
or of one of our interface libraries is referenced by their objects, and no
file of their folders includes a widget header or an interface folder's
header. Prints each offence and exits 1 when there is one.

    check_headless_libraries.py --widgets libQt6Widgets.so
        --interface libPlatformUI.a [--interface ...]
        --headless libVarnelModel.a=Varnel/Source/Model,Varnel/Source/Readers [--headless ...]
        --widget-headers /usr/include/.../QtWidgets
"""

import argparse
import os
import re
import subprocess
import sys

# Headers of our interface layer and the forms uic makes into widget code: a
# headless file includes none of them.
INTERFACE_INCLUDE = re.compile(
    r'#\s*include\s*"(ZRAppKit/|Platform/UI/|Varnel/Source/Shell/|[^"]*/Panes/|ui_)')
SYSTEM_INCLUDE = re.compile(r'#\s*include\s*<(?:QtWidgets/)?([A-Za-z0-9_]+)>')


def symbols(path, *options, types=None):
    """Symbol names nm prints for `path` with `options` (mangled), of the
    given nm types only when `types` is given."""
    output = subprocess.run(["nm", "--format=posix", *options, path], check=True,
                            capture_output=True, text=True).stdout
    names = set()
    for line in output.splitlines():
        fields = line.split()
        # Archive member headers ("lib.a[x.o]:") have no type field.
        if len(fields) >= 2 and not line.endswith(":") and (types is None or fields[1] in types):
            # A shared library's symbols carry their version ("…@@Qt_6").
            names.add(fields[0].split("@")[0])
    return names


# Strong definitions only: inline functions and template instances (weak
# symbols) are defined wherever they are used, headless code included.
STRONG = set("TDBRG")


def demangle(names):
    if not names:
        return []
    output = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True).stdout
    return output.splitlines()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--widgets", required=True, help="the Qt Widgets shared library")
    parser.add_argument("--widget-headers", required=True, help="the QtWidgets include folder")
    parser.add_argument("--interface", action="append", default=[], help="an interface library of ours")
    parser.add_argument("--headless", action="append", default=[],
                        help="LIBRARY=FOLDER[,FOLDER...]: a headless library and the folders compiled into it")
    args = parser.parse_args()

    forbidden = symbols(args.widgets, "-D", "--defined-only", types=STRONG)
    for library in args.interface:
        forbidden |= symbols(library, "--defined-only", "-g", types=STRONG)
    widget_headers = {name for name in os.listdir(args.widget_headers) if not name.endswith(".h")}

    offences = 0
    for entry in args.headless:
        library, _, folders = entry.partition("=")
        used = symbols(library, "-u") & forbidden
        for name in sorted(demangle(sorted(used)))[:20]:
            print("%s references %s" % (os.path.basename(library), name))
        offences += len(used)
        for folder in filter(None, folders.split(",")):
            for file_name in sorted(os.listdir(folder)):
                if not file_name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(folder, file_name)
                with open(path, encoding="utf-8", errors="replace") as source:
                    for number, line in enumerate(source, 1):
                        header = SYSTEM_INCLUDE.match(line.strip())
                        if INTERFACE_INCLUDE.match(line.strip()) or (
                                header and ("QtWidgets/" in line or header.group(1) in widget_headers)):
                            print("%s:%d includes an interface header: %s" % (path, number, line.strip()))
                            offences += 1
    if offences:
        print("%d offences: headless code must not use widgets or the interface libraries" % offences)
        return 1
    print("headless libraries: no widget or interface symbol, no interface header")
    return 0


if __name__ == "__main__":
    sys.exit(main())

"""Prints where packages installed under PREFIX go for this interpreter, relative to PREFIX.

    python3 site_dir.py PREFIX

That is the one of the interpreter's site directories (its own, the user's, a virtual
environment's) that lies in PREFIX's lib folders: on Debian lib/python3/dist-packages for /usr,
lib/python3.X/dist-packages for /usr/local and lib/python3.X/site-packages for ~/.local. For a
prefix it reads nothing from, the platform's scheme with that prefix (lib/python3.X/site-packages),
and a second line "not read": the interpreter finds the package there only through PYTHONPATH.
"""

import os
import site
import sys
import sysconfig


def site_dir(prefix: str):
    """(directory relative to prefix, whether the interpreter reads it)."""
    prefix = os.path.realpath(prefix)
    read = [*site.getsitepackages(), site.getusersitepackages()]
    for directory in read:
        relative = os.path.relpath(os.path.realpath(directory), prefix)
        if relative.split(os.sep)[0].startswith("lib"):
            return relative, True
    scheme = "nt" if os.name == "nt" else "posix_prefix"
    directory = sysconfig.get_path("platlib", scheme, vars={"base": prefix, "platbase": prefix})
    return os.path.relpath(directory, prefix), False


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: site_dir.py PREFIX")
    relative, read = site_dir(sys.argv[1])
    print(relative if read else "%s\nnot read" % relative)

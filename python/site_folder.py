"""Prints the folder where this interpreter looks for modules under a prefix.

    python3 site_folder.py PREFIX

For the interpreter's user base (~/.local, or $PYTHONUSERBASE) that is its user
site; for any other prefix the folder of the interpreter's own version among
the ones it would search under that prefix (Debian's lib/python3.X/dist-packages,
elsewhere lib/python3.X/site-packages).
"""
import os
import site
import sys
import sysconfig


def folder(prefix):
    prefix = os.path.realpath(prefix)
    if prefix == os.path.realpath(site.getuserbase()):
        return site.getusersitepackages()
    version = "python%d.%d" % sys.version_info[:2]
    for path in site.getsitepackages([prefix]):
        if os.path.dirname(os.path.relpath(path, prefix)) == os.path.join("lib", version):
            return path
    scheme_vars = {"base": prefix, "platbase": prefix}
    return sysconfig.get_path("platlib", "posix_prefix", vars=scheme_vars)


if __name__ == "__main__":
    print(folder(sys.argv[1]), end="")

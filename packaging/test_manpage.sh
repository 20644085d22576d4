#!/bin/sh
# The man page must render with every groff warning enabled and produce none.
set -eu
command -v groff >/dev/null 2>&1 || { echo "groff not found: install Debian package groff" >&2; exit 77; }
warnings=$(groff -man -ww -z "$1" 2>&1)
[ -z "$warnings" ] || { printf '%s\n' "$warnings"; exit 1; }

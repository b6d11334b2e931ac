#!/usr/bin/env bash
# Installs the Python module as a user does, into the user's own prefix (~/.local, here a fresh
# one named by PYTHONUSERBASE), and imports it from there with no PYTHONPATH: the module must
# land in the site directory the interpreter reads for that prefix.
#   python_user_check.sh BUILD_DIR WORK_DIR PYTHON SAMPLE
set -euo pipefail

build="$1" work="$2" python="$3" sample="$4"
fail() { echo "python_user_check: $*" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work/elsewhere"
user_base="$(cd "$work" && pwd)/user"
export PYTHONUSERBASE="$user_base"
unset PYTHONPATH PYTHONNOUSERSITE PYTHONHOME

cmake --install "$build" --prefix "$user_base" --component python >"$work/install.log" || { cat "$work/install.log"; fail "install failed"; }
# From a folder of its own, so that neither the build tree nor the source tree is on the path.
decoded="$(cd "$work/elsewhere" && PYTHONDONTWRITEBYTECODE=1 "$python" -c '
import sys, dtmf
assert dtmf.__file__.startswith(sys.argv[2] + "/"), "imported " + dtmf.__file__
print(dtmf.decode(sys.argv[1]).keys)' "$sample" "$user_base")" || fail "the module does not import from $user_base"
[[ "$decoded" == "0123456789*#ABCD" ]] || fail "the sample decoded as '$decoded'"
echo "python_user_check: imported from $(find "$user_base" -name __init__.py -path '*/dtmf/__init__.py' -printf '%P\n')"

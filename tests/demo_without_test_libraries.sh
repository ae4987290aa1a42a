#!/usr/bin/env bash
# scripts/demo on a machine where GoogleTest and Google Benchmark cannot be
# found must still build the programs and run the demo:
#
#   demo_without_test_libraries.sh SOURCE_DIR WORK_DIR
#
# In a mount namespace of its own, empty folders and files are mounted over
# the headers, libraries, CMake and pkg-config files and sources of both, and
# scripts/demo runs with WORK_DIR for its build and demo folder (never the
# source tree's build/). Making a mount namespace takes root; otherwise the
# test is skipped (exit status 77).
set -euo pipefail
if [ "${1:-}" = --hidden ]; then
  hidden=1
  shift
fi
src=${1:?usage: $0 SOURCE_DIR WORK_DIR}
work=${2:?usage: $0 SOURCE_DIR WORK_DIR}
# What GoogleTest and Google Benchmark install.
packages=(libgtest-dev libgmock-dev googletest libbenchmark-dev libbenchmark1debian)

if [ -z "${hidden:-}" ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: hiding GoogleTest and Google Benchmark takes a mount namespace, which only root can make"
    exit 77
  fi
  # Refused, say, in a container without the right to mount, or in a chroot
  # whose root is no mount point.
  if ! refusal=$(unshare --mount true 2>&1); then
    echo "skipped: no mount namespace to be had here (unshare --mount: $refusal)"
    exit 77
  fi
  rm -rf "$work"
  mkdir -p "$work/empty-folder"
  : >"$work/empty-file"
  exec unshare --mount -- "$0" --hidden "$src" "$work"
fi

# In the namespace (unshare makes its mounts private).
shopt -s nullglob
for folder in /usr/include/{gtest,gmock,benchmark} /usr/src/{googletest,gtest,gmock} \
  /usr/lib/*/cmake/{GTest,benchmark}; do
  [ -d "$folder" ] && mount --bind "$work/empty-folder" "$folder"
done
for file in /usr/lib/*/lib{gtest,gmock,benchmark}{,_main}.* \
  /usr/lib/*/pkgconfig/{gtest,gmock,benchmark}{,_main}.pc; do
  [ -f "$file" ] && mount --bind "$work/empty-file" "$file"
done
# Nothing of theirs may be left to find: every file they installed is gone
# or empty now.
left=()
for p in "${packages[@]}"; do
  while read -r path; do
    [ -f "$path" ] && [ -s "$path" ] && left+=("$path")
  done < <(dpkg -L "$p" 2>/dev/null | grep -E '^/usr/(include|lib|src)/' || true)
done
if [ ${#left[@]} -gt 0 ]; then
  echo "not hidden: ${left[*]}" >&2
  exit 1
fi

# The demo installs nothing here: what it lacks is reported as a failure.
status=0
MUG_DEMO_DIR="$work/out" MUG_NO_INSTALL=1 "$src/scripts/demo" >"$work/demo.log" 2>&1 || status=$?
cat "$work/demo.log"
if [ $status -ne 0 ]; then
  echo "scripts/demo failed (exit status $status) without GoogleTest and Google Benchmark" >&2
  exit 1
fi
sheet=$work/out/demo/mugstore.png
if ! grep -qF "== the contact sheet of the demo bank: $sheet" "$work/demo.log" || [ ! -s "$sheet" ]; then
  echo "scripts/demo did not draw the contact sheet $sheet" >&2
  exit 1
fi
echo "scripts/demo built and ran without GoogleTest and Google Benchmark"

#!/usr/bin/env bash
# Installs the suite from a build folder into a scratch prefix and tries what
# a user tries first: each program's --help and --version, run without a
# terminal, and its manual page.
#   install_test.sh BUILD VERSION PROGRAM... -- TOOL...
set -uo pipefail
build=$1 version=$2
shift 2
programs=() tools=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do programs+=("$1"); shift; done
[ $# -gt 0 ] && shift
tools=("$@")

prefix=$(mktemp -d "${TMPDIR:-/tmp}/qarv-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

if ! cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1; then
  cat "$prefix.log" >&2; rm -f "$prefix.log"
  echo "FAIL: cmake --install" >&2
  exit 1
fi
rm -f "$prefix.log"

# run NAME ARGS...: sets out, err and rc; standard input is not a terminal.
run() {
  local exe=$prefix/bin/$1
  shift
  out=$("$exe" "$@" </dev/null 2>"$prefix/err")
  rc=$?
  err=$(cat "$prefix/err")
}

# expect NAME RC "FIRST LINE" ARGS...: the answer on stdout, nothing on stderr.
expect() {
  local name=$1 want_rc=$2 want=$3
  shift 3
  run "$name" "$@"
  [ "$rc" = "$want_rc" ] || fail "$name $*: exit code $rc, expected $want_rc ($err)"
  [ "${out%%$'\n'*}" = "$want" ] || fail "$name $*: first line '${out%%$'\n'*}', expected '$want'"
  [ -z "$err" ] || fail "$name $*: wrote to stderr: $err"
}

# licensed NAME: the lines after the first of the last answer (--version).
licensed() {
  [[ $out == *$'\n'"Copyright (C) "[0-9][0-9][0-9][0-9]" The Qarvel 3 utilities developers"$'\n'* ]] ||
    fail "$1 --version has no copyright line: $out"
  [[ $out == *$'\n'"License MIT: <https://opensource.org/license/mit>"$'\n'* ]] ||
    fail "$1 --version does not name the licence: $out"
}

# refused NAME OPTION ARGS...: the option is named as unknown on stderr, exit code 2.
refused() {
  local name=$1 option=$2
  shift 2
  run "$name" "$@"
  [ "$rc" = 2 ] && [ -z "$out" ] &&
    [ "$err" = "$name: unknown option '$option'"$'\n'"Try '$name --help'." ] ||
    fail "$name $*: exit code $rc, stdout '$out', stderr '$err'; expected '$option' refused"
}

check_manual() {
  local page=$prefix/share/man/man1/$1.1.gz
  if [ ! -f "$page" ]; then fail "$1: no gzipped manual page in share/man/man1"; return; fi
  command -v man >/dev/null || return 0
  local warnings name
  warnings=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$1.1: man warns: $warnings"
  name=$(MANWIDTH=80 LC_ALL=C.UTF-8 man -l "$page" 2>/dev/null | sed -n '/^NAME/{n;p;q}')
  [[ $name == *"$1 - "* ]] || fail "$1.1: NAME reads '$name'"
}

for p in "${programs[@]}"; do
  [ -x "$prefix/bin/$p" ] || { fail "$p is not installed in bin/"; continue; }
  expect "$p" 0 "Usage: $p [--help | --version]" --help
  [[ $out == *"QARV_DRIVE_<L>"* ]] || fail "$p --help does not name the drive variables"
  [[ $out == *"man $p"* ]] || fail "$p --help does not say where the manual is"
  # Its own version as its screen shows it, the suite's, the copyright and the licence.
  expect "$p" 0 "$p 2.00 (Qarvel 3 utilities $version)" --version
  licensed "$p"
  # Other arguments are ignored, and the first of the two answers counts.
  expect "$p" 0 "$p 2.00 (Qarvel 3 utilities $version)" chart.cht --version --help
  # Any other option is refused before anything starts.
  for case in "-h|-h" "--verbose|--verbose chart.cht" "-v|-v --help --version" \
              "-x|chart.cht -x --help"; do
    refused "$p" "${case%%|*}" ${case#*|}
  done
  # Anything else starts the program, which needs a terminal; "--" ends the options.
  for args in "chart.cht" "-" "-- -x"; do
    run "$p" $args
    [ "$rc" = 1 ] && [[ $err == *"needs a terminal"* ]] ||
      fail "$p $args: exit code $rc, '$err'; expected the terminal notice"
  done
  check_manual "$p"
done

for t in "${tools[@]}"; do
  [ -x "$prefix/bin/$t" ] || { fail "$t is not installed in bin/"; continue; }
  run "$t" --help
  [ "$rc" = 0 ] && [[ ${out%%$'\n'*} == "usage: $t "* ]] && [ -z "$err" ] ||
    fail "$t --help: exit code $rc, first line '${out%%$'\n'*}', stderr '$err'"
  expect "$t" 0 "$t (Qarvel 3 utilities) $version" --version
  licensed "$t"
  refused "$t" -x -x
  refused "$t" --bogus FILE --bogus
  check_manual "$t"
done

# The inspector names itself and the reason, and fails when its output is lost.
if [ -x "$prefix/bin/qarvinspect" ]; then
  mkdir -p "$prefix/folder.cht"
  for case in "$prefix/none.cht:No such file or directory" "$prefix/folder.cht:is a folder"; do
    run qarvinspect "${case%%:*}"
    [ "$rc" = 2 ] && [ "$err" = "qarvinspect: ${case%%:*}: ${case#*:}" ] ||
      fail "qarvinspect ${case%%:*}: exit code $rc, '$err'"
  done
  if [ -f "$prefix/share/doc/qarvel3/examples/charts/order.cht" ]; then
    "$prefix/bin/qarvinspect" "$prefix/share/doc/qarvel3/examples/charts/order.cht" \
      >/dev/full 2>"$prefix/err"
    rc=$?
    [ "$rc" = 2 ] && grep -q "^qarvinspect: cannot write the output" "$prefix/err" ||
      fail "qarvinspect into a full disk: exit code $rc, '$(cat "$prefix/err")'"
  fi
fi

# The converter's bash completion is installed where bash-completion finds
# it, and completes its commands and options.
if [ -x "$prefix/bin/qarvconvert" ]; then
  completion=$prefix/share/bash-completion/completions/qarvconvert
  if [ ! -f "$completion" ]; then
    fail "qarvconvert: no bash completion in share/bash-completion/completions"
  else
    words=$(bash -c 'source "$1"
      complete() { :; }; compopt() { :; }
      COMP_WORDS=(qarvconvert ""); COMP_CWORD=1; _qarvconvert; echo "${COMPREPLY[*]}"
      COMP_WORDS=(qarvconvert text --st); COMP_CWORD=2; _qarvconvert; echo "${COMPREPLY[*]}"
      COMP_WORDS=(qarvconvert text --style t); COMP_CWORD=3; _qarvconvert; echo "${COMPREPLY[*]}"' \
      _ "$completion" 2>&1)
    [ "$words" = $'chart text --help --version\n--style\ntitle' ] ||
      fail "qarvconvert's completion completes '$words'"
  fi
fi

doc=$prefix/share/doc/qarvel3
for f in README.md examples/charts/order.txt; do
  [ -f "$doc/$f" ] || fail "share/doc/qarvel3/$f is not installed"
done
# Every example the build made is installed as it was made.
examples=0
for folder in "$build"/examples/*/; do
  [ "$(basename "$folder")" = CMakeFiles ] && continue
  while IFS= read -r -d '' made; do
    rel=examples/${made#"$build"/examples/}
    cmp -s "$made" "$doc/$rel" || fail "share/doc/qarvel3/$rel is not installed as the build made it"
    examples=$((examples + 1))
  done < <(find "$folder" -type f -print0)
done
[ "$examples" -gt 0 ] || fail "the build made no examples"
# The installed sample charts and the Sample Disk's charts and image are
# files the inspector takes.
if [ -x "$prefix/bin/qarvinspect" ]; then
  for sample in charts/order.cht charts/review.cht disks/sample/ORDER.QCD disks/sample/REVIEW.QCD \
                disks/sample/LOGO.IMG; do
    [ -f "$doc/examples/$sample" ] || continue
    run qarvinspect --facts "$doc/examples/$sample"
    [ "$rc" = 0 ] || fail "the installed $sample is not well formed: $err"
  done
fi

total=$(( ${#programs[@]} + ${#tools[@]} ))
if [ "$failures" -gt 0 ]; then
  echo "$failures failures in the installed suite ($total programs)" >&2
  exit 1
fi
echo "installed into a scratch prefix: $total programs answer --help and --version"

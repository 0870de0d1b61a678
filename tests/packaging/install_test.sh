#!/usr/bin/env bash
# Installs the suite from a build folder into a scratch prefix and tries what
# a user tries first: each program's --help and --version, run without a
# terminal, and its manual page.
#   install_test.sh BUILD VERSION PROGRAM... -- TOOL...
set -uo pipefail
build=$1 version_number=$2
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
  local section=${2:-1}
  local page=$prefix/share/man/man$section/$1.$section.gz
  if [ ! -f "$page" ]; then fail "$1: no gzipped manual page in share/man/man$section"; return; fi
  command -v man >/dev/null || return 0
  local warnings name locale
  for locale in C C.UTF-8; do
    warnings=$(MANWIDTH=80 LC_ALL=$locale man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$1.$section: man warns under LC_ALL=$locale: $warnings"
  done
  name=$(MANWIDTH=80 LC_ALL=C.UTF-8 man -l "$page" 2>/dev/null | sed -n '/^NAME/{n;p;q}')
  [[ $name == *"$1 - "* || $name == *"$1, "*" - "* ]] || fail "$1.$section: NAME reads '$name'"
  # Dated, as man shows it in the last line.
  zcat "$page" | head -n 1 | grep -qE '^\.TH [^ ]+ [0-9] "[0-9]{4}-[0-9]{2}-[0-9]{2}"' ||
    fail "$1.$section: the .TH line has no date: $(zcat "$page" | head -n 1)"
}

# Every command's options, in one table a command each: getopt's
# abbreviations and "--", every error line beginning with the name the
# command was invoked by, --help ending with where to report bugs.
helped() {
  [[ $out == *$'\n'"Report bugs to: <"*">"$'\n'*"home page: <"*">" ]] ||
    fail "$1 --help does not end with where to report bugs: ${out##*$'\n\n'}"
}
for p in "${programs[@]}"; do
  [ -x "$prefix/bin/$p" ] || { fail "$p is not installed in bin/"; continue; }
  lower=${p,,}
  [ "$(readlink "$prefix/bin/$lower")" = "$p" ] || fail "$lower is not installed as a link to $p"
  [ "$(readlink "$prefix/share/man/man1/$lower.1.gz")" = "$p.1.gz" ] ||
    fail "$lower.1.gz is not a link to $p.1.gz"
  for name in "$p" "$lower"; do
    for help in --help --hel --h; do
      expect "$name" 0 "Usage: $name [--help | --version]" $help
    done
    helped "$name"
    for variable in "QARV_DRIVE_<L>" QARV_START QARV_DOS_MEMORY QARV_DOS_VERSION NO_COLOR \
                    ESCDELAY TERM TZ XDG_CONFIG_HOME "man $name" "qarvel3-settings"; do
      [[ $out == *"$variable"* ]] || fail "$name --help does not name $variable"
    done
    # The version in the form of every command, then the program's own.
    for version in --version --vers; do
      expect "$name" 0 "$p (Qarvel 3 utilities) $version_number" $version
    done
    [[ $out == *$'\n'"$p 2.00 as its title screen shows"$'\n'* ]] ||
      fail "$name --version does not give its own version: $out"
    licensed "$name"
    # Other arguments are ignored, and the first of the two answers counts.
    expect "$name" 0 "$p (Qarvel 3 utilities) $version_number" chart.cht --version --help
    # Any other option is refused before anything starts.
    for case in "-h|-h" "--verbose|--verbose chart.cht" "-v|-v --help --version" \
                "-x|chart.cht -x --help" "--helpx|--helpx" "--help=1|--help=1"; do
      refused "$name" "${case%%|*}" ${case#*|}
    done
    # Anything else starts the program, which needs a terminal; "--" ends the options.
    for args in "chart.cht" "-" "-- -x" "-- --help"; do
      run "$name" $args
      [ "$rc" = 1 ] && [ "$err" = "$name: needs a terminal: standard input and output must be one" ] ||
        fail "$name $args: exit code $rc, '$err'; expected the terminal notice"
    done
  done
  check_manual "$p"
done

for t in "${tools[@]}"; do
  [ -x "$prefix/bin/$t" ] || { fail "$t is not installed in bin/"; continue; }
  for help in --help --hel; do
    run "$t" $help
    [ "$rc" = 0 ] && [[ ${out%%$'\n'*} == "Usage: $t "* ]] && [ -z "$err" ] ||
      fail "$t $help: exit code $rc, first line '${out%%$'\n'*}', stderr '$err'"
  done
  helped "$t"
  expect "$t" 0 "$t (Qarvel 3 utilities) $version_number" --version
  expect "$t" 0 "$t (Qarvel 3 utilities) $version_number" --vers
  licensed "$t"
  refused "$t" -x -x
  refused "$t" --bogus FILE --bogus
  check_manual "$t"
done
check_manual qarvel3-settings 5

# What is wrong, in one line after the command's name, and where to learn more.
wrong() {
  local name=$1 want=$2
  shift 2
  run "$name" "$@"
  [ "$rc" = 2 ] && [ -z "$out" ] && [ "$err" = "$name: $want"$'\n'"Try '$name --help'." ] ||
    fail "$name $*: exit code $rc, stderr '$err'; expected '$name: $want'"
}
while IFS='|' read -r name want args; do
  [ -x "$prefix/bin/$name" ] || continue
  wrong "$name" "$want" $args
done <<'CASES'
makecolours|say what to write: qcg, exe or settings|
makecolours|unknown kind 'qcd' (qcg, exe or settings)|qcd colour F
makecolours|unknown colours 'purple' (colour or mono)|qcg purple F
makecolours|say which colours: colour or mono|qcg
makecolours|missing the FILE to write|exe mono
makecolours|extra operand 'G'|qcg mono F G
chartmake|missing the TEXT to read and the CHART.cht to write|
chartmake|missing the CHART.cht to write after 'a.txt'|a.txt
chartmake|extra operand 'c'|a b c
chartmake|--columns takes a number from 0 to 65535|--columns=x a b
makedisks|missing the MANIFEST and the OUTDIR|
makedisks|missing the OUTDIR after 'disks.txt'|disks.txt
makedisks|unknown density '2m' (360k, 720k, 1.2m or 1.44m)|--images 2m a b
qarvconvert|say what to convert: chart or text|
qarvconvert|unknown command 'chrat' (chart or text)|chrat
CASES

# makecolours writes the colours into the user's settings file, made with
# its folder, and keeps its other lines.
if [ -x "$prefix/bin/makecolours" ]; then
  settings=$prefix/config/qarvel3/settings
  env -u HOME XDG_CONFIG_HOME="$prefix/config" "$prefix/bin/makecolours" settings mono ||
    fail "makecolours settings mono failed"
  printf 'QARV_DOS_MEMORY=512\n' >>"$settings"
  env XDG_CONFIG_HOME="$prefix/config" "$prefix/bin/makecolours" settings colour ||
    fail "makecolours settings colour failed"
  [ "$(cat "$settings" 2>/dev/null)" = \
    $'QARV3COLORS=C,071,071,071,023,023,030,031,112,017,112,079,112\nQARV_DOS_MEMORY=512' ] ||
    fail "makecolours settings wrote: $(cat "$settings" 2>/dev/null)"
  HOME= XDG_CONFIG_HOME= "$prefix/bin/makecolours" settings mono 2>"$prefix/err"
  [ "$?" = 1 ] && [ "$(cat "$prefix/err")" = "makecolours: neither XDG_CONFIG_HOME nor HOME is set: give the FILE" ] ||
    fail "makecolours settings without a home: $(cat "$prefix/err")"
fi

# The inspector names itself and the reason, and fails when its output is lost.
if [ -x "$prefix/bin/qarvinspect" ]; then
  mkdir -p "$prefix/folder.cht"
  for case in "$prefix/none.cht:No such file or directory" "$prefix/folder.cht:is a folder"; do
    run qarvinspect "${case%%:*}"
    [ "$rc" = 2 ] && [ "$err" = "qarvinspect: ${case%%:*}: ${case#*:}" ] ||
      fail "qarvinspect ${case%%:*}: exit code $rc, '$err'"
  done
  if [ -f "$prefix/share/qarvel3/charts/order.cht" ]; then
    "$prefix/bin/qarvinspect" "$prefix/share/qarvel3/charts/order.cht" \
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

# Every other command completes too, each under its own name: its options,
# and what its operands and option values may be.
completions=$prefix/share/bash-completion/completions
while IFS='|' read -r want words; do
  command=${words%% *}
  [ -x "$prefix/bin/$command" ] || continue
  if [ ! -e "$completions/$command" ]; then
    fail "$command: no bash completion in share/bash-completion/completions"
    continue
  fi
  # The word being completed is the last one; "_" stands for an empty one.
  got=$(bash -c 'source "$1"; shift
    compopt() { :; }
    COMP_WORDS=("${@/#_/}"); COMP_CWORD=$(($# - 1)); _qarvel3; echo "${COMPREPLY[*]}"' \
    _ "$completions/$command" $words 2>&1)
  [ "$got" = "$want" ] || fail "completing '$words': '$got', expected '$want'"
done <<'CASES'
--help --version|cht2qcd -
--help --version|QARVINST -
|qarvtxt _
--facts --brief --json --color --png --help --version|qarvinspect -
qcg exe settings|makecolours _
colour mono|makecolours settings _
1.2m 1.44m|makedisks --images 1
--columns --rows --help --version|chartmake -
CASES

# The README of the installed suite, not the source tree's.
readme=$prefix/share/doc/qarvel3/README
if [ ! -f "$readme" ]; then
  fail "share/doc/qarvel3/README is not installed"
elif grep -nE 'build/|\./run-' "$readme"; then
  fail "the installed README names the source tree's build folder or scripts"
fi
# Every example the build made is installed as it was made, where minimal
# systems keep it.
samples=$prefix/share/qarvel3
[ -f "$samples/charts/order.txt" ] || fail "share/qarvel3/charts/order.txt is not installed"
examples=0
for folder in "$build"/examples/*/; do
  [ "$(basename "$folder")" = CMakeFiles ] && continue
  while IFS= read -r -d '' made; do
    rel=${made#"$build"/examples/}
    cmp -s "$made" "$samples/$rel" || fail "share/qarvel3/$rel is not installed as the build made it"
    examples=$((examples + 1))
  done < <(find "$folder" -type f -print0)
done
[ "$examples" -gt 0 ] || fail "the build made no examples"
# The installed sample charts and the Sample Disk's charts and image are
# files the inspector takes.
if [ -x "$prefix/bin/qarvinspect" ]; then
  for sample in charts/order.cht charts/review.cht disks/sample/ORDER.QCD disks/sample/REVIEW.QCD \
                disks/sample/LOGO.IMG; do
    [ -f "$samples/$sample" ] || continue
    run qarvinspect --facts "$samples/$sample"
    [ "$rc" = 0 ] || fail "the installed $sample is not well formed: $err"
  done
fi

total=$(( ${#programs[@]} + ${#tools[@]} ))
if [ "$failures" -gt 0 ]; then
  echo "$failures failures in the installed suite ($total programs)" >&2
  exit 1
fi
echo "installed into a scratch prefix: $total programs answer --help and --version"

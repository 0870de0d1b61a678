#!/usr/bin/env bash
# What a new user meets on a fresh Debian machine, without touching the
# machine's packages: dpkg-query, apt-get, apt-cache, sudo and id are
# stand-ins on PATH that play a machine with only some packages installed
# and record what would be installed.
#   fresh_machine_test.sh SOURCE
# Then ./run-cht2qcd is run for real in a new build folder, with libvterm
# hidden from pkg-config: it installs only what the programs need, builds
# without the tests and starts the converter; and the rest of that build
# folder builds with ncursesw alone.
set -uo pipefail
source=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/qarv-fresh.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

fake=$work/bin
mkdir -p "$fake"
# FAKE_INSTALLED: the packages this machine has; FAKE_UID: who runs.
cat >"$fake/dpkg-query" <<'EOF'
#!/usr/bin/env bash
p=${!#}
[[ " $FAKE_INSTALLED " == *" $p "* ]] || { echo "dpkg-query: no packages found matching $p" >&2; exit 1; }
printf 'install ok installed'
EOF
# apt-get records each call; FAKE_APT_FAIL=1 makes an install fail (as a
# refused one does), which stops the caller before it builds.
cat >"$fake/apt-get" <<'EOF'
#!/usr/bin/env bash
echo "apt-get $* (as ${FAKE_AS:-$FAKE_UID})" >>"$FAKE_LOG"
[ "$1" = install ] && [ "${FAKE_APT_FAIL:-0}" = 1 ] && exit 100
exit 0
EOF
cat >"$fake/sudo" <<'EOF'
#!/usr/bin/env bash
FAKE_AS=sudo exec "$@"
EOF
cat >"$fake/id" <<'EOF'
#!/usr/bin/env bash
[ "$1" = -u ] && { echo "$FAKE_UID"; exit 0; }
exec /usr/bin/id "$@"
EOF
cat >"$fake/apt-cache" <<'EOF'
#!/usr/bin/env bash
[ "$1 $2" = "depends clang" ] && printf 'clang\n  Depends: clang-19\n'
EOF
chmod +x "$fake"/*
export FAKE_LOG=$work/apt.log
programs="g++ cmake make pkg-config libncurses-dev"

# run [ENV=VALUE...] COMMAND...: with the stand-ins first on PATH; sets out
# (stdout and stderr), rc and log (the apt-get calls).
run() {
  : >"$FAKE_LOG"
  out=$(env PATH="$fake:$PATH" "$@" 2>&1)
  rc=$?
  log=$(cat "$FAKE_LOG")
}

# Nothing installed, a user with sudo: the programs' packages, named, through sudo.
run FAKE_INSTALLED="" FAKE_UID=1000 "$source/tools/need-packages" programs
[ "$rc" = 0 ] || fail "need-packages programs: exit code $rc: $out"
[[ $out == *"Installing the missing Debian packages: $programs"* ]] ||
  fail "need-packages programs does not say what it installs: $out"
[ "$log" = "apt-get update -q (as sudo)
apt-get install -y -q --no-install-recommends $programs (as sudo)" ] ||
  fail "need-packages programs as a user ran: $log"

# As root, only what is missing, without sudo; clang's compiler-rt is the
# one of the default clang.
run FAKE_INSTALLED="g++ cmake make pkg-config libncurses-dev clang" FAKE_UID=0 \
  "$source/tools/need-packages" programs sanitize
[ "$log" = "apt-get update -q (as 0)
apt-get install -y -q --no-install-recommends libclang-rt-19-dev (as 0)" ] ||
  fail "need-packages programs sanitize as root ran: $log"

# Everything there: silent, nothing run.
run FAKE_INSTALLED="$programs" FAKE_UID=1000 "$source/tools/need-packages" programs
[ "$rc" = 0 ] && [ -z "$out" ] && [ -z "$log" ] ||
  fail "need-packages with everything installed: rc $rc, '$out', ran '$log'"

# Told not to install: names what is missing and goes on.
run FAKE_INSTALLED="g++ cmake make" FAKE_UID=1000 QARV_INSTALL_PACKAGES=no \
  "$source/tools/need-packages" programs
[ "$rc" = 0 ] && [ -z "$log" ] && [[ $out == *"pkg-config libncurses-dev"* ]] ||
  fail "QARV_INSTALL_PACKAGES=no: rc $rc, '$out', ran '$log'"

# A user without sudo is told what to install as root, and the run stops.
nosudo=$work/nosudo
mkdir -p "$nosudo"
for tool in dpkg-query apt-get apt-cache id; do ln -s "$fake/$tool" "$nosudo/$tool"; done
for tool in bash env grep sed head cat; do ln -s "$(command -v $tool)" "$nosudo/$tool"; done
: >"$FAKE_LOG"
out=$(env PATH="$nosudo" FAKE_INSTALLED="" FAKE_UID=1000 "$source/tools/need-packages" programs 2>&1)
rc=$?
[ "$rc" = 1 ] && [[ $out == *"as root: apt-get install $programs"* ]] && [ ! -s "$FAKE_LOG" ] ||
  fail "need-packages without sudo: rc $rc, '$out'"

# Each command asks for its own packages: a refused install stops it
# before it builds anything.
tests="libgtest-dev libvterm-dev tmux ncurses-term mtools dosfstools"
rest="libbenchmark-dev dpkg-dev file man-db lintian libpng-dev console-setup-linux"
for case in "run-cht2qcd:$programs" "run-qarvtxt:$programs" "run-qarvinst:$programs" \
            "run-tests:$programs $tests $rest"; do
  script=${case%%:*} want=${case#*:}
  run FAKE_INSTALLED="" FAKE_UID=1000 FAKE_APT_FAIL=1 QARV_BUILD="$work/never" \
    "$source/$script"
  [ "$rc" != 0 ] || fail "$script went on after a refused install"
  [[ $log == *"apt-get install -y -q --no-install-recommends $want (as sudo)" ]] ||
    fail "$script installs '$log', expected '$want'"
  [ ! -e "$work/never" ] && [ ! -e "$source/build/never" ] || fail "$script built before its packages"
done

# The converter on a machine without libvterm: pkg-config sees every
# package but vterm; GoogleTest and Google Benchmark are not looked for
# without the tests.
pcdir=$work/pkgconfig
mkdir -p "$pcdir"
for dir in $(pkg-config --variable pc_path pkg-config | tr : ' '); do
  [ -d "$dir" ] || continue
  for pc in "$dir"/*.pc; do
    [ -e "$pc" ] && [ "$(basename "$pc")" != vterm.pc ] && ln -sf "$pc" "$pcdir/"
  done
done
installed=$(dpkg-query -W -f='${Package} ' 2>/dev/null | sed 's/libvterm-dev //; s/libgtest-dev //')
run FAKE_INSTALLED="$installed" FAKE_UID=1000 PKG_CONFIG_LIBDIR="$pcdir" \
  QARV_BUILD="$work/build" TMPDIR="$work" "$source/run-cht2qcd"
[ -z "$log" ] || fail "run-cht2qcd installed packages the programs do not need: $log"
grep -q '^BUILD_TESTING:BOOL=OFF' "$work/build/CMakeCache.txt" 2>/dev/null ||
  fail "run-cht2qcd configured a new build folder with the tests"
[ -x "$work/build/chartconv/Cht2Qcd" ] || fail "run-cht2qcd did not build Cht2Qcd: $out"
# Without a terminal the converter says so: it was started.
[[ $out == *"Cht2Qcd"*"needs a terminal"* ]] || fail "run-cht2qcd did not start Cht2Qcd: ${out: -600}"
[[ $out == *"Building Cht2Qcd qarvinspect examples in $work/build"* ]] ||
  fail "run-cht2qcd does not show what it builds"
[[ $out == *"Linking CXX executable"* ]] || fail "run-cht2qcd hides the build's progress"
[[ $out == *"scratch folder $work/qarv-charts."* ]] || fail "run-cht2qcd does not name its scratch folder"

# The whole build without the tests needs ncursesw alone: GoogleTest, Google
# Benchmark and libvterm are out of sight.
if PKG_CONFIG_LIBDIR="$pcdir" cmake -S "$source" -B "$work/build" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
     -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >"$work/all.log" 2>&1 &&
   PKG_CONFIG_LIBDIR="$pcdir" cmake --build "$work/build" -j"$(nproc)" >>"$work/all.log" 2>&1; then
  for built in chartconv/Cht2Qcd textimg/QARVTXT install/QARVINST tools/qarvinspect \
               tools/makecolours tools/chartmake; do
    [ -x "$work/build/$built" ] || fail "the build without the tests did not make $built"
  done
  [ ! -d "$work/build/tests" ] || fail "the build without the tests has tests"
else
  fail "the build without the tests and benchmarks fails: $(tail -n 20 "$work/all.log")"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures failures on the fresh machine" >&2
  exit 1
fi
echo "fresh machine: the packages each command needs, and the converter without the test libraries"

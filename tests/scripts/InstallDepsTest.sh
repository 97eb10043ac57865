#!/usr/bin/env bash
# scripts/install-deps.sh against stand-in commands (id, dpkg-query, apt-get,
# sudo): as root it calls apt-get directly, otherwise through sudo, without
# sudo it stops with a clear message, and with everything present it does
# nothing. Usage: InstallDepsTest.sh PATH-TO-install-deps.sh
set -uo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# run NAME UID INSTALLED WITH-SUDO EXPECTED-STATUS EXPECTED-CALLS
run() {
  local name=$1 uid=$2 installed=$3 with_sudo=$4 status=$5 calls=$6
  local bin="$work/$name/bin" log="$work/$name/calls"
  mkdir -p "$bin"
  : >"$log"
  ln -s "$(command -v grep)" "$bin/grep"
  printf '#!%s\n[ "$1" = -u ] && echo %s\n' "$BASH" "$uid" >"$bin/id"
  if [ "$installed" = yes ]; then
    printf '#!%s\nprintf "install ok installed"\n' "$BASH" >"$bin/dpkg-query"
  else
    printf '#!%s\nexit 1\n' "$BASH" >"$bin/dpkg-query"
  fi
  printf '#!%s\necho "apt-get $1" >>%q\n' "$BASH" "$log" >"$bin/apt-get"
  if [ "$with_sudo" = yes ]; then
    printf '#!%s\necho sudo >>%q\nexec "$@"\n' "$BASH" "$log" >"$bin/sudo"
  fi
  chmod +x "$bin"/*

  PATH="$bin" "$BASH" "$script" >"$work/$name/out" 2>"$work/$name/err"
  local actual=$?
  local made
  made=$(tr '\n' ' ' <"$log")
  if [ "$actual" -ne "$status" ] || [ "$made" != "$calls" ]; then
    echo "FAIL $name: status $actual (expected $status), calls '$made' (expected '$calls')"
    cat "$work/$name/err"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

run root-without-sudo 0 no no 0 "apt-get update apt-get install "
run root-with-sudo 0 no yes 0 "apt-get update apt-get install "
run user-with-sudo 1000 no yes 0 "sudo apt-get update sudo apt-get install "
run user-without-sudo 1000 no no 1 ""
run everything-present 1000 yes no 0 ""

if ! grep -q "run as root, or install sudo" "$work/user-without-sudo/err"; then
  echo "FAIL user-without-sudo: no advice on stderr"
  failures=$((failures + 1))
fi
[ -s "$work/everything-present/out" ] && { echo "FAIL everything-present: printed output"; failures=$((failures + 1)); }
exit $((failures > 0))

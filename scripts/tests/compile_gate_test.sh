#!/usr/bin/env bash
# The compile gate against a stand-in compiler: a compile killed for memory
# runs again (at most three times in all), any other failure passes through
# once with its messages and status, and a compile waits for memory only as
# long as it is short and never longer than its bound.
set -uo pipefail
gate="$(cd "$(dirname "$0")/.." && pwd)/compile-gate"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

check() { # description, then a command that must succeed
  local what="$1"
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

# The stand-in compiler: counts its runs in $work/runs; its behaviour for
# run N is line N of $work/script ("ok", "oom" for the driver's report of a
# killed child, "kill" for a driver killed itself, "error" for a plain fault).
cat >"$work/cc" <<'EOF'
#!/usr/bin/env bash
work="$(dirname "$0")"
runs=$(( $(cat "$work/runs" 2>/dev/null || echo 0) + 1 ))
echo "$runs" >"$work/runs"
case "$(sed -n "${runs}p" "$work/script")" in
  ok) exit 0 ;;
  oom) echo "g++: fatal error: Killed signal terminated program cc1plus" >&2; exit 1 ;;
  kill) exit 137 ;;
  *) echo "unit.cpp:3:1: error: expected ';'" >&2; exit 1 ;;
esac
EOF
chmod +x "$work/cc"
echo "MemAvailable:   8000000 kB" >"$work/meminfo"

run() { # script lines...; runs the gate, leaves status, stderr, log and runs
  printf '%s\n' "$@" >"$work/script"
  rm -f "$work/runs" "$work/log"
  VELARKIN_GATE_LOG="$work/log" VELARKIN_GATE_MEMINFO="$work/meminfo" VELARKIN_JOB_KIB="${need:-0}" \
    VELARKIN_GATE_WAIT_S="${bound:-600}" "$gate" "$work/cc" -c unit.cpp -o unit.o 2>"$work/stderr"
  status=$?
  runs="$(cat "$work/runs" 2>/dev/null || echo 0)"
}

# Kills and faults, by case: the script, the wanted status and runs.
while read -r wanted_status wanted_runs script; do
  # shellcheck disable=SC2086
  run $script
  check "[$script] ends with $wanted_status after $wanted_runs runs" \
    test "$status:$runs" = "$wanted_status:$wanted_runs"
done <<'EOF'
0 1 ok
0 2 oom ok
0 3 kill oom ok
1 3 oom oom oom ok
137 3 kill kill kill ok
1 1 error ok
EOF

run oom ok
check "a compile again after a kill is logged with its unit" \
  grep -q "unit.o was killed, most likely for memory: compiling it again (attempt 2 of 3)" "$work/log"
run error
check "a plain fault keeps the compiler's message" grep -q "error: expected ';'" "$work/stderr"
check "a plain fault is not logged" test ! -s "$work/log"

# Memory: enough starts at once, short waits up to its bound, then runs anyway.
need=4000000 run ok
check "enough memory: no wait, nothing logged" test "$status:$runs:$(cat "$work/log" 2>/dev/null)" = "0:1:"
echo "MemAvailable:   1000 kB" >"$work/meminfo"
need=4000000 bound=2 run ok
check "short of memory: runs after its bound" test "$status:$runs" = "0:1"
check "short of memory: the wait is logged" grep -q "unit.o waits for memory (0 MiB available, 3906 MiB wanted)" "$work/log"
check "short of memory: the bound is logged" grep -q "unit.o starts after waiting the longest 2 s" "$work/log"
(sleep 1.5; echo "MemAvailable:   8000000 kB" >"$work/meminfo.new"; mv "$work/meminfo.new" "$work/meminfo") &
need=4000000 bound=30 run ok
wait
check "memory back: the compile starts before its bound" grep -q "unit.o starts after [0-9]* s (7812 MiB available)" "$work/log"

# The compile is the out-of-memory killer's first choice: its score raised
# to 500, a higher one left as it is.
echo 0 >"$work/oom_score"
VELARKIN_GATE_OOM_SCORE_FILE="$work/oom_score" run ok
check "a compile's out-of-memory score is raised" test "$(cat "$work/oom_score")" = 500
echo 900 >"$work/oom_score"
VELARKIN_GATE_OOM_SCORE_FILE="$work/oom_score" run ok
check "a higher out-of-memory score is left" test "$(cat "$work/oom_score")" = 900
printf '%s\n' ok >"$work/script"
rm -f "$work/runs"
score="$("$gate" sh -c 'cat /proc/self/oom_score_adj')"
check "the compiler's own process runs with the raised score" test "$score" -ge 500

[ "$failures" = 0 ] && echo "compile gate: every case passed"
exit $((failures > 0))

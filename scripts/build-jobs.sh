# Sourced by the build scripts: sets build_jobs, the number of compile jobs
# this machine can run at once, for the kind of build named in $build_kind
# before sourcing (release, the default, or sanitizer); a script that builds
# both kinds calls `build_jobs_for sanitizer` again before its second build.
# It follows the cores, and the memory that is free right now, at one job's
# share of memory each:
#   release    3 GiB: the largest optimised units (the client library's and
#              the engine's four parts, the game's tests) peak near 3 GiB;
#   sanitizer  4 GiB: the largest units under the sanitizers (the client
#              library's first part, the engine's and its tests' parts) peak
#              at 3.6 to 3.9 GB, and two of them beside a second build were
#              killed at 2.5 GiB a job.
# So a new player's scripts/run on 15 cores and 24 GiB gets 7 jobs, not 4,
# and CI's sanitizer build there 5.
# VELARKIN_JOBS overrides the count.
# That count is fixed when the build starts; scripts/compile-gate then holds
# each compile the cache does not serve until one job's share of memory is
# available, and runs a compile killed for memory again (its lines go to
# $VELARKIN_GATE_LOG when the caller sets it).

build_jobs_for() {
  local kind="${1:-release}" share_kib available_kib by_memory job_kib gate
  case "$kind" in
    release) share_kib=$((3 * 1048576)) ;;
    sanitizer) share_kib=$((4 * 1048576)) ;;
    *)
      echo "build-jobs.sh: no build kind $kind (release or sanitizer)" >&2
      return 1
      ;;
  esac
  build_jobs="$(nproc)"
  available_kib=0
  [ -r /proc/meminfo ] && available_kib="$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo)"
  if [ -n "${VELARKIN_JOBS:-}" ]; then
    build_jobs="$VELARKIN_JOBS"
  elif [ "$available_kib" -gt 0 ]; then
    by_memory=$((available_kib / share_kib))
    [ "$by_memory" -ge 1 ] || by_memory=1
    [ "$by_memory" -lt "$build_jobs" ] && build_jobs="$by_memory"
    echo "build jobs ($kind): $build_jobs ($(nproc) cores, $((available_kib / 1048576)) GiB of memory" \
      "available, $((share_kib / 1048576)) GiB a job)" >&2
  fi

  # The share a compile waits for: the kind's, or half of what is available
  # now on a smaller machine, so that a build alone there waits only on its
  # own compiles. A prefix of the caller's own is left alone.
  gate="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/compile-gate"
  if [ "${CCACHE_PREFIX:-$gate}" = "$gate" ] && [[ "$gate" != *" "* ]] && [ "$available_kib" -gt 0 ]; then
    job_kib=$((available_kib / 2))
    [ "$job_kib" -le "$share_kib" ] || job_kib="$share_kib"
    export CCACHE_PREFIX="$gate" VELARKIN_JOB_KIB="$job_kib"
  fi
}

build_jobs_for "${build_kind:-release}"

# Sourced by the build scripts: sets build_jobs, the number of compile jobs
# this machine can run at once. It follows the cores, and the memory that is
# free right now: the largest units (the engine's under the sanitizers) take
# up to about 4.8 GB each at their peak, so a machine whose memory is shared with
# another build gets fewer jobs rather than a compiler killed for memory.
# The largest units are the engine tests' four parts under the sanitizers, at
# about 4.8 GB each: two of them beside a second build were killed at 2.5 GiB
# a job, so each job is given 5 GiB.
# VELARKIN_JOBS overrides both.
# That count is fixed when the build starts; scripts/compile-gate then holds
# each compile the cache does not serve until one job's share of memory is
# available, and runs a compile killed for memory again (its lines go to
# $VELARKIN_GATE_LOG when the caller sets it).
build_jobs="$(nproc)"
if [ -n "${VELARKIN_JOBS:-}" ]; then
  build_jobs="$VELARKIN_JOBS"
elif [ -r /proc/meminfo ]; then
  available_kib="$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo)"
  by_memory=$((available_kib / 5242880))   # 5 GiB a job
  [ "$by_memory" -ge 1 ] || by_memory=1
  [ "$by_memory" -lt "$build_jobs" ] && build_jobs="$by_memory"
  echo "build jobs: $build_jobs ($(nproc) cores, $((available_kib / 1048576)) GiB of memory available)" >&2
fi

# The share a compile waits for: 5 GiB, or half of what is available now on a
# smaller machine, so that a build alone there waits only on its own compiles.
gate="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/compile-gate"
if [ -z "${CCACHE_PREFIX:-}" ] && [[ "$gate" != *" "* ]] && [ -r /proc/meminfo ]; then
  available_kib="$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo)"
  job_kib=$((available_kib / 2))
  [ "$job_kib" -le 5242880 ] || job_kib=5242880
  export CCACHE_PREFIX="$gate" VELARKIN_JOB_KIB="$job_kib"
fi

# Sourced by the build scripts (test, run, test-tsan) with $root set to the
# checkout. The compiler cache then serves any checkout of the project: paths
# under the checkout are hashed relative to it and the working folder is not
# hashed, so a fresh clone in another folder (a CI run right after a local
# build) compiles almost nothing. Objects taken from the cache keep the
# folder they were first built in in their debug line tables.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1

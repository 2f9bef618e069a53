# shellcheck shell=bash
# Sourced by every script that builds or tests: how many compilers and tests run at once is
# UNITMENU_JOBS, the number of processors unless set. cmake --build, ctest and cmake --workflow
# each read it from a variable of their own.
jobs=${UNITMENU_JOBS:-$(nproc)}
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs CTEST_PARALLEL_LEVEL=$jobs

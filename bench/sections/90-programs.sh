# The benchmark programs of bench/*_bench.cpp, when they are built.
[ "${BENCH_SKIP_PROGRAMS:-0}" != 1 ] || return 0
for program in "$build"/bench/*_bench; do
    [ -x "$program" ] || continue
    echo
    echo "$(basename "$program")"
    "$program" --benchmark_min_time=0.2
done

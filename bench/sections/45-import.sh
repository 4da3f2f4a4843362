# The import of users' models (the heavy models of the models section, and the same sphere as a
# PLY of shared vertices) against a plain read of the same file and, when Python's VTK bindings
# are installed (Debian: python3-vtk9), against VTK's readers of the format; and the address
# space an import grows by per byte of the file, which the importer's bound allows for.
[ "${BENCH_SKIP_MODELS:-0}" != 1 ] && [ -x "$build/bench/zelmakemodel" ] &&
    [ -x "$build/bench/zelimportmodel" ] || return 0

if [ "$quick" = 1 ]; then
    triangles=100000
else
    triangles=996000
fi
"$build/bench/zelmakemodel" sphere "$triangles" "$work/sphere.stl"
"$build/bench/zelmakemodel" tube "$triangles" "$work/tube.ply"
"$build/bench/zelmakemodel" ball "$triangles" "$work/ball.ply"

# The Python that has VTK, if any.
vtk_python=
for python in python3 /usr/bin/python3; do
    if "$python" -c 'import vtk' > /dev/null 2>&1; then
        vtk_python=$python
        break
    fi
done

# Seconds VTK's reader of the file's format takes to read it (best of $2 runs).
vtk_seconds() {
    "$vtk_python" - "$1" "$2" << 'PYTHON'
import sys, time, vtk
path, repeat = sys.argv[1], int(sys.argv[2])
best = None
for _ in range(repeat):
    reader = vtk.vtkSTLReader() if path.endswith(".stl") else vtk.vtkPLYReader()
    reader.SetFileName(path)
    start = time.perf_counter()
    reader.Update()
    seconds = time.perf_counter() - start
    best = seconds if best is None else min(best, seconds)
print("%.3f" % best)
PYTHON
}

echo
echo "model import: $triangles triangles, as zelcapture imports (binary STL and PLY by the reference"
echo "  host's own readers in its process, other files by the importer in a child process), scene cut"
echo "  into chunks, best of $repeat; against a plain read of the file and VTK's reader of the format"
echo "  (vtkSTLReader merges points; vtkPLYReader), one run of each in turn"
[ -n "$vtk_python" ] || echo "  (VTK's Python bindings are not installed: no VTK rows)"
# The smaller of two figures.
smaller() {
    awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a + 0 < b + 0) ? a : b }'
}

# Each model's import and VTK's reader alternate, one run each at a time (best of $repeat each),
# so that both meet the same load of the machine.
for model in sphere.stl tube.ply ball.ply; do
    import_s= read_s= vtk_s=
    for run in $(seq "$repeat"); do
        line=$("$build/bench/zelimportmodel" "$work/$model")
        import_s=$(smaller "$(echo "$line" | stats_field import_s)" "$import_s")
        read_s=$(smaller "$(echo "$line" | stats_field read_s)" "$read_s")
        if [ -n "$vtk_python" ]; then
            vtk_s=$(smaller "$(vtk_seconds "$work/$model" 1)" "$vtk_s")
        fi
    done
    figure_row "$model" import_s "$import_s" plain_read_s "$read_s"
    if [ -n "$vtk_python" ]; then
        figure_row "$model" import_s "$import_s" vtk_read_s "$vtk_s"
    fi
done
echo "address space of an import in this process per byte of the file (one heap, as in the child)"
for model in sphere.stl tube.ply; do
    MALLOC_ARENA_MAX=1 "$build/bench/zelimportmodel" --in-process "$work/$model" |
        awk -v model="$model" '{
            for (i = 1; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] }
            printf "%-26s %9.0f MiB for %6.1f MiB   %6.1f bytes per file byte\n", model,
                   v["vm_growth_kib"] / 1024, v["file_bytes"] / 1048576,
                   v["vm_growth_kib"] * 1024 / v["file_bytes"]
        }'
done
rm -f "$work/sphere.stl" "$work/tube.ply" "$work/ball.ply"

# Users' models, written by the benchmark itself: tiled against direct, with the import's time
# and the importer's memory.
[ "${BENCH_SKIP_MODELS:-0}" != 1 ] && [ -x "$build/bench/zelmakemodel" ] || return 0

# One case of a model: label, way, the way it is compared with ("-" for none), then the
# command's arguments.
model_row() {
    label=$1
    way=$2
    against=$3
    shift 3
    run_tool "$label" "$way" "$@" || return 0
    record_best "$label" "$way"
    printf '%-26s %-11s %9.3f %10.0f %9.0f %9.3f %11.0f %8s' "$label" "$way" \
        "$(figure "$label" "$way" capture_s)" \
        "$(($(figure "$label" "$way" before_kib) / 1024))" \
        "$(($(figure "$label" "$way" peak_kib) / 1024))" "$(figure "$label" "$way" import_s)" \
        "$(($(figure "$label" "$way" importer_kib) / 1024))" "$(figure "$label" "$way" tiles)"
    [ "$against" != - ] && printf '%s %s' "$(ratio_to "$label" "$way" "$against" capture_s)" \
        "$against"
    printf '\n'
}

if [ "$quick" = 1 ]; then
    triangles=100000
    model_sizes="1200x800"
else
    triangles=996000
    model_sizes="6000x4000 12000x8000"
fi
"$build/bench/zelmakemodel" sphere "$triangles" "$work/sphere.stl"
"$build/bench/zelmakemodel" tube "$triangles" "$work/tube.ply"
echo
echo "users' models: a sphere of $triangles triangles (binary STL, $(($(wc -c < "$work/sphere.stl") / 1048576)) MiB)"
echo "  and a long thin coiled tube of $triangles triangles (binary PLY, $(($(wc -c < "$work/tube.ply") / 1048576)) MiB), viewer 1000x667"
base=$("$tool" --size 1000x667 --stats -o "$work/out.bmp" | stats_field rss_before_capture_kib)
rm -f "$work/out.bmp"
echo "rss_MiB: resident before the capture (model loaded, viewer drawn; with the demo scene instead"
echo "  of a model: $((base / 1024)) MiB, the process with its GL context); import_s and importer_MiB: the"
echo "  import, which runs in a child process (its peak is not part of peak_MiB)"
for model in sphere.stl tube.ply; do
    for model_size in $model_sizes; do
        echo
        printf '%-26s %-11s %9s %10s %9s %9s %11s %8s  %s\n' case way capture_s rss_MiB \
            peak_MiB import_s importer_MiB tiles "ratio (capture_s against)"
        model_row "$model $model_size" direct - "$work/$model" --size "$model_size" --direct
        model_row "$model $model_size" tiled direct "$work/$model" --size "$model_size"
    done
done
rm -f "$work/sphere.stl" "$work/tube.ply"

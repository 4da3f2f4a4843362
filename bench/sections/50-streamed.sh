# Pictures larger than memory: the picture assembled on disk with the memory capped at 1 GiB
# against the same capture assembled in memory (PNG, so that the encoding is in both), and the
# capture on disk on one thread against all cores; each run once. write_s is what follows the
# drawing (for the disk way, the assembly pass with it); disk_MiB the picture's pixels on disk
# while it is drawn. A PNG on disk is encoded while its rows of tiles are drawn, so its write_s
# is only the file's writing; its capture_s is compared at the end with the BMP's on disk, which
# goes through the raw canvas file.

# One case: label, way, the way it is compared with ("-" for none), then the command's
# arguments; the ratio is of capture_s and of write_s.
stream_row() {
    label=$1
    way=$2
    against=$3
    shift 3
    run_tool "$label" "$way" "$@" || return 0
    record_best "$label" "$way"
    printf '%-26s %-11s %9.3f %9.3f %9.3f %10.0f %10.0f' "$label" "$way" \
        "$(figure "$label" "$way" capture_s)" "$(figure "$label" "$way" write_s)" \
        "$(figure "$label" "$way" total_s)" "$(($(figure "$label" "$way" peak_kib) / 1024))" \
        "$(($(figure "$label" "$way" disk_bytes) / 1048576))"
    if [ "$against" != - ]; then
        printf '%s%s %s' "$(ratio_to "$label" "$way" "$against" capture_s)" \
            "$(ratio_to "$label" "$way" "$against" write_s)" "$against"
    fi
    printf '\n'
}

repeat=1
bench_output=$work/out.png
if [ "$quick" = 1 ]; then
    stream_sizes="4000x4000"
else
    stream_sizes="20000x20000 40000x40000"
fi
echo
echo "pictures larger than memory: demo scene, layout single, viewer 1000x667, PNG"
printf '%-26s %-11s %9s %9s %9s %10s %10s  %s\n' case way capture_s write_s total_s peak_MiB \
    disk_MiB "ratio (capture_s, write_s against)"
# With BENCH_BASE_BUILD (another build folder, an older commit's), the disk way also runs on
# that build's command, first, and the disk way of this build is compared with it. Only
# options the older command knows are used there.
base_tool=${BENCH_BASE_BUILD:+$BENCH_BASE_BUILD/tools/zelcapture}
for stream_size in $stream_sizes; do
    if [ -n "$base_tool" ] && [ -x "$base_tool" ]; then
        this_tool=$tool
        tool=$base_tool
        stream_row "single $stream_size" disk-base - --size "$stream_size" --memory 1G --stream
        tool=$this_tool
    fi
    if [ -n "$base_tool" ] && [ -x "$base_tool" ]; then
        this_tool=$tool
        tool=$base_tool
        stream_row "single $stream_size" memory-base - --size "$stream_size"
        tool=$this_tool
        stream_row "single $stream_size" memory memory-base --size "$stream_size"
    else
        stream_row "single $stream_size" memory - --size "$stream_size"
    fi
    stream_row "single $stream_size" disk-1GiB memory --size "$stream_size" --memory 1G --stream
    stream_row "single $stream_size" disk-1thread disk-1GiB --size "$stream_size" --memory 1G \
        --stream --threads 1
    if [ -n "$base_tool" ] && [ -x "$base_tool" ]; then
        label="single $stream_size"
        figure_row "$label disk" "capture_s" "$(figure "$label" disk-1GiB capture_s)" \
            "capture_s of the base" "$(figure "$label" disk-base capture_s)"
    fi
done

# The drawing's own cost per tile, which every capture stands on: BMP pictures (written by a
# plain copy of the rows) of the first size above, in memory and on disk, each way after
# the same way of the base build when BENCH_BASE_BUILD is set and compared with it.
bench_output=$work/out.bmp
floor_size=${stream_sizes%% *}
echo
echo "the drawing's floor: demo scene, layout single, viewer 1000x667, BMP"
printf '%-26s %-11s %9s %9s %9s %10s %10s  %s\n' case way capture_s write_s total_s peak_MiB \
    disk_MiB "ratio (capture_s, write_s against)"
for floor_way in memory disk; do
    set -- --size "$floor_size"
    [ "$floor_way" = disk ] && set -- "$@" --memory 1G --stream
    floor_against=-
    if [ -n "$base_tool" ] && [ -x "$base_tool" ]; then
        this_tool=$tool
        tool=$base_tool
        stream_row "single $floor_size BMP" "$floor_way-base" - "$@"
        tool=$this_tool
        floor_against=$floor_way-base
    fi
    stream_row "single $floor_size BMP" "$floor_way" "$floor_against" "$@"
done
# The PNG on disk, encoded as its rows of tiles are drawn, against the BMP on disk, whose raw
# pixels go through the canvas file with no encoding.
figure_row "single $floor_size rows" "capture_s" \
    "$(figure "single $floor_size" disk-1GiB capture_s)" "capture_s of the BMP" \
    "$(figure "single $floor_size BMP" disk capture_s)"
bench_output=

# Deep-zoom pyramids (-o OUT.dzi, PNG tiles of 254 + 1) against the same capture written as one
# PNG assembled on disk, both with the memory capped at 1 GiB; each run once. write_s is what
# follows the drawing (for the pyramid, the last band of tiles and the move into place; its
# tiles are written while the capture draws), tiles_MiB the pyramid's size on disk.

# One case: label, way, the way it is compared with ("-" for none), the output's name, then the
# command's arguments.
pyramid_row() {
    label=$1
    way=$2
    against=$3
    bench_output=$work/$4
    shift 4
    run_tool "$label" "$way" "$@" || return 0
    tiles_mib=0
    if [ -d "$work/poster_files" ]; then
        tiles_mib=$(du -sm "$work/poster_files" | cut -f1)
        rm -rf "$work/poster_files" "$work/poster.html"
    fi
    record_best "$label" "$way"
    printf '%-26s %-11s %9.3f %9.3f %9.3f %10.0f %10s' "$label" "$way" \
        "$(figure "$label" "$way" capture_s)" "$(figure "$label" "$way" write_s)" \
        "$(figure "$label" "$way" total_s)" "$(($(figure "$label" "$way" peak_kib) / 1024))" \
        "$tiles_mib"
    if [ "$against" != - ]; then
        printf '%s %s' "$(ratio_to "$label" "$way" "$against" total_s)" "$against"
    fi
    printf '\n'
}

repeat=1
if [ "$quick" = 1 ]; then
    pyramid_sizes="4000x4000"
else
    pyramid_sizes="20000x20000 40000x40000"
fi
echo
echo "deep-zoom pyramids: demo scene, layout single, viewer 1000x667, --memory 1G"
printf '%-26s %-11s %9s %9s %9s %10s %10s  %s\n' case way capture_s write_s total_s peak_MiB \
    tiles_MiB "ratio (total_s against)"
for pyramid_size in $pyramid_sizes; do
    pyramid_row "poster $pyramid_size" png-disk - poster.png --size "$pyramid_size" \
        --memory 1G --stream
    pyramid_row "poster $pyramid_size" dzi png-disk poster.dzi --size "$pyramid_size" \
        --memory 1G
done
bench_output=

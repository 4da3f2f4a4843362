# The time cost of antialiasing: the command's --antialias N (1: off; the default is 4). The
# renderer may round a count to one it supports (Mesa's software rasterizer has 4 only).
[ "$quick" = 1 ] && aa_size=1200x800 || aa_size=6000x4000
capture_header "antialiasing, demo scene, layout single, viewer 1000x667, $aa_size"
for samples in 1 2 4 8; do
    aa_asked=12
    [ "$samples" -gt 1 ] && aa_asked=$((8 * samples + 8))
    capture_row "antialias $samples" direct - "$aa_asked" --size "$aa_size" --antialias "$samples" \
        --direct
    capture_row "antialias $samples" tiled direct 4 --size "$aa_size" --antialias "$samples"
done

# Multi-viewpoint layouts: the tiled capture against one direct drawing, on one thread and on
# all cores.
[ "$quick" = 1 ] && layout_size=1200x800 || layout_size=6000x4000
for layout in grid2x2 side-by-side; do
    case $layout in
    grid2x2) layout_asked=5 ;;
    *) layout_asked=6 ;;
    esac
    capture_header "demo scene, layout $layout, viewer 1000x667, $layout_size"
    capture_row "$layout $layout_size" direct - 40 --layout "$layout" --size "$layout_size" --direct
    capture_row "$layout $layout_size" 1-thread direct "$layout_asked" --layout "$layout" \
        --size "$layout_size" --threads 1
    capture_row "$layout $layout_size" all-cores 1-thread "$layout_asked" --layout "$layout" \
        --size "$layout_size"
done

# Every layout without antialiasing, as the renderer rasterizes each pixel: the tiled capture (all
# cores, the default) against one direct drawing of the same picture.
capture_header "demo scene, every layout, viewer 1000x667, $layout_size, --antialias 1"
for layout in single side-by-side grid2x2 stacked columns3 grid3x3 2d overlay; do
    capture_row "$layout $layout_size aa1" direct - 40 --layout "$layout" --size "$layout_size" \
        --antialias 1 --direct
    capture_row "$layout $layout_size aa1" tiled direct 6 --layout "$layout" \
        --size "$layout_size" --antialias 1
done

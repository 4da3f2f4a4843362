// The names of the reference layouts, as the tests print them in case names and traces.
#ifndef LAYOUTNAMES_H
#define LAYOUTNAMES_H

#include "refhost/RefViewer.h"

// The layout's name, "Other" for a value outside the reference layouts.
inline const char* LayoutName(RefLayout layout) {
    static const struct {
        RefLayout layout;
        const char* name;
    } kNames[] = {{RefLayout::Single, "Single"},
                  {RefLayout::SideBySide, "SideBySide"},
                  {RefLayout::Grid2x2, "Grid2x2"},
                  {RefLayout::Stacked, "Stacked"},
                  {RefLayout::Columns3, "Columns3"},
                  {RefLayout::Grid3x3, "Grid3x3"},
                  {RefLayout::SideBySide2D, "SideBySide2D"},
                  {RefLayout::TwoD, "TwoD"},
                  {RefLayout::Overlay, "Overlay"}};
    for (const auto& entry : kNames)
        if (entry.layout == layout)
            return entry.name;
    return "Other";
}

#endif

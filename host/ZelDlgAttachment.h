// Tabulation attachments of the host's dialog containers.
//
// A container (window or frame) has numbered tabulation lines on each axis, from 1. Attaching a
// control to a line puts one of its edges on that line; the host lays the controls out as a grid
// whose cells are the lines. A control attached by its start edge to line a and by its end edge
// to line b spans the cells a to b; one attached by a single edge keeps its natural size in that
// line's cell, flush with that edge; ZelDlgBothSides fills the line's cell.
#ifndef ZELDLGATTACHMENT_H
#define ZELDLGATTACHMENT_H

enum ZelDlgAttachment {
    ZelDlgNoAttach = 0,
    ZelDlgTopOrLeft = 1,     // the control's top (vertical) or left (horizontal) edge
    ZelDlgRightOrBottom = 4, // the control's bottom (vertical) or right (horizontal) edge
    ZelDlgBothSides = 5      // both edges: the control fills the cell of the line
};

#endif

// The capture size dialog: construction of the window, its layout and bindings, and the
// handlers that keep pixels, percentage, physical size and resolution in step.
#include "dialog/ZelMMediaCaptureSizeDialog.h"

#include "dialog/CaptureSizeModel.h"
#include "host/ZelDlgCombo.h"
#include "host/ZelDlgEditor.h"
#include "host/ZelDlgFrame.h"
#include "host/ZelDlgLabel.h"
#include "host/ZelDlgSlider.h"
#include "host/ZelString.h"
#include "host/ZelUnicodeString.h"

#include <cstdint>
#include <new>

using namespace ZelMMediaDialog;

namespace {

const unsigned long DialogStyle = 0xC0E00;
const unsigned long RowFrameStyle = 0xC0000;
const unsigned long IntegerEditorStyle = 0x200000;
const unsigned long DecimalEditorStyle = 0x400000;
const unsigned long SliderStyle = 0x40000;
const unsigned long ComboStyle = 0x40000;
const unsigned long ComboLineFlags = 0x40;
const int DecimalDigits = 4;

// Slider numbers, passed as the data of the slider bindings.
enum SliderNumber {
    // Numbering starts at 1, so null callback data, which converts to 0, matches no slider and
    // ends in the default case of cb_sliderModified.
    XpixelSliderNumber = 1,
    YpixelSliderNumber = 2,
    PercentSliderNumber = 3,
    WidthSliderNumber = 4,
    HeightSliderNumber = 5,
    DpiSliderNumber = 6
};

// The signature shared by the cb_ methods, which lets BindHandlers keep them in one table before
// casting them to the framework's command method type.
typedef void (ZelMMediaCaptureSizeDialog::*Handler)(ZelCommand*, ZelNotification*, void*);

// A control of the tree; none when its parent could not be made or memory runs out.
template <typename Control>
Control* Make(ZelDialog* parent, const char* name, unsigned long style) {
    // Failure passes down the tree: a frame that could not be made gives null children, and the
    // helpers below accept null, so the dialog is built without that branch.
    if (!parent)
        return nullptr;
    return new (std::nothrow) Control(parent, ZelString(name), style);
}

// A missing editor reads as 0, which the pixel and percentage handlers then raise to the reference
// size through their lower bound.
int ReadInteger(const ZelDlgEditor* editor) {
    return editor ? editor->GetIntegerValue() : 0;
}

float ReadFloat(const ZelDlgEditor* editor) {
    return editor ? editor->GetFloatValue() : 0.0f;
}

float ReadPosition(const ZelDlgSlider* slider) {
    return slider ? slider->GetCurrentValue() : 0.0f;
}

int ReadSelect(const ZelDlgCombo* combo) {
    return combo ? combo->GetSelect() : 0;
}

// The notifications the handlers are bound to; none for a control that could not be made.
ZelNotification* ModifyOf(ZelDlgEditor* editor) {
    // BindHandlers tests for this null and leaves the control unbound.
    return editor ? editor->GetEditModifyNotification() : nullptr;
}

ZelNotification* DragOf(ZelDlgSlider* slider) {
    return slider ? slider->GetSliderDragNotification() : nullptr;
}

ZelNotification* SelectOf(ZelDlgCombo* combo) {
    return combo ? combo->GetComboSelectNotification() : nullptr;
}

// With report at 0 the editor changes without running its modify handler, which lets a handler
// update the other editors without starting a chain of handlers. cb_sliderModified passes 1
// because it wants that handler to run.
void ShowInteger(ZelDlgEditor* editor, int value, int report = 0) {
    if (editor)
        editor->SetIntegerValue(value, report);
}

// The pixel count entered in an editor, brought down to the maximum and then up to the minimum;
// the editor shows the bound that replaced it.
int ReadEnteredPixels(ZelDlgEditor* editor, int maximum, int minimum) {
    // With bounds 400 to 1000, an entry of 1200 gives 1000 and one of 120 gives 400. An entry
    // within the bounds leaves the editor untouched. The minimum is tested last, so it wins if the
    // bounds cross.
    int pixels = ReadInteger(editor);
    if (pixels > maximum) {
        pixels = maximum;
        ShowInteger(editor, maximum);
    }
    if (pixels < minimum) {
        pixels = minimum;
        ShowInteger(editor, minimum);
    }
    return pixels;
}

// Callers compute in double precision; the narrowing to float happens here, at the control, so a
// value read back from an editor may differ slightly from the one computed.
void ShowFloat(ZelDlgEditor* editor, double value, int report = 0) {
    if (editor)
        editor->SetFloatValue(static_cast<float>(value), report);
}

void Place(ZelDlgSlider* slider, double value, int report = 0) {
    if (slider)
        slider->SetCurrentValue(static_cast<float>(value), report);
}

void Span(ZelDlgSlider* slider, double minimum, double maximum) {
    if (slider)
        slider->SetRange(static_cast<float>(minimum), static_cast<float>(maximum), SliderTicks);
}

void AddLine(ZelDlgCombo* combo, const char* text) {
    if (combo)
        combo->SetLine(ZelUnicodeString(text), -1, ComboLineFlags);
}

ZelDlgEditor* MakeEditor(ZelDialog* parent, const char* name, unsigned long style, int characters) {
    ZelDlgEditor* editor = Make<ZelDlgEditor>(parent, name, style);
    if (editor) {
        editor->SetMaxCharacterWidth(characters);
        editor->SetVisibleTextWidth(characters);
        // The style decides this: integer editors get no precision, decimal ones get
        // DecimalDigits.
        if (style == DecimalEditorStyle)
            editor->SetPrecision(DecimalDigits, 0);
    }
    return editor;
}

ZelDlgCombo* MakeCombo(ZelDialog* parent, const char* name, const char* line0, const char* line1) {
    ZelDlgCombo* combo = Make<ZelDlgCombo>(parent, name, ComboStyle);
    if (combo) {
        combo->SetVisibleTextHeight(1);
        // The order of these two calls fixes the selection index: line0 is index 0 and line1 is
        // index 1, and the unit handlers interpret ReadSelect on that basis.
        AddLine(combo, line0);
        AddLine(combo, line1);
    }
    return combo;
}

// The names of a row's frame and of its label, editor and slider.
struct RowNames {
    const char* frame;
    const char* label;
    const char* editor;
    const char* slider;
};

// A row's frame in parent, holding a label, an editor of style and width characters and a
// slider, made in that order.
ZelDlgFrame* MakeRow(ZelDialog* parent, const RowNames& names, unsigned long editorStyle,
                     int characters, ZelDlgLabel*& label, ZelDlgEditor*& editor,
                     ZelDlgSlider*& slider) {
    // If the frame fails, label, editor and slider are still assigned, as null, so the caller's
    // pointers never keep an earlier value.
    ZelDlgFrame* row = Make<ZelDlgFrame>(parent, names.frame, RowFrameStyle);
    label = Make<ZelDlgLabel>(row, names.label, 0);
    editor = MakeEditor(row, names.editor, editorStyle, characters);
    slider = Make<ZelDlgSlider>(row, names.slider, SliderStyle);
    return row;
}

// A row of label, editor and slider: label above editor, slider beside both.
void AttachRow(ZelDlgFrame* row, ZelDialog* label, ZelDialog* editor, ZelDialog* slider,
               ZelDlgAttachment labelAndEditor) {
    if (!row)
        return;
    row->SetHorizontalAttachment(1, labelAndEditor, label, editor, nullptr);
    row->SetHorizontalAttachment(2, ZelDlgBothSides, slider, nullptr);
    row->SetVerticalAttachment(1, ZelDlgTopOrLeft, label, slider, nullptr);
    row->SetVerticalAttachment(2, ZelDlgRightOrBottom, editor, slider, nullptr);
}

// A child spanning the tabulation lines first and first + 1 of its container.
void AttachSpan(ZelDlgFrame* container, unsigned short first, ZelDialog* child) {
    if (!container)
        return;
    // The child is tied by its top to one line and by its bottom to the next. The cast is needed
    // because first + 1 is computed as an int.
    container->SetVerticalAttachment(first, ZelDlgTopOrLeft, child, nullptr);
    container->SetVerticalAttachment(static_cast<unsigned short>(first + 1), ZelDlgRightOrBottom,
                                     child, nullptr);
}

// Three rows stacked in a frame, each across its width and spanning two of its tabulation lines.
void AttachThreeRows(ZelDlgFrame* column, ZelDialog* first, ZelDialog* second, ZelDialog* third) {
    if (!column)
        return;
    column->SetHorizontalAttachment(1, ZelDlgBothSides, first, second, third, nullptr);
    AttachSpan(column, 1, first);
    AttachSpan(column, 3, second);
    AttachSpan(column, 5, third);
}

// The number travels in the pointer value itself, so there is nothing to allocate or free, and the
// pointer must never be dereferenced. cb_sliderModified converts it back through the same integer
// type.
void* SliderData(SliderNumber number) {
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(number));
}

} // namespace

// The frames and labels, which the dialog does not keep once they are laid out.
struct ZelMMediaCaptureSizeDialog::Containers {
    // The structure lives on the constructor's stack and holds plain pointers, so its end destroys
    // no control. Pointers start null, which the layout helpers accept.
    ZelDlgFrame* frame1 = nullptr;
    ZelDlgFrame* frame11 = nullptr;
    ZelDlgFrame* frame12 = nullptr;
    ZelDlgFrame* frame13 = nullptr;
    ZelDlgFrame* frame3 = nullptr;
    ZelDlgFrame* frame31 = nullptr;
    ZelDlgFrame* frame311 = nullptr;
    ZelDlgFrame* frame312 = nullptr;
    ZelDlgFrame* frame313 = nullptr;
    ZelDlgFrame* frame32 = nullptr;
    ZelDlgLabel* xpixel = nullptr;
    ZelDlgLabel* ypixel = nullptr;
    ZelDlgLabel* percent = nullptr;
    ZelDlgLabel* width = nullptr;
    ZelDlgLabel* height = nullptr;
    ZelDlgLabel* dpi = nullptr;
};

// The order of the steps in the body matters. The state gives the reference sizes that the display
// needs, the controls must exist before they are filled, laid out or bound, and binding comes last
// so that filling the controls runs no handler. The reference and maximum sizes start at 1, not 0,
// because they serve as divisors and bounds.
ZelMMediaCaptureSizeDialog::ZelMMediaCaptureSizeDialog(ZelDialog* iParent, int iNbXPixel,
                                                       int iNbYPixel, float iDpi, int* oNbXPixel,
                                                       int* oNbYPixel, float* oDpi, int iMaxPixel,
                                                       int* ioPercent)
    : ZelDlgDialog(iParent, ZelString("PixelOption"), DialogStyle), _WidthEdt(nullptr),
      _HeightEdt(nullptr), _DpiEdt(nullptr), _XpixelEdt(nullptr), _YpixelEdt(nullptr),
      _percentEdt(nullptr), _LengthUnit(nullptr), _DpiUnit(nullptr), _XpixelSlider(nullptr),
      _YpixelSlider(nullptr), _percentSlider(nullptr), _widthSlider(nullptr),
      _heightSlider(nullptr), _dpiSlider(nullptr), _dpi(0.0f), _widthCm(0.0f), _heightCm(0.0f),
      _nbXPixel(0), _nbYPixel(0), _oNbXPixel(nullptr), _oNbYPixel(nullptr), _oDpi(nullptr),
      _dpiUnit(PerInch), _cmUnit(Centimetres), _nbXPixelRef(1), _nbYPixelRef(1), _dpiMin(DpiMin),
      _nbXPixelInit(0), _nbYPixelInit(0), _dpiInit(0.0f), _nbXPixelMax(1), _nbYPixelMax(1),
      _ioPercent(nullptr) {
    SetInitialState(iNbXPixel, iNbYPixel, iDpi, oNbXPixel, oNbYPixel, oDpi, ioPercent);
    SetDefaultButton(0);
    Containers containers;
    CreateControls(containers);
    ShowInitialState(iMaxPixel);
    LayOut(containers);
    BindHandlers();
}

// The control pointers are plain pointers and are not deleted here.
ZelMMediaCaptureSizeDialog::~ZelMMediaCaptureSizeDialog() = default;

// Level 0 or below names this class's own resource file; a higher level is passed to ZelDialog
// reduced by one, so level 2 here is level 1 there.
const char* ZelMMediaCaptureSizeDialog::GetResourceFilename(int iLevel) const {
    if (iLevel <= 0)
        return "ZelMMediaCaptureSizeDialog";
    return ZelDialog::GetResourceFilename(iLevel - 1);
}

void ZelMMediaCaptureSizeDialog::SetInitialState(int iNbXPixel, int iNbYPixel, float iDpi,
                                                 int* oNbXPixel, int* oNbYPixel, float* oDpi,
                                                 int* ioPercent) {
    // The initial values are kept exactly as received, before any bound is applied, because
    // cb_CANCEL hands them back. The output pointers are stored, not copied through, so the
    // caller's variables must outlive the dialog.
    _dpiInit = iDpi;
    _dpi = iDpi;
    _oNbXPixel = oNbXPixel;
    _oNbYPixel = oNbYPixel;
    _oDpi = oDpi;
    _ioPercent = ioPercent;
    _nbXPixelInit = iNbXPixel;
    _nbXPixel = iNbXPixel;
    _nbYPixelInit = iNbYPixel;
    _nbYPixel = iNbYPixel;
    _dpiUnit = PerInch;
    _cmUnit = Centimetres;

    // The physical size uses the resolution before InitialDpi bounds it: 720 pixels at 72 per inch
    // give 25.4 cm, although _dpi then becomes DpiMin. UsableDpi comes first to keep the division
    // away from zero.
    const float dpi = UsableDpi(iDpi);
    _widthCm = PixelsToCm(iNbXPixel, dpi);
    _heightCm = PixelsToCm(iNbYPixel, dpi);

    // The reference is the size at 100 percent: 800 pixels at 200 percent give 400, and a null
    // percentage gives 800. It later serves as the lower bound of the pixel counts and as the
    // divisor of the percentages.
    _nbXPixelRef = ReferenceSize(iNbXPixel, ioPercent);
    _nbYPixelRef = ReferenceSize(iNbYPixel, ioPercent);

    _dpiMin = DpiMin;
    _dpi = InitialDpi(dpi);
}

void ZelMMediaCaptureSizeDialog::CreateControls(Containers& c) {
    // Each frame is made before the controls it contains, since Make needs the parent. This first
    // frame holds the pixel and percentage rows.
    c.frame1 = Make<ZelDlgFrame>(this, "Frame1", 0);
    c.frame11 = MakeRow(c.frame1, {"Frame11", "Xpixel", "XpixelEdt", "XpixelSlider"},
                        IntegerEditorStyle, 5, c.xpixel, _XpixelEdt, _XpixelSlider);
    c.frame12 = MakeRow(c.frame1, {"Frame12", "Ypixel", "YpixelEdt", "YpixelSlider"},
                        IntegerEditorStyle, 5, c.ypixel, _YpixelEdt, _YpixelSlider);
    c.frame13 = MakeRow(c.frame1, {"Frame13", "Percent", "percentEdt", "percentSlider"},
                        IntegerEditorStyle, 6, c.percent, _percentEdt, _percentSlider);

    // The second frame holds the physical size: the width, height and resolution rows in one inner
    // frame and the two unit lists in the other.
    c.frame3 = Make<ZelDlgFrame>(this, "Frame3", 0);
    c.frame31 = Make<ZelDlgFrame>(c.frame3, "Frame31", RowFrameStyle);
    c.frame311 = MakeRow(c.frame31, {"Frame311", "Width", "WidthEdt", "widthSlider"},
                         DecimalEditorStyle, 6, c.width, _WidthEdt, _widthSlider);
    c.frame312 = MakeRow(c.frame31, {"Frame312", "Height", "HeightEdt", "heightSlider"},
                         DecimalEditorStyle, 6, c.height, _HeightEdt, _heightSlider);
    c.frame313 = MakeRow(c.frame31, {"Frame313", "Dpi", "DpiEdt", "dpiSlider"}, DecimalEditorStyle,
                         6, c.dpi, _DpiEdt, _dpiSlider);
    c.frame32 = Make<ZelDlgFrame>(c.frame3, "Frame32", RowFrameStyle);
    // Centimetres come first here, but inches come first in the resolution list, so index 0 means
    // metric in one list and per inch in the other. Both match the units set in SetInitialState.
    _LengthUnit = MakeCombo(c.frame32, "LengthUnit", "cm", "inch");
    _DpiUnit = MakeCombo(c.frame32, "DpiUnit", "Pixels / inch", "Pixels / cm");
}

void ZelMMediaCaptureSizeDialog::ShowInitialState(int iMaxPixel) {
    ShowFloat(_WidthEdt, _widthCm);
    ShowFloat(_HeightEdt, _heightCm);
    ShowFloat(_DpiEdt, _dpi);
    ShowInteger(_XpixelEdt, _nbXPixel);
    ShowInteger(_YpixelEdt, _nbYPixel);
    ShowInteger(_percentEdt, IntegerPercent(_nbXPixel, _nbXPixelRef));

    // For a reference of 400 by 200 and a maximum of 1000, the limits are 1000 by 500, so the
    // largest size keeps the proportions of the reference.
    const PixelLimits limits = ComputePixelLimits(_nbXPixelRef, _nbYPixelRef, iMaxPixel);
    _nbXPixelMax = limits.xMax;
    _nbYPixelMax = limits.yMax;

    // The pixel sliders begin at the reference size and the percentage slider at 100, so dragging
    // can enlarge the capture but not take it below its reference. Each slider gets its range
    // before its position, as it does in the handlers that change a range.
    Span(_XpixelSlider, _nbXPixelRef, _nbXPixelMax);
    Span(_YpixelSlider, _nbYPixelRef, _nbYPixelMax);
    Span(_percentSlider, PercentScale, PercentSliderMaximum(_nbXPixelRef, _nbYPixelRef, limits));
    // At 100 pixels per inch a limit of 1000 pixels is 25.4 cm, and the margin makes the slider
    // end at 26.4. Centimetres can be written out here because the dialog starts in that unit.
    Span(_widthSlider, 0.0, LengthSliderMaximum(_nbXPixelMax, _dpi, Centimetres));
    Span(_heightSlider, 0.0, LengthSliderMaximum(_nbYPixelMax, _dpi, Centimetres));
    Span(_dpiSlider, _dpiMin, DpiMax);

    Place(_XpixelSlider, _nbXPixel);
    Place(_YpixelSlider, _nbYPixel);
    Place(_percentSlider, IntegerPercent(_nbXPixel, _nbXPixelRef));
    // No handler is bound yet, so the report runs nothing.
    Place(_widthSlider, _widthCm, 1);
    Place(_heightSlider, _heightCm, 1);
    Place(_dpiSlider, _dpi, 1);
}

void ZelMMediaCaptureSizeDialog::LayOut(const Containers& c) {
    SetHorizontalAttachment(1, ZelDlgTopOrLeft, c.frame1, nullptr);
    SetHorizontalAttachment(2, ZelDlgRightOrBottom, c.frame1, nullptr);
    SetHorizontalAttachment(3, ZelDlgTopOrLeft, c.frame3, nullptr);
    SetHorizontalAttachment(4, ZelDlgRightOrBottom, c.frame3, nullptr);
    SetVerticalAttachment(1, ZelDlgTopOrLeft, c.frame1, c.frame3, nullptr);
    SetVerticalAttachment(2, ZelDlgRightOrBottom, c.frame1, c.frame3, nullptr);

    AttachThreeRows(c.frame1, c.frame11, c.frame12, c.frame13);
    AttachRow(c.frame11, c.xpixel, _XpixelEdt, _XpixelSlider, ZelDlgBothSides);
    AttachRow(c.frame12, c.ypixel, _YpixelEdt, _YpixelSlider, ZelDlgBothSides);
    AttachRow(c.frame13, c.percent, _percentEdt, _percentSlider, ZelDlgBothSides);

    if (c.frame3) {
        // The rows go to the left and the unit lists to the right, sharing one tabulation line
        // vertically.
        c.frame3->SetHorizontalAttachment(1, ZelDlgBothSides, c.frame31, nullptr);
        c.frame3->SetHorizontalAttachment(2, ZelDlgBothSides, c.frame32, nullptr);
        c.frame3->SetVerticalAttachment(1, ZelDlgBothSides, c.frame31, c.frame32, nullptr);
    }
    AttachThreeRows(c.frame31, c.frame311, c.frame312, c.frame313);
    // In these rows label and editor are attached on one side only, so they keep their width,
    // whereas in the pixel rows they are attached on both.
    AttachRow(c.frame311, c.width, _WidthEdt, _widthSlider, ZelDlgTopOrLeft);
    AttachRow(c.frame312, c.height, _HeightEdt, _heightSlider, ZelDlgTopOrLeft);
    AttachRow(c.frame313, c.dpi, _DpiEdt, _dpiSlider, ZelDlgTopOrLeft);
    if (c.frame32) {
        c.frame32->SetHorizontalAttachment(1, ZelDlgBothSides, _LengthUnit, _DpiUnit, nullptr);
        AttachSpan(c.frame32, 1, _LengthUnit);
        AttachSpan(c.frame32, 3, _DpiUnit);
    }
}

// Must run after CreateControls, because the table copies the control pointers and asks each
// control for its notification while it is being built.
void ZelMMediaCaptureSizeDialog::BindHandlers() {
    using Self = ZelMMediaCaptureSizeDialog;
    struct Binding {
        ZelCommand* source;
        ZelNotification* notification;
        Handler handler;
        void* data;
    };
    const Binding bindings[] = {
        {this, GetDiaOKNotification(), &Self::cb_OK, nullptr},
        {this, GetDiaCANCELNotification(), &Self::cb_CANCEL, nullptr},
        {this, GetWindCloseNotification(), &Self::cb_CANCEL, nullptr},
        {_XpixelEdt, ModifyOf(_XpixelEdt), &Self::cb_nbXPixelChanged, nullptr},
        {_YpixelEdt, ModifyOf(_YpixelEdt), &Self::cb_nbYPixelChanged, nullptr},
        {_XpixelSlider, DragOf(_XpixelSlider), &Self::cb_sliderModified,
         SliderData(XpixelSliderNumber)},
        {_YpixelSlider, DragOf(_YpixelSlider), &Self::cb_sliderModified,
         SliderData(YpixelSliderNumber)},
        {_percentEdt, ModifyOf(_percentEdt), &Self::cb_nbPercentChanged, nullptr},
        {_percentSlider, DragOf(_percentSlider), &Self::cb_sliderModified,
         SliderData(PercentSliderNumber)},
        {_WidthEdt, ModifyOf(_WidthEdt), &Self::cb_widthChanged, nullptr},
        {_widthSlider, DragOf(_widthSlider), &Self::cb_sliderModified,
         SliderData(WidthSliderNumber)},
        {_HeightEdt, ModifyOf(_HeightEdt), &Self::cb_heightChanged, nullptr},
        {_heightSlider, DragOf(_heightSlider), &Self::cb_sliderModified,
         SliderData(HeightSliderNumber)},
        {_DpiEdt, ModifyOf(_DpiEdt), &Self::cb_dpiChanged, nullptr},
        {_dpiSlider, DragOf(_dpiSlider), &Self::cb_sliderModified, SliderData(DpiSliderNumber)},
        {_LengthUnit, SelectOf(_LengthUnit), &Self::cb_lengthUnitChanged, nullptr},
        {_DpiUnit, SelectOf(_DpiUnit), &Self::cb_dpiUnitChanged, nullptr},
    };
    for (const Binding& binding : bindings) {
        // A control that could not be made has a null source and notification, so its entry is
        // skipped and the others are still bound.
        if (binding.source && binding.notification)
            AddAnalyseNotificationCB(binding.source, binding.notification,
                                     static_cast<ZelCommandMethod>(binding.handler), binding.data);
    }
}

// Writes to the controls only. _widthCm and _heightCm keep their values, and the pixel handlers go
// on using their quotient as the locked ratio. At 100 per inch, 400 pixels show as 10.16 cm or 4
// inches.
void ZelMMediaCaptureSizeDialog::ShowPixelsAsLengths() {
    const double width = PixelsAsLength(_nbXPixel, _dpi, _cmUnit);
    ShowFloat(_WidthEdt, width);
    Span(_widthSlider, 0.0, LengthSliderMaximum(_nbXPixelMax, _dpi, _cmUnit));
    Place(_widthSlider, width);
    const double height = PixelsAsLength(_nbYPixel, _dpi, _cmUnit);
    ShowFloat(_HeightEdt, height);
    Span(_heightSlider, 0.0, LengthSliderMaximum(_nbYPixelMax, _dpi, _cmUnit));
    Place(_heightSlider, height);
}

// The limits returned are in centimetres whatever unit is shown, since the callers compare them
// with _widthCm and _heightCm; the slider ranges are in the unit shown. For 1000 pixels at 100 per
// inch the limit is 25.4, and the slider ends at 26.4 in centimetres or 11 in inches.
void ZelMMediaCaptureSizeDialog::SetLengthSliderRanges(float& oWMax, float& oHMax) {
    oWMax = PixelsToCm(_nbXPixelMax, _dpi);
    oHMax = PixelsToCm(_nbYPixelMax, _dpi);
    Span(_widthSlider, 0.0, LengthSliderMaximumFromLimit(oWMax, _cmUnit));
    Span(_heightSlider, 0.0, LengthSliderMaximumFromLimit(oHMax, _cmUnit));
}

// The editor gets a truncated percentage and the slider the exact one: 500 pixels on a reference
// of 300 show 166, with the slider near 166.67.
void ZelMMediaCaptureSizeDialog::ShowPercent() {
    ShowInteger(_percentEdt, PercentShown(_nbXPixel, _nbXPixelRef));
    Place(_percentSlider, PercentPosition(_nbXPixel, _nbXPixelRef));
}

// Callers must have set both pixel counts and the pixel editors first; this brings the sliders,
// the percentage and the lengths in line with them.
void ZelMMediaCaptureSizeDialog::ShowEnteredPixels() {
    Place(_XpixelSlider, _nbXPixel);
    Place(_YpixelSlider, _nbYPixel);
    ShowPercent();
    ShowPixelsAsLengths();
}

// The reverse of ShowPixelsAsLengths, working from the stored centimetres and so independent of
// the unit shown. The result is cut, not rounded: 12.8 cm at 100 per inch is 503.9 and gives 503
// pixels, before the clamp between reference and maximum.
void ZelMMediaCaptureSizeDialog::ShowLengthsAsPixels() {
    _nbXPixel = LengthToPixels(_widthCm, _dpi, _nbXPixelMax, _nbXPixelRef);
    ShowInteger(_XpixelEdt, _nbXPixel);
    Place(_XpixelSlider, _nbXPixel);
    _nbYPixel = LengthToPixels(_heightCm, _dpi, _nbYPixelMax, _nbYPixelRef);
    ShowInteger(_YpixelEdt, _nbYPixel);
    Place(_YpixelSlider, _nbYPixel);
    ShowPercent();
}

void ZelMMediaCaptureSizeDialog::ShowEnteredLengths() {
    // In inches, a length of one inch or less is displayed as 1: 2 cm shows 1 and 5.08 cm shows 2.
    // The stored centimetres are not changed by this.
    const double width = LengthDisplay(_widthCm, _cmUnit);
    const double height = LengthDisplay(_heightCm, _cmUnit);
    // Both branches write the same four values; they differ only in the order in which editors and
    // sliders are updated.
    if (_cmUnit == Centimetres) {
        ShowFloat(_WidthEdt, width);
        ShowFloat(_HeightEdt, height);
        Place(_widthSlider, width);
        Place(_heightSlider, height);
    } else {
        ShowFloat(_WidthEdt, width);
        Place(_widthSlider, width);
        ShowFloat(_HeightEdt, height);
        Place(_heightSlider, height);
    }
}

// The width leads and the height follows. With a reference of 400 by 200, limits of 1000 by 500
// and 100 pixels per inch, an entry of 30 cm is lowered to 25.4 and gives a height of 12.7, while
// an entry of 5 cm is raised to 10.16 and gives 5.08.
void ZelMMediaCaptureSizeDialog::cb_widthChanged(ZelCommand*, ZelNotification*, void*) {
    _widthCm = LengthFromEditor(ReadFloat(_WidthEdt), _cmUnit);
    float wMax = 0.0f;
    float hMax = 0.0f;
    // Has to precede SizeFromWidth, which takes its upper bounds from the two limits filled in
    // here for the current resolution.
    SetLengthSliderRanges(wMax, hMax);
    const PhysicalSize size = SizeFromWidth(_widthCm, wMax, hMax, _nbXPixelRef, _nbYPixelRef, _dpi);
    _widthCm = size.width;
    _heightCm = size.height;
    ShowEnteredLengths();
    ShowLengthsAsPixels();
}

// Mirrors cb_widthChanged with the height leading: in the same example, an entry of 2 cm is raised
// to the reference height of 5.08 and the width becomes 10.16.
void ZelMMediaCaptureSizeDialog::cb_heightChanged(ZelCommand*, ZelNotification*, void*) {
    _heightCm = LengthFromEditor(ReadFloat(_HeightEdt), _cmUnit);
    float wMax = 0.0f;
    float hMax = 0.0f;
    SetLengthSliderRanges(wMax, hMax);
    const PhysicalSize size =
        SizeFromHeight(_heightCm, wMax, hMax, _nbXPixelRef, _nbYPixelRef, _dpi);
    _widthCm = size.width;
    _heightCm = size.height;
    ShowEnteredLengths();
    ShowLengthsAsPixels();
}

void ZelMMediaCaptureSizeDialog::cb_nbXPixelChanged(ZelCommand*, ZelNotification*, void*) {
    _nbXPixel = ReadEnteredPixels(_XpixelEdt, _nbXPixelMax, _nbXPixelRef);
    // The ratio comes from the stored physical size, not from the previous pixel counts, so
    // truncation does not build up over successive entries. At 20 by 10 cm, 800 pixels across give
    // 400 down.
    _nbYPixel = FollowRatio(_heightCm, _widthCm, _nbXPixel, _nbYPixelMax, _nbYPixelRef);
    // Written without a report; otherwise cb_nbYPixelChanged would run and compute the width again
    // from the truncated height.
    ShowInteger(_YpixelEdt, _nbYPixel);
    ShowEnteredPixels();
}

void ZelMMediaCaptureSizeDialog::cb_nbYPixelChanged(ZelCommand*, ZelNotification*, void*) {
    _nbYPixel = ReadEnteredPixels(_YpixelEdt, _nbYPixelMax, _nbYPixelRef);
    // The quotient is inverted with respect to cb_nbXPixelChanged, because here the height is
    // entered and the width follows.
    _nbXPixel = FollowRatio(_widthCm, _heightCm, _nbYPixel, _nbXPixelMax, _nbXPixelRef);
    ShowInteger(_XpixelEdt, _nbXPixel);
    ShowEnteredPixels();
}

void ZelMMediaCaptureSizeDialog::cb_nbPercentChanged(ZelCommand*, ZelNotification*, void*) {
    // The percentage applies to the reference width, not to the current one: on 400 pixels, 150
    // gives 600, and 50 gives 200, which is raised to 400. ShowEnteredPixels then rewrites the
    // percentage editor from the clamped width, so the second entry ends up showing 100.
    _nbXPixel =
        PixelsFromPercent(_nbXPixelRef, ReadInteger(_percentEdt), _nbXPixelMax, _nbXPixelRef);
    _nbYPixel = FollowRatio(_heightCm, _widthCm, _nbXPixel, _nbYPixelMax, _nbYPixelRef);
    ShowInteger(_XpixelEdt, _nbXPixel);
    ShowInteger(_YpixelEdt, _nbYPixel);
    ShowEnteredPixels();
}

// A new resolution leaves the pixel counts alone and changes the lengths shown: 400 pixels go from
// 10.16 cm at 100 per inch to 5.08 cm at 200.
void ZelMMediaCaptureSizeDialog::cb_dpiChanged(ZelCommand*, ZelNotification*, void*) {
    _dpi = DpiFromEditor(ReadFloat(_DpiEdt), _dpiUnit);
    // The stored size may not need more pixels than the limits allow: for 25.4 cm and a limit of
    // 1000 pixels, an entry of 300 per inch comes down to about 100. The editor is rewritten below
    // to show the value kept.
    _dpi = LimitDpi(_dpi, _widthCm, _heightCm, {_nbXPixelMax, _nbYPixelMax});
    const double shown = DpiAsShown(_dpi, _dpiUnit);
    ShowFloat(_DpiEdt, shown);
    Place(_dpiSlider, shown);
    float wMax = 0.0f;
    float hMax = 0.0f;
    // Called for its effect on the slider ranges, which depend on _dpi; the two limits it returns
    // are not used here.
    SetLengthSliderRanges(wMax, hMax);
    const double width = PixelsAsLength(_nbXPixel, _dpi, _cmUnit);
    ShowFloat(_WidthEdt, width);
    Place(_widthSlider, width);
    const double height = PixelsAsLength(_nbYPixel, _dpi, _cmUnit);
    ShowFloat(_HeightEdt, height);
    Place(_heightSlider, height);
}

void ZelMMediaCaptureSizeDialog::cb_lengthUnitChanged(ZelCommand*, ZelNotification*, void*) {
    // The old unit is kept before it is overwritten, because the editors still show their numbers
    // in it.
    const int old = _cmUnit;
    _cmUnit = ReadSelect(_LengthUnit) == 0 ? Centimetres : Inches;
    const float width = ShownLengthInCm(ReadFloat(_WidthEdt), old);
    const float height = ShownLengthInCm(ReadFloat(_HeightEdt), old);
    if (_cmUnit == old)
        return;
    // The values come from the editors, not from _widthCm and _heightCm, so what the user sees is
    // what gets converted: 10.16 shown in centimetres becomes 4 in inches. The stored members are
    // always in centimetres and need no change.
    const double shownWidth = _cmUnit == Inches ? width / CmPerInch : width;
    const double shownHeight = _cmUnit == Inches ? height / CmPerInch : height;
    ShowFloat(_WidthEdt, shownWidth);
    ShowFloat(_HeightEdt, shownHeight);
    Span(_widthSlider, 0.0, LengthSliderMaximum(_nbXPixelMax, _dpi, _cmUnit));
    Place(_widthSlider, shownWidth);
    Span(_heightSlider, 0.0, LengthSliderMaximum(_nbYPixelMax, _dpi, _cmUnit));
    Place(_heightSlider, shownHeight);
}

void ZelMMediaCaptureSizeDialog::cb_dpiUnitChanged(ZelCommand*, ZelNotification*, void*) {
    const int old = _dpiUnit;
    _dpiUnit = ReadSelect(_DpiUnit) != 0 ? PerCentimetre : PerInch;
    // The bounds are per inch, so the shown value is converted to that unit before it is clamped,
    // and to the new unit only afterwards: 300 per inch becomes about 118.11 per centimetre. _dpi
    // stays per inch and is not touched.
    const float dpi = ClampShownDpi(ShownDpiPerInch(ReadFloat(_DpiEdt), old));
    if (_dpiUnit == old)
        return;
    const double shown = DpiAsShown(dpi, _dpiUnit);
    ShowFloat(_DpiEdt, shown);
    Span(_dpiSlider, DpiSliderMinimum(_dpiUnit), DpiSliderMaximum(_dpiUnit));
    Place(_dpiSlider, shown);
}

// Each case only writes the paired editor, with a report, so that the editor's own handler updates
// everything else. Dragged and typed values thus go through the same limits.
void ZelMMediaCaptureSizeDialog::cb_sliderModified(ZelCommand*, ZelNotification*, void* iData) {
    switch (static_cast<int>(reinterpret_cast<std::intptr_t>(iData))) {
    case XpixelSliderNumber:
        // With a reference of 400, a position of 650.7 gives 650 and one of 399.5 gives 400.
        ShowInteger(_XpixelEdt, SliderPixels(ReadPosition(_XpixelSlider), _nbXPixelRef), 1);
        break;
    case YpixelSliderNumber:
        ShowInteger(_YpixelEdt, SliderPixels(ReadPosition(_YpixelSlider), _nbYPixelRef), 1);
        break;
    case PercentSliderNumber:
        ShowInteger(_percentEdt, SliderPercent(ReadPosition(_percentSlider)), 1);
        break;
    case WidthSliderNumber:
        // The length slider starts at 0, so the position is raised to the length of the reference
        // pixels: for 400 pixels at 100 per inch, at least 10.16 cm or 4 inches.
        ShowFloat(_WidthEdt, SliderLength(ReadPosition(_widthSlider), _dpi, _nbXPixelRef, _cmUnit),
                  1);
        break;
    case HeightSliderNumber:
        ShowFloat(_HeightEdt,
                  SliderLength(ReadPosition(_heightSlider), _dpi, _nbYPixelRef, _cmUnit), 1);
        break;
    case DpiSliderNumber: {
        const SliderResolution resolution = SliderDpi(ReadPosition(_dpiSlider), _dpiUnit);
        // Stored before the editor is written, because that write reports to cb_dpiChanged, which
        // sets _dpi again after applying the pixel limits. Storing it afterwards could undo that
        // limit.
        _dpi = resolution.dpi;
        ShowFloat(_DpiEdt, resolution.shown, 1);
        break;
    }
    default:
        break;
    }
}

void ZelMMediaCaptureSizeDialog::cb_OK(ZelCommand*, ZelNotification*, void*) {
    // Each output is optional and is skipped when its pointer is null. The resolution is returned
    // per inch, whatever unit is shown.
    if (_oNbXPixel)
        *_oNbXPixel = _nbXPixel;
    if (_oNbYPixel)
        *_oNbYPixel = _nbYPixel;
    if (_oDpi)
        *_oDpi = _dpi;
    // The percentage is read from the slider, which ShowPercent places at the exact value, and is
    // then cut to an integer.
    if (_ioPercent)
        *_ioPercent = Truncate(ReadPosition(_percentSlider));
    RequestDelayedDestruction();
}

// Also bound to closing the window. The outputs receive the values passed to the constructor,
// including a resolution outside the dialog's own bounds. The percentage needs no restoring, since
// cb_OK is the one place that writes it.
void ZelMMediaCaptureSizeDialog::cb_CANCEL(ZelCommand*, ZelNotification*, void*) {
    if (_oDpi)
        *_oDpi = _dpiInit;
    if (_oNbXPixel)
        *_oNbXPixel = _nbXPixelInit;
    if (_oNbYPixel)
        *_oNbYPixel = _nbYPixelInit;
    // Requested last, after the outputs are written, and as a delayed destruction because the
    // dialog's own handler is still running.
    RequestDelayedDestruction();
}

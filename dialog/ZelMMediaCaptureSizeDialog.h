// The capture size dialog: the user sets the size of a capture in pixels, as a percentage of a
// reference size, or as a physical size in centimetres or inches at a resolution per inch or per
// centimetre, with the aspect ratio locked.
//
// The constructor builds the window "PixelOption" with its controls and bindings but does not
// show it. At OK the chosen width, height and resolution (per inch) go into the caller's
// variables, and the percentage too when a percentage variable was given; at Cancel or at the
// window's close the values passed to the constructor go back. Either way the dialog then asks
// for its delayed destruction, so it must be created with new and not touched after it closed.
// The result variables must stay valid until then; a null result pointer is skipped.
//
// A resolution not above 0, a percentage below 1, a reference size below 1 pixel and a pixel
// limit below 1 are taken as those smallest values, so that no size becomes infinite.
#ifndef ZELMMEDIACAPTURESIZEDIALOG_H
#define ZELMMEDIACAPTURESIZEDIALOG_H

#include "ZelMMediaCaptureExport.h"
#include "host/ZelDlgDialog.h"

class ZelCommand;
class ZelDialog;
class ZelDlgCombo;
class ZelDlgEditor;
class ZelDlgSlider;
class ZelNotification;

class ZEL_MMEDIA_EXPORT ZelMMediaCaptureSizeDialog : public ZelDlgDialog {
public:
    // Builds the window under iParent, not yet shown.
    // - iNbXPixel x iNbYPixel: the current size in pixels, shown first.
    // - iDpi: the current resolution in pixels per inch; the dialog offers 91.37 to 1000.
    // - oNbXPixel, oNbYPixel, oDpi: the caller's variables for the chosen width, height (pixels)
    //   and resolution (per inch), written once, when the dialog closes.
    // - iMaxPixel: the most pixels the longer side may have; the shorter side's limit follows
    //   from the reference size's aspect ratio.
    // - ioPercent: null, or the percentage of the reference size that the current size is
    //   (the reference size, 100 %, is the current size x 100 / percentage, and also the
    //   smallest size offered; without it the current size is the reference); at OK it receives
    //   the chosen percentage, at Cancel it is left.
    // Widths and heights keep the reference size's aspect ratio; the lengths shown are the
    // pixels at the resolution, in centimetres or inches as the user picks.
    ZelMMediaCaptureSizeDialog(ZelDialog* iParent, int iNbXPixel, int iNbYPixel, float iDpi,
                               int* oNbXPixel, int* oNbYPixel, float* oDpi, int iMaxPixel,
                               int* ioPercent);
    virtual ~ZelMMediaCaptureSizeDialog();

    // "ZelMMediaCaptureSizeDialog" for levels of 0 and less, then the base's chain.
    virtual const char* GetResourceFilename(int iLevel) const override;

private:
    struct Containers;

    void cb_nbXPixelChanged(ZelCommand* iSource, ZelNotification* iNotification, void* iData);
    void cb_nbYPixelChanged(ZelCommand* iSource, ZelNotification* iNotification, void* iData);
    void cb_nbPercentChanged(ZelCommand* iSource, ZelNotification* iNotification, void* iData);
    void cb_widthChanged(ZelCommand* iSource, ZelNotification* iNotification, void* iData);
    void cb_heightChanged(ZelCommand* iSource, ZelNotification* iNotification, void* iData);
    void cb_dpiChanged(ZelCommand* iSource, ZelNotification* iNotification, void* iData);
    void cb_lengthUnitChanged(ZelCommand* iSource, ZelNotification* iNotification, void* iData);
    void cb_dpiUnitChanged(ZelCommand* iSource, ZelNotification* iNotification, void* iData);
    void cb_sliderModified(ZelCommand* iSource, ZelNotification* iNotification, void* iData);
    void cb_OK(ZelCommand* iSource, ZelNotification* iNotification, void* iData);
    void cb_CANCEL(ZelCommand* iSource, ZelNotification* iNotification, void* iData);

    // Construction steps.
    void SetInitialState(int iNbXPixel, int iNbYPixel, float iDpi, int* oNbXPixel, int* oNbYPixel,
                         float* oDpi, int* ioPercent);
    void CreateControls(Containers& containers);
    void ShowInitialState(int iMaxPixel);
    void LayOut(const Containers& containers);
    void BindHandlers();

    // Steps shared by the handlers.
    void ShowPixelsAsLengths();                             // pixels as lengths
    void SetLengthSliderRanges(float& oWMax, float& oHMax); // length slider ranges
    void ShowPercent();                                     // percentage display
    void ShowLengthsAsPixels();                             // lengths to pixels
    void ShowEnteredLengths();                              // display after a width or height entry
    void ShowEnteredPixels(); // display after a pixel or percent entry

    ZelDlgEditor* _WidthEdt;
    ZelDlgEditor* _HeightEdt;
    ZelDlgEditor* _DpiEdt;
    ZelDlgEditor* _XpixelEdt;
    ZelDlgEditor* _YpixelEdt;
    ZelDlgEditor* _percentEdt;
    ZelDlgCombo* _LengthUnit;
    ZelDlgCombo* _DpiUnit;
    ZelDlgSlider* _XpixelSlider;
    ZelDlgSlider* _YpixelSlider;
    ZelDlgSlider* _percentSlider;
    ZelDlgSlider* _widthSlider;
    ZelDlgSlider* _heightSlider;
    ZelDlgSlider* _dpiSlider;
    float _dpi;
    float _widthCm;
    float _heightCm;
    int _nbXPixel;
    int _nbYPixel;
    int* _oNbXPixel;
    int* _oNbYPixel;
    float* _oDpi;
    int _dpiUnit;
    int _cmUnit;
    int _nbXPixelRef;
    int _nbYPixelRef;
    float _dpiMin;
    int _nbXPixelInit;
    int _nbYPixelInit;
    float _dpiInit;
    int _nbXPixelMax;
    int _nbYPixelMax;
    int* _ioPercent;
};

#endif

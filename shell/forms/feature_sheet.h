// The Feature Properties sheet of one feature of a shapefile layer: the
// pages of the layer's custom form, then Attributes, Symbology and
// Geography. Modal, it edits copies of the shape and the attribute record
// and writes both back on OK (a feature edited, mode 2, or just captured,
// mode 3). Modeless, it is the one read-only sheet of the program that the
// map view re-targets to the feature the user identifies (mode 1). While a
// GPS position is averaged for a new point, the sheet follows the averaging
// and shows its progress in its title.
#pragma once

#include <memory>
#include <vector>

#include "core/double_rect.h"
#include "formats/shape/shape_file.h"
#include "map/services/main_window.h"
#include "shell/forms/feature_pages.h"
#include "shell/forms/form_sheet.h"

class CLayer;
class CMapView;
class CShapeLayer;

// To the modeless sheet: show a record. wParam the page index to show (-1
// the active one), lParam the 0-based record.
inline constexpr UINT WM_FEATURESHEET_SHOWRECORD = 0x8001;

// The shapefile and record the sheet works on; made before the form sheet,
// which binds the form to the record at its construction.
struct FeatureSheetData {
    explicit FeatureSheetData(CShapeLayer* layer);

    CShapeLayer* m_layer;
    CShapeFile m_file;  // attached to the layer's handle, not owning it
    FormRecordSource m_recordSource;
};

class CFeatureSheet : private FeatureSheetData, public CFormPropertySheet {
public:
    static constexpr const char* kRuntimeClassName = "CFeatureSheet";

    // The layer must have a shapefile (CFeatureSheets checks). `mode`:
    // kFeatureSheetIdentify (read-only), kFeatureSheetEdit or
    // kFeatureSheetNew; `view` is the map view the sheet marks its feature
    // on and takes vertices and averaged fixes from (null: none).
    CFeatureSheet(CShapeLayer* layer, int record, int mode, CMapView* view, HWND parent);
    ~CFeatureSheet() override;

    // Reads the record's shape and attributes into the sheet's buffers;
    // false when either could not be read.
    bool SetRecord(int record);
    int GetRecord() const { return m_record; }
    CShapeLayer* GetLayer() const { return m_layer; }
    ShapeRecord* GetShape() const { return m_file.GetBuffer(); }
    int GetShapeType() const;
    uint8_t* GetRecordBuffer() const { return m_recordSource.record; }
    DbfHandle GetTable() const {
        return m_recordSource.table ? m_recordSource.table->Table() : nullptr;
    }
    bool IsAveraging() const { return m_averaging; }
    const WString& GetTitle() const { return m_title; }
    CMapView* GetView() const { return m_view; }

    // The sheet becomes the view's averaging window and, unless it already
    // follows one, starts the receiver's averaging.
    void StartAveraging();
    // Vertex 0 of the shape, and its Z and M where the type has them.
    bool GetPointVertex(double& x, double& y, double& z, double& m) const;
    void SetPointVertex(double x, double y, double z, double m);

    CFeatureAttributesPage m_attributesPage;
    CShapeSymbologyPage m_symbologyPage;
    CFeatureGeographyPage m_geographyPage;
    CFeaturePointPage m_pointPage;

    void PreCreateSheet(DialogTemplate& tmpl) override;
    bool OnInitDialog() override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // Sheets constructed since the last reset (tests).
    static int ConstructionCount();

private:
    friend class CFeatureSheets;
    // Runs the sheet modally; true when OK wrote the shape and the record.
    bool RunModal();
    // Makes the modeless window; false when it could not be made.
    bool CreateModeless(HWND parent);
    void InvalidateView() const;
    void OnShowRecord(int page, int record);
    void OnAveragedFix();
    void StopAveraging();
    // Writes the shape and the record back; on failure tells the user the
    // engine's text, puts back what was written and answers false.
    [[nodiscard]] bool WriteBack();

    CMapView* m_view;
    WString m_title;
    int m_record = -1;
    bool m_averaging = false;
    bool m_listening = false;  // the view's averaging window is this sheet
    std::vector<uint8_t> m_originalShape;
};

// The Feature Properties sheets over one map view: the modal sheets that
// edit a feature, and the one modeless sheet that shows the feature the
// user identifies, made and deleted here only.
class CFeatureSheets {
public:
    CFeatureSheets() = default;
    ~CFeatureSheets();
    CFeatureSheets(const CFeatureSheets&) = delete;
    CFeatureSheets& operator=(const CFeatureSheets&) = delete;

    // The view later sheets work over (null: none). The modeless sheet of
    // another view is closed.
    void SetMapView(CMapView* view);

    // Opens the sheet of a 0-based record. kFeatureSheetIdentify re-targets
    // the modeless sheet (made on first use, remade for another layer) and
    // answers false; the other modes run a modal sheet and answer true only
    // when it ended with OK and both the shape and the record were written.
    // Layers without a shapefile get no sheet (false).
    bool Show(CLayer* layer, int record, int mode);

    // The modeless sheet; null while there is none.
    CFeatureSheet* GetModeless() const { return m_modeless.get(); }
    // It exists and its window is visible.
    bool IsWindowShown() const;
    // ... and it shows a record.
    bool IsOpen() const;
    // The X/Y bounds of its shape; false when there is no modeless sheet.
    bool GetShape(CDoubleRect& bounds) const;
    // Draws its shape highlighted (the preferences' highlight pen): a point
    // as a circle of the highlight width around it, other shapes as the
    // engine draws them. Nothing when the sheet is absent or hidden.
    void DrawShape(HDC dc) const;
    // Destroys its window and the sheet.
    void Close();
    // Closes it when it shows a feature of the layer (the layer is going).
    void ForgetLayer(const CLayer* layer);

private:
    std::unique_ptr<CFeatureSheet> m_modeless;
    CMapView* m_view = nullptr;
};

// Forgets the construction count (tests).
void ResetFeatureSheetCountForTests();

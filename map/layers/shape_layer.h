// The layer of one shapefile (.shp, .shx, .dbf): the only layer that can be
// edited. It holds the shapefile object (the engine's files), reads its
// layer file (.znl: name, locale, scripts, forms, symbology, labels,
// hyperlink, bookmarks), uses the spatial index (.sbn/.sbx) when there is
// one, answers the record interface, switches the files between read-only
// and writable for editing, appends captured shapes, packs and re-indexes
// when editing ends, and draws its features with symbols and labels
// (shape_layer_draw.cpp).
//
// Every side file is named by changing the extension and found through the
// device file system, so upper-case datasets find their companions.
#pragma once

#include <functional>
#include <memory>

#include "core/sketch_vertex.h"
#include "formats/shape/shape_file.h"
#include "map/layers/feature_layer.h"
#include "map/layers/feature_writer.h"
#include "map/symbology/renderer.h"

class CSpatialIndex;
class IPackUi;

// The forms of a layer file (edit, identify and other forms). The forms
// subsystem installs the real ones; without it a layer keeps no forms.
class ILayerForms {
public:
    virtual ~ILayerForms() = default;
    // The FORMS element read with the layer's locale (its SCRIPT children run).
    virtual bool ReadForms(const CXmlNode* forms, DWORD localeId) = 0;
    // edit: the edit form, else the identify form; each falls back to the
    // other. Null when there is none.
    virtual void* GetForm(bool edit) = 0;
};
using LayerFormsFactory = std::unique_ptr<ILayerForms> (*)(IScriptHost* host);
void SetLayerFormsFactory(LayerFormsFactory factory);
// The installed factory, null while there is none.
LayerFormsFactory GetLayerFormsFactory();

class CShapeLayer : public CFeatureLayer {
public:
    CShapeLayer();
    ~CShapeLayer() override;

    // ---- CLayer ----
    // A .prj that says geographic over data outside -180..180 / -90..90 is
    // wrong (desktop tools write such files): the layer then has no system,
    // and the user is told once.
    CCoordSys* GetCoordSys() override;
    ShpHandle GetShapeFile() override { return GetHandle(); }
    DbfHandle GetTable() override { return m_file.GetTable().Table(); }
    bool CanEdit() override;
    // Refused for a damaged shapefile (GetEditModeRefusal says why).
    bool SetEditMode(bool on) override;
    bool IsOpenForEdit() override;
    void GetExtent(CDoubleRect& extent) override;
    void GetInfoText(WString& text) override;
    void WriteXml(CConfigXmlFile& writer) override;
    void ReadXml(const CXmlNode* layerElement) override;
    bool OpenDataset(const WString& path) override;
    void CloseDataset() override;
    void OnViewChanged() override;
    bool Draw(HDC target, HDC second, double mapScale) override;

    // ---- CFeatureLayer ----
    int GetFieldCount() override;
    WString GetFieldName(int field) override;
    int GetFieldDecimals(int field) override;
    int GetFieldWidth(int field) override;
    WChar GetFieldType(int field) override;
    int GetFieldText(int field, WString& text, const void* record = nullptr) override;
    double GetFieldNumber(int field, const void* record = nullptr) override;
    bool GetFieldLogical(int field, const void* record = nullptr) override;
    bool GetFieldDate(int field, int& year, int& month, int& day,
                      const void* record = nullptr) override;
    bool GetFeatureExtent(int record, CDoubleRect& extent) override;
    bool ReadRecord(int record, void* buffer = nullptr) override;
    [[nodiscard]] bool WriteRecord(int record, const void* buffer = nullptr) override;
    bool IsNullFeature(int record) override;
    int FindNext(int record, const CDoubleRect* extent) override;
    int HitTest(const DoublePoint& point, double* distance, double tolerance,
                const CDoubleRect& searchExtent) override;
    void DrawFeatureSymbol(int record, HDC dc, const RECT& rect) override;

    // ---- own ----
    // The shapefile the layer reads and edits (null when closed).
    ShpHandle GetHandle() const { return m_file.GetHandle(); }
    CShapeFile& GetFile() { return m_file; }
    // Why SetEditMode(true) failed, for the user (empty: no reason known).
    WString GetEditModeRefusal();
    // False when there is no layer file or it cannot be used; a file that
    // exists but does not parse, or whose root is not Zarnip, is reported.
    bool ReadLayerFile(const WString& datasetPath);
    // The writer of the layer's files: every change to its features and
    // rows goes through it.
    CFeatureWriter& Writer();
    // Captured features appended through the writer: the new record's
    // index, or -1 when the file refused or could not write it, which the
    // user is told with the reason.
    int AppendShape(ShapeRecord* record);
    int AddPoint(const SketchVertex& vertex);
    int AddSegment(const DoublePoint& a, const DoublePoint& b);
    int AddRectangle(const CDoubleRect& rect);
    int AddEllipse(const CDoubleRect& rect, int pointsPerQuarter);
    int AddShapeFromPoints(int count, const SketchVertex* vertices, bool closed);
    void* GetForm(bool edit);
    bool OpenSpatialIndex();
    void CloseSpatialIndex();
    bool HasSpatialIndex() const;
    bool DeleteSpatialIndex();
    bool BuildSpatialIndex();
    [[nodiscard]] bool Pack(bool force);
    // The renderer class of a 0-based record (class 0 when none matches).
    CSymbol* ClassForRecord(int record);

    // Packing asks the user through this; the platform's boxes by default.
    void SetPackUi(IPackUi* ui) { m_packUi = ui; }
    // Called before edit mode ends or a pack renumbers the records, while the
    // files are still writable: a cursor over them writes what it holds and
    // lets go (empty: none).
    void SetBeforeRecordsChange(std::function<void()> hook) {
        m_beforeRecordsChange = std::move(hook);
    }

    // The class renderer of the layer file, and the fields it and the labels
    // read (-1: none).
    CRenderer& Renderer() { return m_renderer; }
    const CRenderer& Renderer() const { return m_renderer; }
    int RendererField() const { return m_rendererField; }
    int SymbolRotationField() const { return m_symbolRotationField; }
    int LabelRotationField() const { return m_labelRotationField; }
    // Whether the shape type can be edited (set at open; a caller may widen it).
    void SetCanEdit(bool can) { m_canEdit = can; }
    // Whether ending edit mode packs the files (the preference, then the layer file).
    bool Autopack() const { return m_autopack; }
    void SetAutopack(bool on) { m_autopack = on; }
    // The open spatial index (null when there is none) and the layer's forms.
    CSpatialIndex* GetSpatialIndex() const { return HasSpatialIndex() ? m_index.get() : nullptr; }
    ILayerForms* GetForms() const { return m_forms.get(); }
    void SetForms(std::unique_ptr<ILayerForms> forms) { m_forms = std::move(forms); }

private:
    // One draw's state and its feature callbacks (shape_layer_draw.cpp).
    friend class CShapeLayerDrawing;

    void StartLayerScripts(const CXmlNode* root, const CXmlNode* layer);
    void LookUpRendererFields();
    int Appended(int index);
    void ReadLabels(const CXmlNode* layer);

    CShapeFile m_file;
    CFeatureWriter m_writer;
    IPackUi* m_packUi = nullptr;
    bool m_canEdit = false;
    CRenderer m_renderer;
    int32_t m_rendererField = -1;
    int32_t m_symbolRotationField = -1;
    int32_t m_labelRotationField = -1;
    std::unique_ptr<ILayerForms> m_forms;
    // FindNext
    int m_searchCursor = 0;
    int m_searchCount = 0;
    std::unique_ptr<CSpatialIndex> m_index;
    bool m_hadIndex = false;
    bool m_autopack = true;
    std::function<void()> m_beforeRecordsChange;
    bool m_toldCoordSysMismatch = false;
};

// What is wrong with a damaged shapefile, for the user (empty when sound).
WString ShapefileDamageText(ShpHandle h);
// Why the last write of the writer over the shapefile failed, for the user.
WString ShapefileWriteFailureText(ShpHandle h, const CFeatureWriter& writer);

// The nearest segment of a part to a device point whose perpendicular foot
// lies on it: its index (-1 when none) and the foot. Zero-length segments
// have no direction and are passed over.
int NearestSegment(POINT c, const POINT* points, int count, POINT* foot);

// Where a line part's label goes on a surface of width x height: along the
// segment nearest the centre of the part's visible box, centred on the foot
// point, turned so that it reads upright (angle in tenths of a degree; the
// point is where the text starts). False when the part gets no label.
struct LineLabelPlace {
    int angle = 0;
    POINT foot{};
    POINT start{};
};
bool PlaceLineLabel(const POINT* points, int count, int width, int height, int textWidth,
                    LineLabelPlace* out);
// The start that centres a text of that width on the foot at that angle.
POINT CentreLineLabel(POINT foot, int angle, int textWidth);

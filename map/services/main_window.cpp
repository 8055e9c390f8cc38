/*
 * Keeps the process-wide main-window and shell pointers, and supplies a fallback shell that finds
 * no extensions and opens no sheets or menus but opens files and addresses through the platform
 * helpers. Also maps dBASE field types to list-view images.
 */
#include "map/services/main_window.h"

#include "core/shell_helpers.h"
#include "platform/win/commctrl.h"

namespace {

IMainWindow* g_mainWindow = nullptr;
IShellServices* g_shell = nullptr;

// Each sheet, browse and identify call reports nothing happened, so callers behave as if the user
// cancelled.
class CDefaultShell final : public IShellServices {
public:
    const LayerExtensionInfo* FindLayerExtension(WStringView) override { return nullptr; }
    bool ShowFeatureSheet(CLayer*, int, int) override { return false; }
    bool IsFeatureSheetOpen() override { return false; }
    void CloseFeatureSheet() override {}
    void IdentifyFeature(CLayer*, int) override {}
    bool BrowseField(HWND, CFeatureLayer*&, int&) override { return false; }
    HMENU LoadImageMenu(UINT) override { return nullptr; }
    int ShellExecuteFile(HWND parent, const WChar* path) override {
        return ::ShellExecuteFile(parent, path);
    }
    int OpenUrlShortcut(HWND parent, const WChar* url, const WChar* fileName) override {
        return ::OpenUrlShortcut(parent, url, fileName);
    }
};

}  // namespace

IMainWindow* GetMainWindowServices() {
    return g_mainWindow;
}
void SetMainWindowServices(IMainWindow* mainWindow) {
    g_mainWindow = mainWindow;
}

IShellServices* GetDefaultShellServices() {
    static CDefaultShell fallback;
    return &fallback;
}

// Unlike the main window pointer, which may be null, this one never is.
IShellServices* GetShellServices() {
    return g_shell ? g_shell : GetDefaultShellServices();
}
void SetShellServices(IShellServices* shell) {
    g_shell = shell;
}

int FieldTypeToColumnFormat(WChar type) {
    return kFieldTypeImages.OfField(type);
}

void SetFieldTypeImage(HWND list, int item, WChar type) {
    int image = FieldTypeToColumnFormat(type);
    LVITEM lv;
    lv.mask = LVIF_IMAGE;
    lv.iItem = item;
    // Example: type 'C' gives image 0, while 'X' gives -1 and becomes I_IMAGENONE, so that item
    // shows no picture.
    lv.iImage = image < 0 ? I_IMAGENONE : image;
    SendMessage(list, LVM_SETITEM, 0, reinterpret_cast<LPARAM>(&lv));
}

// The program: the application object on the Qt display. A second start
// while the program runs brings the running one to the front and ends.
//
//   zarnip [--no-splash] [MAP]
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "app/test_hooks.h"
#include "core/language_module.h"
#include "gps/aux_port.h"
#include "gps/gps.h"
#include "map/layers/map_doc.h"
#include "platform/gdi/gdi.h"
#include "platform/qt/display.h"
#include "platform/res/resource.h"
#include "platform/sys/device.h"
#include "platform/sys/heap_pages.h"
#include "platform/text/text.h"
#include "platform/win/extra_controls.h"
#include "platform/win/msgbox.h"
#include "script/app/app_scripting.h"
#include "script/map/script_map_site.h"
#include "script/script_services.h"
#include "shell/app/map_app.h"
#include "shell/extensions/extensions.h"
#include "shell/forms/forms.h"
#include "shell/options/port_records.h"

namespace {

// Other programs write to the ports through these.
class CGpsPortWriter : public IPortWriter {
public:
    explicit CGpsPortWriter(CGps& gps) : m_gps(gps) {}
    bool IsOpen() override { return m_gps.IsGpsActive(); }
    bool Write(const uint8_t* data, size_t size) override {
        return m_gps.SerialPort().Write(data, static_cast<int>(size));
    }

private:
    CGps& m_gps;
};

class CAuxPortWriter : public IPortWriter {
public:
    explicit CAuxPortWriter(CAuxPort& aux) : m_aux(aux) {}
    bool IsOpen() override { return m_aux.IsOpen(); }
    bool Write(const uint8_t* data, size_t size) override {
        return m_aux.Port().Write(data, static_cast<int>(size));
    }

private:
    CAuxPort& m_aux;
};

// The shell's extra controls, as the program offers them: the tooltip
// button and text, the capitalising edit and the soft input panel window.
BOOL InitProgramExtraControls() {
    win::RegisterExtraControls();
    WNDCLASS wc;
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = u"SIPPREF";
    RegisterClass(wc);
    return 1;
}

// A second start whose request the running program did not take (it hung
// up, or ended meanwhile): the file named was not opened.
void ReportNoHandOver(const CMapApp& app) {
    const CCommandLineInfoExt& info = app.GetCommandLineInfo();
    const WString text =
        info.m_shellCommand == CCommandLineInfoExt::FileOpen
            ? u"The running Zarnip did not take " + info.m_fileName + u": it was not opened."
            : u"The running Zarnip did not answer.";
    std::fprintf(stderr, "zarnip: %s\n", text::ToUtf8(text).c_str());
    MessageBox(nullptr, text.c_str(), u"Zarnip", MB_OK | MB_ICONWARNING);
}

}  // namespace

int main(int argc, char** argv) {
    // What the start allocates on this thread (the display's backing
    // picture, the map's features, the windows' objects) lands in large
    // pages.
    sys::PutHeapInLargePages(size_t(4) << 20);
    // The font configuration is read, and the stock face opened, while the
    // display starts and the windows are made, rather than when the first
    // text is measured: it is the longest of the start's loads and the
    // frame's first text waits for it, so it has a thread of its own as soon
    // as the heap is laid out. The program's resource image is indexed and
    // the converter of the ANSI code page (the tables' usual one) loaded on
    // another, before the first resource is asked for and the first table
    // opened.
    std::jthread fontLoading([] { gdi::LoadFontLibrary(); });
    std::jthread startupLoading([] {
        res::GetProgramModule();
        text::IsCodePageSupported(text::kAnsiCodePage);
    });
    std::string error;
    std::unique_ptr<znqt::Display> display = znqt::Display::Start(argc, argv, &error);
    if (!display) {
        std::fprintf(stderr, "zarnip: %s\n", error.c_str());
        return 1;
    }
    res::SetResourceHandle(res::GetProgramModule());
    sys::OfferOptionalFunction("aygshell.dll", "SHInitExtraControls",
                               reinterpret_cast<void*>(&InitProgramExtraControls));
    // The script hosts, events and handler binding.
    CScriptServices scripting;
    SetScriptServices(&scripting);
    // Layer files' forms are read by the forms subsystem.
    SetLayerFormsFactory(&CreateLayerForms);

    // Extension layers come from the module that accepts their dataset.
    RegisterExtensionLayerClass();

    int code = 0;
    {
        // The extension modules outlive the application, the receiver and
        // the auxiliary port; they are freed when this block ends.
        CExtensions extensions;
        SetGpsExtensions(&extensions);
        // The application's own forms (the configuration's FORMS).
        CForms globalForms;
        // The program's own objects, in their order: the application, the
        // GPS receiver, the auxiliary port, the language module.
        CMapApp app;
        CGps gps;
        gps.SetPortSettings(&GetGpsPortSettings());
        SetGps(&gps);
        CAuxPort aux;
        CAuxPort::SetAux(&aux);
        // The application-level script objects, the applets and the Script
        // window; they go before the port and the receiver they use.
        CAppScripting appScripting(&gps, &aux);
        appScripting.SetGlobalForms(&globalForms);
        appScripting.SetExtensions(&extensions);
        app.m_scripting = &appScripting;
        GetLanguageModule();
        app.m_extensions = &extensions;
        extensions.SetLayerListSource([&app]() -> CLayerList* {
            CMapDoc* doc = app.GetMapDocument();
            return doc ? &doc->GetLayers() : nullptr;
        });

        CGpsPortWriter gpsWriter(gps);
        CAuxPortWriter auxWriter(aux);
        app.m_gpsPort = &gpsWriter;
        app.m_auxPort = &auxWriter;
        app.m_forms = &globalForms;
        scripting.SetAppScripting(app.m_scripting);
        // What the auxiliary port received reaches its script object or the
        // extension that claimed it.
        app.m_auxNotifier = &aux.Port();
        app.m_onAuxData = [&aux](WPARAM) {
            int length = 0;
            const uint8_t* data = aux.Port().AcceptedData(&length);
            aux.OnReceive(data, length);
        };
        app.SetCommandLine(argc, argv);
        app.UseProgramDocTemplate();
        // The program's map view, as it is made and as it goes, is handed to
        // the script objects' map site (the shell services take it from the
        // application).
        app.m_onViewHandedOver = [](CMapView* view) { SetProgramMapView(view); };
        apptest::InstallBoxHook(*display);
        apptest::InstallDiskFullHook();
        if (!app.InitInstance()) {
            // A second instance that handed its request over ends quietly;
            // one whose request the running program did not take says so.
            // Anything else made no window.
            const CSingleInstance& instance = app.GetSingleInstance();
            code = instance.HoldsLock() || !instance.HandedOver() ? 1 : 0;
            if (!instance.HoldsLock() && !instance.HandedOver()) ReportNoHandOver(app);
            app.ExitInstance();
        } else {
            win::FrameWnd* frame = app.GetMainFrame();
            // The auxiliary port tells the main window what it received.
            CAuxPort::SetMainWindow(frame->GetSafeHwnd());
            HWND view = frame->GetActiveView() ? frame->GetActiveView()->GetSafeHwnd() : nullptr;
            bool hooksOk = apptest::RunAfterFirstPaint(*display, frame->GetSafeHwnd(), view);
            code = app.Run();
            if (!hooksOk) code = 1;
        }
        app.m_scripting = nullptr;
        scripting.SetAppScripting(nullptr);
        gps.Close();
        aux.Close();
        CAuxPort::SetAux(nullptr);
        SetGps(nullptr);
        SetGpsExtensions(nullptr);
        extensions.SetLayerListSource(nullptr);
    }
    SetLayerFormsFactory(nullptr);
    SetScriptServices(nullptr);
    return code;
}

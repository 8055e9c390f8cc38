/*
 * Supplies the defaults used while scripting is off: a dispatch object that answers no names or
 * members, and an IScriptServices whose events do nothing and whose hosts and attribute queries
 * are null or false. GetScriptServices returns the object SetScriptServices installed, else a
 * function-local static scripting-off instance.
 */
#include "map/services/script_events.h"

#include "core/xml_node.h"
#include "platform/com/variant.h"

namespace {

class CPlainScriptObject final : public UntypedDispatch {
public:
    HRESULT GetIDsOfNames(REFIID, const OLECHAR* const*, uint32_t count, LCID,
                          DISPID* ids) override {
        // Every requested id is set to DISPID_UNKNOWN before failing; a null ids array is skipped.
        for (uint32_t i = 0; ids && i < count; ++i) ids[i] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID, REFIID, LCID, uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                   uint32_t*) override {
        return DISP_E_MEMBERNOTFOUND;
    }

protected:
    bool Answers(REFIID iid) const override { return iid == IID_IDispatch; }
};

class CScriptingOff final : public IScriptServices {
public:
    void FireScriptEvent(IDispatch*, int, bool, int) override {}
    IDispatch* CreateLayerObject(CLayer*) override { return CreatePlainScriptObject(); }
    std::unique_ptr<IScriptHost> CreateScriptHost() override { return nullptr; }
    bool HasEventAttributes(const CXmlNode*, const WChar*) override { return false; }
    bool GetScriptLanguage(const CXmlNode*, WString&) override { return false; }
};

IScriptServices* g_services = nullptr;

}  // namespace

IDispatch* CreatePlainScriptObject() {
    return new CPlainScriptObject();
}

IScriptServices* GetScriptServices() {
    static CScriptingOff off;
    // Installing null switches scripting back off.
    return g_services ? g_services : &off;
}

void SetScriptServices(IScriptServices* services) {
    g_services = services;
}

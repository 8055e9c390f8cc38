// The type library: its index, the registry of coclasses, the event
// interfaces and one member number per name.
#include "script/type_library.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>

#include "script/app/script_applet.h"
#include "script/app/script_applets.h"
#include "script/app/script_application.h"
#include "script/app/script_aux.h"
#include "script/app/script_common_dialog.h"
#include "script/app/script_extension.h"
#include "script/app/script_extensions.h"
#include "script/app/script_file.h"
#include "script/app/script_inet.h"
#include "script/app/script_ombrix.h"
#include "script/app/script_status_bar.h"
#include "script/app/script_system.h"
#include "script/app/script_timer.h"
#include "script/app/script_tool_bar.h"
#include "script/app/script_tool_bars.h"
#include "script/app/script_tool_item_object.h"
#include "script/data/script_coord_sys.h"
#include "script/data/script_field.h"
#include "script/data/script_fields.h"
#include "script/data/script_parts.h"
#include "script/data/script_point.h"
#include "script/data/script_points.h"
#include "script/data/script_polygon.h"
#include "script/data/script_polyline.h"
#include "script/data/script_recordset.h"
#include "script/data/script_rect.h"
#include "script/forms/script_control.h"
#include "script/forms/script_controls.h"
#include "script/forms/script_form.h"
#include "script/forms/script_forms.h"
#include "script/forms/script_page.h"
#include "script/forms/script_pages.h"
#include "script/map/script_gps.h"
#include "script/map/script_layer.h"
#include "script/map/script_layers.h"
#include "script/map/script_map.h"
#include "script/map/script_navigation.h"
#include "script/member_ids.h"
#include "script/script_event.h"

namespace {

// The library's header attributes come first: its GUID is program GUID 1 with version 0.0, and the
// index below lists the types in the library's own order.
TEST(TypeLibrary, Index) {
    const auto& a = ScriptHostLibAttributes();
    EXPECT_EQ(a.guid, MakeProgramGuid(1));
    EXPECT_EQ(a.majorVersion, 0);
    EXPECT_EQ(a.minorVersion, 0);
    EXPECT_EQ(a.lcid, 0x409u);
    EXPECT_EQ(WString(a.help), u"Zarnip Scripting Host");

    const auto& index = ScriptHostLibIndex();
    // The 91 entries are 38 interfaces, 14 event interfaces and 38 coclasses (90 in all), plus the
    // single enumeration that closes the index.
    ASSERT_EQ(index.size(), 91u);
    std::set<uint32_t> firsts;
    std::set<WString> names;
    int interfaces = 0, events = 0, coclasses = 0;
    for (const ScriptTypeEntry& e : index) {
        // Both the first number and the name must be unique across the index, because lookups by
        // either one must land on exactly one entry.
        EXPECT_TRUE(firsts.insert(e.first).second) << e.first;
        EXPECT_TRUE(names.insert(e.name).second) << text::ToUtf8(e.name);
        // No entry may use 0x405, so the lookup of program GUID 0x405 in RegisteredClasses has no
        // type to find and must fail.
        EXPECT_NE(e.first, 0x405u);
        if (e.kind == ScriptTypeKind::Interface) ++interfaces;
        if (e.kind == ScriptTypeKind::EventInterface) ++events;
        if (e.kind == ScriptTypeKind::Coclass) ++coclasses;
    }
    EXPECT_EQ(interfaces, 38);
    EXPECT_EQ(events, 14);
    EXPECT_EQ(coclasses, 38);
    // A few by their place in the library's own order.
    EXPECT_EQ(WString(index[0].name), u"IApplication");
    EXPECT_EQ(WString(index[2].help), u"Application Class");
    EXPECT_EQ(index[6].first, 0xDu);  // IField follows Map
    EXPECT_EQ(WString(index[89].name), u"Event");
    EXPECT_EQ(index[90].first, 0xE0000001u);
    EXPECT_EQ(index[90].kind, ScriptTypeKind::Enumeration);

    // The shape constants keep a fixed order whose values skip numbers, so each one is checked
    // against its position rather than assumed to count up.
    const auto& shapes = ShapeTypeConstants();
    ASSERT_EQ(shapes.size(), 14u);
    const int32_t values[] = {0, 1, 3, 5, 8, 11, 13, 15, 18, 21, 23, 25, 28, 31};
    for (size_t i = 0; i < shapes.size(); ++i) EXPECT_EQ(shapes[i].value, values[i]);
    EXPECT_EQ(WString(shapes[13].name), u"shapeMultipatch");
}

// Every event interface of the index is declared from the event table; an
// event's DISPID is its id and its name the table's (as the library spells
// it).
TEST(TypeLibrary, EventInterfaces) {
    std::set<DISPID> declared;
    int count = 0;
    // Only event interfaces are walked; each must be declared in the event table under the same
    // name the index gives it.
    for (const ScriptTypeEntry& e : ScriptHostLibIndex()) {
        if (e.kind != ScriptTypeKind::EventInterface) continue;
        ++count;
        const InterfaceDesc* d = ScriptEventInterface(e.first);
        ASSERT_NE(d, nullptr) << text::ToUtf8(e.name);
        EXPECT_EQ(d->name, e.name);
        // Event interfaces must not carry the dual flag, so they are reachable only by dispatch.
        EXPECT_EQ(d->flags & TYPEFLAG_FDUAL, 0u);
        for (const MemberDesc& m : d->members) {
            // Each member must round-trip: its DISPID resolves to a name, and that name resolves
            // back to the same DISPID.
            ASSERT_NE(EventNameFromId(m.dispid), nullptr);
            EXPECT_EQ(EventIdFromName(m.name), m.dispid) << text::ToUtf8(m.name);
            // Events are declared without parameters.
            EXPECT_TRUE(m.params.empty());
            declared.insert(m.dispid);
        }
    }
    EXPECT_EQ(count, 14);
    // The set counts an event shared by several interfaces once, so 39 distinct ids across the 14
    // interfaces means no event id is left undeclared.
    EXPECT_EQ(declared.size(), 39u) << "every event is declared somewhere";
    EXPECT_EQ(ScriptEventInterface(kLibIApplicationEvents)->members[0].name, u"OnStartup");
    // An event interface may be declared with no members and still resolve to a description rather
    // than to null.
    EXPECT_TRUE(ScriptEventInterface(kLibIINetEvents)->members.empty());
    // A non-event interface has no event description and yields null.
    EXPECT_EQ(ScriptEventInterface(kLibIMap), nullptr);
}

// The registered classes: each resolves by class id and by interface, the
// same name has the same number in every interface, and the test says
// which library types no class registers yet.
TEST(TypeLibrary, RegisteredClasses) {
    // Event is registered before the walk, so ThisEvent's members are among those numbered below;
    // registering it again in a later test is harmless, because repeating a registration succeeds.
    ASSERT_TRUE(RegisterScriptCoclass(CScriptEvent::Class()));
    ASSERT_TRUE(CheckScriptTypeRegistry());
    // The out pointer starts non-null so the test can see that a failed lookup clears it.
    ITypeInfo* none = reinterpret_cast<ITypeInfo*>(1);
    EXPECT_EQ(GetScriptTypeInfo(nullptr, MakeProgramGuid(0x405), &none), E_FAIL);
    EXPECT_EQ(none, nullptr);

    std::map<std::pair<int, WString>, DISPID> numbers;  // (kind, name) -> DISPID
    std::set<uint32_t> registered;
    for (const CoclassDesc* c : RegisteredScriptCoclasses()) {
        ComPtr<ITypeInfo> byClass, byInterface;
        // A lookup by class id must return a description of that same coclass, and the module path
        // passed here does not change the result.
        ASSERT_EQ(GetScriptTypeInfo(u"\\Windows\\Zarnip.exe", c->clsid, byClass.Receive()), S_OK);
        EXPECT_EQ(byClass->GetCoclassDesc(), c);
        ASSERT_EQ(GetScriptTypeInfo(nullptr, c->defaultInterface->iid, byInterface.Receive()),
                  S_OK);
        EXPECT_EQ(byInterface->GetInterfaceDesc(), c->defaultInterface);
        EXPECT_EQ(FindScriptCoclass(c->defaultInterface->iid), c);
        registered.insert(c->clsid.Data1);
        registered.insert(c->defaultInterface->iid.Data1);
        if (c->defaultSource) registered.insert(c->defaultSource->iid.Data1);
        for (const MemberDesc& m : c->defaultInterface->members) {
            // The default and enumerator members are skipped, so the one-number-per-name rule is
            // checked only for ordinary members.
            if (m.dispid == dispid::kDefault || m.dispid == dispid::kNewEnum) continue;
            // Methods and properties are keyed separately, so a method and a property may share a
            // name without sharing a number.
            const int kind = m.kind == INVOKE_FUNC ? 0 : 1;
            if (kind == 1) {
                // Property numbers must have 1 in their high word; for example, ID's 0x1006B masks
                // to 0x10000.
                EXPECT_EQ(m.dispid & 0xFFFF0000, 0x10000) << text::ToUtf8(m.name);
            }
            // emplace keeps the first number recorded for a (kind, name) pair, so a later
            // interface that gives the same name a different DISPID fails the comparison that
            // follows.
            auto it = numbers.emplace(std::make_pair(kind, m.name), m.dispid).first;
            EXPECT_EQ(it->second, m.dispid) << text::ToUtf8(m.name);
        }
    }
    EXPECT_EQ(FindScriptCoclass(ScriptLibGuid(kLibEvent)), &CScriptEvent::Class());
    // ThisEvent's members carry the library's numbers.
    EXPECT_EQ(numbers.at({1, u"MessageText"}), dispid::prop::MessageText);
    EXPECT_EQ(numbers.at({1, u"ID"}), 0x1006B);

    // Event interfaces and the enumeration are left out of this list; the list is only printed and
    // never fails the test.
    std::string missing;
    for (const ScriptTypeEntry& e : ScriptHostLibIndex())
        if (e.kind != ScriptTypeKind::Enumeration && !registered.count(e.first) &&
            !(e.kind == ScriptTypeKind::EventInterface))
            missing += " " + text::ToUtf8(e.name);
    std::printf("Library types without a registered class yet:%s\n", missing.c_str());
}

// Every type of the library has its class: the program's classes register
// each coclass with its interface and events, and nothing is left over.
TEST(TypeLibrary, EveryTypeHasItsClass) {
    // The 38 classes match the 38 coclasses in the index, one each.
    const CoclassDesc* classes[] = {
        &CScriptApplication::Class(),
        &CScriptMap::Class(),
        &CScriptLayer::Class(),
        &CScriptLayers::Class(),
        &CScriptField::Class(),
        &CScriptFields::Class(),
        &CScriptRecordset::Class(),
        &CScriptNavigation::Class(),
        &CScriptToolBars::Class(),
        &CScriptToolBar::Class(),
        &CScriptToolItemObject::Class(),
        &CScriptStatusBar::Class(),
        &CScriptApplets::Class(),
        &CScriptApplet::Class(),
        &CScriptExtension::Class(),
        &CScriptExtensions::Class(),
        &CScriptForms::Class(),
        &CScriptForm::Class(),
        &CScriptPages::Class(),
        &CScriptPage::Class(),
        &CScriptControls::Class(),
        &CScriptControl::Class(),
        &CScriptGPS::Class(),
        &CScriptAUX::Class(),
        &CScriptINet::Class(),
        &CScriptOmbrix::Class(),
        &CScriptFile::Class(),
        &CScriptTimer::Class(),
        &CScriptSystem::Class(),
        &CScriptPoint::Class(),
        &CScriptRect::Class(),
        &CScriptPoints::Class(),
        &CScriptParts::Class(),
        &CScriptPolyline::Class(),
        &CScriptPolygon::Class(),
        &CScriptCoordSys::Class(),
        &CScriptCommonDialog::Class(),
        &CScriptEvent::Class(),
    };
    std::set<uint32_t> covered;
    for (const CoclassDesc* c : classes) {
        // RegisterScriptCoclass accepts a repeat of the same descriptor, so classes already
        // registered by earlier tests do not fail here.
        EXPECT_TRUE(RegisterScriptCoclass(*c)) << text::ToUtf8(c->name);
        covered.insert(c->clsid.Data1);
        covered.insert(c->defaultInterface->iid.Data1);
        if (c->defaultSource) covered.insert(c->defaultSource->iid.Data1);
    }
    EXPECT_TRUE(CheckScriptTypeRegistry());
    std::string missing;
    // Unlike RegisteredClasses, event interfaces are not exempt here; each one must be some
    // class's default source, or its name ends up in missing.
    for (const ScriptTypeEntry& e : ScriptHostLibIndex())
        if (e.kind != ScriptTypeKind::Enumeration && !covered.count(e.first))
            missing += " " + text::ToUtf8(e.name);
    EXPECT_EQ(missing, "");
}

TEST(TypeLibrary, RegistrationConflicts) {
    // The descriptors are static because the registry keeps pointers to them (FindScriptCoclass
    // returns &one), so they must outlive the test.
    static const InterfaceDesc iface = [] {
        InterfaceDesc d;
        d.iid = MakeProgramGuid(0x7F200001);
        d.name = u"ITwice";
        return d;
    }();
    static const CoclassDesc one{MakeProgramGuid(0x7F200002), u"One", &iface, nullptr};
    static const CoclassDesc other{MakeProgramGuid(0x7F200003), u"Other", &iface, nullptr};
    EXPECT_TRUE(RegisterScriptCoclass(one));
    // Registering the same descriptor a second time succeeds.
    EXPECT_TRUE(RegisterScriptCoclass(one));
    // A second coclass that claims an interface already owned by another is rejected.
    EXPECT_FALSE(RegisterScriptCoclass(other)) << "one coclass per interface";
    EXPECT_EQ(FindScriptCoclass(iface.iid), &one);
    // A rejected coclass cannot be found even by its own class id, so a failed registration leaves
    // nothing behind.
    EXPECT_EQ(FindScriptCoclass(other.clsid), nullptr);
}

}  // namespace

/*
 * Tests the automation dispatch layer against a small object model: name lookup, type info,
 * argument coercion and optional defaults, by-reference parameters, putref, default members,
 * enumerators, event connections and reference counts. Each test builds its own Model, so no state
 * carries between tests. Model adds three layers through the collection's dispatched Add, so
 * layer(0), layer(1) and layer(2) are Roads, Rivers and Wells. Call drives IDispatch::Invoke with
 * arguments in source order, and Sink is an event sink that records every call made to it.
 */
#include <gtest/gtest.h>

#include <functional>

#include "tests/platform/com_test_model.h"

using namespace testmodel;

namespace {

// The add order matters: DefaultMembers finds "rivers" at layer(1), and the enumerator test
// expects the names in this order.
struct Model {
    Model() : app(new Application) {
        for (auto* n : {u"Roads", u"Rivers", u"Wells"}) {
            ComVariant arg(n), out;
            // out receives Add's result and is cleared when it goes out of scope at the end of
            // each pass.
            EXPECT_EQ(CallMethod(app->layers_.Get(), u"Add", &arg, 1, &out), S_OK);
        }
    }
    // Reads items_ directly with no bounds check, so i must be 0 to 2; the pointer is borrowed
    // from the collection and no reference is added.
    Layer* layer(int i) { return app->layers_->items_[i].Get(); }
    ComPtr<Application> app;
};

// Arguments come in source order and are reversed, because DISPPARAMS holds the last argument at
// rgvarg index 0. For a put or putref, the one named DISPID_PROPERTYPUT argument marks rgvarg[0]
// (the last source argument) as the value being assigned. The VARIANTs are never cleared here, so
// anything they own stays with the caller's objects.
HRESULT Call(IDispatch* d, WStringView name, uint16_t flags, std::vector<VARIANT> args,
             VARIANT* result, uint32_t* argErr = nullptr, EXCEPINFO* excep = nullptr) {
    DISPID id;
    HRESULT hr = GetDispId(d, name, &id);
    // An unknown name returns the lookup failure without calling Invoke.
    if (FAILED(hr)) return hr;
    // For example, {two, val} becomes rgvarg[0] = val and rgvarg[1] = two.
    std::vector<VARIANT> rev(args.rbegin(), args.rend());
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS dp{rev.data(), nullptr, static_cast<uint32_t>(rev.size()), 0};
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        dp.rgdispidNamedArgs = &put;
        dp.cNamedArgs = 1;
    }
    // No call here passes 99 arguments, so this value can be seen when Invoke leaves the argument
    // index unset.
    uint32_t err = 99;
    hr = d->Invoke(id, IID_NULL, 0, flags, &dp, result, excep, &err);
    if (argErr) *argErr = err;
    return hr;
}

// A VT_ERROR holding DISP_E_PARAMNOTFOUND is the Automation marker for an omitted optional
// argument.
VARIANT Missing() {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ERROR;
    v.scode = DISP_E_PARAMNOTFOUND;
    return v;
}

VARIANT I4(int32_t n) {
    VARIANT v;
    VariantFromLong(&v, n);
    return v;
}

}  // namespace

TEST(ComDispatch, NamesAndTypeInfo) {
    Model m;
    DISPID id;
    // The mixed-case name still resolves, so lookup ignores case; 0x10003 is the id the test model
    // gives Caption.
    EXPECT_EQ(GetDispId(m.app.Get(), u"cAPTION", &id), S_OK);
    EXPECT_EQ(id, 0x10003);
    EXPECT_EQ(GetDispId(m.app.Get(), u"NoSuchThing", &id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(id, DISPID_UNKNOWN);
    uint32_t n = 0;
    EXPECT_EQ(m.app->GetTypeInfoCount(&n), S_OK);
    EXPECT_EQ(n, 1u);
    ComPtr<ITypeInfo> ti;
    // Index 7 still yields the interface's type info.
    ASSERT_EQ(m.app->GetTypeInfo(7, 0, ti.Receive()), S_OK);  // index ignored
    EXPECT_EQ(ti->GetInterfaceDesc()->name, u"IApplication");
    ComPtr<IConnectionPointContainer> cpc;
    EXPECT_EQ(m.app.As(IID_IConnectionPointContainer, &cpc), S_OK);
    ComPtr<IEnumVARIANT> none;
    EXPECT_EQ(m.app.As(IID_IEnumVARIANT, &none), E_NOINTERFACE);
}

TEST(ComDispatch, CoercesArgumentsAndFillsOptionals) {
    Model m;
    ComVariant r;
    // A number put into a string property; a string index into an I4.
    EXPECT_EQ(Call(m.app.Get(), u"Caption", DISPATCH_PROPERTYPUT, {I4(123)}, nullptr), S_OK);
    EXPECT_EQ(m.app->caption_, u"123");
    ComVariant two(u"2"), val(u"GPS ok");
    // Text is an indexed property. Its index arrives as the string "2" and is read as 2, and the
    // value goes last, as the named put argument.
    EXPECT_EQ(Call(m.app.Get(), u"Text", DISPATCH_PROPERTYPUT, {two, val}, nullptr), S_OK);
    EXPECT_EQ(m.app->text_[2], u"GPS ok");
    EXPECT_EQ(Call(m.app.Get(), u"Text", DISPATCH_PROPERTYGET, {I4(2)}, r.Receive()), S_OK);
    EXPECT_EQ(BstrView(r.bstrVal), u"GPS ok");
    // Optional defaults: B defaults to 10, C (VARIANT, no default) is missing.
    Layer* l = m.layer(0);
    // Only A = 1 is given, so B takes its default 10: 1 + 10 = 11, returned as VT_R8. The next
    // call leaves B missing and sets C to "0.5": 1 + 10 + 0.5 = 11.5.
    EXPECT_EQ(Call(l, u"Sum", DISPATCH_METHOD, {I4(1)}, r.Receive()), S_OK);
    EXPECT_EQ(r.vt, VT_R8);
    EXPECT_EQ(r.dblVal, 11);
    EXPECT_EQ(Call(l, u"Sum", DISPATCH_METHOD, {I4(1), Missing(), ComVariant(u"0.5")}, r.Receive()),
              S_OK);
    EXPECT_EQ(r.dblVal, 11.5);
    // Variables (VARIANT references) given to by-value parameters: read as
    // values, of the declared type or converted, and left as they were.
    ComVariant a(7), b(u"5");
    VARIANT refA, refB;
    VariantInit(&refA);
    VariantInit(&refB);
    refA.vt = refB.vt = VT_BYREF | VT_VARIANT;
    refA.pvarVal = &a;
    refB.pvarVal = &b;
    // The values 7 and "5" read as 7 + 5 = 12; afterwards a is still I4 7 and b is still a BSTR.
    EXPECT_EQ(Call(l, u"Sum", DISPATCH_METHOD, {refA, refB}, r.Receive()), S_OK);
    EXPECT_EQ(r.dblVal, 12);
    EXPECT_EQ(a.vt, VT_I4);
    EXPECT_EQ(a.lVal, 7);
    EXPECT_EQ(b.vt, VT_BSTR);
    // Errors: which argument failed, and counts.
    uint32_t argErr;
    // "x" cannot be read as the numeric B, so Invoke fails and reports which argument it could not
    // convert.
    EXPECT_EQ(Call(l, u"Sum", DISPATCH_METHOD, {I4(1), ComVariant(u"x")}, r.Receive(), &argErr),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, 0u);  // rgvarg order: the last argument is index 0
    // With no arguments the required A is absent; four arguments are more than Sum's three
    // parameters.
    EXPECT_EQ(Call(l, u"Sum", DISPATCH_METHOD, {}, r.Receive()), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(Call(l, u"Sum", DISPATCH_METHOD, {I4(1), I4(2), I4(3), I4(4)}, r.Receive()),
              DISP_E_BADPARAMCOUNT);
    // Passing the missing marker for the required first parameter is refused instead of falling
    // back to a default.
    EXPECT_EQ(Call(l, u"Sum", DISPATCH_METHOD, {Missing()}, r.Receive(), &argErr),
              DISP_E_PARAMNOTOPTIONAL);
    // Dates keep their type through a VT_DATE retval.
    ComVariant when(u"2/29/2024 6:00 PM");
    EXPECT_EQ(Call(m.app.Get(), u"When", DISPATCH_PROPERTYPUT, {when}, nullptr), S_OK);
    EXPECT_EQ(Call(m.app.Get(), u"When", DISPATCH_PROPERTYGET, {}, r.Receive()), S_OK);
    EXPECT_EQ(r.vt, VT_DATE);
    // Whole days since 1899-12-30 plus the fraction of a day: 2024-02-29 is day 19782 from 1970,
    // plus 25569 gives 45351, and 6 PM is 18/24 = 0.75.
    EXPECT_DOUBLE_EQ(r.date, 45351.75);
    // A member error with text becomes an exception record.
    EXCEPINFO ei{};
    // Code 2 returns DISP_E_EXCEPTION with the error and text in ei. ClearExcepInfo frees the
    // record's strings before ei is used again.
    EXPECT_EQ(Call(l, u"Fail", DISPATCH_METHOD, {I4(2)}, nullptr, nullptr, &ei), DISP_E_EXCEPTION);
    EXPECT_EQ(ei.scode, E_FAIL);
    EXPECT_EQ(BstrView(ei.bstrDescription), u"The layer is not open.");
    ClearExcepInfo(&ei);
    // Code 1 returns its error directly instead of DISP_E_EXCEPTION.
    EXPECT_EQ(Call(l, u"Fail", DISPATCH_METHOD, {I4(1)}, nullptr, nullptr, &ei), E_INVALIDARG);
    // Exceptions out of a member keep their kind and their text.
    const struct {
        int32_t code;
        HRESULT returned, scode;
        const char* text;  // part of the description; null: none
    } thrown[] = {
        {3, DISP_E_EXCEPTION, static_cast<HRESULT>(0x80070002), "roads.shp"},
        {4, DISP_E_EXCEPTION, E_FAIL, "no layer by that name"},
        {5, E_OUTOFMEMORY, 0, nullptr},
    };
    // Codes 3 and 4 throw and come back as exception records. Code 5 is checked only for its
    // return code, since its text is null and the loop skips the record checks.
    for (const auto& t : thrown) {
        SCOPED_TRACE(t.code);
        EXCEPINFO e{};
        EXPECT_EQ(Call(l, u"Fail", DISPATCH_METHOD, {I4(t.code)}, nullptr, nullptr, &e),
                  t.returned);
        if (!t.text) continue;
        EXPECT_EQ(e.scode, t.scode);
        // Only part of the description is fixed, so the test searches the UTF-8 text for the
        // expected substring.
        EXPECT_NE(text::ToUtf8(WString(BstrView(e.bstrDescription))).find(t.text),
                  std::string::npos);
        ClearExcepInfo(&e);
    }
}

TEST(ComDispatch, ByReferenceParameters) {
    Model m;
    Layer* l = m.layer(0);
    ComVariant ok;
    // BSTR* from a BSTR reference: the callee's new string lands in the caller's.
    BSTR name = SysAllocString(u"Tracks");
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_BYREF | VT_BSTR;
    ref.pbstrVal = &name;
    // Rename writes its new string through the BSTR* into name and returns VARIANT_TRUE.
    // Afterwards the caller frees whatever string name points at.
    EXPECT_EQ(Call(l, u"Rename", DISPATCH_METHOD, {ref}, ok.Receive()), S_OK);
    EXPECT_EQ(BstrView(name), u"layer:Tracks");
    EXPECT_EQ(ok.boolVal, VARIANT_TRUE);
    SysFreeString(name);
    // BSTR* from a VARIANT reference holding a number: converted, written back.
    ComVariant holder(42);
    VARIANT vref;
    VariantInit(&vref);
    vref.vt = VT_BYREF | VT_VARIANT;
    vref.pvarVal = &holder;
    // The 42 inside the variant is converted to text for the BSTR* parameter, and the result is
    // written back, so holder becomes a BSTR. The layer's name_ is set to the converted input
    // "42".
    EXPECT_EQ(Call(l, u"Rename", DISPATCH_METHOD, {vref}, ok.Receive()), S_OK);
    EXPECT_EQ(holder.vt, VT_BSTR);
    EXPECT_EQ(BstrView(holder.bstrVal), u"layer:42");
    EXPECT_EQ(l->name_, u"42");
    // By value: the callee works on a temporary.
    ComVariant byVal(u"Temp");
    // The callee changes a temporary, so byVal keeps "Temp".
    EXPECT_EQ(Call(l, u"Rename", DISPATCH_METHOD, {byVal}, ok.Receive()), S_OK);
    EXPECT_EQ(BstrView(byVal.bstrVal), u"Temp");
    // VARIANT* in-out, optional.
    ComVariant data(2.5);
    vref.pvarVal = &data;
    ComVariant code;
    // Escape's code picks what it does to data: 1 doubles 2.5 to 5.0, 2 replaces it with a string,
    // and 3 is called with data omitted and returns 3.
    EXPECT_EQ(Call(l, u"Escape", DISPATCH_METHOD, {I4(1), vref}, code.Receive()), S_OK);
    EXPECT_EQ(data.dblVal, 5.0);
    EXPECT_EQ(Call(l, u"Escape", DISPATCH_METHOD, {I4(2), vref}, code.Receive()), S_OK);
    EXPECT_EQ(BstrView(data.bstrVal), u"escaped");
    EXPECT_EQ(Call(l, u"Escape", DISPATCH_METHOD, {I4(3)}, code.Receive()), S_OK);
    EXPECT_EQ(code.lVal, 3);
}

TEST(ComDispatch, PutRefAndObjects) {
    Model m;
    Layer* l = m.layer(1);
    // The count is taken before the variant and the owner take references. It is checked again
    // after both have let go.
    uint32_t before = m.app->RefCount();
    ComVariant app(static_cast<IDispatch*>(m.app.Get()));
    EXPECT_EQ(Call(l, u"Owner", DISPATCH_PROPERTYPUTREF, {app}, nullptr), S_OK);
    EXPECT_EQ(l->owner_.Get(), static_cast<IDispatch*>(m.app.Get()));
    // A plain put of an object reaches the putref-only member too.
    ComVariant other(static_cast<IDispatch*>(m.layer(2)));
    // A plain put of an object falls back to the putref-only member. Replacing the owner drops its
    // reference to the application, so clearing app brings the count back to before.
    EXPECT_EQ(Call(l, u"Owner", DISPATCH_PROPERTYPUT, {other}, nullptr), S_OK);
    EXPECT_EQ(l->owner_.Get(), static_cast<IDispatch*>(m.layer(2)));
    app = ComVariant();
    EXPECT_EQ(m.app->RefCount(), before);
    ComVariant nothing;
    // The type is forced to VT_DISPATCH with no object set in it, and assigning that clears
    // owner_.
    nothing.vt = VT_DISPATCH;
    EXPECT_EQ(Call(l, u"Owner", DISPATCH_PROPERTYPUTREF, {nothing}, nullptr), S_OK);
    EXPECT_FALSE(l->owner_);
}

TEST(ComDispatch, DefaultMembers) {
    Model m;
    ComVariant r;
    // Call/get through DISPID 0 by name and by position.
    ComVariant byName(u"rivers");
    // DISPID_VALUE on the collection looks up by name; the lowercase "rivers" matches the second
    // layer.
    ASSERT_EQ(InvokeHelper(m.app->layers_.Get(), DISPID_VALUE,
                           DISPATCH_METHOD | DISPATCH_PROPERTYGET, &byName, 1, r.Receive()),
              S_OK);
    ASSERT_EQ(r.vt, VT_DISPATCH);
    EXPECT_EQ(r.pdispVal, static_cast<IDispatch*>(m.layer(1)));
    // A miss by name is Nothing, a bad position an error.
    ComVariant miss(u"Lakes");
    EXPECT_EQ(
        InvokeHelper(m.app->layers_.Get(), DISPID_VALUE, DISPATCH_METHOD, &miss, 1, r.Receive()),
        S_OK);
    EXPECT_EQ(r.vt, VT_DISPATCH);
    EXPECT_EQ(r.pdispVal, nullptr);
    VARIANT four = I4(4);
    // Positions start at 1 (Layers(3) is layer(2) below), so 4 is past the three layers.
    EXPECT_EQ(
        InvokeHelper(m.app->layers_.Get(), DISPID_VALUE, DISPATCH_METHOD, &four, 1, r.Receive()),
        E_INVALIDARG);
    // Layers(3) on a property that takes no arguments: the rest goes to the
    // returned collection's default member.
    VARIANT three = I4(3);
    // Layers takes no arguments, so the 3 is passed on to the default member of the collection it
    // returns.
    ASSERT_EQ(
        Call(m.app.Get(), u"Layers", DISPATCH_METHOD | DISPATCH_PROPERTYGET, {three}, r.Receive()),
        S_OK);
    EXPECT_EQ(r.pdispVal, static_cast<IDispatch*>(m.layer(2)));
    // One giving text has nothing to pass them to.
    EXPECT_EQ(
        Call(m.app.Get(), u"Name", DISPATCH_METHOD | DISPATCH_PROPERTYGET, {three}, r.Receive()),
        DISP_E_BADPARAMCOUNT);
    // Put and get through a field's default Value; conversion reads it too.
    ComVariant field;
    ASSERT_EQ(
        Call(m.app.Get(), u"Fields", DISPATCH_PROPERTYGET, {ComVariant(u"NAME")}, field.Receive()),
        S_OK);
    ComVariant abc(u"abc");
    EXPECT_EQ(InvokeHelper(field.pdispVal, DISPID_VALUE, DISPATCH_PROPERTYPUT, &abc, 1, nullptr),
              S_OK);
    ComVariant text;
    // Converting an object to BSTR reads its default Value property. VARIANT_NOVALUEPROP turns
    // that off, so the conversion becomes a type mismatch.
    EXPECT_EQ(VariantChangeType(&text, &field, 0, VT_BSTR), S_OK);
    EXPECT_EQ(BstrView(text.bstrVal), u"abc");
    EXPECT_EQ(VariantChangeType(&text, &field, VARIANT_NOVALUEPROP, VT_BSTR), DISP_E_TYPEMISMATCH);
    // Fields("NAME") = 5: no put member, so the field's default member takes it.
    EXPECT_EQ(
        Call(m.app.Get(), u"Fields", DISPATCH_PROPERTYPUT, {ComVariant(u"name"), I4(5)}, nullptr),
        S_OK);
    EXPECT_EQ(m.app->fields_[0]->value_.vt, VT_I4);
    EXPECT_EQ(m.app->fields_[0]->value_.lVal, 5);
    // Name has no put member, and unlike Fields its result is no object whose default member could
    // take the value.
    EXPECT_EQ(Call(m.app.Get(), u"Name", DISPATCH_PROPERTYPUT, {I4(5)}, nullptr),
              DISP_E_MEMBERNOTFOUND);
}

TEST(ComEnum, CollectionEnumerator) {
    Model m;
    ComPtr<IEnumVARIANT> e;
    ASSERT_EQ(GetEnumerator(m.app->layers_.Get(), e.Receive()), S_OK);
    VARIANT items[2];
    // More than one item with no place to report the fetched count is rejected.
    EXPECT_EQ(e->Next(2, items, nullptr), E_INVALIDARG);
    std::vector<WString> names;
    ComVariant v;
    while (e->Next(1, v.Receive(), nullptr) == S_OK) {
        ComVariant n;
        ASSERT_EQ(GetProperty(v.pdispVal, u"Name", &n), S_OK);
        names.emplace_back(BstrView(n.bstrVal));
    }
    EXPECT_EQ(names, (std::vector<WString>{u"Roads", u"Rivers", u"Wells"}));
    e->Reset();
    EXPECT_EQ(e->Skip(2), S_OK);
    uint32_t fetched = 9;
    // After Reset and skipping two items only one is left, so a request for two gives S_FALSE and
    // a count of 1.
    EXPECT_EQ(e->Next(2, items, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 1u);
    // The fetched item holds an object reference that the caller must clear.
    VariantClear(&items[0]);
    EXPECT_EQ(e->Skip(1), S_FALSE);
    ComPtr<IEnumVARIANT> clone;
    EXPECT_EQ(e->Clone(clone.Receive()), E_NOTIMPL);
    // An empty collection yields nothing.
    ComPtr<Layers> empty(new Layers);
    ASSERT_EQ(GetEnumerator(empty.Get(), e.Receive()), S_OK);
    EXPECT_EQ(e->Next(1, v.Receive(), &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
}

namespace {

// A sink that records its calls and runs an action on each.
class Sink final : public IDispatch {
public:
    // log_ is borrowed and must outlive the sink; iid is the one events interface this sink
    // answers to.
    Sink(std::vector<WString>* log, WString tag, const IID& iid)
        : log_(log), tag_(std::move(tag)), iid_(iid) {}
    // Answering only IUnknown, IDispatch and iid_ lets Advise turn away a sink built for another
    // events interface.
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == iid_) {
            *out = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // refs starts at 1 for the creator, and Release deletes the sink when the count reaches 0.
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override {
        uint32_t n = --refs;
        if (!n) delete this;
        return n;
    }
    HRESULT GetTypeInfoCount(uint32_t* c) override {
        *c = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, const OLECHAR* const*, uint32_t, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    // Each call is logged as tag:dispid before onCall runs.
    HRESULT Invoke(DISPID id, REFIID, LCID, uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                   uint32_t*) override {
        log_->push_back(tag_ + u":" + text::IntToText(id));
        if (onCall) onCall();
        return E_FAIL;  // failures do not stop delivery
    }
    uint32_t refs = 1;
    std::function<void()> onCall;

private:
    std::vector<WString>* log_;
    WString tag_;
    IID iid_;
};

}  // namespace

TEST(ComConnection, DeliveryOverSnapshot) {
    Model m;
    Layer* layer = m.layer(0);
    ComPtr<IConnectionPointContainer> cpc;
    ASSERT_EQ(ComPtr<IDispatch>(layer).As(IID_IConnectionPointContainer, &cpc), S_OK);
    ComPtr<IConnectionPoint> cp;
    // The layer has no application-events point, so the lookup fails and cp stays empty.
    EXPECT_EQ(cpc->FindConnectionPoint(IID_ITApplicationEvents, cp.Receive()), E_FAIL);
    EXPECT_FALSE(cp);
    ASSERT_EQ(cpc->FindConnectionPoint(IID_ITLayerEvents, cp.Receive()), S_OK);
    IID iid;
    cp->GetConnectionInterface(&iid);
    EXPECT_EQ(iid, IID_ITLayerEvents);

    std::vector<WString> log;
    auto* a = new Sink(&log, u"a", IID_ITLayerEvents);
    auto* b = new Sink(&log, u"b", IID_ITLayerEvents);
    auto* c = new Sink(&log, u"c", IID_ITLayerEvents);
    auto* wrong = new Sink(&log, u"x", IID_ITApplicationEvents);
    uint32_t ca, cb, cc, cw;
    // wrong answers only to the application events IID, so the layer's point refuses it.
    EXPECT_EQ(cp->Advise(wrong, &cw), E_NOINTERFACE);
    ASSERT_EQ(cp->Advise(a, &ca), S_OK);
    ASSERT_EQ(cp->Advise(b, &cb), S_OK);
    ASSERT_EQ(cp->Advise(c, &cc), S_OK);
    EXPECT_NE(ca, cb);
    // a unadvises itself and b; b is skipped, c still hears the event.
    a->onCall = [&] {
        EXPECT_EQ(cp->Unadvise(ca), S_OK);
        EXPECT_EQ(cp->Unadvise(cb), S_OK);
    };
    // The return counts the sinks actually called. That is 2 here, because b is skipped once it
    // has been unadvised.
    EXPECT_EQ(layer->FireEvent(kOnOpen), 2u);
    EXPECT_EQ(log, (std::vector<WString>{u"a:24", u"c:24"}));
    // After Unadvise the point has released its reference, leaving only the creator's.
    EXPECT_EQ(a->refs, 1u);  // released by the point
    log.clear();
    EXPECT_EQ(layer->FireEvent(kOnClose), 1u);
    EXPECT_EQ(log, (std::vector<WString>{u"c:25"}));
    // A cookie that has already been unadvised is reported as no connection.
    EXPECT_EQ(cp->Unadvise(ca), CONNECT_E_NOCONNECTION);
    // The same sink twice hears an event twice.
    uint32_t cc2;
    ASSERT_EQ(cp->Advise(c, &cc2), S_OK);
    log.clear();
    layer->FireEvent(kOnOpen);
    EXPECT_EQ(log.size(), 2u);
    // The count of 3 is the creator's reference plus one for each of c's two connections.
    EXPECT_EQ(c->refs, 3u);
    cp->Unadvise(cc);
    cp->Unadvise(cc2);
    // These drop the creators' references; each sink is deleted once no connection holds it.
    a->Release();
    b->Release();
    c->Release();
    wrong->Release();
}

TEST(ComRefCount, ObjectsAreReleased) {
    // Everything handed out during a session is released again; the asan
    // preset's leak checker confirms nothing is left.
    Model m;
    // base is the count with only the model's own references.
    uint32_t base = m.app->RefCount();
    {
        ComVariant layers, item, name;
        ASSERT_EQ(GetProperty(m.app.Get(), u"Layers", &layers), S_OK);
        ComPtr<IEnumVARIANT> e;
        ASSERT_EQ(GetEnumerator(layers.pdispVal, e.Receive()), S_OK);
        while (e->Next(1, item.Receive(), nullptr) == S_OK) {
            ASSERT_EQ(GetProperty(item.pdispVal, u"Name", &name), S_OK);
        }
        ComPtr<ITypeInfo> ti;
        m.app->GetTypeInfo(0, 0, ti.Receive());
        ComPtr<IConnectionPointContainer> cpc;
        m.app.As(IID_IConnectionPointContainer, &cpc);
        ComPtr<IConnectionPoint> cp;
        cpc->FindConnectionPoint(IID_ITApplicationEvents, cp.Receive());
        ComPtr<IConnectionPointContainer> back;
        cp->GetConnectionPointContainer(back.Receive());
        // References taken inside the block, through the type info and the connection-point
        // objects, raise the application's count.
        EXPECT_GT(m.app->RefCount(), base);
    }
    EXPECT_EQ(m.app->RefCount(), base);
    // After the block only the collection holds the first layer, and only the application holds
    // the collection.
    EXPECT_EQ(m.layer(0)->RefCount(), 1u);
    EXPECT_EQ(m.app->layers_->RefCount(), 1u);
}

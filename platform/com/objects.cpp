/*
 * Implements the single connection point behind ConnectableObject and the enumerator returned for
 * _NewEnum. A ConnectionPoint has no reference count of its own. It lives inside its owner,
 * forwards AddRef and Release to it, and owns one reference to each advised sink until Unadvise or
 * UnadviseAll drops it. Fire walks a counted copy of the sink list, so sinks may change the list
 * while events are delivered. The enumerator keeps a 1-based position and asks the collection for
 * Count and Item on every call, so it follows a collection that grows or shrinks.
 */
#include "platform/com/objects.h"

const IID IID_ITableDispatch = {
    0x5d3c61a2, 0x8f41, 0x4e07, {0x9b, 0x36, 0x2c, 0x71, 0xe4, 0x0a, 0x58, 0xd3}};

ConnectionPoint::~ConnectionPoint() {
    // Drops the references the point still holds on its sinks.
    UnadviseAll();
}

HRESULT ConnectionPoint::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IConnectionPoint) {
        *out = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

HRESULT ConnectionPoint::GetConnectionInterface(IID* out) {
    if (!out) return E_POINTER;
    *out = iid_;
    return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** out) {
    if (!out) return E_POINTER;
    *out = owner_;
    // The out pointer is a new reference for the caller.
    owner_->AddRef();
    return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown* sink, uint32_t* cookie) {
    if (!sink || !cookie) return E_POINTER;
    *cookie = 0;
    void* p = nullptr;
    HRESULT hr = sink->QueryInterface(iid_, &p);
    if (FAILED(hr)) return hr;
    // The sink's QueryInterface reference becomes the one that sinks_ owns. Cookies come from a
    // counter that only increases.
    if (!p) return CONNECT_E_CANNOTCONNECT;
    // The event interface is a dispatch interface.
    sinks_.push_back(Sink{nextCookie_, static_cast<IDispatch*>(p)});
    *cookie = nextCookie_++;
    return S_OK;
}

HRESULT ConnectionPoint::Unadvise(uint32_t cookie) {
    for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
        if (it->cookie == cookie) {
            IDispatch* d = it->sink;
            // The entry is erased before Release, so any code that Release runs sees a list
            // without this sink.
            sinks_.erase(it);
            d->Release();
            return S_OK;
        }
    }
    return CONNECT_E_NOCONNECTION;
}

HRESULT ConnectionPoint::EnumConnections(void** out) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

void ConnectionPoint::UnadviseAll() {
    std::vector<Sink> old;
    // The list is emptied before the first Release, so an Unadvise or Fire that a Release triggers
    // finds nothing to act on.
    old.swap(sinks_);
    for (auto& s : old) s.sink->Release();
}

size_t ConnectionPoint::Fire(DISPID id, DISPPARAMS* params) {
    // Snapshot with counted references: sinks may unadvise (themselves or
    // others) or advise new ones while we deliver.
    std::vector<std::pair<uint32_t, ComPtr<IDispatch>>> snapshot;
    snapshot.reserve(sinks_.size());
    for (auto& s : sinks_) snapshot.emplace_back(s.cookie, ComPtr<IDispatch>(s.sink));
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    size_t called = 0;
    // This point is a member of its owner, so holding the owner keeps this object alive even if a
    // sink drops the last other reference during delivery.
    ComPtr<IConnectionPointContainer> keepOwner(owner_);
    for (auto& [cookie, sink] : snapshot) {
        bool stillAdvised = false;
        // The lookup is by cookie against the live list. A sink advised during delivery is not in
        // the snapshot, so it is not called until the next Fire.
        for (auto& s : sinks_)
            if (s.cookie == cookie) stillAdvised = true;
        if (!stillAdvised) continue;
        ++called;
        // The result of Invoke is ignored, so a failing sink does not stop the others.
        sink->Invoke(id, IID_NULL, lcid_, DISPATCH_METHOD, params ? params : &none, nullptr,
                     nullptr, nullptr);
    }
    return called;
}

namespace {

class CollectionEnumerator final : public RefCountedObject<IEnumVARIANT> {
public:
    explicit CollectionEnumerator(IDispatch* c) : collection_(c) {}
    bool Answers(REFIID iid) const override { return iid == IID_IEnumVARIANT; }
    HRESULT Next(uint32_t count, VARIANT* items, uint32_t* fetched) override {
        // Without a fetched pointer the caller could not learn a partial count, so only
        // single-item requests are accepted.
        if (!fetched && count != 1) return E_INVALIDARG;
        if (!items && count) return E_POINTER;
        // Every requested slot is initialized, including slots that stay unfilled when fewer items
        // are returned.
        for (uint32_t i = 0; i < count; ++i) VariantInit(&items[i]);
        int32_t size = 0;
        {
            ComVariant n;
            // A missing or non-integer Count is treated as 0, which makes Next return nothing.
            if (SUCCEEDED(GetProperty(collection_.Get(), u"Count", &n)) &&
                SUCCEEDED(n.ChangeType(VT_I4)))
                size = n.lVal;
        }
        uint32_t got = 0;
        DISPID item;
        bool haveItem = SUCCEEDED(GetDispId(collection_.Get(), u"Item", &item));
        // position_ is advanced before the call, so Item receives indexes 1 through Count. A
        // failed Item call keeps the position advanced, and that item is skipped on the next Next.
        while (haveItem && got < count && position_ < size) {
            ++position_;
            VARIANT arg;
            VariantFromLong(&arg, position_);
            HRESULT hr = InvokeHelper(collection_.Get(), item,
                                      DISPATCH_METHOD | DISPATCH_PROPERTYGET, &arg, 1, &items[got]);
            if (FAILED(hr)) break;
            ++got;
        }
        if (fetched) *fetched = got;
        return got == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(uint32_t count) override {
        ComVariant n;
        int32_t size = 0;
        if (SUCCEEDED(GetProperty(collection_.Get(), u"Count", &n)) &&
            SUCCEEDED(n.ChangeType(VT_I4)))
            size = n.lVal;
        // Worked in 64 bits so a large count cannot wrap. Example: position 3, size 5, Skip(4)
        // gives target 7, so the position becomes 5 and the result is S_FALSE.
        int64_t target = static_cast<int64_t>(position_) + count;
        position_ =
            static_cast<int32_t>(target > size ? (size > position_ ? size : position_) : target);
        return target > size ? S_FALSE : S_OK;
    }
    HRESULT Reset() override {
        position_ = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumVARIANT** out) override {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }

private:
    ComPtr<IDispatch> collection_;
    int32_t position_ = 0;
};

}  // namespace

IEnumVARIANT* NewCollectionEnumerator(IDispatch* collection) {
    return new CollectionEnumerator(collection);
}

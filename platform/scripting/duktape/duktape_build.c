/* The duktape engine compiled from the source Debian ships (duktape-dev),
 * with our configuration. */
/* The configuration takes its engine-internal parts only when this is set. */
#define DUK_COMPILING_DUKTAPE
/* The configuration first: the engine's source reads it. */
/* clang-format off */
#include "platform/scripting/duktape/zn_duk_config.h"
#include "duktape.c"
/* clang-format on */

__thread void* zn_jscript_method_base ZN_JS_TLS;
__thread void* zn_jscript_method_key ZN_JS_TLS;
__thread void* zn_jscript_typeof_base ZN_JS_TLS;
__thread int zn_jscript_no_source ZN_JS_TLS;
zn_jscript_hooks zn_jscript_host_hooks;

size_t zn_jscript_refcount(void* heapptr) {
    return (size_t)DUK_HEAPHDR_GET_REFCOUNT((duk_heaphdr*)heapptr);
}

int zn_jscript_proxy_get(void* thr_, void* proxy, void* key, void* base) {
    duk_hthread* thr = (duk_hthread*)thr_;
    duk_hproxy* p = (duk_hproxy*)proxy;
    duk_tval* tv_key = (duk_tval*)key;
    if (DUK_TVAL_IS_STRING(tv_key) && DUK_HSTRING_HAS_HIDDEN(DUK_TVAL_GET_STRING(tv_key))) return 0;
    /* The key and the base may be value stack slots, which making room
     * can move: both are read first. */
    duk_tval* tv_base = (duk_tval*)base;
    void* receiver =
        DUK_TVAL_IS_HEAP_ALLOCATED(tv_base) ? (void*)DUK_TVAL_GET_HEAPHDR(tv_base) : NULL;
    zn_jscript_key k;
    k.str = NULL;
    k.data = NULL;
    k.size = 0;
    k.kind = 2;
    if (DUK_TVAL_IS_STRING(tv_key)) {
        duk_hstring* h = DUK_TVAL_GET_STRING(tv_key);
        k.str = (void*)h;
        k.data = (const char*)DUK_HSTRING_GET_DATA(h);
        k.size = (size_t)DUK_HSTRING_GET_BYTELEN(h);
        k.kind = DUK_HSTRING_HAS_SYMBOL(h) ? 1 : 0;
    }
    /* The read's caller holds the key while the read runs. */
    duk_require_stack(thr, 8);
    return zn_jscript_host_hooks.host_get((void*)thr, (void*)p->handler, (void*)p->target, receiver,
                                          &k);
}

void zn_jscript_check_soon(void* ctx) {
    duk_hthread* thr = ((duk_hthread*)ctx)->heap->curr_thread;
    /* The executor reads the counter before each instruction: at zero the
     * next one runs the time-out check. */
    if (thr != NULL && thr->interrupt_counter > 0) thr->interrupt_counter = 0;
}

void* zn_jscript_heap_udata(void* ctx) {
    return ((duk_hthread*)ctx)->heap->heap_udata;
}

void* zn_jscript_proxy_target(void* ctx, int idx) {
    duk_tval* tv = duk_get_tval_or_unused((duk_hthread*)ctx, (duk_idx_t)idx);
    if (!DUK_TVAL_IS_OBJECT(tv)) return NULL;
    duk_hobject* h = DUK_TVAL_GET_OBJECT(tv);
    return DUK_HOBJECT_IS_PROXY(h) ? (void*)((duk_hproxy*)h)->target : NULL;
}

void* zn_jscript_this_proxy_target(void* ctx) {
    duk_hthread* thr = (duk_hthread*)ctx;
    duk_tval* tv;
    duk_hobject* h;
    if (thr->callstack_curr == NULL) return NULL;
    /* A native call's `this` sits just below its frame (duk_push_this). */
    tv = thr->valstack_bottom - 1;
    if (!DUK_TVAL_IS_OBJECT(tv)) return NULL;
    h = DUK_TVAL_GET_OBJECT(tv);
    return DUK_HOBJECT_IS_PROXY(h) ? (void*)((duk_hproxy*)h)->target : NULL;
}

void* zn_jscript_current_function(void* ctx) {
    duk_activation* act = ((duk_hthread*)ctx)->callstack_curr;
    return act ? (void*)DUK_ACT_GET_FUNC(act) : NULL;
}

void* zn_jscript_string_at(void* ctx, int idx) {
    duk_tval* tv = duk_get_tval_or_unused((duk_hthread*)ctx, (duk_idx_t)idx);
    return DUK_TVAL_IS_STRING(tv) ? (void*)DUK_TVAL_GET_STRING(tv) : NULL;
}

duk_ret_t zn_jscript_unknown_marker(duk_context* ctx) {
    (void)ctx;
    return 0;
}

/* The engine's version as compiled in (major * 10000 + minor * 100 + patch),
 * for the program's system report. */
long zn_duktape_version(void) {
    return (long)DUK_VERSION;
}

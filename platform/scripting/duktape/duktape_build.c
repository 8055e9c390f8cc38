/* The duktape engine compiled from the source Debian ships (duktape-dev),
 * with our configuration. */
/* The configuration takes its engine-internal parts only when this is set. */
#define DUK_COMPILING_DUKTAPE
#include "platform/scripting/duktape/zn_duk_config.h"

#include "duktape.c"

__thread void* zn_jscript_method_base;
__thread void* zn_jscript_method_key;
__thread void* zn_jscript_typeof_base;
__thread int zn_jscript_no_source;

size_t zn_jscript_refcount(void* heapptr) {
    return (size_t) DUK_HEAPHDR_GET_REFCOUNT((duk_heaphdr*) heapptr);
}

int zn_jscript_proxy_get(void* thr_, void* proxy, void* key, void* base) {
    duk_hthread* thr = (duk_hthread*) thr_;
    duk_hproxy* p = (duk_hproxy*) proxy;
    duk_tval* tv_key = (duk_tval*) key;
    if (DUK_TVAL_IS_STRING(tv_key) && DUK_HSTRING_HAS_HIDDEN(DUK_TVAL_GET_STRING(tv_key))) return 0;
    duk_require_stack(thr, 8);
    duk_push_hobject(thr, p->target);
    duk_push_tval(thr, tv_key);
    duk_push_tval(thr, (duk_tval*) base);
    /* [ target key base ] -> [ target key base value ] */
    if (!zn_jscript_host_get((void*) thr, (void*) p->handler)) {
        duk_pop_3(thr);
        return 0;
    }
    duk_replace(thr, -4);
    duk_pop_2(thr);
    return 1;
}

duk_ret_t zn_jscript_unknown_marker(duk_context* ctx) {
    (void) ctx;
    return 0;
}

/* The engine's version as compiled in (major * 10000 + minor * 100 + patch),
 * for the program's system report. */
long zn_duktape_version(void) {
    return (long) DUK_VERSION;
}

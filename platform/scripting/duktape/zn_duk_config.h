/* Our configuration of the duktape engine behind "JScript". Everything that
 * includes duktape includes this header instead, so the engine source and
 * its callers agree on it. It starts from the configuration shipped with the
 * source and changes what scripts written for the classic engine need:
 *
 * - no tail-call elimination: a handler that recurses by mistake must hit the
 *   call-depth limit and stop with "Out of stack space", not loop forever;
 * - lower call-depth and C recursion limits, so deep recursion through
 *   natives, the compiler or regular expressions ends in that error well
 *   before the thread's stack runs out (also under the sanitizers);
 * - the execution time-out check, which asks the engine's host whether the
 *   script may go on (the abort poll); see zn_jscript_hooks;
 * - splice(start) without a count removes nothing, as in the classic engine;
 * - date texts in the classic forms parse (zn_jscript_hooks);
 * - functions keep their source text (Function.prototype.toString).
 */
#ifndef ZN_DUK_CONFIG_H
#define ZN_DUK_CONFIG_H

#include <duk_config.h>

#undef DUK_USE_TAILCALL

#undef DUK_USE_CALLSTACK_LIMIT
#define DUK_USE_CALLSTACK_LIMIT 3000
#undef DUK_USE_NATIVE_CALL_RECLIMIT
#define DUK_USE_NATIVE_CALL_RECLIMIT 120
#undef DUK_USE_COMPILER_RECLIMIT
#define DUK_USE_COMPILER_RECLIMIT 300
#undef DUK_USE_REGEXP_COMPILER_RECLIMIT
#define DUK_USE_REGEXP_COMPILER_RECLIMIT 1000
#undef DUK_USE_REGEXP_EXECUTOR_RECLIMIT
#define DUK_USE_REGEXP_EXECUTOR_RECLIMIT 2000
#undef DUK_USE_JSON_DEC_RECLIMIT
#define DUK_USE_JSON_DEC_RECLIMIT 300
#undef DUK_USE_JSON_ENC_RECLIMIT
#define DUK_USE_JSON_ENC_RECLIMIT 300
#undef DUK_USE_MARK_AND_SWEEP_RECLIMIT
#define DUK_USE_MARK_AND_SWEEP_RECLIMIT 64

#undef DUK_USE_NONSTD_ARRAY_SPLICE_DELCOUNT

#undef DUK_USE_NONSTD_FUNC_SOURCE_PROPERTY
#define DUK_USE_NONSTD_FUNC_SOURCE_PROPERTY

#if defined(__cplusplus)
extern "C" {
#endif
/* The engine's thread-local flags are read on every host object access:
 * the library is never loaded late, so they need no lookup call. */
#define ZN_JS_TLS __attribute__((tls_model("initial-exec")))
/* Set by the executor while it reads the member a call is about to call:
 * the base object and the key (engine-internal pointers); cleared after. */
extern __thread void* zn_jscript_method_base ZN_JS_TLS;
extern __thread void* zn_jscript_method_key ZN_JS_TLS;
/* Set by the executor while it reads a property of a proxy that typeof
 * takes next: the proxy (an engine-internal pointer); the bridge clears it. */
extern __thread void* zn_jscript_typeof_base ZN_JS_TLS;
/* Nonzero while the built-ins written in script are compiled: their
 * functions keep no source text and their named function expressions
 * declare nothing. */
extern __thread int zn_jscript_no_source ZN_JS_TLS;
/* How many references a heap object has (heapptr: from duk_get_heapptr),
 * value stack slots included. */
size_t zn_jscript_refcount(void* heapptr);
/* A property read of a proxy (thr, proxy; the key and the base object as
 * engine values): when the proxy is a host object of the bridge, pushes
 * the value the bridge reads and answers 1; else answers 0 and the read
 * goes on as usual. Hidden keys are not the bridge's. */
int zn_jscript_proxy_get(void* thr, void* proxy, void* key, void* base);
/* A property key as the bridge reads it: kind 0 a string, 1 a symbol (str
 * the engine's string, data and size its bytes), 2 any other value. */
typedef struct zn_jscript_key {
    void* str;
    const char* data;
    size_t size;
    int kind;
} zn_jscript_key;
/* What the engine asks of the program that runs it. The program installs
 * them (jscript_engine.cpp) before it makes its first heap. */
typedef struct zn_jscript_hooks {
    /* Nonzero when the running script must stop (the heap's user data is
     * the engine). Once it answers nonzero it keeps doing so until the
     * outermost run has returned. */
    int (*should_stop)(void* heap_udata);
    /* Date texts the built-in ISO 8601 parser refuses: the classic forms
     * ("Jan 20 2009 UTC", "7/02/17", "Sat Dec 30 00:00:00 UTC+0100 1899").
     * Pushes the time value and answers 1, or pushes nothing and answers 0. */
    int (*parse_date)(void* ctx, const char* text);
    /* A read of a proxy, its key described by key (the read's caller holds
     * it): when handler is the bridge's wrapper handler, pushes the value
     * read and answers 1, else answers 0. target is the proxy's target,
     * receiver the base object of the read (heap pointers; receiver null
     * when the base is no heap value). */
    int (*host_get)(void* ctx, void* handler, void* target, void* receiver,
                    const zn_jscript_key* key);
    /* Whether handler is the bridge's wrapper handler of the heap, which
     * has no call traps. */
    int (*is_host_handler)(void* ctx, void* handler);
} zn_jscript_hooks;
extern zn_jscript_hooks zn_jscript_host_hooks;
/* The next instruction the heap of ctx runs makes the time-out check (after
 * work that took long, such as a large copy). */
void zn_jscript_check_soon(void* ctx);
/* The user data of the heap ctx belongs to (duk_get_memory_functions
 * without copying the rest). */
void* zn_jscript_heap_udata(void* ctx);
/* The target of the proxy at idx (a heap pointer), or null when the value
 * there is no proxy. */
void* zn_jscript_proxy_target(void* ctx, int idx);
/* The same for the `this` of the running native call. */
void* zn_jscript_this_proxy_target(void* ctx);
/* The running function (a heap pointer; null for a lightweight one or
 * outside any call), as duk_push_current_function would push it. */
void* zn_jscript_current_function(void* ctx);
/* The string at idx (a heap pointer, symbols included, as duk_is_string
 * tells them), or null for any other value. */
void* zn_jscript_string_at(void* ctx, int idx);
#if defined(__cplusplus)
}
#endif

#undef DUK_USE_DATE_PARSE_STRING
#define DUK_USE_DATE_PARSE_STRING(ctx, str) zn_jscript_host_hooks.parse_date((void*)(ctx), (str))

#undef DUK_USE_INTERRUPT_COUNTER
#define DUK_USE_INTERRUPT_COUNTER
#undef DUK_USE_EXEC_TIMEOUT_CHECK
#define DUK_USE_EXEC_TIMEOUT_CHECK(udata) zn_jscript_host_hooks.should_stop(udata)

#include <duktape.h>

#if defined(__cplusplus)
extern "C" {
#endif
/* The value a host member read gives typeof when the read failed: typeof
 * names it "unknown"; pushed as a lightweight function of this address. */
duk_ret_t zn_jscript_unknown_marker(duk_context* ctx);
#if defined(__cplusplus)
}
#endif

#endif
